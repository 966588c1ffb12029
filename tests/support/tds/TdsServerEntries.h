#pragma once
// The server entries by which the program reaches a TdsServer's instance: the embedded provider
// straight to it, and the SQL Server path (ODBC, FreeTDS, the endpoint) with SQL Server
// authentication, so that a test runs the same code over both and compares what they give.
// Included by test programs only (they define QBL_SOURCE_DIR).

#include "state/ServerEntry.h"
#include "support/tds/TdsServer.h"

#include <optional>
#include <string>

namespace qbltest::tds {

struct ServerEntries {
    tServer embedded;
    tServer odbc;
};

// With a product version ("9.00.3042.00") both entries are taken as already knowing it.
inline ServerEntries EntriesOf(TdsServer &srv, const QString &productVersion = QString()) {
    ServerEntries e;
    e.embedded.strName = srv.engine().serverName();
    e.odbc.strName = srv.serverName();
    e.odbc.blnSQLAuth = true;
    e.odbc.strLoginName = TdsServer::login();
    e.odbc.strPassword = TdsServer::password();
    for (tServer *s : {&e.embedded, &e.odbc}) {
        s->strVersion = productVersion;
        s->lngNumVersion = productVersion.section(QLatin1Char('.'), 0, 0).toInt();
    }
    return e;
}

// Loads the demo databases Shop and ShopNext (resources/demo), then the script `extra` when one
// is given, into srv's instance and starts its endpoint. The entries that reach it, taken as
// SQL Server 2005 SP2 (9.00.3042.00); nullopt when a step fails, with the reason in *why.
inline std::optional<ServerEntries> StartDemo(TdsServer &srv, std::string *why, const QString &extra = QString()) {
    const QString demo = QStringLiteral(QBL_SOURCE_DIR "/resources/demo/");
    for (const char *script : {"Shop.sql", "ShopNext.sql"})
        if (!srv.engine().loadFile(demo + QLatin1String(script))) {
            *why = std::string("loading ") + script;
            return std::nullopt;
        }
    if (!extra.isEmpty() && !srv.engine().load(extra)) {
        *why = "loading the test's own script";
        return std::nullopt;
    }
    if (!srv.start()) {
        *why = srv.endpoint().lastError().toStdString();
        return std::nullopt;
    }
    return EntriesOf(srv, QStringLiteral("9.00.3042.00"));
}

} // namespace qbltest::tds
