// Reading datetime and smalldatetime values back from the engine: the stored text becomes a UTC
// QDateTime with its milliseconds, the ends of the range survive, NULL stays NULL, and stored
// text that is no valid datetime comes back as it is.

#include <gtest/gtest.h>

#include <QDateTime>
#include <sqlite3.h>

#include "engine/internal/SqlTypes.h"
#include "support/EngineFixture.h"

using namespace qbl::engine;
using qbltest::EngineFixture;

namespace {

QDateTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

void ExpectDateTime(const QVariant &v, const QDateTime &want, const QString &what) {
    ASSERT_EQ(v.typeId(), QMetaType::QDateTime) << qPrintable(what) << " read as " << v.typeName();
    const QDateTime got = v.toDateTime();
    EXPECT_EQ(got.timeSpec(), Qt::UTC) << qPrintable(what);
    EXPECT_EQ(got.date(), want.date()) << qPrintable(what);
    EXPECT_EQ(got.time(), want.time()) << qPrintable(what) << ": " << qPrintable(got.time().toString(u"HH:mm:ss.zzz"));
    EXPECT_EQ(got, want) << qPrintable(what);
}

TEST(DateTimeRead, ValuesWrittenThroughTheEngineReadBackExactly) {
    EngineFixture fx(QStringLiteral("dtread"));
    ASSERT_TRUE(
        fx.load(QStringLiteral("CREATE DATABASE D\nGO\nUSE D\nGO\n"
                               "CREATE TABLE T (Id int NOT NULL PRIMARY KEY, Dt datetime NULL, Sd smalldatetime NULL)\n"
                               "INSERT INTO T VALUES (1, '2006-01-02 03:04:05.123', '2006-01-02 03:04')\n"
                               "INSERT INTO T VALUES (2, '1753-01-01', '1900-01-01 00:00')\n"
                               "INSERT INTO T VALUES (3, '9999-12-31 23:59:59.997', '2079-06-06 23:59')\n"
                               "INSERT INTO T VALUES (4, NULL, NULL)\n"
                               "INSERT INTO T VALUES (5, '2006-01-02 03:04:05.5', '2006-01-02 03:04:15')\n"
                               "INSERT INTO T VALUES (6, '20060102 13:14:15.07', '02/03/2006 1:05 PM')\n")));
    const ResultSet rs = fx.query(QStringLiteral("D"), QStringLiteral("SELECT Id, Dt, Sd FROM T ORDER BY Id"));
    ASSERT_EQ(rs.rows.size(), 6);
    ASSERT_EQ(rs.columns.size(), 3);
    EXPECT_EQ(rs.columns[1].typeName, QStringLiteral("datetime"));
    EXPECT_EQ(rs.columns[2].typeName, QStringLiteral("smalldatetime"));

    struct Case {
        int row;
        QDateTime dt;
        QDateTime sd;
    };
    const Case cases[] = {
        {0, Utc(2006, 1, 2, 3, 4, 5, 123), Utc(2006, 1, 2, 3, 4)},
        {1, Utc(1753, 1, 1), Utc(1900, 1, 1)},
        {2, Utc(9999, 12, 31, 23, 59, 59, 997), Utc(2079, 6, 6, 23, 59)},
        {4, Utc(2006, 1, 2, 3, 4, 5, 500), Utc(2006, 1, 2, 3, 4)},
        {5, Utc(2006, 1, 2, 13, 14, 15, 70), Utc(2006, 2, 3, 13, 5)},
    };
    for (const Case &c : cases) {
        const auto &row = rs.rows[c.row];
        ExpectDateTime(row[1], c.dt, QStringLiteral("datetime of row %1").arg(c.row + 1));
        ExpectDateTime(row[2], c.sd, QStringLiteral("smalldatetime of row %1").arg(c.row + 1));
    }
    EXPECT_FALSE(rs.rows[3][1].isValid());
    EXPECT_FALSE(rs.rows[3][2].isValid());

    // the values compare and filter as datetimes after the round trip
    const ResultSet hit =
        fx.query(QStringLiteral("D"), QStringLiteral("SELECT Id FROM T WHERE Dt = '9999-12-31 23:59:59.997'"));
    EXPECT_EQ(qbltest::FirstColumn(hit), QStringList{QStringLiteral("3")});
}

// Stored text in a datetime column, read as the engine reads result columns: the stored form is
// parsed (with one to three decimals of seconds), other forms SQL Server takes go through the
// general parser, and text that is no datetime in range is returned unchanged.
TEST(DateTimeRead, StoredTextFormsConvertOrStayText) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (v datetime)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt *ins = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?)", -1, &ins, nullptr), SQLITE_OK);

    struct Case {
        const char *stored; // nullptr: NULL
        QDateTime want;     // invalid: the text comes back unchanged
    };
    const Case cases[] = {
        {"2006-01-02 03:04:05.123", Utc(2006, 1, 2, 3, 4, 5, 123)},
        {"2006-01-02 03:04:05.12", Utc(2006, 1, 2, 3, 4, 5, 120)},
        {"2006-01-02 03:04:05.1", Utc(2006, 1, 2, 3, 4, 5, 100)},
        {"2006-01-02 03:04:05.007", Utc(2006, 1, 2, 3, 4, 5, 7)},
        {"2006-01-02 03:04:05", Utc(2006, 1, 2, 3, 4, 5)},
        {"1753-01-01 00:00:00.000", Utc(1753, 1, 1)},
        {"9999-12-31 23:59:59.997", Utc(9999, 12, 31, 23, 59, 59, 997)},
        {"2008-02-29 12:00:00.000", Utc(2008, 2, 29, 12)},
        {"2006-01-02T03:04:05", Utc(2006, 1, 2, 3, 4, 5)},
        {"2006-01-02 3:04:05.1234567", Utc(2006, 1, 2, 3, 4, 5, 123)},
        {"  2006-01-02 03:04:05.123", Utc(2006, 1, 2, 3, 4, 5, 123)},
        {"1752-12-31 23:59:59.000", QDateTime()},
        {"2007-02-29 00:00:00.000", QDateTime()},
        {"2006-13-01 00:00:00.000", QDateTime()},
        {"2006-01-02 24:00:00.000", QDateTime()},
        {"2006-01-02 03:60:00.000", QDateTime()},
        {"2006-01-02 03:04:05.", QDateTime()},
        {"2006-01-02 03:04:05.1234", Utc(2006, 1, 2, 3, 4, 5, 123)},
        {"2006/01/02 03:04:05.000", Utc(2006, 1, 2, 3, 4, 5)},
        {"not a date", QDateTime()},
        {nullptr, QDateTime()},
    };
    for (const Case &c : cases) {
        if (c.stored)
            sqlite3_bind_text(ins, 1, c.stored, -1, SQLITE_STATIC);
        else
            sqlite3_bind_null(ins, 1);
        ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);

    sqlite3_stmt *sel = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT v FROM t ORDER BY rowid", -1, &sel, nullptr), SQLITE_OK);
    const TypeDesc type = typeFromDecl(sqlite3_column_decltype(sel, 0));
    ASSERT_EQ(type.name, QStringLiteral("datetime"));
    for (const Case &c : cases) {
        ASSERT_EQ(sqlite3_step(sel), SQLITE_ROW);
        const QVariant v = readColumnValue(sel, 0, type);
        const QString what = QString::fromUtf8(c.stored ? c.stored : "NULL");
        if (!c.stored)
            EXPECT_FALSE(v.isValid()) << "NULL read as " << v.typeName();
        else if (c.want.isValid())
            ExpectDateTime(v, c.want, what);
        else
            EXPECT_EQ(v, QVariant(QString::fromUtf8(c.stored))) << qPrintable(what);
    }
    EXPECT_EQ(sqlite3_step(sel), SQLITE_DONE);
    sqlite3_finalize(sel);
    sqlite3_close(db);
}

TEST(DateTimeRead, StoredTextIsZeroPaddedToTheMillisecond) {
    struct Case {
        QDateTime value;
        const char *text;
    };
    const Case cases[] = {
        {Utc(1753, 1, 1), "1753-01-01 00:00:00.000"},
        {Utc(9999, 12, 31, 23, 59, 59, 997), "9999-12-31 23:59:59.997"},
        {Utc(2004, 2, 29, 9, 5, 7, 3), "2004-02-29 09:05:07.003"},
        {Utc(1900, 1, 1, 12, 0, 0, 70), "1900-01-01 12:00:00.070"},
        {Utc(33, 3, 3), "0033-03-03 00:00:00.000"},
        {QDateTime(), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(storedDateTimeText(c.value), QString::fromLatin1(c.text)) << c.text;
}

} // namespace
