// The catalog memo watches writes through SQLite's pre-update hook, which sqlite3.h declares only
// for a library built with it (Debian's is).
#define SQLITE_ENABLE_PREUPDATE_HOOK 1

#include "engine/internal/Catalog.h"
#include "engine/internal/EngineImpl.h"
#include "engine/internal/Messages.h"
#include "engine/internal/SqlTypes.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

// Built once on first call and shared by reference. systemTable matches a requested name against
// this list ignoring case, then uses the list's own lowercase spelling for both the memo key and
// the query.
const QStringList &systemTableNames() {
    static const QStringList l = {
        QStringLiteral("sysobjects"),    QStringLiteral("syscolumns"), QStringLiteral("systypes"),
        QStringLiteral("syscomments"),   QStringLiteral("sysindexes"), QStringLiteral("sysindexkeys"),
        QStringLiteral("sysreferences"), QStringLiteral("sysusers"),   QStringLiteral("sysdepends"),
        QStringLiteral("sysmembers"),    QStringLiteral("sysprotects")};
    return l;
}

// createCatalogViews drops every name here as a view called "sys.<name>" before creating any view,
// so a rebuild starts clean whichever of them already exist. sys.databases is dropped even in a
// file that is not the master.
const QStringList &sysViewNames() {
    static const QStringList l = {QStringLiteral("objects"),
                                  QStringLiteral("schemas"),
                                  QStringLiteral("tables"),
                                  QStringLiteral("views"),
                                  QStringLiteral("procedures"),
                                  QStringLiteral("columns"),
                                  QStringLiteral("databases"),
                                  QStringLiteral("indexes"),
                                  QStringLiteral("foreign_keys"),
                                  QStringLiteral("check_constraints"),
                                  QStringLiteral("default_constraints"),
                                  QStringLiteral("key_constraints"),
                                  QStringLiteral("triggers"),
                                  QStringLiteral("database_principals"),
                                  QStringLiteral("sql_modules"),
                                  QStringLiteral("index_columns"),
                                  QStringLiteral("foreign_key_columns"),
                                  QStringLiteral("types"),
                                  QStringLiteral("parameters"),
                                  QStringLiteral("synonyms"),
                                  QStringLiteral("computed_columns"),
                                  QStringLiteral("identity_columns")};
    return l;
}

// Each name is dropped as the single SQLite view "INFORMATION_SCHEMA.<name>". The dot is part of
// the quoted identifier, not a schema qualifier.
const QStringList &infoSchemaViewNames() {
    static const QStringList l = {QStringLiteral("TABLES"),
                                  QStringLiteral("VIEWS"),
                                  QStringLiteral("ROUTINES"),
                                  QStringLiteral("COLUMNS"),
                                  QStringLiteral("TABLE_CONSTRAINTS"),
                                  QStringLiteral("KEY_COLUMN_USAGE"),
                                  QStringLiteral("REFERENTIAL_CONSTRAINTS"),
                                  QStringLiteral("CHECK_CONSTRAINTS"),
                                  QStringLiteral("SCHEMATA"),
                                  QStringLiteral("PARAMETERS")};
    return l;
}

// One format for every stored creation and change time (crdate, refdate, sysusers dates). It uses
// local time.
QString nowText() { return storedDateTimeText(QDateTime::currentDateTime()); }

// Shared by createCatalogViews and initDatabaseFile, so a failing view statement is reported the
// same way as a failing table statement: number 5170, severity 16 and SQLite's message after
// "Cannot create the catalog:". It does not roll back; callers do.
static bool run(sqlite3 *db, const QString &sql, Error &err) {
    QString msg;
    if (execSql(db, sql, &msg) != SQLITE_OK) {
        err.number = 5170;
        err.severity = 16;
        err.message = QStringLiteral("Cannot create the catalog: %1").arg(msg);
        return false;
    }
    return true;
}

// True only when qbl_meta can be prepared, has a 'format' row, and that row equals kDbFormat. Any
// other SQLite file fails at prepare, and an empty table fails at step, so both give false.
bool isEngineDatabase(sqlite3 *db) {
    Stmt st(db, QStringLiteral("SELECT value FROM qbl_meta WHERE key = 'format'"));
    return st.ok() && st.step() && st.text(0) == QLatin1String(kDbFormat);
}

// Collects every statement first (all drops, then all creates, then the version row) and runs them
// in order, stopping at the first failure. It opens no transaction itself: refreshCatalogViews
// wraps it in BEGIN IMMEDIATE and initDatabaseFile in its own BEGIN, and both roll back when this
// returns false.
bool createCatalogViews(sqlite3 *db, bool isMaster, Error &err) {
    // Correlated subquery giving the schema name of the outer row o. COLLATE NOCASE makes
    // comparisons against TABLE_SCHEMA ignore case, as the name columns of the tables do.
    // QString::arg replaces every %1, so ROUTINES gets it in both of its schema columns.
    const char *schemaOf = "(SELECT s.name FROM qbl_schemas s WHERE s.schema_id = o.uid) COLLATE NOCASE";
    QStringList sql;
    for (const QString &v : infoSchemaViewNames())
        sql << QStringLiteral("DROP VIEW IF EXISTS \"INFORMATION_SCHEMA.%1\"").arg(v);
    for (const QString &v : sysViewNames())
        sql << QStringLiteral("DROP VIEW IF EXISTS \"sys.%1\"").arg(v);
    // VIEW_DEFINITION and ROUTINE_DEFINITION show only the piece with colid 1, which is at most
    // the first 4000 characters setText stores. DATA_TYPE of a scalar function ('FN') comes from
    // qbl_returns over all pieces joined. In COLUMNS, a positive length of xtype 231 or 239 is
    // halved: 100 bytes shows 50. A length of -1 stays -1.
    sql << QStringLiteral(
               "CREATE VIEW \"INFORMATION_SCHEMA.TABLES\" AS SELECT db_name() AS TABLE_CATALOG, %1 AS TABLE_SCHEMA, "
               "o.name AS TABLE_NAME, CAST(CASE o.xtype WHEN 'U' THEN 'BASE TABLE' ELSE 'VIEW' END AS varchar(10)) AS "
               "TABLE_TYPE "
               "FROM sysobjects o WHERE o.xtype IN ('U','V')")
               .arg(QLatin1String(schemaOf))
        << QStringLiteral(
               "CREATE VIEW \"INFORMATION_SCHEMA.VIEWS\" AS SELECT db_name() AS TABLE_CATALOG, %1 AS TABLE_SCHEMA, "
               "o.name AS TABLE_NAME, (SELECT c.text FROM syscomments c WHERE c.id = o.id AND c.colid = 1) AS "
               "VIEW_DEFINITION, "
               "CAST('NONE' AS varchar(7)) AS CHECK_OPTION, CAST('NO' AS varchar(2)) AS IS_UPDATABLE FROM sysobjects o "
               "WHERE o.xtype = 'V'")
               .arg(QLatin1String(schemaOf))
        << QStringLiteral(
               "CREATE VIEW \"INFORMATION_SCHEMA.ROUTINES\" AS SELECT db_name() AS SPECIFIC_CATALOG, %1 AS "
               "SPECIFIC_SCHEMA, "
               "o.name AS SPECIFIC_NAME, db_name() AS ROUTINE_CATALOG, %1 AS ROUTINE_SCHEMA, o.name AS ROUTINE_NAME, "
               "CAST(CASE o.xtype WHEN 'P' THEN 'PROCEDURE' ELSE 'FUNCTION' END AS nvarchar(20)) AS ROUTINE_TYPE, "
               "CAST(CASE o.xtype WHEN 'P' THEN NULL WHEN 'FN' THEN qbl_returns((SELECT group_concat(c.text, '') FROM "
               "syscomments c WHERE c.id = o.id)) ELSE 'TABLE' END AS nvarchar(128)) AS DATA_TYPE, "
               "(SELECT c.text FROM syscomments c WHERE c.id = o.id AND c.colid = 1) AS ROUTINE_DEFINITION, "
               "o.crdate AS CREATED, o.refdate AS LAST_ALTERED "
               "FROM sysobjects o WHERE o.xtype IN ('P','FN','IF','TF')")
               .arg(QLatin1String(schemaOf))
        << QStringLiteral(
               "CREATE VIEW \"INFORMATION_SCHEMA.COLUMNS\" AS SELECT db_name() AS TABLE_CATALOG, %1 AS TABLE_SCHEMA, "
               "o.name AS TABLE_NAME, c.name AS COLUMN_NAME, c.colorder AS ORDINAL_POSITION, "
               "(SELECT m.text FROM syscomments m WHERE m.id = c.cdefault AND m.colid = 1) AS COLUMN_DEFAULT, "
               "CAST(CASE WHEN c.isnullable = 1 THEN 'YES' ELSE 'NO' END AS varchar(3)) AS IS_NULLABLE, "
               "(SELECT t.name FROM systypes t WHERE t.xusertype = c.xtype) AS DATA_TYPE, "
               "CASE WHEN c.xtype IN (167,175,231,239,165,173) THEN CASE WHEN c.xtype IN (231,239) AND c.length > 0 "
               "THEN c.length / 2 ELSE c.length END WHEN c.xtype IN (34, 35) THEN 2147483647 WHEN c.xtype = 99 THEN "
               "1073741823 END AS CHARACTER_MAXIMUM_LENGTH, "
               "CASE WHEN c.xtype IN (167,175,231,239,165,173) THEN c.length WHEN c.xtype IN (34, 35) THEN 2147483647 "
               "WHEN c.xtype = 99 THEN 2147483646 END AS CHARACTER_OCTET_LENGTH, "
               "CASE WHEN c.xtype IN (48,52,56,127,106,108,60,122,59,62) THEN c.prec END AS NUMERIC_PRECISION, "
               "CASE WHEN c.xtype IN (48,52,56,127,106,108,60,122) THEN c.scale END AS NUMERIC_SCALE, "
               "CASE c.xtype WHEN 61 THEN 3 WHEN 58 THEN 0 END AS DATETIME_PRECISION "
               "FROM syscolumns c INNER JOIN sysobjects o ON o.id = c.id WHERE o.xtype IN ('U','V') AND c.number = 0")
               .arg(QLatin1String(schemaOf));
    // Maps a sysobjects xtype to the type_desc text of the sys views. Any code not listed,
    // including 'SN' synonyms' neighbours and unknown ones, shows 'UNKNOWN'.
    const char *typeDesc =
        "CASE o.xtype WHEN 'U' THEN 'USER_TABLE' WHEN 'V' THEN 'VIEW' WHEN 'P' THEN 'SQL_STORED_PROCEDURE' "
        "WHEN 'FN' THEN 'SQL_SCALAR_FUNCTION' WHEN 'IF' THEN 'SQL_INLINE_TABLE_VALUED_FUNCTION' "
        "WHEN 'TF' THEN 'SQL_TABLE_VALUED_FUNCTION' WHEN 'TR' THEN 'SQL_TRIGGER' WHEN 'PK' THEN "
        "'PRIMARY_KEY_CONSTRAINT' "
        "WHEN 'UQ' THEN 'UNIQUE_CONSTRAINT' WHEN 'F' THEN 'FOREIGN_KEY_CONSTRAINT' WHEN 'D' THEN 'DEFAULT_CONSTRAINT' "
        "WHEN 'C' THEN 'CHECK_CONSTRAINT' WHEN 'S' THEN 'SYSTEM_TABLE' WHEN 'SN' THEN 'SYNONYM' ELSE 'UNKNOWN' END";
    // Column list shared by sys.objects and the per-kind views built from it. principal_id is
    // always NULL, and is_ms_shipped, is_published and is_schema_published are always 0.
    QString objCols =
        QStringLiteral("o.name AS name, o.id AS object_id, CAST(NULL AS int) AS principal_id, o.uid AS schema_id, "
                       "o.parent_obj AS parent_object_id, o.xtype AS type, CAST(%1 AS nvarchar(60)) AS type_desc, "
                       "o.crdate AS create_date, o.refdate AS modify_date, CAST(0 AS bit) AS is_ms_shipped, "
                       "CAST(0 AS bit) AS is_published, CAST(0 AS bit) AS is_schema_published")
            .arg(QLatin1String(typeDesc));
    // is_not_trusted: status & 2304, a constraint disabled or added WITH NOCHECK
    static_assert((kStatusConstraintDisabled | kStatusConstraintNotTrusted) == 2304);
    // sys.objects leaves out system tables ('S'). Each foreign-key action is a two-bit field of
    // status: for a value 1 at kStatusDeleteShift, delete_referential_action is 1 and its desc is
    // 'CASCADE', and 0 gives 'NO_ACTION'. sys.indexes hides the indid 255 row and any row with
    // status bit 64, and shows a NULL name for the heap row (indid 0). A synonym's base object is
    // read from the qbl_meta key 'synonym.<object id>'.
    sql << QStringLiteral("CREATE VIEW \"sys.objects\" AS SELECT %1 FROM sysobjects o WHERE o.xtype <> 'S'")
               .arg(objCols)
        << QStringLiteral("CREATE VIEW \"sys.synonyms\" AS SELECT %1, (SELECT m.value FROM qbl_meta m WHERE m.key = "
                          "'synonym.' || o.id) AS base_object_name FROM sysobjects o WHERE o.xtype = 'SN'")
               .arg(objCols)
        << QStringLiteral("CREATE VIEW \"sys.tables\" AS SELECT %1 FROM sysobjects o WHERE o.xtype = 'U'").arg(objCols)
        << QStringLiteral("CREATE VIEW \"sys.views\" AS SELECT %1 FROM sysobjects o WHERE o.xtype = 'V'").arg(objCols)
        << QStringLiteral("CREATE VIEW \"sys.procedures\" AS SELECT %1 FROM sysobjects o WHERE o.xtype = 'P'")
               .arg(objCols)
        << QStringLiteral("CREATE VIEW \"sys.foreign_keys\" AS SELECT %1, (SELECT r.rkeyid FROM sysreferences r WHERE "
                          "r.constid = o.id) AS referenced_object_id, "
                          "CAST(CASE WHEN o.status & 256 <> 0 THEN 1 ELSE 0 END AS bit) AS is_disabled, "
                          "CAST(CASE WHEN o.status & 2304 <> 0 THEN 1 ELSE 0 END AS bit) AS is_not_trusted, "
                          "CAST((o.status >> %2) & 3 AS tinyint) AS delete_referential_action, "
                          "CAST(CASE (o.status >> %2) & 3 %4 END AS nvarchar(60)) AS delete_referential_action_desc, "
                          "CAST((o.status >> %3) & 3 AS tinyint) AS update_referential_action, "
                          "CAST(CASE (o.status >> %3) & 3 %4 END AS nvarchar(60)) AS update_referential_action_desc, "
                          "CAST(CASE WHEN o.status & %5 <> 0 THEN 1 ELSE 0 END AS bit) AS is_not_for_replication "
                          "FROM sysobjects o WHERE o.xtype = 'F'")
               .arg(objCols)
               .arg(kStatusDeleteShift)
               .arg(kStatusUpdateShift)
               .arg(QLatin1String("WHEN 1 THEN 'CASCADE' WHEN 2 THEN 'SET_NULL' WHEN 3 THEN 'SET_DEFAULT' ELSE "
                                  "'NO_ACTION'"))
               .arg(kStatusConstraintNotForRepl)
        << QStringLiteral("CREATE VIEW \"sys.check_constraints\" AS SELECT %1, "
                          "CAST(CASE WHEN o.status & 256 <> 0 THEN 1 ELSE 0 END AS bit) AS is_disabled, "
                          "CAST(CASE WHEN o.status & 2304 <> 0 THEN 1 ELSE 0 END AS bit) AS is_not_trusted, "
                          "(SELECT c.text FROM syscomments c WHERE c.id = o.id AND c.colid = 1) AS definition, "
                          "o.info AS parent_column_id, "
                          "CAST(CASE WHEN o.status & %2 <> 0 THEN 1 ELSE 0 END AS bit) AS is_not_for_replication "
                          "FROM sysobjects o WHERE o.xtype = 'C'")
               .arg(objCols)
               .arg(kStatusConstraintNotForRepl)
        << QStringLiteral("CREATE VIEW \"sys.default_constraints\" AS SELECT %1, (SELECT c.text FROM syscomments c "
                          "WHERE c.id = o.id AND c.colid = 1) AS definition, "
                          "o.info AS parent_column_id FROM sysobjects o WHERE o.xtype = 'D'")
               .arg(objCols)
        << QStringLiteral("CREATE VIEW \"sys.key_constraints\" AS SELECT %1, (SELECT i.indid FROM sysindexes i WHERE "
                          "i.id = o.parent_obj AND i.name = o.name) AS unique_index_id "
                          "FROM sysobjects o WHERE o.xtype IN ('PK','UQ')")
               .arg(objCols)
        << QStringLiteral("CREATE VIEW \"sys.triggers\" AS SELECT o.name AS name, o.id AS object_id, 1 AS "
                          "parent_class, o.parent_obj AS parent_id, "
                          "CAST('TR' AS char(2)) AS type, o.crdate AS create_date, o.refdate AS modify_date, "
                          "CAST(CASE WHEN o.status & 256 <> 0 THEN 1 ELSE 0 END AS bit) AS is_disabled "
                          "FROM sysobjects o WHERE o.xtype = 'TR'")
        << QStringLiteral("CREATE VIEW \"sys.indexes\" AS SELECT i.id AS object_id, CASE WHEN i.indid = 0 THEN NULL "
                          "ELSE i.name END AS name, "
                          "i.indid AS index_id, CAST(CASE WHEN i.indid = 0 THEN 0 WHEN i.indid = 1 THEN 1 ELSE 2 END "
                          "AS tinyint) AS type, "
                          "CAST(CASE WHEN i.indid = 0 THEN 'HEAP' WHEN i.indid = 1 THEN 'CLUSTERED' ELSE "
                          "'NONCLUSTERED' END AS nvarchar(60)) AS type_desc, "
                          "CAST(CASE WHEN i.status & 2 <> 0 THEN 1 ELSE 0 END AS bit) AS is_unique, "
                          "CAST(CASE WHEN i.status & 2048 <> 0 THEN 1 ELSE 0 END AS bit) AS is_primary_key, "
                          "CAST(CASE WHEN i.status & 4096 <> 0 THEN 1 ELSE 0 END AS bit) AS is_unique_constraint, "
                          "CAST(CASE WHEN i.status & 32 <> 0 THEN 1 ELSE 0 END AS bit) AS is_hypothetical, "
                          "CAST(CASE WHEN i.status & 1 <> 0 THEN 1 ELSE 0 END AS bit) AS ignore_dup_key, "
                          "CAST(i.OrigFillFactor AS tinyint) AS fill_factor "
                          "FROM sysindexes i WHERE i.indid < 255 AND (i.status & 64) = 0")
        << QStringLiteral("CREATE VIEW \"sys.schemas\" AS SELECT name AS name, schema_id AS schema_id, principal_id AS "
                          "principal_id FROM qbl_schemas")
        << QStringLiteral(
               "CREATE VIEW \"sys.columns\" AS SELECT c.id AS object_id, c.name AS name, c.colid AS column_id, "
               "c.xtype AS system_type_id, c.xusertype AS user_type_id, c.length AS max_length, c.xprec AS precision, "
               "c.xscale AS scale, CAST(c.isnullable AS bit) AS is_nullable, CAST(CASE WHEN c.status & 128 <> 0 THEN 1 "
               "ELSE 0 END AS bit) AS is_identity, "
               "CAST(c.iscomputed AS bit) AS is_computed, c.cdefault AS default_object_id, "
               "CAST(CASE WHEN c.colstat & 2 <> 0 THEN 1 ELSE 0 END AS bit) AS is_rowguidcol, "
               "CAST(c.collation AS nvarchar(128)) AS collation_name FROM syscolumns c WHERE c.number = 0")
        << QStringLiteral(
               "CREATE VIEW \"sys.computed_columns\" AS SELECT c.id AS object_id, c.name AS name, c.colid AS "
               "column_id, c.xtype AS system_type_id, c.xusertype AS user_type_id, c.length AS max_length, c.xprec AS "
               "precision, c.xscale AS scale, CAST(c.isnullable AS bit) AS is_nullable, CAST(1 AS bit) AS "
               "is_computed, CAST((SELECT group_concat(t.text, '') FROM syscomments t WHERE t.id = c.id AND t.number "
               "= c.colid) AS nvarchar(-1)) AS definition, CAST(CASE WHEN c.colstat & 32 <> 0 THEN 1 ELSE 0 END AS "
               "bit) AS is_persisted FROM syscolumns c WHERE c.number = 0 AND c.iscomputed = 1")
        << QStringLiteral(
               "CREATE VIEW \"sys.identity_columns\" AS SELECT c.id AS object_id, c.name AS name, c.colid AS "
               "column_id, c.xtype AS system_type_id, c.xusertype AS user_type_id, c.length AS max_length, c.xprec AS "
               "precision, c.xscale AS scale, CAST(c.isnullable AS bit) AS is_nullable, CAST(1 AS bit) AS "
               "is_identity, i.seed AS seed_value, i.incr AS increment_value, i.current AS last_value, CAST(CASE WHEN "
               "c.colstat & %1 <> 0 THEN 1 ELSE 0 END AS bit) AS is_not_for_replication FROM syscolumns c INNER JOIN "
               "qbl_identity i ON i.id = c.id AND i.colid = c.colid WHERE c.number = 0 AND c.status & 128 <> 0")
               .arg(kColstatIdNotForRepl);
    // The views above spell the masks colstat & 2, colstat & 32 and status & 1 as literals. This
    // ties them to the named constants, so changing a constant stops the build instead of silently
    // desynchronising the views.
    static_assert(kColstatRowGuidCol == 2 && kColstatPersisted == 32 && kIndexStatusIgnoreDupKey == 1);
    // Only a master file has sysdatabases, so the view is only created there. Status bit 512 shows
    // as state 6, 'OFFLINE'; anything else shows 0, 'ONLINE'.
    if (isMaster)
        sql << QStringLiteral(
            "CREATE VIEW \"sys.databases\" AS SELECT name AS name, dbid AS database_id, crdate AS create_date, "
            "cmptlevel AS compatibility_level, CAST(CASE WHEN status & 512 <> 0 THEN 6 ELSE 0 END AS tinyint) AS "
            "state, "
            "CAST(CASE WHEN status & 512 <> 0 THEN 'OFFLINE' ELSE 'ONLINE' END AS nvarchar(60)) AS state_desc "
            "FROM sysdatabases");
    // These statements run after the views above and before the version row, so their failure also
    // stops the rebuild.
    sql << compatibilityViewSql(isMaster);
    // Written last in the same batch. The version is therefore recorded only when every earlier
    // statement succeeded, and a failed rebuild leaves the old value, so refreshCatalogViews tries
    // again next time. OR REPLACE overwrites the row left by an earlier version.
    sql << QStringLiteral("INSERT OR REPLACE INTO qbl_meta(key, value) VALUES('views', '%1')")
               .arg(QLatin1String(kCatalogViewsVersion));
    // The first failure ends the loop with err set by run. Statements already executed are undone
    // only by the caller's rollback.
    for (const QString &s : sql)
        if (!run(db, s, err))
            return false;
    return true;
}

// Returns true at once when the stored 'views' value equals kCatalogViewsVersion. A missing row or
// a different value triggers a full rebuild. False when qbl_meta cannot be queried, when the write
// lock cannot be taken, or when the rebuild fails.
bool refreshCatalogViews(sqlite3 *db) {
    {
        Stmt v(db, QStringLiteral("SELECT value FROM qbl_meta WHERE key = 'views'"));
        if (!v.ok())
            return false;
        if (v.step() && v.text(0) == QLatin1String(kCatalogViewsVersion))
            return true;
    }
    // A file counts as the master when it has a sysdatabases table. That choice decides whether
    // sys.databases is created.
    Stmt master(db, QStringLiteral("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'sysdatabases'"));
    const bool isMaster = master.step();
    // Finalized before BEGIN IMMEDIATE so that no read statement is still open on the connection
    // during the rebuild.
    master.finalize();
    // IMMEDIATE takes the write lock up front. If another connection holds it, this returns false
    // before anything is dropped, and the current views stay as they are.
    if (execSql(db, QStringLiteral("BEGIN IMMEDIATE")) != SQLITE_OK)
        return false;
    Error err;
    const bool ok = createCatalogViews(db, isMaster, err);
    // The outcome of COMMIT or ROLLBACK is not checked, and the Error filled by createCatalogViews
    // is discarded: callers see only the bool.
    execSql(db, ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    return ok;
}

// Builds a new file in one transaction: the catalog tables, the seed users, schemas, types and
// system-table rows, then the views, then COMMIT. On any failure it rolls back, sets err and
// returns false. v9 selects the newer naming: the schema named sys, owner uid 4, and v9-only
// types.
bool initDatabaseFile(sqlite3 *db, VersionMode mode, bool isMaster, Error &err) {
    const bool v9 = isV9(mode);
    QStringList sql;
    // BEGIN is the first statement of the batch, so a later failure can be rolled back whole.
    // next_id starts at 0, the sequence number newObjectId begins from.
    sql << QStringLiteral("BEGIN") << QStringLiteral("CREATE TABLE qbl_meta(key TEXT PRIMARY KEY, value TEXT)")
        << QStringLiteral("INSERT INTO qbl_meta VALUES('format', '%1')").arg(QLatin1String(kDbFormat))
        << QStringLiteral("INSERT INTO qbl_meta VALUES('next_id', '0')")
        << QStringLiteral(
               "CREATE TABLE sysobjects(name nvarchar(128) NOT NULL COLLATE NOCASE, id int NOT NULL PRIMARY KEY, "
               "xtype char(2) NOT NULL COLLATE NOCASE, uid smallint NOT NULL DEFAULT 1, info smallint NOT NULL DEFAULT "
               "0, "
               "status int NOT NULL DEFAULT 0, base_schema_ver int NOT NULL DEFAULT 0, replinfo int NOT NULL DEFAULT "
               "0, "
               "parent_obj int NOT NULL DEFAULT 0, crdate datetime NOT NULL, ftcatid smallint NOT NULL DEFAULT 0, "
               "schema_ver int NOT NULL DEFAULT 0, stats_schema_ver int NOT NULL DEFAULT 0, type char(2) NOT NULL "
               "COLLATE NOCASE, "
               "userstat smallint NOT NULL DEFAULT 0, sysstat smallint NOT NULL DEFAULT 0, indexdel smallint NOT NULL "
               "DEFAULT 0, "
               "refdate datetime NOT NULL, version int NOT NULL DEFAULT 0, deltrig int NOT NULL DEFAULT 0, "
               "instrig int NOT NULL DEFAULT 0, updtrig int NOT NULL DEFAULT 0, seltrig int NOT NULL DEFAULT 0, "
               "category int NOT NULL DEFAULT 0, cache smallint NOT NULL DEFAULT 0) WITHOUT ROWID")
        << QStringLiteral("CREATE INDEX sysobjects_name ON sysobjects(name, uid)")
        << QStringLiteral("CREATE INDEX sysobjects_parent ON sysobjects(parent_obj)")
        << QStringLiteral(
               "CREATE TABLE syscolumns(name nvarchar(128) COLLATE NOCASE, id int NOT NULL, xtype tinyint NOT NULL, "
               "typestat tinyint NOT NULL DEFAULT 0, xusertype smallint NOT NULL, length smallint NOT NULL, xprec "
               "tinyint NOT NULL DEFAULT 0, "
               "xscale tinyint NOT NULL DEFAULT 0, colid smallint NOT NULL, xoffset smallint NOT NULL DEFAULT 0, "
               "bitpos tinyint NOT NULL DEFAULT 0, "
               "reserved tinyint NOT NULL DEFAULT 0, colstat smallint NOT NULL DEFAULT 0, cdefault int NOT NULL "
               "DEFAULT 0, "
               "domain int NOT NULL DEFAULT 0, number smallint NOT NULL DEFAULT 0, colorder smallint NOT NULL DEFAULT "
               "0, "
               "autoval varbinary(255), \"offset\" smallint NOT NULL DEFAULT 0, collationid int, language int NOT NULL "
               "DEFAULT 0, "
               "status tinyint NOT NULL DEFAULT 0, type tinyint NOT NULL DEFAULT 0, usertype smallint NOT NULL DEFAULT "
               "0, "
               "printfmt varchar(255), prec smallint, scale int, iscomputed int NOT NULL DEFAULT 0, isoutparam int NOT "
               "NULL DEFAULT 0, "
               "isnullable int NOT NULL DEFAULT 1, collation nvarchar(128), tdscollation binary(5), "
               "PRIMARY KEY(id, number, colid)) WITHOUT ROWID")
        << QStringLiteral("CREATE INDEX syscolumns_name ON syscolumns(id, name)")
        << QStringLiteral("CREATE TABLE systypes(name nvarchar(128) NOT NULL COLLATE NOCASE, xtype tinyint NOT NULL, "
                          "status tinyint NOT NULL DEFAULT 0, "
                          "xusertype smallint NOT NULL PRIMARY KEY, length smallint NOT NULL, xprec tinyint NOT NULL "
                          "DEFAULT 0, xscale tinyint NOT NULL DEFAULT 0, "
                          "tdefault int NOT NULL DEFAULT 0, domain int NOT NULL DEFAULT 0, uid smallint NOT NULL "
                          "DEFAULT 1, reserved smallint NOT NULL DEFAULT 0, "
                          "collationid int, usertype smallint, variable bit NOT NULL DEFAULT 0, allownulls bit NOT "
                          "NULL DEFAULT 1, type tinyint NOT NULL DEFAULT 0, "
                          "printfmt varchar(255), prec smallint, scale tinyint, collation nvarchar(128)) WITHOUT ROWID")
        << QStringLiteral("CREATE INDEX systypes_name ON systypes(name)")
        << QStringLiteral(
               "CREATE TABLE syscomments(id int NOT NULL, number smallint NOT NULL DEFAULT 0, colid smallint NOT NULL, "
               "status smallint NOT NULL DEFAULT 0, ctext varbinary(8000), texttype smallint NOT NULL DEFAULT 2, "
               "language smallint NOT NULL DEFAULT 0, encrypted bit NOT NULL DEFAULT 0, compressed bit NOT NULL "
               "DEFAULT 0, "
               "text nvarchar(4000), PRIMARY KEY(id, number, colid)) WITHOUT ROWID")
        << QStringLiteral(
               "CREATE TABLE sysindexes(id int NOT NULL, status int NOT NULL DEFAULT 0, first binary(6), indid "
               "smallint NOT NULL, "
               "root binary(6), minlen smallint NOT NULL DEFAULT 0, keycnt smallint NOT NULL DEFAULT 0, groupid "
               "smallint NOT NULL DEFAULT 1, "
               "dpages int NOT NULL DEFAULT 0, reserved int NOT NULL DEFAULT 0, used int NOT NULL DEFAULT 0, rowcnt "
               "bigint NOT NULL DEFAULT 0, "
               "rowmodctr int NOT NULL DEFAULT 0, reserved3 int NOT NULL DEFAULT 0, reserved4 int NOT NULL DEFAULT 0, "
               "xmaxlen smallint NOT NULL DEFAULT 0, maxirow smallint NOT NULL DEFAULT 0, OrigFillFactor tinyint NOT "
               "NULL DEFAULT 0, "
               "StatVersion tinyint NOT NULL DEFAULT 0, reserved2 int NOT NULL DEFAULT 0, FirstIAM binary(6), impid "
               "smallint NOT NULL DEFAULT 0, "
               "lockflags smallint NOT NULL DEFAULT 0, pgmodctr int NOT NULL DEFAULT 0, keys varbinary(1088), "
               "name nvarchar(128) COLLATE NOCASE, statblob image_blob, maxlen int NOT NULL DEFAULT 8000, rows int NOT "
               "NULL DEFAULT 0, "
               "PRIMARY KEY(id, indid)) WITHOUT ROWID")
        << QStringLiteral("CREATE INDEX sysindexes_name ON sysindexes(id, name)")
        << QStringLiteral("CREATE TABLE sysindexkeys(id int NOT NULL, indid smallint NOT NULL, colid smallint NOT "
                          "NULL, keyno smallint NOT NULL, "
                          "PRIMARY KEY(id, indid, keyno)) WITHOUT ROWID");
    // Builds 32 column definitions for the referencing and referenced key columns, fkey1 to fkey16
    // followed by rkey1 to rkey16, spliced into sysreferences via %1.
    QString refCols;
    for (int k = 1; k <= 16; ++k)
        refCols += QStringLiteral(", fkey%1 smallint NOT NULL DEFAULT 0").arg(k);
    for (int k = 1; k <= 16; ++k)
        refCols += QStringLiteral(", rkey%1 smallint NOT NULL DEFAULT 0").arg(k);
    sql << QStringLiteral(
               "CREATE TABLE sysreferences(constid int NOT NULL PRIMARY KEY, fkeyid int NOT NULL, rkeyid int NOT NULL, "
               "rkeyindid smallint NOT NULL DEFAULT 0, keycnt smallint NOT NULL DEFAULT 0, forkeys varbinary(32), "
               "refkeys varbinary(32), "
               "fkeydbid smallint NOT NULL DEFAULT 0, rkeydbid smallint NOT NULL DEFAULT 0%1) WITHOUT ROWID")
               .arg(refCols)
        << QStringLiteral("CREATE INDEX sysreferences_f ON sysreferences(fkeyid)")
        << QStringLiteral("CREATE INDEX sysreferences_r ON sysreferences(rkeyid)")
        << QStringLiteral(
               "CREATE TABLE sysusers(uid smallint NOT NULL PRIMARY KEY, status smallint NOT NULL DEFAULT 0, "
               "name nvarchar(128) NOT NULL COLLATE NOCASE UNIQUE, sid varbinary(85), roles varbinary(2048), "
               "createdate datetime, "
               "updatedate datetime, altuid smallint, password varbinary(256), gid smallint NOT NULL DEFAULT 0, "
               "environ varchar(255), "
               "hasdbaccess int NOT NULL DEFAULT 0, islogin int NOT NULL DEFAULT 0, isntname int NOT NULL DEFAULT 0, "
               "isntgroup int NOT NULL DEFAULT 0, isntuser int NOT NULL DEFAULT 0, issqluser int NOT NULL DEFAULT 0, "
               "isaliased int NOT NULL DEFAULT 0, issqlrole int NOT NULL DEFAULT 0, isapprole int NOT NULL DEFAULT 0) "
               "WITHOUT ROWID")
        << QStringLiteral("CREATE TABLE qbl_schemas(schema_id int NOT NULL PRIMARY KEY, name nvarchar(128) NOT NULL "
                          "COLLATE NOCASE UNIQUE, "
                          "principal_id int) WITHOUT ROWID")
        << QStringLiteral("CREATE TABLE qbl_identity(id int NOT NULL PRIMARY KEY, colid int NOT NULL, seed bigint NOT "
                          "NULL, incr bigint NOT NULL, "
                          "current bigint, used int NOT NULL DEFAULT 0) WITHOUT ROWID");
    // Only the master file holds the database list and the logins table.
    if (isMaster) {
        sql << QStringLiteral("CREATE TABLE sysdatabases(name nvarchar(128) NOT NULL COLLATE NOCASE, dbid smallint NOT "
                              "NULL PRIMARY KEY, "
                              "sid varbinary(85), mode smallint NOT NULL DEFAULT 0, status int NOT NULL DEFAULT 0, "
                              "status2 int NOT NULL DEFAULT 0, "
                              "crdate datetime NOT NULL, reserved datetime, category int NOT NULL DEFAULT 0, cmptlevel "
                              "tinyint NOT NULL, "
                              "filename nvarchar(260), version smallint NOT NULL DEFAULT 0) WITHOUT ROWID")
            << QStringLiteral(
                   "CREATE TABLE qbl_logins(name nvarchar(128) NOT NULL COLLATE NOCASE PRIMARY KEY, salt blob NOT "
                   "NULL, "
                   "hash blob NOT NULL, iterations int NOT NULL, default_db nvarchar(128) NOT NULL) WITHOUT ROWID");
    }
    // One timestamp shared by every seed row, so all of them carry the same creation time.
    const QString now = nowText();
    // users and roles
    struct U {
        // Fixed user id. Roles use 0 and 16384 and up.
        int uid;
        // Embedded directly into a quoted SQL literal.
        const char *name;
        // 1 for a role. issqluser is written as the opposite.
        int issqlrole;
        // Written to hasdbaccess. Only dbo has it.
        int hasdb;
    };
    // uid 4 is named "sys" under v9 and "system_function_schema" otherwise. Schema rows later take
    // their names from uids 1 to 4.
    QVector<U> users = {{0, "public", 1, 0},
                        {1, "dbo", 0, 1},
                        {2, "guest", 0, 0},
                        {3, "INFORMATION_SCHEMA", 0, 0},
                        {4, v9 ? "sys" : "system_function_schema", 0, 0},
                        {16384, "db_owner", 1, 0},
                        {16385, "db_accessadmin", 1, 0},
                        {16386, "db_securityadmin", 1, 0},
                        {16387, "db_ddladmin", 1, 0},
                        {16389, "db_backupoperator", 1, 0},
                        {16390, "db_datareader", 1, 0},
                        {16391, "db_datawriter", 1, 0},
                        {16392, "db_denydatareader", 1, 0},
                        {16393, "db_denydatawriter", 1, 0}};
    // Each row's issqluser is 1 exactly when issqlrole is 0, and gid is always 0.
    for (const U &u : users)
        sql << QStringLiteral(
                   "INSERT INTO sysusers(uid, name, createdate, updatedate, issqlrole, hasdbaccess, issqluser, gid) "
                   "VALUES(%1, '%2', '%3', '%3', %4, %5, %6, 0)")
                   .arg(u.uid)
                   .arg(QLatin1String(u.name), now)
                   .arg(u.issqlrole)
                   .arg(u.hasdb)
                   .arg(u.issqlrole ? 0 : 1);
    // Schemas 1 to 4 copy the names of users 1 to 4 (dbo, guest, INFORMATION_SCHEMA, and sys or
    // system_function_schema), with principal_id equal to the id. The user inserts must precede
    // these in the batch.
    for (int k = 1; k <= 4; ++k)
        sql << QStringLiteral("INSERT INTO qbl_schemas VALUES(%1, (SELECT name FROM sysusers WHERE uid = %1), %1)")
                   .arg(k);
    // Skips v9-only types outside v9. xprec is 38 for xtype 106 and 108; otherwise it is the row's
    // precision, stored as 0 when above 255 because the column is a tinyint. usertype repeats
    // xusertype, and prec and scale repeat xprec and xscale.
    for (const auto &r : builtinTypeRows()) {
        if (r.v9only && !v9)
            continue;
        sql << QStringLiteral("INSERT INTO systypes(name, xtype, xusertype, length, xprec, xscale, variable, usertype, "
                              "prec, scale, uid) "
                              "VALUES('%1', %2, %3, %4, %5, %6, %7, %3, %5, %6, %8)")
                   .arg(QLatin1String(r.name))
                   .arg(r.xtype)
                   .arg(r.xusertype)
                   .arg(r.length)
                   .arg(r.xtype == 106 || r.xtype == 108 ? 38 : (r.prec > 255 ? 0 : r.prec))
                   .arg(r.scale)
                   .arg(r.variable ? 1 : 0)
                   .arg(v9 ? 4 : 1);
    }
    // One seed system-table row of sysobjects.
    struct S {
        int id;
        const char *name;
    };
    // Fixed ids of the system tables. newObjectId never hands out ids below 100, so these cannot
    // collide with user objects.
    QVector<S> sys = {{1, "sysobjects"},  {2, "sysindexes"}, {3, "syscolumns"},     {4, "systypes"},
                      {6, "syscomments"}, {10, "sysusers"},  {19, "sysreferences"}, {23, "sysindexkeys"}};
    if (isMaster)
        sys.push_back({30, "sysdatabases"});
    // Each system table is a row of xtype and type 'S', owned by uid 4 under v9 and uid 1
    // otherwise, with sysstat 113. readSystemTable finds these rows.
    for (const S &s : sys)
        sql << QStringLiteral("INSERT INTO sysobjects(name, id, xtype, type, uid, crdate, refdate, sysstat) "
                              "VALUES('%1', %2, 'S', 'S', %3, '%4', '%4', 113)")
                   .arg(QLatin1String(s.name))
                   .arg(s.id)
                   .arg(v9 ? 4 : 1)
                   .arg(now);
    // A failed statement rolls back the whole batch, including BEGIN's work, so no half-built
    // catalog is left.
    for (const QString &s : sql)
        if (!run(db, s, err)) {
            execSql(db, QStringLiteral("ROLLBACK"));
            return false;
        }
    // The views are created inside the same transaction, so a file either has both tables and
    // views or neither.
    if (!createCatalogViews(db, isMaster, err)) {
        execSql(db, QStringLiteral("ROLLBACK"));
        return false;
    }
    // A failing COMMIT is reported through run like any other statement.
    return run(db, QStringLiteral("COMMIT"), err);
}

// ---------------------------------------------------------------------------------------------
// the memo of catalog reads

namespace {

// Tables whose rows are data, not definitions: user tables ("u" and the object id), the identity
// counters and the database's own counters (next object id, timestamp).
bool holdsData(const char *table) {
    // User tables' storage is named "u" followed by digits (as "u1234"); their rows are data, so
    // writes to them do not invalidate catalog reads.
    if (table[0] == 'u' && table[1] >= '0' && table[1] <= '9')
        return true;
    return std::strcmp(table, "qbl_identity") == 0 || std::strcmp(table, "qbl_meta") == 0;
}

// Any insert, update or delete on a main-schema table that holds definitions clears the whole memo
// before the change. Attached schemas are ignored here; memo() never serves a Catalog with a
// prefix.
void onPreUpdate(void *memo, sqlite3 *, int, const char *schema, const char *table, sqlite3_int64, sqlite3_int64) {
    if (std::strcmp(schema, "main") == 0 && !holdsData(table))
        static_cast<CatalogMemo *>(memo)->forget();
}

// Reads memoized during a transaction may show writes that the rollback undoes, so the memo is
// cleared.
void onRollback(void *memo) { static_cast<CatalogMemo *>(memo)->forget(); }

} // namespace

// Without the pre-update hook compiled into the library, m_watching stays false and memo() returns
// nullptr, so every read goes to the database. The hooks keep this as their context pointer, so
// the memo must stay alive while the connection can fire them.
void CatalogMemo::watch(sqlite3 *db) {
    m_watching = sqlite3_compileoption_used("ENABLE_PREUPDATE_HOOK") != 0;
    if (!m_watching)
        return;
    sqlite3_preupdate_hook(db, onPreUpdate, this);
    sqlite3_rollback_hook(db, onRollback, this);
}

// Clears all six maps at once. No per-table invalidation is attempted.
void CatalogMemo::forget() {
    columns.clear();
    objects.clear();
    systemTables.clear();
    nullableColumns.clear();
    insertRules.clear();
    defaults.clear();
}

void CatalogMemo::checkOthers(sqlite3 *db, StatementCache *statements) {
    Stmt st(statements, db, QStringLiteral("PRAGMA data_version"));
    const qint64 version = st.step() ? st.i64(0) : -1;
    if (version != m_dataVersion || version < 0)
        forget();
    m_dataVersion = version;
}

// nullptr when there is no memo, when the hooks are unavailable, or when the Catalog reads an
// attached database (a non-empty prefix). Otherwise it first clears the memo if another connection
// has committed.
CatalogMemo *Catalog::memo() {
    if (!m_memo || !m_memo->watching() || !m_prefix.isEmpty())
        return nullptr;
    m_memo->checkOthers(m_db, m_cache);
    return m_memo;
}

// Derives ids from the next_id counter and writes back the counter past the last candidate tried.
// A missing or non-numeric counter counts as 0. The outcome of the final UPDATE is not checked.
qint64 Catalog::newObjectId() {
    // Ids look like SQL Server's (large, scattered) but stay deterministic per database.
    Stmt get(m_cache, m_db, QStringLiteral("SELECT value FROM %1qbl_meta WHERE key = 'next_id'").arg(m_prefix));
    qint64 seq = get.step() ? get.text(0).toLongLong() : 0;
    qint64 id = 0;
    Stmt probe(m_cache, m_db, QStringLiteral("SELECT 1 FROM %1sysobjects WHERE id = ?").arg(m_prefix));
    for (;;) {
        // For seq 0, 117575457 + 0 gives id 117575457; for seq 1, 117575457 + 16000057 gives
        // 133575514. The step shares no factor with the prime modulus 2147483647, so the ids cycle
        // through every residue before repeating.
        id = (117575457LL + seq * 16000057LL) % 2147483647LL;
        ++seq;
        // Ids below 100 are skipped, leaving that range to the fixed system-table ids.
        if (id < 100)
            continue;
        // The probe is reused for each candidate and must be reset before rebinding. A candidate
        // already present in sysobjects is skipped, and the loop tries the next seq.
        probe.reset();
        probe.bind(1, id);
        if (!probe.step())
            break;
    }
    Stmt put(m_cache, m_db, QStringLiteral("UPDATE %1qbl_meta SET value = ? WHERE key = 'next_id'").arg(m_prefix));
    put.bind(1, QString::number(seq));
    put.step();
    return id;
}

// Reads columns in the order id, name, xtype, uid, parent_obj, which every SELECT feeding it uses.
// xtype is a char(2), so a one-letter code may come back padded: "U " becomes "U".
static ObjInfo readObj(Stmt &st) {
    ObjInfo o;
    o.id = st.i64(0);
    o.name = st.text(1);
    o.xtype = st.text(2).trimmed();
    o.uid = st.i(3);
    o.parent = st.i64(4);
    return o;
}

// Not memoized. Finds any kind of object, system tables included.
std::optional<ObjInfo> Catalog::objectById(qint64 id) {
    Stmt st(m_cache, m_db,
            QStringLiteral("SELECT id, name, xtype, uid, parent_obj FROM %1sysobjects WHERE id = ?").arg(m_prefix));
    st.bind(1, id);
    if (st.step())
        return readObj(st);
    return std::nullopt;
}

// Memoizes misses as well as hits, keyed by schema id and the name as written. Because the column
// comparison ignores case, "Orders" and "orders" become two entries with the same result.
std::optional<ObjInfo> Catalog::objectByName(int schemaId, const QString &name) {
    CatalogMemo *m = memo();
    if (!m)
        return readObjectByName(schemaId, name);
    const QPair<int, QString> key(schemaId, name);
    auto it = m->objects.constFind(key);
    if (it != m->objects.constEnd())
        return it.value();
    std::optional<ObjInfo> o = readObjectByName(schemaId, name);
    m->objects.insert(key, o);
    return o;
}

// System tables ('S') are never returned. When a top-level object and a child object (parent_obj
// not 0) share a name in the schema, the top-level one wins; otherwise LIMIT 1 picks one row.
std::optional<ObjInfo> Catalog::readObjectByName(int schemaId, const QString &name) {
    Stmt st(m_cache, m_db,
            QStringLiteral("SELECT id, name, xtype, uid, parent_obj FROM %1sysobjects WHERE name = ? AND uid = ? "
                           "AND xtype NOT IN ('S') ORDER BY CASE WHEN parent_obj = 0 THEN 0 ELSE 1 END LIMIT 1")
                .arg(m_prefix));
    st.bind(1, name).bind(2, schemaId);
    if (st.step())
        return readObj(st);
    return std::nullopt;
}

// A name outside systemTableNames returns nullopt without a query. Any spelling is mapped to the
// list's entry, so "SysObjects" and "sysobjects" share one memo entry. A listed name with no 'S'
// row, such as sysdepends in a file seeded by initDatabaseFile, gives nullopt.
std::optional<ObjInfo> Catalog::systemTable(const QString &name) {
    const QStringList &names = systemTableNames();
    const auto known = std::find_if(names.begin(), names.end(),
                                    [&name](const QString &sn) { return name.compare(sn, Qt::CaseInsensitive) == 0; });
    if (known == names.end())
        return std::nullopt;
    CatalogMemo *m = memo();
    if (!m)
        return readSystemTable(*known);
    auto it = m->systemTables.constFind(*known);
    if (it != m->systemTables.constEnd())
        return it.value();
    std::optional<ObjInfo> o = readSystemTable(*known);
    m->systemTables.insert(*known, o);
    return o;
}

// Matches only rows of xtype 'S', so a user object with the same name is never returned.
std::optional<ObjInfo> Catalog::readSystemTable(const QString &name) {
    Stmt st(m_cache, m_db,
            QStringLiteral("SELECT id, name, xtype, uid, parent_obj FROM %1sysobjects WHERE name = ? AND xtype = 'S'")
                .arg(m_prefix));
    st.bind(1, name);
    if (st.step())
        return readObj(st);
    return std::nullopt;
}

// nullopt when no schema has the name. The name column's NOCASE collation makes the match ignore
// case.
std::optional<int> Catalog::schemaId(const QString &name) {
    Stmt st(m_cache, m_db, QStringLiteral("SELECT schema_id FROM %1qbl_schemas WHERE name = ?").arg(m_prefix));
    st.bind(1, name);
    if (st.step())
        return st.i(0);
    return std::nullopt;
}

// An empty string when the id is unknown.
QString Catalog::schemaName(int id) {
    Stmt st(m_cache, m_db, QStringLiteral("SELECT name FROM %1qbl_schemas WHERE schema_id = ?").arg(m_prefix));
    st.bind(1, id);
    return st.step() ? st.text(0) : QString();
}

// nullopt when no user or role has the name. The match ignores case through the column's
// collation.
std::optional<int> Catalog::userId(const QString &name) {
    Stmt st(m_cache, m_db, QStringLiteral("SELECT uid FROM %1sysusers WHERE name = ?").arg(m_prefix));
    st.bind(1, name);
    if (st.step())
        return st.i(0);
    return std::nullopt;
}

// An empty string when the uid is unknown.
QString Catalog::userName(int uid) {
    Stmt st(m_cache, m_db, QStringLiteral("SELECT name FROM %1sysusers WHERE uid = ?").arg(m_prefix));
    st.bind(1, uid);
    return st.step() ? st.text(0) : QString();
}

// Memoized per table id. A table with no columns stores an empty vector, which later calls return
// without a query.
QVector<ColInfo> Catalog::columns(qint64 tableId) {
    CatalogMemo *m = memo();
    if (!m)
        return readColumns(tableId);
    auto it = m->columns.constFind(tableId);
    if (it != m->columns.constEnd())
        return it.value();
    QVector<ColInfo> cols = readColumns(tableId);
    m->columns.insert(tableId, cols);
    return cols;
}

// Reads only rows with number 0, in colorder and then colid order. The base type is the systypes
// row whose xusertype equals the column's xtype, so a column of a user-defined type resolves to
// its underlying built-in type.
QVector<ColInfo> Catalog::readColumns(qint64 tableId) {
    QVector<ColInfo> out;
    Stmt st(m_cache, m_db,
            QStringLiteral(
                "SELECT c.name, c.colid, c.xtype, c.xusertype, c.length, c.prec, c.scale, c.isnullable, "
                "c.status, c.iscomputed, c.cdefault, (SELECT t.name FROM %1systypes t WHERE t.xusertype = c.xtype) "
                "FROM %1syscolumns c WHERE c.id = ? AND c.number = 0 ORDER BY c.colorder, c.colid")
                .arg(m_prefix));
    st.bind(1, tableId);
    while (st.step()) {
        ColInfo c;
        c.name = st.text(0);
        c.colid = st.i(1);
        c.xusertype = st.i(3);
        QString base = st.text(11);
        int len = st.i(4);
        int prec = st.i(5);
        int scale = st.i(6);
        // A stored length of -1 marks a (max) column; its type is built without size arguments.
        bool max = len == -1;
        // The first type argument depends on the base: nchar and nvarchar store bytes, so 100
        // gives 50; decimal, numeric and float use the precision; every other type uses the
        // length.
        int a1 = base == u"nchar" || base == u"nvarchar"
                     ? len / 2
                     : (base == u"decimal" || base == u"numeric" || base == u"float" ? prec : len);
        // One argument for the sized character and binary types and float, two (precision and
        // scale) for decimal and numeric, none otherwise.
        int argc = (base == u"char" || base == u"varchar" || base == u"nchar" || base == u"nvarchar" ||
                    base == u"binary" || base == u"varbinary" || base == u"float")
                       ? 1
                       : (base == u"decimal" || base == u"numeric" ? 2 : 0);
        // The newer type rules are always passed here, whatever the file's mode, because this
        // reads what is already stored. When builtinType finds nothing, c.type keeps its default
        // value.
        auto t = builtinType(base, max ? 0 : argc, a1, scale, max, true, nullptr);
        if (t)
            c.type = *t;
        c.nullable = st.i(7) != 0;
        // Status bit 128 marks an identity column, the same bit sys.columns uses for is_identity.
        c.identity = (st.i(8) & 128) != 0;
        c.computed = st.i(9) != 0;
        c.cdefault = st.i64(10);
        out.push_back(c);
    }
    return out;
}

// Inserts the sysobjects row with creation and change time set to now. PK and UQ are stored with
// type "K"; every other xtype is stored unchanged in type.
bool Catalog::addObject(const ObjInfo &o, Error &err, int status, int info) {
    const QString now = nowText();
    Stmt st(m_cache, m_db,
            QStringLiteral(
                "INSERT INTO %1sysobjects(name, id, xtype, type, uid, parent_obj, crdate, refdate, status, info) "
                "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(m_prefix));
    QString type = o.xtype;
    if (type == u"PK" || type == u"UQ")
        type = QStringLiteral("K");
    else if (type == u"FN" || type == u"IF" || type == u"TF")
        type = o.xtype;
    st.bind(1, o.name)
        .bind(2, o.id)
        .bind(3, o.xtype)
        .bind(4, type)
        .bind(5, o.uid)
        .bind(6, o.parent)
        .bind(7, now)
        .bind(8, now)
        .bind(9, status)
        .bind(10, info);
    st.step();
    // Success is SQLITE_DONE. Any other code means the row was not written.
    if (st.rc() == SQLITE_DONE)
        return true;
    // a lock another connection holds is no object of that name
    const int base = st.rc() & 0xff;
    err = base == SQLITE_BUSY || base == SQLITE_LOCKED
              ? makeError(1222, QStringLiteral("Lock request time out period exceeded."))
              : makeError(Msg::ObjectExists, {o.name});
    return false;
}

// Replaces all of an object's text. The old rows are deleted first, and that delete's outcome is
// not checked. The text is then written in 4000-character pieces with colid 1, 2, and so on: 9000
// characters become pieces of 4000, 4000 and 1000. An empty text still gets one empty piece with
// colid 1.
bool Catalog::setText(qint64 id, const QString &text, Error &err) {
    Stmt del(m_cache, m_db, QStringLiteral("DELETE FROM %1syscomments WHERE id = ?").arg(m_prefix));
    del.bind(1, id);
    del.step();
    Stmt ins(m_cache, m_db,
             QStringLiteral("INSERT INTO %1syscomments(id, number, colid, text, ctext) VALUES(?, 0, ?, ?, ?)")
                 .arg(m_prefix));
    int colid = 1;
    // The second condition lets the loop run once for an empty text. After that p is 4000 and the
    // loop ends.
    for (int p = 0; p < text.size() || (p == 0 && text.isEmpty()); p += 4000) {
        QString piece = text.mid(p, 4000);
        ins.reset();
        ins.bind(1, id).bind(2, colid++).bind(3, piece);
        // ctext holds the piece as UTF-16 code units in the host's byte order, two bytes per
        // QChar.
        QByteArray utf16(reinterpret_cast<const char *>(piece.utf16()), piece.size() * 2);
        ins.bindBlob(4, utf16);
        ins.step();
        // A failed piece stops with an error. Pieces already written stay unless the caller's
        // transaction is rolled back.
        if (ins.rc() != SQLITE_DONE) {
            err = makeError(Msg::ObjectTextNotStored, {});
            return false;
        }
        if (text.isEmpty())
            break;
    }
    return true;
}

// Joins the pieces in number and then colid order, the order setText writes them. An unknown id
// gives an empty string.
QString Catalog::text(qint64 id) {
    Stmt st(m_cache, m_db,
            QStringLiteral("SELECT text FROM %1syscomments WHERE id = ? ORDER BY number, colid").arg(m_prefix));
    st.bind(1, id);
    QString t;
    while (st.step())
        t += st.text(0);
    return t;
}

// An unknown id counts as already dropped and returns true. Child objects (rows whose parent_obj
// is this id, such as constraints, triggers and defaults) are dropped first and recursively, and
// the first failure stops the whole drop.
bool Catalog::dropObject(qint64 id, Error &err) {
    auto o = objectById(id);
    if (!o)
        return true;
    // children first: constraints, triggers, defaults
    QVector<qint64> children;
    {
        // Child ids are collected, and the block then ends this statement before the recursive
        // calls prepare the same query again.
        Stmt st(m_cache, m_db, QStringLiteral("SELECT id FROM %1sysobjects WHERE parent_obj = ?").arg(m_prefix));
        st.bind(1, id);
        while (st.step())
            children << st.i64(0);
    }
    for (qint64 c : children)
        if (!dropObject(c, err))
            return false;
    const QString p = m_prefix;
    // %1 is the prefix and %2 the id; arg replaces every %2, including both in the sysreferences
    // line. Rows go where the object is the constraint or the referencing table. The last
    // statement clears cdefault on columns that used this object as their default.
    QStringList sql = {QStringLiteral("DELETE FROM %1syscomments WHERE id = %2"),
                       QStringLiteral("DELETE FROM %1syscolumns WHERE id = %2"),
                       QStringLiteral("DELETE FROM %1sysindexes WHERE id = %2"),
                       QStringLiteral("DELETE FROM %1sysindexkeys WHERE id = %2"),
                       QStringLiteral("DELETE FROM %1qbl_index_columns WHERE id = %2"),
                       QStringLiteral("DELETE FROM %1sysreferences WHERE constid = %2 OR fkeyid = %2"),
                       QStringLiteral("DELETE FROM %1qbl_identity WHERE id = %2"),
                       QStringLiteral("DELETE FROM %1sysobjects WHERE id = %2"),
                       QStringLiteral("UPDATE %1syscolumns SET cdefault = 0 WHERE cdefault = %2")};
    // The first failing statement ends the drop with the SQLite message. Statements already run
    // are not undone here.
    for (QString s : sql) {
        QString msg;
        if (execSql(m_db, s.arg(p).arg(id), &msg) != SQLITE_OK) {
            err = makeError(Msg::CatalogChangeFailed, {msg});
            return false;
        }
    }
    // dependencies go both ways (databases made before sysdepends existed have none to drop)
    execSql(m_db, QStringLiteral("DELETE FROM %1sysdepends WHERE id = %2 OR depid = %2").arg(p).arg(id));
    // Its outcome is ignored, like that of the sysdepends delete above.
    execSql(m_db, QStringLiteral("DELETE FROM %1sysprotects WHERE id = %2").arg(p).arg(id));
    // Tables and views also have a SQLite object of their own. IF EXISTS keeps a missing one from
    // failing, and the outcome does not change the result.
    if (o->xtype == u"U" || o->xtype == u"V") {
        QString msg;
        QString kind = o->xtype == u"U" ? QStringLiteral("TABLE") : QStringLiteral("VIEW");
        execSql(m_db, QStringLiteral("DROP %1 IF EXISTS %2%3").arg(kind, p, quoteId(sqliteObjectName(id))), &msg);
    }
    return true;
}

// A clustered index is always indid 1. A nonclustered one gets one more than the highest indid
// between 2 and 250: existing 2 and 3 give 4, and none gives 2, because COALESCE yields 1.
int Catalog::nextIndexId(qint64 tableId, bool clustered) {
    if (clustered)
        return 1;
    Stmt st(m_cache, m_db,
            QStringLiteral("SELECT COALESCE(MAX(indid), 1) FROM %1sysindexes WHERE id = ? AND indid BETWEEN 2 AND 250")
                .arg(m_prefix));
    st.bind(1, tableId);
    return st.step() ? st.i(0) + 1 : 2;
}

// stamp combines data_version, which moves when another connection commits, shifted 32 bits, with
// this connection's total change count: version 3 and 10 changes give 3·2^32 + 10. An equal stamp
// means nothing was written since the last count, so no table is counted.
void Catalog::refreshRowCounts(qint64 &stamp) {
    // only when something was written since the last count (by this connection or another)
    auto now = [this]() {
        Stmt version(m_cache, m_db, QStringLiteral("PRAGMA %1data_version").arg(m_prefix));
        return (version.step() ? version.i64(0) << 32 : 0) + sqlite3_total_changes64(m_db);
    };
    if (now() == stamp)
        return;
    const qint64 refusals = lockRefusals();
    Stmt tables(m_cache, m_db, QStringLiteral("SELECT id FROM %1sysobjects WHERE xtype = 'U'").arg(m_prefix));
    // Each user table's real row count is written to all its sysindexes rows below indid 255, and
    // only where the value differs, so unchanged counts cause no write.
    while (tables.step()) {
        const qint64 id = tables.i64(0);
        Stmt count(m_cache, m_db,
                   QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(m_prefix, quoteId(sqliteObjectName(id))));
        // A table whose count query fails, for instance one without its SQLite table, is skipped
        // and keeps its old counts.
        if (!count.step())
            continue;
        Stmt up(m_cache, m_db,
                QStringLiteral("UPDATE %1sysindexes SET rows = ? WHERE id = ? AND indid < 255 AND rows <> ?")
                    .arg(m_prefix));
        up.bind(1, count.i64(0)).bind(2, id).bind(3, count.i64(0));
        up.step();
        // A lock refusal during an update puts the refusal counter back and leaves stamp
        // unchanged, so the next call counts again.
        if (lockRefusals() != refusals) {
            // another connection is writing: the counts stay as they were (the server's are
            // approximate too) until a later read, and the reader neither waits nor fails
            lockRefusals() = refusals;
            return;
        }
    }
    // Taken after this pass's own updates, which raise the total change count, so those updates do
    // not trigger another count on the next call.
    stamp = now();
}

// Rebuilds a user table's heap row (indid 0) and its indid 255 row. An unknown id or an object
// that is not a user table is left alone. It returns 0 in every case.
int Catalog::refreshIndexRows(qint64 tableId) {
    auto o = objectById(tableId);
    if (!o || o->xtype != u"U")
        return 0;
    Stmt hasClu(m_cache, m_db, QStringLiteral("SELECT 1 FROM %1sysindexes WHERE id = ? AND indid = 1").arg(m_prefix));
    hasClu.bind(1, tableId);
    // The heap row exists only while the table has no clustered index (indid 1). It is deleted
    // first and then recreated under the table's name when still needed.
    bool clustered = hasClu.step();
    Stmt del0(m_cache, m_db, QStringLiteral("DELETE FROM %1sysindexes WHERE id = ? AND indid = 0").arg(m_prefix));
    del0.bind(1, tableId);
    del0.step();
    if (!clustered) {
        Stmt ins(m_cache, m_db,
                 QStringLiteral("INSERT INTO %1sysindexes(id, indid, name, status, keycnt) VALUES(?, 0, ?, 0, 0)")
                     .arg(m_prefix));
        ins.bind(1, tableId).bind(2, o->name);
        ins.step();
    }
    // The indid 255 row is kept only while the table has a column of xtype 34, 35 or 99. It is
    // recreated under "t" followed by the table name.
    Stmt hasText(m_cache, m_db,
                 QStringLiteral("SELECT 1 FROM %1syscolumns WHERE id = ? AND xtype IN (34, 35, 99) AND number = 0")
                     .arg(m_prefix));
    hasText.bind(1, tableId);
    Stmt del255(m_cache, m_db, QStringLiteral("DELETE FROM %1sysindexes WHERE id = ? AND indid = 255").arg(m_prefix));
    del255.bind(1, tableId);
    del255.step();
    if (hasText.step()) {
        Stmt ins(m_cache, m_db,
                 QStringLiteral("INSERT INTO %1sysindexes(id, indid, name, status, keycnt) VALUES(?, 255, ?, 0, 0)")
                     .arg(m_prefix));
        ins.bind(1, tableId).bind(2, QStringLiteral("t") + o->name);
        ins.step();
    }
    return 0;
}

// Tries a built-in type first, using the file's version rules. sysname resolves to nvarchar with
// xusertype 256; other built-ins report their own xtype. A built-in that rejects its arguments
// returns that error. Only a name builtinType does not know at all is looked up as a user-defined
// type.
std::optional<TypeDesc> Catalog::resolveType(const QString &name, int argc, int a1, int a2, bool max, int *xusertype,
                                             bool *udtNotNull, QString *error) {
    QString e;
    auto b = builtinType(name, argc, a1, a2, max, isV9(m_mode), &e);
    if (b) {
        if (xusertype)
            *xusertype = name.compare(u"sysname", Qt::CaseInsensitive) == 0 ? 256 : b->xtype;
        if (name.compare(u"sysname", Qt::CaseInsensitive) == 0) {
            b->name = QStringLiteral("nvarchar");
        }
        return b;
    }
    if (!e.isEmpty()) {
        if (error)
            *error = e;
        return std::nullopt;
    }
    Stmt st(m_cache, m_db,
            QStringLiteral(
                "SELECT u.xusertype, u.xtype, u.length, u.prec, u.scale, u.allownulls, "
                "(SELECT b.name FROM %1systypes b WHERE b.xusertype = u.xtype) FROM %1systypes u WHERE u.name = ?")
                .arg(m_prefix));
    st.bind(1, name);
    // The same message is given for an unknown user type and for a user type written with
    // arguments.
    if (!st.step() || argc > 0) {
        if (error)
            *error = QStringLiteral("Column, parameter, or variable #1: Cannot find data type %1.").arg(name);
        return std::nullopt;
    }
    QString base = st.text(6);
    int len = st.i(2);
    bool m = len == -1;
    // Derives the base type's arguments as readColumns does, except that float gets no argument
    // here.
    int p1 =
        base == u"nchar" || base == u"nvarchar" ? len / 2 : (base == u"decimal" || base == u"numeric" ? st.i(3) : len);
    int c = (base == u"char" || base == u"varchar" || base == u"nchar" || base == u"nvarchar" || base == u"binary" ||
             base == u"varbinary")
                ? 1
                : (base == u"decimal" || base == u"numeric" ? 2 : 0);
    auto t = builtinType(base, m ? 0 : c, p1, st.i(4), m, true, error);
    // xusertype is set only when the base type resolves. udtNotNull is set either way, true when
    // the user type disallows nulls.
    if (t && xusertype)
        *xusertype = st.i(0);
    if (udtNotNull)
        *udtNotNull = st.i(5) == 0;
    return t;
}

} // namespace qbl::engine

namespace qbl::engine {
// Splits a multi-part name at dots outside delimiters and removes the delimiters:
// "[dbo].[My.Table]" gives dbo and My.Table, "a..b" gives a, an empty part and b, and "" gives one
// empty part. Text after a closing delimiter joins the same part, so "[a]b" gives "ab". Spaces are
// kept.
QStringList splitObjectName(const QString &name) {
    QStringList parts;
    QString cur;
    int i = 0;
    const int n = name.size();
    while (i < n) {
        QChar c = name[i];
        // Either brackets or double quotes open a delimited run. An unclosed run takes the rest of
        // the name.
        if (c == u'[' || c == u'"') {
            QChar close = c == u'[' ? u']' : u'"';
            ++i;
            while (i < n) {
                if (name[i] == close) {
                    // A doubled closing character stands for one literal closer: "[a]]b]" gives
                    // "a]b".
                    if (i + 1 < n && name[i + 1] == close) {
                        cur += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cur += name[i++];
            }
        } else if (c == u'.') {
            parts << cur;
            cur.clear();
            ++i;
        } else {
            cur += c;
            ++i;
        }
    }
    // The last part is always appended, so a trailing dot yields an empty final part.
    parts << cur;
    return parts;
}
} // namespace qbl::engine
