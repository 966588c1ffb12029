#pragma once
// The catalog reads of a compare-all run, as plain data: the objects of one type in one database
// (with their schemas on servers of version 9 or later), how objects of the two databases are
// paired, and the definition text of one object by its id. No widgets.
//
// Pairing: an object is identified by its schema (version 9 or later) or owner (2000) and name
// when both servers name objects alike (both of version 9 or later, or both older), else by its
// name; letter case does not count (as in the server's catalog). So two objects of one name in
// two schemas or of two owners are each compared with their own partner.

#include <QHash>
#include <QString>
#include <QVector>

struct tServer;
namespace ado {
class Connection;
}

// One listed object of a compare-all run.
struct tCompareObject {
    QString listedName; // as the reports show it: "schema.name" for a schema other than dbo or a
                        // name that repeats (version 9+); "owner.name" for a name that repeats (2000)
    QString listName;   // as the main window's object lists show it: "schema.name" only for a name
                        // that repeats (version 9+), the name alone on 2000
    QString name;       // the catalog name
    QString schema;     // the schema (version 9+) or owner (2000); "" for a constraint
    int id = 0;         // object id (for constraints: the id of the key's table)
    QString key;        // what pairs it with an object of the other database
};

// The schemas of a database's objects by id, read once per run and shared by its types.
struct tSchemaCache {
    bool loaded = false;
    QHash<int, QString> schemaById;
};

// The major version of a server entry; a 0 is filled from its version text and stored back.
int ServerMajorVersion(tServer &server);

// Whether a run over the two servers pairs objects by schema or owner and name (see Pairing).
bool PairsByOwner(tServer &source, tServer &target);

// The objects of the type in the database of the open connection, in list order. withSchemas:
// pair by schema or owner and name (PairsByOwner). schemas (in/out) holds the
// database's schemas once they have been read. A failed list or schema query raises
// tCatalogReadFailed (db/CatalogQuery.h, after the gateway's message): no list is ever made of a
// read that failed. Other errors are raised as exceptions.
QVector<tCompareObject> ListCompareObjects(ado::Connection &connection, tServer &server, int typeCode, bool withSchemas,
                                           tSchemaCache &schemas);

// The position of each key in a list (the first object holding it).
QHash<QString, int> IndexByKey(const QVector<tCompareObject> &objects);

// The text that a compare-all run compares for an object: the stored text (procedures,
// functions, views, triggers, read on the open connection by id), the table script without the
// ignored columns of the structure comparison, the foreign-key text by id, or the clustered-key
// text by name. ignoredCount receives the number of ignored columns of a table (else 0). A read
// that fails raises tCatalogReadFailed, so an empty text is one that was read.
QString CompareObjectText(ado::Connection &connection, tServer &server, const QString &database, int typeCode,
                          const tCompareObject &object, int &ignoredCount);
