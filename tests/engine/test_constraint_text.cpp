// CHECK constraints and defaults are stored in the server's own form, not as typed: a table of
// typed texts and the text each version stores, the catalog views that show it, and two tables
// made from scripts that differ only in spacing, keyword case and brackets storing the same text;
// and stored texts stored again staying the same.

#include <gtest/gtest.h>

#include "engine/internal/ConstraintText.h"
#include "support/EngineFixture.h"
#include "test_answer_support.h"

using namespace qbl::engine;

namespace {

struct TextCase {
    const char *typed;
    const char *v8; // stored by SQL Server 2000
    const char *v9; // stored by SQL Server 2005
};

const QStringList kColumns = {QStringLiteral("amount"), QStringLiteral("Code"), QStringLiteral("odd]name")};

TEST(ConstraintText, CheckTextsAsEachVersionStoresThem) {
    const TextCase cases[] = {
        {"(amount >= 0)", "([amount] >= 0)", "([amount]>=(0))"},
        {"([AMOUNT]>=0)", "([amount] >= 0)", "([amount]>=(0))"},
        {"  ( ( amount  >=  0 ) )  ", "([amount] >= 0)", "([amount]>=(0))"},
        {"amount >= (0)", "([amount] >= 0)", "([amount]>=(0))"},
        {"amount > -1 AND code IS NOT NULL", "([amount] > -1 and [Code] is not null)",
         "([amount]>(-1) AND [Code] IS NOT NULL)"},
        {"code like 'A%' or code = N'b'", "([Code] like 'A%' or [Code] = N'b')", "([Code] like 'A%' OR [Code]=N'b')"},
        {"code IN ('x', 'y')", "([Code] in ('x','y'))", "([Code] IN ('x','y'))"},
        {"len(code) > 0", "(len([Code]) > 0)", "(len([Code])>(0))"},
        {"NOT (amount < 10.5)", "(not ([amount] < 10.5))", "(NOT ([amount]<(10.5)))"},
        {"[odd]]name] <> amount * 2", "([odd]]name] <> [amount] * 2)", "([odd]]name]<>[amount]*(2))"},
        {"CONVERT(varchar(10), amount) <> ''", "(CONVERT(varchar(10),[amount]) <> '')",
         "(CONVERT(varchar(10),[amount])<>'')"},
        {"other = 1", "(other = 1)", "(other=(1))"}, // not a column: left as typed
    };
    for (const TextCase &c : cases) {
        EXPECT_EQ(storedConstraintText(QString::fromUtf8(c.typed), VersionMode::Sql2000, kColumns),
                  QString::fromUtf8(c.v8))
            << c.typed;
        EXPECT_EQ(storedConstraintText(QString::fromUtf8(c.typed), VersionMode::Sql2005Sp2, kColumns),
                  QString::fromUtf8(c.v9))
            << c.typed;
        // the stored form stores as itself
        EXPECT_EQ(storedConstraintText(QString::fromUtf8(c.v9), VersionMode::Sql2005Sp2, kColumns),
                  QString::fromUtf8(c.v9));
        EXPECT_EQ(storedConstraintText(QString::fromUtf8(c.v8), VersionMode::Sql2000, kColumns),
                  QString::fromUtf8(c.v8));
    }
}

TEST(ConstraintText, DefaultTextsAsEachVersionStoresThem) {
    const TextCase cases[] = {
        {"0", "(0)", "((0))"},
        {"(-1)", "(-1)", "((-1))"},
        {"'n/a'", "('n/a')", "('n/a')"},
        {"GETDATE()", "(getdate())", "(getdate())"},
        {"((getdate()))", "(getdate())", "(getdate())"},
        {"NULL", "(null)", "(NULL)"},
        {"0x00", "(0x00)", "((0x00))"},
    };
    for (const TextCase &c : cases) {
        EXPECT_EQ(storedConstraintText(QString::fromUtf8(c.typed), VersionMode::Sql2000), QString::fromUtf8(c.v8))
            << c.typed;
        EXPECT_EQ(storedConstraintText(QString::fromUtf8(c.typed), VersionMode::Sql2005Rtm), QString::fromUtf8(c.v9))
            << c.typed;
    }
}

// A stored text stored again (as a CREATE script re-creates a table from it) gives the same text,
// in both versions, whatever form it was typed in: checks and computed columns with the table's
// columns, defaults without.
TEST(ConstraintText, StoredTextsStoreAsThemselves) {
    const char *checks[] = {
        "v BETWEEN 0 AND 10",
        "amount NOT BETWEEN -1 AND (10)",
        "amount BETWEEN (0) AND ((10))",
        "CASE 1 WHEN amount THEN 2 ELSE -3 END = 2",
        "CASE (amount) WHEN (1) THEN (2) END > 0",
        "code LIKE 'a%' ESCAPE '!' OR code LIKE ('b%')",
        "amount = ((amount))",
        "amount >= ((0))",
        "amount - -1 > - -amount",
        "-amount < 0 AND -(amount) < -(1)",
        "~amount <> 0",
        "amount IN (1) OR amount IN ((2), -3)",
        "NOT -amount > 0",
        "len((code)) > (0)",
        "CONVERT(decimal(10, 2), -(amount)) * (2) > 0",
    };
    const char *defaults[] = {"-(1)", "- 1", "-(-1)", "(-(1))", "((0))", "(0) + (1)", "-getdate()", "+1"};
    for (const VersionMode mode : {VersionMode::Sql2000, VersionMode::Sql2005Sp2}) {
        const auto expectFixed = [&](const char *typed, const QStringList &columns) {
            const QString text1 = storedConstraintText(QString::fromUtf8(typed), mode, columns);
            const QString text2 = storedConstraintText(text1, mode, columns);
            EXPECT_EQ(text2, text1) << typed << (mode == VersionMode::Sql2000 ? " (2000)" : " (2005)");
            EXPECT_EQ(storedConstraintText(text2, mode, columns), text2) << typed;
            // what is stored still reads as the same tokens: no "--" comment out of two minus signs
            EXPECT_FALSE(text1.contains(QStringLiteral("--"))) << text1.toStdString();
        };
        for (const char *c : checks)
            expectFixed(c, {QStringLiteral("v"), QStringLiteral("amount"), QStringLiteral("code")});
        for (const char *d : defaults)
            expectFixed(d, {});
    }
}

class StoredConstraints : public qbltest::AnswerTableTest {
protected:
    void SetUp() override {
        open("cktext",
             "CREATE DATABASE Ck\nGO\nUSE Ck\nGO\n"
             "CREATE TABLE A (amount money NULL CONSTRAINT CK_A CHECK (amount >= 0), "
             "code varchar(5) NULL CONSTRAINT DF_A DEFAULT 0)\n"
             "CREATE TABLE B ([amount] money NULL CONSTRAINT CK_B CHECK ( ( [AMOUNT]>=0 ) ), "
             "code varchar(5) NULL CONSTRAINT DF_B DEFAULT (0))\nGO\n",
             "Ck");
    }
};

// Every catalog view shows the stored form, and the two spellings store the same text; the
// stored text is what the server enforces.
TEST_P(StoredConstraints, CatalogShowsTheStoredText) {
    const char *check = v9() ? "([amount]>=(0))" : "([amount] >= 0)";
    const char *dflt = v9() ? "((0))" : "(0)";
    const QString both = QStringLiteral("%1;%1").arg(QString::fromUtf8(check));
    EXPECT_EQ(answer(QStringLiteral("SELECT c.text FROM syscomments c INNER JOIN sysobjects o ON o.id = c.id "
                                    "WHERE o.xtype = 'C' ORDER BY o.name"))
                  .join(u';'),
              both);
    EXPECT_EQ(answer(QStringLiteral("SELECT CHECK_CLAUSE FROM INFORMATION_SCHEMA.CHECK_CONSTRAINTS "
                                    "ORDER BY CONSTRAINT_NAME"))
                  .join(u';'),
              both);
    EXPECT_EQ(answer(QStringLiteral("SELECT c.text FROM syscomments c INNER JOIN sysobjects o ON o.id = c.id "
                                    "WHERE o.xtype = 'D' ORDER BY o.name"))
                  .join(u';'),
              QStringLiteral("%1;%1").arg(QString::fromUtf8(dflt)));
    if (v9()) {
        expectAnswers({
            {"SELECT definition FROM sys.check_constraints ORDER BY name", "([amount]>=(0));([amount]>=(0))"},
            {"SELECT definition FROM sys.default_constraints ORDER BY name", "((0));((0))"},
        });
    }
    expectErrors({{"INSERT INTO A (amount) VALUES (-1)", 547}, {"INSERT INTO B (amount) VALUES (1)", 0}});
    expectAnswers({{"INSERT INTO A (amount) VALUES (2) SELECT code FROM A", "0"}});
}

// A table re-created from its stored texts, as a CREATE script writes them, stores the same
// texts again: the table and its copy compare identical.
TEST_P(StoredConstraints, TableRebuiltFromItsTextsStoresTheSameTexts) {
    const auto texts = [&](const char *table) {
        return answer(QStringLiteral("SELECT c.text FROM syscomments c INNER JOIN sysobjects o ON o.id = c.id "
                                     "WHERE o.id = OBJECT_ID('%1') OR o.parent_obj = OBJECT_ID('%1') "
                                     "ORDER BY o.xtype, c.number")
                          .arg(QString::fromLatin1(table)));
    };
    run(QStringLiteral("CREATE TABLE R0 (v int NULL CHECK (v BETWEEN 0 AND 10), d int NULL DEFAULT -(1), "
                       "c AS (-(v) * (-(2))), e AS (CASE 1 WHEN v THEN 2 END))"));
    QStringList stored = texts("R0");
    ASSERT_EQ(stored.size(), 4);
    for (const char *copy : {"R1", "R2"}) {
        run(QStringLiteral("CREATE TABLE %1 (v int NULL CHECK %2, d int NULL DEFAULT %3, c AS %4, e AS %5)")
                .arg(QString::fromLatin1(copy), stored[0], stored[1], stored[2], stored[3]));
        EXPECT_EQ(texts(copy), stored) << copy;
        stored = texts(copy);
    }
}

INSTANTIATE_TEST_SUITE_P(AllVersions, StoredConstraints,
                         ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Rtm, VersionMode::Sql2005Sp2));

} // namespace
