#include "db/DbInfoReport.h"

#include "ado/Ado.h"
#include "ado/AdoError.h"
#include "db/CatalogNotices.h"
#include "db/CatalogQuery.h"
#include "db/Gateway.h"
#include "db/KeptConnections.h"
#include "db/ObjectLists.h"
#include "db/ObjectTypes.h"
#include "db/SchemaLookups.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/TraceLog.h"

#include <QHash>
#include <QLocale>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kReportOrder[] = {otTable, otProcedure, otFunction, otView, otTrigger, otRelationship};

bool Cancelled(const DbInfoProgress &progress) { return progress.cancelled && progress.cancelled(); }

// Rows of a table counted on the run's connection; -1 when the count fails (the gateway has
// shown its message).
int CountRows(ado::Connection &connection, tServer &server, const QString &qualifiedName) {
    ado::Recordset rs;
    int count = -1;
    if (CatalogQueryConn(connection, server, QStringLiteral("SELECT COUNT(*) AS RecsCount FROM ") + qualifiedName,
                         rs) != -1) {
        count = 0;
        if (HasRows(rs)) {
            rs.MoveFirst();
            count = rs.Value(QStringLiteral("RecsCount")).toInt();
        }
    }
    CloseRecordset(rs);
    return count;
}

// The schema (version 9 and later) or owner of every object of the database, read once per run on
// its connection. loaded is false when the read failed; the run then looks each table up alone.
struct ObjectOwners {
    bool loaded = false;
    bool schemas = false; // the server has schemas
    QHash<int, QString> byId;
};

ObjectOwners ReadObjectOwners(ado::Connection &connection, tServer &server) {
    ObjectOwners owners;
    if (!gblnSchemaSupport) {
        owners.loaded = true; // bare names throughout
        return owners;
    }
    owners.schemas = GetMajorVersion(server.strVersion) >= 9;
    ado::Recordset rs;
    int result = -1;
    {
        QuietErrors quiet;
        result = CatalogQueryConn(connection, server,
                                  owners.schemas ? QStringLiteral("SELECT id, SCHEMA_NAME(uid) FROM sysobjects")
                                                 : QStringLiteral("SELECT id, USER_NAME(uid) FROM sysobjects"),
                                  rs);
    }
    if (result != -1) {
        owners.loaded = true;
        if (HasRows(rs))
            for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
                owners.byId.insert(rs.Value(0).toInt(), FieldText(rs, 1));
    }
    CloseRecordset(rs);
    return owners;
}

// The name a report line shows: on a server with schemas, an object of a schema other than dbo
// carries its schema ("Sales.Orders"), so that namesakes of two schemas are told apart.
QString ShownName(const ObjectOwners &owners, const QString &name, int id) {
    const QString schema = owners.schemas ? owners.byId.value(id) : QString();
    return schema.isEmpty() || schema == u"dbo" ? name : schema + u'.' + name;
}

// The table's name for its row count, qualified as GetExtendedObjectName qualifies it.
QString CountedName(tServer &server, const QString &database, const ObjectOwners &owners, const QString &name, int id) {
    if (!owners.loaded)
        return QualifiedObjectName(server, database, name, otTable, id);
    const QString owner = owners.byId.value(id);
    if (!gblnSchemaSupport || owner.isEmpty() || (!owners.schemas && owner == u"dbo"))
        return BracketedName(name);
    return BracketedName(owner) + u'.' + BracketedName(name);
}

QString RecordsSuffix(int count) {
    return QStringLiteral(" (") + QLocale().toString(count) +
           (count == 1 ? QStringLiteral(" record)") : QStringLiteral(" records)"));
}

// The object lines of a list query's rows (name in field 0, id in field 2), numbered from 1.
// Ends early, with what it has, on a cancel request, after a failing count (with the aborted
// line) or after an error (reported).
QString RecordsetToString(ado::Connection &connection, const DbInfoProgress &progress, ado::Recordset &rs, int typeCode,
                          tServer &server, const QString &database, const ObjectOwners &owners) {
    QString result;
    if (!HasRows(rs))
        return result;
    try {
        int number = 0;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            if (Cancelled(progress))
                return result;
            ++number;
            const QString catalogName = FieldText(rs, 0);
            const int id = FieldText(rs, 2).toInt();
            QString name = ShownName(owners, catalogName, id);
            if (progress.objectName)
                progress.objectName(name);
            CatalogYield();
            if (typeCode == otTable) {
                const QString qualified = CountedName(server, database, owners, catalogName, id);
                const int count = qualified.isEmpty() ? -1 : CountRows(connection, server, qualified);
                if (count == -1)
                    return result + kCrLf + QStringLiteral("*** OPERATION ABORTED - ERROR OCCURRED.***") + kCrLf +
                           kCrLf;
                name += RecordsSuffix(count);
                CatalogYield();
            }
            result += GetNumberPadding(number) + QString::number(number) + QStringLiteral("  ") + name + kCrLf;
        }
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("modNew"), QStringLiteral("RecordsetToString"));
    }
    return result;
}

// One type's section: its heading, its lines and an empty line. Sets cancelled when a cancel
// request ended the section.
QString TypeSection(ado::Connection &connection, tServer &server, const QString &database, int typeCode,
                    const ObjectOwners &owners, const DbInfoProgress &progress, bool &cancelled) {
    ado::Recordset rs;
    const QString plural = GetObjectTypeName(typeCode, false);
    try {
        LoadObjects_ToRecordset(connection, rs, server, typeCode, database);
    } catch (const tCatalogReadFailed &e) {
        // A list that was not read says nothing about what the database holds.
        CloseRecordset(rs);
        cancelled = Cancelled(progress);
        return QStringLiteral("The list of ") + plural + QStringLiteral(" could not be read: ") +
               e.description.trimmed() + kCrLf + kCrLf;
    }
    cancelled = Cancelled(progress);
    QString lines;
    if (!cancelled) {
        if (progress.objectName)
            progress.objectName(QString());
        lines = RecordsetToString(connection, progress, rs, typeCode, server, database, owners);
        cancelled = Cancelled(progress);
    }
    CloseRecordset(rs);
    const QString heading = lines.isEmpty()
                                ? QStringLiteral("There are no ") + plural + QStringLiteral(" in this database.")
                                : QStringLiteral("List of ") + plural;
    return heading + kCrLf + lines + kCrLf;
}

} // namespace

QString GetNumberPadding(int number) {
    const qsizetype digits = QString::number(number).size();
    return digits < 4 ? QString(int(4 - digits), u' ') : QString();
}

DbInfoReportResult BuildDbInfoReport(tServer &server, const QString &database, const QDate &date,
                                     const DbInfoProgress &progress) {
    DbInfoReportResult result;
    tKeptConnections kept; // every read of the report on one connection
    ado::Connection connection;
    try {
        CatalogWait wait;
        if (!ADO_Connection_Open(connection, server, database))
            return result;
        QString text = QLocale().toString(date, QStringLiteral("MMM dd, yyyy")) + kCrLf + kCrLf +
                       QStringLiteral("Database: ") + database + kCrLf + kCrLf;
        const ObjectOwners owners = ReadObjectOwners(connection, server);
        int step = 0;
        for (const int typeCode : kReportOrder) {
            if (Cancelled(progress)) {
                result.cancelled = true;
                break;
            }
            const QString caption =
                QStringLiteral("Analyzing ") + GetObjectTypeName(typeCode, false) + QStringLiteral("...");
            if (progress.typeText)
                progress.typeText(step, caption);
            CatalogYield();
            bool cancelled = false;
            const QString section = TypeSection(connection, server, database, typeCode, owners, progress, cancelled);
            if (cancelled) {
                result.cancelled = true;
                break;
            }
            text += section;
            if (progress.typeText)
                progress.typeText(step, caption + QStringLiteral(" Finished"));
            ++step;
        }
        if (!result.cancelled)
            result.text = text;
    } catch (const std::exception &e) {
        const QString message = QStringLiteral("Error in Sub GetDbInfo, error nr ") + QString::number(ErrNumberOf(e)) +
                                QStringLiteral(" (") + ErrDescriptionOf(e) + QStringLiteral(").");
        WriteErrorLog(message);
        CatalogNotify(message, NoticeKind::Critical);
        result.text.clear();
    }
    ADO_Connection_Close(connection);
    return result;
}
