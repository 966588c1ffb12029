#pragma once
// The column-order rule: two texts hold the same lines in any order.

#include "schemacompare/PaneLines.h"

class ScriptPane;

// The lines of both panes, sorted ignoring case, are equal one by one (exact comparison).
// Inconsistent line positions of a pane show "Ignore Columns Order option (Source) - error
// occurred." (or Target) and give false.
bool CompareProcs_IgnoreColumnsOrder(const ScriptPane &sourcePane, const ScriptPane &targetPane);

// The same rule on two texts, cut into lines as a pane would show them.
bool CompareTexts_IgnoreColumnsOrder(const QString &sourceText, const QString &targetText);

// Counts equal and every pair of texts equal (exact comparison); two empty arrays are identical.
bool AreTypeArrays_CompLine_Identical(const tCompLines &lines1, const tCompLines &lines2, int count1, int count2);
