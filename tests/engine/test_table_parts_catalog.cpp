// What the catalog keeps of a table's parts beyond its columns and keys: the order of each index
// key (INDEXKEY_PROPERTY, sys.index_columns), the included columns of a 2005 index, a ROWGUIDCOL
// column (COLUMNPROPERTY, OBJECTPROPERTY, sys.columns, sp_help), a computed column's text in the
// server's form and, on 2005, whether it is PERSISTED, and whether a foreign key or CHECK
// constraint is disabled or not trusted, as WITH NOCHECK, NOCHECK CONSTRAINT and WITH CHECK CHECK
// CONSTRAINT leave it; a column's collation, NOT FOR REPLICATION, the FILLFACTOR and IGNORE_DUP_KEY
// of keys and indexes, a disabled trigger (ALTER TABLE ... DISABLE TRIGGER; 2005's DISABLE and
// ENABLE TRIGGER ... ON, for a view's triggers too), and sp_helpindex's mark of a descending key.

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

// A column's COLLATE, NOT FOR REPLICATION on an identity, a CHECK and a foreign key, and the
// FILLFACTOR and IGNORE_DUP_KEY of keys and indexes are kept as the server shows them: in the
// 2000 catalog, its functions and sp_help, and on 2005 in the sys views.
TEST_P(TablePartsCatalog, CollationReplicationAndIndexOptionsAreKept) {
    expectErrors({
        {"CREATE TABLE Opts (id int IDENTITY (1, 1) NOT FOR REPLICATION NOT NULL, "
         "code varchar(10) COLLATE Latin1_General_CS_AS NOT NULL, name nvarchar(20) NULL, "
         "n int NULL CONSTRAINT CK_Opts_n CHECK NOT FOR REPLICATION (n > 0), "
         "ref int NULL CONSTRAINT FK_Opts_Plain REFERENCES Plain (id) NOT FOR REPLICATION, "
         "CONSTRAINT PK_Opts PRIMARY KEY CLUSTERED (id) WITH FILLFACTOR = 80, "
         "CONSTRAINT CK_Opts_code CHECK (code <> ''))",
         0},
        {"CREATE UNIQUE INDEX IX_Opts_name ON Opts (name) WITH IGNORE_DUP_KEY, FILLFACTOR = 60", 0},
        {"CREATE INDEX IX_Opts_dup ON Opts (n) WITH IGNORE_DUP_KEY", 1916},
        {"CREATE TABLE Bad (c varchar(5) COLLATE 5)", 102},
    });
    expectAnswers({
        {"SELECT name, ISNULL(collation, '-') FROM syscolumns WHERE id = OBJECT_ID('Opts') ORDER BY colid",
         "id|-;code|Latin1_General_CS_AS;name|SQL_Latin1_General_CP1_CI_AS;n|-;ref|-"},
        {"SELECT COLUMNPROPERTY(OBJECT_ID('Opts'), 'id', 'IsIdNotForRepl'), COLUMNPROPERTY(OBJECT_ID('Item'), 'id', "
         "'IsIdNotForRepl')",
         "1|0"},
        {"SELECT name, OBJECTPROPERTY(id, 'CnstIsNotRepl') FROM sysobjects WHERE xtype IN ('C', 'F') ORDER BY name",
         "CK_Opts_code|0;CK_Opts_n|1;FK_Opts_Plain|1"},
        {"SELECT name, OrigFillFactor, status & 1, INDEXPROPERTY(id, name, 'IndexFillFactor') FROM sysindexes "
         "WHERE id = OBJECT_ID('Opts') AND indid BETWEEN 1 AND 254 ORDER BY name",
         "IX_Opts_name|60|1|60;PK_Opts|80|0|80"},
    });
    // ALTER COLUMN takes the collation it names, or the database's
    expectErrors({{"ALTER TABLE Opts ALTER COLUMN name nvarchar(30) COLLATE Latin1_General_BIN NULL", 0},
                  {"ALTER TABLE Opts ALTER COLUMN code varchar(12) NOT NULL", 0}});
    expectAnswers({{"SELECT name, collation FROM syscolumns WHERE id = OBJECT_ID('Opts') AND collation IS NOT NULL "
                    "ORDER BY colid",
                    "code|SQL_Latin1_General_CP1_CI_AS;name|Latin1_General_BIN"}});
    QStringList help;
    for (const ResultSet &rs : run(QStringLiteral("EXEC sp_help 'Opts'")).resultSets)
        help << qbltest::Rows(rs);
    EXPECT_EQ(help.filter(QStringLiteral("Latin1_General_BIN")).size(), 1) << help.join(u'\n').toStdString();
    EXPECT_EQ(help.filter(QStringLiteral("Not_For_Replication")).size(), 2) << help.join(u'\n').toStdString();
    EXPECT_EQ(help.filter(QStringLiteral("ignore duplicate keys")).size(), 1) << help.join(u'\n').toStdString();
    if (!v9())
        return;
    expectErrors(
        {{"ALTER TABLE Opts ADD CONSTRAINT UQ_Opts UNIQUE (code) WITH (IGNORE_DUP_KEY = ON, FILLFACTOR = 70)", 0},
         {"CREATE UNIQUE INDEX IX_Opts_n ON Opts (n) WITH (FILLFACTOR = 50, IGNORE_DUP_KEY = OFF)", 0}});
    expectAnswers({
        {"SELECT name, fill_factor, ignore_dup_key FROM sys.indexes WHERE object_id = OBJECT_ID('Opts') ORDER BY name",
         "IX_Opts_n|50|0;IX_Opts_name|60|1;PK_Opts|80|0;UQ_Opts|70|1"},
        {"SELECT name, collation_name FROM sys.columns WHERE object_id = OBJECT_ID('Opts') ORDER BY column_id",
         "id|NULL;code|SQL_Latin1_General_CP1_CI_AS;name|Latin1_General_BIN;n|NULL;ref|NULL"},
        {"SELECT name, is_not_for_replication FROM sys.check_constraints ORDER BY name", "CK_Opts_code|0;CK_Opts_n|1"},
        {"SELECT name, is_not_for_replication FROM sys.foreign_keys", "FK_Opts_Plain|1"},
        {"SELECT OBJECT_NAME(object_id), name, seed_value, increment_value, is_not_for_replication FROM "
         "sys.identity_columns",
         "Opts|id|1|1|1"},
    });
}

// sp_helpindex, and sp_help with it, mark a descending key column "(-)".
TEST_P(TablePartsCatalog, HelpIndexMarksDescendingKeys) {
    expectAnswers(
        {{"EXEC sp_helpindex 'Item'", "IX_Created|nonclustered located on PRIMARY|Created(-), Qty;"
                                      "PK_Item|clustered, unique, primary key located on PRIMARY|id, part(-)"}});
    QStringList help;
    for (const ResultSet &rs : run(QStringLiteral("EXEC sp_help 'Item'")).resultSets)
        help << qbltest::Rows(rs);
    EXPECT_EQ(help.filter(QStringLiteral("|id, part(-)")).size(), 2) << help.join(u'\n').toStdString();
}

// A disabled trigger shows as disabled in OBJECTPROPERTY and, on 2005, in sys.triggers.
TEST_P(TablePartsCatalog, DisabledTriggerShowsDisabled) {
    expectErrors({{"CREATE TRIGGER trPlain ON Plain FOR INSERT AS SET NOCOUNT ON", 0},
                  {"CREATE TRIGGER trPlain2 ON Plain FOR DELETE AS SET NOCOUNT ON", 0},
                  {"ALTER TABLE Plain DISABLE TRIGGER trPlain", 0}});
    expectAnswers({{"SELECT name, OBJECTPROPERTY(id, 'ExecIsTriggerDisabled') FROM sysobjects WHERE xtype = 'TR' "
                    "ORDER BY name",
                    "trPlain|1;trPlain2|0"}});
    if (v9())
        expectAnswers({{"SELECT name, is_disabled FROM sys.triggers ORDER BY name", "trPlain|1;trPlain2|0"}});
}

// DISABLE and ENABLE TRIGGER ... ON came with 2005: they set what ALTER TABLE ... DISABLE TRIGGER
// sets, for the triggers of a table and of a view, and a name the object lacks changes none of the
// list. On 2000 there is no such statement, and a view's trigger cannot be disabled at all.
TEST_P(TablePartsCatalog, DisableTriggerStatement) {
    expectErrors({{"CREATE TRIGGER trPlain ON Plain FOR INSERT AS INSERT INTO Child (n) SELECT id FROM inserted", 0},
                  {"CREATE TRIGGER trPlain2 ON Plain FOR DELETE AS SET NOCOUNT ON", 0},
                  {"CREATE VIEW vPlain AS SELECT id, g FROM Plain", 0},
                  {"CREATE TRIGGER trvPlain ON vPlain INSTEAD OF INSERT AS "
                   "INSERT INTO Plain (id) SELECT id + 100 FROM inserted",
                   0}});
    const QString state = QStringLiteral("SELECT name, OBJECTPROPERTY(id, 'ExecIsTriggerDisabled') FROM sysobjects "
                                         "WHERE xtype = 'TR' ORDER BY name");
    if (!v9()) {
        expectErrors({{"DISABLE TRIGGER trPlain ON Plain", 156},
                      {"SELECT 1\nDISABLE TRIGGER trPlain ON Plain", 156},
                      {"ENABLE TRIGGER ALL ON Plain", 156},
                      {"ALTER TABLE vPlain DISABLE TRIGGER trvPlain", 208}});
        EXPECT_EQ(answer(state).join(u';'), QStringLiteral("trPlain|0;trPlain2|0;trvPlain|0"));
        return;
    }
    struct Step {
        const char *sql;
        int error;
        const char *after; // the triggers' disabled state after it
    };
    const Step steps[] = {
        {"DISABLE TRIGGER trPlain ON Plain", 0, "trPlain|1;trPlain2|0;trvPlain|0"},
        {"DISABLE TRIGGER [dbo].[trvPlain] ON [dbo].[vPlain];", 0, "trPlain|1;trPlain2|0;trvPlain|1"},
        {"ENABLE TRIGGER trPlain ON dbo.Plain", 0, "trPlain|0;trPlain2|0;trvPlain|1"},
        {"ENABLE TRIGGER ALL ON vPlain", 0, "trPlain|0;trPlain2|0;trvPlain|0"},
        {"DISABLE TRIGGER trPlain, trPlain2 ON Plain", 0, "trPlain|1;trPlain2|1;trvPlain|0"},
        {"ENABLE TRIGGER ALL ON Plain", 0, "trPlain|0;trPlain2|0;trvPlain|0"},
        {"DISABLE TRIGGER ALL ON Plain", 0, "trPlain|1;trPlain2|1;trvPlain|0"},
        {"ENABLE TRIGGER trPlain2, trPlain ON Plain", 0, "trPlain|0;trPlain2|0;trvPlain|0"},
        {"SELECT 1; DISABLE TRIGGER trvPlain ON vPlain", 0, "trPlain|0;trPlain2|0;trvPlain|1"},
        {"IF 1 = 1 ENABLE TRIGGER trvPlain ON vPlain ELSE DISABLE TRIGGER trPlain ON Plain", 0,
         "trPlain|0;trPlain2|0;trvPlain|0"},
        // a name the object lacks (one of another object's, one not there at all), an object not there
        {"DISABLE TRIGGER trPlain, nope ON Plain", 1088, "trPlain|0;trPlain2|0;trvPlain|0"},
        {"DISABLE TRIGGER trvPlain ON Plain", 1088, "trPlain|0;trPlain2|0;trvPlain|0"},
        {"DISABLE TRIGGER guest.trPlain ON Plain", 1088, "trPlain|0;trPlain2|0;trvPlain|0"},
        {"DISABLE TRIGGER trPlain ON nope", 1088, "trPlain|0;trPlain2|0;trvPlain|0"},
        {"DISABLE TRIGGER ALL ON nope", 1088, "trPlain|0;trPlain2|0;trvPlain|0"},
        // a transaction rolled back takes it back
        {"BEGIN TRAN; DISABLE TRIGGER trPlain ON Plain; ROLLBACK", 0, "trPlain|0;trPlain2|0;trvPlain|0"},
        // DDL triggers are not kept
        {"DISABLE TRIGGER trPlain ON DATABASE", 40517, "trPlain|0;trPlain2|0;trvPlain|0"},
        {"ENABLE TRIGGER ALL ON ALL SERVER", 40517, "trPlain|0;trPlain2|0;trvPlain|0"},
        {"DISABLE TRIGGER ON Plain", 156, "trPlain|0;trPlain2|0;trvPlain|0"},
        {"DISABLE TRIGGER trPlain ON Plain x", 102, "trPlain|0;trPlain2|0;trvPlain|0"},
    };
    for (const Step &step : steps) {
        EXPECT_EQ(errorOf(QString::fromUtf8(step.sql)), step.error) << step.sql;
        EXPECT_EQ(answer(state).join(u';'), QString::fromUtf8(step.after)) << step.sql;
    }
    ExecResult out;
    Error err;
    EXPECT_FALSE(s->execute(QStringLiteral("DISABLE TRIGGER trvPlain, [no pe] ON vPlain"), out, err));
    EXPECT_EQ(
        err.message,
        QStringLiteral("Cannot find the object \"no pe\" because it does not exist or you do not have permissions."));
    expectErrors({{"DISABLE TRIGGER trvPlain ON vPlain", 0}});
    expectAnswers({{"SELECT name, is_disabled FROM sys.triggers ORDER BY name", "trPlain|0;trPlain2|0;trvPlain|1"}});
    // a disabled trigger does not fire, an enabled one does again
    run(QStringLiteral("DISABLE TRIGGER trPlain ON Plain INSERT INTO Plain (id) VALUES (1)"));
    run(QStringLiteral("ENABLE TRIGGER trvPlain ON vPlain INSERT INTO vPlain (id) VALUES (2)"));
    expectAnswers({{"SELECT id FROM Plain ORDER BY id", "1;102"}, {"SELECT n FROM Child WHERE n > 0", ""}});
    run(QStringLiteral("ENABLE TRIGGER trPlain ON Plain INSERT INTO Plain (id) VALUES (3)"));
    expectAnswers({{"SELECT n FROM Child WHERE n > 0", "3"}});
}

INSTANTIATE_TEST_SUITE_P(AllVersions, TablePartsCatalog,
                         ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Rtm, VersionMode::Sql2005Sp2));

} // namespace
