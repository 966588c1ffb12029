// The grid's compact cell store: every text reads back exactly (null apart from empty, Latin-1,
// UTF-16, long rows), whatever its neighbours in the row hold, through resizes and column moves.

#include "controls/DataGrid.h"
#include "controls/GridCellStore.h"
#include "platform/AppError.h"

#include <gtest/gtest.h>

namespace {

// Texts that make a row's block change form: null, empty, Latin-1, beyond Latin-1 (also a
// surrogate pair and a lone surrogate), and one long enough to need four-byte offsets.
QStringList Cases() {
    return {QString(),
            QStringLiteral(""),
            QStringLiteral("plain"),
            QStringLiteral("  blanks  "),
            QStringLiteral("caf\u00e9 \u00ff"),
            QStringLiteral("\u03a9mega \u4e2d"),
            QString::fromUtf16(u"\U0001F600 pair"),
            QString(QChar(0xD800)) + QStringLiteral("lone"),
            QString(70000, QLatin1Char('x')),
            QString(40000, QChar(0x0416))};
}

// Identical, null and empty included.
void ExpectSame(const QString &got, const QString &want, const QString &where) {
    EXPECT_EQ(got, want) << qPrintable(where);
    EXPECT_EQ(got.isNull(), want.isNull()) << qPrintable(where);
}

} // namespace

TEST(GridCellStore, EveryTextRoundTripsBesideEveryOther) {
    const QStringList cases = Cases();
    GridCellStore store;
    store.Resize(2, 3);
    for (const QString &a : cases) {
        for (const QString &b : cases) {
            // Cell by cell, then the row in one step; the middle cell stays as set before.
            store.SetText(0, 0, a);
            store.SetText(0, 2, b);
            ExpectSame(store.Text(0, 0), a, QStringLiteral("cell 0"));
            ExpectSame(store.Text(0, 2), b, QStringLiteral("cell 2"));
            store.SetRow(1, 0, {b, a});
            ExpectSame(store.Text(1, 0), b, QStringLiteral("row cell 0"));
            ExpectSame(store.Text(1, 1), a, QStringLiteral("row cell 1"));
        }
    }
    // The other cells of the rows were never touched by the writes beside them.
    ExpectSame(store.Text(0, 1), QString(), QStringLiteral("untouched"));
    ExpectSame(store.Text(1, 2), QString(), QStringLiteral("untouched"));
}

TEST(GridCellStore, ResizeAndMoveColumnKeepTheTexts) {
    const QStringList cases = Cases();
    const int cols = int(cases.size());
    GridCellStore store;
    store.Resize(3, cols);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < cols; ++c)
            store.SetText(r, c, cases[(r + c) % cols]);
    store.MoveColumn(1, cols - 1); // column 1 to the end, the rest shift left
    for (int r = 0; r < 3; ++r) {
        ExpectSame(store.Text(r, cols - 1), cases[(r + 1) % cols], QStringLiteral("moved"));
        ExpectSame(store.Text(r, 1), cases[(r + 2) % cols], QStringLiteral("shifted"));
        ExpectSame(store.Text(r, 0), cases[r % cols], QStringLiteral("before"));
    }
    // More columns and rows: the old cells stay, the new ones are null.
    store.Resize(4, cols + 2);
    ExpectSame(store.Text(2, 0), cases[2], QStringLiteral("kept"));
    ExpectSame(store.Text(2, cols + 1), QString(), QStringLiteral("new column"));
    ExpectSame(store.Text(3, 0), QString(), QStringLiteral("new row"));
    // Fewer columns: what is left keeps its text, also when the row loses its long cells.
    store.Resize(4, 3);
    for (int r = 0; r < 3; ++r)
        ExpectSame(store.Text(r, 2), cases[(r + 3) % cols], QStringLiteral("after shrinking"));
}

// A row filled from UTF-8 reads back as QString::fromUtf8 would read each text (invalid
// sequences and a byte-order mark included), beside Latin-1, null and UTF-16 cells, whether the
// row's text had to turn UTF-16 before, inside or after the cell; cells past the row keep theirs.
TEST(GridCellStore, RowTextReadsBackAsTheStringsWould) {
    const QByteArray utf8[] = {"plain",
                               "",
                               "caf\xC3\xA9",
                               "\xCE\xA9mega",
                               "\xF0\x9F\x98\x80 pair",
                               "cut \xC3",
                               "\xFF\xFE bad",
                               "\xED\xA0\x80",
                               "\xEF\xBB\xBF"
                               "bom",
                               "\xE4\xB8\xAD"};
    const QString wide = QStringLiteral("\u4e2d") + QChar(0xDC00);
    GridCellStore store;
    store.Resize(2, 6);
    GridRowText row;
    for (const QByteArray &text : utf8) {
        for (bool wideFirst : {false, true}) {
            store.SetText(1, 5, QStringLiteral("beyond"));
            row.Clear();
            row.AppendLatin1("7\xE9");
            if (wideFirst)
                row.Append(wide);
            else
                row.AppendNull();
            row.AppendUtf8(text);
            row.Append(QStringLiteral(""));
            row.AppendLatin1("\xFF");
            store.SetRow(1, row);
            const QString where = QString::fromLatin1(text.toHex()) + (wideFirst ? " wide first" : "");
            ExpectSame(store.Text(1, 0), QStringLiteral("7\u00e9"), where);
            ExpectSame(store.Text(1, 1), wideFirst ? wide : QString(), where);
            ExpectSame(store.Text(1, 2), QString::fromUtf8(text), where);
            ExpectSame(store.Text(1, 3), QStringLiteral(""), where);
            ExpectSame(store.Text(1, 4), QStringLiteral("\u00ff"), where);
            ExpectSame(store.Text(1, 5), QStringLiteral("beyond"), where);
        }
    }
}

// A cell's text appended as UTF-8 is its text's UTF-8 form, in either form of the row (Latin-1
// beside a wider neighbour or not), after what the buffer held.
TEST(GridCellStore, CellsAppendAsUtf8) {
    const QStringList cases = Cases();
    GridCellStore store;
    store.Resize(1, 2);
    for (const QString &neighbour : {QStringLiteral("narrow"), QStringLiteral("\u03a9 wide")}) {
        for (const QString &text : cases) {
            store.SetRow(0, 0, {text, neighbour});
            QByteArray out("prefix|");
            store.AppendUtf8(0, 0, out);
            EXPECT_EQ(out, "prefix|" + text.toUtf8()) << qPrintable(text.left(20)) << qPrintable(neighbour);
        }
    }
}

// Rows written over and over leave their old blocks behind; the store gives that memory back
// instead of growing with every write.
TEST(GridCellStore, RewritesDoNotGrowTheMemory) {
    GridCellStore store;
    store.Resize(100, 3);
    for (int pass = 0; pass < 300; ++pass)
        for (int r = 0; r < 100; ++r)
            for (int c = 0; c < 3; ++c)
                store.SetText(r, c, QString(100, QLatin1Char('a' + pass % 26)));
    // The texts need about 100 * 3 * 100 bytes; 9 million bytes were written.
    EXPECT_LT(store.HeldBytes(), size_t(3 * 1024 * 1024));
    ExpectSame(store.Text(99, 2), QString(100, QLatin1Char('a' + 299 % 26)), QStringLiteral("last write"));
    store.Resize(1, 3); // rows cut off are garbage as well
    for (int pass = 0; pass < 100; ++pass)
        store.SetText(0, 0, QString(20000, QLatin1Char('b')));
    EXPECT_LT(store.HeldBytes(), size_t(3 * 1024 * 1024));
    ExpectSame(store.Text(0, 1), QString(100, QLatin1Char('a' + 299 % 26)), QStringLiteral("kept"));
}

TEST(DataGrid, RowWriteSetsTheCellsAndTheView) {
    DataGrid g;
    g.SetCols(4);
    g.SetRows(3);
    g.SetTextMatrix(1, 0, QStringLiteral("kept"));
    g.SetRowTextMatrix(1, 1, {QStringLiteral("a"), QString(), QStringLiteral("\u00e9\u4e2d")});
    EXPECT_EQ(g.TextMatrix(1, 0), QStringLiteral("kept"));
    EXPECT_EQ(g.TextMatrix(1, 1), QStringLiteral("a"));
    EXPECT_TRUE(g.TextMatrix(1, 2).isNull());
    EXPECT_EQ(g.model()->index(0, 3).data().toString(), QStringLiteral("\u00e9\u4e2d"));
    // A row write that runs past the last column changes nothing.
    EXPECT_THROW(g.SetRowTextMatrix(2, 2, {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}), AppError);
    EXPECT_TRUE(g.TextMatrix(2, 2).isNull());
}
