#pragma once
// The printed form of a report list (the data analyser's): a table laid out for the page instead
// of squeezed into it. Each column is as wide as its widest text (a long value wraps at a third of
// the page), a header is never narrower than its longest word, and when the columns do not fit
// across the page they are split into bands printed one after the other; every band starts with
// the row-label columns, so each page says which row a cell belongs to. The header row is
// repeated on every page, the title heads every page.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>

class QPagedPaintDevice;
class ReportControl;

// The columns of one band, label columns first, with their printed widths.
struct PrintBand {
    QVector<int> columns;
    QVector<double> widths;
};

// Splits columns of the given natural widths into bands no wider than pageWidth. The first
// labelColumns columns open every band; every other column is in exactly one band, in order. A
// column that cannot fit beside the labels at its natural width gets the room that is left
// (never less than minWidths of it; the band is then wider than the page only when the labels
// and that minimum are). Widths in any one unit.
QVector<PrintBand> SplitIntoBands(const QVector<double> &naturalWidths, const QVector<double> &minWidths,
                                  int labelColumns, double pageWidth);

// What is printed: the title, the column captions and alignments (0 left, 1 centred) and the
// rows of cell texts with their back colours (invalid: none).
struct PrintedReport {
    QString title;
    QStringList captions;
    QVector<int> alignments;
    QVector<QStringList> rows;
    QVector<QVector<QColor>> backs;
    int labelColumns = 1;
};

// The report list's content as printed (title as given, the first column as row label).
PrintedReport PrintedReportOf(const ReportControl &report, const QString &title);

// Prints the report on the device (a printer or a PDF writer) as described above; returns the
// number of pages.
int PrintReport(QPagedPaintDevice &device, const PrintedReport &report);
