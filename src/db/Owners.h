#pragma once
// Owners (schemas from SQL Server 2005 on) as data: the owner of one object, the owners of a
// database and the rows of an object list that belong to one owner. No widgets: the owner combos
// are filled in core/CatalogFill.h.

#include "util/modArrays.h"

#include <QString>
#include <QStringList>
#include <QVector>

struct tServer;

// The owner (schema) of the object of that name and type, or why it could not be read.
struct OwnerRead {
    QString owner; // "" when no such object was found, or the read failed
    QString error; // why the read failed (the server's or the driver's words); "" when it did not
};
// The read fails after the gateway's message; an error of its own is reported (module "modOwner").
OwnerRead ReadOwner(tServer &server, const QString &database, const QString &objectName, int typeCode);
// ReadOwner's owner: "" when none is found or on failure.
QString GetOwner(tServer &server, const QString &database, const QString &objectName, int typeCode);
// The owner of the listed object with that id (for a clustered key: the id of its table); ""
// when none is found or the query fails.
QString GetOwnerById(tServer &server, const QString &database, int id);

// The distinct owners of all objects of the database, in the server's order; those read before
// a failure (none when the query fails; an error is reported).
QStringList ReadOwners(tServer &server, const QString &database);
// The same, each followed by "," in ownerList; returns their number. The type code is not used.
int GetAllOwners(tServer &server, const QString &database, int typeCode, QString &ownerList);

// The rows of an object list of the type whose owner is owner: looked up by the row's id (which
// finds exactly that object, also when its name is shown qualified or shared with objects of
// other owners), by its name when it has no id.
QVector<tDbObject> RowsOfOwner(tServer &server, int typeCode, const QString &database, const QVector<tDbObject> &rows,
                               const QString &owner);
