#pragma once
// What a SQL Server says of itself before any login. The PRELOGIN exchange of TDS, on a
// connection of its own that is closed right after, gives the server's version, so that the
// driver can be told the TDS version to log in with: a SQL Server 2000 answers a 7.2 login in
// 7.1, which FreeTDS misreads when that server refuses the login and keeps the socket open.

#include <QString>

namespace ado {

struct PreLoginProbe {
    enum Outcome {
        Answered,    // the server answered PRELOGIN (majorVersion is its major version)
        Unreachable, // no TCP connection: no such host, or nothing listens on the port
        Silent,      // connected, but no answer came within the time allowed
        NotTds,      // something answered, but not a PRELOGIN answer
    };
    Outcome outcome = Unreachable;
    int majorVersion = 0;
};

// Sends PRELOGIN to host:port and reads the answer, within timeoutSeconds in all (0: no limit).
PreLoginProbe ProbePreLogin(const QString &host, int port, int timeoutSeconds);

} // namespace ado
