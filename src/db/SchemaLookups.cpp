#include "db/SchemaLookups.h"

#include "ado/AdoError.h"
#include "db/CatalogNotices.h"
#include "db/CatalogQuery.h"
#include "db/ObjectTypes.h"
#include "db/Owners.h"
#include "db/TableScript.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/TraceLog.h"
#include "util/modStrings.h"

#include <QRegularExpression>

namespace {

// First column of the first row of a lookup query; "" when there is no row or it fails (then
// *ok, when given, is false).
QString FirstValue(tServer &server, const QString &database, const QString &sql, bool *ok = nullptr) {
    ado::Recordset rs;
    QString value;
    const bool ran = CatalogQuery(server, database, sql, rs) != -1;
    if (ran && HasRows(rs)) {
        rs.MoveFirst();
        value = FieldText(rs, 0);
    }
    CloseRecordset(rs);
    if (ok)
        *ok = ran;
    return value;
}

bool IsNameChar(QChar c) { return !c.isSpace() && c != u'.' && c != u'[' && c != u'"' && c != u'('; }

} // namespace

int GetMajorVersion(const QString &version) {
    const QString t = TrimBlanks(version);
    if (t.isEmpty())
        return 0;
    const QString first = t.section(u'.', 0, 0).trimmed();
    int i = 0;
    while (i < first.size() && first[i].isDigit() && first[i].unicode() < 128)
        ++i;
    return i == 0 ? 0 : first.left(qMin(i, 9)).toInt();
}

int GetNumberOfRecordsInTable(tServer &server, QString &table, const QString &database) {
    if (table.isEmpty())
        return 0;
    int result = -1;
    QuietErrors quiet;
    ado::Recordset rs;
    try {
        QString name = AddBrackets(table);
        bool retried = false;
        for (;;) {
            qint32 errNumber = 0;
            QString errDescription;
            if (CatalogQuery(server, database, QStringLiteral("SELECT COUNT(*) AS RecsCount FROM ") + name, rs,
                             &errNumber, &errDescription) != -1)
                break;
            if (retried)
                throw AppError(errNumber, errDescription); // the retried query failed too
            QString qualified;
            if (QualifyWithSchema(server, table, qualified, database, errNumber)) {
                retried = true;
                name = qualified;
                continue;
            }
            CatalogNotify(QStringLiteral("Error while attempting to count records in table: ") + errDescription,
                          NoticeKind::Exclamation);
            return -1;
        }
        if (retried)
            table = name;
        if (HasRows(rs)) {
            rs.MoveFirst();
            result = rs.Value(QStringLiteral("RecsCount")).toInt();
        }
        CloseRecordset(rs);
        return result;
    } catch (const std::exception &e) {
        CloseRecordset(rs);
        CatalogNotify(QStringLiteral("Error in Sub GetNumberOfRecordsInTable, error nr ") +
                      QString::number(ErrNumberOf(e)) + QStringLiteral(" (") + ErrDescriptionOf(e) +
                      QStringLiteral(")."));
        return -1;
    }
}

bool QualifyWithSchema(tServer &server, const QString &table, QString &qualifiedName, const QString &database,
                       qint32 errNumber) {
    qualifiedName = table;
    if (errNumber != ado::adErrInvalidObjectName)
        return false;
    if (server.blnSchemaCheckPerformed && !server.blnAddSchema)
        return false;
    if (GetMajorVersion(server.strVersion) < 9)
        return false;
    bool ok = true;
    const QString schema = GetSchemaForObject(server, database, table, otTable, &ok);
    if (!ok)
        return false; // not read: decides nothing for the later names
    server.blnSchemaCheckPerformed = true;
    if (schema.isEmpty())
        return false;
    qualifiedName = BracketedName(schema) + u'.' + BracketedName(table);
    server.blnAddSchema = true;
    return true;
}

QString ParseTriggerSchema(const QString &triggerText) {
    static const QRegularExpression create(QStringLiteral("\\bCREATE\\s+TRIGGER\\s+"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = create.match(triggerText);
    if (!m.hasMatch())
        return QString();
    const QString &t = triggerText;
    int i = int(m.capturedEnd());
    QStringList parts;
    for (;;) {
        while (i < t.size() && t[i].isSpace())
            ++i;
        if (i >= t.size())
            return QString();
        QString part;
        if (t[i] == u'[' || t[i] == u'"') {
            const QChar close = t[i] == u'[' ? u']' : u'"';
            ++i;
            for (;;) {
                if (i >= t.size())
                    return QString();
                if (t[i] == close) {
                    if (i + 1 < t.size() && t[i + 1] == close) {
                        part += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                part += t[i++];
            }
        } else {
            while (i < t.size() && IsNameChar(t[i]))
                part += t[i++];
            if (part.isEmpty())
                return QString();
        }
        parts.append(part);
        int j = i;
        while (j < t.size() && t[j].isSpace())
            ++j;
        if (j < t.size() && t[j] == u'.') {
            i = j + 1;
            continue;
        }
        i = j;
        break;
    }
    // The name must be followed by ON.
    if (i + 2 > t.size() || t.mid(i, 2).compare(QStringLiteral("ON"), Qt::CaseInsensitive) != 0)
        return QString();
    if (i + 2 < t.size() && !t[i + 2].isSpace() && t[i + 2] != u'[' && t[i + 2] != u'"')
        return QString();
    return parts.size() >= 2 ? parts.at(parts.size() - 2) : QString();
}

QString GetSchemaForObject(tServer &server, const QString &database, const QString &objectName, int typeCode,
                           bool *ok) {
    const QString name = InLiteral(objectName);
    if (ok)
        *ok = true;
    switch (typeCode) {
    case otProcedure:
    case otFunction:
        return FirstValue(
            server, database,
            QStringLiteral("SELECT ROUTINE_SCHEMA FROM INFORMATION_SCHEMA.ROUTINES WHERE ROUTINE_NAME = '") + name +
                u'\'',
            ok);
    case otView:
        return FirstValue(server, database,
                          QStringLiteral("SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.VIEWS WHERE TABLE_NAME = '") +
                              name + u'\'',
                          ok);
    case otTable:
        return FirstValue(server, database,
                          QStringLiteral("SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = '") +
                              name + u'\'',
                          ok);
    case otTrigger:
        return ParseTriggerSchema(GetObjectText(server, objectName, database, typeCode));
    default:
        return QString();
    }
}

int CountTablesNamed(tServer &server, const QString &database, const QString &tableName, bool *ok) {
    return FirstValue(server, database,
                      QStringLiteral("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE' "
                                     "AND TABLE_NAME = '") +
                          InLiteral(tableName) + u'\'',
                      ok)
        .toInt();
}

namespace {

// How the server's version, as the server gave it, names an object's schema (or owner): 2005
// from SP2 on has OBJECT_SCHEMA_NAME; 2005 before SP2 lacks that function and its sysobjects.uid
// holds the schema id; 2000 holds the owner's user id there.
enum class OwnerLookup { Unknown, ObjectSchemaName, SchemaOfUid, UserOfUid };

OwnerLookup OwnerLookupFor(const tServer &server) {
    const QString version = TrimBlanks(server.strVersion);
    const int major = version.isEmpty() ? server.lngNumVersion : GetMajorVersion(version);
    if (major >= 10 || (major == 9 && (version.isEmpty() || version.section(u'.', 2, 2).toInt() >= 3042)))
        return OwnerLookup::ObjectSchemaName;
    if (major == 9)
        return OwnerLookup::SchemaOfUid;
    if (major >= 1)
        return OwnerLookup::UserOfUid;
    return OwnerLookup::Unknown;
}

// The lookup of an object's schema (or owner) by its id, in the form OwnerLookupFor gives (from
// SP2 on over sys.objects); "" when the version is not known.
QString SchemaByIdQuery(const tServer &server, int objectId) {
    const QString id = QString::number(objectId);
    switch (OwnerLookupFor(server)) {
    case OwnerLookup::ObjectSchemaName:
        return QStringLiteral("SELECT OBJECT_SCHEMA_NAME([object_id]) FROM sys.objects WHERE [object_id] = ") + id;
    case OwnerLookup::SchemaOfUid:
        return QStringLiteral("SELECT SCHEMA_NAME(uid) FROM sysobjects WHERE [id] = ") + id;
    case OwnerLookup::UserOfUid:
        return QStringLiteral("SELECT USER_NAME(uid) FROM sysobjects WHERE [id] = ") + id;
    default:
        return QString();
    }
}

} // namespace

QString QualifiedNameExpression(const tServer &server, const QString &alias) {
    QString owner;
    switch (OwnerLookupFor(server)) {
    case OwnerLookup::ObjectSchemaName:
        owner = QStringLiteral("OBJECT_SCHEMA_NAME(") + alias + QStringLiteral(".[id])");
        break;
    case OwnerLookup::SchemaOfUid:
        owner = QStringLiteral("SCHEMA_NAME(") + alias + QStringLiteral(".[uid])");
        break;
    case OwnerLookup::UserOfUid:
        owner = QStringLiteral("USER_NAME(") + alias + QStringLiteral(".[uid])");
        break;
    default:
        return QString();
    }
    return QStringLiteral("QUOTENAME(") + owner + QStringLiteral(") + '.' + QUOTENAME(") + alias +
           QStringLiteral(".[name])");
}

bool Db_GetObjSchemaById(tServer &server, int /*typeCode*/, const QString &database, int objectId, QString &schema) {
    schema.clear();
    if (objectId < 1)
        return false;
    ado::Recordset rs;
    try {
        // A lookup that fails is a failed read: it is not tried again in another form, and it
        // changes nothing the entry knows about its server.
        const QString sql = SchemaByIdQuery(server, objectId);
        if (sql.isEmpty() || CatalogQuery(server, database, sql, rs) == -1) {
            CloseRecordset(rs);
            return false;
        }
        if (HasRows(rs)) {
            rs.MoveFirst();
            schema = FieldText(rs, 0);
        }
        CloseRecordset(rs);
        return true;
    } catch (const std::exception &e) {
        CloseRecordset(rs);
        const QString extra = QStringLiteral("SQLServerVersion=") + server.strVersion + QStringLiteral(",NumVersion=") +
                              QString::number(server.lngNumVersion) + QStringLiteral(",ObjId=") +
                              QString::number(objectId);
        ReportException(e, QStringLiteral("modSql"), QStringLiteral("Db_GetObjSchemaById"), extra);
        return false;
    }
}

QString QualifiedObjectName(tServer &server, const QString &database, const QString &name, int typeCode, int objectId) {
    // A name from the server is always bracketed whole: one that starts with "[" or holds "]" is
    // still one identifier.
    const QString bare = BracketedName(name);
    if (!gblnSchemaSupport)
        return bare;
    if (objectId >= 1) {
        // By id the object is the one with that id, in every version: a namesake of another owner
        // or schema is never named in its place, and dbo is named too, so that the name means the
        // same object whoever runs what it goes into.
        QString owner;
        if (!Db_GetObjSchemaById(server, typeCode, database, objectId, owner) || owner.isEmpty())
            return QString();
        return BracketedName(owner) + u'.' + bare;
    }
    if (GetMajorVersion(server.strVersion) >= 9) {
        const QString schema = GetSchemaForObject(server, database, name, typeCode);
        if (!schema.isEmpty() && schema != u"dbo")
            return BracketedName(schema) + u'.' + bare;
    }
    const QString owner = GetOwner(server, database, name, typeCode);
    if (!owner.isEmpty() && owner != u"dbo")
        return BracketedName(owner) + u'.' + bare;
    return bare;
}

QString GetExtendedObjectName(tServer &server, const QString &database, const QString &objectName, int typeCode,
                              int objectId) {
    QString rest;
    const QString name = GetLastWord(objectName, rest, QStringLiteral("."));
    try {
        return QualifiedObjectName(server, database, name, typeCode, objectId);
    } catch (const std::exception &e) {
        WriteErrorLog(QStringLiteral("Error in Sub GetExtendedObjectName, error nr ") +
                      QString::number(ErrNumberOf(e)) + QStringLiteral(" (") + ErrDescriptionOf(e) +
                      QStringLiteral(")."));
        ReportException(e, QStringLiteral("mdlMisc"), QStringLiteral("GetExtendedObjectName"));
        return name;
    }
}

bool DbCheckSqlSelect(tServer &server, const QString &database, const QString &sql) {
    QuietErrors quiet;
    ado::Recordset rs;
    try {
        const bool ok = CatalogQuery(server, database, sql, rs) != -1;
        CloseRecordset(rs);
        return ok;
    } catch (const std::exception &e) {
        CloseRecordset(rs);
        CatalogNotify(QStringLiteral("Error in Function DbCheckSqlSelect, error nr ") +
                          QString::number(ErrNumberOf(e)) + QStringLiteral(" (") + ErrDescriptionOf(e) +
                          QStringLiteral(")."),
                      NoticeKind::Exclamation);
        return false;
    }
}
