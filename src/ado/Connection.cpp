/*
 * Connection lifetime, provider choice, command execution and parameter-marker counting.
 * Connection::Open reads the stored string's properties and applies the given user and password.
 * It then opens an embedded or ODBC session and counts it in a process-wide tally that
 * ConnectionImpl::close decrements. Execute and Command::Execute go through RunCommand. RunCommand
 * clears the session's messages and statement errors, runs the command, and rebuilds results and
 * errors in server order. It then throws the first error or wraps the first result as a recordset
 * with the rest pending for NextRecordset.
 */
#include "ado/AdoError.h"
#include "ado/AdoInternal.h"

#include <algorithm>
#include <atomic>

namespace ado {

namespace {
// Increased once per successful Open and decreased only when close finds a session, so closing
// twice counts once.
std::atomic<int> g_openConnections{0};
std::atomic<int> g_defaultConnectionTimeout{15};
} // namespace

int OpenConnectionCount() { return g_openConnections.load(); }
int DefaultConnectionTimeout() { return g_defaultConnectionTimeout.load(); }
// Negative values are clamped to 0 rather than rejected.
void SetDefaultConnectionTimeout(int seconds) { g_defaultConnectionTimeout = seconds < 0 ? 0 : seconds; }

// Closes when the last reference goes, including one held by a server-side recordset.
ConnectionImpl::~ConnectionImpl() { close(); }

void ConnectionImpl::close() {
    if (session) {
        session.reset();
        --g_openConnections;
    }
}

// The default timeout is copied now; changing the default later does not affect connections
// already created.
Connection Connection::New() {
    Connection c;
    c.d = std::make_shared<ConnectionImpl>();
    c.d->connectionTimeout = DefaultConnectionTimeout();
    return c;
}

namespace {
// Raises kErrObjectNotSet for a Nothing connection before any property is touched.
ConnectionImpl &Obj(const std::shared_ptr<ConnectionImpl> &d) {
    if (!d)
        Raise(kErrObjectNotSet);
    return *d;
}
} // namespace

ConnectionImpl &Connection::checkOpen() const {
    ConnectionImpl &c = Obj(d);
    if (!c.session)
        Raise(adErrObjectClosed);
    return c;
}

QString Connection::ConnectionString() const { return d ? d->connectionString : QString(); }

void Connection::SetConnectionString(const QString &connectionString) {
    ConnectionImpl &c = Obj(d);
    if (c.session)
        Raise(adErrObjectOpen);
    c.connectionString = connectionString;
}

int Connection::CursorLocation() const { return d ? d->cursorLocation : adUseServer; }
void Connection::SetCursorLocation(int location) {
    if (location != adUseServer && location != adUseClient)
        Raise(adErrInvalidArgument);
    Obj(d).cursorLocation = location;
}

// A Nothing connection reads the process default rather than raising.
int Connection::ConnectionTimeout() const { return d ? d->connectionTimeout : DefaultConnectionTimeout(); }
void Connection::SetConnectionTimeout(int seconds) {
    if (seconds < 0)
        Raise(adErrInvalidArgument);
    Obj(d).connectionTimeout = seconds;
}

int Connection::CommandTimeout() const { return d ? d->commandTimeout : 30; }
void Connection::SetCommandTimeout(int seconds) {
    if (seconds < 0)
        Raise(adErrInvalidArgument);
    Obj(d).commandTimeout = seconds;
}

// The options argument is ignored.
void Connection::Open(const QString &connectionString, const QString &userId, const QString &password, int) {
    ConnectionImpl &c = Obj(d);
    if (c.session)
        Raise(adErrObjectOpen);
    if (!connectionString.isEmpty())
        c.connectionString = connectionString;
    ConnectionProperties props = ReadConnectionProperties(c.connectionString);
    // A given user ID turns off integrated security and trusted connection, so the explicit login
    // is used.
    if (!userId.isEmpty()) {
        props.userId = userId;
        props.hasUserId = true;
        props.integratedSecurity = props.trustedConnection = false;
    }
    if (!password.isEmpty())
        props.password = password;
    QString instance;
    if (IsEmbeddedDataSource(props.dataSource, &instance))
        c.session = OpenEmbeddedSession(instance, props);
    else
        c.session = OpenOdbcSession(props, c.connectionTimeout);
    // Reached only when opening the session returned without throwing, so a failed login leaves
    // the count unchanged.
    ++g_openConnections;
}

// Closing a closed connection fails in checkOpen with 3704.
void Connection::Close() { checkOpen().close(); }

int Connection::State() const { return d && d->session ? adStateOpen : adStateClosed; }

Recordset Connection::Execute(const QString &commandText, long long *recordsAffected, int options) {
    ConnectionImpl &c = checkOpen();
    QVector<Parameter> none;
    // Only adCmdStoredProc changes the command type; every other option runs as text, with the
    // connection's command timeout.
    const int type = (options == adCmdStoredProc) ? adCmdStoredProc : adCmdText;
    Recordset rs = RunCommand(d, commandText, type, none, c.commandTimeout, recordsAffected);
    return rs;
}

QString Connection::DefaultDatabase() const { return checkOpen().session->currentDatabase(); }

// A Nothing connection has no messages and returns an empty list.
QStringList Connection::InfoMessages() const { return d ? d->infoMessages : QStringList(); }

bool Connection::DeferBatchErrors() const { return d && d->deferBatchErrors; }
void Connection::SetDeferBatchErrors(bool defer) { Obj(d).deferBatchErrors = defer; }

// ---------------------------------------------------------------------------------------------

namespace {

// A command's results with columns and its errors, in the order the server gave them.
std::deque<PendingResults::Item> InServerOrder(const std::vector<std::shared_ptr<RowStore>> &results,
                                               const std::vector<StatementError> &errors,
                                               const std::optional<Error> &ending) {
    // Example: results A (with columns), B (no columns) and C, and errors e0 with resultsBefore 1
    // and e1 with resultsBefore 3, give A, e0, C, e1, followed by the ending error. B is dropped
    // but still counts as a position.
    std::deque<PendingResults::Item> items;
    size_t next = 0;
    // k runs up to results.size(), so errors placed after the last result are emitted in the final
    // pass.
    for (size_t k = 0; k <= results.size(); ++k) {
        for (; next < errors.size() && errors[next].resultsBefore <= k; ++next)
            items.push_back({nullptr, errors[next].error});
        if (k < results.size() && !results[k]->columns.isEmpty())
            items.push_back({results[k], std::nullopt});
    }
    // Catches errors whose resultsBefore exceeds the number of results.
    for (; next < errors.size(); ++next)
        items.push_back({nullptr, errors[next].error});
    if (ending)
        items.push_back({nullptr, *ending});
    return items;
}

} // namespace

Recordset RunCommand(const std::shared_ptr<ConnectionImpl> &connection, const QString &text, int commandType,
                     QVector<Parameter> &params, int commandTimeout, long long *recordsAffected) {
    if (!connection || !connection->session)
        Raise(adErrInvalidConnection);
    std::vector<std::shared_ptr<RowStore>> results;
    long long affected = -1;
    ProviderSession &session = *connection->session;
    // Cleared before the run so messages and errors of an earlier command cannot leak into this
    // one.
    session.infoMessages.clear();
    session.statementErrors.clear();
    connection->infoMessages.clear();
    std::optional<Error> ending;
    // Catching the ending error keeps the results, messages and statement errors gathered before
    // it.
    try {
        session.execute(text, commandType, params, commandTimeout, results, affected);
    } catch (const Error &e) {
        ending = e;
    }
    connection->infoMessages = std::move(session.infoMessages);
    // Cleared after the move so the session's list is definitely empty for the next command.
    session.infoMessages.clear();
    std::deque<PendingResults::Item> items = InServerOrder(results, session.statementErrors, ending);
    session.statementErrors.clear();
    const auto isError = [](const PendingResults::Item &item) { return !item.store; };
    const auto firstError = std::find_if(items.begin(), items.end(), isError);
    // Example: with deferral on, a first result followed by an error is returned with the error
    // pending, but a lone error with no results is thrown.
    if (firstError != items.end()) {
        // Not deferred, or nothing but one error: the command fails with its first error.
        if (!connection->deferBatchErrors || items.size() == 1)
            throw *firstError->error;
    }
    // Written only when nothing was thrown. It stays -1 unless the provider set a count.
    if (recordsAffected)
        *recordsAffected = affected;
    Recordset rs = Recordset::New();
    // The recordset takes the connection's cursor location at run time.
    rs.SetCursorLocation(connection->cursorLocation);
    // The first result with columns is the recordset; an error before it leaves the recordset
    // closed, and NextRecordset hands on everything in order.
    if (!items.empty() && items.front().store) {
        rs.AttachStore(items.front().store);
        rs.impl()->activeConnection = connection;
        items.pop_front();
    }
    // A pending list exists only when something is left, so a null pending means no further
    // results.
    if (!items.empty()) {
        auto pending = std::make_shared<PendingResults>();
        pending->items = std::move(items);
        rs.impl()->pending = std::move(pending);
    }
    return rs;
}

// Example: "a = ? AND b = '?' -- ?" counts 1, since the second marker is in a string and the third
// in a comment.
int CountParameterMarkers(const QString &sql) {
    int count = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            for (++i; i < n; ++i) {
                if (sql[i] == close) {
                    // A doubled closing character, as in 'it''s' or [a]]b], is an escape and does
                    // not end the literal; an unterminated literal runs to the end of the text.
                    if (i + 1 < n && sql[i + 1] == close) {
                        ++i;
                        continue;
                    }
                    break;
                }
            }
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            // Stops on the newline, which the outer ++i then steps past.
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            int depth = 1;
            for (i += 2; i < n && depth > 0; ++i) {
                if (sql[i] == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
                    ++depth;
                    ++i;
                } else if (sql[i] == QLatin1Char('*') && i + 1 < n && sql[i + 1] == QLatin1Char('/')) {
                    --depth;
                    ++i;
                }
            }
            --i;
        } else if (c == QLatin1Char('?')) {
            ++count;
        }
    }
    return count;
}

} // namespace ado
