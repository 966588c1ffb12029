#include "saved/ReportPrint.h"

#include "controls/ReportControl.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr double kCellPaddingPt = 2.5; // space between a cell's text and its border, in points
constexpr int kFontPointSize = 8;
constexpr int kWrapFlags = Qt::TextWordWrap;

// The widest single word of a text (where a header may wrap).
double LongestWord(const QFontMetricsF &fm, const QString &text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    double widest = 0;
    for (const QString &word : text.split(blanks, Qt::SkipEmptyParts))
        widest = std::max(widest, fm.horizontalAdvance(word));
    return widest;
}

// The page geometry and fonts of one print, in device pixels.
struct Sheet {
    QFont font, bold;
    double padding = 0;
    double width = 0, height = 0;
};

Sheet SheetOf(QPagedPaintDevice &device) {
    Sheet s;
    s.font.setPointSize(kFontPointSize);
    s.bold = s.font;
    s.bold.setBold(true);
    s.padding = kCellPaddingPt * device.logicalDpiX() / 72.0;
    s.width = device.width();
    s.height = device.height();
    return s;
}

double TextHeight(const QFontMetricsF &fm, const QString &text, double width) {
    return fm.boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e9), kWrapFlags, text).height();
}

// Draws one row of a band at y and returns its height: the tallest wrapped text of its cells.
double DrawRow(QPainter &p, const Sheet &s, const PrintBand &band, const QStringList &texts,
               const QVector<QColor> &backs, const QVector<int> &alignments, double y, bool draw) {
    const QFontMetricsF fm(p.font(), p.device());
    double height = 0;
    for (int i = 0; i < band.columns.size(); ++i)
        height = std::max(height, TextHeight(fm, texts.value(band.columns[i]), band.widths[i] - 2 * s.padding));
    height += 2 * s.padding;
    if (!draw)
        return height;
    double x = 0;
    for (int i = 0; i < band.columns.size(); ++i) {
        const int c = band.columns[i];
        const QRectF cell(x, y, band.widths[i], height);
        if (backs.value(c).isValid())
            p.fillRect(cell, backs.value(c));
        p.drawRect(cell);
        const Qt::Alignment align = alignments.value(c) == 1 ? Qt::AlignHCenter : Qt::AlignLeft;
        p.save();
        p.setClipRect(cell); // a word longer than the column never runs into the next cell
        p.drawText(cell.adjusted(s.padding, s.padding, -s.padding, -s.padding), int(align | Qt::AlignTop) | kWrapFlags,
                   texts.value(c));
        p.restore();
        x += band.widths[i];
    }
    return height;
}

// The natural and the least widths of every column, padding included.
void MeasureColumns(const QFontMetricsF &fm, const QFontMetricsF &boldFm, const Sheet &s, const PrintedReport &r,
                    QVector<double> &natural, QVector<double> &least) {
    const double cap = s.width / 3; // a longer value wraps
    for (int c = 0; c < r.captions.size(); ++c) {
        double widest = boldFm.horizontalAdvance(r.captions[c]);
        for (const QStringList &row : r.rows)
            widest = std::max(widest, fm.horizontalAdvance(row.value(c)));
        const double word = LongestWord(boldFm, r.captions[c]);
        least << word + 2 * s.padding + 1;
        natural << std::max(std::min(widest, cap), word) + 2 * s.padding + 1;
    }
}

} // namespace

QVector<PrintBand> SplitIntoBands(const QVector<double> &naturalWidths, const QVector<double> &minWidths,
                                  int labelColumns, double pageWidth) {
    const int n = int(naturalWidths.size());
    const int labels = std::clamp(labelColumns, 0, n);
    PrintBand opening;
    double labelWidth = 0;
    for (int c = 0; c < labels; ++c) {
        opening.columns << c;
        opening.widths << naturalWidths[c];
        labelWidth += naturalWidths[c];
    }
    QVector<PrintBand> bands;
    PrintBand band = opening;
    double used = labelWidth;
    for (int c = labels; c < n; ++c) {
        double w = naturalWidths[c];
        if (used + w > pageWidth && band.columns.size() > labels) {
            bands << band;
            band = opening;
            used = labelWidth;
        }
        if (used + w > pageWidth) // alone beside the labels and still too wide: it wraps
            w = std::max(pageWidth - used, minWidths.value(c));
        band.columns << c;
        band.widths << w;
        used += w;
    }
    if (band.columns.size() > labels || bands.isEmpty())
        bands << band;
    return bands;
}

PrintedReport PrintedReportOf(const ReportControl &report, const QString &title) {
    PrintedReport r;
    r.title = title;
    for (int c = 0; c < report.ColumnCount(); ++c) {
        r.captions << report.ColumnCaption(c);
        r.alignments << report.ColumnAlignment(c);
    }
    for (int row = 0; row < report.RecordCount(); ++row) {
        QStringList texts;
        QVector<QColor> backs;
        for (int c = 0; c < report.ColumnCount(); ++c) {
            texts << report.ItemText(row, c);
            backs << report.ItemBackColor(row, c);
        }
        r.rows << texts;
        r.backs << backs;
    }
    return r;
}

int PrintReport(QPagedPaintDevice &device, const PrintedReport &report) {
    const Sheet s = SheetOf(device);
    QPainter p(&device);
    p.setFont(s.bold);
    const QFontMetricsF boldFm(s.bold, &device);
    const QFontMetricsF fm(s.font, &device);
    QVector<double> natural, least;
    MeasureColumns(fm, boldFm, s, report, natural, least);
    const QVector<PrintBand> bands = SplitIntoBands(natural, least, report.labelColumns, s.width);
    int pages = 0;
    for (int b = 0; b < bands.size(); ++b) {
        const PrintBand &band = bands[b];
        int row = 0;
        do {
            if (pages++ > 0)
                device.newPage();
            QString heading = report.title;
            if (bands.size() > 1)
                heading += QStringLiteral("  (columns %1 of %2)").arg(b + 1).arg(bands.size());
            p.setFont(s.bold);
            const double titleHeight = TextHeight(boldFm, heading, s.width) + s.padding * 2;
            p.drawText(QRectF(0, 0, s.width, titleHeight), int(Qt::AlignHCenter | Qt::AlignTop) | kWrapFlags, heading);
            double y = titleHeight;
            y += DrawRow(p, s, band, report.captions, {}, {}, y, true);
            p.setFont(s.font);
            // At least one row per page, so that a row taller than the page cannot stop the print.
            bool first = true;
            for (; row < report.rows.size(); ++row) {
                const double h = DrawRow(p, s, band, report.rows[row], {}, {}, y, false);
                if (!first && y + h > s.height)
                    break;
                DrawRow(p, s, band, report.rows[row], report.backs.value(row), report.alignments, y, true);
                y += h;
                first = false;
            }
        } while (row < report.rows.size());
    }
    return pages;
}
