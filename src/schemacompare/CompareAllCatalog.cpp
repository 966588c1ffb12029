#include "schemacompare/CompareAllCatalog.h"

#include "ado/Connection.h"
#include "ado/Recordset.h"
#include "db/CatalogQuery.h"
#include "db/ObjectLists.h"
#include "db/ObjectTypes.h"
#include "db/SchemaLookups.h"
#include "db/TableScript.h"
#include "state/Globals.h"
#include "util/modStrings.h"

namespace {

// The schema (version 9 or later) or owner of every object of the database, by id, in one query.
QHash<int, QString> ReadSchemas(ado::Connection &connection, tServer &server) {
    QHash<int, QString> schemas;
    ado::Recordset rs;
    CatalogQueryConnOrRaise(connection, server,
                            ServerMajorVersion(server) >= 9
                                ? QStringLiteral("SELECT [id], SCHEMA_NAME([uid]) FROM sysobjects")
                                : QStringLiteral("SELECT [id], USER_NAME([uid]) FROM sysobjects"),
                            rs);
    if (HasRows(rs)) {
        rs.MoveFirst();
        while (!rs.Eof()) {
            schemas.insert(rs.Value(0).toInt(), FieldText(rs, 1));
            rs.MoveNext();
        }
    }
    CloseRecordset(rs);
    return schemas;
}

// The stored text of an object by its id, its pieces in order, trimmed of blanks and breaks.
QString StoredTextById(ado::Connection &connection, tServer &server, int id) {
    ado::Recordset rs;
    QString text;
    CatalogQueryConnOrRaise(connection, server,
                            QStringLiteral("SELECT text FROM syscomments WHERE id = ") + QString::number(id) +
                                QStringLiteral(" ORDER BY colid"),
                            rs);
    if (HasRows(rs)) {
        rs.MoveFirst();
        while (!rs.Eof()) {
            text += FieldText(rs, 0);
            rs.MoveNext();
        }
    }
    CloseRecordset(rs);
    return TrimBlanksAndBreaks(text);
}

} // namespace

int ServerMajorVersion(tServer &server) {
    if (server.lngNumVersion == 0)
        server.lngNumVersion = GetMajorVersion(server.strVersion);
    return server.lngNumVersion;
}

bool PairsByOwner(tServer &source, tServer &target) {
    return (ServerMajorVersion(source) >= 9) == (ServerMajorVersion(target) >= 9);
}

QVector<tCompareObject> ListCompareObjects(ado::Connection &connection, tServer &server, int typeCode, bool withSchemas,
                                           tSchemaCache &schemas) {
    ado::Recordset rs;
    QVector<tDbObject> records;
    int count = 0;
    CatalogQueryConnOrRaise(connection, server, BuildObjSQLString(typeCode, gblnIgnoreSysObjects, QString(), QString()),
                            rs);
    try {
        ReadObjectRows(rs, records, count);
    } catch (...) {
        CloseRecordset(rs);
        throw;
    }
    CloseRecordset(rs);

    // Constraints are clustered keys, named by their index; they carry no schema of their own.
    const bool v9 = ServerMajorVersion(server) >= 9;
    const bool hasSchemas = typeCode != otConstraint;
    if (hasSchemas && count > 0 && !schemas.loaded) {
        schemas.schemaById = ReadSchemas(connection, server);
        schemas.loaded = true;
    }
    QVector<tCompareObject> objects(count);
    for (int i = 0; i < count; ++i) {
        tCompareObject &o = objects[i];
        o.name = records[i].strName;
        o.id = records[i].lngId;
        o.schema = hasSchemas ? schemas.schemaById.value(o.id) : QString();
    }
    // On 2005 an object of a schema other than dbo is shown with its schema, so that its namesake
    // of another schema (in this database or the other) reads differently; so is a name that
    // repeats in the list, as the object lists show it. On 2000 the object lists show names alone,
    // and the report shows a name that repeats with its owner.
    QVector<bool> repeats(count);
    for (int i = 0; i + 1 < count; ++i)
        if (objects[i].name == objects[i + 1].name)
            repeats[i] = repeats[i + 1] = true;
    for (int i = 0; i < count; ++i) {
        tCompareObject &o = objects[i];
        const QString qualified = o.schema.isEmpty() ? o.name : o.schema + u'.' + o.name;
        o.listName = v9 && repeats[i] ? qualified : o.name;
        o.listedName = v9 ? (!o.schema.isEmpty() && o.schema != u"dbo" ? qualified : o.listName)
                          : (repeats[i] ? qualified : o.name);
    }
    for (tCompareObject &o : objects)
        o.key = (withSchemas && !o.schema.isEmpty() ? o.schema + u'.' + o.name : o.name).toLower();
    return objects;
}

QHash<QString, int> IndexByKey(const QVector<tCompareObject> &objects) {
    QHash<QString, int> index;
    index.reserve(objects.size());
    for (int i = 0; i < objects.size(); ++i)
        if (!index.contains(objects[i].key))
            index.insert(objects[i].key, i);
    return index;
}

QString CompareObjectText(ado::Connection &connection, tServer &server, const QString &database, int typeCode,
                          const tCompareObject &object, int &ignoredCount) {
    ignoredCount = 0;
    switch (typeCode) {
    case otProcedure:
    case otFunction:
    case otView:
    case otTrigger:
        return StoredTextById(connection, server, object.id);
    case otTable:
        // The ignored columns are stored under the name the object list shows.
        return GetTableScript(server, object.listName, database, true, ignoredCount, object.id, QString(), false,
                              QString());
    case otRelationship:
        return GetForeignKeyTextById(server, object.id, database);
    case otConstraint:
        return GetConstraintText(server, object.name, database);
    default:
        return QString();
    }
}
