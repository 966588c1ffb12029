/*
 * Wraps the gateway's text-command calls for catalog reads, and its OrRaise forms turn the
 * gateway's -1 into a thrown tCatalogReadFailed. It also supplies recordset helpers and the
 * quoting of names and literals for SQL text.
 */
#include "db/CatalogQuery.h"

#include "ado/AdoError.h"
#include "ado/Connection.h"
#include "db/Gateway.h"
#include "state/Globals.h"

int CatalogQuery(tServer &server, const QString &database, const QString &sql, ado::Recordset &rs, qint32 *errNumber,
                 QString *errDescription) {
    return ExecAdoCmdRSText(server, sql, rs, database, errNumber, errDescription);
}

namespace {

// A failed query's error as raised: a failure that carried none reads as a closed recordset.
[[noreturn]] void RaiseReadFailed(qint32 number, const QString &description) {
    // A failure without details becomes adErrObjectClosed with that error's default description,
    // so the raised error always carries a number and a text.
    throw tCatalogReadFailed(number != 0 ? number : ado::adErrObjectClosed,
                             description.isEmpty() ? ado::DefaultDescription(ado::adErrObjectClosed) : description);
}

} // namespace

void CatalogQueryOrRaise(tServer &server, const QString &database, const QString &sql, ado::Recordset &rs) {
    qint32 number = 0;
    QString description;
    if (CatalogQuery(server, database, sql, rs, &number, &description) == -1)
        RaiseReadFailed(number, description);
}

int CatalogQueryConn(ado::Connection &connection, tServer &server, const QString &sql, ado::Recordset &rs) {
    // Unlike CatalogQuery, this form hands back no error number or description; only the -1 result
    // tells of a failure.
    return ExecAdoCmdRSConn(connection, server, ado::adCmdText, sql, rs);
}

void CatalogQueryConnOrRaise(ado::Connection &connection, tServer &server, const QString &sql, ado::Recordset &rs) {
    qint32 number = 0;
    QString description;
    if (ExecAdoCmdRSConn(connection, server, ado::adCmdText, sql, rs, &number, &description) == -1)
        RaiseReadFailed(number, description);
}

bool HasRows(const ado::Recordset &rs) {
    if (rs.IsNothing() || rs.State() != ado::adStateOpen)
        return false;
    // An open recordset standing at both BOF and EOF has no rows.
    return !(rs.Bof() && rs.Eof());
}

void CloseRecordset(ado::Recordset &rs) {
    try {
        if (!rs.IsNothing() && rs.State() == ado::adStateOpen)
            rs.Close();
    } catch (...) {
    }
    // The release runs even when Close threw.
    rs.Release();
}

QString FieldText(const ado::Recordset &rs, const QString &name) { return ado::ValueText(rs.Value(name)); }

QString FieldText(const ado::Recordset &rs, int index) { return ado::ValueText(rs.Value(index)); }

QString FailureText(const QString &description) {
    const QString text = description.simplified();
    // Whitespace is collapsed, so a multi-line "  a\n  b " gives "a b"; an all-blank description
    // falls back to the fixed text.
    return text.isEmpty() ? QStringLiteral("the catalog query failed") : text;
}

QString InLiteral(const QString &text) {
    QString t = text;
    // For example "O'Brien" gives "O''Brien", which becomes part of a '...' literal.
    t.replace(u'\'', QStringLiteral("''"));
    return t;
}

QString InBrackets(const QString &name) {
    QString n = name;
    n.replace(u']', QStringLiteral("]]"));
    return n;
}

QString BracketedName(const QString &name) { return u'[' + InBrackets(name) + u']'; }
