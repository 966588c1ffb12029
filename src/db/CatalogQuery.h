#pragma once
// The one place where the catalog modules reach the gateway (mdlData): a text command on one
// database, or on a connection the caller keeps, with the gateway's result (-1 on failure).

#include "ado/Recordset.h"
#include "platform/AppError.h"

#include <QString>

struct tServer;
namespace ado {
class Connection;
}

// Runs sql as a text command on the database through ExecAdoCmdRS. On failure the result is -1
// and, when given, errNumber and errDescription receive the error.
int CatalogQuery(tServer &server, const QString &database, const QString &sql, ado::Recordset &rs,
                 qint32 *errNumber = nullptr, QString *errDescription = nullptr);
// A catalog query that failed, with the server's or the driver's error (the gateway has shown its
// message, unless messages are off). Nothing read from it is an answer: a caller that catches it
// draws no conclusion from the read (no "no objects", no "different"); one that does not hands it
// to the error reporter as any run-time error.
struct tCatalogReadFailed : AppError {
    using AppError::AppError;
};

// The same, raising tCatalogReadFailed when the query fails (after the gateway's message).
void CatalogQueryOrRaise(tServer &server, const QString &database, const QString &sql, ado::Recordset &rs);
// The same through ExecAdoCmdRSConn on an open connection.
int CatalogQueryConn(ado::Connection &connection, tServer &server, const QString &sql, ado::Recordset &rs);
void CatalogQueryConnOrRaise(ado::Connection &connection, tServer &server, const QString &sql, ado::Recordset &rs);

// Why a catalog read failed, in words for a message: the error's description, simplified to one
// line, or "the catalog query failed" when it has none.
QString FailureText(const QString &description);

// A recordset that holds at least one row (open, not at both BOF and EOF).
bool HasRows(const ado::Recordset &rs);
// Closes and releases a recordset, ignoring errors.
void CloseRecordset(ado::Recordset &rs);
// A field value as plain text ("" for Null).
QString FieldText(const ado::Recordset &rs, const QString &name);
QString FieldText(const ado::Recordset &rs, int index);

// A name or text as it goes into SQL: inside a string literal every single quote is doubled;
// inside brackets every closing bracket is doubled.
QString InLiteral(const QString &text);
QString InBrackets(const QString &name);
// The name as one bracketed identifier ("a]b" gives "[a]]b]"), whatever it starts or ends with.
QString BracketedName(const QString &name);
