#pragma once
// How the TDS test endpoint answers a logged-in client: a SQL batch runs on the embedded
// session as one batch, an RPC (a procedure by name, or sp_executesql / sp_prepexec by their
// numbers, as FreeTDS sends parameterised commands) is a procedure call with its parameters, and
// the outcome goes back as SQL Server puts it: ENVCHANGE for a changed database, INFO for the
// messages in their place, COLMETADATA/ROW per result, ERROR with the engine's number, state
// and level, RETURNSTATUS/RETURNVALUE, and DONE/DONEINPROC/DONEPROC with the row counts; an
// error of severity 20 or more ends the answer and the connection. Test code only.

#include "support/tds/TdsWire.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace qbltest::tds {

class RequestAnswerer {
public:
    RequestAnswerer(qbl::engine::Session &session, Version v, const QString &serverName)
        : m_session(session), m_version(v), m_server(serverName), m_database(session.currentDatabase()) {}

    Writer batch(const QByteArray &message);
    Writer rpc(const QByteArray &message);
    // Whether the last answer ended with an error of severity 20 or more: as SQL Server does, the
    // endpoint closes the connection once it is sent.
    bool connectionEnded() const { return m_connectionEnded; }

private:
    void skipAllHeaders(Reader &r) const;
    // The tokens of one finished call; `inProc` for RPCs (DONEINPROC per result, DONEPROC last).
    void writeOutcome(Writer &w, bool ok, const qbl::engine::ExecResult &out, const qbl::engine::Error &err,
                      bool inProc, bool last);
    void writeDatabaseChange(Writer &w);
    // Writes e and the DONE that ends the answer when its severity ends the connection.
    bool writeFatal(Writer &w, const qbl::engine::Error &e);
    bool callOne(Reader &r, Writer &w);

    qbl::engine::Session &m_session;
    Version m_version;
    QString m_server;
    QString m_database;
    QHash<int, QString> m_prepared; // sp_prepexec handles and their statements
    int m_nextHandle = 1;
    bool m_connectionEnded = false;
    static constexpr int kFatalSeverity = 20;
};

} // namespace qbltest::tds
