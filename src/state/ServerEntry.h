#pragma once
// The record of one SQL Server connection entry: what the server list stores of a server and
// what the program learns about it while it is in use (version, schema decision).

#include <QString>

struct tServer {
    QString strName;         // server name ("embedded:demo", "host,port", ...)
    bool blnSQLAuth = false; // SQL Server authentication, else Windows
    QString strLoginName;
    QString strPassword;   // plain in memory only; stored protected
    QString strMRUDb;      // most recently used database
    int lngRegIndex = 0;   // n of the registry key "\Servers\Server" & n
    QString strVersion;    // product version text
    int lngNumVersion = 0; // major version; 9 and above: SQL Server 2005 or later
    bool blnSchemaCheckPerformed = false;
    bool blnAddSchema = false;
    // Why the stored password could not be opened although it is there (the key file cannot be
    // read), naming the file; "" when it was read. With SQL Server authentication such an entry
    // must not log in (its password is not known).
    QString strPasswordUnread;
};
