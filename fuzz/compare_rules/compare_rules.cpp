// Fuzz target: the text comparison rules and the line marking on any two texts.
// Properties: under every rule a text equals itself and the verdict does not depend on which text
// is the source; the line marking finds no difference between a text and itself, marks only
// known marks, and the unchanged lines it pairs hold the same texts in the same order.

#include "FuzzSupport.h"
#include "schemacompare/PaneLines.h"
#include "schemacompare/modCompareObjects.h"
#include "schemacompare/modIgnoreColumnsOrder.h"
#include "schemacompare/modIgnoreComments.h"
#include "schemacompare/modIgnoreWhiteSpaces.h"
#include "schemacompare/modMarkDifferences.h"
#include "state/Globals.h"

namespace {

void checkRule(bool (*same)(const QString &, const QString &), const QString &a, const QString &b) {
    FUZZ_CHECK(same(a, a));
    FUZZ_CHECK(same(b, b));
    FUZZ_CHECK(same(a, b) == same(b, a));
}

bool sameWithoutComments(const QString &a, const QString &b) {
    return StripCommentsFromProc(a) == StripCommentsFromProc(b);
}

bool sameLineByLine(const QString &a, const QString &b) {
    QString list;
    ListLineDifferences(a, b, list);
    return list.isEmpty();
}

QStringList unchangedTexts(const tCompLines &lines) {
    QStringList out;
    for (const tCompLine &l : lines)
        if (l.lngMark == clmNotChanged)
            out << l.strText;
    return out;
}

// Marks the lines of both texts; true when every line came out unchanged.
bool markedSame(const QString &a, const QString &b) {
    tCompLines la, lb;
    TextToCompLines(a, la);
    TextToCompLines(b, lb);
    ComputeLineMarks(la, lb);
    for (const tCompLines *lines : {&la, &lb})
        for (const tCompLine &l : *lines)
            FUZZ_CHECK(l.lngMark == clmUnmarked || l.lngMark == clmNotChanged || l.lngMark == clmChanged ||
                       l.lngMark == clmOnlyInTarget || l.lngMark == clmOnlyInSource);
    FUZZ_CHECK(unchangedTexts(la) == unchangedTexts(lb));
    return unchangedTexts(la).size() == la.size() && unchangedTexts(lb).size() == lb.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qblfuzz::Input in(data, size);
    const quint8 options = in.byte();
    const QString a = in.text(200);
    const QString b = in.restText().left(400);
    gblnCaseSensitive = options & 1;
    gblnIgnoreWhitespace = options & 2;

    checkRule(CompareIgnoringWhiteSpaces, a, b);
    checkRule(CompareTexts_IgnoreColumnsOrder, a, b);
    checkRule(sameWithoutComments, a, b);
    checkRule(sameLineByLine, a, b);
    FUZZ_CHECK(StripCommentsFromProc(a).size() <= a.size());
    FUZZ_CHECK(markedSame(a, a));
    FUZZ_CHECK(markedSame(b, b));
    FUZZ_CHECK(markedSame(a, b) == markedSame(b, a));
    return 0;
}
