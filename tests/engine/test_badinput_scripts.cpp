// Bad T-SQL: malformed statements, unknown objects, constraint violations and batches that fail
// half way. Each must give SQL Server's error and leave the database as SQL Server would.

#include "support/EngineFixture.h"
#include "test_conformance_support.h"

using namespace conf;

namespace {

class BadScripts : public ::testing::Test {
protected:
    void SetUp() override {
        fx = std::make_unique<qbltest::EngineFixture>(QStringLiteral("bad"), eng::VersionMode::Sql2005Sp2);
        ASSERT_TRUE(fx->load(QStringLiteral("CREATE DATABASE [Bad]\nGO\nUSE [Bad]\nGO\n"
                                            "CREATE TABLE [T1] ([a] [int] NOT NULL, [b] [varchar] (10) NULL)\nGO\n"
                                            "CREATE TABLE [K] ([id] [int] NOT NULL CONSTRAINT [PK_K] PRIMARY KEY)\nGO\n"
                                            "INSERT INTO [T1] ([a], [b]) VALUES (1, 'one')\nGO\n")));
        session = fx->connect(QStringLiteral("Bad"));
        ASSERT_TRUE(session);
    }
    Answer run(const QString &sql) { return Exec(*session, sql); }
    QStringList rows(const QString &sql) {
        const Answer a = run(sql);
        EXPECT_TRUE(a.ok) << sql.toStdString() << ": " << a.describe().toStdString();
        return a.rows();
    }
    int objects(const QString &name) {
        return rows(QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE name = '%1'").arg(name)).value(0).toInt();
    }

    std::unique_ptr<qbltest::EngineFixture> fx;
    std::unique_ptr<eng::Session> session;
};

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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const Answer a = run(QString::fromUtf8(c.sql));
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.error.number, c.number) << a.describe().toStdString();
        const QString m = QString::fromUtf8(c.message);
        if (m.endsWith(QLatin1String("..."))) {
            EXPECT_TRUE(a.error.message.startsWith(m.chopped(3))) << a.error.message.toStdString();
        } else {
            EXPECT_EQ(a.error.message, m);
        }
        EXPECT_GE(a.error.severity, 11);
    }
    // Nothing of it stuck.
    EXPECT_EQ(objects("T2"), 0);
    EXPECT_EQ(objects("T3"), 0);
    EXPECT_EQ(rows("SELECT [a], [b] FROM [T1]"), QStringList{"1|one"});
}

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
        if (c.message) {
            EXPECT_EQ(a.error.message, QString::fromUtf8(c.message));
        }
    }
    EXPECT_EQ(session->currentDatabase(), QStringLiteral("Bad"));
}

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

    const Answer n = run(QStringLiteral("INSERT INTO [T1] ([a], [b]) VALUES (NULL, 'x')"));
    EXPECT_FALSE(n.ok);
    EXPECT_EQ(n.error.number, 515) << n.describe().toStdString();
    EXPECT_EQ(n.error.message, QStringLiteral("Cannot insert the value NULL into column 'a', table 'Bad.dbo.T1'; "
                                              "column does not allow nulls. INSERT fails."));
    const Answer c = run(QStringLiteral("INSERT INTO [T1] ([a], [b]) VALUES ('x', 'y')"));
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.error.number, 245) << c.describe().toStdString();
    EXPECT_EQ(rows("SELECT COUNT(*) FROM [T1]"), QStringList{"1"});
}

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

// A syntax error the statement's words show (a word or operator left without what must follow
// it, parentheses that do not close) is found as the batch is read: the statements before it,
// which would have committed one by one, never run.
TEST_F(BadScripts, SyntaxErrorSeenBeforeTheBatchRuns) {
    struct Case {
        const char *bad; // after "INSERT ... VALUES (2, 'two')\nCREATE TABLE [C1] ([x] int)\n"
        int number;
        const char *near; // what the message names
        int line;
    } cases[] = {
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
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bad);
        const Answer a = run(QStringLiteral("INSERT INTO [T1] ([a], [b]) VALUES (2, 'two')\n"
                                            "CREATE TABLE [C1] ([x] int)\n") +
                             QString::fromUtf8(c.bad));
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.error.number, c.number) << a.describe().toStdString();
        EXPECT_TRUE(a.error.message.contains(QStringLiteral("'%1'").arg(QString::fromUtf8(c.near))))
            << a.error.message.toStdString();
        EXPECT_EQ(a.error.line, c.line);
        EXPECT_EQ(objects("C1"), 0);
        EXPECT_EQ(rows("SELECT COUNT(*) FROM [T1]"), QStringList{"1"});
        if (objects("C1") != 0)
            run(QStringLiteral("DROP TABLE [C1] DELETE FROM [T1] WHERE [a] = 2"));
    }
    // words that may end a statement
    EXPECT_TRUE(run(QStringLiteral("SET NOCOUNT ON\nSELECT * FROM [T1]\nSELECT [T1].* FROM [T1]\n"
                                   "CREATE TABLE [D] ([x] int NOT NULL DEFAULT 0)\nINSERT INTO [D] DEFAULT VALUES\n"
                                   "ALTER DATABASE [Bad] SET ANSI_NULLS ON\nDROP TABLE [D]"))
                    .ok);
}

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
    EXPECT_EQ(rows("SELECT [a], [b] FROM [T1]"), QStringList{"1|one"});
}

TEST_F(BadScripts, TheSessionStaysUsableAfterErrors) {
    run(QStringLiteral("SELECT 'abc"));
    run(QStringLiteral("SELECT * FROM [Nope]"));
    run(QStringLiteral("INSERT INTO [K] ([id]) VALUES (NULL)"));
    EXPECT_EQ(rows("SELECT [a] FROM [T1]"), QStringList{"1"});
    EXPECT_EQ(session->currentDatabase(), QStringLiteral("Bad"));
}

} // namespace
