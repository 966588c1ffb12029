#pragma once
// Registers the SQLite ODBC driver in a private odbcinst.ini (ODBCSYSINI) so that the ODBC
// provider can be tested without a SQL Server and without touching the system's ODBC setup.

#include <QString>

namespace adotest {

// Driver name registered ("QblSQLite"), or "" when the driver library is not installed.
QString RegisterSqliteOdbcDriver();

// An ADO connection string that reaches the SQLite database file `path` through ODBC.
QString SqliteConnectionString(const QString &path);

} // namespace adotest
