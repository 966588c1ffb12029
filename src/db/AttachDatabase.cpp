/*
 * Attaches a database from its files by running sp_attach_db, or sp_attach_single_file_db, as a
 * stored procedure on the server's master database through a connection of its own. It also
 * reports whether the server is the embedded engine. The connection is opened, used for the one
 * command and closed again, on success and on failure alike.
 */
#include "db/AttachDatabase.h"

#include "ado/Ado.h"
#include "ado/ConnectionString.h"
#include "db/Gateway.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"

bool ServerFilesAreLocal(const tServer &server) { return ado::IsEmbeddedDataSource(server.strName); }

bool AttachDatabaseFiles(tServer &server, const AttachRequest &request, QString &errorDescription) {
    ado::Connection cn;
    try {
        cn = ado::Connection::New();
        cn.SetConnectionString(BuildAdoConnectionString(server, QStringLiteral("master"), true));
        // Any cursor location setting other than adUseServer opens the connection with
        // adUseClient.
        cn.SetCursorLocation(glngCursorLocation == ado::adUseServer ? ado::adUseServer : ado::adUseClient);
        cn.Open();
        ado::Command cmd;
        cmd.ActiveConnection = cn;
        cmd.CommandType = ado::adCmdStoredProc;
        cmd.CommandText =
            request.singleFile ? QStringLiteral("sp_attach_single_file_db") : QStringLiteral("sp_attach_db");
        cmd.CommandTimeout = glngCommandTimeout;
        cmd.Parameters().Append(ado::Command::CreateParameter(QStringLiteral("dbname"), ado::adVarWChar,
                                                              ado::adParamInput, 256, request.name));
        cmd.Parameters().Append(ado::Command::CreateParameter(QStringLiteral("filename1"), ado::adVarWChar,
                                                              ado::adParamInput, 520, request.dataFile));
        // Only the two-file procedure takes the log file, so a single-file attach sends just
        // dbname and filename1.
        if (!request.singleFile)
            cmd.Parameters().Append(ado::Command::CreateParameter(QStringLiteral("filename2"), ado::adVarWChar,
                                                                  ado::adParamInput, 520, request.logFile));
        cmd.Execute();
        // The command is detached from the connection before it is closed.
        cmd.ActiveConnection = ado::Connection();
        cn.Close();
        return true;
    } catch (const std::exception &e) {
        // The caller gets the first error's description; an error while closing is swallowed so
        // that it cannot replace it.
        errorDescription = ErrDescriptionOf(e);
        try {
            if (cn.State() == ado::adStateOpen)
                cn.Close();
        } catch (...) {
        }
        return false;
    }
}
