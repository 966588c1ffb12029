#pragma once
// Attaching a database to a server from its files: sp_attach_db with the data and log file, or
// sp_attach_single_file_db with the data file alone (the server then builds a new log file). The
// call runs in the database "master" of the server; the name and the paths go as Unicode
// parameters, never inside the command text.

#include <QString>

struct tServer;

struct AttachRequest {
    QString name;     // the name the database gets on the server
    QString dataFile; // the primary data file (.mdf), a path on the server's machine
    QString logFile;  // the log file (.ldf); not used with singleFile
    bool singleFile = false;
};

// True when the server is the embedded engine, whose files are on this machine: only then can the
// paths be checked here before they are sent.
bool ServerFilesAreLocal(const tServer &server);

// Attaches the database. On failure the result is false and errorDescription receives the
// server's (or the connection's) description of the failure.
bool AttachDatabaseFiles(tServer &server, const AttachRequest &request, QString &errorDescription);
