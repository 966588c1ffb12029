#include "db/Owners.h"

#include "db/CatalogQuery.h"
#include "db/ObjectTypes.h"
#include "db/SchemaLookups.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/TraceLog.h"

namespace {

QString TypeCondition(int typeCode) {
    switch (typeCode) {
    case otProcedure:
        return QStringLiteral("so.xtype = 'P'");
    case otFunction:
        return QStringLiteral("so.xtype in ('FN', 'IF', 'TF')");
    case otView:
        return QStringLiteral("so.xtype = 'V'");
    case otTrigger:
        return QStringLiteral("so.xtype = 'TR'");
    case otTable:
        return QStringLiteral("so.xtype = 'U'");
    case otRelationship:
        return QStringLiteral("so.xtype = 'F'");
    default:
        return QStringLiteral("so.xtype = ''"); // no letter: no row can match
    }
}

// On SQL Server 2005 and later sysobjects.uid is the object's schema id, not a user id: the
// owner is the schema's name.
bool OwnersAreSchemas(const tServer &server) { return GetMajorVersion(server.strVersion) >= 9; }

} // namespace

QString GetOwnerById(tServer &server, const QString &database, int id) {
    const QString sql = (OwnersAreSchemas(server) ? QStringLiteral("SELECT SCHEMA_NAME(uid) AS Owner ")
                                                  : QStringLiteral("SELECT USER_NAME(uid) AS Owner ")) +
                        QStringLiteral("FROM sysobjects WHERE id = ") + QString::number(id);
    ado::Recordset rs;
    QString owner;
    if (CatalogQuery(server, database, sql, rs) != -1 && HasRows(rs)) {
        rs.MoveFirst();
        owner = FieldText(rs, 0);
    }
    CloseRecordset(rs);
    return owner;
}

OwnerRead ReadOwner(tServer &server, const QString &database, const QString &objectName, int typeCode) {
    ado::Recordset rs;
    OwnerRead read;
    try {
        const QString select = OwnersAreSchemas(server)
                                   ? QStringLiteral("SELECT so.name AS ObjectName, SCHEMA_NAME(so.uid) AS Owner "
                                                    "FROM sysobjects so ")
                                   : QStringLiteral("SELECT so.name AS ObjectName, su.name AS Owner "
                                                    "FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid ");
        const QString sql = select + QStringLiteral("WHERE so.name = '") + InLiteral(objectName) +
                            QStringLiteral("' AND ") + TypeCondition(typeCode);
        qint32 number = 0;
        if (CatalogQuery(server, database, sql, rs, &number, &read.error) == -1) {
            read.error = FailureText(read.error);
            return read;
        }
        if (HasRows(rs)) {
            rs.MoveFirst();
            read.owner = FieldText(rs, QStringLiteral("Owner"));
        }
        CloseRecordset(rs);
        return read;
    } catch (const std::exception &e) {
        CloseRecordset(rs);
        WriteErrorLog(QStringLiteral("Error in Function GetOwner, error nr ") + QString::number(ErrNumberOf(e)) +
                      QStringLiteral(" (") + ErrDescriptionOf(e) + QStringLiteral(")."));
        ReportException(e, QStringLiteral("modOwner"), QStringLiteral("GetOwner"));
        return {QString(), FailureText(ErrDescriptionOf(e))};
    }
}

QString GetOwner(tServer &server, const QString &database, const QString &objectName, int typeCode) {
    return ReadOwner(server, database, objectName, typeCode).owner;
}

QStringList ReadOwners(tServer &server, const QString &database) {
    QStringList owners;
    ado::Recordset rs;
    try {
        const QString sql = OwnersAreSchemas(server)
                                ? QStringLiteral("SELECT DISTINCT SCHEMA_NAME(so.uid) AS Owner FROM sysobjects so ")
                                : QStringLiteral("SELECT DISTINCT su.name AS Owner "
                                                 "FROM sysobjects so INNER JOIN sysusers su ON so.uid = su.uid ");
        if (CatalogQuery(server, database, sql, rs) == -1)
            return owners;
        if (HasRows(rs)) {
            rs.MoveFirst();
            while (!rs.Eof()) {
                const QString owner = FieldText(rs, QStringLiteral("Owner"));
                if (!owner.isEmpty())
                    owners.append(owner);
                rs.MoveNext();
            }
        }
        CloseRecordset(rs);
        return owners;
    } catch (const std::exception &e) {
        CloseRecordset(rs);
        ReportException(e, QStringLiteral("modOwner"), QStringLiteral("GetAllOwners"));
        return owners;
    }
}

int GetAllOwners(tServer &server, const QString &database, int /*typeCode*/, QString &ownerList) {
    ownerList.clear();
    const QStringList owners = ReadOwners(server, database);
    for (const QString &owner : owners)
        ownerList += owner + u',';
    return int(owners.size());
}

QVector<tDbObject> RowsOfOwner(tServer &server, int typeCode, const QString &database, const QVector<tDbObject> &rows,
                               const QString &owner) {
    QVector<tDbObject> kept;
    for (const tDbObject &row : rows) {
        const QString rowOwner = row.lngId >= 1 ? GetOwnerById(server, database, row.lngId)
                                                : GetOwner(server, database, row.strName, typeCode);
        if (rowOwner == owner)
            kept.append(row);
    }
    return kept;
}
