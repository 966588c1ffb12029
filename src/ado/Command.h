#pragma once
// An ADO-style command with its parameters. A command runs on the connection given as its
// ActiveConnection; text commands (adCmdText) go as they are, stored procedures (adCmdStoredProc)
// are called by name with the parameters in order. A parameter of direction adParamReturnValue
// receives the procedure's RETURN value; it stays as it was for a text command. Output and
// input/output parameters receive their values after the command.

#include "ado/AdoTypes.h"
#include "ado/Connection.h"

#include <QString>
#include <QVariant>
#include <QVector>

namespace ado {

class Recordset;

struct Parameter {
    QString Name;
    int Type = adEmpty;           // DataTypeEnum
    int Direction = adParamInput; // ParameterDirectionEnum
    long Size = 0;
    QVariant Value; // an invalid QVariant is Null
    int Precision = 0;
    int NumericScale = 0;
};

// The parameters of a command, by position (from 0) or by name (without regard to case).
class ParameterList {
public:
    void Append(const Parameter &parameter);
    int Count() const { return static_cast<int>(m_items.size()); }
    Parameter &Item(int index);
    Parameter &Item(const QString &name);
    const Parameter &Item(int index) const;
    Parameter &operator()(int index) { return Item(index); }
    Parameter &operator()(const QString &name) { return Item(name); }
    bool Contains(const QString &name) const;
    void Clear() { m_items.clear(); }
    QVector<Parameter> &items() { return m_items; }
    const QVector<Parameter> &items() const { return m_items; }

private:
    QVector<Parameter> m_items;
};

class Command {
public:
    Connection ActiveConnection;
    QString CommandText;
    int CommandType = adCmdText;
    int CommandTimeout = 30; // seconds, 0 = no limit

    static Parameter CreateParameter(const QString &name, int type, int direction, long size,
                                     const QVariant &value = QVariant());
    ParameterList &Parameters() { return m_parameters; }
    const ParameterList &Parameters() const { return m_parameters; }

    // Runs the command. The first result with columns comes back as an open, static recordset
    // (bound to the connection while its cursor location is adUseServer); otherwise the
    // recordset returned is closed.
    Recordset Execute(long long *recordsAffected = nullptr, int options = adOptionUnspecified);

private:
    ParameterList m_parameters;
};

} // namespace ado
