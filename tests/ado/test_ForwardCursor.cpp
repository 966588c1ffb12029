// The forward-only cursor: the same columns and values as the static recordset for the same
// query, on both providers, rows read past the ODBC fetch block, no result, and failures.

#include "OdbcSqlite.h"
#include "ado/Ado.h"
#include "ado/ForwardCursor.h"
#include "support/EngineFixture.h"
#include "support/Harness.h"

#include <gtest/gtest.h>

using namespace ado;

namespace {

// Every row of the cursor, values as ValueText joined by "|" ("<null>" for Null).
QStringList CursorRows(ForwardCursor &cur) {
    QStringList out;
    while (cur.MoveNext()) {
        QStringList cells;
        for (const QVariant &v : cur.Row())
            cells << (IsNull(v) ? QStringLiteral("<null>") : ValueText(v));
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList RecordsetRows(Recordset rs) {
    QStringList out;
    for (; !rs.Eof(); rs.MoveNext()) {
        QStringList cells;
        for (int c = 0; c < rs.FieldCount(); ++c)
            cells << (IsNull(rs.Value(c)) ? QStringLiteral("<null>") : ValueText(rs.Value(c)));
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

class EmbeddedCursor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fx.load(QStringLiteral(
            "CREATE DATABASE Shop\nGO\nUSE Shop\nGO\n"
            "CREATE TABLE Orders (Id int NOT NULL PRIMARY KEY, Customer nvarchar(40) NULL, Amount decimal(10,2) NULL,"
            " Placed datetime NULL, Paid bit NULL, Photo varbinary(10) NULL, Rate float NULL)\nGO\n"
            "INSERT INTO Orders VALUES (1, N'Ann', 12.50, '2006-01-31 13:05:07.250', 1, 0x01FF, 0.1)\n"
            "INSERT INTO Orders VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL)\n"
            "INSERT INTO Orders VALUES (3, N'Bo''b', -0.05, '1999-12-31', 0, 0x, 1e300)\n")));
        cn = Connection::New();
        cn.Open(QStringLiteral("Provider=SQLOLEDB.1;Data Source=") + fx.serverName() +
                QStringLiteral(";Initial Catalog=Shop;Integrated Security=SSPI"));
    }
    qbltest::EngineFixture fx{QStringLiteral("cursortest")};
    Connection cn;
};

} // namespace

TEST_F(EmbeddedCursor, GivesTheRowsAndColumnsOfTheStaticRecordset) {
    for (const char *sql : {"SELECT * FROM Orders ORDER BY Id DESC", "SELECT Id, Id + 1 AS Next FROM Orders",
                            "SELECT Customer FROM Orders WHERE Id > 5"}) {
        ForwardCursor cur;
        cur.Open(QString::fromLatin1(sql), cn);
        ASSERT_TRUE(cur.IsOpen()) << sql;
        Recordset rs = cn.Execute(QString::fromLatin1(sql));
        ASSERT_EQ(cur.FieldCount(), rs.FieldCount()) << sql;
        for (int c = 0; c < cur.FieldCount(); ++c) {
            EXPECT_EQ(cur.Columns()[c].name, rs.Fields(c).Name()) << sql;
            EXPECT_EQ(cur.Columns()[c].type, rs.Fields(c).Type()) << sql;
            EXPECT_EQ(cur.Columns()[c].numericScale, rs.Fields(c).NumericScale()) << sql;
        }
        EXPECT_EQ(CursorRows(cur), RecordsetRows(rs)) << sql;
        EXPECT_TRUE(cur.Eof());
        EXPECT_FALSE(cur.MoveNext()) << "stays at its end";
    }
}

TEST_F(EmbeddedCursor, PositionCountsRowsAndTheConnectionWorksAfterClose) {
    ForwardCursor cur;
    cur.Open(QStringLiteral("SELECT Id FROM Orders ORDER BY Id"), cn);
    EXPECT_EQ(cur.Position(), 0);
    ASSERT_TRUE(cur.MoveNext());
    EXPECT_EQ(cur.Position(), 1);
    EXPECT_EQ(cur.Row().value(0).toLongLong(), 1);
    cur.Close();
    EXPECT_FALSE(cur.IsOpen());
    Recordset rs = cn.Execute(QStringLiteral("SELECT COUNT(*) FROM Orders"));
    EXPECT_EQ(rs.Value(0).toLongLong(), 3);
}

TEST_F(EmbeddedCursor, CommandWithoutResultLeavesItClosedAndErrorsCarryAdoNumbers) {
    ForwardCursor cur;
    cur.Open(QStringLiteral("UPDATE Orders SET Paid = 1 WHERE Id = 2"), cn);
    EXPECT_FALSE(cur.IsOpen());
    try {
        cur.MoveNext();
        ADD_FAILURE() << "a closed cursor cannot move";
    } catch (const Error &e) {
        EXPECT_EQ(e.number, adErrObjectClosed);
    }
    try {
        cur.Open(QStringLiteral("SELECT * FROM NoSuchTable"), cn);
        ADD_FAILURE() << "unknown table accepted";
    } catch (const Error &e) {
        EXPECT_EQ(e.number, adErrInvalidObjectName);
    }
    EXPECT_FALSE(cur.IsOpen());
}

// TextAt gives what ValueText gives for the value, for every type; numbers and text come straight
// from the stored form (no string), including the doubles whose 15-digit rounding lies exactly
// halfway, which need QString::number's rounding.
TEST_F(EmbeddedCursor, TextAtMatchesValueText) {
    ASSERT_TRUE(fx.load(QStringLiteral(
        "USE Shop\nGO\n"
        "CREATE TABLE Kinds (I int NULL, B bigint NULL, F float NULL, R real NULL, T nvarchar(20) NULL, "
        "Bt bit NULL, D decimal(9,3) NULL, M money NULL, Dt datetime NULL, V varbinary(4) NULL, "
        "G uniqueidentifier NULL)\nGO\n"
        "INSERT INTO Kinds VALUES (-2147483648, 9223372036854775807, 0.5, 1.5, N'plain', 1, -1.250, 3.5, "
        "'2006-01-31 13:05:07.250', 0x00FF, '6F9619FF-8B86-D011-B42D-00C04FC964FF')\n"
        "INSERT INTO Kinds VALUES (0, -1, 6207479407525505.0, 0.1, N'\u017b\u00f3\u0142w \u4e2d', 0, 0, 0, "
        "'1999-12-31', 0x, NULL)\n"
        "INSERT INTO Kinds VALUES (7, 0, 396625737807852.5, 3, N'', NULL, NULL, NULL, NULL, NULL, NULL)\n"
        "INSERT INTO Kinds VALUES (NULL, NULL, 1e16, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)\n"
        "INSERT INTO Kinds VALUES (NULL, NULL, 0.30000000000000004, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)\n"
        "INSERT INTO Kinds VALUES (NULL, NULL, -1.5e-7, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)\n"
        "INSERT INTO Kinds VALUES (NULL, NULL, 123456789.123, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)\n")));
    ForwardCursor cur;
    cur.Open(QStringLiteral("SELECT * FROM Kinds"), cn);
    EXPECT_TRUE(cur.TextAt(0).null) << "before the first row";
    int rows = 0;
    while (cur.MoveNext()) {
        ++rows;
        for (int c = 0; c < cur.FieldCount(); ++c) {
            const ValueTextView view = cur.TextAt(c);
            const QVariant value = cur.Value(c);
            const QString where = QStringLiteral("row %1 column %2").arg(rows).arg(cur.Columns()[c].name);
            ASSERT_EQ(view.null, IsNull(value)) << qPrintable(where);
            if (view.null)
                continue;
            const QString text = view.isString ? view.string : QString::fromUtf8(view.utf8);
            EXPECT_EQ(text, ValueText(value)) << qPrintable(where);
            if (c == 0 || c == 4)
                EXPECT_FALSE(view.isString) << qPrintable(where) << " is read as stored";
        }
        EXPECT_TRUE(cur.TextAt(cur.FieldCount()).null) << "beyond the columns";
        cur.Row(); // once the row is read whole, the text comes from it
        EXPECT_EQ(cur.TextAt(0).null, IsNull(cur.Value(0)));
    }
    EXPECT_EQ(rows, 7);
}

TEST(OdbcCursor, ReadsEveryRowAcrossFetchBlocks) {
    if (adotest::RegisterSqliteOdbcDriver().isEmpty())
        GTEST_SKIP() << "SQLite ODBC driver not installed";
    Connection cn = Connection::New();
    cn.Open(adotest::SqliteConnectionString(qbltest::TestHome() + QStringLiteral("/blocks.db")));
    cn.Execute(QStringLiteral("CREATE TABLE t (i INTEGER, s VARCHAR(20))"));
    cn.Execute(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1203) "
                              "INSERT INTO t SELECT x, CASE WHEN x % 7 = 0 THEN NULL ELSE 'r' || x END FROM n"));
    ForwardCursor cur;
    cur.Open(QStringLiteral("SELECT i, s FROM t ORDER BY i"), cn);
    ASSERT_TRUE(cur.IsOpen());
    EXPECT_EQ(cur.Columns()[0].name, QStringLiteral("i"));
    const QStringList rows = CursorRows(cur);
    ASSERT_EQ(rows.size(), 1203);
    EXPECT_EQ(rows.first(), QStringLiteral("1|r1"));
    EXPECT_EQ(rows[6], QStringLiteral("7|<null>"));
    EXPECT_EQ(rows.last(), QStringLiteral("1203|r1203"));
    EXPECT_EQ(rows, RecordsetRows(cn.Execute(QStringLiteral("SELECT i, s FROM t ORDER BY i"))));
}
