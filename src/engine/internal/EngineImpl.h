#pragma once
// Internals shared by the engine's modules: pooled SQLite handles, instance information and the
// session implementation.

#include <QHash>
#include <QMap>
#include <QString>
#include <memory>
#include <utility>
#include <vector>
#include <sqlite3.h>

#include "engine/Engine.h"
#include "engine/internal/Catalog.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

class SessionImpl;

// How long a connection waits for another connection's lock at most (for a session: under SET
// LOCK_TIMEOUT -1, the default) before its statement fails with 1222.
constexpr int kLockWaitMs = 10000;

// One open SQLite handle with the engine's functions and collations registered. Handles are
// pooled per database file; `session` is the session currently using it (the SQL functions
// reach the session through it).
struct Handle {
    sqlite3 *db = nullptr;
    QString file;
    SessionImpl *session = nullptr;
    QStringList attached;                  // schema names of attached databases, detached when pooled again
    bool verified = false;                 // the file was checked to be one of ours
    StatementCache statements;             // prepared statements the engine runs often
    CatalogMemo memo;                      // catalog definitions read through this handle
    QHash<QString, qint64> rowCountStamps; // per schema prefix: see Catalog::refreshRowCounts
    qint64 changesAtAcquire = 0;           // sqlite3_total_changes64 when last taken from the pool
    // The columns of the main database's system tables as SQLite declares them, by table name,
    // read under SQLite's schema version systemColumnsSchema (see ExprTyper).
    QHash<QString, QVector<ColInfo>> systemColumns;
    qint64 systemColumnsSchema = -1;
    // The cache statements on this handle borrow from; nullptr while other databases are
    // attached, when names may reach a database that goes again.
    StatementCache *cache() { return attached.isEmpty() ? &statements : nullptr; }
    // Runs one of the engine's own statements without results (BEGIN, COMMIT, SAVEPOINT ...: a
    // string literal, which names its prepared statement by its address) and resets it; SQLITE_OK
    // when it ran, else SQLite's code. Statements run these around each statement of a batch.
    int run(const char *sql) {
        sqlite3_stmt *st = ownStatement(sql);
        if (!st)
            return sqlite3_errcode(db);
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    ~Handle() {
        for (const auto &[sql, st] : ownStatements)
            sqlite3_finalize(st);
        statements.clear();
        if (db)
            sqlite3_close_v2(db);
    }

private:
    std::vector<std::pair<const char *, sqlite3_stmt *>> ownStatements; // run()'s, by address
    sqlite3_stmt *ownStatement(const char *sql) {
        for (const auto &[text, st] : ownStatements)
            if (text == sql)
                return st;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return nullptr;
        }
        ownStatements.emplace_back(sql, st);
        return st;
    }
};

std::shared_ptr<Handle> acquireHandle(const QString &file, bool create, Error &err);
void releaseHandle(std::shared_ptr<Handle> h);
void purgeHandles(const QString &file); // close pooled handles of a file (drop, detach, offline)

// Identity values an insert took stay taken when its statement or transaction is rolled back
// (the server never hands them out again): the last value taken per table of a database file,
// kept for the life of the process beside the table's stored identity state.
void keepIdentityTaken(const QString &file, qint64 tableId, qint64 current);
std::optional<qint64> identityTaken(const QString &file, qint64 tableId);
// Forgets the values taken (the table was made anew, truncated or reseeded).
void forgetIdentityTaken(const QString &file, qint64 tableId);

// Registers the T-SQL functions, the case-insensitive collation and LIKE on a handle.
void registerFunctions(Handle *h);
// Registers qbl_udf, which runs a scalar user-defined function (ExecutorFunction.cpp).
void registerUserFunctionCalls(Handle *h);
// Registers qbl_fold and qbl_terms, which evaluate chains of "+" (see PlusChain.cpp).
void registerPlusChain(Handle *h);

struct DbEntry {
    QString name;
    int dbid = 0;
    QString file;
    int status = 0;
    bool offline() const { return status & 512; }
};

// Instance-level helpers (Server.cpp).
QString instanceDir(const QString &name);
QString masterFile(const QString &instance);
std::optional<DbEntry> findDatabase(sqlite3 *master, const QString &name);
std::optional<DbEntry> findDatabaseById(sqlite3 *master, int dbid);
bool createDatabase(SessionImpl &s, const QString &name, Error &err);
bool dropDatabase(SessionImpl &s, const QString &name, Error &err);
bool setDatabaseOffline(SessionImpl &s, const QString &name, bool offline, Error &err);
bool attachDatabase(SessionImpl &s, const QString &name, const QString &file, const QString &log, Error &err);
bool detachDatabase(SessionImpl &s, const QString &name, Error &err);
bool addSqlLogin(SessionImpl &s, const QString &name, const QString &password, const QString &defaultDb, Error &err);
const NativeProcedure *findNativeProcedure(const QString &instance, const QString &database, const QString &name);
QString currentOsLogin();
void forgetInstanceMode(const QString &masterPath);
bool takeFault(const QString &instance, Error &err); // a pending injected fault for this call

// Error helpers
Error makeError(int number, const QString &message, int severity = 16, int state = 1);

} // namespace qbl::engine
