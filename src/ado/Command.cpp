/*
 * Parameter lookup by position or name, command parameter creation and execution, and the
 * Recordset::Open overloads that run a command. Open with SQL text builds a Command from the
 * connection and passes it to the Command overload. That overload calls Command::Execute, which
 * checks the connection and text and hands off to RunCommand. Open then takes the result's row
 * store, connection and pending results into its own state, keeping the cursor location it had
 * before.
 */
#include "ado/AdoError.h"
#include "ado/AdoInternal.h"

namespace ado {

void ParameterList::Append(const Parameter &parameter) { m_items.append(parameter); }

// Positions run from 0 to Count()-1; anything outside raises 3265.
Parameter &ParameterList::Item(int index) {
    if (index < 0 || index >= m_items.size())
        Raise(adErrItemNotFound);
    return m_items[index];
}

const Parameter &ParameterList::Item(int index) const {
    if (index < 0 || index >= m_items.size())
        Raise(adErrItemNotFound);
    return m_items[index];
}

// Returns the first case-insensitive match, so with two parameters of one name the later is never
// reached by name.
Parameter &ParameterList::Item(const QString &name) {
    for (Parameter &p : m_items)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return p;
    // Raise is [[noreturn]], so no return statement is needed after the loop.
    Raise(adErrItemNotFound);
}

bool ParameterList::Contains(const QString &name) const {
    for (const Parameter &p : m_items)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

Parameter Command::CreateParameter(const QString &name, int type, int direction, long size, const QVariant &value) {
    Parameter p;
    p.Name = name;
    p.Type = type;
    p.Direction = direction;
    p.Size = size;
    p.Value = value;
    return p;
}

// The options argument is ignored. The parameter vector goes by reference, so output and return
// values land back in this command's Parameters().
Recordset Command::Execute(long long *recordsAffected, int) {
    if (ActiveConnection.IsNothing() || ActiveConnection.State() != adStateOpen)
        Raise(adErrInvalidConnection);
    if (CommandText.isEmpty())
        Raise(adErrInvalidArgument, QStringLiteral("Command text was not set for the command object."));
    return RunCommand(ActiveConnection.impl(), CommandText, CommandType, m_parameters.items(), CommandTimeout,
                      recordsAffected);
}

// ---------------------------------------------------------------------------------------------
// The parts of Recordset that need a command or a connection.

void Recordset::Open(Command &source, int, int, int) {
    if (!d)
        d = std::make_shared<RecordsetImpl>();
    if (d->open)
        Raise(adErrObjectOpen);
    // Saved before Execute and written back last, so the recordset keeps its own cursor location
    // whatever the result carried.
    const int location = d->cursorLocation;
    // When the command fails with errors not deferred, Execute throws and this recordset stays
    // closed.
    Recordset result = source.Execute();
    if (result.State() == adStateOpen) {
        AttachStore(result.d->store);
        d->activeConnection = result.d->activeConnection;
    }
    // Copied even when the result is closed, so NextRecordset still reaches results and errors
    // that followed a leading error.
    d->pending = result.d->pending; // also after an error that came first, with deferred errors
    d->cursorLocation = location;
}

void Recordset::Open(const QString &sql, const Connection &connection, int cursorType, int lockType, int options) {
    Command cmd;
    cmd.ActiveConnection = connection;
    cmd.CommandText = sql;
    // Any options value other than adCmdStoredProc runs as text; adCmdTable gets no special
    // handling.
    cmd.CommandType = (options == adCmdStoredProc) ? adCmdStoredProc : adCmdText;
    cmd.CommandTimeout = connection.CommandTimeout();
    Open(cmd, cursorType, lockType, options);
}

Connection Recordset::ActiveConnection() const { return d ? Connection::FromImpl(d->activeConnection) : Connection(); }

void Recordset::SetActiveConnection(const Connection &connection) {
    // A recordset never created has no state to bind, so it raises kErrObjectNotSet.
    if (!d)
        Raise(kErrObjectNotSet);
    d->activeConnection = connection.impl();
}

} // namespace ado
