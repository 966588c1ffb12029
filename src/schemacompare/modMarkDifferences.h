#pragma once
// Marking the differing lines of two script panes. The lines are paired by a walk over both
// texts in step; at a mismatch it looks up to 20 lines ahead on the target side first, then on
// the source side, to find the two texts in step again. Lines are compared exactly.

#include "schemacompare/PaneLines.h"

#include <QString>

class ScriptPane;

enum CompLineMark : int {
    clmUnmarked = 0,
    clmNotChanged = 10,
    clmChanged = 20,
    clmOnlyInTarget = 30, // inserted
    clmOnlyInSource = 40, // deleted
};

// How far ahead a mismatch looks for the other side's line (the current line plus this many).
constexpr int kMarkLookAhead = 20;

// The lines of both panes with their marks, and the error indicator: 0, or that of a failed pane
// conversion (then "Error occurred." was shown and nothing is marked). No lines when the texts
// are equal.
struct tMarkedLines {
    tCompLines source;
    tCompLines target;
    int error = 0;
};
// Marks and colours both panes (nothing when their texts are equal).
tMarkedLines MarkDifferences(ScriptPane &sourcePane, ScriptPane &targetPane);
// MarkDifferences with out-parameters: the line arrays are left as they were when the texts are
// equal.
void Mark_Differences(ScriptPane &sourcePane, ScriptPane &targetPane, tCompLines &sourceLines, tCompLines &targetLines,
                      int &error);

// The marking walk on two line arrays (their marks are set; the arrays' sizes are the counts).
void ComputeLineMarks(tCompLines &sourceLines, tCompLines &targetLines);

// Marks lines first..last (counted from 1); nothing when first > last.
void MarkLineRange(tCompLines &lines, int first, int last, int mark);
// Where line ia of a (from 1) occurs in b between jb and min(jb + 20, countB): the position found,
// less one; -1 when it does not.
int LineAheadAt(const tCompLines &a, const tCompLines &b, int countA, int countB, int ia, int jb);
// The same as a flag; foundMinus1 gets the position found, less one (untouched when none).
bool FindLineAhead(const tCompLines &a, const tCompLines &b, int countA, int countB, int ia, int jb, int &foundMinus1);
// From the last line backwards, marks unmarked lines, stopping at the first marked one.
void MarkTrailingLines(tCompLines &lines, int count, int mark);
// Colours every line's characters (without its line break) by its mark.
void ColourTxLines(ScriptPane &pane, const tCompLines &lines, int count);
// The colour of a mark as 0x00BBGGRR; 0 for a value that is no mark.
quint32 GetDiffMarkColour(int mark);
