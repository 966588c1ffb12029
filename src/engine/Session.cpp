#include <QSet>

#include "engine/internal/Executor.h"
#include "engine/internal/Messages.h"
#include "engine/internal/SessionImpl.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

namespace {
int progressCheck(void *p) {
    auto *s = static_cast<SessionImpl *>(p);
    // (an interrupted write rolls back the connection's whole transaction)
    return s->timedOut() && !s->changesAwaitCommit() ? 1 : 0;
}

int busyWait(void *p, int count) { return static_cast<SessionImpl *>(p)->keepWaitingForLock(count) ? 1 : 0; }
} // namespace

SqlError unsupportedError(const QString &keyword, int line) {
    SqlError e;
    e.e = makeError(40517,
                    QStringLiteral("Keyword or statement option '%1' is not supported in this version of SQL Server.")
                        .arg(keyword));
    e.e.line = line;
    e.unsupported = true;
    return e;
}

Error internalError() {
    return makeError(8630, QStringLiteral("Internal Query Processor Error: The query processor encountered an "
                                          "unexpected error during execution."));
}

SessionImpl::SessionImpl(const QString &instance, VersionMode mode, const QString &loginName, bool isDbo)
    : m_instance(instance), m_mode(mode), m_login(loginName), m_isDbo(isDbo) {
    m_clock.start();
}

SessionImpl::~SessionImpl() {
    if (m_handle) {
        dropLocals(-1, true);
        sqlite3_progress_handler(m_handle->db, 0, nullptr, nullptr);
        releaseHandle(std::move(m_handle));
    }
}

void SessionImpl::attachHandle(std::shared_ptr<Handle> h, const DbEntry &e) {
    if (m_handle) {
        // local tables live in the connection's temp schema: they go with it
        dropLocals(-1, true);
        sqlite3_progress_handler(m_handle->db, 0, nullptr, nullptr);
        releaseHandle(std::move(m_handle));
    }
    m_handle = std::move(h);
    m_handle->session = this;
    sqlite3_progress_handler(m_handle->db, 2000, progressCheck, this);
    sqlite3_busy_handler(m_handle->db, busyWait, this);
    m_dbName = e.name;
    m_dbid = e.dbid;
}

QString LocalTable::source() const {
    return QStringLiteral("temp.") + quoteId(sqliteName) + QStringLiteral(" AS ") + quoteId(name);
}

namespace {
// Table variables and a trigger's tables are seen only where they were made.
bool levelScoped(const QString &name) {
    return name.startsWith(u'@') || name.compare(u"inserted", Qt::CaseInsensitive) == 0 ||
           name.compare(u"deleted", Qt::CaseInsensitive) == 0;
}
} // namespace

void SessionImpl::lendChangedRows(const QString &insertedTable, const QString &deletedTable,
                                  const QVector<ColInfo> &cols) {
    for (const auto &[name, table] :
         {std::pair{QStringLiteral("inserted"), insertedTable}, std::pair{QStringLiteral("deleted"), deletedTable}}) {
        LocalTable lt;
        lt.name = name;
        lt.sqliteName = table;
        lt.cols = cols;
        lt.depth = m_execDepth;
        lt.owned = false;
        for (int c = 0; c < lt.cols.size(); ++c)
            lt.defaults << QString();
        m_locals.push_back(lt);
    }
}

LocalTable *SessionImpl::localTable(const QString &name) {
    for (auto it = m_locals.rbegin(); it != m_locals.rend(); ++it)
        if (it->name.compare(name, Qt::CaseInsensitive) == 0) {
            if (levelScoped(name) && it->depth != m_execDepth)
                continue;
            return &*it;
        }
    return nullptr;
}

CursorState *SessionImpl::cursor(const QString &name) {
    // a LOCAL cursor of this level hides a GLOBAL one of the same name
    CursorState *found = nullptr;
    for (CursorState &c : m_cursors)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) {
            if (!c.global && c.depth == m_execDepth)
                return &c;
            if (c.global)
                found = &c;
        }
    return found;
}

void SessionImpl::dropLocals(int depth, bool tableVariablesToo) {
    auto goes = [&](int madeAt, bool levelBound) {
        return depth < 0 || madeAt > depth || (tableVariablesToo && levelBound && madeAt == depth);
    };
    for (qsizetype k = m_locals.size() - 1; k >= 0; --k)
        if (goes(m_locals[k].depth, levelScoped(m_locals[k].name))) {
            if (db() && m_locals[k].owned)
                execSql(db(), QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(quoteId(m_locals[k].sqliteName)));
            m_locals.removeAt(k);
        }
    for (qsizetype k = m_cursors.size() - 1; k >= 0; --k)
        if (depth < 0 || (!m_cursors[k].global && goes(m_cursors[k].depth, true)))
            m_cursors.removeAt(k);
}

bool SessionImpl::timedOut() const {
    return m_cancelled.load(std::memory_order_relaxed) ||
           (m_timeout > 0 && m_clock.elapsed() > qint64(m_timeout) * 1000);
}

bool SessionImpl::keepWaitingForLock(int count) {
    if (count == 0)
        m_lockClock.start();
    const qint64 left = (m_lockTimeout < 0 ? kLockWaitMs : m_lockTimeout) - m_lockClock.elapsed();
    if (left <= 0 || timedOut())
        return false;
    sqlite3_sleep(int(qMin<qint64>(left, qMin(count + 1, 10))));
    return true;
}

namespace {
// True while a statement of the connection is part way through (stepped, neither done nor reset):
// its transaction is not to end under it.
bool statementsRunning(sqlite3 *d) {
    for (sqlite3_stmt *st = sqlite3_next_stmt(d, nullptr); st; st = sqlite3_next_stmt(d, st))
        if (sqlite3_stmt_busy(st))
            return true;
    return false;
}
} // namespace

bool SessionImpl::renewTransaction(bool writeLock) {
    sqlite3 *d = db();
    if (!sqlite3_get_autocommit(d) && handle()->run("COMMIT") != SQLITE_OK)
        return false;
    int rc = SQLITE_OK;
    if (writeLock && handle()->attached.isEmpty()) {
        rc = handle()->run("BEGIN IMMEDIATE");
    } else if (writeLock) {
        // BEGIN IMMEDIATE would lock the attached databases too: a write that changes nothing
        // takes the lock of this one only
        handle()->run("BEGIN");
        if ((rc = handle()->run("DELETE FROM main.qbl_meta WHERE 0")) != SQLITE_OK)
            handle()->run("ROLLBACK");
    }
    if (!writeLock || rc != SQLITE_OK)
        handle()->run("BEGIN");
    // the client's savepoints stand where they stood: before any write of the transaction
    for (qsizetype k = 1; k <= m_savepoints.size(); ++k)
        execSql(d, QStringLiteral("SAVEPOINT qbl_save_%1").arg(k));
    // (a lock that cannot be had for another reason, a file that is read only, fails the write itself)
    return (rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED;
}

bool SessionImpl::beginStatement(bool writeLock) {
    sqlite3 *d = db();
    // (a transaction that holds the write lock reads the newest there is)
    if (!d || m_changesRunning > 0 || sqlite3_txn_state(d, "main") == SQLITE_TXN_WRITE || statementsRunning(d))
        return true;
    m_changeGroupClock.invalidate(); // no change awaits its commit
    if (writeLock) {
        // what the transaction holds is reads only, or changes of statements that ended
        const bool granted = renewTransaction(true);
        m_lockRefusalsSeen = lockRefusals(); // a wait that ran out fails the statement, once
        return granted;
    }
    if (m_tranCount == 0) {
        if (sqlite3_get_autocommit(d))
            handle()->run("BEGIN");
    } else if (sqlite3_txn_state(d, nullptr) == SQLITE_TXN_READ) {
        renewTransaction(false);
    }
    return true;
}

void SessionImpl::endLostTransaction() {
    // BEGIN TRANSACTION begins SQLite's at once, so a client's transaction without one of SQLite's
    // is one that SQLite rolled back
    if (m_tranCount > 0 && db() && sqlite3_get_autocommit(db())) {
        m_tranCount = 0;
        m_savepoints.clear();
    }
}

bool SessionImpl::endStatement(Error &err, bool shortChangeFollows) {
    sqlite3 *d = db();
    if (!d || m_tranCount > 0 || m_changesRunning > 0 || sqlite3_get_autocommit(d) || statementsRunning(d))
        return true;
    if (shortChangeFollows && sqlite3_txn_state(d, nullptr) == SQLITE_TXN_WRITE) {
        if (!m_changeGroupClock.isValid())
            m_changeGroupClock.start();
        if (!m_changeGroupClock.hasExpired(kChangeGroupMs))
            return true;
    }
    m_changeGroupClock.invalidate();
    if (handle()->run("COMMIT") == SQLITE_OK) {
        handle()->run("SAVEPOINT qbl_batch"); // what a syntax error of the batch undoes starts here
        return true;
    }
    err = mapSqliteError(d, sqlite3_errcode(d), m_dbName);
    execSql(d, QStringLiteral("ROLLBACK"));
    return false;
}

std::optional<DbEntry> SessionImpl::lookupDatabase(const QString &name) {
    if (m_dbid == 1)
        return findDatabase(db(), name);
    Error err;
    auto h = acquireHandle(masterFile(m_instance), false, err);
    if (!h)
        return std::nullopt;
    auto e = findDatabase(h->db, name);
    releaseHandle(h);
    return e;
}

bool SessionImpl::useDatabase(const QString &name, Error &err) {
    auto e = lookupDatabase(name);
    if (!e) {
        err = makeError(
            911, isV9(m_mode)
                     ? QStringLiteral("Database '%1' does not exist. Make sure that the name is entered correctly.")
                           .arg(name)
                     : QStringLiteral(
                           "Could not locate entry in sysdatabases for database '%1'. No entry found with that name. "
                           "Make sure that the name is entered correctly.")
                           .arg(name));
        return false;
    }
    if (e->offline()) {
        err = makeError(Msg::DatabaseOffline, {e->name});
        return false;
    }
    if (e->dbid == m_dbid)
        return true;
    // each database is a file of its own: no transaction spans two, nor ends inside a statement
    // that changes data
    if (m_tranCount > 0 || m_changesRunning > 0) {
        err = unsupportedError(QStringLiteral("USE"), 1).e;
        return false;
    }
    auto h = acquireHandle(e->file, false, err);
    if (!h)
        return false;
    if (!isEngineDatabase(h->db)) {
        releaseHandle(h);
        err = makeError(Msg::NotADatabaseFile, {e->file});
        return false;
    }
    // finish the batch transaction on the old handle before switching
    if (!sqlite3_get_autocommit(db()))
        execSql(db(), QStringLiteral("COMMIT"));
    attachHandle(h, *e);
    execSql(db(), QStringLiteral("BEGIN"));
    return true;
}

bool SessionImpl::attachForQuery(const QString &dbName, QString *aliasOut, SqlError *fail) {
    aliasOut->clear();
    auto e = lookupDatabase(dbName);
    if (!e) {
        if (fail) {
            Error err;
            useDatabase(dbName, err); // the same message as USE
            fail->e = err;
        }
        return false;
    }
    if (e->dbid == m_dbid)
        return true;
    if (e->offline()) {
        if (fail)
            fail->e = makeError(Msg::DatabaseOffline, {e->name});
        return false;
    }
    QString alias = QStringLiteral("qbl_db%1").arg(e->dbid);
    if (!m_handle->attached.contains(alias)) {
        // ATTACH cannot run inside a transaction, and no statement's transaction ends part way:
        // the databases a statement names are attached before it begins (attachBeforeStatement);
        // here only one that has read and nothing else (a synonym's database) may still end
        sqlite3 *d = db();
        const bool inTx = !sqlite3_get_autocommit(d);
        if (inTx && (m_tranCount > 0 || m_changesRunning > 0 || statementsRunning(d) ||
                     sqlite3_txn_state(d, nullptr) == SQLITE_TXN_WRITE)) {
            if (fail)
                *fail = unsupportedError(dbName, 1);
            return false;
        }
        if (inTx)
            handle()->run("COMMIT");
        QString msg;
        if (!attachFile(e->file, alias, &msg)) {
            if (inTx)
                handle()->run("BEGIN");
            if (fail)
                fail->e = makeError(Msg::DatabaseNotAttached, {e->name, msg});
            return false;
        }
        if (inTx)
            handle()->run("BEGIN");
    }
    *aliasOut = alias;
    return true;
}

bool SessionImpl::attachFile(const QString &file, const QString &alias, QString *msg) {
    if (execSql(db(), QStringLiteral("ATTACH DATABASE %1 AS %2").arg(quoteLit(file), quoteId(alias)), msg) !=
        SQLITE_OK)
        return false;
    m_handle->attached << alias;
    return true;
}

bool SessionImpl::attachBeforeStatement(const QStringList &databases, Error &err) {
    sqlite3 *d = db();
    if (!d || m_tranCount > 0 || m_changesRunning > 0 || statementsRunning(d))
        return true;
    for (const QString &name : databases) {
        if (name.compare(m_dbName, Qt::CaseInsensitive) == 0)
            continue;
        const std::optional<DbEntry> e = lookupDatabase(name);
        if (!e || e->dbid == m_dbid || e->offline())
            continue;
        const QString alias = QStringLiteral("qbl_db%1").arg(e->dbid);
        if (m_handle->attached.contains(alias))
            continue;
        m_changeGroupClock.invalidate();
        if (!sqlite3_get_autocommit(d) && handle()->run("COMMIT") != SQLITE_OK) {
            err = mapSqliteError(d, sqlite3_errcode(d), m_dbName);
            execSql(d, QStringLiteral("ROLLBACK"));
            return false;
        }
        QString ignored; // a database that cannot be attached fails where the statement reaches it
        attachFile(e->file, alias, &ignored);
    }
    return true;
}

std::optional<ObjInfo> SessionImpl::resolveObject(const QStringList &partsIn, QString *prefix, SqlError *fail) {
    QStringList parts = partsIn;
    if (prefix)
        prefix->clear();
    if (parts.isEmpty() || parts.size() > 3 || parts.last().isEmpty())
        return std::nullopt;
    QString dbPart = parts.size() == 3 ? parts[0] : QString();
    QString schema = parts.size() >= 2 ? parts[parts.size() - 2] : QString();
    QString name = parts.last();
    Catalog c = catalog();
    if (!dbPart.isEmpty() && dbPart.compare(m_dbName, Qt::CaseInsensitive) != 0) {
        if (m_parsingBatch)
            return std::nullopt;
        QString a;
        if (!attachForQuery(dbPart, &a, fail))
            return std::nullopt;
        if (!a.isEmpty()) {
            c.setPrefix(quoteId(a) + u'.');
            if (prefix)
                *prefix = quoteId(a) + u'.';
        }
    }
    int sid = 1;
    if (!schema.isEmpty()) {
        auto s = c.schemaId(schema);
        if (!s)
            return std::nullopt;
        sid = *s;
    }
    auto o = c.objectByName(sid, name);
    if (!o && schema.isEmpty())
        o = c.systemTable(name);
    return o;
}

std::optional<ObjInfo> SessionImpl::resolveForUse(const QStringList &parts, QString *prefix, SqlError *fail) {
    QString synonymPrefix;
    const std::optional<ObjInfo> o = resolveObject(parts, &synonymPrefix, fail);
    if (prefix)
        *prefix = synonymPrefix;
    if (!o || o->xtype != u"SN")
        return o;
    Stmt st(db(), QStringLiteral("SELECT value FROM %1qbl_meta WHERE key = ?").arg(synonymPrefix));
    st.bind(1, synonymKey(o->id));
    QStringList base = st.step() ? splitObjectName(st.text(0)) : QStringList();
    // the names of a synonym in another database are that database's
    if (parts.size() == 3 && base.size() < 3)
        base = QStringList{parts[0], base.size() == 2 ? base[0] : QString(), base.value(base.size() - 1)};
    std::optional<ObjInfo> target;
    if (base.size() < 4)
        target = resolveObject(base, prefix, fail);
    if (target && target->xtype != u"SN")
        return target;
    if (fail)
        fail->e = makeError(5313, QStringLiteral("Synonym '%1' refers to an invalid object.").arg(o->name));
    return std::nullopt;
}

Variable *SessionImpl::variable(const QString &name) {
    auto it = m_vars.find(name.toLower());
    return it == m_vars.end() ? nullptr : &it.value();
}

bool SessionImpl::takePositional(QVariant &v) {
    if (!m_positional)
        return false;
    int seen = 0;
    for (Parameter &p : *m_positional) {
        if (p.direction == Parameter::ReturnValue || !p.name.isEmpty())
            continue;
        if (seen++ == m_positionalNext) {
            v = p.value;
            ++m_positionalNext;
            return true;
        }
    }
    return false;
}

bool SessionImpl::execute(const QString &batch, ExecResult &out, Error &err) {
    m_positional = nullptr;
    return runBatch(batch, out, err, {});
}

bool SessionImpl::execute(const QString &batch, QVector<Parameter> &params, ExecResult &out, Error &err) {
    m_positional = &params;
    m_positionalNext = 0;
    // named parameters are visible as variables for the batch
    QHash<QString, Variable> initial;
    for (const Parameter &p : params)
        if (!p.name.isEmpty())
            initial.insert(p.name.toLower(), Variable{TypeDesc(), p.value});
    bool ok = runBatch(batch, out, err, initial);
    for (Parameter &p : params)
        if (!p.name.isEmpty() && p.direction != Parameter::Input)
            if (Variable *v = variable(p.name))
                p.value = v->value;
    m_vars.clear();
    m_positional = nullptr;
    return ok;
}

void quotedNamesAsStrings(Batch &b) {
    for (Token &k : b.toks)
        if (k.kind == Token::QuotedIdent && k.pos < b.src.size() && b.src[k.pos] == u'"')
            k.kind = Token::String;
}

namespace {

// The setting a SET statement at i gives QUOTED_IDENTIFIER ("SET QUOTED_IDENTIFIER OFF", "SET
// ANSI_NULLS, QUOTED_IDENTIFIER ON"), after receiving the index of the token that follows it;
// none when it sets other options only.
std::optional<bool> quotedIdentifierSetAt(const QVector<Token> &toks, int i, int &after) {
    if (!toks[i].is("SET"))
        return std::nullopt;
    bool named = false;
    int k = i + 1;
    while (k < toks.size() && toks[k].kind == Token::Ident && !toks[k].is("ON") && !toks[k].is("OFF")) {
        named = named || toks[k].is("QUOTED_IDENTIFIER");
        ++k;
        if (k < toks.size() && toks[k].isOp(","))
            ++k;
    }
    if (!named || k >= toks.size() || !(toks[k].is("ON") || toks[k].is("OFF")))
        return std::nullopt;
    after = k + 1;
    return toks[k].is("ON");
}

// True when the batch defines a module (CREATE or ALTER of a procedure, trigger, function or
// view): a SET inside its body is no setting of the batch.
bool definesModule(const QVector<Token> &toks) {
    if (toks.size() < 2 || !(toks[0].is("CREATE") || toks[0].is("ALTER")))
        return false;
    const Token &what = toks[1];
    return what.is("PROC") || what.is("PROCEDURE") || what.is("TRIGGER") || what.is("FUNCTION") || what.is("VIEW");
}

} // namespace

bool readQuotedNames(Batch &b, bool quotedIdentifier) {
    const bool fixed = definesModule(b.toks);
    for (int i = 0; i < b.toks.size(); ++i) {
        Token &k = b.toks[i];
        int after = 0;
        if (!fixed)
            if (const std::optional<bool> on = quotedIdentifierSetAt(b.toks, i, after)) {
                quotedIdentifier = *on;
                i = after - 1;
                continue;
            }
        if (!quotedIdentifier && k.kind == Token::QuotedIdent && k.pos < b.src.size() && b.src[k.pos] == u'"')
            k.kind = Token::String;
    }
    return quotedIdentifier;
}

bool SessionImpl::runBatch(const QString &sql, ExecResult &out, Error &err, const QHash<QString, Variable> &vars) {
    m_vars = vars;           // variables live for one batch
    m_scopeIdentity.reset(); // each batch is a scope of its own
    setConversionSettings(m_conversions);
    out = ExecResult();
    err = Error();
    if (takeFault(m_instance, err))
        return false;
    m_clock.restart();
    Batch b;
    b.src = sql;
    TokenizeError te;
    b.toks = tokenize(sql, te);
    m_quotedIdentifier = readQuotedNames(b, m_quotedIdentifier);
    if (te.failed) {
        err = makeError(te.number, te.message, 15, 1);
        err.line = te.line;
        m_lastErrorNumber = te.number;
        return false;
    }
    const bool ownTx = sqlite3_get_autocommit(db());
    if (ownTx)
        handle()->run("BEGIN");
    bool ok = true;
    m_pendingError.reset();
    Executor ex(*this, out, b);
    sqlite3 *startDb = db();
    Handle *startHandle = handle();
    startHandle->run("SAVEPOINT qbl_batch");
    try {
        ex.parseBatchToRun(0, b.toks.size() - 1);
        ex.run(0, b.toks.size() - 1);
    } catch (const SqlError &e) {
        err = e.e;
        m_lastErrorNumber = err.number;
        ok = false;
        endLostTransaction();
        // a syntax error in the batch itself means the batch never ran: undo what went before
        static const QSet<int> compileErrors = {102, 156, 105, 113, 170, 111, 343, 191};
        if (compileErrors.contains(err.number) && !e.nested && db() == startDb) {
            startHandle->run("ROLLBACK TO qbl_batch");
            startHandle->memo.forget(); // the catalog may be back as it was
            out.resultSets.clear();
            out.statementErrors.clear();
            out.recordsAffected = -1;
        }
        // SET XACT_ABORT ON: a run-time error rolls the whole transaction back; a failed
        // conversion does so under either setting
        static const QSet<int> conversionErrors = {245, 8114};
        if ((m_xactAbort || e.endsBatch || conversionErrors.contains(err.number)) && m_tranCount > 0 &&
            !compileErrors.contains(err.number) && !e.unsupported && db() == startDb && !sqlite3_get_autocommit(db())) {
            execSql(db(), QStringLiteral("ROLLBACK"));
            m_tranCount = 0;
        }
    } catch (const ReturnSignal &) {
    } catch (const LoopSignal &) {
        err =
            makeError(135, QStringLiteral("Cannot use a BREAK statement outside the scope of a WHILE statement."), 15);
        ok = false;
    }
    if (ok && m_pendingError) {
        err = *m_pendingError;
        ok = false;
    }
    m_pendingError.reset();
    m_execDepth = 0;
    dropLocals(0, true);
    m_triggers.clear();
    m_runningTriggers.clear();
    m_caught.clear();
    if (db() == startDb)
        startHandle->run("RELEASE qbl_batch");
    m_changeGroupClock.invalidate(); // what awaits its commit commits now
    if (m_tranCount == 0 && !sqlite3_get_autocommit(db())) {
        if (handle()->run("COMMIT") != SQLITE_OK) {
            execSql(db(), QStringLiteral("ROLLBACK"));
            if (ok) {
                err = mapSqliteError(db(), sqlite3_errcode(db()), m_dbName);
                ok = false;
            }
        }
    }
    return ok;
}

bool SessionImpl::callProcedure(const QString &name, QVector<Parameter> &params, ExecResult &out, Error &err) {
    out = ExecResult();
    err = Error();
    if (takeFault(m_instance, err))
        return false;
    m_clock.restart();
    m_scopeIdentity.reset();
    setConversionSettings(m_conversions);
    Batch b;
    b.src = name;
    TokenizeError te;
    b.toks = tokenize(name, te);
    const bool ownTx = sqlite3_get_autocommit(db());
    if (ownTx)
        execSql(db(), QStringLiteral("BEGIN"));
    bool ok = true;
    Executor ex(*this, out, b);
    try {
        out.returnValue = ex.callProcedure(name, params, 0).value_or(0);
        for (Parameter &p : params)
            if (p.direction == Parameter::ReturnValue)
                p.value = qint64(*out.returnValue);
    } catch (const SqlError &e) {
        err = e.e;
        ok = false;
        endLostTransaction();
    }
    m_changeGroupClock.invalidate();
    if (m_tranCount == 0 && !sqlite3_get_autocommit(db()))
        execSql(db(), QStringLiteral("COMMIT"));
    return ok;
}

} // namespace qbl::engine
