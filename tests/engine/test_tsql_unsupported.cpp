// What the embedded server does not run fails as SQL Server fails it: with 40517 naming the
// keyword, or with the server's own error for the case; never with the number RAISERROR uses.
// Each table row is a statement and the error SQL Server gives, run in the 2000 and the 2005
// version mode.

#include <gtest/gtest.h>

#include "support/EngineFixture.h"
#include "test_answer_support.h"

using namespace qbl::engine;

namespace {

const char *kShop = R"sql(CREATE DATABASE Shop
GO
USE Shop
GO
CREATE TABLE Items (
    ItemID int NOT NULL PRIMARY KEY,
    Name varchar(20) NOT NULL,
    Price money NOT NULL
)
GO
INSERT INTO Items VALUES (1, 'Bolt', 0.10)
INSERT INTO Items VALUES (2, 'Nut', 0.05)
GO
CREATE VIEW ItemsXml AS SELECT ItemID, Name FROM Items FOR XML AUTO
GO
)sql";

struct ErrorCase {
    const char *sql;
    int number, level;
    const char *text; // the start of the message
};

class TsqlUnsupported : public qbltest::AnswerTableTest {
protected:
    void SetUp() override { open("tsqlunsupported", kShop, "Shop"); }
    Error errorFor(const char *sql) {
        ExecResult out;
        Error err;
        EXPECT_FALSE(s->execute(QString::fromUtf8(sql), out, err)) << sql;
        return err;
    }
    void expectErrors(const std::vector<ErrorCase> &cases) {
        for (const ErrorCase &c : cases) {
            const Error e = errorFor(c.sql);
            EXPECT_EQ(e.number, c.number) << c.sql << ": " << e.message.toStdString();
            EXPECT_EQ(e.severity, c.level) << c.sql;
            EXPECT_EQ(e.state, 1) << c.sql;
            EXPECT_TRUE(e.message.startsWith(QString::fromUtf8(c.text))) << c.sql << ": " << e.message.toStdString();
        }
    }
};

TEST_P(TsqlUnsupported, KeywordsTheEngineDoesNotRunFailWith40517NamingThem) {
    expectErrors({
        {"SELECT ItemID, Name FROM Items FOR XML AUTO", 40517, 16,
         "Keyword or statement option 'FOR XML' is not supported in this version of SQL Server."},
        {"SELECT Price FROM Items COMPUTE SUM(Price)", 40517, 16, "Keyword or statement option 'COMPUTE'"},
        {"BEGIN DISTRIBUTED TRANSACTION", 40517, 16, "Keyword or statement option 'BEGIN DISTRIBUTED'"},
        // the view was made; reading it fails with what its body uses, on the reading line
        {"SELECT * FROM ItemsXml", 40517, 16, "Keyword or statement option 'FOR XML'"},
    });
    const Error e = errorFor("SELECT 1\nSELECT * FROM ItemsXml");
    EXPECT_EQ(e.line, 2);
}

TEST_P(TsqlUnsupported, LaterSyntaxIsASyntaxErrorOn2000AndUnsupportedOn2005) {
    const Error e = errorFor("SELECT * FROM Items PIVOT (SUM(Price) FOR Name IN ([Bolt])) p");
    if (v9())
        EXPECT_EQ(e.number, 40517) << e.message.toStdString();
    else
        EXPECT_TRUE(e.number == 102 || e.number == 156) << e.message.toStdString(); // a syntax error
}

TEST_P(TsqlUnsupported, AViewCannotReadAVariable) {
    // none is declared where the view runs
    const Error e = errorFor("CREATE VIEW WithVar AS SELECT ItemID FROM Items WHERE ItemID = @id");
    EXPECT_EQ(e.number, 137);
    EXPECT_EQ(e.message, v9() ? QStringLiteral("Must declare the scalar variable \"@id\".")
                              : QStringLiteral("Must declare the variable '@id'."));
    EXPECT_EQ(errorOf(QStringLiteral("SELECT * FROM WithVar")), 208); // and it was not made
}

TEST_P(TsqlUnsupported, OnlyRaiserrorAnswers50000) {
    const Error e = errorFor("RAISERROR('stock is short', 16, 1)");
    EXPECT_EQ(e.number, 50000);
    EXPECT_EQ(e.message, QStringLiteral("stock is short"));
}

// A statement the server accepts and the engine does not run is no syntax error: a procedure
// holding it is made (its text kept, so that a database holding it loads and compares) and fails
// with 40517 when the statement runs; a batch holding it in a branch that is never taken runs.
// The 2005 syntax among them is a syntax error on 2000, as there.
TEST_P(TsqlUnsupported, StatementsTheEngineDoesNotRunAreNoSyntaxErrors) {
    struct Case {
        const char *sql;
        const char *keyword; // what the 40517 names
        bool since2005;
    } cases[] = {
        {"SELECT ItemID, Name FROM Items FOR XML AUTO", "FOR XML", false},
        {"SELECT Price FROM Items COMPUTE SUM(Price)", "COMPUTE", false},
        {"DBCC CHECKDB", "DBCC CHECKDB", false},
        {"SELECT Name FROM Items WHERE ItemID IN (SELECT TOP 50 PERCENT ItemID FROM Items ORDER BY ItemID)",
         "PERCENT", false},
        {"BEGIN DISTRIBUTED TRANSACTION", "BEGIN DISTRIBUTED", false},
        {"DROP RULE NoSuchRule", "DROP RULE", false},
        {"SET CONTEXT_INFO 0x01", "SET CONTEXT_INFO", false},
        {"ALTER DATABASE Shop MODIFY FILE (NAME = Shop, SIZE = 10MB)", "ALTER DATABASE ... MODIFY", false},
        {"SELECT * FROM Items PIVOT (SUM(Price) FOR Name IN ([Bolt])) p", "PIVOT", true},
        {"SELECT i.Name, x.n FROM Items i CROSS APPLY (SELECT COUNT(*) AS n FROM Items j WHERE j.ItemID < i.ItemID) x",
         "APPLY", true},
        {"INSERT TOP (1) INTO Items SELECT ItemID + 10, Name, Price FROM Items", "INSERT TOP", true},
        {"UPDATE Items SET Price = Price OUTPUT o.Name FROM Items JOIN Items o ON o.ItemID = Items.ItemID", "OUTPUT",
         true},
        {";WITH c AS (SELECT ItemID, Price FROM Items) UPDATE c SET Price = 1", "WITH", true},
        {";DISABLE TRIGGER ALL ON DATABASE", "DISABLE TRIGGER ... ON DATABASE", true},
        {"GRANT SELECT ON OBJECT::Items TO guest", "ON OBJECT::", true},
        {"ALTER INDEX ALL ON Items REBUILD", "ALTER INDEX", true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const bool valid = v9() || !c.since2005;
        const QString proc = QStringLiteral("Unrun%1").arg(++n);
        const QString statement = QString::fromUtf8(c.sql);
        ExecResult out;
        Error createErr, branchErr;
        const bool made =
            s->execute(QStringLiteral("CREATE PROCEDURE %1 AS\nSELECT 1\n%2").arg(proc, statement), out, createErr);
        const bool ranBranch =
            s->execute(QStringLiteral("IF 1 = 0\nBEGIN\n%1\nEND\nSELECT 'ran'").arg(statement), out, branchErr);
        if (!valid) {
            for (const Error &err : {createErr, branchErr})
                EXPECT_TRUE(err.number == 102 || err.number == 156) << err.number << " " << err.message.toStdString();
            EXPECT_FALSE(made || ranBranch);
            continue;
        }
        EXPECT_TRUE(made) << createErr.number << " " << createErr.message.toStdString();
        EXPECT_EQ(answer(QStringLiteral("SELECT COUNT(*) FROM syscomments WHERE id = OBJECT_ID('%1')").arg(proc)),
                  QStringList{"1"});
        EXPECT_TRUE(ranBranch) << branchErr.number << " " << branchErr.message.toStdString();
        EXPECT_EQ(out.resultSets.isEmpty() ? QStringList() : qbltest::Rows(out.resultSets.last()), QStringList{"ran"});
        const Error e = errorFor(qPrintable(QStringLiteral("EXEC ") + proc));
        EXPECT_EQ(e.number, 40517) << e.message.toStdString();
        EXPECT_TRUE(e.message.contains(QStringLiteral("'%1'").arg(QString::fromUtf8(c.keyword))))
            << e.message.toStdString();
        EXPECT_EQ(e.line, 3);
    }
    EXPECT_EQ(answer(QStringLiteral("SELECT COUNT(*) FROM Items")), QStringList{"2"});
}

// RAISERROR's old form, a number and a text without parentheses (2000 and 2005 take it): the
// error of that number and text, at level 16 and state 1.
TEST_P(TsqlUnsupported, RaiserrorsOldFormRaisesItsNumberAndText) {
    ExecResult out;
    Error err;
    ASSERT_TRUE(s->execute(QStringLiteral("CREATE PROCEDURE OldRaise AS\nRAISERROR 50001 'stock is short'\n"
                                          "SELECT @@ERROR"),
                           out, err))
        << err.message.toStdString();
    EXPECT_FALSE(s->execute(QStringLiteral("EXEC OldRaise"), out, err));
    EXPECT_EQ(err.number, 50001);
    EXPECT_EQ(err.severity, 16);
    EXPECT_EQ(err.state, 1);
    EXPECT_EQ(err.message, QStringLiteral("stock is short"));
    EXPECT_EQ(err.procedure, QStringLiteral("OldRaise"));
    EXPECT_EQ(err.line, 2);
    ASSERT_FALSE(out.resultSets.isEmpty()); // the procedure went on after it
    EXPECT_EQ(qbltest::Rows(out.resultSets.last()), QStringList{"50001"});
    const Error bare = errorFor("DECLARE @n int, @m varchar(20)\nSELECT @n = 50002, @m = 'none left'\nRAISERROR @n @m");
    EXPECT_EQ(bare.number, 50002);
    EXPECT_EQ(bare.message, QStringLiteral("none left"));
}

INSTANTIATE_TEST_SUITE_P(BothVersions, TsqlUnsupported,
                         ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Sp2));

} // namespace
