#pragma once
// The emulated SQL Server catalog inside one database file: creation of the system tables and
// views, and the maintenance every DDL statement does on them (objects, columns, indexes, keys,
// texts). All lookups use the catalog's indexes.

#include <QString>
#include <QStringList>
#include <QVector>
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

class Catalog {
public:
    // cache: where the lookups borrow their prepared statements; nullptr prepares each anew.
    Catalog(sqlite3 *db, VersionMode mode, StatementCache *cache = nullptr) : m_db(db), m_mode(mode), m_cache(cache) {}
    sqlite3 *db() const { return m_db; }
    VersionMode mode() const { return m_mode; }
    // For an attached database: the SQLite schema prefix ("" or "qbl_db7.").
    void setPrefix(const QString &p) { m_prefix = p; }
    QString prefix() const { return m_prefix; }

    qint64 newObjectId();
    std::optional<ObjInfo> objectById(qint64 id);
    std::optional<ObjInfo> objectByName(int schemaId, const QString &name);
    // First object of that name in any schema (the by-name lookups some statements do).
    std::optional<int> schemaId(const QString &name);
    QString schemaName(int id);
    std::optional<int> userId(const QString &name);
    QString userName(int uid);

    QVector<ColInfo> columns(qint64 tableId);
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
    // state of the file at the last count; nothing is done while it has not changed.
    void refreshRowCounts(qint64 &stamp);

private:
    sqlite3 *m_db;
    VersionMode m_mode;
    StatementCache *m_cache;
    QString m_prefix;
};

// The name a user table or view has inside SQLite.
inline QString sqliteObjectName(qint64 id) { return QStringLiteral("u%1").arg(id); }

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
// A query (in parentheses) with the rows sysfiles shows for the database dbName stored in file.
QString databaseFilesSource(const QString &dbName, const QString &file);

} // namespace qbl::engine

namespace qbl::engine {
// Splits "db.[owner].obj" into its parts, unquoting [..] and "..". Empty parts stay ("db..obj").
QStringList splitObjectName(const QString &name);
} // namespace qbl::engine
