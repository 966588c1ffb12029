#pragma once
// The script panes as the comparison sees them: set-up, the pane's text cut into line records
// and joined back, the clipboard, and colouring a range of characters.

#include <QString>
#include <QVector>

class ScriptPane;

// One line of a pane. Positions count characters of the pane's text from 0; lngEndPos is just
// behind the line's last character (the position of its line break, or the text's length for
// the last line).
struct tCompLine {
    QString strText;
    int lngMark = 0; // CompLineMark
    int lngStartPos = 0;
    int lngEndPos = 0;
};

// Line arrays hold line i (counted from 1) in element i - 1.
using tCompLines = QVector<tCompLine>;

// Clears the pane and sets it up: page size from the registry (at least 20000 x 15840 twips),
// font size 8.25, editable only in debug mode.
void InitializeTXTextControl(ScriptPane &pane);

// The pane's lines; 0 for an empty pane. error: 0, -1 when the pane reported line positions that
// do not fit, or the number of a trapped error (then 0 lines).
int TXText_ConvTextToArray(const ScriptPane &pane, tCompLines &lines, int &error);
// The same cut on a text in the pane's line model (CR LF, CR or LF each end a line); positions
// count a line break as one character, as the pane does.
int TextToCompLines(const QString &text, tCompLines &lines);

// The texts of lines 1..count, each followed by CR LF; "" when count < 1.
QString TXText_ConvArrayToText(const tCompLines &lines, int count, int &error);

// Clears the clipboard and puts the pane's lines on it, each followed by CR LF (an empty pane
// leaves the clipboard empty).
void CopyTxTextToClipboard(const ScriptPane &pane);

void ColourTxRange(ScriptPane &pane, quint32 colour, int startPos, int endPos);
void SetTxSelectionColour(ScriptPane &pane, quint32 colour);
void GetTxPageSize(const ScriptPane &pane, int &width, int &height);

// The whole text of a pane with its line breaks written as CR LF, as the program's texts carry them.
QString PaneTextCrLf(const ScriptPane &pane);
