#pragma once
// The two helpers through which the program works with its report list (ReportControl, the
// data analyser's result list): setting up an empty list's font and columns from parallel
// lists, and reading one cell's text.

#include <QString>
#include <QVector>

class ReportControl;

// Gives the report the font Tahoma (neither bold nor italic) at fontSize points for its headers
// and rows, removes every column and adds n columns from the parallel lists (caption, width in
// pixels, alignment 0 left / 1 centred; every column resizable). `switches` are per-column display
// switches (the list shows every column either way); a list kind other than 0 would ask for a
// drop-down list of allowed values, which this list does not offer: such a column is a plain
// one. With n below 1 no column is added. The lists must hold at least n elements.
void GridRep_SetUpReport(ReportControl *report, int n, const QVector<QString> &captions, const QVector<int> &widths,
                         const QVector<bool> &switches, const QVector<int> &alignments, const QVector<int> &listKinds,
                         int fontSize);

// The text of the cell at row and column, trimmed of blanks at both ends; "" when the report has
// no rows or the row or column does not exist (never an error).
QString GridRep_GetCellText(const ReportControl *report, int row, int col);
