// The catalog views install scripts read besides the core system tables: the 2000-style
// compatibility views and tables (sysforeignkeys, sysconstraints, sysdepends, sysmembers,
// sysprotects; in master sysaltfiles,
// sysdevices, syslogins), the 2005 catalog views on keys, modules, types, parameters and
// principals, and the INFORMATION_SCHEMA views on constraints and schemas. All are SQLite views
// over the emulated system tables, with the column names and types the server gives them.

#include <QFileInfo>

#include "engine/internal/Catalog.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

// The views compatibilityViewSql drops before it recreates them. The static list is built on first
// use and returned by reference. The tables made in databaseViews are not listed, because they are
// created only if missing and their rows must survive.
const QStringList &compatibilityViewNames() {
    static const QStringList l = {QStringLiteral("sysforeignkeys"), QStringLiteral("sysconstraints")};
    return l;
}

// The views that only master gets. compatibilityViewSql still drops them in every database, so a
// non-master database ends up without them even if an earlier run created them there.
const QStringList &serverViewNames() {
    static const QStringList l = {QStringLiteral("sysaltfiles"), QStringLiteral("sysdevices"),
                                  QStringLiteral("syslogins")};
    return l;
}

namespace {

// One row per key column of every foreign key: n is the column's position, fkey and rkey its
// column ids in the referencing and the referenced table.
QString foreignKeyColumns() {
    // A derived table of the integers 1 to 16, built as a chain of UNION ALL selects. For two
    // steps the text is "SELECT 1 AS n UNION ALL SELECT 2".
    QString numbers = QStringLiteral("SELECT 1 AS n");
    // Two CASE expressions that turn a key position into the matching column of sysreferences:
    // position n reads r.fkeyN or r.rkeyN.
    QString fkey = QStringLiteral("CASE k.n"), rkey = QStringLiteral("CASE k.n");
    // Sixteen is the number of fkeyN/rkeyN column pairs this code reads. No position above 16 is
    // ever produced, so the CASE expressions need no ELSE branch.
    for (int n = 1; n <= 16; ++n) {
        // The seed "SELECT 1 AS n" already holds position 1, so only positions 2 to 16 are
        // appended.
        if (n > 1)
            numbers += QStringLiteral(" UNION ALL SELECT %1").arg(n);
        // Both %1 markers take the same number. For n = 3 this appends " WHEN 3 THEN r.fkey3", and
        // the next line appends " WHEN 3 THEN r.rkey3".
        fkey += QStringLiteral(" WHEN %1 THEN r.fkey%1").arg(n);
        rkey += QStringLiteral(" WHEN %1 THEN r.rkey%1").arg(n);
    }
    // The join on k.n <= r.keycnt turns each sysreferences row into keycnt rows, one per key
    // column. A reference with keycnt 2 yields keyno 1 and 2, with fkey taken from r.fkey1 and
    // r.fkey2. A keycnt of 0 yields no rows, and a keycnt above 16 still yields only 16.
    return QStringLiteral("SELECT r.constid AS constid, r.fkeyid AS fkeyid, r.rkeyid AS rkeyid, %1 END AS fkey, "
                          "%2 END AS rkey, k.n AS keyno FROM sysreferences r INNER JOIN (%3) k ON k.n <= r.keycnt")
        .arg(fkey, rkey, numbers);
}

// The schema (owner) name of the object aliased `alias`, as catalog views type it.
QString schemaOf(const char *alias) {
    // A scalar subquery that evaluates to NULL when the object's uid has no row in qbl_schemas.
    // The alias is pasted into the text as it is, so it must be a table alias of the enclosing
    // query. For example, schemaOf("t") compares s.schema_id with t.uid.
    return QStringLiteral("CAST((SELECT s.name FROM qbl_schemas s WHERE s.schema_id = %1.uid) AS nvarchar(128))")
        .arg(QLatin1String(alias));
}

// The catalog column of the INFORMATION_SCHEMA views. As part of a view's text, it is evaluated
// each time the view is read, not when the view is created.
const char *kCatalog = "CAST(db_name() AS nvarchar(128))";

// Builds, in run order, the statements that set up one database's compatibility objects. The
// tables (sysdepends, qbl_default_schemas, sysmembers, sysprotects, qbl_index_columns) use CREATE
// TABLE IF NOT EXISTS, so running the list again keeps their rows. The views use plain CREATE
// VIEW. Views that read other views come after them: sys.foreign_key_columns and
// INFORMATION_SCHEMA.KEY_COLUMN_USAGE both read sysforeignkeys, which is created earlier in the
// list.
QStringList databaseViews() {
    const QString cat = QLatin1String(kCatalog);
    QStringList sql;
    sql << QStringLiteral("CREATE TABLE IF NOT EXISTS sysdepends(id int NOT NULL, depid int NOT NULL, number "
                          "smallint NOT NULL DEFAULT 0, depnumber smallint NOT NULL DEFAULT 0, status smallint NOT "
                          "NULL DEFAULT 0, deptype tinyint NOT NULL DEFAULT 0, depdbid smallint NOT NULL DEFAULT 0, "
                          "depsiteid smallint NOT NULL DEFAULT 0, selall bit NOT NULL DEFAULT 0, resultobj bit NOT "
                          "NULL DEFAULT 0, readobj bit NOT NULL DEFAULT 0, PRIMARY KEY(id, depid, number, depnumber)) "
                          "WITHOUT ROWID")
        << QStringLiteral("CREATE INDEX IF NOT EXISTS sysdepends_dep ON sysdepends(depid)");
    // the default schema a 2005 user was given (CREATE USER ... WITH DEFAULT_SCHEMA); dbo without one
    sql << QStringLiteral("CREATE TABLE IF NOT EXISTS qbl_default_schemas(uid smallint NOT NULL PRIMARY KEY, "
                          "schema_name nvarchar(128) NOT NULL)");
    // role membership (sp_addrolemember) and permissions (GRANT, DENY) as the 2000 tables keep them
    sql << QStringLiteral("CREATE TABLE IF NOT EXISTS sysmembers(memberuid smallint NOT NULL, groupuid smallint NOT "
                          "NULL, PRIMARY KEY(memberuid, groupuid)) WITHOUT ROWID")
        << QStringLiteral("CREATE TABLE IF NOT EXISTS sysprotects(id int NOT NULL, uid smallint NOT NULL, action "
                          "tinyint NOT NULL, protecttype tinyint NOT NULL, columns varbinary(4000), grantor smallint "
                          "NOT NULL DEFAULT 1, PRIMARY KEY(id, uid, action)) WITHOUT ROWID");
    // Wraps the per-column rows from foreignKeyColumns and narrows the column ids and the position
    // to smallint. Every view that reads foreign key columns goes through this view.
    sql << QStringLiteral("CREATE VIEW sysforeignkeys AS SELECT f.constid AS constid, f.fkeyid AS fkeyid, f.rkeyid AS "
                          "rkeyid, CAST(f.fkey AS smallint) AS fkey, CAST(f.rkey AS smallint) AS rkey, "
                          "CAST(f.keyno AS smallint) AS keyno FROM (%1) f")
               .arg(foreignKeyColumns());
    // status: the kind in the low bits (1 primary key, 2 unique, 3 foreign key, 4 check, 5
    // default), 16 for a column-level, 32 for a table-level constraint
    sql << QStringLiteral(
        "CREATE VIEW sysconstraints AS SELECT o.id AS constid, o.parent_obj AS id, "
        "CAST(CASE WHEN o.xtype IN ('D','C') THEN o.info ELSE 0 END AS smallint) AS colid, CAST(0 AS tinyint) AS "
        "spare1, CAST((CASE o.xtype WHEN 'PK' THEN 1 WHEN 'UQ' THEN 2 WHEN 'F' THEN 3 WHEN 'C' THEN 4 ELSE 5 END) + "
        "(CASE WHEN o.xtype IN ('D','C') AND o.info > 0 THEN 16 ELSE 32 END) AS int) AS status, "
        "CAST(CASE WHEN o.xtype = 'F' THEN 4096 ELSE 0 END AS int) AS actions, CAST(0 AS int) AS error "
        "FROM sysobjects o WHERE o.xtype IN ('PK','UQ','F','C','D') AND o.parent_obj <> 0");
    // 2005 catalog views
    sql << QStringLiteral(
        "CREATE VIEW \"sys.database_principals\" AS SELECT u.name AS name, CAST(u.uid AS int) AS principal_id, "
        "CAST(CASE WHEN u.issqlrole = 1 THEN 'R' WHEN u.isapprole = 1 THEN 'A' WHEN u.isntgroup = 1 THEN 'G' "
        "WHEN u.isntuser = 1 THEN 'U' ELSE 'S' END AS char(1)) AS type, "
        "CAST(CASE WHEN u.issqlrole = 1 THEN 'DATABASE_ROLE' WHEN u.isapprole = 1 THEN 'APPLICATION_ROLE' "
        "WHEN u.isntgroup = 1 THEN 'WINDOWS_GROUP' WHEN u.isntuser = 1 THEN 'WINDOWS_USER' ELSE 'SQL_USER' END "
        "AS nvarchar(60)) AS type_desc, CAST(CASE WHEN u.issqlrole = 1 OR u.isapprole = 1 THEN NULL ELSE "
        "COALESCE((SELECT d.schema_name FROM qbl_default_schemas d WHERE d.uid = u.uid), 'dbo') END "
        "AS nvarchar(128)) AS default_schema_name, u.createdate AS create_date, u.updatedate AS modify_date, "
        "CAST(CASE WHEN u.issqlrole = 1 THEN 1 END AS int) AS owning_principal_id, u.sid AS sid, "
        "CAST(CASE WHEN u.uid BETWEEN 16384 AND 16393 THEN 1 ELSE 0 END AS bit) AS is_fixed_role FROM sysusers u");
    // The definition column is all of an object's syscomments text joined with no separator, and
    // it is NULL when the object has no syscomments rows. Defaults and rules are included only
    // when they stand alone (parent_obj 0). Every flag column is a constant.
    sql << QStringLiteral(
        "CREATE VIEW \"sys.sql_modules\" AS SELECT o.id AS object_id, CAST((SELECT group_concat(c.text, '') FROM "
        "syscomments c WHERE c.id = o.id) AS nvarchar(-1)) AS definition, CAST(1 AS bit) AS uses_ansi_nulls, "
        "CAST(1 AS bit) AS uses_quoted_identifier, CAST(0 AS bit) AS is_schema_bound, CAST(0 AS bit) AS "
        "uses_database_collation, CAST(0 AS bit) AS is_recompiled, CAST(0 AS bit) AS null_on_null_input, "
        "CAST(NULL AS int) AS execute_as_principal_id FROM sysobjects o WHERE o.xtype IN ('P','V','TR','FN','IF','TF') "
        "OR (o.xtype IN ('D','R') AND o.parent_obj = 0)");
    // what sysindexkeys cannot hold: an index's DESC key columns and its included columns (2005),
    // which sysindexkeys leaves out; ordinal is the column's index_column_id
    sql << indexColumnsTableSql();
    // Two parts joined by UNION ALL. Key columns come from sysindexkeys, leaving out indexes whose
    // status has bit 64 set. Their DESC flag is looked up in qbl_index_columns and taken as 0 when
    // no row exists there. Included columns come only from qbl_index_columns rows with is_included
    // = 1; they get key_ordinal 0 and use the stored ordinal as index_column_id, while key columns
    // use keyno for both.
    sql << QStringLiteral(
        "CREATE VIEW \"sys.index_columns\" AS SELECT k.id AS object_id, CAST(k.indid AS int) AS index_id, "
        "CAST(k.keyno AS int) AS index_column_id, CAST(k.colid AS int) AS column_id, CAST(k.keyno AS tinyint) AS "
        "key_ordinal, CAST(0 AS tinyint) AS partition_ordinal, CAST(COALESCE((SELECT x.is_descending FROM "
        "qbl_index_columns x WHERE x.id = k.id AND x.indid = k.indid AND x.colid = k.colid), 0) AS bit) AS "
        "is_descending_key, CAST(0 AS bit) AS is_included_column FROM sysindexkeys k INNER JOIN sysindexes i ON "
        "i.id = k.id AND i.indid = k.indid WHERE (i.status & 64) = 0 UNION ALL SELECT x.id, CAST(x.indid AS int), "
        "CAST(x.ordinal AS int), CAST(x.colid AS int), CAST(0 AS tinyint), CAST(0 AS tinyint), CAST(0 AS bit), "
        "CAST(1 AS bit) FROM qbl_index_columns x WHERE x.is_included = 1");
    // A renaming of sysforeignkeys that widens the smallint ids back to int. It depends on
    // sysforeignkeys having been created earlier in the same list.
    sql << QStringLiteral(
        "CREATE VIEW \"sys.foreign_key_columns\" AS SELECT f.constid AS constraint_object_id, CAST(f.keyno AS int) "
        "AS constraint_column_id, f.fkeyid AS parent_object_id, CAST(f.fkey AS int) AS parent_column_id, f.rkeyid "
        "AS referenced_object_id, CAST(f.rkey AS int) AS referenced_column_id FROM sysforeignkeys f");
    // A type counts as user defined when its xusertype is above 256. Only the listed xtype values
    // get a collation name; every other type gets NULL, because the CASE has no ELSE.
    sql << QStringLiteral(
        "CREATE VIEW \"sys.types\" AS SELECT t.name AS name, CAST(t.xtype AS tinyint) AS system_type_id, "
        "CAST(t.xusertype AS int) AS user_type_id, CAST(t.uid AS int) AS schema_id, CAST(NULL AS int) AS "
        "principal_id, CAST(t.length AS smallint) AS max_length, CAST(t.xprec AS tinyint) AS precision, "
        "CAST(t.xscale AS tinyint) AS scale, CAST(CASE WHEN t.xtype IN (35, 99, 167, 175, 231, 239) THEN "
        "'SQL_Latin1_General_CP1_CI_AS' END AS nvarchar(128)) AS collation_name, CAST(t.allownulls AS bit) AS "
        "is_nullable, CAST(CASE WHEN t.xusertype > 256 THEN 1 ELSE 0 END AS bit) AS is_user_defined, CAST(0 AS bit) "
        "AS is_assembly_type, CAST(t.tdefault AS int) AS default_object_id, CAST(t.domain AS int) AS rule_object_id "
        "FROM systypes t");
    // Parameters are the syscolumns rows of procedures and functions whose name starts with '@'.
    // parameter_id is the colid, so parameters keep the order they are stored in. Default values
    // are never reported: has_default_value is always 0 and default_value is always NULL.
    sql << QStringLiteral(
        "CREATE VIEW \"sys.parameters\" AS SELECT c.id AS object_id, c.name AS name, CAST(c.colid AS int) AS "
        "parameter_id, CAST(c.xtype AS tinyint) AS system_type_id, CAST(c.xusertype AS int) AS user_type_id, "
        "CAST(c.length AS smallint) AS max_length, CAST(c.prec AS tinyint) AS precision, CAST(c.scale AS tinyint) "
        "AS scale, CAST(c.isoutparam AS bit) AS is_output, CAST(0 AS bit) AS is_cursor_ref, CAST(0 AS bit) AS "
        "has_default_value, CAST(0 AS bit) AS is_xml_document, CAST(NULL AS sql_variant) AS default_value, "
        "CAST(0 AS int) AS xml_collection_id FROM syscolumns c INNER JOIN sysobjects o ON o.id = c.id "
        "WHERE o.xtype IN ('P','FN','IF','TF') AND c.name LIKE '@%'");
    // INFORMATION_SCHEMA
    sql << QStringLiteral(
               "CREATE VIEW \"INFORMATION_SCHEMA.TABLE_CONSTRAINTS\" AS SELECT %1 AS CONSTRAINT_CATALOG, %2 AS "
               "CONSTRAINT_SCHEMA, c.name AS CONSTRAINT_NAME, %1 AS TABLE_CATALOG, %3 AS TABLE_SCHEMA, t.name AS "
               "TABLE_NAME, CAST(CASE c.xtype WHEN 'PK' THEN 'PRIMARY KEY' WHEN 'UQ' THEN 'UNIQUE' WHEN 'F' THEN "
               "'FOREIGN KEY' ELSE 'CHECK' END AS varchar(11)) AS CONSTRAINT_TYPE, CAST('NO' AS varchar(2)) AS "
               "IS_DEFERRABLE, CAST('NO' AS varchar(2)) AS INITIALLY_DEFERRED FROM sysobjects c INNER JOIN "
               "sysobjects t ON t.id = c.parent_obj WHERE c.xtype IN ('PK','UQ','F','C')")
               .arg(cat, schemaOf("c"), schemaOf("t"));
    // The select list shared by both halves of KEY_COLUMN_USAGE. The three-argument arg call fills
    // only %1 to %3, because it replaces the lowest-numbered markers. That leaves %4 in the text
    // for each half to fill with its own ordinal column.
    const QString keyHead = QStringLiteral("SELECT %1 AS CONSTRAINT_CATALOG, %2 AS CONSTRAINT_SCHEMA, c.name AS "
                                           "CONSTRAINT_NAME, %1 AS TABLE_CATALOG, %3 AS TABLE_SCHEMA, t.name AS "
                                           "TABLE_NAME, col.name AS COLUMN_NAME, CAST(%4 AS int) AS ORDINAL_POSITION")
                                .arg(cat, schemaOf("c"), schemaOf("t"));
    // Primary key and unique constraints are matched to their index by having the same name on the
    // same table, and their columns come from sysindexkeys. Foreign key columns come from
    // sysforeignkeys. The condition col.number = 0 keeps only rows with number 0. keyHead is
    // copied before each replace, because replace changes its string in place and the original
    // must stay intact for the second half.
    sql << QStringLiteral("CREATE VIEW \"INFORMATION_SCHEMA.KEY_COLUMN_USAGE\" AS %1 FROM sysobjects c INNER JOIN "
                          "sysobjects t ON t.id = c.parent_obj INNER JOIN sysindexes i ON i.id = t.id AND i.name = "
                          "c.name INNER JOIN sysindexkeys k ON k.id = i.id AND k.indid = i.indid INNER JOIN syscolumns "
                          "col ON col.id = t.id AND col.colid = k.colid AND col.number = 0 WHERE c.xtype IN "
                          "('PK','UQ') UNION ALL %2 FROM sysforeignkeys f INNER JOIN sysobjects c ON c.id = f.constid "
                          "INNER JOIN sysobjects t ON t.id = f.fkeyid INNER JOIN syscolumns col ON col.id = f.fkeyid "
                          "AND col.colid = f.fkey AND col.number = 0")
               .arg(QString(keyHead).replace(QStringLiteral("%4"), QStringLiteral("k.keyno")),
                    QString(keyHead).replace(QStringLiteral("%4"), QStringLiteral("f.keyno")));
    // UPDATE_RULE and DELETE_RULE each read two bits of sysobjects.status, shifted by the update
    // and delete shift constants. The values 1, 2 and 3 map to CASCADE, SET NULL and SET DEFAULT,
    // and 0 maps to NO ACTION; for example, if the two delete bits hold 2, DELETE_RULE is SET
    // NULL. The four-argument arg call fills %1 to %4, and the two single calls then fill %5 and
    // %6. The unique constraint is found through the referenced index and a PK or UQ object with
    // that index's name. The LEFT JOINs leave its name NULL when there is no match.
    sql << QStringLiteral(
               "CREATE VIEW \"INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS\" AS SELECT %1 AS CONSTRAINT_CATALOG, %2 AS "
               "CONSTRAINT_SCHEMA, c.name AS CONSTRAINT_NAME, %1 AS UNIQUE_CONSTRAINT_CATALOG, %3 AS "
               "UNIQUE_CONSTRAINT_SCHEMA, u.name AS UNIQUE_CONSTRAINT_NAME, CAST('SIMPLE' AS varchar(7)) AS "
               "MATCH_OPTION, CAST(CASE (c.status >> %5) & 3 %4 END AS varchar(11)) AS UPDATE_RULE, CAST(CASE "
               "(c.status >> %6) & 3 %4 END AS varchar(11)) AS DELETE_RULE FROM sysreferences r INNER JOIN sysobjects "
               "c ON c.id = r.constid LEFT JOIN sysindexes i ON i.id = r.rkeyid AND i.indid = r.rkeyindid LEFT JOIN "
               "sysobjects u ON u.parent_obj = r.rkeyid AND u.name = i.name AND u.xtype IN ('PK','UQ')")
               .arg(cat, schemaOf("c"), schemaOf("u"),
                    QStringLiteral("WHEN 1 THEN 'CASCADE' WHEN 2 THEN 'SET NULL' WHEN 3 THEN 'SET DEFAULT' ELSE "
                                   "'NO ACTION'"))
               .arg(kStatusUpdateShift)
               .arg(kStatusDeleteShift);
    // CHECK constraints with their stored text
    sql << QStringLiteral("CREATE VIEW \"INFORMATION_SCHEMA.CHECK_CONSTRAINTS\" AS SELECT %1 AS CONSTRAINT_CATALOG, "
                          "%2 AS CONSTRAINT_SCHEMA, c.name AS CONSTRAINT_NAME, CAST((SELECT group_concat(t.text, '') "
                          "FROM syscomments t WHERE t.id = c.id) AS nvarchar(4000)) AS CHECK_CLAUSE FROM sysobjects c "
                          "WHERE c.xtype = 'C'")
               .arg(cat, schemaOf("c"));
    // the parameters of procedures and functions, in their order
    sql << QStringLiteral(
               "CREATE VIEW \"INFORMATION_SCHEMA.PARAMETERS\" AS SELECT %1 AS SPECIFIC_CATALOG, %2 AS SPECIFIC_SCHEMA, "
               "o.name AS SPECIFIC_NAME, CAST(c.colid AS int) AS ORDINAL_POSITION, CAST(CASE WHEN c.isoutparam = 1 "
               "THEN 'INOUT' ELSE 'IN' END AS nvarchar(10)) AS PARAMETER_MODE, CAST('NO' AS nvarchar(10)) AS "
               "IS_RESULT, CAST('NO' AS nvarchar(10)) AS AS_LOCATOR, c.name AS PARAMETER_NAME, CAST((SELECT t.name "
               "FROM systypes t WHERE t.xusertype = c.xtype) AS nvarchar(128)) AS DATA_TYPE, CAST(CASE WHEN c.xtype "
               "IN (167, 175, 165, 173) THEN c.length WHEN c.xtype IN (231, 239) THEN CASE WHEN c.length > 0 THEN "
               "c.length / 2 ELSE c.length END END AS int) AS CHARACTER_MAXIMUM_LENGTH, CAST(CASE WHEN c.xtype IN "
               "(167, 175, 165, 173, 231, 239) THEN c.length END AS int) AS CHARACTER_OCTET_LENGTH, CAST(CASE WHEN "
               "c.xtype IN (167, 175, 231, 239) THEN 'SQL_Latin1_General_CP1_CI_AS' END AS nvarchar(128)) AS "
               "COLLATION_NAME, CAST(CASE WHEN c.xtype IN (48, 52, 56, 127, 106, 108, 60, 122, 59, 62) THEN c.prec "
               "END AS tinyint) AS NUMERIC_PRECISION, CAST(CASE WHEN c.xtype IN (59, 62) THEN 2 WHEN c.xtype IN (48, "
               "52, 56, 127, 106, 108, 60, 122) THEN 10 END AS smallint) AS NUMERIC_PRECISION_RADIX, CAST(CASE WHEN "
               "c.xtype IN (48, 52, 56, 127, 106, 108, 60, 122) THEN c.scale END AS int) AS NUMERIC_SCALE, CAST(CASE "
               "c.xtype WHEN 61 THEN 3 WHEN 58 THEN 0 END AS smallint) AS DATETIME_PRECISION FROM syscolumns c INNER "
               "JOIN sysobjects o ON o.id = c.id WHERE o.xtype IN ('P', 'FN', 'IF', 'TF') AND c.name LIKE '@%'")
               .arg(cat, schemaOf("o"));
    // The schema owner is the sysusers name whose uid equals the schema's principal_id, and it is
    // NULL when no such user exists. The character set columns are fixed values.
    sql << QStringLiteral(
               "CREATE VIEW \"INFORMATION_SCHEMA.SCHEMATA\" AS SELECT %1 AS CATALOG_NAME, s.name AS SCHEMA_NAME, "
               "CAST((SELECT u.name FROM sysusers u WHERE u.uid = s.principal_id) AS nvarchar(128)) AS SCHEMA_OWNER, "
               "CAST(NULL AS nvarchar(128)) AS DEFAULT_CHARACTER_SET_CATALOG, CAST(NULL AS nvarchar(128)) AS "
               "DEFAULT_CHARACTER_SET_SCHEMA, CAST('iso_1' AS nvarchar(128)) AS DEFAULT_CHARACTER_SET_NAME "
               "FROM qbl_schemas s")
               .arg(cat);
    // The caller runs these statements after the DROP statements from compatibilityViewSql.
    return sql;
}

// The log file of a database file: NAME.mdf has NAME_log.ldf beside it.
const char *kLogFile = "substr(d.filename, 1, length(d.filename) - 4) || '_log.ldf'";

// Statements appended only when compatibilityViewSql builds for master. Every view here derives
// its rows from sysdatabases or qbl_logins.
QStringList masterViews() {
    QStringList sql;
    // one data file and one log file per database; sizes in 8 KB pages
    const QString fileCols = QStringLiteral(
        "CAST(%1 AS smallint) AS fileid, CAST(%2 AS smallint) AS groupid, CAST(%3 AS int) AS size, "
        "CAST(%4 AS int) AS maxsize, CAST(10 AS int) AS growth, CAST(%5 AS int) AS status, CAST(0 AS int) AS perf, "
        "d.dbid AS dbid, CAST(%6 AS nchar(128)) AS name, CAST(%7 AS nchar(260)) AS filename, "
        "CAST(NULL AS binary(10)) AS createlsn, CAST(NULL AS binary(10)) AS droplsn FROM sysdatabases d");
    // Each database in sysdatabases yields two rows: its data file with fileid 1 and its log file
    // with fileid 2. Each single-value arg call fills the lowest remaining marker, so the first
    // chain sets fileid 1, groupid 1, size 128, maxsize -1 and then the status value. The final
    // two-string call fills %6 and %7. The log file name comes from kLogFile, which drops the last
    // four characters of the filename and appends _log.ldf, so pubs.mdf becomes pubs_log.ldf.
    sql << QStringLiteral("CREATE VIEW sysaltfiles AS SELECT %1 UNION ALL SELECT %2")
               .arg(fileCols.arg(1).arg(1).arg(128).arg(-1).arg(1048578).arg(QStringLiteral("d.name"),
                                                                             QStringLiteral("d.filename")),
                    fileCols.arg(2).arg(0).arg(63).arg(268435456).arg(1048642).arg(QStringLiteral("d.name || '_log'"),
                                                                                   QLatin1String(kLogFile)));
    // the devices of the system databases, named as the server names them
    const QString deviceCols =
        QStringLiteral("CAST(CASE d.name WHEN 'master' THEN '%1' WHEN 'tempdb' THEN 'temp%2' ELSE 'model%2' END AS "
                       "nvarchar(128)) AS name, CAST(0 AS int) AS size, CAST(0 AS int) AS low, CAST(0 AS int) AS high, "
                       "CAST(2 AS smallint) AS status, CAST(0 AS smallint) AS cntrltype, CAST(%3 AS nvarchar(260)) AS "
                       "phyname FROM sysdatabases d WHERE d.name IN ('master', 'model', 'tempdb')");
    // One data row and one log row for each of master, model and tempdb present in sysdatabases.
    // The first argument names master's own device, and the second is the suffix for the other
    // two. That gives data devices master, tempdev and modeldev, and log devices mastlog, templog
    // and modellog. phyname is the database filename for data devices and the derived log file
    // name for log devices.
    sql << QStringLiteral("CREATE VIEW sysdevices AS SELECT %1 UNION ALL SELECT %2")
               .arg(deviceCols.arg(QStringLiteral("master"), QStringLiteral("dev"), QStringLiteral("d.filename")),
                    deviceCols.arg(QStringLiteral("mastlog"), QStringLiteral("log"), QLatin1String(kLogFile)));
    // One row per qbl_logins entry, with name and loginname both set to the login name. sid and
    // password are NULL, every server role flag is 0, and hasaccess is always 1.
    sql << QStringLiteral(
        "CREATE VIEW syslogins AS SELECT CAST(NULL AS varbinary(85)) AS sid, CAST(9 AS smallint) AS status, "
        "CAST(NULL AS datetime) AS createdate, CAST(NULL AS datetime) AS updatedate, CAST(NULL AS datetime) AS "
        "accdate, CAST(0 AS int) AS totcpu, CAST(0 AS int) AS totio, CAST(0 AS int) AS spacelimit, CAST(0 AS int) "
        "AS timelimit, CAST(0 AS int) AS resultlimit, CAST(l.name AS nvarchar(128)) AS name, CAST(l.default_db AS "
        "nvarchar(128)) AS dbname, CAST(NULL AS nvarchar(128)) AS password, CAST('us_english' AS nvarchar(128)) AS "
        "language, CAST(0 AS int) AS denylogin, CAST(1 AS int) AS hasaccess, CAST(0 AS int) AS isntname, CAST(0 AS "
        "int) AS isntgroup, CAST(0 AS int) AS isntuser, CAST(0 AS int) AS sysadmin, CAST(0 AS int) AS "
        "securityadmin, CAST(0 AS int) AS serveradmin, CAST(0 AS int) AS setupadmin, CAST(0 AS int) AS "
        "processadmin, CAST(0 AS int) AS diskadmin, CAST(0 AS int) AS dbcreator, CAST(0 AS int) AS bulkadmin, "
        "CAST(l.name AS nvarchar(128)) AS loginname FROM qbl_logins l");
    return sql;
}

} // namespace

// The DROP statements come first, so the two named view lists are rebuilt from their current
// definitions. Both lists are dropped whether or not the database is master. The database
// statements follow, and the master views are added only when isMaster is true.
QStringList compatibilityViewSql(bool isMaster) {
    QStringList sql;
    for (const QString &v : compatibilityViewNames())
        sql << QStringLiteral("DROP VIEW IF EXISTS %1").arg(v);
    for (const QString &v : serverViewNames())
        sql << QStringLiteral("DROP VIEW IF EXISTS %1").arg(v);
    sql << databaseViews();
    if (isMaster)
        sql << masterViews();
    return sql;
}

// The table that holds what sysindexkeys cannot: one row per (id, indid, colid), with the DESC
// flag of a key column or the included flag and ordinal of an included column. It is created only
// if missing, so existing rows survive a rebuild. sys.index_columns reads it for both of its
// parts.
QString indexColumnsTableSql() {
    return QStringLiteral("CREATE TABLE IF NOT EXISTS qbl_index_columns(id int NOT NULL, indid smallint NOT NULL, "
                          "colid smallint NOT NULL, ordinal smallint NOT NULL, is_descending bit NOT NULL DEFAULT 0, "
                          "is_included bit NOT NULL DEFAULT 0, PRIMARY KEY(id, indid, colid)) WITHOUT ROWID");
}

// Builds a parenthesized row source for one database file named directly, rather than read from
// sysdatabases. Its columns match sysaltfiles except that dbid and the two LSN columns are
// missing. The size is the file's length in 8192-byte pages with a floor of 80. A 1,048,576-byte
// file gives 128 pages, while a 100 KB file gives 12 and is raised to 80. A missing file reports
// size 0, so it also gets 80.
QString databaseFilesSource(const QString &dbName, const QString &file) {
    const qint64 pages = qMax<qint64>(QFileInfo(file).size() / 8192, 80);
    // The log file sits beside the data file. A .mdf extension in any letter case is replaced, so
    // Data.MDF gives Data_log.ldf. Any other name keeps its extension and has the suffix appended,
    // so data.db gives data.db_log.ldf.
    const QString logFile = file.endsWith(QStringLiteral(".mdf"), Qt::CaseInsensitive)
                                ? file.left(file.size() - 4) + QStringLiteral("_log.ldf")
                                : file + QStringLiteral("_log.ldf");
    // The text values here go in through quoteLit instead of being pasted as raw SQL, as the
    // master views do with column references. The numbers are inlined as they are.
    const QString row = QStringLiteral(
        "SELECT CAST(%1 AS smallint) AS fileid, CAST(%2 AS smallint) AS groupid, CAST(%3 AS int) AS size, "
        "CAST(%4 AS int) AS maxsize, CAST(10 AS int) AS growth, CAST(%5 AS int) AS status, CAST(0 AS int) AS perf, "
        "CAST(%6 AS nchar(128)) AS name, CAST(%7 AS nchar(260)) AS filename");
    // The parentheses let a caller put the result straight into a FROM clause. The second row
    // describes the log file, named after the database plus _log, with fileid 2 and groupid 0.
    return QStringLiteral("(%1 UNION ALL %2)")
        .arg(row.arg(1).arg(1).arg(pages).arg(-1).arg(1048578).arg(quoteLit(dbName), quoteLit(file)),
             row.arg(2).arg(0).arg(63).arg(268435456).arg(1048642).arg(quoteLit(dbName + QStringLiteral("_log")),
                                                                       quoteLit(logFile)));
}

} // namespace qbl::engine
