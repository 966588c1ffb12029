#pragma once
// A test's SQL Server reached over TDS: an embedded instance with a SQL Server login, behind a
// started TDS endpoint, with the ADO connection strings and server entries that reach it the way
// a user reaches a real server (FreeTDS through unixODBC, "127.0.0.1,PORT").
//
//   qbltest::tds::TdsServer srv("shop", qbl::engine::VersionMode::Sql2005Sp2);
//   ASSERT_TRUE(srv.engine().load("CREATE DATABASE Shop"));
//   ASSERT_TRUE(srv.start());
//   cn.Open(srv.connectionString("Shop"));

#include "support/EngineFixture.h"
#include "support/tds/TdsEndpoint.h"

#include <QString>
#include <memory>

namespace qbltest::tds {

// Whether FreeTDS's ODBC driver is installed (tests skip without it).
bool FreeTdsInstalled();

// The path of a library whose loading writes the file "odbc-library-loaded" in the current
// folder (a WorkingFolder shows it): named where a value could name a driver library to load.
QString LoadMarkerLibrary();

class TdsServer {
public:
    explicit TdsServer(const QString &instance = QStringLiteral("tds"),
                       qbl::engine::VersionMode mode = qbl::engine::VersionMode::Sql2005Sp2,
                       bool loginEncryption = false);
    ~TdsServer();

    EngineFixture &engine() { return m_engine; }
    Endpoint &endpoint() { return *m_endpoint; }
    // Creates the SQL Server login (default database master) and starts the endpoint.
    bool start();
    QString serverName() const { return m_endpoint->serverName(); }
    // An ADO connection string with SQL Server authentication (another password when given).
    QString connectionString(const QString &database, const QString &password = QString()) const;

    static QString login() { return QStringLiteral("qbl_tester"); }
    static QString password() { return QStringLiteral("Tds;Pa55=x y"); }

private:
    EngineFixture m_engine;
    std::unique_ptr<Endpoint> m_endpoint;
};

} // namespace qbltest::tds
