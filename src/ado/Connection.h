#pragma once
// An ADO-style connection. The connection string keeps its ADO form
// ("Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=...;Initial Catalog=...;...");
// the provider is chosen by the Data Source: "embedded:NAME" reaches the embedded engine's
// instance NAME, anything else goes through ODBC (unixODBC and the FreeTDS driver).
//
// A Connection variable is a reference, as in VB: copies refer to the same connection, and a
// default-constructed one is Nothing. The connection ends (is closed) when Close() is called or
// when the last reference to it goes; a recordset opened with a server-side cursor location
// holds such a reference until it is closed or released.

#include "ado/AdoTypes.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace ado {

class Recordset;
struct ConnectionImpl;

class Connection {
public:
    Connection() = default;  // Nothing
    static Connection New(); // VB: Set cn = New ADODB.Connection

    bool IsNothing() const { return !d; }
    void Release() { d.reset(); }
    bool SameAs(const Connection &other) const { return d == other.d; }

    QString ConnectionString() const;
    void SetConnectionString(const QString &connectionString); // only while closed (else 3705)
    int CursorLocation() const;                                // adUseServer (2, default) or adUseClient (3)
    void SetCursorLocation(int location);
    int ConnectionTimeout() const; // login timeout in seconds; default DefaultConnectionTimeout()
    void SetConnectionTimeout(int seconds);
    int CommandTimeout() const; // default 30 seconds, 0 = no limit
    void SetCommandTimeout(int seconds);

    // Opens the connection; a non-empty connectionString replaces the stored one. userId and
    // password, when given, take the place of the string's User ID and Password.
    void Open(const QString &connectionString = QString(), const QString &userId = QString(),
              const QString &password = QString(), int options = adOptionUnspecified);
    void Close();      // closing a closed connection is error 3704
    int State() const; // adStateOpen or adStateClosed (Nothing reads as closed)

    // Runs a text command on the open connection. The first result with columns comes back as an
    // open, static recordset; otherwise the recordset returned is closed.
    Recordset Execute(const QString &commandText, long long *recordsAffected = nullptr, int options = adCmdText);

    // The database the connection is in now (after USE statements too).
    QString DefaultDatabase() const;

    // The informational messages (PRINT and the like) of the last command run on the
    // connection, in order; kept also when the command failed.
    QStringList InfoMessages() const;

    // Off (the default): a command that fails raises its (first) error from Execute, and its
    // results are dropped. On: as SQL Server's own provider does for a batch, every result and
    // error comes in the server's order: Execute hands back the first result (a closed recordset
    // when an error came first) and NextRecordset the rest, raising each error at its place and
    // going on past it when called again. A command whose only outcome is one error raises it
    // from Execute either way.
    bool DeferBatchErrors() const;
    void SetDeferBatchErrors(bool defer);

    const std::shared_ptr<ConnectionImpl> &impl() const { return d; }
    static Connection FromImpl(std::shared_ptr<ConnectionImpl> impl) {
        Connection c;
        c.d = std::move(impl);
        return c;
    }

private:
    ConnectionImpl &checkOpen() const;
    std::shared_ptr<ConnectionImpl> d;
};

// Connections open at this moment in this process (for tests of connection lifetime).
int OpenConnectionCount();

// The login timeout a new Connection starts with: 15 seconds, as ADO's default. Tests lower it.
int DefaultConnectionTimeout();
void SetDefaultConnectionTimeout(int seconds);

} // namespace ado
