#include "schemacompare/PaneLines.h"

#include "controls/ScriptPane.h"
#include "platform/AppError.h"
#include "platform/MsgBox.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/TraceLog.h"
#include "util/modRegistry.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

void InitializeTXTextControl(ScriptPane &pane) {
    int step = 0;
    qint32 w = 0;
    qint32 h = 0;
    try {
        step = 1;
        pane.clearText();
        step = 2;
        pane.setBorderStyle(0);
        step = 3;
        const QString key = QStringLiteral("Software\\QBL") + QStringLiteral("\\TXText");
        step = 4;
        w = QueryValueLong(HKEY_CURRENT_USER, key, QStringLiteral("PageWidth"), 20000);
        if (w < 20000)
            w = 20000;
        step = 5;
        pane.setPageWidth(w);
        step = 6;
        h = QueryValueLong(HKEY_CURRENT_USER, key, QStringLiteral("PageHeight"), 15840);
        step = 7;
        if (h < 15840)
            h = 15840;
        pane.setPageHeight(h);
        step = 8;
        pane.setFormatSelection(false);
        step = 9;
        pane.setFontSize(8.25);
        step = 10;
        pane.setEditMode(gblnDebugMode ? 0 : 1);
        step = 11;
        pane.setViewMode(0);
    } catch (const std::exception &e) {
        const QString msg =
            QStringLiteral("Error in Sub InitializeTXTextControl, error nr ") + QString::number(ErrNumberOf(e)) +
            QStringLiteral(" (") + ErrDescriptionOf(e) + QStringLiteral(").") + kCrLf + QStringLiteral("PageWidth = ") +
            QString::number(pane.pageWidth()) + QStringLiteral(", PageHeight = ") + QString::number(pane.pageHeight()) +
            QStringLiteral(", new PageWidth = ") + QString::number(w) + QStringLiteral(", new PageHeight = ") +
            QString::number(h) + kCrLf + QStringLiteral("Line num = ") + QString::number(step);
        WriteErrorLog(msg);
        MsgBox(msg, vbExclamation);
    }
}

int TXText_ConvTextToArray(const ScriptPane &pane, tCompLines &lines, int &error) {
    error = 0;
    lines.clear();
    try {
        const int n = pane.lineCount();
        if (n < 1)
            return 0;
        const QString t = pane.text();
        if (t.isEmpty())
            return 0;
        const QVector<int> starts = pane.lineStarts();
        lines.resize(n);
        for (int i = 1; i <= n; ++i) {
            const int s = i - 1 < starts.size() ? starts[i - 1] : -1;
            if (s == -1) {
                error = -1;
                lines.clear();
                return 0;
            }
            int e = 0;
            if (i < n)
                e = (i < starts.size() ? starts[i] : -1) - 1;
            else
                e = int(t.size());
            if (e < s) {
                error = -1;
                lines.clear();
                return 0;
            }
            tCompLine &l = lines[i - 1];
            l.lngStartPos = s;
            l.lngEndPos = e;
            l.strText = t.mid(s, e - s);
            l.lngMark = 0;
        }
        return n;
    } catch (const std::exception &e) {
        error = int(ErrNumberOf(e));
        lines.clear();
        ReportException(e, QStringLiteral("modTxText"), QStringLiteral("TXText_ConvTextToArray"));
        return 0;
    }
}

int TextToCompLines(const QString &text, tCompLines &lines) {
    lines.clear();
    if (text.isEmpty())
        return 0;
    // Positions as the pane counts them: each line break is one character.
    int pos = 0;
    int lineStart = 0;
    QString cur;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            lines.push_back(tCompLine{cur, 0, lineStart, pos});
            cur.clear();
            ++pos;
            lineStart = pos;
            continue;
        }
        cur.append(c);
        ++pos;
    }
    lines.push_back(tCompLine{cur, 0, lineStart, pos});
    return int(lines.size());
}

QString TXText_ConvArrayToText(const tCompLines &lines, int count, int &error) {
    error = 0;
    if (count < 1)
        return QString();
    try {
        if (count > lines.size())
            throw AppError(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
        qsizetype total = 0;
        for (int i = 0; i < count; ++i)
            total += lines[i].strText.size() + 2;
        QString out;
        out.reserve(total);
        for (int i = 0; i < count; ++i) {
            out += lines[i].strText;
            out += kCrLf;
        }
        return out;
    } catch (const std::exception &e) {
        error = int(ErrNumberOf(e));
        MsgBox(QStringLiteral("Error: ") + QString::number(ErrNumberOf(e)) + QStringLiteral(". ") + ErrDescriptionOf(e),
               vbOKOnly, QStringLiteral("TXText_ConvArrayToText"));
        return QString();
    }
}

void CopyTxTextToClipboard(const ScriptPane &pane) {
    QClipboard *cb = QGuiApplication::clipboard();
    cb->clear();
    tCompLines lines;
    int error = 0;
    const int n = TXText_ConvTextToArray(pane, lines, error);
    if (error != 0 || n < 1)
        return;
    const QString text = TXText_ConvArrayToText(lines, n, error);
    if (error == 0)
        cb->setText(text);
}

void ColourTxRange(ScriptPane &pane, quint32 colour, int startPos, int endPos) {
    pane.setSelStart(startPos);
    pane.setSelLength(endPos - startPos);
    SetTxSelectionColour(pane, colour);
}

void SetTxSelectionColour(ScriptPane &pane, quint32 colour) {
    const bool previous = pane.hideSelection();
    pane.setHideSelection(true);
    pane.setSelBackColour(colour);
    pane.setHideSelection(previous);
}

void GetTxPageSize(const ScriptPane &pane, int &width, int &height) {
    width = pane.pageWidth();
    height = pane.pageHeight();
}

QString PaneTextCrLf(const ScriptPane &pane) {
    QString t = pane.text();
    t.replace(QLatin1Char('\n'), kCrLf);
    return t;
}
