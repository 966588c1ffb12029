// The text a procedure, function, view or trigger keeps: an ALTER stores its text with the ALTER
// keyword read as CREATE where it stands, everything else (comments before it, the case and
// spacing of the rest) as written, and the module altered so runs as its new text says. Read
// through syscomments, sp_helptext and, from 2005 on, sys.sql_modules, in each version mode.

#include <gtest/gtest.h>

#include "support/EngineFixture.h"
#include "test_answer_support.h"

using namespace qbl::engine;

namespace {

const char *kShop = R"sql(CREATE DATABASE Shop
GO
USE Shop
GO
CREATE TABLE Items (ItemID int NOT NULL PRIMARY KEY, Qty int NOT NULL)
CREATE TABLE ItemLog (ItemID int NOT NULL, Note varchar(20) NOT NULL)
INSERT INTO Items VALUES (1, 5)
GO
CREATE PROCEDURE ItemCount AS SELECT COUNT(*) FROM Items
GO
CREATE VIEW BigItems AS SELECT ItemID FROM Items WHERE Qty > 10
GO
CREATE FUNCTION Twice (@n int) RETURNS int AS BEGIN RETURN @n * 2 END
GO
CREATE TRIGGER ItemsChanged ON Items FOR UPDATE AS INSERT INTO ItemLog SELECT ItemID, 'first' FROM inserted
GO
)sql";

class ModuleText : public qbltest::AnswerTableTest {
protected:
    void SetUp() override { open("modtext", kShop, "Shop"); }
    // The stored text of the object as each reader gives it, each reader's answer joined whole;
    // every reader the version has must agree.
    QString storedText(const char *name) {
        const QString id = QStringLiteral("OBJECT_ID('%1')").arg(QLatin1String(name));
        const QString comments =
            answer(QStringLiteral("SELECT text FROM syscomments WHERE id = %1 ORDER BY colid").arg(id)).join(QString());
        EXPECT_EQ(answer(QStringLiteral("EXEC sp_helptext '%1'").arg(QLatin1String(name))).join(QString()), comments)
            << name;
        if (v9()) {
            const QString sql = QStringLiteral("SELECT definition FROM sys.sql_modules WHERE object_id = %1").arg(id);
            EXPECT_EQ(answer(sql).join(QString()), comments) << name;
        }
        return comments;
    }
};

TEST_P(ModuleText, AlteredModulesKeepTheirTextWithCreateInPlaceOfAlter) {
    struct Case {
        const char *name;
        const char *alter;  // the batch that alters it
        const char *stored; // the text it keeps
    };
    const Case cases[] = {
        {"ItemCount", "-- counts the stock\r\nALTER PROCEDURE ItemCount AS SELECT SUM(Qty) FROM Items /* ALTER */",
         "-- counts the stock\r\nCREATE PROCEDURE ItemCount AS SELECT SUM(Qty) FROM Items /* ALTER */"},
        {"BigItems", "/* lists */  alter   view BigItems AS SELECT ItemID FROM Items WHERE Qty > 1",
         "/* lists */  CREATE   view BigItems AS SELECT ItemID FROM Items WHERE Qty > 1"},
        {"Twice", "Alter Function dbo.Twice (@n int) RETURNS int AS BEGIN RETURN @n + @n + 1 END",
         "CREATE Function dbo.Twice (@n int) RETURNS int AS BEGIN RETURN @n + @n + 1 END"},
        {"ItemsChanged",
         "\r\n\r\nALTER TRIGGER ItemsChanged ON Items FOR UPDATE AS INSERT INTO ItemLog SELECT ItemID, 'second' "
         "FROM inserted",
         "\r\n\r\nCREATE TRIGGER ItemsChanged ON Items FOR UPDATE AS INSERT INTO ItemLog SELECT ItemID, 'second' "
         "FROM inserted"},
    };
    for (const Case &c : cases) {
        run(QString::fromUtf8(c.alter));
        EXPECT_EQ(storedText(c.name), QString::fromUtf8(c.stored)) << c.alter;
    }
    // Each runs as altered.
    expectAnswers({{"EXEC ItemCount", "5"},
                   {"SELECT COUNT(*) FROM BigItems", "1"},
                   {"SELECT dbo.Twice(3)", "7"},
                   {"UPDATE Items SET Qty = 6 SELECT Note FROM ItemLog", "second"}});
}

TEST_P(ModuleText, AlterThroughDynamicSqlIsStoredAsCreate) {
    run(QStringLiteral("EXEC('ALTER PROC ItemCount AS SELECT 42')"));
    EXPECT_EQ(storedText("ItemCount"), QStringLiteral("CREATE PROC ItemCount AS SELECT 42"));
    expectAnswers({{"EXEC ItemCount", "42"}});
}

// An ALTER that fails leaves the text the module had.
TEST_P(ModuleText, FailedAlterKeepsTheText) {
    EXPECT_NE(errorOf(QStringLiteral("ALTER PROCEDURE NoSuchProc AS SELECT 1")), 0);
    EXPECT_NE(errorOf(QStringLiteral("ALTER VIEW ItemCount AS SELECT 1 AS x")), 0);
    EXPECT_EQ(storedText("ItemCount"), QStringLiteral("CREATE PROCEDURE ItemCount AS SELECT COUNT(*) FROM Items\n"));
}

INSTANTIATE_TEST_SUITE_P(AllVersions, ModuleText,
                         ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Rtm, VersionMode::Sql2005Sp2));

} // namespace
