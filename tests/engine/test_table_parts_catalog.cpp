// What the catalog keeps of a table's parts beyond its columns and keys: the order of each index
// key (INDEXKEY_PROPERTY, sys.index_columns), the included columns of a 2005 index, a ROWGUIDCOL
// column (COLUMNPROPERTY, OBJECTPROPERTY, sys.columns, sp_help), a computed column's text in the
// server's form and, on 2005, whether it is PERSISTED, and whether a foreign key or CHECK
// constraint is disabled or not trusted, as WITH NOCHECK, NOCHECK CONSTRAINT and WITH CHECK CHECK
// CONSTRAINT leave it.

#include <gtest/gtest.h>

#include "support/EngineFixture.h"
#include "test_answer_support.h"

using namespace qbl::engine;

namespace {

const char *kScript = R"sql(CREATE DATABASE Parts
GO
USE Parts
GO
CREATE TABLE Item (id int NOT NULL, part int NOT NULL, Qty int NOT NULL, Price money NOT NULL,
    Created datetime NULL, rg uniqueidentifier ROWGUIDCOL NOT NULL DEFAULT (newid()),
    Total AS (qty * PRICE + 1),
    CONSTRAINT PK_Item PRIMARY KEY (id, part DESC))
CREATE INDEX IX_Created ON Item (Created DESC, Qty)
CREATE TABLE Plain (id int NOT NULL PRIMARY KEY, g uniqueidentifier NULL)
CREATE TABLE Child (id int NULL, part int NULL, n int NULL)
INSERT INTO Item (id, part, Qty, Price) VALUES (1, 1, 2, 3)
INSERT INTO Child VALUES (9, 9, -1)
GO
)sql";

class TablePartsCatalog : public qbltest::AnswerTableTest {
protected:
    void SetUp() override { open("parts", kScript, "Parts"); }
};

// DESC is kept per key column, of an index and of a key constraint.
TEST_P(TablePartsCatalog, KeyOrderIsKept) {
    expectAnswers({
        {"SELECT i.name, k.keyno, INDEXKEY_PROPERTY(k.id, k.indid, k.keyno, 'IsDescending') FROM sysindexes i "
         "INNER JOIN sysindexkeys k ON k.id = i.id AND k.indid = i.indid WHERE i.id = OBJECT_ID('Item') "
         "ORDER BY i.name, k.keyno",
         "IX_Created|1|1;IX_Created|2|0;PK_Item|1|0;PK_Item|2|1"},
    });
    if (v9())
        expectAnswers({{"SELECT i.name, ic.key_ordinal, ic.is_descending_key, ic.is_included_column FROM "
                        "sys.index_columns ic INNER JOIN sys.indexes i ON i.object_id = ic.object_id AND "
                        "i.index_id = ic.index_id WHERE ic.object_id = OBJECT_ID('Item') ORDER BY i.name, "
                        "ic.index_column_id",
                        "IX_Created|1|1|0;IX_Created|2|0|0;PK_Item|1|0|0;PK_Item|2|1|0"}});
    // dropping the index drops what it kept
    run(QStringLiteral("DROP INDEX Item.IX_Created CREATE INDEX IX_Created ON Item (Created, Qty)"));
    expectAnswers({{"SELECT INDEXKEY_PROPERTY(OBJECT_ID('Item'), INDEXPROPERTY(OBJECT_ID('Item'), 'IX_Created', "
                    "'IndexID'), 1, 'IsDescending')",
                    "0"}});
}

// INCLUDE came with 2005: its columns are in sys.index_columns, after the keys, and not in
// sysindexkeys.
TEST_P(TablePartsCatalog, IncludedColumnsAreKept) {
    const char *create = "CREATE INDEX IX_Qty ON Item (Qty) INCLUDE (Price, Created)";
    if (!v9()) {
        expectErrors({{create, 102}});
        return;
    }
    expectErrors({{create, 0}, {"CREATE INDEX IX_Bad ON Item (Qty) INCLUDE (Nope)", 1911}});
    expectAnswers({
        {"SELECT c.name, ic.index_column_id, ic.key_ordinal, ic.is_included_column FROM sys.index_columns ic "
         "INNER JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id WHERE "
         "ic.object_id = OBJECT_ID('Item') AND ic.index_id = INDEXPROPERTY(OBJECT_ID('Item'), 'IX_Qty', 'IndexID') "
         "ORDER BY ic.index_column_id",
         "Qty|1|1|0;Price|2|0|1;Created|3|0|1"},
        {"SELECT COUNT(*) FROM sysindexkeys WHERE id = OBJECT_ID('Item') AND indid = INDEXPROPERTY(OBJECT_ID('Item'), "
         "'IX_Qty', 'IndexID')",
         "1"},
    });
}

TEST_P(TablePartsCatalog, RowGuidColIsKept) {
    expectAnswers({
        {"SELECT COLUMNPROPERTY(OBJECT_ID('Item'), 'rg', 'IsRowGuidCol'), COLUMNPROPERTY(OBJECT_ID('Item'), 'id', "
         "'IsRowGuidCol'), OBJECTPROPERTY(OBJECT_ID('Item'), 'TableHasRowGuidCol'), "
         "OBJECTPROPERTY(OBJECT_ID('Plain'), 'TableHasRowGuidCol')",
         "1|0|1|0"},
    });
    if (v9())
        expectAnswers({{"SELECT name FROM sys.columns WHERE is_rowguidcol = 1", "rg"}});
    QStringList help;
    for (const ResultSet &rs : run(QStringLiteral("EXEC sp_help 'Item'")).resultSets)
        help << qbltest::Rows(rs);
    EXPECT_TRUE(help.contains(QStringLiteral("rg"))) << help.join(u'\n').toStdString();
}

// The computed column's text is written out in the server's form, as a CHECK constraint's is,
// and the column still computes from it.
TEST_P(TablePartsCatalog, ComputedColumnTextInTheServersForm) {
    expectAnswers({
        {"SELECT text FROM syscomments WHERE id = OBJECT_ID('Item') AND number = COLUMNPROPERTY(OBJECT_ID('Item'), "
         "'Total', 'ColumnId')",
         v9() ? "([Qty]*[Price]+(1))" : "([Qty] * [Price] + 1)"},
        {"SELECT Total FROM Item", "7.0000"},
    });
    if (v9()) {
        expectErrors({{"ALTER TABLE Plain ADD Twice AS (id * 2) PERSISTED", 0}});
        expectAnswers({{"SELECT name, definition, is_persisted FROM sys.computed_columns ORDER BY name",
                        "Total|([Qty]*[Price]+(1))|0;Twice|([id]*(2))|1"}});
    }
}

// WITH NOCHECK leaves a constraint checked for new rows but not trusted; NOCHECK CONSTRAINT
// disables it; CHECK CONSTRAINT enables it, trusted again only WITH CHECK, which checks the rows.
TEST_P(TablePartsCatalog, DisabledAndUntrustedConstraints) {
    const char *state = "SELECT name, OBJECTPROPERTY(id, 'CnstIsNotTrusted'), OBJECTPROPERTY(id, 'CnstIsDisabled') "
                        "FROM sysobjects WHERE xtype IN ('F', 'C') ORDER BY name";
    expectErrors({
        {"ALTER TABLE Child ADD CONSTRAINT FK_Child FOREIGN KEY (id, part) REFERENCES Item (id, part)", 547},
        {"ALTER TABLE Child ADD CONSTRAINT CK_Child CHECK (n >= 0)", 547},
        {"ALTER TABLE Child WITH NOCHECK ADD CONSTRAINT FK_Child FOREIGN KEY (id, part) REFERENCES Item (id, part)", 0},
        {"ALTER TABLE Child WITH NOCHECK ADD CONSTRAINT CK_Child CHECK (n >= 0)", 0},
    });
    expectAnswers({{state, "CK_Child|1|0;FK_Child|1|0"}});
    // not trusted, but checked
    expectErrors({{"INSERT INTO Child VALUES (1, 1, -5)", 547}, {"INSERT INTO Child VALUES (8, 8, 5)", 547}});
    expectErrors({{"ALTER TABLE Child NOCHECK CONSTRAINT FK_Child", 0}, {"INSERT INTO Child VALUES (8, 8, 5)", 0}});
    expectAnswers({{state, "CK_Child|1|0;FK_Child|1|1"}});
    expectErrors(
        {{"ALTER TABLE Child CHECK CONSTRAINT FK_Child", 0}, {"ALTER TABLE Child NOCHECK CONSTRAINT Nope", 4917}});
    expectAnswers({{state, "CK_Child|1|0;FK_Child|1|0"}});
    // WITH CHECK refuses while rows break the constraint, and trusts it once none does
    expectErrors({
        {"ALTER TABLE Child WITH CHECK CHECK CONSTRAINT FK_Child", 547},
        {"ALTER TABLE Child WITH CHECK CHECK CONSTRAINT CK_Child", 547},
        {"DELETE FROM Child WHERE id <> 1 OR n < 0", 0},
        {"ALTER TABLE Child WITH CHECK CHECK CONSTRAINT ALL", 0},
    });
    expectAnswers({{state, "CK_Child|0|0;FK_Child|0|0"}});
    if (v9())
        expectAnswers({
            {"SELECT name, is_disabled, is_not_trusted FROM sys.foreign_keys", "FK_Child|0|0"},
            {"ALTER TABLE Child NOCHECK CONSTRAINT CK_Child SELECT name, is_disabled, is_not_trusted FROM "
             "sys.check_constraints",
             "CK_Child|1|1"},
        });
}

INSTANTIATE_TEST_SUITE_P(AllVersions, TablePartsCatalog,
                         ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Rtm, VersionMode::Sql2005Sp2));

} // namespace
