// The forward-only cursor: the same columns and values as the static recordset for the same
// query, on both providers, rows read past the ODBC fetch block, no result, and failures; read
// ahead on a thread, the same rows in every form, errors at their row, and the thread stopped
// however the cursor goes.

#include "OdbcSqlite.h"
#include "ado/Ado.h"
#include "ado/ForwardCursor.h"
#include "support/EngineFixture.h"
#include "support/Harness.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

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
    // The stored values of a row are read apart from the values: every shape of result (one
    // column, sorted, the arms of a UNION ALL) must give the same texts both ways.
    const struct {
        const char *sql;
        int rows;
    } queries[] = {
        {"SELECT * FROM Kinds", 7},
        {"SELECT F FROM Kinds", 7},
        {"SELECT T, I, Dt, F FROM Kinds ORDER BY F DESC", 7},
        {"SELECT I, T, F FROM Kinds WHERE I IS NOT NULL UNION ALL SELECT 5, N'arm', 2.5 "
         "UNION ALL SELECT B, T, R FROM Kinds WHERE B IS NOT NULL",
         7},
    };
    for (const auto &q : queries) {
        ForwardCursor cur;
        cur.Open(QString::fromUtf8(q.sql), cn);
        EXPECT_TRUE(cur.TextAt(0).null) << "before the first row";
        int rows = 0;
        while (cur.MoveNext()) {
            ++rows;
            for (int c = 0; c < cur.FieldCount(); ++c) {
                const ValueTextView view = cur.TextAt(c);
                const QVariant value = cur.Value(c);
                const QString where =
                    QStringLiteral("%1: row %2 column %3").arg(QString::fromUtf8(q.sql)).arg(rows).arg(c);
                ASSERT_EQ(view.null, IsNull(value)) << qPrintable(where);
                if (view.null)
                    continue;
                const QString text = view.isString ? view.string : QString::fromUtf8(view.utf8);
                EXPECT_EQ(text, ValueText(value)) << qPrintable(where);
            }
            EXPECT_TRUE(cur.TextAt(cur.FieldCount()).null) << "beyond the columns";
            cur.Row(); // once the row is read whole, the text comes from it
            EXPECT_EQ(cur.TextAt(0).null, IsNull(cur.Value(0)));
        }
        EXPECT_EQ(rows, q.rows) << q.sql;
    }
    ForwardCursor cur;
    cur.Open(QStringLiteral("SELECT * FROM Kinds"), cn);
    ASSERT_TRUE(cur.MoveNext());
    EXPECT_FALSE(cur.TextAt(0).isString) << "an int is read as stored";
    EXPECT_FALSE(cur.TextAt(4).isString) << "an nvarchar is read as stored";
}

namespace {

// A value's bytes as text: short ones as they are, long ones by their length and digest.
QString BytesText(const char *data, int size) {
    const QByteArray bytes = QByteArray::fromRawData(data, size);
    if (size <= 48)
        return QString::fromLatin1(bytes.toHex());
    return QStringLiteral("%1 bytes %2")
        .arg(size)
        .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
}

// The current row in every form the cursor gives: per column the stored value, the value's text
// and TextAt's text.
QString RowForms(const ForwardCursor &cur) {
    QStringList cells;
    const std::vector<StoredValue> &stored = cur.StoredRow();
    for (int c = 0; c < cur.FieldCount(); ++c) {
        const StoredValue v = stored.at(size_t(c));
        QString s = QStringLiteral("%1/%2/%3:").arg(v.storage).arg(v.form).arg(v.scale);
        if (v.storage == StoredValue::Integer)
            s += QString::number(v.integer);
        else if (v.storage == StoredValue::Real)
            s += QString::number(v.real, 'g', 17);
        else if (v.storage == StoredValue::Text || v.storage == StoredValue::Blob)
            s += BytesText(v.data, v.size);
        const QVariant value = cur.Value(c);
        const QString valueText = IsNull(value) ? QStringLiteral("<null>") : ValueText(value);
        s += QLatin1Char(' ') + BytesText(valueText.toUtf8().constData(), int(valueText.toUtf8().size()));
        const ValueTextView view = cur.TextAt(c);
        const QByteArray text = view.null       ? QByteArray("<null>")
                                : view.isString ? view.string.toUtf8()
                                                : view.utf8.toByteArray();
        s += QLatin1Char(' ') + BytesText(text.constData(), int(text.size()));
        cells << s;
    }
    return QString::number(cur.Position()) + QLatin1Char('|') + cells.join(QLatin1Char('|'));
}

struct Forms {
    QStringList rows;
    QStringList values; // Row() of every row, for the rows read whole
};

Forms ReadForms(const Connection &cn, const QString &sql, bool readAhead) {
    Forms out;
    ForwardCursor cur;
    cur.SetReadAhead(readAhead);
    cur.Open(sql, cn);
    EXPECT_EQ(ReadAheadThreadCount(), readAhead ? 1 : 0);
    while (cur.MoveNext()) {
        out.rows << RowForms(cur);
        QStringList cells;
        for (const QVariant &v : cur.Row())
            cells << (IsNull(v) ? QStringLiteral("<null>") : ValueText(v)).left(64);
        out.values << cells.join(QLatin1Char('|'));
    }
    EXPECT_TRUE(cur.Eof());
    EXPECT_FALSE(cur.MoveNext());
    EXPECT_TRUE(cur.StoredRow().empty()) << "after the end";
    return out;
}

// A table of 600 rows of every kind of value: numbers beyond a double's digits, NULLs, unicode,
// and a few texts and binaries bigger than a read-ahead block.
class ReadAhead : public EmbeddedCursor {
protected:
    static constexpr int kRows = 600;
    void SetUp() override {
        EmbeddedCursor::SetUp();
        ASSERT_TRUE(fx.load(QStringLiteral(
            "USE Shop\nGO\n"
            "CREATE TABLE Typed (Id int NOT NULL PRIMARY KEY, I bigint NULL, D decimal(38,3) NULL, M money NULL,"
            " F float NULL, R real NULL, B bit NULL, T nvarchar(max) NULL, V varbinary(max) NULL,"
            " Dt datetime NULL, U nvarchar(20) NULL)")));
        std::unique_ptr<qbl::engine::Session> s = fx.connect(QStringLiteral("Shop"));
        ASSERT_TRUE(s);
        qbl::engine::ExecResult out;
        qbl::engine::Error err;
        ASSERT_TRUE(s->execute(QStringLiteral("BEGIN TRANSACTION"), out, err));
        for (int id = 1; id <= kRows; ++id) {
            QVector<qbl::engine::Parameter> p(10);
            const auto set = [&p](int k, const char *type, QVariant v) {
                p[k].typeName = QString::fromLatin1(type);
                p[k].value = std::move(v);
            };
            const bool nulls = id % 7 == 0;
            set(0, "int", id);
            set(1, "bigint", nulls ? QVariant() : QVariant(qint64(id) * 1000000007LL * (id % 2 ? 1 : -1)));
            set(2, "nvarchar",
                nulls
                    ? QVariant()
                    : QVariant(QStringLiteral("12345678901234%1.%2").arg(id).arg(id % 1000, 3, 10, QLatin1Char('0'))));
            set(3, "nvarchar", nulls ? QVariant() : QVariant(QStringLiteral("%1.25").arg(id - 300)));
            set(4, "float", nulls ? QVariant() : QVariant(id / 3.0));
            set(5, "float", nulls ? QVariant() : QVariant(id * 0.1));
            set(6, "bit", nulls ? QVariant() : QVariant(id % 2 == 0));
            QString text = id % 11 == 0 ? QString() : QStringLiteral("\u017b\u00f3\u0142w \u4e2d %1").arg(id);
            if (id == 5 || id == 300)
                text = QString(id == 5 ? 700000 : 1500000, QChar(u'a' + id % 26)) + QStringLiteral("\u00e9nd");
            set(7, "nvarchar", nulls ? QVariant() : QVariant(text));
            QByteArray bytes(id % 13, char(id));
            if (id == 6)
                bytes = QByteArray(1300000, '\x5a');
            set(8, "varbinary", nulls ? QVariant() : QVariant(bytes));
            set(9, "nvarchar",
                nulls ? QVariant()
                      : QVariant(QStringLiteral("2006-01-%1 13:05:07.250").arg(id % 28 + 1, 2, 10, QLatin1Char('0'))));
            QVector<qbl::engine::Parameter> all = p;
            all.append(p[7]);
            all.last().value = nulls ? QVariant() : QVariant(QStringLiteral("\u4e2d\u6587 %1").arg(id));
            ASSERT_TRUE(
                s->execute(QStringLiteral("INSERT INTO Typed VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), all, out, err))
                << qPrintable(err.message);
        }
        ASSERT_TRUE(s->execute(QStringLiteral("COMMIT"), out, err));
    }
};

} // namespace

// Read ahead, every row comes in every form as read directly: empty, one row, a block's worth,
// one more, and several blocks with values bigger than a block.
TEST_F(ReadAhead, GivesTheRowsInEveryFormAsReadDirectly) {
    const struct {
        int last;
        int rows;
    } cases[] = {{0, 0}, {1, 1}, {256, 256}, {257, 257}, {kRows, kRows}};
    for (const auto &k : cases) {
        const QString sql = QStringLiteral("SELECT * FROM Typed WHERE Id <= %1 ORDER BY Id").arg(k.last);
        const Forms direct = ReadForms(cn, sql, false);
        const Forms ahead = ReadForms(cn, sql, true);
        ASSERT_EQ(direct.rows.size(), k.rows) << qPrintable(sql);
        EXPECT_EQ(ahead.rows, direct.rows) << qPrintable(sql);
        EXPECT_EQ(ahead.values, direct.values) << qPrintable(sql);
        EXPECT_EQ(ReadAheadThreadCount(), 0) << "the thread ends with the cursor";
    }
    // The copies hold what was stored: the big text whole, decimals with all their digits.
    ForwardCursor cur;
    cur.SetReadAhead(true);
    cur.Open(QStringLiteral("SELECT T, D, V FROM Typed WHERE Id IN (5, 6, 300) ORDER BY Id"), cn);
    ASSERT_TRUE(cur.MoveNext());
    EXPECT_EQ(cur.TextAt(0).utf8.size(), 700000 + 4);
    EXPECT_TRUE(cur.TextAt(0).utf8.endsWith("\xc3\xa9nd"));
    EXPECT_EQ(ValueText(cur.Value(1)), QStringLiteral("123456789012345.005"));
    ASSERT_TRUE(cur.MoveNext());
    EXPECT_EQ(cur.Value(2).toByteArray(), QByteArray(1300000, '\x5a'));
    ASSERT_TRUE(cur.MoveNext());
    EXPECT_EQ(cur.Value(0).toString().size(), 1500000 + 3);
    EXPECT_FALSE(cur.MoveNext());
}

// A failure while reading is thrown by the MoveNext of the row it occurred at, after the rows
// before it, read ahead or not; the cursor ends there.
TEST_F(ReadAhead, ErrorSurfacesAtItsRow) {
    for (const bool readAhead : {false, true}) {
        ForwardCursor cur;
        cur.SetReadAhead(readAhead);
        cur.Open(QStringLiteral("SELECT Id, U FROM Typed WHERE 10 / (300 - Id) > -100 ORDER BY Id"), cn);
        int rows = 0;
        try {
            while (cur.MoveNext())
                ++rows;
            ADD_FAILURE() << "no error; read ahead: " << readAhead;
        } catch (const Error &e) {
            EXPECT_NE(e.description.indexOf(QStringLiteral("Divide by zero")), -1) << qPrintable(e.description);
        }
        EXPECT_EQ(rows, 299) << "read ahead: " << readAhead;
        EXPECT_EQ(cur.Position(), 299);
        EXPECT_FALSE(cur.MoveNext()) << "read ahead: " << readAhead;
    }
}

// Closing, destroying or replacing a cursor whose thread waits on a full queue neither hangs nor
// leaks, and the connection serves the next command; a moved cursor reads on where it stood.
TEST_F(ReadAhead, ClosesMovesAndDestroysWhileTheThreadWaits) {
    const QString many =
        QStringLiteral("SELECT a.Id AS A, b.Id AS B FROM Typed a CROSS JOIN (SELECT Id FROM Typed WHERE Id <= 20) b "
                       "ORDER BY a.Id, b.Id");
    {
        ForwardCursor cur;
        cur.SetReadAhead(true);
        cur.Open(many, cn);
        ASSERT_TRUE(cur.MoveNext());
        ASSERT_TRUE(cur.MoveNext());
        cur.Close();
        EXPECT_EQ(ReadAheadThreadCount(), 0);
        EXPECT_TRUE(cur.ReadAhead()) << "the setting stays for the next Open";
        EXPECT_EQ(cn.Execute(QStringLiteral("SELECT COUNT(*) FROM Typed")).Value(0).toInt(), kRows);
    }
    {
        ForwardCursor first;
        first.SetReadAhead(true);
        first.Open(many, cn);
        for (int k = 0; k < 1000; ++k)
            ASSERT_TRUE(first.MoveNext());
        EXPECT_EQ(first.Stored(0).integer, 50);
        ForwardCursor moved = std::move(first);
        EXPECT_FALSE(first.IsOpen());
        EXPECT_EQ(moved.Stored(0).integer, 50) << "the row read before the move";
        ASSERT_TRUE(moved.MoveNext());
        EXPECT_EQ(moved.Position(), 1001);
        EXPECT_EQ(moved.Row().value(0).toInt(), 51);
        EXPECT_EQ(moved.Row().value(1).toInt(), 1);
        moved = ForwardCursor(); // the open cursor is replaced by a closed one
        EXPECT_FALSE(moved.IsOpen());
        EXPECT_EQ(ReadAheadThreadCount(), 0);
    }
    {
        ForwardCursor untouched;
        untouched.SetReadAhead(true);
        untouched.Open(many, cn);
    } // destroyed before its first row
    EXPECT_EQ(ReadAheadThreadCount(), 0);
    EXPECT_EQ(cn.Execute(QStringLiteral("SELECT COUNT(*) FROM Typed")).Value(0).toInt(), kRows);
}

// Two cursors on two connections read ahead at once, each giving its own rows.
TEST_F(ReadAhead, TwoCursorsOnTwoConnectionsReadAtOnce) {
    Connection other = Connection::New();
    other.Open(QStringLiteral("Provider=SQLOLEDB.1;Data Source=") + fx.serverName() +
               QStringLiteral(";Initial Catalog=Shop;Integrated Security=SSPI"));
    // The filters call the server's own functions and collation in both threads at once.
    const QString up = QStringLiteral("SELECT * FROM Typed WHERE UPPER(U) LIKE N'%1%' OR U IS NULL ORDER BY Id");
    const QString down =
        QStringLiteral("SELECT * FROM Typed WHERE LEN(T) % 2 = 0 OR 10 / (Id % 50 + 1) > 0 ORDER BY Id DESC");
    const Forms upDirect = ReadForms(cn, up, false);
    const Forms downDirect = ReadForms(other, down, false);
    ForwardCursor a, b;
    a.SetReadAhead(true);
    b.SetReadAhead(true);
    a.Open(up, cn);
    b.Open(down, other);
    EXPECT_EQ(ReadAheadThreadCount(), 2);
    QStringList upRows, downRows;
    while (true) {
        const bool moreA = a.MoveNext(), moreB = b.MoveNext();
        if (moreA)
            upRows << RowForms(a);
        if (moreB)
            downRows << RowForms(b);
        if (!moreA && !moreB)
            break;
    }
    EXPECT_EQ(upRows, upDirect.rows);
    EXPECT_EQ(downRows, downDirect.rows);
    EXPECT_GT(upRows.size(), 100);
    EXPECT_GT(downRows.size(), 100);
}

TEST(OdbcCursor, ReadsEveryRowAcrossFetchBlocks) {
    if (adotest::RegisterSqliteOdbcDriver().isEmpty())
        GTEST_SKIP() << "SQLite ODBC driver not installed";
    Connection cn = Connection::New();
    cn.Open(adotest::SqliteConnectionString(qbltest::TestHome() + QStringLiteral("/blocks.db")));
    cn.Execute(QStringLiteral("CREATE TABLE t (i INTEGER, s VARCHAR(20))"));
    cn.Execute(QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1203) "
                              "INSERT INTO t SELECT x, CASE WHEN x % 7 = 0 THEN NULL ELSE 'r' || x END FROM n"));
    // Read ahead, the rows come as the provider's values (it keeps no stored form).
    for (const bool readAhead : {false, true}) {
        ForwardCursor cur;
        cur.SetReadAhead(readAhead);
        cur.Open(QStringLiteral("SELECT i, s FROM t ORDER BY i"), cn);
        ASSERT_TRUE(cur.IsOpen());
        EXPECT_EQ(ReadAheadThreadCount(), readAhead ? 1 : 0);
        EXPECT_EQ(cur.Columns()[0].name, QStringLiteral("i"));
        const QStringList rows = CursorRows(cur);
        ASSERT_EQ(rows.size(), 1203);
        EXPECT_EQ(rows.first(), QStringLiteral("1|r1"));
        EXPECT_EQ(rows[6], QStringLiteral("7|<null>"));
        EXPECT_EQ(rows.last(), QStringLiteral("1203|r1203"));
        cur.Close();
        EXPECT_EQ(rows, RecordsetRows(cn.Execute(QStringLiteral("SELECT i, s FROM t ORDER BY i"))));
    }
}
