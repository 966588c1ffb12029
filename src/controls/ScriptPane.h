#pragma once
// The script pane: a plain-text editor that shows one object's script, one line per block (no
// wrapping), with a background colour per character range. Positions count characters from 0,
// a line break counts as one character whatever its form in the text that was put in (CR LF,
// CR or LF all become one block break).

#include <QColor>
#include <QPlainTextEdit>
#include <QString>
#include <QVector>

class QPagedPaintDevice;

// One range to colour: characters [start, end) get the background `bgr` (0x00BBGGRR).
struct PaneColourRange {
    int start = 0;
    int end = 0;
    quint32 bgr = 0;
};

class ScriptPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ScriptPane(QWidget *parent = nullptr);

    // The whole text; every line break reads as "\n". Non-breaking spaces and other characters
    // are kept as they are.
    QString text() const;
    // Replaces the whole text; all colours go with the old text. The caret goes to position 0.
    // Emits textReplaced.
    void setText(const QString &text);
    void clearText() { setText(QString()); }
    // Empties the pane and marks it as holding no script of its object, whose script could not be
    // read (`why`); the next setText clears the mark. A comparison of panes refuses an unread one.
    void markUnread(const QString &why);
    QString unreadReason() const { return m_unreadReason; }
    int textLength() const;

    // Lines: the number of lines (an empty pane has 1 empty line) and the start position of a
    // line counted from 0 (-1 when there is no such line).
    int lineCount() const;
    int lineStart(int line) const;
    // The start positions of every line in one pass.
    QVector<int> lineStarts() const;

    // The visible selection: start, length and text (line breaks within it read as "\n").
    int selStart() const;
    int selLength() const;
    void setSelStart(int start);   // also collapses the selection to that position
    void setSelLength(int length); // from the current selection start
    QString selectedText() const;

    // Background colour of the visible selection (0x00BBGGRR).
    void setSelBackColour(quint32 bgr);
    // Colours one range, or many at once, without touching the visible selection. Ranges are
    // clipped to the text; an empty or reversed range does nothing.
    void colourRange(int start, int end, quint32 bgr);
    void colourRanges(const QVector<PaneColourRange> &ranges);
    // Takes every background colour off the text; the text and the selection stay.
    void clearColours();
    // The background colour of the character at `pos` as 0x00BBGGRR, or -1 when it has none.
    qint64 backColourAt(int pos) const;

    // Page size in twips (no effect on screen; used when the pane is printed).
    int pageWidth() const { return m_pageWidth; }
    int pageHeight() const { return m_pageHeight; }
    void setPageWidth(int twips);
    void setPageHeight(int twips);
    // Number of pages the text fills when printed on `device` (at least 1).
    int pageCount(QPagedPaintDevice *device) const;

    // Font size in points; the family is the system's fixed-pitch font.
    void setFontSize(double points);
    double fontSize() const;

    // Edit mode: 0 editable, any other value read-only (the text stays selectable).
    void setEditMode(int mode);
    int editMode() const { return m_editMode; }

    // Display settings the program writes and reads back; they have no visible effect here.
    bool hideSelection() const { return m_hideSelection; }
    void setHideSelection(bool on) { m_hideSelection = on; }
    bool formatSelection() const { return m_formatSelection; }
    void setFormatSelection(bool on) { m_formatSelection = on; }
    int borderStyle() const { return m_borderStyle; }
    void setBorderStyle(int v) { m_borderStyle = v; }
    int viewMode() const { return m_viewMode; }
    void setViewMode(int v) { m_viewMode = v; }

    // Converts 0x00BBGGRR to a colour and back.
    static QColor colourFromBgr(quint32 bgr);
    static quint32 bgrFromColour(const QColor &c);

signals:
    // The whole text was replaced through setText (another object's script, or none).
    void textReplaced();

private:
    QString m_unreadReason;
    int m_pageWidth = 0;
    int m_pageHeight = 0;
    int m_editMode = 0;
    bool m_hideSelection = false;
    bool m_formatSelection = false;
    int m_borderStyle = 0;
    int m_viewMode = 0;
};
