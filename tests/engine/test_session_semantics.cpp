// How the embedded server answers where a statement's meaning depends on the session and its
// scope: identity values per scope and after failed inserts, subqueries that stand for one
// value, variables assigned row by row, @@ROWCOUNT, SET ROWCOUNT and SET XACT_ABORT. Each table
// row is a statement and the answer SQL Server gives; the suite runs in each version mode.

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "support/EngineFixture.h"
#include "test_answer_support.h"

using namespace qbl::engine;
using qbltest::AnswerCase;
using qbltest::ErrorCase;

namespace {

const char *kScript = R"sql(CREATE DATABASE Sem
GO
USE Sem
GO
CREATE TABLE Parent (id int IDENTITY(1, 1) PRIMARY KEY, name varchar(20) NOT NULL UNIQUE)
CREATE TABLE AuditLog (n int IDENTITY(100, 1) PRIMARY KEY, what varchar(20) NULL)
CREATE TABLE Letters (pos int NOT NULL PRIMARY KEY, ch char(1) NOT NULL, grp int NOT NULL)
INSERT INTO Letters VALUES (3, 'c', 1)
INSERT INTO Letters VALUES (1, 'a', 1)
INSERT INTO Letters VALUES (2, 'b', 2)
INSERT INTO Letters VALUES (4, 'd', 2)
GO
CREATE TRIGGER trParent ON Parent FOR INSERT AS INSERT INTO AuditLog (what) SELECT name FROM inserted
GO
CREATE PROCEDURE AddParent @name varchar(20) AS
INSERT INTO Parent (name) VALUES (@name)
RETURN SCOPE_IDENTITY()
GO
)sql";

class SessionSemantics : public qbltest::AnswerTableTest {
protected:
    void SetUp() override { open("sem", kScript, "Sem"); }
    // Runs a batch that fails with error `number` and goes on after it; returns the rows of the
    // first result set it produced.
    QStringList failingBatch(const char *sql, int number) {
        ExecResult out;
        Error err;
        EXPECT_FALSE(s->execute(QString::fromUtf8(sql), out, err)) << sql;
        EXPECT_EQ(err.number, number) << sql;
        return out.resultSets.isEmpty() ? QStringList() : qbltest::Rows(out.resultSets.first());
    }
};

// SCOPE_IDENTITY() sees the inserts of its own scope only; @@IDENTITY the last of the session,
// a trigger's included. Identity values taken by a failed or rolled-back insert are not reused.
TEST_P(SessionSemantics, IdentityPerScopeAndNeverReused) {
    expectAnswers({
        {"INSERT INTO Parent (name) VALUES ('a') SELECT SCOPE_IDENTITY(), @@IDENTITY", "1|100"},
        // a new batch is a new scope; @@IDENTITY stays with the session
        {"SELECT SCOPE_IDENTITY(), @@IDENTITY", "NULL|100"},
        // the procedure's insert is its own scope's
        {"DECLARE @r int EXEC @r = AddParent 'b' SELECT @r, SCOPE_IDENTITY(), @@IDENTITY", "2|NULL|101"},
        {"EXEC ('INSERT INTO Parent (name) VALUES (''c'')') SELECT SCOPE_IDENTITY(), @@IDENTITY", "NULL|102"},
        {"INSERT INTO Parent (name) VALUES ('d') EXEC AddParent 'e' SELECT SCOPE_IDENTITY()", "4"},
    });
    // the duplicate takes 6 and fails; the insert that follows gets 7
    EXPECT_EQ(errorOf(QStringLiteral("INSERT INTO Parent (name) VALUES ('a')")), 2627);
    EXPECT_EQ(answer(QStringLiteral("INSERT INTO Parent (name) VALUES ('f') SELECT SCOPE_IDENTITY()")),
              QStringList{QStringLiteral("7")});
    // a rolled-back transaction does not give its values back either
    run(QStringLiteral("BEGIN TRAN INSERT INTO Parent (name) VALUES ('g') ROLLBACK"));
    expectAnswers({
        {"INSERT INTO Parent (name) VALUES ('h') SELECT SCOPE_IDENTITY(), IDENT_CURRENT('Parent')", "9|9"},
        {"SELECT COUNT(*), MAX(id) FROM Parent", "7|9"},
    });
}

// A subquery that stands for one value and gives several rows fails with 512, and the
// statement around it changes nothing; as a set (IN, EXISTS, derived table) it is fine.
TEST_P(SessionSemantics, SubqueryForOneValue) {
    expectErrors({
        {"SELECT (SELECT pos FROM Letters WHERE grp = 1)", 512},
        {"SELECT ch FROM Letters WHERE pos = (SELECT pos FROM Letters WHERE grp = 2)", 512},
        {"DECLARE @p int SET @p = (SELECT pos FROM Letters)", 512},
        {"UPDATE Letters SET grp = (SELECT pos FROM Letters WHERE grp = 1) WHERE pos = 4", 512},
        {"SELECT (SELECT pos FROM Letters UNION SELECT 9)", 512},
    });
    expectAnswers({
        {"SELECT grp FROM Letters WHERE pos = 4", "2"}, // the UPDATE changed nothing
        {"SELECT (SELECT pos FROM Letters WHERE grp = 3)", "NULL"},
        {"SELECT (SELECT pos FROM Letters WHERE ch = 'b')", "2"},
        {"SELECT (SELECT TOP 1 pos FROM Letters ORDER BY pos DESC)", "4"},
        {"SELECT (SELECT MAX(pos) FROM Letters)", "4"},
        {"SELECT ch FROM Letters l WHERE pos = (SELECT MIN(pos) FROM Letters m WHERE m.grp = l.grp) ORDER BY ch",
         "a;b"},
        {"SELECT COUNT(*) FROM Letters WHERE pos IN (SELECT pos FROM Letters WHERE grp = 1)", "2"},
        {"SELECT COUNT(*) FROM (SELECT pos FROM Letters) d", "4"},
        {"SELECT COUNT(*) FROM Letters WHERE EXISTS (SELECT pos FROM Letters)", "4"},
    });
    // the batch goes on after the failed statement, as on the server
    EXPECT_EQ(failingBatch("SELECT (SELECT pos FROM Letters) SELECT 'after'", 512), QStringList{"after"});
}

// SELECT @v = ... assigns row by row in the query's order; @@ROWCOUNT counts what was assigned.
TEST_P(SessionSemantics, VariablesAssignedRowByRow) {
    expectAnswers({
        {"DECLARE @s varchar(20) SET @s = '' SELECT @s = @s + ch FROM Letters ORDER BY pos SELECT @s", "abcd"},
        {"DECLARE @s varchar(20) SET @s = '' SELECT @s = @s + ch FROM Letters ORDER BY pos DESC SELECT @s", "dcba"},
        {"DECLARE @s varchar(20) SET @s = '' SELECT @s = @s + l.ch FROM Letters AS l WHERE l.grp = 2 ORDER BY l.ch "
         "SELECT @s",
         "bd"},
        {"DECLARE @t int, @n int SELECT @t = 0, @n = 0 "
         "SELECT @n = @n + 1, @t = @t * 10 + pos FROM Letters ORDER BY pos DESC SELECT @t, @n",
         "4321|4"},
        // over a join too, in the ORDER BY's order whatever order the join reads its rows in
        {"DECLARE @s varchar(20) SET @s = '' SELECT @s = @s + a.ch FROM Letters a JOIN Letters b ON b.pos = 5 - a.pos "
         "ORDER BY b.ch SELECT @s",
         "dcba"},
        {"DECLARE @s varchar(20) SET @s = '' SELECT @s = @s + a.ch FROM Letters a, Letters b WHERE b.pos = a.pos "
         "ORDER BY b.grp, a.ch DESC SELECT @s",
         "cadb"},
        {"DECLARE @s varchar(20) SELECT @s = ISNULL(@s + ',', '') + a.ch FROM Letters AS a INNER JOIN Letters AS b "
         "ON b.pos = a.pos WHERE b.pos < 5 ORDER BY a.grp DESC, b.pos SELECT @s",
         "b,d,a,c"},
        // a list with separators, the idiom of the era
        {"DECLARE @s varchar(20) SELECT @s = ISNULL(@s + ',', '') + ch FROM Letters ORDER BY ch SELECT @s", "a,b,c,d"},
        {"DECLARE @s varchar(20) SET @s = 'x' SELECT @s = ch FROM Letters WHERE grp = 9 SELECT @s, @@ROWCOUNT", "x|0"},
        {"DECLARE @m int SELECT @m = pos FROM Letters WHERE grp = 1 SELECT @@ROWCOUNT", "2"},
        {"DECLARE @x int SET @x = 5 SELECT @@ROWCOUNT", "1"},
        {"DECLARE @x int SELECT @x = 5 SELECT @@ROWCOUNT", "1"},
    });
}

// SET ROWCOUNT n stops SELECT, UPDATE and DELETE after n rows; 0 lifts it.
TEST_P(SessionSemantics, SetRowCount) {
    expectAnswers({
        {"SET ROWCOUNT 2 SELECT pos FROM Letters ORDER BY pos SET ROWCOUNT 0", "1;2"},
        {"SET ROWCOUNT 1 UPDATE Letters SET grp = 7 SET ROWCOUNT 0 SELECT COUNT(*) FROM Letters WHERE grp = 7", "1"},
        {"SET ROWCOUNT 3 DELETE FROM Letters WHERE grp <> 7 SELECT @@ROWCOUNT SET ROWCOUNT 0", "3"},
        {"SELECT COUNT(*) FROM Letters", "1"},
        {"SET ROWCOUNT 0 SELECT COUNT(*) FROM Letters", "1"},
    });
}

// SET ROWCOUNT and TOP (n) limit UPDATE and DELETE of #temporary tables and table variables too,
// with or without a FROM clause.
TEST_P(SessionSemantics, RowLimitOnLocalTables) {
    run(QStringLiteral("CREATE TABLE #t (n int) INSERT INTO #t SELECT pos FROM Letters"));
    expectAnswers({
        {"SET ROWCOUNT 2 UPDATE #t SET n = n + 10 SELECT @@ROWCOUNT SET ROWCOUNT 0", "2"},
        {"SELECT COUNT(*) FROM #t WHERE n > 10", "2"},
        {"SET ROWCOUNT 1 DELETE FROM #t WHERE n > 10 SET ROWCOUNT 0 SELECT COUNT(*) FROM #t", "3"},
        {"SET ROWCOUNT 1 UPDATE t SET n = 0 FROM #t t JOIN Letters l ON l.pos = t.n SET ROWCOUNT 0 "
         "SELECT COUNT(*) FROM #t WHERE n = 0",
         "1"},
        {"SET ROWCOUNT 1 DELETE t FROM #t t JOIN Letters l ON l.pos = t.n SET ROWCOUNT 0 SELECT COUNT(*) FROM #t", "2"},
        {"DECLARE @v TABLE (n int) INSERT INTO @v SELECT pos FROM Letters "
         "SET ROWCOUNT 3 DELETE FROM @v SET ROWCOUNT 0 SELECT COUNT(*) FROM @v",
         "1"},
        {"DECLARE @v TABLE (n int) INSERT INTO @v SELECT pos FROM Letters "
         "SET ROWCOUNT 3 UPDATE @v SET n = 0 WHERE n > 1 SET ROWCOUNT 0 SELECT COUNT(*) FROM @v WHERE n = 0",
         "3"},
    });
    if (v9())
        expectAnswers({
            {"DECLARE @v TABLE (n int) INSERT INTO @v SELECT pos FROM Letters UPDATE TOP (2) @v SET n = 0 "
             "DELETE TOP (2) FROM @v WHERE n > 0 SELECT COUNT(*), SUM(n) FROM @v",
             "2|0"},
        });
}

// SET XACT_ABORT ON: a run-time error ends the batch and rolls the transaction back; OFF (the
// default) leaves both going.
TEST_P(SessionSemantics, XactAbort) {
    EXPECT_EQ(failingBatch("SET XACT_ABORT ON BEGIN TRAN INSERT INTO AuditLog (what) VALUES ('kept?') "
                           "INSERT INTO Letters VALUES (1, 'x', 1) INSERT INTO AuditLog (what) VALUES ('after') "
                           "COMMIT SELECT 'went on'",
                           2627),
              QStringList());
    expectAnswers({{"SELECT @@TRANCOUNT, COUNT(*) FROM AuditLog", "0|0"}});
    // RAISERROR does not end the batch under XACT_ABORT
    EXPECT_EQ(failingBatch("RAISERROR('note', 16, 1) SELECT 'ran'", 50000), QStringList{"ran"});
    EXPECT_EQ(failingBatch("SET XACT_ABORT OFF BEGIN TRAN INSERT INTO AuditLog (what) VALUES ('one') "
                           "INSERT INTO Letters VALUES (1, 'x', 1) INSERT INTO AuditLog (what) VALUES ('two') "
                           "COMMIT SELECT 'went on'",
                           2627),
              QStringList{"went on"});
    expectAnswers({{"SELECT @@TRANCOUNT, COUNT(*) FROM AuditLog", "0|2"}});
}

// With XACT_ABORT OFF, a failed conversion still ends the batch and rolls its transaction
// back, as the server does; an object that is not there ends the batch and leaves it open.
TEST_P(SessionSemantics, ConversionErrorRollsBack) {
    const std::vector<ErrorCase> rollingBack = {
        {"SELECT CONVERT(int, 'x')", 245},
        {"SELECT CONVERT(decimal(5, 2), 'x')", 8114},
        {"EXEC ('SELECT CONVERT(int, ''x'')')", 245},
    };
    for (const ErrorCase &c : rollingBack) {
        const QString sql = QStringLiteral("BEGIN TRAN INSERT INTO AuditLog (what) VALUES ('lost') ") +
                            QString::fromUtf8(c.sql) + QStringLiteral(" COMMIT");
        EXPECT_EQ(errorOf(sql), c.error) << c.sql;
        EXPECT_EQ(answer(QStringLiteral("SELECT @@TRANCOUNT, COUNT(*) FROM AuditLog")).join(u';'),
                  QStringLiteral("0|0"))
            << c.sql;
    }
    EXPECT_EQ(failingBatch("BEGIN TRAN INSERT INTO AuditLog (what) VALUES ('open') SELECT * FROM NoSuchTable", 208),
              QStringList());
    expectAnswers({{"SELECT @@TRANCOUNT, COUNT(*) FROM AuditLog", "1|1"}, {"ROLLBACK SELECT @@TRANCOUNT", "0"}});
}

// SET DATEFIRST, ANSI_NULLS and QUOTED_IDENTIFIER take effect; a procedure runs with the
// ANSI_NULLS and QUOTED_IDENTIFIER settings it was made under, whatever the caller's.
TEST_P(SessionSemantics, SessionSettings) {
    run(QStringLiteral("CREATE TABLE N (v int NULL) INSERT INTO N VALUES (NULL) INSERT INTO N VALUES (1)"));
    expectAnswers({
        // 2024-01-07 is a Sunday; 2024-01-01 a Monday
        {"SET DATEFIRST 1 SELECT @@DATEFIRST, DATEPART(dw, '20240107'), DATEPART(wk, '20240107')", "1|7|1"},
        {"SET DATEFIRST 3 SELECT DATEPART(dw, '20240107'), DATEPART(dw, '20240110')", "5|1"},
        {"SET DATEFIRST 7 SELECT @@DATEFIRST, DATEPART(dw, '20240107'), DATEPART(wk, '20240107')", "7|1|2"},
        {"SET ANSI_NULLS OFF SELECT COUNT(*) FROM N WHERE v = NULL", "1"},
        {"SET ANSI_NULLS OFF SELECT COUNT(*) FROM N WHERE NULL <> v", "1"},
        {"SET ANSI_NULLS OFF DECLARE @x int SELECT COUNT(*) FROM N WHERE v = @x", "1"},
        // two columns or expressions compare as ever
        {"SET ANSI_NULLS OFF SELECT COUNT(*) FROM N a, N b WHERE a.v = b.v", "1"},
        {"SET ANSI_NULLS ON SELECT COUNT(*) FROM N WHERE v = NULL", "0"},
    });
    run(QStringLiteral("SET ANSI_NULLS OFF SET QUOTED_IDENTIFIER OFF"));
    run(QStringLiteral("CREATE PROCEDURE OldStyle AS SELECT COUNT(*), \"text\" FROM N WHERE v = NULL"));
    EXPECT_EQ(answer(QStringLiteral("SELECT \"a\" + 'b'")), QStringList{QStringLiteral("ab")});
    run(QStringLiteral("SET ANSI_NULLS, QUOTED_IDENTIFIER ON"));
    run(QStringLiteral("CREATE PROCEDURE NewStyle AS SELECT COUNT(*) FROM N WHERE v = NULL"));
    expectAnswers({
        {"EXEC OldStyle", "1|text"},
        {"EXEC NewStyle", "0"},
        {"SELECT OBJECTPROPERTY(OBJECT_ID('OldStyle'), 'ExecIsAnsiNullsOn'), "
         "OBJECTPROPERTY(OBJECT_ID('OldStyle'), 'ExecIsQuotedIdentOn'), "
         "OBJECTPROPERTY(OBJECT_ID('NewStyle'), 'ExecIsAnsiNullsOn'), "
         "OBJECTPROPERTY(OBJECT_ID('NewStyle'), 'ExecIsQuotedIdentOn'), OBJECTPROPERTY(OBJECT_ID('N'), "
         "'ExecIsAnsiNullsOn')",
         "0|0|1|1|NULL"},
    });
    expectErrors({{"SELECT \"text\" FROM N", 207}});
    run(QStringLiteral("SET ANSI_NULLS OFF"));
    expectAnswers({{"EXEC NewStyle", "0"}, {"EXEC OldStyle", "1|text"}});
}

// SET DATEFORMAT orders the numbers of a date written with separators: a four-digit year is
// known wherever it stands and month and day keep the order's sequence; three short numbers all
// follow the order. Unseparated, ISO 8601 and month-name dates read alike under every order.
TEST_P(SessionSemantics, DateFormat) {
    struct DateCase {
        const char *order, *text, *date;
    };
    const std::vector<DateCase> numeric = {
        {"dmy", "15/12/2026", "2026-12-15 00:00"},       {"dmy", "2026.15.12", "2026-12-15 00:00"},
        {"dmy", "2026-02-01", "2026-01-02 00:00"},       {"dmy", "01/02/03", "2003-02-01 00:00"},
        {"dym", "15/2026/12", "2026-12-15 00:00"},       {"dym", "15-03-12", "2003-12-15 00:00"},
        {"ydm", "2026/15/12", "2026-12-15 00:00"},       {"ydm", "26/15/12", "2026-12-15 00:00"},
        {"myd", "12/2026/15", "2026-12-15 00:00"},       {"myd", "12.26.15", "2026-12-15 00:00"},
        {"ymd", "26/12/15", "2026-12-15 00:00"},         {"ymd", "12/15/2026", "2026-12-15 00:00"},
        {"ymd", "2026-12-15", "2026-12-15 00:00"},       {"mdy", "12/15/26", "2026-12-15 00:00"},
        {"mdy", "2026-12-15", "2026-12-15 00:00"},       {"mdy", "12/15/2026 10:30", "2026-12-15 10:30"},
        {"dmy", "15/12/2026 10:30", "2026-12-15 10:30"},
    };
    for (const DateCase &c : numeric)
        EXPECT_EQ(answer(QStringLiteral("SET DATEFORMAT %1 SELECT CONVERT(varchar(16), CAST('%2' AS datetime), 120)")
                             .arg(QString::fromUtf8(c.order), QString::fromUtf8(c.text)))
                      .join(u';'),
                  QString::fromUtf8(c.date))
            << c.order << " " << c.text;
    for (const char *order : {"mdy", "dmy", "ymd", "ydm", "myd", "dym"})
        for (const char *text : {"20261215", "2026-12-15T10:30:00", "Dec 15 2026 10:30", "15 December 2026 10:30"})
            EXPECT_EQ(
                answer(QStringLiteral("SET DATEFORMAT %1 SELECT CONVERT(varchar(16), CAST('%2' AS datetime), 120)")
                           .arg(QString::fromUtf8(order), QString::fromUtf8(text)))
                    .join(u';'),
                QString::fromUtf8(strstr(text, "10:30") ? "2026-12-15 10:30" : "2026-12-15 00:00"))
                << order << " " << text;
    run(QStringLiteral("CREATE TABLE D (d datetime NOT NULL, s smalldatetime NULL)"));
    expectAnswers({
        // the setting lasts for the session's later batches, for columns, variables and comparisons
        {"SET DATEFORMAT dmy", ""},
        {"INSERT INTO D VALUES ('01/02/2026', '02/03/2026 10:30') SELECT CONVERT(varchar(16), s, 120) FROM D",
         "2026-03-02 10:30"},
        {"SELECT COUNT(*) FROM D WHERE d = '01/02/2026'", "1"},
        {"DECLARE @d datetime SET @d = '31/12/2026' SELECT MONTH(@d), ISDATE('31/12/2026'), ISDATE('12/31/2026')",
         "12|1|0"},
        {"SET DATEFORMAT mdy SELECT COUNT(*) FROM D WHERE d = '01/02/2026'", "0"},
        {"SELECT COUNT(*) FROM D WHERE d = '02/01/2026'", "1"},
        {"DECLARE @f varchar(3) SET @f = 'YDM' SET DATEFORMAT @f SELECT DAY('2026/15/12')", "15"},
    });
    expectErrors({
        // a month beyond 12 is out of range, as the server words it
        {"SET DATEFORMAT dmy SELECT CAST('12/15/2026' AS datetime)", 242},
        {"SET DATEFORMAT ymd SELECT CAST('2026/15/12' AS datetime)", 242},
        {"SET DATEFORMAT xyz", 2741},
        {"SET DATEFORMAT mdy SELECT CAST('2026/2026/12' AS datetime)", 241},
    });
}

// SET CONCAT_NULL_YIELDS_NULL OFF joins a string and NULL to the string; numbers and datetimes
// plus NULL stay NULL.
TEST_P(SessionSemantics, ConcatNullYieldsNull) {
    expectAnswers({
        {"SET CONCAT_NULL_YIELDS_NULL OFF SELECT 'a' + NULL, NULL + 'b', 'a' + NULL + 'c' + NULL + 'd'", "a|b|acd"},
        {"DECLARE @n varchar(5) SELECT 'x' + @n + 'y', ch + @n FROM Letters WHERE pos = 1", "xy|a"},
        {"SELECT 1 + NULL, CAST('20260101' AS datetime) + NULL, NULL + NULL", "NULL|NULL|NULL"},
        {"DECLARE @s varchar(20) SELECT @s = @s + ch FROM Letters ORDER BY pos SELECT @s", "abcd"},
        {"SET CONCAT_NULL_YIELDS_NULL ON SELECT 'a' + NULL, 'a' + NULL + 'c'", "NULL|NULL"},
    });
}

// SET ANSI_WARNINGS OFF: with ARITHABORT OFF (a connection's default) division by zero and
// overflow give NULL, and a string or binary value too long for its column is cut; with
// ARITHABORT ON the arithmetic error ends the batch and rolls its transaction back. ON (the
// default) fails the statement and goes on with the batch.
TEST_P(SessionSemantics, AnsiWarningsAndArithAbort) {
    run(QStringLiteral("CREATE TABLE T (s varchar(3) NULL, c char(2) NULL, b varbinary(2) NULL)"));
    expectAnswers({
        {"SET ANSI_WARNINGS OFF SELECT 1 / 0, 1.5 / 0, 5 % 0, 2147483647 + 1, CAST(1e308 AS float) * 10",
         "NULL|NULL|NULL|NULL|NULL"},
        {"SELECT ISNULL(CAST(9223372036854775807 AS bigint) + 1, -1), -CAST(-9223372036854775808 AS bigint), 7 / 2",
         "-1|NULL|3"},
        {"INSERT INTO T VALUES ('abcdef', 'xyz', 0x010203) SELECT s, c, DATALENGTH(b) FROM T", "abc|xy|2"},
        {"UPDATE T SET s = 'wxyz12' SELECT s FROM T", "wxy"},
        {"CREATE TABLE #t (s varchar(2)) INSERT INTO #t SELECT 'long' SELECT s FROM #t", "lo"},
        {"DECLARE @t TABLE (s char(2)) INSERT INTO @t VALUES ('xyz') SELECT s FROM @t", "xy"},
        {"SET ANSI_WARNINGS ON SELECT COUNT(*) FROM T WHERE s = 'wxy'", "1"},
    });
    expectErrors({
        {"SELECT 1 / 0", 8134},
        {"SELECT 2147483647 + 1", 8115},
        {"UPDATE T SET s = 'wxyz12'", 8152},
        {"DECLARE @t TABLE (s char(2)) INSERT INTO @t VALUES ('xyz')", 8152},
    });
    // ARITHABORT alone changes nothing while ANSI_WARNINGS is ON
    EXPECT_EQ(failingBatch("SET ARITHABORT ON SELECT 1 / 0 SELECT 'went on'", 8134), QStringList{"went on"});
    EXPECT_EQ(failingBatch("SET ARITHABORT OFF SELECT 1 / 0 SELECT 'went on'", 8134), QStringList{"went on"});
    EXPECT_EQ(failingBatch("SET ANSI_WARNINGS OFF SET ARITHABORT ON BEGIN TRAN "
                           "INSERT INTO AuditLog (what) VALUES ('undone') SELECT 1 / 0 SELECT 'went on'",
                           8134),
              QStringList());
    expectAnswers({{"SELECT @@TRANCOUNT, COUNT(*) FROM AuditLog", "0|0"}});
}

// SET options a procedure, trigger or dynamic SQL changes hold until it returns; the caller's
// come back then. A procedure sees its caller's settings, except ANSI_NULLS and
// QUOTED_IDENTIFIER, which it keeps from its creation: a SET of those in its body is ignored.
TEST_P(SessionSemantics, OptionsRestoredOnReturn) {
    run(QStringLiteral("CREATE PROCEDURE SetAll AS SET DATEFORMAT dmy SET DATEFIRST 1 SET ROWCOUNT 1 "
                       "SET XACT_ABORT ON SET CONCAT_NULL_YIELDS_NULL OFF SET ANSI_WARNINGS OFF "
                       "SELECT MONTH('01/02/2026'), @@DATEFIRST, 'a' + NULL, 1 / 0, COUNT(*) FROM Letters"));
    run(QStringLiteral("CREATE PROCEDURE ShowMonth AS SELECT MONTH('01/02/2026')"));
    run(QStringLiteral(
        "CREATE PROCEDURE NullsInside AS SET ANSI_NULLS OFF SELECT COUNT(*) FROM AuditLog WHERE what = NULL"));
    run(QStringLiteral(
        "CREATE TRIGGER trAudit ON AuditLog FOR INSERT AS SET CONCAT_NULL_YIELDS_NULL OFF SET ROWCOUNT 1"));
    run(QStringLiteral("INSERT INTO AuditLog (what) VALUES (NULL)"));
    const QString after = QStringLiteral("SELECT MONTH('01/02/2026'), @@DATEFIRST, 'a' + NULL, COUNT(*) FROM Letters");
    const qbl::engine::ExecResult out = run(QStringLiteral("EXEC SetAll ") + after);
    ASSERT_EQ(out.resultSets.size(), 2);
    EXPECT_EQ(qbltest::Rows(out.resultSets[0]), QStringList{QStringLiteral("2|1|a|NULL|4")});
    EXPECT_EQ(qbltest::Rows(out.resultSets[1]), QStringList{QStringLiteral("1|7|NULL|4")});
    expectAnswers({
        {"SET DATEFORMAT dmy EXEC ShowMonth", "2"},
        {"SET DATEFORMAT mdy EXEC ShowMonth", "1"},
        {"EXEC ('SET DATEFORMAT dmy SELECT MONTH(''01/02/2026'')')", "2"},
        {"EXEC ('SET DATEFORMAT dmy SET ROWCOUNT 1') SELECT MONTH('01/02/2026'), COUNT(*) FROM Letters", "1|4"},
        {"EXEC sp_executesql N'SET CONCAT_NULL_YIELDS_NULL OFF' SELECT 'a' + NULL", "NULL"},
        {"INSERT INTO AuditLog (what) VALUES ('t') SELECT 'a' + NULL, COUNT(*) FROM Letters", "NULL|4"},
        {"EXEC NullsInside", "0"},
        {"SELECT COUNT(*) FROM AuditLog WHERE what = NULL", "0"},
    });
    expectErrors({{"EXEC SetAll", 0}, {"SELECT 1 / 0", 8134}});
    // XACT_ABORT is the caller's again: the batch goes on after an error
    qbl::engine::ExecResult res;
    qbl::engine::Error err;
    EXPECT_FALSE(
        s->execute(QStringLiteral("EXEC SetAll INSERT INTO Letters VALUES (1, 'x', 1) SELECT 'went on'"), res, err));
    EXPECT_EQ(err.number, 2627);
    ASSERT_FALSE(res.resultSets.isEmpty());
    EXPECT_EQ(qbltest::Rows(res.resultSets.last()), QStringList{QStringLiteral("went on")});
    // an error where the procedure's own XACT_ABORT ON holds ends the caller's batch too
    run(QStringLiteral("CREATE PROCEDURE FailsAborting AS SET XACT_ABORT ON INSERT INTO Letters VALUES (1, 'x', 1)"));
    EXPECT_EQ(failingBatch("EXEC FailsAborting SELECT 'went on'", 2627), QStringList());
}

// SQL Server sets QUOTED_IDENTIFIER when it parses a batch: the statements after the SET in the
// same batch read double quotes the new way, even when the SET stands where it never runs.
TEST_P(SessionSemantics, QuotedIdentifierAtParseTime) {
    expectAnswers({
        {"SET QUOTED_IDENTIFIER OFF SELECT \"a\" + 'b' SET QUOTED_IDENTIFIER ON SELECT \"ch\" FROM Letters WHERE "
         "pos = 1",
         "ab"},
        {"SELECT \"ch\" FROM Letters WHERE pos = 1", "a"},
        {"IF 1 = 0 SET QUOTED_IDENTIFIER OFF SELECT \"x\"", "x"},
        {"SELECT \"y\"", "y"}, // the setting stays for the next batches
        {"SET QUOTED_IDENTIFIER ON SELECT \"ch\" FROM Letters WHERE pos = 2", "b"},
        {"EXEC ('SET QUOTED_IDENTIFIER OFF SELECT \"dyn\"')", "dyn"},
        {"SELECT \"ch\" FROM Letters WHERE pos = 3", "c"},
    });
    expectErrors({{"SET QUOTED_IDENTIFIER ON SELECT \"nosuch\" FROM Letters", 207}});
}

// A UNIQUE constraint or unique index lets one row have NULL keys, not several (2627 / 2601);
// a dropped unique index leaves the table free for new indexes.
TEST_P(SessionSemantics, UniqueKeysAndNulls) {
    run(QStringLiteral("CREATE TABLE Codes (id int NOT NULL PRIMARY KEY, code varchar(5) NULL CONSTRAINT UQ_Codes "
                       "UNIQUE, a int NULL, b int NULL) "
                       "CREATE UNIQUE INDEX UX_Codes_ab ON Codes (a, b) "
                       "INSERT INTO Codes VALUES (1, NULL, 1, NULL)"));
    expectErrors({
        {"INSERT INTO Codes VALUES (2, NULL, 9, 9)", 2627},
        {"INSERT INTO Codes VALUES (3, 'X', 1, NULL)", 2601},
        {"INSERT INTO Codes VALUES (4, 'Y', 2, NULL)", 0},
        {"INSERT INTO Codes VALUES (5, 'y', 3, 3)", 2627}, // keys compare without regard to case
        {"UPDATE Codes SET code = NULL WHERE id = 4", 2627},
        {"CREATE UNIQUE INDEX UX_Codes_b ON Codes (b)", 1505}, // two rows hold NULL already
        {"ALTER TABLE Codes ADD CONSTRAINT UQ_Codes_b UNIQUE (b)", 1505},
        {"DROP INDEX Codes.UX_Codes_ab", 0},
        {"INSERT INTO Codes VALUES (6, 'Z', 1, NULL)", 0},
        {"CREATE INDEX IX_Codes_a ON Codes (a)", 0},
        {"CREATE UNIQUE INDEX UX_Codes_ab ON Codes (a, b)", 1505},
        {"CREATE INDEX IX_Codes_ab ON Codes (a, b)", 0},
    });
    expectAnswers({{"SELECT COUNT(*) FROM Codes", "3"}});
}

// A USE inside dynamic SQL holds until the string ends: the caller's database comes back when
// it returns and when it fails, for EXEC('...') and sp_executesql with and without parameters.
// The names of a WITH query likewise end with the query, however its translation ends.
TEST_P(SessionSemantics, NestedBatchKeepsCallersDatabase) {
    const std::vector<const char *> failing = {
        "EXEC ('USE master SELECT CONVERT(int, ''x'')')",
        "EXEC sp_executesql N'USE master SELECT CONVERT(int, ''x'')'",
        "EXEC sp_executesql N'USE master SELECT CONVERT(int, @p)', N'@p varchar(5)', 'x'",
    };
    for (const char *sql : failing) {
        EXPECT_EQ(errorOf(QString::fromUtf8(sql)), 245) << sql;
        EXPECT_EQ(answer(QStringLiteral("SELECT DB_NAME()")), QStringList{QStringLiteral("Sem")}) << sql;
        if (v9()) {
            const QString caught = QStringLiteral("BEGIN TRY ") + QString::fromUtf8(sql) +
                                   QStringLiteral(" END TRY BEGIN CATCH SELECT DB_NAME() END CATCH");
            EXPECT_EQ(answer(caught), QStringList{QStringLiteral("Sem")}) << sql;
            EXPECT_EQ(answer(QStringLiteral("SELECT DB_NAME()")), QStringList{QStringLiteral("Sem")}) << sql;
        }
    }
    expectAnswers({
        {"EXEC ('USE master SELECT DB_NAME()')", "master"},
        {"EXEC ('USE master') SELECT DB_NAME()", "Sem"},
        {"EXEC sp_executesql N'USE master SELECT DB_NAME()'", "master"},
        {"EXEC sp_executesql N'USE master' SELECT DB_NAME()", "Sem"},
        {"EXEC sp_executesql N'USE master SELECT @p', N'@p int', 1 SELECT DB_NAME()", "1"},
        {"DECLARE @d sysname EXEC sp_executesql N'USE master SET @o = DB_NAME()', N'@o sysname OUTPUT', @d OUTPUT "
         "SELECT @d + '/' + DB_NAME()",
         "master/Sem"},
    });
    if (v9()) {
        expectErrors({{"WITH c AS (SELECT 1 AS x) SELECT nosuch FROM c", 207}, {"SELECT x FROM c", 208}});
        expectAnswers({{"WITH c AS (SELECT 1 AS x) SELECT x FROM c", "1"}});
        expectErrors({{"SELECT x FROM c", 208}});
    }
}

INSTANTIATE_TEST_SUITE_P(AllVersions, SessionSemantics,
                         ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Rtm, VersionMode::Sql2005Sp2));

} // namespace
