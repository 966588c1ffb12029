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

INSTANTIATE_TEST_SUITE_P(BothVersions, TsqlUnsupported,
                         ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Sp2));

} // namespace
