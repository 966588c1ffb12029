#pragma once
// The emulated SQL Server catalog inside one database file: creation of the system tables and
// views, and the maintenance every DDL statement does on them (objects, columns, indexes, keys,
// texts). All lookups use the catalog's indexes.

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <optional>
#include <sqlite3.h>

#include "engine/Engine.h"
#include "engine/internal/SqlTypes.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

inline bool isV9(VersionMode m) { return m != VersionMode::Sql2000; }

constexpr const char *kDbFormat = "quorbel-engine-database 1";

// Creates the catalog of a new database file. isMaster adds sysdatabases and the logins.
bool initDatabaseFile(sqlite3 *db, VersionMode mode, bool isMaster, Error &err);
// True when the file carries our format marker.
bool isEngineDatabase(sqlite3 *db);
// (Re)creates the catalog views (INFORMATION_SCHEMA.*, sys.*) of an existing file.
bool createCatalogViews(sqlite3 *db, bool isMaster, Error &err);
// The catalog views a file's qbl_meta 'views' names; a file made by an earlier Quorbel has its
// views made anew when it is opened. False when they could not be (busy, read-only, not ours).
constexpr const char *kCatalogViewsVersion = "2";
bool refreshCatalogViews(sqlite3 *db);

QString nowText(); // current time as datetime text

struct ObjInfo {
    qint64 id = 0;
    QString name;
    QString xtype; // trimmed: U, V, P, FN, IF, TF, TR, PK, UQ, F, D, C, S
    int uid = 1;   // schema id (owner uid on 2000)
    qint64 parent = 0;
};

struct ColInfo {
    QString name;
    int colid = 0;
    TypeDesc type;
    int xusertype = 0;
    bool nullable = true;
    bool identity = false;
    bool computed = false;
    qint64 cdefault = 0;
};

// A constraint or default as SQLite runs it: its T-SQL translated once, with the values its
// text binds.
struct TranslatedExpr {
    QString sql;
    QVector<QVariant> binds;
};

// What an INSERT into a table checks, read and translated once per table: its foreign keys and
// its CHECK constraints (both enabled ones only). Column indexes are into Catalog::columns.
struct InsertRules {
    struct ForeignKey {
        QString name;
        qint64 rkeyid = 0;
        QVector<int> fcols;    // the referencing columns
        QStringList rcolNames; // the referenced columns, in the same order
    };
    struct Check {
        QString name;
        TranslatedExpr test; // SELECT giving 1 when the row (bound after test.binds) violates it
    };
    QVector<ForeignKey> foreignKeys;
    QVector<Check> checks;
    // The INSERT of one row and the columns it writes (see Executor::rowInsertOf).
    QString insertSql;
    QVector<int> stored;
};

// Definitions read from one connection's catalog, remembered between statements until the
// catalog may have changed. Every write to a catalog table on the connection (seen by SQLite's
// pre-update hook, whatever statement makes it), every rollback and every commit by another
// connection (PRAGMA data_version) forgets them all; rows of user tables, identity counters and
// the database's counters are data, and forget nothing.
class CatalogMemo {
public:
    // Starts watching db (once, right after opening it).
    void watch(sqlite3 *db);
    // False when SQLite cannot report the writes: then nothing may be remembered.
    bool watching() const { return m_watching; }
    // Forgets everything: a rollback to a savepoint, which no hook reports, calls this.
    void forget();
    // Forgets everything when another connection has committed since the last call; called
    // before the entries are used.
    void checkOthers(sqlite3 *db, StatementCache *statements);

    QHash<qint64, QVector<ColInfo>> columns;                       // by table id
    QHash<QPair<int, QString>, std::optional<ObjInfo>> objects;    // by schema id and name as written
    QHash<QString, std::optional<ObjInfo>> systemTables;           // by name as systemTableNames() spells it
    QHash<QByteArray, bool> nullableColumns; // SQLite's NOT NULL reversed, by "table\0column" of the file
    QHash<qint64, std::shared_ptr<const InsertRules>> insertRules; // by table id
    QHash<qint64, TranslatedExpr> defaults;                        // SELECT of a default, by its id

private:
    bool m_watching = false;
    qint64 m_dataVersion = -1;
};

class Catalog {
public:
    // cache: where the lookups borrow their prepared statements; nullptr prepares each anew.
    // memo: where they remember what they read; nullptr reads the catalog every time.
    Catalog(sqlite3 *db, VersionMode mode, StatementCache *cache = nullptr, CatalogMemo *memo = nullptr)
        : m_db(db), m_mode(mode), m_cache(cache), m_memo(memo) {}
    sqlite3 *db() const { return m_db; }
    VersionMode mode() const { return m_mode; }
    // For an attached database: the SQLite schema prefix ("" or "qbl_db7.").
    void setPrefix(const QString &p) { m_prefix = p; }
    QString prefix() const { return m_prefix; }

    qint64 newObjectId();
    std::optional<ObjInfo> objectById(qint64 id);
    std::optional<ObjInfo> objectByName(int schemaId, const QString &name);
    // The system table (a name of systemTableNames(), any case) that name resolves to when no schema is
    // written; nullopt when name is none of them or the database lacks it.
    std::optional<ObjInfo> systemTable(const QString &name);
    // First object of that name in any schema (the by-name lookups some statements do).
    std::optional<int> schemaId(const QString &name);
    QString schemaName(int id);
    std::optional<int> userId(const QString &name);
    QString userName(int uid);

    QVector<ColInfo> columns(qint64 tableId);
    // The connection's memo for this database, checked to be current; nullptr when there is none
    // (another database's catalog, or none given).
    CatalogMemo *memo();
    bool addObject(const ObjInfo &o, Error &err, int status = 0, int info = 0);
    bool setText(qint64 id, const QString &text, Error &err);
    QString text(qint64 id);
    bool dropObject(qint64 id, Error &err); // with its children (constraints, indexes, keys, texts, triggers)
    int nextIndexId(qint64 tableId, bool clustered);
    // Resolves a type name: built-in or user-defined (systypes xusertype > 256).
    std::optional<TypeDesc> resolveType(const QString &name, int argc, int a1, int a2, bool max, int *xusertype,
                                        bool *udtNotNull, QString *error);
    int refreshIndexRows(qint64 tableId); // heap (indid 0) and text (indid 255) rows
    // Brings sysindexes.rows of every user table up to its row count. stamp (in and out): the
    // state of the file at the last count; nothing is done while it has not changed. While
    // another connection holds the write lock the counts stay as they were (and stamp too).
    void refreshRowCounts(qint64 &stamp);

private:
    sqlite3 *m_db;
    VersionMode m_mode;
    StatementCache *m_cache;
    CatalogMemo *m_memo;
    QString m_prefix;
    QVector<ColInfo> readColumns(qint64 tableId);
    std::optional<ObjInfo> readObjectByName(int schemaId, const QString &name);
    std::optional<ObjInfo> readSystemTable(const QString &name);
};

// A foreign key's referential actions, as sys.foreign_keys numbers them. The key's sysobjects
// row keeps its ON DELETE action in the status bits kStatusDeleteAction and its ON UPDATE action
// in kStatusUpdateAction.
enum ReferentialAction { kNoAction = 0, kCascade = 1, kSetNull = 2, kSetDefault = 3 };
constexpr int kStatusDeleteShift = 12, kStatusUpdateShift = 14;
constexpr int kStatusDeleteAction = 3 << kStatusDeleteShift, kStatusUpdateAction = 3 << kStatusUpdateShift;
inline int referentialStatus(int onDelete, int onUpdate) {
    return (onDelete << kStatusDeleteShift) | (onUpdate << kStatusUpdateShift);
}
inline int deleteAction(int status) { return (status & kStatusDeleteAction) >> kStatusDeleteShift; }
inline int updateAction(int status) { return (status & kStatusUpdateAction) >> kStatusUpdateShift; }

// A foreign key's or CHECK constraint's sysobjects status: disabled (NOCHECK CONSTRAINT: not
// checked at all) and not trusted (added WITH NOCHECK, or disabled since: the rows that were
// there then were not checked). A disabled constraint is never trusted.
constexpr int kStatusConstraintDisabled = 256, kStatusConstraintNotTrusted = 2048;
// ... and one declared NOT FOR REPLICATION (OBJECTPROPERTY CnstIsNotRepl).
constexpr int kStatusConstraintNotForRepl = 0x200000;

// sysindexes.status: an index or key made WITH IGNORE_DUP_KEY.
constexpr int kIndexStatusIgnoreDupKey = 1;

// The collation of the server and of every database; a character column keeps its own
// (syscolumns.collation) when it names one.
constexpr const char *kDefaultCollation = "SQL_Latin1_General_CP1_CI_AS";

// syscolumns.colstat: a ROWGUIDCOL column; a PERSISTED computed column; an identity column NOT FOR
// REPLICATION.
constexpr int kColstatRowGuidCol = 0x0002, kColstatPersisted = 0x0020, kColstatIdNotForRepl = 0x0008;

// The name a user table or view has inside SQLite.
inline QString sqliteObjectName(qint64 id) { return QStringLiteral("u%1").arg(id); }
// The qbl_meta key under which a synonym keeps the name of its object, as sys.synonyms shows it
// ("[dbo].[Items]").
inline QString synonymKey(qint64 id) { return QStringLiteral("synonym.%1").arg(id); }

// System tables every database shows (sysobjects, syscolumns, ...), lower case.
const QStringList &systemTableNames();
// Catalog views reachable as sys.NAME (version 9).
const QStringList &sysViewNames();
// Views reachable as INFORMATION_SCHEMA.NAME.
const QStringList &infoSchemaViewNames();
// Compatibility views every database shows like its system tables (sysforeignkeys, ...).
const QStringList &compatibilityViewNames();
// Compatibility views of master that show the whole server (sysaltfiles, sysdevices, syslogins).
const QStringList &serverViewNames();
// The statements that (re)create the compatibility views and the catalog views beyond the core
// ones (CompatViews.cpp); isMaster adds the server views.
QStringList compatibilityViewSql(bool isMaster);
// The statement that makes the table of the index columns sysindexkeys cannot hold (DESC key
// columns, INCLUDE columns) where it is missing: a file an earlier Quorbel made has none.
QString indexColumnsTableSql();
// A query (in parentheses) with the rows sysfiles shows for the database dbName stored in file.
QString databaseFilesSource(const QString &dbName, const QString &file);

} // namespace qbl::engine

namespace qbl::engine {
// Splits "db.[owner].obj" into its parts, unquoting [..] and "..". Empty parts stay ("db..obj").
QStringList splitObjectName(const QString &name);
} // namespace qbl::engine
