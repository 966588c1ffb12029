#include "core/modDebug.h"

#include "db/SchemaLookups.h"
#include "platform/MsgBox.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// The same whatever the password's length, so its length is not shown either.
const QString kPasswordMask = QStringLiteral("********");

QString flagText(bool flag) { return flag ? QStringLiteral("True") : QStringLiteral("False"); }

} // namespace

QString FormatConnectionEntry(const tServer &entry) {
    QString text;
    text += kCrLf + QStringLiteral("AddSchema: ") + flagText(entry.blnAddSchema);
    text += kCrLf + QStringLiteral("SchemaCheckPerformed: ") + flagText(entry.blnSchemaCheckPerformed);
    text += kCrLf + QStringLiteral("SQLAuth: ") + flagText(entry.blnSQLAuth);
    text += kCrLf + QStringLiteral("RegIndex: ") + QString::number(entry.lngRegIndex);
    text += kCrLf + QStringLiteral("LoginName: ") + entry.strLoginName;
    text += kCrLf + QStringLiteral("MRUDb: ") + entry.strMRUDb;
    text += kCrLf + QStringLiteral("Name: ") + entry.strName;
    text += kCrLf + QStringLiteral("Password: ") + (entry.strPassword.isEmpty() ? QString() : kPasswordMask);
    text += kCrLf + QStringLiteral("Version: ") + entry.strVersion;
    return text;
}

void ShowConnectionEntriesInfo() {
    MsgBox(QStringLiteral("Server 1") + kCrLf + FormatConnectionEntry(gudtCurServer[0]) + kCrLf + kCrLf +
               QStringLiteral("Server 2") + kCrLf + FormatConnectionEntry(gudtCurServer[1]),
           vbOKOnly);
}

void Debug_DebugGetObjSchemaById(tServer &entry, int typeCode, const QString &database, const QString &objectName,
                                 int objectId) {
    try {
        MsgBox(QStringLiteral("Server ver: ") + entry.strVersion + QStringLiteral(", NumVersion = ") +
                   QString::number(entry.lngNumVersion) + kCrLf + kCrLf + QStringLiteral("Object Name: ") + objectName +
                   kCrLf + kCrLf + QStringLiteral("Object Id: ") + QString::number(objectId),
               vbOKOnly);
        QString schema;
        if (Db_GetObjSchemaById(entry, typeCode, database, objectId, schema))
            MsgBox(QStringLiteral("lstrSchema: ") + schema, vbOKOnly);
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("modDebug"), QStringLiteral("Debug_DebugGetObjSchemaById"));
    }
}
