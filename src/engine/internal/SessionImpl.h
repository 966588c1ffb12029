#pragma once
// The session: runs T-SQL batches against one instance, statement by statement.

#include <QElapsedTimer>
#include <QHash>
#include <QVector>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "engine/internal/EngineImpl.h"
#include "engine/internal/SqlTypes.h"
#include "engine/internal/Tokenizer.h"

namespace qbl::engine {

// How deep T-SQL may nest: IF, WHILE and BEGIN...END in a batch or module, and parentheses,
// CASE and CAST in an expression. Deeper fails with SQL Server's error 191 (level 15, Msg::NestedTooDeeply), so that
// nothing recurses deeper than the stack allows.
constexpr int kMaxNesting = 128;

// While alive, `place` holds the value given (or keeps its own); what it held before comes
// back when the scope ends, by return or by an exception.
template <typename T> class ScopedValue {
public:
    explicit ScopedValue(T &place) : m_place(place), m_saved(place) {}
    ScopedValue(T &place, T value) : m_place(place), m_saved(std::exchange(place, std::move(value))) {}
    ~ScopedValue() { m_place = std::move(m_saved); }
    ScopedValue(const ScopedValue &) = delete;
    ScopedValue &operator=(const ScopedValue &) = delete;

private:
    T &m_place;
    T m_saved;
};

struct Variable {
    TypeDesc type;
    QVariant value;
};

// Tokens of one batch (the client's, or the text of an EXEC('...')).
struct Batch {
    QString src;
    QVector<Token> toks;
};

// Under SET QUOTED_IDENTIFIER OFF a "double-quoted" text is a string, not a name: turns the
// batch's double-quoted names into strings.
void quotedNamesAsStrings(Batch &b);
// Reads the double-quoted names of a batch (or of dynamic SQL) as the server parses them,
// starting with the session's QUOTED_IDENTIFIER: a SET QUOTED_IDENTIFIER in the batch takes
// effect where it stands, for the statements after it, because the server sets it when it
// parses the batch (even where the SET never runs). SETs in the body of a CREATE/ALTER
// PROCEDURE, TRIGGER, FUNCTION or VIEW batch count for nothing. Returns the setting after the batch.
bool readQuotedNames(Batch &b, bool quotedIdentifier);

// sysobjects.status bits of a procedure, function, trigger or view: the ANSI_NULLS and
// QUOTED_IDENTIFIER settings it was made under, which it runs with.
constexpr int kStatusAnsiNulls = 0x20000000;
constexpr int kStatusQuotedIdent = 0x40000000;

// The severity from which an error ends the session's connection: the batch stops there, the
// transaction rolls back and no TRY ... CATCH handles it; the client closes the session.
constexpr int kConnectionEndingSeverity = 20;

// Thrown inside statement execution to unwind to the batch with the server's error.
struct SqlError {
    Error e;
    bool nested = false;      // raised inside EXEC('...'): only that string failed to compile
    bool unsupported = false; // T-SQL the server runs and the engine does not (see unsupportedError)
    bool endsBatch = false;   // a setting where it was raised (XACT_ABORT, ARITHABORT) ends the batch
    bool leftScope = false;   // raised in a procedure or EXEC('...') the caller ran
};

// The server's error for a keyword or statement option this engine does not run: 40517,
// naming it. The SqlError is marked so that callers can tell it from a real fault of the SQL.
SqlError unsupportedError(const QString &keyword, int line);
// The server's error for an engine failure no T-SQL error describes (8630).
Error internalError();

// A table that lives only in this session's connection (in SQLite's temp schema): a #temporary
// table, a table variable, or the inserted/deleted rows a trigger reads.
struct LocalTable {
    QString name;       // as written: "#orders", "@list", "inserted"
    QString sqliteName; // the table in the temp schema
    QVector<ColInfo> cols;
    QStringList defaults; // per column: the T-SQL text of its default, empty when none
    int identCol = -1;    // index into cols of the identity column, -1 when none
    qint64 seed = 1, incr = 1, current = 0;
    bool used = false; // an identity value was given out
    int depth = 0;     // procedure nesting level it was made at
    bool owned = true; // the SQLite table goes when the entry goes (a trigger's tables are lent)
    // The SQLite source for a FROM clause, aliased to the written name.
    QString source() const;
};

// A cursor of DECLARE ... CURSOR: its query (kept as tokens) and, once open, its rows.
struct CursorState {
    QString name;
    Batch batch; // the batch the query is in
    int queryB = 0, queryE = 0;
    bool global = true;
    int depth = 0;
    bool open = false;
    QVector<QVector<QVariant>> rows;
    QVector<ColumnInfo> columns;
    int pos = -1; // the row last fetched; -1 before the first
};

// What a trigger that runs sees: UPDATE(column) and the rows of the statement.
struct TriggerContext {
    QStringList updatedColumns; // lower case
    bool allColumns = false;    // INSERT: every column counts as updated
    QByteArray columnsUpdated;  // COLUMNS_UPDATED()
};

class SessionImpl final : public Session {
public:
    SessionImpl(const QString &instance, VersionMode mode, const QString &loginName, bool isDbo);
    ~SessionImpl() override;

    bool execute(const QString &batch, ExecResult &out, Error &err) override;
    bool execute(const QString &batch, QVector<Parameter> &params, ExecResult &out, Error &err) override;
    bool callProcedure(const QString &name, QVector<Parameter> &params, ExecResult &out, Error &err) override;
    std::unique_ptr<RowCursor> openCursor(const QString &batch, ExecResult &out, Error &err) override;
    QString currentDatabase() const override { return m_dbName; }
    void setCommandTimeout(int seconds) override { m_timeout = seconds; }
    void setCancelled(bool cancelled) override { m_cancelled = cancelled; }

    // Switches the session to a database (USE). Fails with 911 / 942, and with 40517 inside a
    // transaction of the client's or a statement that changes data (dynamic SQL run by INSERT ...
    // EXEC), whose transaction cannot reach another database's file.
    bool useDatabase(const QString &name, Error &err);
    void attachHandle(std::shared_ptr<Handle> h, const DbEntry &e);

    // Accessors for the SQL functions and the modules.
    const QString &instance() const { return m_instance; }
    VersionMode mode() const { return m_mode; }
    sqlite3 *db() const { return m_handle ? m_handle->db : nullptr; }
    Handle *handle() const { return m_handle.get(); }
    int dbid() const { return m_dbid; }
    const QString &loginName() const { return m_login; }
    // While a query with WITH is translated: its common table expressions (lower case) and the
    // SQLite table each name reads as.
    QHash<QString, QString> m_commonTables;
    // Set while a batch is read before it runs (Executor::parseBatch): nothing may change then, so
    // another database is not attached to look a name up in it.
    bool m_parsingBatch = false;
    Catalog catalog() const {
        return m_handle ? Catalog(db(), m_mode, m_handle->cache(), &m_handle->memo) : Catalog(db(), m_mode);
    }
    int defaultSchema() const { return 1; }
    qint64 lastIdentity() const { return m_lastIdentity; }
    // SCOPE_IDENTITY(): the last identity value the running scope (batch, procedure, trigger,
    // function, dynamic SQL) inserted; none when it inserted none.
    std::optional<qint64> scopeIdentity() const { return m_scopeIdentity; }
    // Records an identity value given out by an insert of the running scope.
    void noteIdentity(qint64 v) {
        m_lastIdentity = v;
        m_scopeIdentity = v;
    }
    // While alive, SCOPE_IDENTITY() answers for a new scope; the old one's value comes back after.
    struct IdentityScope {
        SessionImpl &s;
        std::optional<qint64> saved;
        explicit IdentityScope(SessionImpl &ss) : s(ss), saved(std::exchange(ss.m_scopeIdentity, std::nullopt)) {}
        ~IdentityScope() { s.m_scopeIdentity = saved; }
        IdentityScope(const IdentityScope &) = delete;
        IdentityScope &operator=(const IdentityScope &) = delete;
    };
    qint64 rowCount() const { return m_rowCount; }
    int lastError() const { return m_lastErrorNumber; }
    int tranCount() const { return m_tranCount; }
    // SET DATEFIRST: the first day of the week, 1 (Monday) to 7 (Sunday, the default).
    int dateFirst() const { return m_dateFirst; }
    // SET DATEFORMAT and SET ANSI_WARNINGS as conversions follow them; they hold for the
    // conversions of this thread (setConversionSettings) while the session runs.
    const ConversionSettings &conversions() const { return m_conversions; }
    void setDateFormat(const QString &order) {
        m_conversions.dateOrder = order;
        setConversionSettings(m_conversions);
    }
    // SET ANSI_WARNINGS (ON unless set OFF): OFF cuts strings too long for their column, and
    // with ARITHABORT OFF (the default) division by zero and overflow give NULL.
    bool ansiWarnings() const { return m_conversions.truncationFails; }
    void setAnsiWarnings(bool on) {
        m_conversions.truncationFails = on;
        setConversionSettings(m_conversions);
    }
    bool arithAbort() const { return m_arithAbort; }
    // SET TRANSACTION ISOLATION LEVEL REPEATABLE READ or SERIALIZABLE: what a transaction reads is
    // kept from other writers to its end (see Executor::needsWriteLock).
    bool readsKeepLocks() const { return m_readsKeepLocks; }
    // An overflow or division by zero gives NULL instead of failing (ANSI_WARNINGS and
    // ARITHABORT both OFF).
    bool arithmeticErrorsGiveNull() const { return !ansiWarnings() && !m_arithAbort; }
    // Error `number` is an overflow or division by zero that ends the batch and rolls back its
    // transaction (ARITHABORT ON with ANSI_WARNINGS OFF).
    bool arithmeticErrorEndsBatch(int number) const {
        return m_arithAbort && !ansiWarnings() && (number == 8134 || number == 8115);
    }
    // SET CONCAT_NULL_YIELDS_NULL (ON unless set OFF): OFF joins a string and NULL to the string.
    bool concatNullYieldsNull() const { return m_concatNullYieldsNull; }
    // SET ANSI_NULLS and SET QUOTED_IDENTIFIER (both ON unless set OFF).
    bool ansiNulls() const { return m_ansiNulls; }
    bool quotedIdentifier() const { return m_quotedIdentifier; }
    // sysobjects.status bits a module made now keeps (kStatusAnsiNulls, kStatusQuotedIdent).
    int moduleSettings() const {
        return (m_ansiNulls ? kStatusAnsiNulls : 0) | (m_quotedIdentifier ? kStatusQuotedIdent : 0);
    }
    // While alive, the session runs with the settings a module kept (its sysobjects.status);
    // the session's own come back after.
    struct ModuleSettings {
        SessionImpl &s;
        bool ansiNulls, quotedIdentifier;
        ModuleSettings(SessionImpl &ss, int status)
            : s(ss), ansiNulls(ss.m_ansiNulls), quotedIdentifier(ss.m_quotedIdentifier) {
            s.m_ansiNulls = status & kStatusAnsiNulls;
            s.m_quotedIdentifier = status & kStatusQuotedIdent;
        }
        ~ModuleSettings() {
            s.m_ansiNulls = ansiNulls;
            s.m_quotedIdentifier = quotedIdentifier;
        }
        ModuleSettings(const ModuleSettings &) = delete;
        ModuleSettings &operator=(const ModuleSettings &) = delete;
    };
    // While alive, the SET options that a procedure, trigger or dynamic SQL changes are its own:
    // the caller's come back when it returns, as the server restores them.
    struct OptionsScope {
        SessionImpl &s;
        ConversionSettings conversions;
        qint64 rowLimit, lockTimeout;
        int dateFirst;
        bool ansiNulls, quotedIdentifier, xactAbort, arithAbort, concatNullYieldsNull, readsKeepLocks;
        explicit OptionsScope(SessionImpl &ss)
            : s(ss), conversions(ss.m_conversions), rowLimit(ss.m_rowLimit), lockTimeout(ss.m_lockTimeout),
              dateFirst(ss.m_dateFirst), ansiNulls(ss.m_ansiNulls), quotedIdentifier(ss.m_quotedIdentifier),
              xactAbort(ss.m_xactAbort), arithAbort(ss.m_arithAbort), concatNullYieldsNull(ss.m_concatNullYieldsNull),
              readsKeepLocks(ss.m_readsKeepLocks) {}
        ~OptionsScope() {
            s.m_conversions = conversions;
            setConversionSettings(conversions);
            s.m_rowLimit = rowLimit;
            s.m_lockTimeout = lockTimeout;
            s.m_dateFirst = dateFirst;
            s.m_ansiNulls = ansiNulls;
            s.m_quotedIdentifier = quotedIdentifier;
            s.m_xactAbort = xactAbort;
            s.m_arithAbort = arithAbort;
            s.m_concatNullYieldsNull = concatNullYieldsNull;
            s.m_readsKeepLocks = readsKeepLocks;
        }
        OptionsScope(const OptionsScope &) = delete;
        OptionsScope &operator=(const OptionsScope &) = delete;
    };
    // While alive, a nested batch (EXEC('...'), sp_executesql) runs: a USE in it holds until it
    // ends, and the caller's database comes back however it ends, by return or by an error.
    struct DatabaseScope {
        SessionImpl &s;
        QString before;
        explicit DatabaseScope(SessionImpl &ss) : s(ss), before(ss.m_dbName) {}
        ~DatabaseScope() {
            Error ignored; // the caller's database was in use a moment ago
            if (s.m_dbName.compare(before, Qt::CaseInsensitive) != 0)
                s.useDatabase(before, ignored);
        }
        DatabaseScope(const DatabaseScope &) = delete;
        DatabaseScope &operator=(const DatabaseScope &) = delete;
    };
    // Attaches another database of the instance for a cross-database reference; alias receives
    // the SQLite schema name ("qbl_db5"), or "" for the current database. False when it fails.
    bool attachForQuery(const QString &dbName, QString *alias, SqlError *fail);
    std::optional<DbEntry> lookupDatabase(const QString &name);

    // Resolves a one- to three-part object name in the current (or an attached) database.
    // prefix receives the SQLite schema prefix ("" or "qbl_db5."). nullopt when not found, and
    // for a name in another database while m_parsingBatch is set.
    std::optional<ObjInfo> resolveObject(const QStringList &parts, QString *prefix = nullptr, SqlError *fail = nullptr);
    // As resolveObject, where a statement uses the object (reads, changes or runs it): a synonym
    // stands for the object it names. A synonym whose object is not there sets fail to error
    // 5313 (nullopt).
    std::optional<ObjInfo> resolveForUse(const QStringList &parts, QString *prefix = nullptr, SqlError *fail = nullptr);

    // Variable lookup for the translator (nullptr when undeclared).
    Variable *variable(const QString &name);
    bool takePositional(QVariant &v);
    bool timedOut() const; // the command timeout has passed, or the client cancelled
    // SQLite's busy handler asks: whether to wait on for another connection's lock, count times
    // asked for it before. Waits up to SET LOCK_TIMEOUT (kLockWaitMs under -1), while the
    // command has time; sleeps a little before answering true.
    bool keepWaitingForLock(int count);
    // Each statement of the client's runs in a transaction of the connection as the server's do:
    // outside a transaction of the client's, every statement is a transaction of its own (begun
    // here, committed by endStatement); inside one that has not taken the write lock yet, the
    // statement reads what is committed when it starts (READ COMMITTED: its reads hold no locks).
    // A statement that may write (writeLock, see Executor::needsWriteLock) takes the database's
    // write lock here, before it reads anything, waiting as keepWaitingForLock allows: holding it,
    // it reads the newest rows and none of its writes can be refused a lock, so no statement ever
    // has to start over. False when the wait ran out: the statement is to fail with 1222 before it
    // does anything (the transaction of the client's stays as it was, without the lock). Nothing
    // happens inside another statement (a data change, whose start took the lock, or a query whose
    // functions run statements), nor where the transaction holds the lock already. Call before the
    // statement's first read.
    bool beginStatement(bool writeLock);
    // Ends the statement's own transaction (outside a transaction of the client's, where
    // beginStatement began one): what it read and what it changed, data and catalog alike, is
    // committed, so other sessions see its changes and may write from then on, and the next
    // statement reads anew. Nothing inside another statement (a data change and its triggers, a
    // query whose functions run statements) or a transaction of the client's, which holds its
    // locks to its COMMIT or ROLLBACK. The batch's savepoint is made again after the commit: a
    // syntax error found as a later statement runs undoes the batch back to here only (Executor::
    // precheck finds the common ones before anything runs). One thing is put off: when the next
    // statement is a short change (shortChangeFollows: a single-row INSERT ... VALUES into a
    // table without triggers, see Executor::shortChangeFollows), the commit waits for it, so that
    // a run of such statements commits together, at the end of the first of them that ends
    // kChangeGroupMs or more after the first of the run did, or at the end of the last of them (a
    // commit costs more than a short INSERT: a script of single-row INSERTs would run at half its
    // speed). Other sessions see each change and may write at most that much later than its end,
    // and no statement that can fail as a whole (a trigger's ROLLBACK, a timeout) ever runs while
    // changes of others wait for their commit. False, with the transaction rolled back, when the
    // commit fails (err set).
    bool endStatement(Error &err, bool shortChangeFollows = false);
    static constexpr qint64 kChangeGroupMs = 5;
    // True while the changes of statements that ended wait for the commit of their run (see
    // endStatement): the short statement running meanwhile is not stopped part way (SQLite
    // would roll the whole transaction back), a timeout or cancel stops the batch after it.
    bool changesAwaitCommit() const { return m_changeGroupClock.isValid(); }
    // After a batch or call that failed: SQLite rolls back the whole transaction of a write it
    // stops (a timeout or cancel) or that runs out of memory or disk. Where that took the
    // client's transaction, the session says so from then on, as after SET XACT_ABORT ON:
    // @@TRANCOUNT is 0 and COMMIT fails with 3902, instead of the statements after it running
    // and committing as if the transaction had kept what it did.
    void endLostTransaction();
    // Attaches the other databases of the instance that the statement about to begin names
    // (databases: names as written), so that no transaction has to end inside it (SQLite attaches
    // nothing inside a transaction): whatever the connection's transaction holds then (reads,
    // changes of statements that ended) is committed first. Only outside a transaction of the
    // client's and another statement; names that are no database of the instance, or that are
    // attached already, are passed over (the statement reports them). False, with the
    // transaction rolled back, when that commit fails (err set).
    bool attachBeforeStatement(const QStringList &databases, Error &err);
    // Lock refusals (lockRefusals()) already answered: reported as error 1222.
    qint64 m_lockRefusalsSeen = 0;
    // True when a statement of this thread was refused a lock since `before` (a lockRefusals()
    // value) and no 1222 has answered it yet.
    bool lockRefusedSince(qint64 before) const { return lockRefusals() > std::max(before, m_lockRefusalsSeen); }

    // The #temporary table, table variable or inserted/deleted table of that name visible here;
    // nullptr when none. Table variables and inserted/deleted are seen only at the nesting
    // level that made them; #tables also by the procedures called from there.
    LocalTable *localTable(const QString &name);
    // Makes the captured rows of a data change readable as inserted and deleted at this nesting
    // level (lent: the tables stay their capture's).
    void lendChangedRows(const QString &insertedTable, const QString &deletedTable, const QVector<ColInfo> &cols);
    // Drops the local tables and LOCAL cursors made deeper than depth (all, with depth -1);
    // tableVariablesToo: also those made at depth (the batch or procedure ends).
    void dropLocals(int depth, bool tableVariablesToo);
    int execDepth() const { return m_execDepth; }
    CursorState *cursor(const QString &name);
    int fetchStatus() const { return m_fetchStatus; }
    const TriggerContext *trigger() const { return m_triggers.isEmpty() ? nullptr : &m_triggers.last(); }
    // The error a CATCH block handles (ERROR_NUMBER() and the like); nullptr outside CATCH.
    const Error *caughtError() const { return m_caught.isEmpty() ? nullptr : &m_caught.last(); }

private:
    friend class Executor;
    friend class StatementSyntax; // declares the variables a batch declares while it is read
    QString m_instance;
    VersionMode m_mode;
    QString m_login;
    bool m_isDbo = true;
    std::shared_ptr<Handle> m_handle;
    QString m_dbName;
    int m_dbid = 0;
    int m_timeout = 0;
    std::atomic<bool> m_cancelled{false};
    QElapsedTimer m_clock;
    qint64 m_lastIdentity = 0;
    std::optional<qint64> m_scopeIdentity;
    qint64 m_rowLimit = 0; // SET ROWCOUNT: rows a query returns at most, 0 for all
    int m_dateFirst = 7;
    ConversionSettings m_conversions;
    bool m_arithAbort = false; // a client connection's default
    bool m_concatNullYieldsNull = true;
    bool m_ansiNulls = true;
    bool m_quotedIdentifier = true;
    bool m_xactAbort = false;  // SET XACT_ABORT ON: a run-time error ends the batch and rolls back
    bool m_readsKeepLocks = false; // the isolation level is REPEATABLE READ or SERIALIZABLE
    qint64 m_lockTimeout = -1; // SET LOCK_TIMEOUT in milliseconds: 0 waits not, -1 kLockWaitMs at most
    QElapsedTimer m_lockClock; // since the wait for a lock began
    QElapsedTimer m_changeGroupClock; // since the first change of a run of them that awaits its commit ended
    int m_changesRunning = 0;  // statements that change data running, one inside the other
    qint64 m_rowCount = 0;
    int m_lastErrorNumber = 0;
    int m_tranCount = 0;
    // SAVE TRANSACTION names in the order they were made; the savepoint of entry n is "qbl_save_n"
    QStringList m_savepoints;
    QHash<QString, Variable> m_vars; // lower-case name with '@'
    QVector<Parameter> *m_positional = nullptr;
    int m_positionalNext = 0;
    QHash<QString, bool> m_identityInsert; // table id text → on
    int m_execDepth = 0;                   // T-SQL procedures running, one inside the other
    std::optional<Error> m_pendingError;   // first statement-level error of the running batch
    bool m_streamWanted = false;           // openCursor: the next client result is stepped lazily
    std::unique_ptr<RowCursor> m_stream;   // the cursor over that result, once opened

    QVector<LocalTable> m_locals;
    int m_localSerial = 0;
    QVector<CursorState> m_cursors;
    int m_fetchStatus = -1;
    int m_tryDepth = 0;                 // TRY blocks running: errors go to their CATCH, not on with the batch
    QVector<TriggerContext> m_triggers; // the triggers running, innermost last
    QVector<qint64> m_runningTriggers;  // their ids (a trigger does not fire itself again)
    QVector<Error> m_caught;            // the errors of the CATCH blocks running, innermost last

    bool runBatch(const QString &sql, ExecResult &out, Error &err, const QHash<QString, Variable> &vars);
    // Ends the connection's transaction (committing: it holds no write that is not to stay, see
    // beginStatement) and begins another, holding the write lock when writeLock is set and it is
    // granted; the client's savepoints are made again. False when the lock was refused: another
    // connection held it as long as keepWaitingForLock waited (the new transaction holds none).
    bool renewTransaction(bool writeLock);
    // ATTACHes the database file as alias (outside a transaction); false with SQLite's message.
    bool attachFile(const QString &file, const QString &alias, QString *msg);
};

// The OBJECTPROPERTY properties read from an object's text and status: the ExecIs...Trigger
// family, IsSchemaBound, CnstIsNotTrusted (property in lower case); none for any other property.
std::optional<int> moduleProperty(SessionImpl &s, const ObjInfo &o, const QString &property);

} // namespace qbl::engine
