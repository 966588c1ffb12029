#pragma once
// Sorting line records.

#include "schemacompare/PaneLines.h"

// Sorts the lines by their texts, ascending or descending, lower-cased first when ignoreCase is
// set. Lines whose compared texts are equal are put in the order of their exact texts, so the
// result does not depend on the order the lines came in.
void SortArray_CompLine(tCompLines &lines, bool ascending, bool ignoreCase);

// Exchanges two whole records.
void SwapCompLines(tCompLine &a, tCompLine &b);
