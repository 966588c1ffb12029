// Table structures, index lines, table scripts and stored object texts, as golden texts on
// every version mode.

#include "CatalogFixture.h"
#include "db/TableScript.h"
#include "platform/MsgBox.h"
#include "state/ErrorReport.h"
#include "state/IgnoredColumnsStore.h"
#include "support/Harness.h"

using namespace cattest;

namespace {

// The golden column part of dbo.Orders, one line per column joined by CRLF with no trailing break.
// Character and binary sizes follow the type after a blank, as in "[nchar] (5)", while decimal and
// numeric write "(18,2)" with no blank.
const QString kOrdersColumns = QStringLiteral("[OrderID] [int] IDENTITY(1,1) NOT NULL\r\n"
                                              "[CustomerID] [nchar] (5) NULL\r\n"
                                              "[OrderDate] [datetime] NULL\r\n"
                                              "[Amount] [decimal](18,2) NOT NULL\r\n"
                                              "[Price] [money] NULL\r\n"
                                              "[Ratio] [numeric](9,4) NULL\r\n"
                                              "[Code] [char] (3) NULL\r\n"
                                              "[Blob] [varbinary] (16) NULL\r\n"
                                              "[Hash] [binary] (8) NULL\r\n"
                                              "[Status] [varchar] (10) NULL");

// The defaults -2 and -1 differ from any value a read writes. In the failure test, upperBound
// going from -2 to -1 proves that GetTableStructure set it.
struct Structure {
    bool ok = false;
    QString text;
    QVector<tColumnInfo> columns;
    int upperBound = -2;
    int ignoredCount = -1;
};

class TableStructure : public CatalogTest {
protected:
    // Each call builds the option set in the order skip, mode, id, suffix, with an empty suffix.
    // upperBound is derived as the column count minus one, so a table with no columns gives -1,
    // the same value GetTableStructure reports itself.
    Structure read(const QString &table, int id = 0, bool skip = false, int mode = icmStructureComparison) {
        const tTableStructure read = ReadTableStructure(srv, db, table, {skip, mode, id, QString()});
        return {read.ok, read.text, read.columns, int(read.columns.size()) - 1, read.ignoredCount};
    }
};

} // namespace

// The upper bound is the last index, 9 for 10 columns. strTypeWithSize holds "nchar (5)" for a
// sized type, "decimal (18,2) " including its trailing blank, and a bare "int" with an empty
// precision for an unsized type.
TEST_P(TableStructure, ColumnLinesOfEveryTypeFamily) {
    // By id: on version 9 a table Orders of the schema Sales shares the name.
    const Structure s = read(QStringLiteral("Orders"), objectId(QStringLiteral("dbo.Orders")));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(Lines(s.text), Lines(kOrdersColumns));
    ASSERT_EQ(s.upperBound, 9);
    ASSERT_EQ(s.columns.size(), 10);
    // Records: name, type, precision of sized types, type with size.
    EXPECT_EQ(s.columns[1].strColumnName, QStringLiteral("CustomerID"));
    EXPECT_EQ(s.columns[1].strPrecision, QStringLiteral("5"));
    EXPECT_EQ(s.columns[1].strTypeWithSize, QStringLiteral("nchar (5)"));
    EXPECT_EQ(s.columns[3].strDataType, QStringLiteral("decimal"));
    EXPECT_EQ(s.columns[3].strTypeWithSize, QStringLiteral("decimal (18,2) "));
    EXPECT_EQ(s.columns[0].strPrecision, QString());
    EXPECT_EQ(s.columns[0].strTypeWithSize, QStringLiteral("int"));
    EXPECT_EQ(s.columns[4].strTypeWithSize, QStringLiteral("money"));

    const Structure customers = read(QStringLiteral("Customers"));
    EXPECT_EQ(Lines(customers.text), (QStringList{"[CustomerID] [nchar] (5) NOT NULL",
                                                  "[CompanyName] [nvarchar] (40) NOT NULL", "[Notes] [ntext] NULL"}));
}

// Log was created with seed 100 and increment 5. Plain declared IDENTITY without either and still
// shows (1,1).
TEST_P(TableStructure, IdentityWithSeedAndWithout) {
    EXPECT_EQ(Lines(read(QStringLiteral("Log")).text),
              (QStringList{"[LogID] [int] IDENTITY(100,5) NOT NULL", "[Msg] [varchar] (200) NULL"}));
    // IDENTITY written without seed and increment has the defaults 1, 1.
    EXPECT_EQ(Lines(read(QStringLiteral("Plain")).text),
              (QStringList{"[id] [int] IDENTITY(1,1) NOT NULL", "[flag] [bit] NULL"}));
    // By id the identity is that table's own, whatever name is given.
    const Structure s = read(QStringLiteral("NoSuchName"), objectId(QStringLiteral("Log")));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(Lines(s.text).first(), QStringLiteral("[LogID] [int] IDENTITY(100,5) NOT NULL"));
}

TEST_P(TableStructure, ByIdKeepsNamesakesApart) {
    if (!v9())
        GTEST_SKIP() << "schemas exist from version 9 on";
    // On version 9, Sales.Orders and dbo.Orders share a name. Their ids keep them apart, and
    // Sales.Orders has its own IDENTITY(10,2).
    const Structure sales = read(QStringLiteral("[Sales].[Orders]"), objectId(QStringLiteral("Sales.Orders")));
    EXPECT_EQ(Lines(sales.text),
              (QStringList{"[OrderID] [int] IDENTITY(10,2) NOT NULL", "[Region] [nvarchar] (20) NULL"}));
    const Structure dbo = read(QStringLiteral("Orders"), objectId(QStringLiteral("dbo.Orders")));
    EXPECT_EQ(Lines(dbo.text), Lines(kOrdersColumns));
}

TEST_P(TableStructure, NamesWithQuotesBracketsBlanksAndUmlauts) {
    // In the text, a "]" in a column name is doubled inside its brackets, while strColumnName
    // holds the raw "a]b". The quote, blank and umlaut pass through unchanged.
    const Structure s = read(QStringLiteral("Odd]Name's ü x"));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(Lines(s.text), (QStringList{"[a]]b] [int] NOT NULL", "[Größe 'q'] [nvarchar] (20) NULL"}));
    EXPECT_EQ(s.columns[0].strColumnName, QStringLiteral("a]b"));
    EXPECT_EQ(GetColumnsCount(srv, db, QStringLiteral("Odd]Name's ü x"), icmStructureComparison, 0), 2);
}

// A (max) column is written as "(max)" in both the text and strTypeWithSize, while strPrecision
// keeps the catalog's -1.
TEST_P(TableStructure, MaxTypesShowMax) {
    if (!v9())
        GTEST_SKIP() << "(max) types exist from version 9 on";
    ASSERT_TRUE(exec(QStringLiteral("CREATE TABLE [Big] ([t] [nvarchar] (max) NULL, [b] [varbinary] (max) NOT NULL, "
                                    "[v] [varchar] (max) NULL)")));
    const Structure s = read(QStringLiteral("Big"));
    EXPECT_EQ(Lines(s.text),
              (QStringList{"[t] [nvarchar] (max) NULL", "[b] [varbinary] (max) NOT NULL", "[v] [varchar] (max) NULL"}));
    ASSERT_EQ(s.columns.size(), 3);
    EXPECT_EQ(s.columns[0].strTypeWithSize, QStringLiteral("nvarchar (max)"));
    EXPECT_EQ(s.columns[0].strPrecision, QStringLiteral("-1")); // the catalog's value
}

// An unknown table is not a failure: the read succeeds, the text is empty, the upper bound is -1
// and the column count is 0.
TEST_P(TableStructure, UnknownTableGivesNothingButSuccess) {
    const Structure s = read(QStringLiteral("Nope"));
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.text, QString());
    EXPECT_EQ(s.upperBound, -1);
    EXPECT_TRUE(s.columns.isEmpty());
    EXPECT_EQ(GetColumnsCount(srv, db, QStringLiteral("Nope"), icmDataComparison, 0), 0);
}

TEST_P(TableStructure, IgnoredColumnsAreLeftOutIgnoringCase) {
    int mode = icmStructureComparison;
    // The ignore list is stored under the server name joined with ".Shop.Orders". "amount" and
    // "STATUS" match Amount and Status regardless of case, and "Missing" matches no column.
    SaveIgnoredColumns(mode, srv.strName + QStringLiteral(".Shop.Orders"),
                       {QStringLiteral("amount"), QStringLiteral("Missing"), QStringLiteral("STATUS")}, 3);
    const int id = objectId(QStringLiteral("dbo.Orders"));
    const Structure s = read(QStringLiteral("Orders"), id, true, mode);
    ASSERT_TRUE(s.ok);
    // ignoredCount is 3, the length of the saved list, although only two columns are left out. The
    // upper bound is 10 - 2 - 1 = 7.
    EXPECT_EQ(s.ignoredCount, 3);
    EXPECT_EQ(s.upperBound, 7);
    QStringList expected = Lines(kOrdersColumns);
    // Status, at index 9, is removed before Amount, at index 3. Removing index 3 first would shift
    // Status to index 8.
    expected.removeAt(9);
    expected.removeAt(3);
    EXPECT_EQ(Lines(s.text), expected);
    for (const tColumnInfo &c : s.columns)
        EXPECT_NE(c.strColumnName, QStringLiteral("Amount"));
    // Without the skip flag the list is not read at all.
    const Structure all = read(QStringLiteral("Orders"), id, false, mode);
    // With the skip flag off, the list is never consulted: nothing is ignored, and all ten columns
    // give an upper bound of 9.
    EXPECT_EQ(all.ignoredCount, 0);
    EXPECT_EQ(all.upperBound, 9);
    // The column count never leaves columns out.
    EXPECT_EQ(GetColumnsCount(srv, db, QStringLiteral("Orders"), mode, id), 10);
}

TEST_P(TableStructure, FailedQueryIsReportedWithTheTableAndDatabase) {
    ErrorReportRecorder recorder;
    const Structure s = read(QStringLiteral("Orders")); // warm-up: works
    ASSERT_TRUE(s.ok);
    // Default-initialised, so the sentinel values show that the call overwrote them.
    Structure bad;
    QString suffix;
    int mode = 2;
    int id = 0;
    bool skip = false;
    // The old-style entry point with every output as a reference parameter. Mode 2 and id 0 select
    // the lookup by name.
    bad.ok = GetTableStructure(srv, QStringLiteral("NoSuchDb"), QStringLiteral("Orders"), bad.text, bad.columns,
                               bad.upperBound, skip, bad.ignoredCount, mode, id, suffix);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.upperBound, -1);
    // The failing read turns messages off while it runs, and the flag is back off once it returns.
    EXPECT_FALSE(gblnNoErrMsg); // restored
    ASSERT_EQ(recorder.reports().size(), 1);
    const ErrorReport &r = recorder.reports().first();
    EXPECT_EQ(r.strModuleName, QStringLiteral("mdlQueryCode"));
    EXPECT_EQ(r.strProcName, QStringLiteral("GetTableStructure"));
    // The report's extra description names the table and the server-qualified database, each
    // between blank lines, and ends in ").\r\n" after the error details.
    EXPECT_TRUE(r.strExtraDesc.startsWith(
        QStringLiteral("Error occured while attempting to get the structure of table\r\n\r\n'Orders'\r\n\r\n"
                       "in SQL Server database\r\n\r\n'") +
        srv.strName + QStringLiteral(".NoSuchDb'\r\n\r\nError ")))
        << r.strExtraDesc.toStdString();
    EXPECT_TRUE(r.strExtraDesc.endsWith(QStringLiteral(").\r\n")));
}

// A failed structure read makes the column count 0. The count files no report of its own, so only
// GetTableStructure's report is recorded.
TEST_P(TableStructure, ColumnsCountReportsNothingForAFailedStructure) {
    ErrorReportRecorder recorder;
    EXPECT_EQ(GetColumnsCount(srv, QStringLiteral("NoSuchDb"), QStringLiteral("Orders"), 1, 0), 0);
    ASSERT_EQ(recorder.reports().size(), 1); // the structure read's report only
    EXPECT_EQ(recorder.reports().first().strProcName, QStringLiteral("GetTableStructure"));
}

INSTANTIATE_TEST_SUITE_P(Versions, TableStructure, ::testing::Values(Mode::Sql2000, Mode::Sql2005Rtm, Mode::Sql2005Sp2),
                         ModeName);

// ---- indexes and scripts ----------------------------------------------------------------------

using TableScript = CatalogTest;

// Each index becomes one CRLF-ended line. A primary key becomes a CONSTRAINT line with CLUSTERED
// when it is clustered, another clustered index becomes "CLUSTERED INDEX", and any other index
// becomes a plain "INDEX". Asking for clustered indexes only leaves NcPk with an empty string.
TEST_P(TableScript, IndexLines) {
    struct Case {
        const char *table;
        bool clusteredOnly;
        QString expected;
    };
    const Case cases[] = {
        {"Orders", false,
         "CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED ([OrderID])\r\nINDEX [IX_Orders_Cust] ([CustomerID], "
         "[OrderDate])\r\n"},
        {"Orders", true, "CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED ([OrderID])\r\n"},
        {"Customers", false, "CONSTRAINT [PK_Customers] PRIMARY KEY CLUSTERED ([CustomerID])\r\n"},
        {"Log", false, "CLUSTERED INDEX [CIX_Log] ([LogID])\r\n"}, // clustered, not named pk
        {"NcPk", false, "INDEX [PK_NcPk] ([k])\r\n"},              // nonclustered key
        {"NcPk", true, ""},
        {"Plain", false, "INDEX [IX_Plain] ([flag])\r\n"}, // no constraint, default or trigger on it
        {"Lines", false, "CONSTRAINT [PK_Lines] PRIMARY KEY CLUSTERED ([OrderID], [LineNo])\r\n"},
        {"Odd]Name's ü x", false, "CONSTRAINT [PK_Odd]]'s] PRIMARY KEY CLUSTERED ([a]]b])\r\n"},
        {"Nope", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        const QString name = QString::fromUtf8(c.table);
        // A "]" in the table name is doubled so the bracketed dbo name given to objectId parses.
        QString bracketed = name;
        bracketed.replace(u']', QStringLiteral("]]"));
        const int id = objectId(QStringLiteral("[dbo].[") + bracketed + u']');
        EXPECT_EQ(GetTableIndexesById(srv, id, db, c.clusteredOnly, QString()), c.expected);
        // The by-name query filters on so2.name alone. On version 9 a lookup of Orders by name
        // would also take the keys of Sales.Orders.
        if (name != u"Orders") { // by name, a namesake in another schema would join in
            EXPECT_EQ(GetTableIndexes(srv, name, db, c.clusteredOnly, QString()), c.expected);
        }
    }
    // The suffix is appended to the constraint name: PK_Orders becomes PK_Orders_1.
    EXPECT_EQ(GetTableIndexesById(srv, objectId(QStringLiteral("dbo.Orders")), db, true, QStringLiteral("_1")),
              QStringLiteral("CONSTRAINT [PK_Orders_1] PRIMARY KEY CLUSTERED ([OrderID])\r\n"));
    if (!v9()) {
        EXPECT_EQ(GetTableIndexes(srv, QStringLiteral("Orders"), db, true, QStringLiteral("_1")),
                  QStringLiteral("CONSTRAINT [PK_Orders_1] PRIMARY KEY CLUSTERED ([OrderID])\r\n"));
    }
}

// Two indexes that differ only in the order of a key column differ in the table script.
TEST_P(TableScript, DescendingKeyColumnsShowTheirOrder) {
    // Up and Down differ only in whether IX_b's first key column is DESC. Their primary keys take
    // the default clustered form.
    for (const char *table : {"Up", "Down"}) {
        const QString t = QString::fromUtf8(table);
        ASSERT_TRUE(exec(QStringLiteral("CREATE TABLE [%1] ([a] [int] NOT NULL CONSTRAINT [PK_%1] PRIMARY KEY, "
                                        "[b] [int] NULL)")
                             .arg(t)));
        ASSERT_TRUE(exec(QStringLiteral("CREATE INDEX [IX_b] ON [%1] ([b]%2, [a])")
                             .arg(t, t == u"Down" ? QStringLiteral(" DESC") : QString())));
    }
    EXPECT_EQ(GetTableIndexesById(srv, objectId(QStringLiteral("Up")), db, false, QString()),
              QStringLiteral("CONSTRAINT [PK_Up] PRIMARY KEY CLUSTERED ([a])\r\nINDEX [IX_b] ([b], [a])\r\n"));
    EXPECT_EQ(GetTableIndexesById(srv, objectId(QStringLiteral("Down")), db, false, QString()),
              QStringLiteral("CONSTRAINT [PK_Down] PRIMARY KEY CLUSTERED ([a])\r\nINDEX [IX_b] ([b] DESC, [a])\r\n"));
}

// The script is the column lines, a blank line, then the index lines, each ending in CRLF. On
// success the ignored count is set to 0.
TEST_P(TableScript, ScriptIsColumnsBlankLineAndIndexes) {
    int ignored = -1;
    const int id = objectId(QStringLiteral("dbo.Orders"));
    const QString script =
        GetTableScript(srv, QStringLiteral("Orders"), db, false, ignored, id, QString(), false, QString());
    EXPECT_EQ(script,
              kOrdersColumns + QStringLiteral("\r\n\r\nCONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED ([OrderID])\r\n"
                                              "INDEX [IX_Orders_Cust] ([CustomerID], [OrderDate])\r\n"));
    EXPECT_EQ(ignored, 0);
    // A table's indexes show whether or not a constraint, default or trigger stands on it.
    EXPECT_EQ(
        GetTableScript(srv, QStringLiteral("Plain"), db, false, ignored, 0, QString(), false, QString()),
        QStringLiteral("[id] [int] IDENTITY(1,1) NOT NULL\r\n[flag] [bit] NULL\r\n\r\nINDEX [IX_Plain] ([flag])\r\n"));
    // No index part: no blank line and no trailing line break.
    ASSERT_TRUE(exec(QStringLiteral("CREATE TABLE [Bare] ([id] [int] NOT NULL, [flag] [bit] NULL)")));
    EXPECT_EQ(GetTableScript(srv, QStringLiteral("Bare"), db, false, ignored, 0, QString(), false, QString()),
              QStringLiteral("[id] [int] NOT NULL\r\n[flag] [bit] NULL"));
}

// With gblnIgnoreIndexes on, the script is the column text alone.
TEST_P(TableScript, IgnoreIndexesOption) {
    gblnIgnoreIndexes = true;
    int ignored = 0;
    const int id = objectId(QStringLiteral("dbo.Orders"));
    EXPECT_EQ(GetTableScript(srv, QStringLiteral("Orders"), db, false, ignored, id, QString(), false, QString()),
              kOrdersColumns);
    // The clustered-only request still gets the key.
    EXPECT_EQ(
        GetTableScript(srv, QStringLiteral("Orders"), db, false, ignored, id, QStringLiteral(","), true, QString()),
        QString(kOrdersColumns).replace(QStringLiteral("\r\n"), QStringLiteral(",\r\n")) +
            QStringLiteral(",\r\n\r\nCONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED ([OrderID])\r\n"));
}

// Looked up by id, Sales.Orders gets only its own primary key, PK_SalesOrders, not the keys of
// dbo.Orders.
TEST_P(TableScript, ScriptByIdTakesTheIndexesOfThatTable) {
    if (!v9())
        GTEST_SKIP() << "schemas exist from version 9 on";
    int ignored = 0;
    EXPECT_EQ(GetTableScript(srv, QStringLiteral("Sales.Orders"), db, false, ignored,
                             objectId(QStringLiteral("Sales.Orders")), QString(), false, QString()),
              QStringLiteral("[OrderID] [int] IDENTITY(10,2) NOT NULL\r\n[Region] [nvarchar] (20) NULL\r\n\r\n"
                             "CONSTRAINT [PK_SalesOrders] PRIMARY KEY CLUSTERED ([OrderID])\r\n"));
}

TEST_P(TableScript, FailedIndexQueryShowsTheGatewayMessageAndRaises) {
    // A database that does not exist: the gateway's message, then an error for the caller.
    const QString sql = QStringLiteral("SELECT DISTINCT sc.name AS [column], si.name as [index], sk.indid, sk.keyno, "
                                       "INDEXKEY_PROPERTY(sk.id, sk.indid, sk.keyno, 'IsDescending') AS descending "
                                       "FROM sysindexkeys sk "
                                       "INNER JOIN sysindexes si ON sk.id = si.id AND sk.indid = si.indid "
                                       "INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid "
                                       "INNER JOIN sysobjects so2 ON sk.id = so2.id "
                                       "WHERE so2.name = 'Orders' AND si.indid BETWEEN 1 AND 254 AND "
                                       "INDEXPROPERTY(si.id, si.name, 'IsStatistics') = 0 AND "
                                       "INDEXPROPERTY(si.id, si.name, 'IsHypothetical') = 0 "
                                       "ORDER BY sk.indid, sk.keyno");
    const QString message = ExpectedGatewayFailure(srv, QStringLiteral("NoSuchDb"), sql);
    ASSERT_FALSE(message.isEmpty());
    qbltest::ExpectMsgBox(message, vbOK, QString(), vbExclamation);
    // After showing the message, the call raises rather than returning partial index lines.
    EXPECT_ANY_THROW(GetTableIndexes(srv, QStringLiteral("Orders"), QStringLiteral("NoSuchDb"), false, QString()));
}

INSTANTIATE_TEST_SUITE_P(Versions, TableScript, ::testing::Values(Mode::Sql2000, Mode::Sql2005Rtm, Mode::Sql2005Sp2),
                         ModeName);

// ---- object texts -----------------------------------------------------------------------------

using ObjectText = CatalogTest;

// A function and a procedure return their stored text, with the line breaks it was stored with. A
// table or an unknown name gives an empty string, not an error.
TEST_P(ObjectText, StoredTextTrimmedAtBothEnds) {
    // The fixture script's lines end in LF; the text comes back exactly as stored.
    EXPECT_EQ(GetObjectText(srv, QStringLiteral("abInline"), db, 20),
              QStringLiteral("CREATE FUNCTION [abInline] (@c nchar(5)) RETURNS TABLE AS RETURN "
                             "(SELECT [OrderID] FROM [Orders] WHERE [CustomerID] = @c)"));
    EXPECT_EQ(GetObjectText(srv, QStringLiteral("Cust'Report"), db, 10),
              QStringLiteral("CREATE PROCEDURE [Cust'Report]\nAS\nSELECT [CustomerID] FROM [Customers]"));
    EXPECT_EQ(GetObjectText(srv, QStringLiteral("Orders"), db, 50), QString()); // a table has no text
    EXPECT_EQ(GetObjectText(srv, QStringLiteral("Nope"), db, 10), QString());
}

// Each of the 400 lines carries a quote inside a bracketed alias. At over 9000 characters, the
// text spans several syscomments rows, which the reader joins in colid order.
TEST_P(ObjectText, LongTextComesBackWholeFromItsPieces) {
    QString body;
    for (int i = 0; i < 400; ++i)
        body += QStringLiteral("SELECT %1 AS [n'%1] -- line %1 of a long one\r\n").arg(i);
    const QString text = QStringLiteral("CREATE PROCEDURE [LongOne]\r\nAS\r\n") + body.trimmed();
    ASSERT_GT(text.size(), 9000);
    // Blanks before and after the stored text are stripped on reading, so the result equals the
    // text without the leading "\r\n  \t" and the trailing "\r\n\r\n".
    ASSERT_TRUE(exec(QStringLiteral("\r\n  \t") + text + QStringLiteral("\r\n\r\n")));
    EXPECT_EQ(GetObjectText(srv, QStringLiteral("LongOne"), db, 10), text);
}

// The failing read shows the gateway's message for this exact syscomments query, then raises.
TEST_P(ObjectText, FailedQueryShowsTheMessageAndRaises) {
    const QString message = ExpectedGatewayFailure(
        srv, QStringLiteral("NoSuchDb"),
        QStringLiteral("SELECT text FROM syscomments sc INNER JOIN sysobjects so ON sc.id = so.id "
                       "WHERE so.name = 'GetOrders' ORDER BY sc.colid"));
    ASSERT_FALSE(message.isEmpty());
    qbltest::ExpectMsgBox(message, vbOK, QString(), vbExclamation);
    EXPECT_ANY_THROW(GetObjectText(srv, QStringLiteral("GetOrders"), QStringLiteral("NoSuchDb"), 10));
}

// The object-text tests run once for each of the three version modes.
INSTANTIATE_TEST_SUITE_P(Versions, ObjectText, ::testing::Values(Mode::Sql2000, Mode::Sql2005Rtm, Mode::Sql2005Sp2),
                         ModeName);
