// How the embedded server lays user tables out in SQLite: a table whose clustered primary key is
// one integer column keeps that column as SQLite's rowid (rows in key order, no separate key
// index); every other table keeps a unique index per key. The layout must change nothing a
// client sees: each table row below is a statement and the answer SQL Server gives, run in each
// version mode, next to checks of the SQLite schema itself.

#include "test_answer_support.h"

#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace {

using qbl::engine::VersionMode;
using Case = qbltest::AnswerCase;

const char *const kStore = R"sql(
CREATE DATABASE Store
GO
USE Store
GO
CREATE TABLE Plain (Id int NOT NULL PRIMARY KEY, Name varchar(20) NULL)
CREATE TABLE Wide (Id bigint NOT NULL, Name varchar(20) NULL, CONSTRAINT PK_Wide PRIMARY KEY CLUSTERED (Id))
CREATE TABLE Small (Id smallint PRIMARY KEY, Code tinyint NULL)
CREATE TABLE Tiny (Id tinyint NOT NULL PRIMARY KEY)
CREATE TABLE Counted (Id int IDENTITY(1,1) PRIMARY KEY, Name varchar(20) NULL)
CREATE TABLE Loose (Id int NOT NULL PRIMARY KEY NONCLUSTERED, Name varchar(20) NULL)
CREATE TABLE Pair (A int NOT NULL, B int NOT NULL, CONSTRAINT PK_Pair PRIMARY KEY (A, B))
CREATE TABLE Named (Code varchar(10) NOT NULL PRIMARY KEY)
CREATE TABLE Later (Id int NOT NULL, Name varchar(20) NULL)
CREATE TABLE Audit (Note varchar(40))
GO
INSERT INTO Plain VALUES (3, 'c')
INSERT INTO Plain VALUES (1, 'a')
INSERT INTO Plain VALUES (2, 'b')
INSERT INTO Wide VALUES (9000000000, 'big')
INSERT INTO Small VALUES (-5, 7)
INSERT INTO Later VALUES (2, 'two')
INSERT INTO Later VALUES (1, 'one')
GO
CREATE TRIGGER Plain_Audit ON Plain AFTER UPDATE AS
INSERT INTO Audit SELECT 'moved ' + CAST(d.Id AS varchar(10)) + ' to ' + CAST(i.Id AS varchar(10))
FROM deleted d, inserted i
GO
)sql";

class TableStorage : public qbltest::AnswerTableTest {
protected:
    void SetUp() override { open("tablestorage", kStore, "Store"); }

    // The database file of Store, opened beside the server.
    sqlite3 *openFile() {
        const QStringList file = answer("SELECT filename FROM master.dbo.sysdatabases WHERE name = 'Store'");
        sqlite3 *db = nullptr;
        EXPECT_EQ(file.size(), 1);
        EXPECT_EQ(sqlite3_open(file.value(0).toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        return db;
    }
    // One text value of a query on the file; "" when it has no row.
    static QString scalar(sqlite3 *db, const QString &sql) {
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK) << sql.toStdString();
        QString out;
        if (sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }
    // Store taken offline and online again, so that the server opens its file anew; s is a new
    // session on it.
    void reopen() {
        s.reset();
        auto master = fx->connect(QStringLiteral("master"));
        ASSERT_TRUE(master);
        qbl::engine::ExecResult out;
        qbl::engine::Error err;
        for (const char *state : {"OFFLINE", "ONLINE"})
            ASSERT_TRUE(master->execute(QStringLiteral("ALTER DATABASE Store SET ") + QLatin1String(state), out, err))
                << err.message.toStdString();
        s = fx->connect(QStringLiteral("Store"));
        ASSERT_TRUE(s);
    }
    // How table sits in SQLite: "rowid KEY" when its column KEY is the rowid, else "indexes N"
    // with the number of indexes SQLite keeps for it.
    QString layout(const char *table) {
        const QString u = QStringLiteral("u") + answer(QStringLiteral("SELECT OBJECT_ID('%1')").arg(table)).value(0);
        sqlite3 *db = openFile();
        const QString key = scalar(db, QStringLiteral("SELECT name FROM pragma_table_info('%1') WHERE pk = 1 AND "
                                                      "type = 'INTEGER'")
                                           .arg(u));
        const QString indexes = scalar(db, QStringLiteral("SELECT COUNT(*) FROM pragma_index_list('%1')").arg(u));
        sqlite3_close(db);
        return key.isEmpty() ? QStringLiteral("indexes ") + indexes
                             : QStringLiteral("rowid %1, indexes %2").arg(key, indexes);
    }
};

TEST_P(TableStorage, ClusteredIntegerKeysAreTheRowid) {
    const std::vector<std::pair<const char *, const char *>> layouts = {
        {"Plain", "rowid Id, indexes 0"},
        {"Wide", "rowid Id, indexes 0"},
        {"Small", "rowid Id, indexes 0"},
        {"Tiny", "rowid Id, indexes 0"},
        {"Counted", "rowid Id, indexes 0"},
        {"Loose", "indexes 1"},
        {"Pair", "indexes 1"},
        {"Named", "indexes 1"},
        {"Later", "indexes 0"},
    };
    for (const auto &[table, expected] : layouts)
        EXPECT_EQ(layout(table), QString::fromUtf8(expected)) << table;
}

TEST_P(TableStorage, CatalogShowsTheKeyAsBefore) {
    expectAnswers({
        {"EXEC sp_helpindex 'Wide'", "PK_Wide|clustered, unique, primary key located on PRIMARY|Id"},
        {"SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE TABLE_NAME = "
         "'Wide'",
         "PK_Wide|PRIMARY KEY"},
        {"SELECT c.name FROM sysindexkeys k INNER JOIN syscolumns c ON c.id = k.id AND c.colid = k.colid WHERE "
         "k.id = OBJECT_ID('Wide') AND k.indid = 1",
         "Id"},
        {"SELECT rows FROM sysindexes WHERE id = OBJECT_ID('Plain') AND indid = 1", "3"},
    });
    // the key's generated name, whatever its number
    const QStringList plain = answer("SELECT name, indid, status & 2066, keycnt FROM sysindexes WHERE id = "
                                     "OBJECT_ID('Plain') AND indid BETWEEN 1 AND 250");
    ASSERT_EQ(plain.size(), 1);
    EXPECT_TRUE(plain.first().startsWith(QStringLiteral("PK__Plain__"))) << plain.first().toStdString();
    EXPECT_TRUE(plain.first().endsWith(QStringLiteral("|1|2066|1"))) << plain.first().toStdString();
}

TEST_P(TableStorage, KeyRulesAndErrorsStay) {
    expectErrors({
        {"INSERT INTO Plain VALUES (1, 'again')", 2627},
        {"INSERT INTO Plain VALUES (NULL, 'none')", 515},
        {"INSERT INTO Plain (Name) VALUES ('none')", 515},
        {"UPDATE Plain SET Id = NULL WHERE Id = 1", 515},
        {"UPDATE Plain SET Id = 2 WHERE Id = 1", 2627},
        {"INSERT INTO Plain VALUES ('x', 'text')", 245},
        {"SET IDENTITY_INSERT Counted ON INSERT INTO Counted (Id, Name) VALUES (1, 'x') INSERT INTO Counted (Id, "
         "Name) VALUES (1, 'y')",
         2627},
    });
    expectAnswers({
        {"SELECT Id, Name FROM Plain", "1|a;2|b;3|c"}, // nothing of the failed statements stayed
        {"SELECT Id FROM Small WHERE Id = -5", "-5"},
        {"SELECT Id FROM Wide WHERE Id > 8999999999", "9000000000"},
    });
}

TEST_P(TableStorage, KeyColumnsKeepTheirTypes) {
    ASSERT_EQ(errorOf("CREATE VIEW WideView AS SELECT Id, Name FROM Wide"), 0);
    ASSERT_EQ(errorOf("SELECT Id INTO TinyCopy FROM Tiny SELECT w.Id AS WideId, s.Id AS SmallId INTO Joined FROM "
                      "Wide w, Small s"),
              0);
    expectAnswers({
        {"SELECT c.name, t.name FROM syscolumns c INNER JOIN systypes t ON t.xusertype = c.xusertype WHERE c.id IN "
         "(OBJECT_ID('WideView'), OBJECT_ID('TinyCopy'), OBJECT_ID('Joined')) ORDER BY c.id, c.colid",
         "Id|bigint;Name|varchar;Id|tinyint;WideId|bigint;SmallId|smallint"},
    });
    const qbl::engine::ExecResult out = run("SELECT p.Id, w.Id, s.Id FROM Plain p, Wide w, Small s WHERE p.Id = 1");
    ASSERT_EQ(out.resultSets.size(), 1);
    QStringList types;
    for (const qbl::engine::ColumnInfo &c : out.resultSets.first().columns)
        types << c.typeName + (c.nullable ? QStringLiteral(" null") : QString());
    EXPECT_EQ(types.join(u','), QStringLiteral("int,bigint,smallint"));
    qbl::engine::ExecResult cursorOut;
    qbl::engine::Error err;
    auto cursor = s->openCursor(QStringLiteral("SELECT Id, Name FROM Wide ORDER BY Id"), cursorOut, err);
    ASSERT_TRUE(cursor) << err.message.toStdString();
    ASSERT_EQ(cursor->columns().size(), 2);
    EXPECT_EQ(cursor->columns().first().typeName, QStringLiteral("bigint"));
}

TEST_P(TableStorage, IdentityTriggersCursorsAndKeyChangesRun) {
    expectAnswers({
        {"INSERT INTO Counted (Name) VALUES ('one') INSERT INTO Counted (Name) VALUES ('two') SELECT "
         "CAST(@@IDENTITY AS int)",
         "2"},
        {"SELECT Id, Name FROM Counted", "1|one;2|two"},
        {"UPDATE Plain SET Id = 10 WHERE Id = 1 SELECT Note FROM Audit", "moved 1 to 10"},
        {"SELECT Id FROM Plain", "2;3;10"},
        {"UPDATE p SET Name = 'B' FROM Plain p INNER JOIN Small s ON s.Code + 3 = p.Id + 8 SELECT Name FROM Plain "
         "WHERE Id = 2",
         "B"},
        {"DELETE p FROM Plain p WHERE p.Id = 3 SELECT COUNT(*) FROM Plain", "2"},
        {"DECLARE @id int, @all varchar(40) SET @all = '' DECLARE c CURSOR FOR SELECT Id FROM Plain ORDER BY Id "
         "DESC OPEN c FETCH NEXT FROM c INTO @id WHILE @@FETCH_STATUS = 0 BEGIN SET @all = @all + CAST(@id AS "
         "varchar(10)) + ',' FETCH NEXT FROM c INTO @id END CLOSE c DEALLOCATE c SELECT @all",
         "10,2,"},
        {"CREATE TABLE #t (Id int PRIMARY KEY, v int) INSERT INTO #t VALUES (1, 1) INSERT INTO #t SELECT Id, 0 FROM "
         "Plain SELECT Id FROM #t ORDER BY Id",
         "1;2;10"},
    });
    EXPECT_EQ(errorOf("CREATE TABLE #u (Id int PRIMARY KEY) INSERT INTO #u VALUES (1) INSERT INTO #u VALUES (1)"),
              2627);
    EXPECT_EQ(errorOf("DECLARE @t TABLE (Id int PRIMARY KEY) INSERT INTO @t VALUES (NULL)"), 515);
}

TEST_P(TableStorage, AlteringTheKeyMovesTheRows) {
    ASSERT_EQ(errorOf("ALTER TABLE Later ADD CONSTRAINT PK_Later PRIMARY KEY (Id)"), 0);
    EXPECT_EQ(layout("Later"), QStringLiteral("rowid Id, indexes 0"));
    expectAnswers({{"SELECT Id, Name FROM Later", "1|one;2|two"},
                   {"EXEC sp_helpindex 'Later'", "PK_Later|clustered, unique, primary key located on PRIMARY|Id"}});
    EXPECT_EQ(errorOf("INSERT INTO Later VALUES (1, 'again')"), 2627);

    ASSERT_EQ(errorOf("ALTER TABLE Later ADD Extra int NULL"), 0); // a rebuild keeps the layout
    EXPECT_EQ(layout("Later"), QStringLiteral("rowid Id, indexes 0"));
    ASSERT_EQ(errorOf("ALTER TABLE Later ALTER COLUMN Id bigint NOT NULL"), 0);
    EXPECT_EQ(layout("Later"), QStringLiteral("rowid Id, indexes 0"));
    EXPECT_EQ(run("SELECT Id FROM Later").resultSets.value(0).columns.value(0).typeName, QStringLiteral("bigint"));

    ASSERT_EQ(answer("ALTER TABLE Later DROP CONSTRAINT PK_Later SELECT 1").join(u';'), QStringLiteral("1"));
    EXPECT_EQ(layout("Later"), QStringLiteral("indexes 0"));
    expectAnswers({{"INSERT INTO Later VALUES (1, 'again', NULL) SELECT COUNT(*) FROM Later WHERE Id = 1", "2"}});
    EXPECT_EQ(errorOf("ALTER TABLE Later ADD CONSTRAINT PK_Later PRIMARY KEY (Id)"), 1505);
    EXPECT_EQ(layout("Later"), QStringLiteral("indexes 0"));

    // a key of another kind keeps its index
    ASSERT_EQ(
        errorOf("ALTER TABLE Named DROP CONSTRAINT " +
                answer("SELECT name FROM sysobjects WHERE xtype = 'PK' AND parent_obj = OBJECT_ID('Named')").value(0)),
        0);
    EXPECT_EQ(layout("Named"), QStringLiteral("indexes 0"));
}

// A database made before this layout keeps its key as a unique index: it works on as it was, and
// a rebuild moves it to the rowid.
TEST_P(TableStorage, TablesOfTheOlderLayoutKeepWorking) {
    const QString id = answer("SELECT OBJECT_ID('Plain')").value(0);
    const QString u = QStringLiteral("u") + id;
    sqlite3 *db = openFile();
    const QString old =
        QStringLiteral("BEGIN; CREATE TABLE old_%1 (\"Id\" int NOT NULL, \"Name\" varchar(20) COLLATE "
                       "NOCASE); INSERT INTO old_%1 SELECT Id, Name FROM %1; DROP TABLE %1; ALTER TABLE "
                       "old_%1 RENAME TO %1; CREATE UNIQUE INDEX i%2_1 ON %1 (\"Id\"); COMMIT;")
            .arg(u, id);
    ASSERT_EQ(sqlite3_exec(db, old.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    EXPECT_EQ(layout("Plain"), QStringLiteral("indexes 1"));
    EXPECT_EQ(errorOf("INSERT INTO Plain VALUES (1, 'again')"), 2627);
    expectAnswers({{"INSERT INTO Plain VALUES (4, 'd') UPDATE Plain SET Id = 5 WHERE Id = 4 SELECT Id FROM Plain "
                    "WHERE Id > 2 ORDER BY Id",
                    "3;5"}});
    EXPECT_EQ(run("SELECT Id FROM Plain").resultSets.value(0).columns.value(0).typeName, QStringLiteral("int"));
    ASSERT_EQ(errorOf("ALTER TABLE Plain ADD Extra int NULL"), 0);
    EXPECT_EQ(layout("Plain"), QStringLiteral("rowid Id, indexes 0"));
    expectAnswers({{"SELECT Id, Name FROM Plain", "1|a;2|b;3|c;5|d"}});
}

TEST_P(TableStorage, UniqueidentifierColumnsOfEarlierFilesTakeTheServersOrder) {
    // the server orders uniqueidentifiers by their last group first: ...0001 before ...0002
    ASSERT_EQ(errorOf("CREATE TABLE Guids (G uniqueidentifier NOT NULL UNIQUE, N int NULL) "
                      "INSERT INTO Guids VALUES ('00000000-0000-0000-0000-000000000002', 1) "
                      "INSERT INTO Guids VALUES ('11111111-0000-0000-0000-000000000001', 2)"),
              0);
    const QString byServer = QStringLiteral("11111111-0000-0000-0000-000000000001");
    EXPECT_EQ(answer("SELECT MIN(G) FROM Guids"), QStringList{byServer});
    // the table as an earlier Quorbel made it: its column declared to order as text
    const QString u = QStringLiteral("u") + answer("SELECT OBJECT_ID('Guids')").value(0);
    // the file names the engine's collation: a byte order lets this connection read its schema
    // (and only that: it sorts differently)
    auto openWithCollation = [this]() {
        sqlite3 *file = openFile();
        sqlite3_create_collation(file, "UNIQUEIDENTIFIER", SQLITE_UTF8, nullptr,
                                 [](void *, int n1, const void *p1, int n2, const void *p2) {
                                     const int c = std::memcmp(p1, p2, size_t(std::min(n1, n2)));
                                     return c != 0 ? c : n1 - n2;
                                 });
        return file;
    };
    sqlite3 *db = openWithCollation();
    const QString version = scalar(db, QStringLiteral("PRAGMA schema_version"));
    const QString old = QStringLiteral("BEGIN; PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = "
                                       "replace(sql, 'COLLATE UNIQUEIDENTIFIER', 'COLLATE NOCASE') WHERE name = '%1'; "
                                       "PRAGMA schema_version = %2; PRAGMA writable_schema = OFF; COMMIT; REINDEX %1;")
                            .arg(u)
                            .arg(version.toLongLong() + 1);
    ASSERT_EQ(sqlite3_exec(db, old.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    EXPECT_EQ(answer("SELECT MIN(G) FROM Guids"), QStringList{"00000000-0000-0000-0000-000000000002"});
    // opened again, the file takes the server's order; the rows and the unique key stay
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(answer("SELECT MIN(G) FROM Guids"), QStringList{byServer});
    expectAnswers({{"SELECT N FROM Guids WHERE G = '11111111-0000-0000-0000-000000000001'", "2"},
                   {"SELECT COUNT(*) FROM Guids", "2"}});
    EXPECT_EQ(errorOf("INSERT INTO Guids VALUES ('00000000-0000-0000-0000-000000000002', 3)"), 2627);
    db = openWithCollation();
    EXPECT_TRUE(scalar(db, QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = '%1'").arg(u))
                    .contains(QStringLiteral("COLLATE UNIQUEIDENTIFIER")));
    sqlite3_close(db);
}

// A file of an earlier Quorbel has catalog views without the columns added since: opened again,
// its views are made anew, and the catalog reads that use those columns answer.
TEST_P(TableStorage, CatalogViewsOfEarlierFilesAreMadeAnew) {
    sqlite3 *db = openFile();
    const char *old = "BEGIN; DROP VIEW \"sys.triggers\"; CREATE VIEW \"sys.triggers\" AS SELECT name AS name, id AS "
                      "object_id FROM sysobjects WHERE xtype = 'TR'; DELETE FROM qbl_meta WHERE key = 'views'; COMMIT;";
    ASSERT_EQ(sqlite3_exec(db, old, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    ASSERT_NO_FATAL_FAILURE(reopen());
    if (v9()) // 2000 has no sys views to read
        expectAnswers({{"ALTER TABLE Plain DISABLE TRIGGER Plain_Audit SELECT name, is_disabled FROM sys.triggers",
                        "Plain_Audit|1"}});
    db = openFile();
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT value FROM qbl_meta WHERE key = 'views'")), QStringLiteral("2"));
    sqlite3_close(db);
}

INSTANTIATE_TEST_SUITE_P(AllVersions, TableStorage, ::testing::Values(VersionMode::Sql2000, VersionMode::Sql2005Sp2));

} // namespace
