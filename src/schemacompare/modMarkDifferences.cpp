#include "schemacompare/modMarkDifferences.h"

#include "controls/ScriptPane.h"
#include "platform/MsgBox.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"

#include <algorithm>

quint32 GetDiffMarkColour(int mark) {
    switch (mark) {
    case clmUnmarked:
        return 0x00FFFF;
    case clmNotChanged:
        return 0xFFFFFF;
    case clmChanged:
        return 0xC0FFC0;
    case clmOnlyInTarget:
        return 0xD9C37A;
    case clmOnlyInSource:
        return 0xC0C0FF;
    default:
        return 0;
    }
}

void MarkLineRange(tCompLines &lines, int first, int last, int mark) {
    first = std::max(first, 1);
    last = std::min(last, int(lines.size()));
    for (int i = first; i <= last; ++i)
        lines[i - 1].lngMark = mark;
}

int LineAheadAt(const tCompLines &a, const tCompLines &b, int countA, int countB, int ia, int jb) {
    if (ia < 1 || ia > countA)
        return -1;
    const QString &line = a[ia - 1].strText;
    const int last = std::min(jb + kMarkLookAhead, countB);
    for (int p = std::max(jb, 1); p <= last; ++p)
        if (b[p - 1].strText == line)
            return p - 1;
    return -1;
}

bool FindLineAhead(const tCompLines &a, const tCompLines &b, int countA, int countB, int ia, int jb, int &foundMinus1) {
    const int found = LineAheadAt(a, b, countA, countB, ia, jb);
    if (found < 0)
        return false;
    foundMinus1 = found;
    return true;
}

namespace {

// When line ia of a stands a little further on in b (from line jb), marks the lines of b before it
// onlyInB and the pair unchanged, and moves jb (in/out) to the match. False, nothing marked, when
// it does not.
bool MatchAhead(tCompLines &a, tCompLines &b, int countA, int countB, int ia, int &jb, int onlyInB) {
    const int found = LineAheadAt(a, b, countA, countB, ia, jb);
    if (found < 0)
        return false;
    MarkLineRange(b, jb, found, onlyInB);
    a[ia - 1].lngMark = clmNotChanged;
    jb = found + 1;
    b[jb - 1].lngMark = clmNotChanged;
    return true;
}

} // namespace

void MarkTrailingLines(tCompLines &lines, int count, int mark) {
    for (int i = std::min(count, int(lines.size())); i >= 1; --i) {
        if (lines[i - 1].lngMark != clmUnmarked)
            return;
        lines[i - 1].lngMark = mark;
    }
}

void ComputeLineMarks(tCompLines &L1, tCompLines &L2) {
    const int m = int(L1.size());
    const int n = int(L2.size());
    if (m < 1 && n < 1)
        return;
    if (m == 0) {
        MarkLineRange(L2, 1, n, clmOnlyInTarget);
        return;
    }
    if (n == 0) {
        MarkLineRange(L1, 1, m, clmOnlyInSource);
        return;
    }
    int i = 1;
    int j = 1;
    bool sourceEnded = false;
    bool targetEnded = false;
    for (int k = 1; k <= m; ++k) {
        if (i > m) {
            sourceEnded = true;
            break;
        }
        if (j > n) {
            targetEnded = true;
            break;
        }
        if (L1[i - 1].strText == L2[j - 1].strText) {
            L1[i - 1].lngMark = clmNotChanged;
            L2[j - 1].lngMark = clmNotChanged;
        } else if (!MatchAhead(L1, L2, m, n, i, j, clmOnlyInTarget) &&
                   !MatchAhead(L2, L1, n, m, j, i, clmOnlyInSource)) {
            L1[i - 1].lngMark = clmChanged;
            L2[j - 1].lngMark = clmChanged;
        }
        ++i;
        ++j;
    }
    if (sourceEnded)
        MarkLineRange(L2, j, n, clmOnlyInTarget);
    if (targetEnded)
        MarkLineRange(L1, i, m, clmOnlyInSource);
    MarkTrailingLines(L1, m, clmOnlyInSource);
    MarkTrailingLines(L2, n, clmOnlyInTarget);
}

void ColourTxLines(ScriptPane &pane, const tCompLines &lines, int count) {
    QVector<PaneColourRange> ranges;
    count = std::min(count, int(lines.size()));
    ranges.reserve(count);
    for (int i = 0; i < count; ++i) {
        const tCompLine &l = lines[i];
        ranges.push_back(PaneColourRange{l.lngStartPos, l.lngEndPos, GetDiffMarkColour(l.lngMark)});
    }
    // One batch: the same as colouring each line's range in turn, without a relayout per line.
    const bool previous = pane.hideSelection();
    pane.setHideSelection(true);
    pane.colourRanges(ranges);
    pane.setHideSelection(previous);
}

tMarkedLines MarkDifferences(ScriptPane &sourcePane, ScriptPane &targetPane) {
    tMarkedLines marked;
    tCompLines &L1 = marked.source;
    tCompLines &L2 = marked.target;
    int &error = marked.error;
    try {
        if (sourcePane.text() == targetPane.text())
            return marked;
        const int m = TXText_ConvTextToArray(sourcePane, L1, error);
        if (error != 0) {
            MsgBox(QStringLiteral("Error occurred."), vbOKOnly);
            return marked;
        }
        const int n = TXText_ConvTextToArray(targetPane, L2, error);
        if (error != 0) {
            MsgBox(QStringLiteral("Error occurred."), vbOKOnly);
            return marked;
        }
        if (m < 1 && n < 1)
            return marked;
        ComputeLineMarks(L1, L2);
        if (m == 0) {
            ColourTxLines(targetPane, L2, n);
            return marked;
        }
        if (n == 0) {
            ColourTxLines(sourcePane, L1, m);
            return marked;
        }
        ColourTxLines(sourcePane, L1, m);
        ColourTxLines(targetPane, L2, n);
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("modMarkDifferences"), QStringLiteral("Mark_Differences"));
    }
    return marked;
}

void Mark_Differences(ScriptPane &sourcePane, ScriptPane &targetPane, tCompLines &L1, tCompLines &L2, int &error) {
    tMarkedLines marked = MarkDifferences(sourcePane, targetPane);
    if (!marked.source.isEmpty() || !marked.target.isEmpty() || marked.error != 0) {
        L1 = std::move(marked.source);
        L2 = std::move(marked.target);
    }
    error = marked.error;
}
