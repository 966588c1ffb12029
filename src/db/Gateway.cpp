#include "db/Gateway.h"

#include "db/CatalogNotices.h"
#include "db/KeptConnections.h"
#include "platform/AppError.h"
#include "state/ErrorReport.h"

#include <QRandomGenerator>

#include <memory>

namespace {

void ErrorOf(const std::exception &e, qint32 &number, QString &description) {
    if (const auto *app = dynamic_cast<const AppError *>(&e)) {
        number = app->number;
        description = app->description;
    } else {
        number = ErrNumberOf(e);
        description = ErrDescriptionOf(e);
    }
}

void ShowConnectionFailed(qint32 number, const QString &description, const QString &cmdText) {
    CatalogNotify(QStringLiteral("Server connection failed.\n\nRun time error: ") + QString::number(number) +
                      QLatin1Char('\n') + description + QStringLiteral("\n\nCommand failed: \n\n") + cmdText,
                  NoticeKind::Exclamation);
    CatalogYield();
}

// Thrown when AddAdoParameter refused a value: the refusal was shown already.
struct ParameterRefused {};

// Step 5: the command with its "Return" parameter, the input values and the in/out values.
// Returns the names of the in/out parameters.
QStringList BuildCommand(ado::Command &cmd, ado::Connection &cn, int cmdType, const QString &cmdText,
                         const QVariantList &inputValues, const QVariantList &inOutValues) {
    cmd.ActiveConnection = cn;
    cmd.CommandText = cmdText;
    cmd.CommandType = cmdType;
    cmd.CommandTimeout = glngCommandTimeout < 0 ? 0 : glngCommandTimeout;
    cmd.Parameters().Append(
        ado::Command::CreateParameter(QStringLiteral("Return"), ado::adInteger, ado::adParamReturnValue, 0, 0));
    bool refused = false;
    for (const QVariant &v : inputValues) {
        AddAdoParameter(cmd, &v, ado::adParamInput, &refused);
        if (refused)
            throw ParameterRefused{};
    }
    QStringList names;
    for (const QVariant &v : inOutValues) {
        names << AddAdoParameter(cmd, &v, ado::adParamInputOutput, &refused);
        if (refused)
            throw ParameterRefused{};
    }
    return names;
}

int ReturnValueOf(ado::Command &cmd) {
    const QVariant v = cmd.Parameters().Item(QStringLiteral("Return")).Value;
    return ado::IsNull(v) ? 0 : v.toInt();
}

// The in/out values after the command, in the order they were sent.
QVariantList ValuesBack(ado::Command &cmd, const QStringList &names) {
    QVariantList values;
    for (const QString &name : names)
        values << cmd.Parameters().Item(name).Value;
    return values;
}

// The in/out values of the old five-slot calls as a list (missing values left out), and back.
QVariantList PackInOut(QVariant *const io[5]) {
    QVariantList values;
    for (int k = 0; k < 5; ++k)
        if (io[k])
            values << *io[k];
    return values;
}

void UnpackInOut(const QVariantList &values, QVariant *const io[5]) {
    int next = 0;
    for (int k = 0; k < 5 && next < values.size(); ++k)
        if (io[k])
            *io[k] = values[next++];
}

// Steps 6 to 8: a new recordset opened on the command, detached for client-side cursors.
void OpenRecordset(ado::Recordset &rs, ado::Command &cmd, int location) {
    rs = ado::Recordset::New();
    rs.SetCursorLocation(location);
    if (location == ado::adUseServer)
        rs.SetCacheSize(glngCacheSize < 1 ? 1 : glngCacheSize);
    rs.Open(cmd, ado::adOpenStatic, ado::adLockBatchOptimistic, ado::adOptionUnspecified);
    if (rs.State() == ado::adStateOpen && location == ado::adUseClient) {
        rs.SetActiveConnection(ado::Connection());
        rs.SetMarshalOptions(ado::adMarshalModifiedOnly);
    }
}

void CloseQuietly(ado::Connection &cn) {
    try {
        if (!cn.IsNothing() && cn.State() == ado::adStateOpen)
            cn.Close();
    } catch (...) {
    }
    cn.Release();
}

} // namespace

int GatewayCursorLocation() { return glngCursorLocation == ado::adUseServer ? ado::adUseServer : ado::adUseClient; }

QString BuildAdoConnectionString(const tServer &server, const QString &database, bool withInitialCatalog) {
    QString s = QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;");
    s += QStringLiteral("Data Source=") + ado::QuoteConnectionValue(server.strName) + QLatin1Char(';');
    if (withInitialCatalog)
        s += QStringLiteral("Initial Catalog=") + ado::QuoteConnectionValue(database) + QLatin1Char(';');
    if (server.blnSQLAuth)
        s += QStringLiteral("Password=") + ado::QuoteConnectionValue(server.strPassword) + QStringLiteral(";User ID=") +
             ado::QuoteConnectionValue(server.strLoginName);
    else
        s += QStringLiteral("Integrated Security=SSPI");
    return s;
}

tAdoResult RunAdoCommand(tServer &server, const tAdoCommand &command, ado::Recordset &rs) {
    CatalogWait hourglass;
    const int location = GatewayCursorLocation();
    // A run's command that leaves the session as it found it runs on the run's connection to the
    // database; a connection test, and any command outside a run, logs in on its own.
    tKeptConnections *kept = tKeptConnections::Current();
    if (command.text.isEmpty() || !SessionNeutral(command.cmdType, command.text))
        kept = nullptr;
    ado::Connection cn;
    tAdoResult result;
    try {
        if (kept) {
            cn = kept->Take(server, command.database, location);
        } else {
            cn = ado::Connection::New();
            cn.SetConnectionString(BuildAdoConnectionString(server, command.database, !command.text.isEmpty()));
            cn.SetCursorLocation(location);
            cn.Open();
        }
        if (command.text.isEmpty()) {
            result.value = 0;
        } else {
            std::unique_ptr<ado::Command> cmd = std::make_unique<ado::Command>();
            const QStringList names =
                BuildCommand(*cmd, cn, command.cmdType, command.text, command.inputValues, command.inOutValues);
            OpenRecordset(rs, *cmd, location);
            result.value = ReturnValueOf(*cmd);
            result.inOutValues = ValuesBack(*cmd, names);
        }
    } catch (const ParameterRefused &) {
        result.value = -1;
    } catch (const std::exception &e) {
        ErrorOf(e, result.errNumber, result.errDescription);
        if (kept)
            kept->Retire(cn);
        CloseQuietly(cn);
        if (!gblnNoErrMsg) {
            hourglass.release();
            ShowConnectionFailed(result.errNumber, result.errDescription, command.text);
        }
        result.value = -1;
        return result;
    }
    // With client-side cursors the recordset is self-contained; with server-side ones the
    // connection lives on in the recordset and ends when the caller releases it. A kept one
    // stays open for the run's next command.
    if (kept)
        cn.Release();
    else if (location == ado::adUseClient || result.value == -1)
        CloseQuietly(cn);
    else
        cn.Release();
    return result;
}

int ExecAdoCmdRS(tServer &server, int cmdType, const QString &cmdText, ado::Recordset &rs, const QString &database,
                 const QVariantList *inputValues, QVariant *io1, QVariant *io2, QVariant *io3, QVariant *io4,
                 QVariant *io5, qint32 *errNumber, QString *errDescription) {
    QVariant *const io[5] = {io1, io2, io3, io4, io5};
    tAdoCommand command;
    command.cmdType = cmdType;
    command.text = cmdText;
    command.database = database;
    if (inputValues)
        command.inputValues = *inputValues;
    command.inOutValues = PackInOut(io);
    const tAdoResult result = RunAdoCommand(server, command, rs);
    if (result.value == -1 && (result.errNumber != 0 || !result.errDescription.isEmpty())) {
        if (errNumber)
            *errNumber = result.errNumber;
        if (errDescription)
            *errDescription = result.errDescription;
    }
    UnpackInOut(result.inOutValues, io);
    return result.value;
}

int ExecAdoCmdRSText(tServer &server, const QString &cmdText, ado::Recordset &rs, const QString &database,
                     qint32 *errNumber, QString *errDescription) {
    return ExecAdoCmdRS(server, ado::adCmdText, cmdText, rs, database, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, errNumber, errDescription);
}

int ExecAdoCmdRSConn(ado::Connection &connection, tServer &, int cmdType, const QString &cmdText, ado::Recordset &rs,
                     qint32 *errNumber, QString *errDescription) {
    const int location = GatewayCursorLocation();
    tKeptConnections *kept = tKeptConnections::Current();
    try {
        // a run's connection that was retired after a failure is replaced by a new one
        if (kept)
            kept->Renew(connection);
        if (connection.IsNothing() || connection.State() != ado::adStateOpen)
            ado::Raise(ado::adErrInvalidConnection);
        ado::Command cmd;
        BuildCommand(cmd, connection, cmdType, cmdText, QVariantList(), QVariantList());
        OpenRecordset(rs, cmd, location);
        if (kept && !SessionNeutral(cmdType, cmdText))
            kept->Retire(connection);
        return ReturnValueOf(cmd);
    } catch (const ParameterRefused &) {
        return -1;
    } catch (const std::exception &e) {
        if (kept)
            kept->Retire(connection);
        qint32 number = 0;
        QString description;
        ErrorOf(e, number, description);
        if (!gblnNoErrMsg)
            ShowConnectionFailed(number, description, cmdText);
        if (errNumber)
            *errNumber = number;
        if (errDescription)
            *errDescription = description;
        return -1;
    }
}

bool ADO_Connection_Open(ado::Connection &connection, tServer &server, const QString &database) {
    try {
        if (tKeptConnections *kept = tKeptConnections::Current()) {
            connection = kept->Take(server, database, GatewayCursorLocation());
            return true;
        }
        connection = ado::Connection::New();
        connection.SetConnectionString(BuildAdoConnectionString(server, database, true));
        connection.SetCursorLocation(GatewayCursorLocation());
        connection.Open();
        return true;
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("mdlData"), QStringLiteral("ADO_Connection_Open"));
        return false;
    }
}

void ADO_Connection_Close(ado::Connection &connection) {
    tKeptConnections *kept = tKeptConnections::Current();
    if (!kept || !kept->Keeps(connection))
        CloseQuietly(connection);
    connection = ado::Connection();
}

int ExecAdoCmd(tServer &server, int cmdType, const QString &cmdText, const QString &database,
               const QVariantList *inputValues, QVariant *io1, QVariant *io2, QVariant *io3, QVariant *io4,
               QVariant *io5) {
    CatalogWait hourglass;
    QVariant *const io[5] = {io1, io2, io3, io4, io5};
    ado::Connection cn;
    int result = -1;
    try {
        cn = ado::Connection::New();
        cn.SetConnectionString(BuildAdoConnectionString(server, database, true));
        cn.SetCursorLocation(GatewayCursorLocation());
        cn.Open();
        ado::Command cmd;
        const QStringList names =
            BuildCommand(cmd, cn, cmdType, cmdText, inputValues ? *inputValues : QVariantList(), PackInOut(io));
        cmd.Execute(nullptr, ado::adOptionUnspecified);
        result = ReturnValueOf(cmd);
        UnpackInOut(ValuesBack(cmd, names), io);
    } catch (const ParameterRefused &) {
        result = -1;
    } catch (const std::exception &e) {
        CloseQuietly(cn);
        hourglass.release();
        ReportException(e, QStringLiteral("mdlData"), QStringLiteral("ExecAdoCmd"));
        return -1;
    }
    CloseQuietly(cn);
    return result;
}

QString VbTypeName(const QVariant &v) {
    if (!v.isValid())
        return QStringLiteral("Empty");
    switch (v.typeId()) {
    case QMetaType::Short:
    case QMetaType::UShort:
        return QStringLiteral("Integer");
    case QMetaType::Int:
    case QMetaType::UInt:
        return QStringLiteral("Long");
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return QStringLiteral("LongLong");
    case QMetaType::Float:
        return QStringLiteral("Single");
    case QMetaType::Double:
        return QStringLiteral("Double");
    case QMetaType::QString:
        return QStringLiteral("String");
    case QMetaType::Bool:
        return QStringLiteral("Boolean");
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return QStringLiteral("Date");
    case QMetaType::UChar:
    case QMetaType::Char:
    case QMetaType::SChar:
        return QStringLiteral("Byte");
    case QMetaType::QByteArray:
        return QStringLiteral("Byte()");
    case QMetaType::QObjectStar:
        return QStringLiteral("Object");
    default:
        break;
    }
    if (v.metaType().flags() & QMetaType::PointerToQObject)
        return QStringLiteral("Object");
    return QString::fromLatin1(v.typeName());
}

QString AddAdoParameter(ado::Command &command, const QVariant *value, int direction, bool *refused) {
    if (refused)
        *refused = false;
    if (!value)
        return QString();
    const QVariant &v = *value;
    QString prefix;
    int type = ado::adEmpty;
    long size = 0;
    QVariant sent;
    if (ado::IsNull(v)) {
        prefix = QStringLiteral("dtm");
        type = ado::adDate;
    } else {
        switch (v.typeId()) {
        case QMetaType::QString: {
            const QString text = v.toString();
            prefix = QStringLiteral("str");
            type = ado::adVarWChar;
            const bool output = direction == ado::adParamOutput || direction == ado::adParamInputOutput ||
                                direction == ado::adParamUnknown;
            size = output ? qMax<long>(long(text.size()), 255) : qMax<long>(long(text.size()), 1);
            sent = text;
            break;
        }
        case QMetaType::Int:
        case QMetaType::LongLong: {
            // The layer hands 32-bit values read from a recordset as 64-bit numbers; those that
            // fit are Longs as far as this table is concerned.
            const qint64 n = v.toLongLong();
            if (v.typeId() == QMetaType::LongLong && (n < INT32_MIN || n > INT32_MAX))
                break;
            prefix = QStringLiteral("lng");
            type = ado::adInteger;
            if (n != -1)
                sent = QVariant(int(n));
            break;
        }
        case QMetaType::Double: {
            prefix = QStringLiteral("dbl");
            type = ado::adDouble;
            if (v.toDouble() != -1.0)
                sent = v.toDouble();
            break;
        }
        case QMetaType::Bool:
            prefix = QStringLiteral("bln");
            type = ado::adBoolean;
            sent = v.toBool();
            break;
        case QMetaType::QDate:
        case QMetaType::QDateTime:
            prefix = QStringLiteral("dtm");
            type = ado::adDate;
            sent = v.typeId() == QMetaType::QDate ? QVariant(v.toDate().startOfDay()) : QVariant(v.toDateTime());
            break;
        default:
            break;
        }
        if (prefix.isEmpty()) {
            CatalogNotify(QStringLiteral("Data Type ") + VbTypeName(v) + QStringLiteral(" not currently handled"),
                          NoticeKind::Critical);
            if (refused)
                *refused = true;
            return QString();
        }
    }
    // A random fraction makes the name; it only has to be unique within the command.
    QString name;
    do {
        name = prefix + QString::number(QRandomGenerator::global()->generateDouble(), 'g', 7);
    } while (command.Parameters().Contains(name));
    command.Parameters().Append(ado::Command::CreateParameter(name, type, direction, size, sent));
    return name;
}
