#include "controls/ScriptPane.h"

#include <QFontDatabase>
#include <QPagedPaintDevice>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <memory>

namespace {

QString withPlainBreaks(QString s) {
    for (QChar &c : s) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    return s;
}

} // namespace

ScriptPane::ScriptPane(QWidget *parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::NoWrap);
    document()->setUndoRedoEnabled(false);
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFont(f);
}

QString ScriptPane::text() const {
    // toPlainText() would also turn non-breaking spaces into blanks; the raw text keeps them.
    return withPlainBreaks(document()->toRawText());
}

void ScriptPane::setText(const QString &text) {
    m_unreadReason.clear();
    const bool undo = document()->isUndoRedoEnabled();
    // The new text takes the caret's character format; a coloured caret would colour it all.
    QTextCursor c = textCursor();
    c.clearSelection();
    c.setCharFormat(QTextCharFormat());
    setTextCursor(c);
    setPlainText(text);
    document()->setUndoRedoEnabled(undo);
    moveCursor(QTextCursor::Start);
    emit textReplaced();
}

void ScriptPane::markUnread(const QString &why) {
    setText(QString());
    m_unreadReason = why;
}

int ScriptPane::textLength() const {
    // The document counts one extra paragraph separator at its end.
    return std::max(0, document()->characterCount() - 1);
}

int ScriptPane::lineCount() const { return document()->blockCount(); }

int ScriptPane::lineStart(int line) const {
    if (line < 0)
        return -1;
    const QTextBlock b = document()->findBlockByNumber(line);
    return b.isValid() ? b.position() : -1;
}

QVector<int> ScriptPane::lineStarts() const {
    QVector<int> starts;
    starts.reserve(document()->blockCount());
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        starts.push_back(b.position());
    return starts;
}

int ScriptPane::selStart() const { return textCursor().selectionStart(); }

int ScriptPane::selLength() const {
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void ScriptPane::setSelStart(int start) {
    QTextCursor c = textCursor();
    c.setPosition(std::clamp(start, 0, textLength()));
    setTextCursor(c);
}

void ScriptPane::setSelLength(int length) {
    QTextCursor c = textCursor();
    const int start = c.selectionStart();
    c.setPosition(start);
    c.setPosition(std::clamp(start + std::max(0, length), 0, textLength()), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

QString ScriptPane::selectedText() const { return withPlainBreaks(textCursor().selectedText()); }

void ScriptPane::setSelBackColour(quint32 bgr) {
    const QTextCursor c = textCursor();
    colourRange(c.selectionStart(), c.selectionEnd(), bgr);
}

void ScriptPane::colourRange(int start, int end, quint32 bgr) { colourRanges({PaneColourRange{start, end, bgr}}); }

void ScriptPane::colourRanges(const QVector<PaneColourRange> &ranges) {
    const int len = textLength();
    QTextCursor c(document());
    c.beginEditBlock();
    QTextCharFormat f;
    quint32 current = 0;
    bool haveFormat = false;
    for (const PaneColourRange &r : ranges) {
        const int s = std::clamp(r.start, 0, len);
        const int e = std::clamp(r.end, 0, len);
        if (e <= s)
            continue;
        if (!haveFormat || current != r.bgr) {
            f = QTextCharFormat();
            f.setBackground(colourFromBgr(r.bgr));
            current = r.bgr;
            haveFormat = true;
        }
        c.setPosition(s);
        c.setPosition(e, QTextCursor::KeepAnchor);
        // The pane's characters carry no format but their background, so setting is merging.
        c.setCharFormat(f);
    }
    c.endEditBlock();
}

void ScriptPane::clearColours() {
    QTextCursor c(document());
    c.select(QTextCursor::Document);
    // The pane's characters carry no format but their background.
    c.setCharFormat(QTextCharFormat());
}

qint64 ScriptPane::backColourAt(int pos) const {
    if (pos < 0 || pos >= textLength())
        return -1;
    const QTextBlock b = document()->findBlock(pos);
    if (!b.isValid())
        return -1;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment fr = it.fragment();
        if (pos >= fr.position() && pos < fr.position() + fr.length()) {
            const QTextCharFormat f = fr.charFormat();
            if (!f.hasProperty(QTextFormat::BackgroundBrush))
                return -1;
            return bgrFromColour(f.background().color());
        }
    }
    return -1;
}

void ScriptPane::setPageWidth(int twips) { m_pageWidth = twips; }

void ScriptPane::setPageHeight(int twips) { m_pageHeight = twips; }

int ScriptPane::pageCount(QPagedPaintDevice *device) const {
    if (!device)
        return 1;
    std::unique_ptr<QTextDocument> doc(document()->clone());
    const QRectF page = device->pageLayout().paintRectPoints();
    doc->setPageSize(page.size());
    return std::max(1, doc->pageCount());
}

void ScriptPane::setFontSize(double points) {
    QFont f = font();
    f.setPointSizeF(points);
    setFont(f);
}

double ScriptPane::fontSize() const { return font().pointSizeF(); }

void ScriptPane::setEditMode(int mode) {
    m_editMode = mode;
    setReadOnly(mode != 0);
    if (mode != 0)
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    else
        setTextInteractionFlags(Qt::TextEditorInteraction);
}

QColor ScriptPane::colourFromBgr(quint32 bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

quint32 ScriptPane::bgrFromColour(const QColor &c) {
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}
