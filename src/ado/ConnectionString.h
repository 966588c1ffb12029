#pragma once
// Connection strings: the OLE DB form ("Key=Value;Key=Value") with its quoting rules, and its
// translation into an ODBC connection string for the FreeTDS driver.

#include <QPair>
#include <QString>
#include <QVector>

#include <optional>

namespace ado {

// Quotes one value the way OLE DB does when it holds ";", "=", a quote, a brace or leading or
// trailing blanks: in double quotes (single quotes when the value holds a double quote but no
// single one; otherwise double quotes with each inner double quote doubled). Other values are
// returned unchanged.
QString QuoteConnectionValue(const QString &value);

// Splits an OLE DB connection string into its pairs (keys trimmed, values unquoted). A malformed
// string (an unclosed quote, a pair without "=") throws ado::Error 3001.
QVector<QPair<QString, QString>> ParseConnectionString(const QString &connectionString);

// The parts of a connection string the providers use (keys matched without regard to case).
struct ConnectionProperties {
    QString provider;
    QString dataSource;
    QString initialCatalog;
    QString userId;
    QString password;
    bool hasUserId = false;          // a User ID was given (even an empty one)
    bool integratedSecurity = false; // "Integrated Security=SSPI" (or True/Yes)
    bool trustedConnection = false;  // "Trusted_Connection=Yes"
    QString driver;                  // "Driver": an ODBC driver to use in place of FreeTDS
    QString port;                    // "Port", or the ",port" of the Data Source
};
ConnectionProperties ReadConnectionProperties(const QString &connectionString);

// True when the Data Source names an instance of the embedded engine ("embedded:NAME").
bool IsEmbeddedDataSource(const QString &dataSource, QString *instanceName = nullptr);

// An ODBC value in braces, each "}" doubled (the ODBC rule, for drivers that follow it).
QString OdbcQuote(const QString &value);

// A value in a form FreeTDS's ODBC driver reads back exactly: as it is when it holds no ";" and
// does not begin with "{" (the driver keeps its blanks and "=" and "}"), else in braces when it
// holds no "}". Otherwise no form is read back exactly by every release: 1.3 ends a braced value
// at the first "};" and keeps a doubled "}" as two, later releases read "}}" as one; then
// std::nullopt.
std::optional<QString> FreeTdsValue(const QString &value);

// The library the ODBC driver manager loads for a driver name, as unixODBC finds it: the Driver64
// or Driver entry of the name's section in odbcinst.ini, else the name itself.
QString OdbcDriverLibrary(const QString &driverName);

// The file the driver manager loads for a driver library (OdbcDriverLibrary's answer): a path as
// it is; a bare file name where the driver manager finds it, looking as unixODBC's loader
// (libltdl) looks, in its order: the driver manager's folder of drivers (Debian's
// /usr/lib/<multiarch>/odbc), the folders of LTDL_LIBRARY_PATH, then of LD_LIBRARY_PATH, then as
// the dynamic loader finds it (which loads it for a moment, as the driver manager will). "" for a
// name it is not found by and for a path from the current folder ("dir/lib.so").
QString DriverLibraryPath(const QString &library);

// Whether the driver is FreeTDS's ODBC driver, by what the library the driver manager loads for
// it holds (FreeTDS's own message prefix), never by its name. False when that library is not
// found (DriverLibraryPath) or not a readable file.
bool IsFreeTdsDriver(const QString &driverName);

// What the ODBC provider connects with.
struct OdbcConnectRequest {
    QString connectionString;
    // A database the string cannot carry (see FreeTdsValue): it is entered with a bracketed USE
    // once connected. Empty when the string names it or none is asked for.
    QString useDatabase;
    // Where the server answers before any login, for a FreeTDS connection: its host and port
    // (1433 when the Data Source names no port and no instance). Empty for a named instance
    // without a port (the driver asks SQL Browser for it) and for other drivers.
    QString probeHost;
    int probePort = 0;
};

// The ODBC connection string for the properties: DRIVER, SERVER, PORT, DATABASE, TDS_Version,
// TextSize and UID and PWD (or Trusted_Connection). The driver is the one the string names, else
// `driver`. For FreeTDS (IsFreeTdsDriver) every value is written with FreeTdsValue, so that no
// value can add or change an attribute; a server, port, user or password that has no such form
// throws ado::Error 0x80004005 naming the field (never its value) before anything is sent, and a
// database without one goes to useDatabase. TDS_Version is `tdsVersion`, else QBL_TDS_VERSION,
// else 7.2; TextSize is the largest, so that long values arrive whole. Any other driver gets the
// ODBC rule, braces only where a value needs them, and neither TDS_Version nor TextSize; its
// quoting is not known (a driver may end a braced value at its first "}", whatever ODBC's "}}"
// says), so a value holding "}" throws ado::Error 0x80004005 naming the field, a database too. Data
// Source forms: host, host\instance, host,port, tcp:host,port, "(local)", "." and "localhost".
// Named-pipe and shared-memory forms (np:, lpc:) throw ado::Error 0x80004005.
// unixODBC reads the string for itself (to find the library to load) by the low byte of each
// UTF-16 code unit, so that U+013B reads as ";" to it: for FreeTDS an attribute named U+0100,
// which no driver reads, follows DRIVER and ends the driver manager's reading there, before any
// value; for another driver a value it would misread throws ado::Error 0x80004005 naming the
// field (a database too), and so does a driver name that is not ASCII.
OdbcConnectRequest BuildOdbcConnect(const ConnectionProperties &properties, const QString &driver,
                                    const QString &tdsVersion = QString());

} // namespace ado
