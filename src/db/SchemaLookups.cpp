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

// A value a lookup query read, or why it could not be read.
struct LookupRead {
    QString value; // the first column of the first row; "" when there is no row or the read failed
    QString error; // why the read failed; "" when it ran
    bool ok() const { return error.isEmpty(); }
};

// The first column of the first row of a lookup query (after the gateway's message when it fails).
LookupRead FirstValue(tServer &server, const QString &database, const QString &sql) {
    ado::Recordset rs;
    LookupRead read;
    qint32 number = 0;
    QString description;
    if (CatalogQuery(server, database, sql, rs, &number, &description) == -1) {
        read.error = FailureText(description);
    } else if (HasRows(rs)) {
        rs.MoveFirst();
        read.value = FieldText(rs, 0);
    }
    CloseRecordset(rs);
    return read;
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

namespace {

// The schema of an object found by name and type, as GetSchemaForObject reads it. A trigger's
// text that cannot be read raises its error.
LookupRead SchemaByName(tServer &server, const QString &database, const QString &objectName, int typeCode) {
    const QString name = InLiteral(objectName);
    switch (typeCode) {
    case otProcedure:
    case otFunction:
        return FirstValue(
            server, database,
            QStringLiteral("SELECT ROUTINE_SCHEMA FROM INFORMATION_SCHEMA.ROUTINES WHERE ROUTINE_NAME = '") + name +
                u'\'');
    case otView:
        return FirstValue(server, database,
                          QStringLiteral("SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.VIEWS WHERE TABLE_NAME = '") +
                              name + u'\'');
    case otTable:
        return FirstValue(server, database,
                          QStringLiteral("SELECT TABLE_SCHEMA FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = '") +
                              name + u'\'');
    case otTrigger:
        return {ParseTriggerSchema(GetObjectText(server, objectName, database, typeCode)), QString()};
    default:
        return {};
    }
}

} // namespace

QString GetSchemaForObject(tServer &server, const QString &database, const QString &objectName, int typeCode,
                           bool *ok) {
    const LookupRead read = SchemaByName(server, database, objectName, typeCode);
    if (ok)
        *ok = read.ok();
    return read.value;
}

int CountTablesNamed(tServer &server, const QString &database, const QString &tableName, bool *ok) {
    const LookupRead read =
        FirstValue(server, database,
                   QStringLiteral("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE' "
                                  "AND TABLE_NAME = '") +
                       InLiteral(tableName) + u'\'');
    if (ok)
        *ok = read.ok();
    return read.value.toInt();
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

namespace {

// The schema (or owner) of the object with that id, as Db_GetObjSchemaById reads it; "" without
// an error when there is no such object.
LookupRead SchemaById(tServer &server, const QString &database, int objectId) {
    try {
        // A lookup that fails is a failed read: it is not tried again in another form, and it
        // changes nothing the entry knows about its server.
        const QString sql = SchemaByIdQuery(server, objectId);
        if (sql.isEmpty())
            return {QString(), QStringLiteral("the server's version is not known")};
        return FirstValue(server, database, sql);
    } catch (const std::exception &e) {
        const QString extra = QStringLiteral("SQLServerVersion=") + server.strVersion + QStringLiteral(",NumVersion=") +
                              QString::number(server.lngNumVersion) + QStringLiteral(",ObjId=") +
                              QString::number(objectId);
        ReportException(e, QStringLiteral("modSql"), QStringLiteral("Db_GetObjSchemaById"), extra);
        return {QString(), FailureText(ErrDescriptionOf(e))};
    }
}

} // namespace

bool Db_GetObjSchemaById(tServer &server, int /*typeCode*/, const QString &database, int objectId, QString &schema) {
    schema.clear();
    if (objectId < 1)
        return false;
    const LookupRead read = SchemaById(server, database, objectId);
    schema = read.value;
    return read.ok();
}

QualifiedNameRead ReadQualifiedObjectName(tServer &server, const QString &database, const QString &name, int typeCode,
                                          int objectId) {
    // A name from the server is always bracketed whole: one that starts with "[" or holds "]" is
    // still one identifier.
    const QString bare = BracketedName(name);
    if (!gblnSchemaSupport)
        return {bare, QString()};
    if (objectId >= 1) {
        // By id the object is the one with that id, in every version: a namesake of another owner
        // or schema is never named in its place, and dbo is named too, so that the name means the
        // same object whoever runs what it goes into.
        const LookupRead owner = SchemaById(server, database, objectId);
        if (!owner.ok() || owner.value.isEmpty())
            return {QString(), owner.error};
        return {BracketedName(owner.value) + u'.' + bare, QString()};
    }
    // By name a lookup that failed names nothing: the bare name would stand for dbo's namesake.
    if (GetMajorVersion(server.strVersion) >= 9) {
        const LookupRead schema = SchemaByName(server, database, name, typeCode);
        if (!schema.ok())
            return {QString(), schema.error};
        if (!schema.value.isEmpty() && schema.value != u"dbo")
            return {BracketedName(schema.value) + u'.' + bare, QString()};
    }
    const OwnerRead owner = ReadOwner(server, database, name, typeCode);
    if (!owner.error.isEmpty())
        return {QString(), owner.error};
    if (!owner.owner.isEmpty() && owner.owner != u"dbo")
        return {BracketedName(owner.owner) + u'.' + bare, QString()};
    return {bare, QString()};
}

QString QualifiedObjectName(tServer &server, const QString &database, const QString &name, int typeCode, int objectId) {
    return ReadQualifiedObjectName(server, database, name, typeCode, objectId).name;
}

QString QualifiedObjectNameOrRaise(tServer &server, const QString &database, const QString &name, int typeCode,
                                   int objectId) {
    const QualifiedNameRead read = ReadQualifiedObjectName(server, database, name, typeCode, objectId);
    if (read.name.isEmpty())
        throw tCatalogReadFailed(
            ado::adErrObjectClosed,
            QStringLiteral("The owner or schema of '") + name + QStringLiteral("' could not be read (") +
                (read.error.isEmpty() ? QStringLiteral("no object has its id") : read.error) + QStringLiteral(")."));
    return read.name;
}

QualifiedNameRead ReadExtendedObjectName(tServer &server, const QString &database, const QString &objectName,
                                         int typeCode, int objectId) {
    QString rest;
    const QString name = GetLastWord(objectName, rest, QStringLiteral("."));
    try {
        return ReadQualifiedObjectName(server, database, name, typeCode, objectId);
    } catch (const std::exception &e) {
        WriteErrorLog(QStringLiteral("Error in Sub GetExtendedObjectName, error nr ") +
                      QString::number(ErrNumberOf(e)) + QStringLiteral(" (") + ErrDescriptionOf(e) +
                      QStringLiteral(")."));
        ReportException(e, QStringLiteral("mdlMisc"), QStringLiteral("GetExtendedObjectName"));
        return {QString(), FailureText(ErrDescriptionOf(e))};
    }
}

QString GetExtendedObjectName(tServer &server, const QString &database, const QString &objectName, int typeCode,
                              int objectId) {
    return ReadExtendedObjectName(server, database, objectName, typeCode, objectId).name;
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
