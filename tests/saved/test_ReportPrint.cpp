// The printed report list: columns split into bands that fit the page, each band opening with the
// row labels; headers never narrower than their longest word; the pages of a PDF print.

#include "saved/ReportPrint.h"
#include "support/Harness.h"

#include <QFile>
#include <QPdfWriter>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <numeric>

namespace {

double BandWidth(const PrintBand &b) { return std::accumulate(b.widths.begin(), b.widths.end(), 0.0); }

// Every band opens with the label columns; every other column is in exactly one band, in order.
void ExpectWellFormed(const QVector<PrintBand> &bands, int columns, int labels) {
    QVector<int> rest;
    for (const PrintBand &b : bands) {
        ASSERT_GT(b.columns.size(), labels);
        ASSERT_EQ(b.columns.size(), b.widths.size());
        for (int l = 0; l < labels; ++l)
            EXPECT_EQ(b.columns[l], l);
        rest << b.columns.mid(labels);
    }
    QVector<int> expected(columns - labels);
    std::iota(expected.begin(), expected.end(), labels);
    EXPECT_EQ(rest, expected);
}

} // namespace

TEST(ReportPrint, ColumnsSplitIntoBandsThatFitThePage) {
    const struct {
        const char *name;
        QVector<double> natural;
        int labels;
        double page;
        int bands;
    } cases[] = {
        {"all fit", {50, 30, 30, 30}, 1, 200, 1},
        {"the analyser's 23 columns",
         [] {
             QVector<double> w{90, 70, 60};
             for (int i = 0; i < 10; ++i)
                 w << 80 << 40;
             return w;
         }(),
         1, 400, 6},
        {"two label columns", {50, 40, 100, 100, 100}, 2, 200, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QVector<PrintBand> bands =
            SplitIntoBands(c.natural, QVector<double>(c.natural.size(), 10), c.labels, c.page);
        EXPECT_EQ(bands.size(), c.bands);
        ExpectWellFormed(bands, int(c.natural.size()), c.labels);
        for (const PrintBand &b : bands) {
            EXPECT_LE(BandWidth(b), c.page);
            for (int i = 0; i < b.columns.size(); ++i)
                EXPECT_EQ(b.widths[i], c.natural[b.columns[i]]) << "a column that fits keeps its width";
        }
    }
}

TEST(ReportPrint, AColumnWiderThanTheRoomBesideTheLabelsWraps) {
    const QVector<PrintBand> bands = SplitIntoBands({60, 500, 30}, {20, 120, 10}, 1, 200);
    ExpectWellFormed(bands, 3, 1);
    ASSERT_EQ(bands.size(), 2);
    EXPECT_EQ(bands[0].widths, (QVector<double>{60, 140})) << "the rest of the page";
    // Its least width (the longest header word) holds even when the page has less room.
    const QVector<PrintBand> narrow = SplitIntoBands({60, 500}, {60, 120}, 1, 150);
    EXPECT_EQ(narrow[0].widths, (QVector<double>{60, 120}));
}

// A report as wide as the analyser's printed on a landscape page: more than one band, every
// page begun anew, rows carried to further pages.
TEST(ReportPrint, PrintsTheBandsAndRowsOnPages) {
    PrintedReport r;
    r.title = QStringLiteral("Data Analyzer     Table: dbo.Orders");
    r.captions << QStringLiteral("Column Name") << QStringLiteral("Data Type") << QStringLiteral("Unique Values");
    for (int i = 1; i <= 10; ++i)
        r.captions << QStringLiteral("Value %1").arg(i) << QStringLiteral("Count");
    r.alignments = QVector<int>(r.captions.size(), 0);
    for (int row = 0; row < 3; ++row) {
        QStringList texts{QStringLiteral("Column%1").arg(row), QStringLiteral("nvarchar (40)"), QStringLiteral("10")};
        for (int i = 1; i <= 10; ++i)
            texts << QStringLiteral("a value of some length %1").arg(i) << QString::number(i);
        r.rows << texts;
        r.backs << QVector<QColor>(r.captions.size());
    }
    const QString pdf = qbltest::TestHome() + QStringLiteral("/report.pdf");
    int onePage = 0;
    {
        QPdfWriter writer(pdf);
        writer.setPageOrientation(QPageLayout::Landscape);
        onePage = PrintReport(writer, r);
    }
    EXPECT_GE(onePage, 2) << "23 columns do not fit across one page";
    for (int row = 0; row < 200; ++row) {
        r.rows << r.rows.first();
        r.backs << r.backs.first();
    }
    QPdfWriter writer(qbltest::TestHome() + QStringLiteral("/long.pdf"));
    writer.setPageOrientation(QPageLayout::Landscape);
    EXPECT_GT(PrintReport(writer, r), onePage) << "rows go on to further pages";
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))), onePage) << "the PDF's pages";
}
