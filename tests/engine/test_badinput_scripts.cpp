// Bad T-SQL: malformed statements, unknown objects, constraint violations and batches that fail
// half way. Each must give SQL Server's error and leave the database as SQL Server would.

#include "support/EngineFixture.h"
#include "test_conformance_support.h"

using namespace conf;

namespace {

class BadScripts : public ::testing::Test {
protected:
    // Loads a script split by GO into batches: database Bad, table T1 with one row (1, 'one'), and
    // table K with primary key PK_K and no rows. The tests below compare against exactly this
    // starting state, such as the "1|one" row and a COUNT of 1. A failed ASSERT_TRUE returns from
    // SetUp, and gtest then skips the test body.
    void SetUp() override {
        fx = std::make_unique<qbltest::EngineFixture>(QStringLiteral("bad"), eng::VersionMode::Sql2005Sp2);
        ASSERT_TRUE(fx->load(QStringLiteral("CREATE DATABASE [Bad]\nGO\nUSE [Bad]\nGO\n"
                                            "CREATE TABLE [T1] ([a] [int] NOT NULL, [b] [varchar] (10) NULL)\nGO\n"
                                            "CREATE TABLE [K] ([id] [int] NOT NULL CONSTRAINT [PK_K] PRIMARY KEY)\nGO\n"
                                            "INSERT INTO [T1] ([a], [b]) VALUES (1, 'one')\nGO\n")));
        // The session starts on database Bad; UnknownObjects and TheSessionStaysUsableAfterErrors
        // check that it is still current after statements fail.
        session = fx->connect(QStringLiteral("Bad"));
        ASSERT_TRUE(session);
    }
    // Every statement of a test goes through this one session, so a failed batch and the query
    // after it share the same connection state.
    Answer run(const QString &sql) { return Exec(*session, sql); }
    // For queries that must succeed: a failure is recorded without stopping the test, together
    // with the SQL and its description, and the rows are still returned so the caller's own
    // comparison reports as well.
    QStringList rows(const QString &sql) {
        const Answer a = run(sql);
        EXPECT_TRUE(a.ok) << sql.toStdString() << ": " << a.describe().toStdString();
        return a.rows();
    }
    // Counts sysobjects rows of that name, so tables, procedures, triggers and default constraints
    // such as DF_c0 are found alike. value(0) gives an empty string when no row came back, and
    // toInt turns that into 0.
    int objects(const QString &name) {
        return rows(QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE name = '%1'").arg(name)).value(0).toInt();
    }

    // A statement with a syntax error after statements that change the database.
    struct LaterSyntaxError {
        const char *bad; // after "INSERT ... VALUES (2, 'two')\nCREATE TABLE [C1] ([x] int)\n"
        // The error number the failed batch must report.
        int number;
        const char *near; // what the message names
        int line;
    };
    // Each batch fails with its error before anything of it runs: another session sees neither
    // the row nor the table.
    template <std::size_t N> void expectNothingRuns(const LaterSyntaxError (&cases)[N]) {
        // A second session on the same database, opened once and shared by all cases; reading
        // through it shows whether the prefix's INSERT or CREATE TABLE took effect outside the
        // failing session.
        std::unique_ptr<eng::Session> other = fx->connect(QStringLiteral("Bad"));
        ASSERT_TRUE(other);
        for (const LaterSyntaxError &c : cases) {
            SCOPED_TRACE(c.bad);
            const Answer a = run(QStringLiteral("INSERT INTO [T1] ([a], [b]) VALUES (2, 'two')\n"
                                                "CREATE TABLE [C1] ([x] int)\n") +
                                 QString::fromUtf8(c.bad));
            EXPECT_FALSE(a.ok);
            EXPECT_EQ(a.error.number, c.number) << a.describe().toStdString();
            // The message must quote the token the error is near, so "SELECT [a] FROM [T1] WHERE
            // [a] =" must name '='.
            EXPECT_TRUE(a.error.message.contains(QStringLiteral("'%1'").arg(QString::fromUtf8(c.near))))
                << a.error.message.toStdString();
            EXPECT_EQ(a.error.line, c.line);
            // A batch refused before it runs answers with no result sets at all, not even from the
            // statements ahead of the error.
            EXPECT_TRUE(a.result.resultSets.isEmpty()) << "nothing ran, nothing answered";
            // From the other session, T1 still holds only its setup row and C1 does not exist.
            EXPECT_EQ(Exec(*other, QStringLiteral("SELECT COUNT(*) FROM [T1]")).rows(), QStringList{"1"});
            EXPECT_EQ(Exec(*other, QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE name = 'C1'")).rows(),
                      QStringList{"0"});
            // If the batch did run in part, C1 exists and row 2 may be in T1; removing both
            // restores the setup state. Without this, the next case's CREATE TABLE [C1] would fail
            // with 2714 and hide its own result.
            if (objects("C1") != 0)
                run(QStringLiteral("DROP TABLE [C1] DELETE FROM [T1] WHERE [a] = 2"));
        }
    }

    // Declared before session, so the session is destroyed first (members go in reverse order of
    // declaration) while the fixture it came from still exists.
    std::unique_ptr<qbltest::EngineFixture> fx;
    std::unique_ptr<eng::Session> session;
};

// Statements that fail on their own, each run as a separate one-statement batch.
TEST_F(BadScripts, MalformedStatements) {
    struct Case {
        const char *sql;
        int number;
        const char *message; // exact, or the start of it when it ends in "..."
    };
    const Case cases[] = {
        {"SELECT 'abc", 105, "Unclosed quotation mark after the character string 'abc'."},
        {"SELECT [abc FROM T1", 105, "Unclosed quotation mark after the character string 'abc FROM T1'."},
        {"SELECT 1 /* never closed", 113, "Missing end comment mark '*/'."},
        {"SELECT * FROM", 156, "Incorrect syntax near the keyword 'FROM'."},
        {"SELECT * FROM [T1] WHERE", 156, "Incorrect syntax near the keyword 'WHERE'."},
        {"CREATE TABLE [T2] ([a] int", 102, "Incorrect syntax near ..."},
        {"SELECT (1 + FROM [T1]", 156, "Incorrect syntax near the keyword 'FROM'."},
        {"INSERT INTO [T1] ([a] VALUES (1)", 156, "Incorrect syntax near the keyword 'VALUES'."},
        // A batch that starts with a name calls the procedure of that name.
        {"SELEC 1", 2812, "Could not find stored procedure 'SELEC'."},
        {"CREATE TABLE [T1] ([x] [int] NULL)", 2714, "There is already an object named 'T1' in the database."},
        {"CREATE TABLE [T3] ([a] [int] NOT NULL, [a] [int] NULL)", 2705,
         "Column names in each table must be unique. Column name 'a' in table 'T3' is specified more than once."},
        {"SELECT 1/0", 8134, "Divide by zero error encountered."},
    };
    // A failed expectation in one case does not stop the loop, and SCOPED_TRACE names the SQL of
    // the case that failed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const Answer a = run(QString::fromUtf8(c.sql));
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.error.number, c.number) << a.describe().toStdString();
        const QString m = QString::fromUtf8(c.message);
        // A message that ends in "..." is matched as a prefix: chopped(3) drops the dots, so
        // "Incorrect syntax near ..." accepts any message that starts with "Incorrect syntax near
        // ".
        if (m.endsWith(QLatin1String("..."))) {
            EXPECT_TRUE(a.error.message.startsWith(m.chopped(3))) << a.error.message.toStdString();
        } else {
            EXPECT_EQ(a.error.message, m);
        }
        // In SQL Server, severities up to 10 are informational; each case must report a real
        // error, with severity 11 or higher.
        EXPECT_GE(a.error.severity, 11);
    }
    // Nothing of it stuck.
    EXPECT_EQ(objects("T2"), 0);
    EXPECT_EQ(objects("T3"), 0);
    // T1 still holds exactly its setup row; the columns of a row come back joined by '|'.
    EXPECT_EQ(rows("SELECT [a], [b] FROM [T1]"), QStringList{"1|one"});
}

// Names that do not resolve, each run in its own batch.
TEST_F(BadScripts, UnknownObjects) {
    struct Case {
        const char *sql;
        int number;
        const char *message;
    };
    const Case cases[] = {
        {"SELECT * FROM [Nope]", 208, "Invalid object name 'Nope'."},
        {"INSERT INTO [Nope] ([a]) VALUES (1)", 208, "Invalid object name 'Nope'."},
        {"SELECT [zz] FROM [T1]", 207, "Invalid column name 'zz'."},
        {"INSERT INTO [T1] ([zz]) VALUES (1)", 207, "Invalid column name 'zz'."},
        {"EXEC [NoProc]", 2812, "Could not find stored procedure 'NoProc'."},
        {"DROP TABLE [Nope]", 3701,
         "Cannot drop the table 'Nope', because it does not exist or you do not have permission."},
        {"DROP PROCEDURE [Nope]", 3701,
         "Cannot drop the procedure 'Nope', because it does not exist or you do not have permission."},
        {"DROP VIEW [Nope]", 3701,
         "Cannot drop the view 'Nope', because it does not exist or you do not have permission."},
        {"SELECT NOSUCHFUNCTION(1)", 195, "'NOSUCHFUNCTION' is not a recognized built-in function name."},
        {"USE [NoSuchDb]", 911, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const Answer a = run(QString::fromUtf8(c.sql));
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.error.number, c.number) << a.describe().toStdString();
        // USE [NoSuchDb] has no message to compare, so only its number, 911, is checked.
        if (c.message) {
            EXPECT_EQ(a.error.message, QString::fromUtf8(c.message));
        }
    }
    // The failed USE must leave the session on Bad, neither switching nor clearing the current
    // database.
    EXPECT_EQ(session->currentDatabase(), QStringLiteral("Bad"));
}

// A duplicate key ends only the statement that hit it, and the batch goes on to the next
// statement.
TEST_F(BadScripts, ConstraintViolationsEndOnlyTheirStatement) {
    const Answer a = run(QStringLiteral("INSERT INTO [K] ([id]) VALUES (1)\n"
                                        "INSERT INTO [K] ([id]) VALUES (1)\n"
                                        "INSERT INTO [K] ([id]) VALUES (2)\n"));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error.number, 2627) << a.describe().toStdString();
    EXPECT_TRUE(a.error.message.startsWith(QLatin1String("Violation of PRIMARY KEY constraint 'PK_K'.")))
        << a.error.message.toStdString();
    EXPECT_EQ(a.error.line, 2);
    // The batch went on after the failed statement.
    EXPECT_EQ(rows("SELECT [id] FROM [K] ORDER BY [id]"), (QStringList{"1", "2"}));

    // A NULL for column a, which is declared NOT NULL, fails with 515, and the message names the
    // table by database, schema and table.
    const Answer n = run(QStringLiteral("INSERT INTO [T1] ([a], [b]) VALUES (NULL, 'x')"));
    EXPECT_FALSE(n.ok);
    EXPECT_EQ(n.error.number, 515) << n.describe().toStdString();
    EXPECT_EQ(n.error.message, QStringLiteral("Cannot insert the value NULL into column 'a', table 'Bad.dbo.T1'; "
                                              "column does not allow nulls. INSERT fails."));
    // 'x' cannot be converted to int for column a, which gives 245.
    const Answer c = run(QStringLiteral("INSERT INTO [T1] ([a], [b]) VALUES ('x', 'y')"));
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.error.number, 245) << c.describe().toStdString();
    // Neither failed INSERT added a row, so T1 still has only its setup row.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM [T1]"), QStringList{"1"});
}

// An unknown table, unlike a syntax error, is found only when its statement runs, so what ran
// before it stays.
TEST_F(BadScripts, BatchFailingHalfWayKeepsWhatRanAndNamesTheLine) {
    const Answer a = run(QStringLiteral("CREATE TABLE [A] ([x] [int] NULL)\n"
                                        "INSERT INTO [A] ([x]) VALUES (1)\n"
                                        "\n"
                                        "INSERT INTO [Nope] ([x]) VALUES (2)\n"
                                        "CREATE TABLE [B] ([x] [int] NULL)\n"));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error.number, 208) << a.describe().toStdString();
    EXPECT_EQ(a.error.line, 4);
    EXPECT_EQ(rows("SELECT [x] FROM [A]"), QStringList{"1"});
    EXPECT_EQ(objects("B"), 0);
}

TEST_F(BadScripts, SyntaxErrorRefusesTheWholeBatch) {
    // The batch is compiled before anything runs.
    const Answer a = run(QStringLiteral("CREATE TABLE [C1] ([x] [int] NULL)\n"
                                        "INSERT INTO [T1] ([a], [b]) VALUES (2, 'two')\n"
                                        "SELECT * FROM [T1] WHERE\n"));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error.number, 156) << a.describe().toStdString();
    EXPECT_EQ(a.error.line, 3);
    EXPECT_EQ(objects("C1"), 0);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM [T1]"), QStringList{"1"});
}

// Every statement of a batch is read before the first one runs, as the server compiles the whole
// batch first: a syntax error anywhere in it (in a branch that never runs, inside TRY, in a
// statement after a CREATE TABLE whose table it reads) runs nothing, with the error and line the
// statement's own reading gives; so does a CREATE VIEW that is not first. Another session sees
// none of it, although each statement outside a transaction commits at its end.
TEST_F(BadScripts, SyntaxErrorAnywhereRunsNothingOfTheBatch) {
    const LaterSyntaxError cases[] = {
        {"UPDATE [T1] SET", 156, "SET", 3},
        {"SELECT [a] FROM [T1] WHERE [a] = 1 AND", 156, "AND", 3},
        {"SELECT [a] FROM [T1] WHERE [a] = 1 OR\n", 156, "OR", 3},
        {"INSERT INTO [T1] VALUES", 156, "VALUES", 3},
        {"SELECT [a] FROM [T1] ORDER BY", 156, "BY", 3},
        {"SELECT [a] FROM [T1] WHERE [a] IN", 156, "IN", 3},
        {"SELECT * FROM [T1] JOIN [K] ON", 156, "ON", 3},
        {"SELECT [a] FROM", 156, "FROM", 3},
        {"SELECT", 156, "SELECT", 3},
        {"SELECT [a],", 102, ",", 3},
        {"SELECT [a] FROM [T1] WHERE [a] =", 102, "=", 3},
        {"SELECT [a] FROM [T1] WHERE [a] = 1 +\n\n", 102, "+", 3},
        {"SELECT [a]) FROM [T1]", 102, ")", 3},
        {"SELECT COUNT(*) FROM [T1] WHERE ([a] = 1", 102, "1", 3},
        {"DELETE FROM [T1] WHERE;", 102, ";", 3},
        {"DELETE FROM [T1] WHERE\nSELECT 1", 156, "SELECT", 4},
        {"WHILE 1 = 0 DELETE FROM [T1] WHERE", 156, "WHERE", 3},
        {"IF 1 = 1 BEGIN UPDATE [T1] SET END", 156, "END", 3},
        // errors only a statement's whole reading finds
        {"SELECT * FORM [T1]", 102, "FORM", 3},
        {"SELECT [a], FROM [T1]", 156, "FROM", 3},
        {"SELECT FROM [C1]", 156, "FROM", 3},
        {"SELECT [a] FROM [T1] WHERE [a] = = 10", 102, "=", 3},
        {"SELECT [a]\nFROM [T1]\nWHERE [a] = = 10", 102, "=", 3},
        {"UPDATE [T1] SET [a] = = 10", 102, "=", 3},
        {"UPDATE [T1] SET [b] = 'x' FROM [T1] JOIN [K] ON [K].[id] = = [T1].[a]", 102, "=", 3},
        {"DELETE FROM [T1] WHERE [a] = = 1", 102, "=", 3},
        {"DELETE [T1] FROM [T1] JOIN [K] ON [K].[id] = = [T1].[a]", 102, "=", 3},
        {"DELETE FROM [T1] OUTPUT deleted.[a] WHERE [a] = = 1", 102, "=", 3},
        {"UPDATE [T1] SET [b] = 'x' OUTPUT inserted.[a] INTO [C1] WHERE [a] = = 1", 102, "=", 3},
        {"INSERT INTO [T1] SELECT [a], FROM [T1]", 156, "FROM", 3},
        {"INSERT INTO [C1] VALUES (1 +)", 102, ")", 3},
        {"DECLARE @x int SET @x = = 10", 102, "=", 3},
        {"DECLARE @v int SELECT @v = [a] FROM [T1] WHERE [a] = = 1", 102, "=", 3},
        {"SELECT [a] INTO [C3] FROM [T1] WHERE [a] = = 1", 102, "=", 3},
        {"SELECT TOP 50 PERCENT [a] FROM [T1] ORDER BY [a] DESC,", 102, ",", 3},
        {"IF 1 = = 1 PRINT 'x'", 102, "=", 3},
        {"WHILE [a] = = 0 PRINT 'x'", 102, "=", 3},
        {"IF 1 = 0 SELECT * FORM [T1]", 102, "FORM", 3},
        {"BEGIN TRY SELECT * FORM [T1] END TRY BEGIN CATCH SELECT 1 END CATCH", 102, "FORM", 3},
        {";WITH c AS (SELECT [a], FROM [T1]) SELECT * FROM c", 156, "FROM", 3},
        {";WITH c AS (SELECT [a] FROM [T1]) DELETE FROM [T1] WHERE [a] IN (SELECT [a] FORM c)", 102, "c", 3},
        {"CREATE TABLE [C2] ([a] int,, [b] int)", 102, ",", 3},
        {"DECLARE @t TABLE ([a] int,, [b] int)", 102, ",", 3},
        {"PRINT 'x' +", 102, "+", 3},
        {"RAISERROR('x', 16)", 102, ")", 3},
        {"EXEC('SELECT 1') SELECT [a] FROM [T1] ORDER", 156, "ORDER", 3},
        {"EXEC sp_help 'T1' +", 102, "+", 3},
        {"INSERT INTO [C1] EXEC sp_executesql N'SELECT 1',", 102, ",", 3},
        // a module's definition must come first (the statements before it would have run)
        {"CREATE VIEW [V1] AS SELECT 1 AS [x]", 111, "CREATE VIEW", 3},
    };
    // Each case runs as its own batch after the same two-line prefix, and C1 is cleaned up between
    // cases.
    expectNothingRuns(cases);
}

// The same for every other kind of statement: each is read before the batch runs, with the error
// its run would give.
TEST_F(BadScripts, SyntaxErrorInAnyKindOfStatementRunsNothing) {
    // Several cases name things that do not exist, such as #t, cursor c or trigger tr, yet expect
    // a syntax error; the syntax check comes before any lookup of these names.
    const LaterSyntaxError cases[] = {
        // the rest of the DDL
        {"ALTER TABLE [T1] ADD", 156, "ADD", 3},
        {"ALTER TABLE [T1] ADD [c] int,, [d] int", 102, ",", 3},
        {"ALTER TABLE [T1] ADD CONSTRAINT [CK_a] CHECK ([a] = = 0)", 102, "=", 3},
        {"ALTER TABLE [T1] WITH NOCHECK ADD CONSTRAINT [DF_b] DEFAULT ('x' +) FOR [b]", 102, ")", 3},
        {"ALTER TABLE [T1] ALTER COLUMN [b] varchar(20) NOT", 156, "NOT", 3},
        {"ALTER TABLE [T1] DROP COLUMN", 156, "COLUMN", 3},
        {"ALTER TABLE [T1] NOCHECK CONSTRAINT", 156, "CONSTRAINT", 3},
        {"ALTER TABLE [T1] DISABLE TRIGGER tr,", 102, ",", 3},
        {"ALTER TABLE #t ADD [c] int,, [d] int", 102, ",", 3},
        {"ALTER DATABASE [Bad] SET", 156, "SET", 3},
        {"CREATE TABLE [C2] ([a] int CHECK ([a] = = 0))", 102, "=", 3},
        {"CREATE TABLE [C3] ([a] int DEFAULT (1 +))", 102, ")", 3},
        {"CREATE TABLE [C4] ([a] int, [b] AS [a] * * 2)", 102, "*", 3},
        {"CREATE INDEX [ix] ON [T1] ([a],)", 102, ")", 3},
        {"CREATE INDEX ix ON T1 a", 102, "a", 3},
        {"CREATE UNIQUE CLUSTERED INDEX [ix] ON #t ([a] DESC x)", 102, "x", 3},
        {"CREATE STATISTICS st ON T1 (a b)", 102, "b", 3},
        {"CREATE TYPE [ty] FROM int NOT", 156, "NOT", 3},
        {"CREATE SYNONYM [sy] FOR", 156, "FOR", 3},
        {"CREATE LOGIN lg WITH PASSWORD =", 102, "=", 3},
        {"CREATE USER", 156, "USER", 3},
        {"CREATE ROLE", 102, "ROLE", 3},
        {"CREATE DATABASE", 156, "DATABASE", 3},
        {"DROP TABLE [C1],", 102, ",", 3},
        {"DROP VIEW v1 v2", 102, "v2", 3},
        {"DROP INDEX [T1].[ix] ON", 156, "ON", 3},
        {"DROP USER", 156, "USER", 3},
        {";DISABLE TRIGGER tr ON", 156, "ON", 3},
        {";ENABLE TRIGGER ALL ON T1 x", 102, "x", 3},
        {"UPDATE STATISTICS", 156, "STATISTICS", 3},
        {"TRUNCATE T1", 102, "T1", 3},
        {"TRUNCATE TABLE C1 x", 102, "x", 3},
        // cursors
        {"DECLARE c CURSOR FOR SELEC 1", 102, "SELEC", 3},
        {"DECLARE c CURSOR FOR SELECT * FORM [T1]", 102, "FORM", 3},
        {"DECLARE c CURSOR LOCAL FOR SELECT [a] FROM [T1] FOR UPDATE OF", 156, "OF", 3},
        {"DECLARE @c CURSOR SET @c = CURSOR FOR SELECT [a], FROM [T1]", 156, "FROM", 3},
        {"OPEN 1", 102, "1", 3},
        {"CLOSE c d", 102, "d", 3},
        {"FETCH NEXT FROM", 156, "FROM", 3},
        {"FETCH ABSOLUTE FROM c", 156, "FROM", 3},
        {"DECLARE @v int FETCH NEXT FROM c INTO @v,", 102, ",", 3},
        {"DEALLOCATE c,", 102, ",", 3},
        // transactions
        {"BEGIN TRAN x y z", 102, "y", 3},
        {"SAVE TRAN", 156, "TRAN", 3},
        {"COMMIT TRAN x y", 102, "y", 3},
        {"ROLLBACK TRANSACTION 5", 102, "5", 3},
        // SET options
        {"SET NOCOUNT MAYBE", 102, "MAYBE", 3},
        {"SET XACT_ABORT", 102, "XACT_ABORT", 3},
        {"SET NOCOUNT ON OFF", 156, "OFF", 3},
        {"SET IDENTITY_INSERT T1", 102, "T1", 3},
        {"SET LOCK_TIMEOUT 1 +", 102, "+", 3},
        {"SET ROWCOUNT", 156, "ROWCOUNT", 3},
        {"SET DATEFORMAT", 102, "DATEFORMAT", 3},
        {"SET TRANSACTION ISOLATION LEVEL READ", 156, "READ", 3},
        // permissions
        {"GRANT SELECT ON TO [guest]", 156, "TO", 3},
        {"GRANT SELECT,, INSERT ON T1 TO guest", 102, ",", 3},
        {"DENY SELECT ON T1 guest", 102, "guest", 3},
        {"REVOKE SELECT ON T1 FROM", 156, "FROM", 3},
        {"GRANT CREATE TABLE TO", 156, "TO", 3},
        // the others
        {"USE", 156, "USE", 3},
        {"USE [Bad] x", 102, "x", 3},
        {"WAITFOR DELAY", 102, "DELAY", 3},
        {"DBCC CHECKIDENT 'T1'", 102, "T1", 3},
        {"DBCC CHECKIDENT ('T1', RESEED,)", 102, ")", 3},
        {"GOTO 5", 102, "5", 3},
        {"WHILE 1 = 0 BREAK x", 102, "x", 3},
        {"IF 1 = 0 CONTINUE 1", 102, "1", 3},
    };
    expectNothingRuns(cases);
}

// Valid batches are never refused for their syntax: the statements the parse reads in ways of
// their own, and names it cannot resolve before the batch runs (deferred name resolution).
TEST_F(BadScripts, ValidBatchesRunWhole) {
    // Cases run in array order on one session and build on each other: K gains columns c1 to c6,
    // then c0, p, e and s, and the table N2 made in one case is read by the next.
    struct Case {
        const char *batch;
        const char *check; // a query run after it; nullptr: the batch's own first result
        const char *rows;  // the rows, joined by ';'
    } cases[] = {
        // ALTER TABLE ... ADD a column with a default WITH VALUES, in each of its forms
        {"INSERT INTO [K] ([id]) VALUES (7)\n"
         "ALTER TABLE [K] ADD [c1] int NULL DEFAULT 1 WITH VALUES\n"
         "ALTER TABLE [K] ADD [c2] int DEFAULT 2 WITH VALUES\n"
         "ALTER TABLE [K] ADD [c3] int NULL CONSTRAINT [DF_c3] DEFAULT 3 WITH VALUES\n"
         "ALTER TABLE [K] ADD [c4] int CONSTRAINT [DF_c4] DEFAULT (4) WITH VALUES\n"
         "ALTER TABLE [K] ADD [c5] int NULL DEFAULT 5 WITH VALUES, [c6] int NULL DEFAULT 6 WITH VALUES",
         "SELECT * FROM [K]", "7|1|2|3|4|5|6"},
        {"ALTER TABLE [K] ADD [c0] int NULL\nALTER TABLE [K] ADD CONSTRAINT [DF_c0] DEFAULT 0 FOR [c0] WITH VALUES",
         "SELECT COUNT(*) FROM sysobjects WHERE name = 'DF_c0'", "1"},
        {"CREATE PROCEDURE [PV] AS ALTER TABLE [K] ADD [p] int NULL DEFAULT 8 WITH VALUES",
         "EXEC [PV] SELECT [p] FROM [K]", "8"},
        {"EXEC('ALTER TABLE [K] ADD [e] int NULL DEFAULT 9 WITH VALUES')", "SELECT [e] FROM [K]", "9"},
        {"EXEC sp_executesql N'ALTER TABLE [K] ADD [s] int NOT NULL DEFAULT 10 WITH VALUES'", "SELECT [s] FROM [K]",
         "10"},
        // a query in parentheses, members of a set operation in parentheses
        {"CREATE PROCEDURE [PU] AS (SELECT 1 AS [a]) UNION (SELECT 2)", "EXEC [PU]", "1;2"},
        {"(SELECT [a] FROM [T1]) UNION ALL (SELECT 5) ORDER BY [a] DESC", nullptr, "5;1"},
        // names the batch makes itself
        {"CREATE TABLE [N1] ([a] int)\nINSERT INTO [N1] VALUES (4)\nUPDATE [N1] SET [a] = [a] + 1 WHERE [a] = 4",
         "SELECT [a] FROM [N1]", "5"},
        {"DECLARE @t TABLE ([a] int)\nINSERT INTO @t VALUES (1)\nUPDATE @t SET [a] = [a] + 1\nSELECT [a] FROM @t",
         nullptr, "2"},
        {"SELECT [a] INTO #t FROM [T1]\nUPDATE #t SET [a] = 5 FROM #t JOIN [T1] ON [T1].[a] = #t.[a]\nSELECT [a] FROM "
         "#t",
         nullptr, "5"},
        {"DECLARE @v int, @w int\nSET @v = 1\nSELECT @v = @v + [a] FROM [T1]\nCREATE TABLE [N2] ([a] int)\n"
         "INSERT INTO [N2] VALUES (1)\nUPDATE [N2] SET @w = [a] = [a] + @v\nSELECT @w",
         nullptr, "3"},
        {";WITH c AS (SELECT [a] FROM [N2]) DELETE FROM [N2] WHERE [a] IN (SELECT [a] FROM c)",
         "SELECT COUNT(*) FROM [N2]", "0"},
        // table hints in their older form, without WITH
        {"SELECT COUNT(*) FROM [T1] (NOLOCK)", nullptr, "1"},
        {"SELECT COUNT(*) FROM [T1] (INDEX(0)) WHERE [a] > 0", nullptr, "1"},
        {"BEGIN TRAN SELECT COUNT(*) FROM [T1] (UPDLOCK, HOLDLOCK) COMMIT", nullptr, "1"},
        {"UPDATE [T1] SET [a] = [a] FROM [T1] (TABLOCKX) WHERE 1 = 0\nDELETE [T1] FROM [T1] (ROWLOCK) WHERE 1 = 0",
         "SELECT COUNT(*) FROM [T1]", "1"},
        // a module's body: its parameters, a trigger's UPDATE(column)
        {"CREATE PROCEDURE [PP] @n int AS SET @n = @n + 1 SELECT @n", "EXEC [PP] 1", "2"},
        {"CREATE TRIGGER [TU] ON [T1] FOR UPDATE AS IF UPDATE([b]) PRINT 'b'",
         "SELECT COUNT(*) FROM sysobjects WHERE name = 'TU'", "1"},
        // words a statement may end with
        {"SET NOCOUNT ON\nCREATE TABLE [D] ([x] int NOT NULL DEFAULT 0)\nINSERT INTO [D] DEFAULT VALUES\n"
         "ALTER DATABASE [Bad] SET ANSI_NULLS ON\nSELECT [x] FROM [D]",
         nullptr, "0"},
        // the other statements in their forms, read whole before they run
        {"CREATE TABLE [D2] ([a] int NOT NULL CONSTRAINT [CK_a] CHECK ([a] > 0 AND [a] < 10), [b] AS [a] * 2,\n"
         "  [c] varchar(5) DEFAULT ('x' + 'y'))\n"
         "CREATE UNIQUE NONCLUSTERED INDEX [ix] ON [D2] ([a] DESC) INCLUDE ([c]) WITH (FILLFACTOR = 80)\n"
         "INSERT INTO [D2] ([a]) VALUES (3)\nALTER TABLE [D2] NOCHECK CONSTRAINT ALL\nDROP INDEX [D2].[ix]\n"
         "TRUNCATE TABLE [D2]\nINSERT INTO [D2] ([a]) VALUES (4)",
         "SELECT [a], [b], [c] FROM [D2]", "4|8|xy"},
        {"DECLARE @a int, @v varchar(10)\n"
         "DECLARE c CURSOR GLOBAL SCROLL FOR SELECT [a], [b] FROM [T1] FOR UPDATE OF [a], [b]\n"
         "OPEN GLOBAL c\nFETCH ABSOLUTE 1 FROM GLOBAL c INTO @a, @v\nCLOSE c\nDEALLOCATE c\n"
         "DECLARE d CURSOR LOCAL FOR SELECT [a] FROM [T1] FOR READ ONLY\nDEALLOCATE d\nSELECT @v",
         nullptr, "one"},
        {"BEGIN TRANSACTION t1\nSAVE TRAN s1\nINSERT INTO [K] ([id]) VALUES (5)\nROLLBACK TRAN s1\nCOMMIT WORK\n"
         "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ\nSET TRANSACTION ISOLATION LEVEL READ COMMITTED\n"
         "SET ANSI_NULLS, QUOTED_IDENTIFIER ON\nSET STATISTICS IO OFF\nSET DATEFORMAT dmy\nSET LOCK_TIMEOUT 1000\n"
         "SET TEXTSIZE 100",
         "SELECT COUNT(*) FROM [K] WHERE [id] = 5", "0"},
        {"GRANT SELECT ON [T1] ([a], [b]) TO public\nREVOKE GRANT OPTION FOR SELECT ON [T1] FROM public CASCADE\n"
         "DENY INSERT, UPDATE ON [T1] TO public\nGRANT CREATE TABLE, CREATE VIEW TO public\n"
         "GRANT ALL ON [K] TO public WITH GRANT OPTION AS dbo",
         "SELECT COUNT(*) FROM sysprotects WHERE id = OBJECT_ID('T1') AND protecttype = 206", "2"},
        {"CREATE TABLE [I] ([id] int IDENTITY (1, 1), [x] int)\nDBCC CHECKIDENT ('I', RESEED, 10) WITH NO_INFOMSGS\n"
         "INSERT INTO [I] ([x]) VALUES (1)",
         "SELECT [id] FROM [I]", "10"},
        {"DECLARE @n int SET @n = 0\nWHILE @n < 5 BEGIN SET @n = @n + 1 IF @n = 2 CONTINUE IF @n = 4 BREAK END\n"
         "GOTO done\nSELECT 0\ndone:\nWAITFOR DELAY '00:00:00.010'\nUSE [Bad];\nRAISERROR('note', 10, 1)\n"
         "EXEC('SELECT 1') SELECT @n",
         nullptr, "1"},
    };
    // In the first case K holds only the row with id 7, so each ADD ... WITH VALUES fills that row
    // and SELECT * gives "7|1|2|3|4|5|6". Later single-row checks such as "8" rely on K still
    // having that one row.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.batch);
        // A worked example, the variable case: @v starts at 1 and adds T1's a of 1, giving 2; N2's
        // row 1 becomes 1 + 2 = 3, and @w takes that 3.
        const Answer a = run(QString::fromUtf8(c.batch));
        EXPECT_TRUE(a.ok) << a.describe().toStdString();
        // With no check query, the batch's own answer is compared, which is its first result. In
        // the last case EXEC('SELECT 1') answers before SELECT @n, so the expected row is "1".
        const Answer check = c.check ? run(QString::fromUtf8(c.check)) : a;
        EXPECT_TRUE(check.ok) << check.describe().toStdString();
        // Rows are joined with ';', so the UNION case, which returns 5 and then 1, reads "5;1".
        EXPECT_EQ(check.rows().join(u';'), QString::fromUtf8(c.rows));
    }
}

// The text EXEC('...') runs is read when the EXEC runs, as the server compiles it then: what the
// batch did before stays, and none of the text runs when a statement of it has a syntax error.
TEST_F(BadScripts, ExecTextIsReadWholeWhenItRuns) {
    const Answer a = run(QStringLiteral("INSERT INTO [T1] ([a]) VALUES (2)\n"
                                        "EXEC('INSERT INTO [T1] ([a]) VALUES (3)\nSELECT * FORM [T1]')"));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error.number, 102) << a.describe().toStdString();
    EXPECT_EQ(a.error.line, 2);
    std::unique_ptr<eng::Session> other = fx->connect(QStringLiteral("Bad"));
    ASSERT_TRUE(other);
    EXPECT_EQ(Exec(*other, QStringLiteral("SELECT [a] FROM [T1] ORDER BY [a]")).rows(), (QStringList{"1", "2"}));
}

// A procedure's body is read whole when the procedure is made: one with a syntax error is not
// made, where it would have run the statements before the error at every call.
TEST_F(BadScripts, ProcedureWithASyntaxErrorIsNotMade) {
    // The faulty SELECT sits inside an IF that creating the procedure never executes, yet it still
    // keeps the procedure from being made.
    const Answer a = run(QStringLiteral("CREATE PROCEDURE [PB] AS\n"
                                        "INSERT INTO [T1] ([a]) VALUES (5)\n"
                                        "IF @@ROWCOUNT > 0 SELECT * FORM [T1]"));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error.number, 102) << a.describe().toStdString();
    EXPECT_EQ(a.error.procedure, QStringLiteral("PB"));
    EXPECT_EQ(a.error.line, 3);
    // PB must not appear in sysobjects.
    EXPECT_EQ(objects("PB"), 0);
}

// Only a nonzero error number and a non-empty message are required, not particular ones.
TEST_F(BadScripts, UnsupportedStatementsFailLoudly) {
    // The embedded server does not back up, check or index text; it must say so, not pretend.
    for (const char *sql :
         {"BACKUP DATABASE [Bad] TO DISK = 'bad.bak'", "DBCC CHECKDB", "CREATE FULLTEXT CATALOG [ft]"}) {
        SCOPED_TRACE(sql);
        const Answer a = run(QString::fromUtf8(sql));
        EXPECT_FALSE(a.ok);
        EXPECT_NE(a.error.number, 0);
        EXPECT_FALSE(a.error.message.isEmpty());
    }
    // None of the refused statements touched T1.
    EXPECT_EQ(rows("SELECT [a], [b] FROM [T1]"), QStringList{"1|one"});
}

TEST_F(BadScripts, TheSessionStaysUsableAfterErrors) {
    // The answers of these three failing runs are ignored; what counts is that the session still
    // answers afterwards.
    run(QStringLiteral("SELECT 'abc"));
    run(QStringLiteral("SELECT * FROM [Nope]"));
    // K's id is declared NOT NULL, so inserting NULL fails.
    run(QStringLiteral("INSERT INTO [K] ([id]) VALUES (NULL)"));
    EXPECT_EQ(rows("SELECT [a] FROM [T1]"), QStringList{"1"});
    // None of the errors moved the session off database Bad.
    EXPECT_EQ(session->currentDatabase(), QStringLiteral("Bad"));
}

} // namespace
