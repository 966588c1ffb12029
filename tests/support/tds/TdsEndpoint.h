#pragma once
// A SQL Server stand-in on the network, for tests only: it listens on a free loopback port
// (127.0.0.1, port 0), speaks TDS 7.1/7.2 as SQL Server 2000/2005 do, and answers every
// connection from an embedded instance through the engine's public interface, so that the
// program's ODBC path (unixODBC and FreeTDS) meets a server that speaks TDS.
//
//   qbltest::tds::Endpoint ep({QStringLiteral("shop")});
//   ASSERT_TRUE(ep.start());
//   QString server = ep.serverName();   // "127.0.0.1,PORT", as a user names a server
//
// A listening thread accepts connections and gives each its own thread and engine session; all
// of them end with stop() (or the destructor), with the client closing, or after a minute
// without a request, and the thread of a connection that ended is joined at once. Whatever a
// client does (leave at any byte, stall, send what is not TDS) and whatever fails while its
// requests are answered (an exception included) ends that client's connection only. Logins are
// SQL Server authentication checked against the instance's own logins. It never reaches beyond
// loopback and needs no root.

#include "support/tds/TdsStatementCut.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace qbltest::tds {

struct EndpointOptions {
    QString instance;                    // the embedded instance that answers
    bool requireLoginEncryption = false; // TLS around the login, as a 2005 server does by default
    int loginDelayMs = 0;                // every login is answered this much later, as by a server
                                         // that is farther away or checks more
};

class Endpoint {
public:
    explicit Endpoint(const EndpointOptions &options);
    ~Endpoint();
    Endpoint(const Endpoint &) = delete;
    Endpoint &operator=(const Endpoint &) = delete;

    bool start(); // false when it cannot listen (lastError() says why)
    void stop();  // closes every connection and joins every thread
    quint16 port() const;
    QString serverName() const { return QStringLiteral("127.0.0.1,%1").arg(port()); }

    // Fault: the next answer longer than `bytes` stops after that many bytes and its connection
    // is closed, as a server that goes away in the middle of a result.
    void cutNextAnswerAfter(int bytes);
    // Fault: the answer to the next request is held back until the client cancels it (ATTENTION),
    // as a statement that outlives any command timeout, whatever the machine's speed. A client
    // that never cancels gets the answer after a minute, so that it fails instead of hanging.
    void holdNextAnswerUntilCancel();
    // Fault: the next answer longer than `bytes` stops after that many bytes until the client
    // cancels it (ATTENTION), as a long result the server is still producing: a read of it is
    // under way, whatever the machine's speed, until the client stops it. The cancel is
    // acknowledged after the token under way; a client that never cancels gets the rest after a
    // minute, so that it fails instead of hanging.
    void pauseNextAnswerAfter(int bytes);
    // Fault: the connection closes in place of the answer to a chosen request (several may be
    // armed; each fires once, see TdsStatementCut.h).
    void cutAtStatement(const StatementCut &cut);
    void clearStatementCuts(); // disarms those that have not fired
    int statementCutsFired() const;
    // Fault: the answer to a chosen request (chosen as a cut is; its answerBytes are not used) is
    // held back until the client cancels it, as holdNextAnswerUntilCancel holds the next one.
    void holdAtStatement(const StatementCut &hold);
    int statementHoldsFired() const; // held requests so far

    int logins() const;          // logins accepted so far
    int connections() const;     // TCP connections accepted so far (logins, PRELOGIN probes, ...)
    int openConnections() const; // connections accepted that have not ended (their sessions closed)
    int attentions() const;      // ATTENTION (cancel) requests seen so far
    int encryptedLogins() const; // logins that came inside TLS
    // The database each login accepted so far was made to, in order.
    QStringList loginDatabases() const;
    QString lastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace qbltest::tds
