#pragma once
// Connection strings: the OLE DB form ("Key=Value;Key=Value") with its quoting rules, and its
// translation into an ODBC connection string for the FreeTDS driver.

#include <QPair>
#include <QString>
#include <QVector>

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

// An ODBC value in braces, each "}" doubled.
QString OdbcQuote(const QString &value);

// The ODBC connection string for the properties: DRIVER, SERVER, PORT, DATABASE, UID and PWD (or
// Trusted_Connection), every value brace-quoted (with a driver named by the string's own
// "Driver" key, only the values that need it). Data Source forms: host, host\instance,
// host,port, tcp:host,port, "(local)", "." and "localhost". Named-pipe and shared-memory forms
// (np:, lpc:) throw ado::Error 0x80004005. `driver` is the driver to name when the properties
// name none.
QString BuildOdbcConnectionString(const ConnectionProperties &properties, const QString &driver);

} // namespace ado
