#pragma once
// The database gateway: every query and command the program sends to a server goes through
// these procedures. Each call opens its own connection from a server entry and a database name,
// except while a run keeps its connections on this thread (db/KeptConnections.h): then
// ADO_Connection_Open hands out the run's connection to that database, ExecAdoCmdRS runs a
// command that leaves the session as it found it on that connection, and a command that fails
// on it (or may have changed its session) retires it, so that the next one logs in anew
// (ExecAdoCmdRSConn takes the new one in its place). ExecAdoCmd, and a connection test, always
// log in on their own. Failures give -1; ExecAdoCmdRS and ExecAdoCmdRSConn then give the notice
// "Server connection failed." with the details (db/CatalogNotices.h) unless gblnNoErrMsg is set.
//
// Cursor location (glngCursorLocation): with 3 (client side) the recordset handed back is
// detached and its connection closed at once; with 2 (server side) the connection stays open as
// long as the recordset holds it (until it is closed or released).

#include "ado/Ado.h"
#include "state/Globals.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

// The ADO connection string of a server entry and a database, in its fixed form:
// "Provider=SQLOLEDB.1;Persist Security Info=False;Data Source=<server>;[Initial Catalog=<db>;]"
// then "Password=<pwd>;User ID=<login>" or "Integrated Security=SSPI". A value holding ";", "=",
// quotes, braces or outer blanks is quoted as OLE DB quotes it, so no value can add or change an
// attribute. Never log or show the result: it holds the password.
QString BuildAdoConnectionString(const tServer &server, const QString &database, bool withInitialCatalog);

// The cursor location the gateway opens connections and recordsets with: glngCursorLocation, as
// adUseServer or adUseClient.
int GatewayCursorLocation();

// One command for the gateway.
struct tAdoCommand {
    int cmdType = ado::adCmdText;
    QString text;
    QString database;
    QVariantList inputValues; // sent as input parameters
    QVariantList inOutValues; // sent as input/output parameters
};

// What a command call hands back.
struct tAdoResult {
    int value = -1;           // the command's RETURN value (0 for a text command); -1 on failure
    QVariantList inOutValues; // the input/output parameters' values after the command, in order
    qint32 errNumber = 0;     // the error of a failure ("" / 0 when a parameter was refused)
    QString errDescription;
};

// Runs one command on a fresh connection and hands back a static recordset in rs. An empty
// command text only opens a connection to the server's default database (a connection test)
// and gives the value 0, leaving rs untouched.
tAdoResult RunAdoCommand(tServer &server, const tAdoCommand &command, ado::Recordset &rs);

// RunAdoCommand with the parameters in the old form: io1..io5 are the input/output parameters
// (nullptr: none) and receive the values after the command; errNumber and errDescription are
// written only on a failure that carries an error. Returns the value.
int ExecAdoCmdRS(tServer &server, int cmdType, const QString &cmdText, ado::Recordset &rs, const QString &database,
                 const QVariantList *inputValues = nullptr, QVariant *io1 = nullptr, QVariant *io2 = nullptr,
                 QVariant *io3 = nullptr, QVariant *io4 = nullptr, QVariant *io5 = nullptr, qint32 *errNumber = nullptr,
                 QString *errDescription = nullptr);

// ExecAdoCmdRS for a text command without parameters, with the error out-arguments.
int ExecAdoCmdRSText(tServer &server, const QString &cmdText, ado::Recordset &rs, const QString &database,
                     qint32 *errNumber = nullptr, QString *errDescription = nullptr);

// Runs one command on an open connection the caller keeps (the server entry is not used);
// errNumber and errDescription are written only on a failure that carries an error.
int ExecAdoCmdRSConn(ado::Connection &connection, tServer &server, int cmdType, const QString &cmdText,
                     ado::Recordset &rs, qint32 *errNumber = nullptr, QString *errDescription = nullptr);

// Opens a connection to the database (Initial Catalog always given) with the cursor location of
// glngCursorLocation. False after a failure, which goes to the error reporter.
bool ADO_Connection_Open(ado::Connection &connection, tServer &server, const QString &database);
// Done with a connection ADO_Connection_Open gave: it is closed, unless it is the connection a run
// keeps (then it stays open for the run's next command, and the run closes it at its end); either
// way `connection` is left empty. Never throws.
void ADO_Connection_Close(ado::Connection &connection);

// Like ExecAdoCmdRS, without a recordset (rows the command returns are discarded). Failures go
// to the error reporter (module "mdlData", procedure "ExecAdoCmd"); the result is then -1.
int ExecAdoCmd(tServer &server, int cmdType, const QString &cmdText, const QString &database,
               const QVariantList *inputValues = nullptr, QVariant *io1 = nullptr, QVariant *io2 = nullptr,
               QVariant *io3 = nullptr, QVariant *io4 = nullptr, QVariant *io5 = nullptr);

// Appends one parameter for the value to the command and returns its name; nullptr (a missing
// value) appends nothing and returns "". Texts go as adVarWChar, 32-bit integers as adInteger and
// doubles as adDouble (both Null when -1), booleans as adBoolean, dates and Null as adDate. Any
// other type shows "Data Type <name> not currently handled" (critical icon), appends nothing,
// returns "" and sets *refused.
QString AddAdoParameter(ado::Command &command, const QVariant *value, int direction, bool *refused = nullptr);

// The VB type name of a value, as the refusal message above names it ("Integer", "Single", ...).
QString VbTypeName(const QVariant &value);
