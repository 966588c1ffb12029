/*
 * Reads a table's columns from the catalog and writes each as a line of its CREATE TABLE script.
 * ReadTableStructure runs TableColumnsQuery, drops any columns on the table's ignored list, and
 * turns each remaining row into a line through ColumnScriptOf. GetTableScript adds index lines to
 * that text: IndexesFor runs TableIndexQuery, and IndexLinesFrom groups its rows by index id.
 * GetTableStructure and GetColumnsCount are thin wrappers over ReadTableStructure. GetObjectText
 * and GetObjectTextConn join an object's stored text from syscomments through ObjectTextQuery and
 * ObjectTextFrom.
 */
#include "db/TableScript.h"

#include "ado/AdoError.h"
#include "ado/Connection.h"
#include "db/CatalogQuery.h"
#include "db/SchemaLookups.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/IgnoredColumnsStore.h"
#include "state/TraceLog.h"
#include "util/mdlMisc.h"
#include "util/modStrings.h"

namespace {

// Two characters long, so the chop(2) calls below remove exactly one trailing break.
const QString kCrLf = QStringLiteral("\r\n");

// Types whose size goes in one pair of parentheses, compared against the lower-cased type name.
bool IsCharOrBinaryType(const QString &lowerType) {
    return lowerType == u"nvarchar" || lowerType == u"varchar" || lowerType == u"binary" || lowerType == u"char" ||
           lowerType == u"nchar" || lowerType == u"varbinary";
}

// Types written with precision and scale, as "(10,2)".
bool IsExactNumericType(const QString &lowerType) { return lowerType == u"decimal" || lowerType == u"numeric"; }

// Index lines of a table, from the rows of the index query.
QString IndexLinesFrom(ado::Recordset &rs, const QString &keyNameSuffix) {
    // The caller must pass a recordset with at least one row, ordered by indid and then keyno
    // (TableIndexQuery), because rows of one index are grouped by comparing each row's indid with
    // the previous one.
    QString result;
    rs.MoveFirst();
    int currentIndid = rs.Value(QStringLiteral("indid")).toInt();
    const QString firstName = FieldText(rs, QStringLiteral("index"));
    QString current;
    // Only the clustered index gets keyNameSuffix. It counts as a primary key purely because its
    // name starts with "pk" in any case, and any other name becomes CLUSTERED INDEX.
    if (currentIndid == 1 && firstName.left(2).toLower() == u"pk")
        current = QStringLiteral("CONSTRAINT [") + InBrackets(firstName) + InBrackets(keyNameSuffix) +
                  QStringLiteral("] PRIMARY KEY CLUSTERED (");
    else if (currentIndid == 1)
        current = QStringLiteral("CLUSTERED INDEX [") + InBrackets(firstName) + InBrackets(keyNameSuffix) +
                  QStringLiteral("] (");
    else
        current = QStringLiteral("INDEX [") + InBrackets(firstName) + QStringLiteral("] (");
    // Each row appends one key column followed by ", " or " DESC, ". Chopping two characters then
    // drops the last separator and keeps " DESC".
    for (;;) {
        // a descending key column says so: two indexes that differ only in order differ here
        current +=
            u'[' + InBrackets(FieldText(rs, QStringLiteral("column"))) + u']' +
            (rs.Value(QStringLiteral("descending")).toInt() == 1 ? QStringLiteral(" DESC, ") : QStringLiteral(", "));
        rs.MoveNext();
        // The last index ends with ")" and CR LF. Earlier ones end with ")" only, because the next
        // one starts with CR LF. Example: rows (1, pk_t, a), (2, ix, b desc), (2, ix, c) give
        // "CONSTRAINT [pk_t…] PRIMARY KEY CLUSTERED ([a])", CR LF, "INDEX [ix] ([b] DESC, [c])",
        // CR LF.
        if (rs.Eof()) {
            current.chop(2);
            result += current + u')' + kCrLf;
            break;
        }
        const int nextIndid = rs.Value(QStringLiteral("indid")).toInt();
        // A larger indid starts the next index. Rows with the same indid keep adding columns to
        // the current one.
        if (nextIndid > currentIndid) {
            current.chop(2);
            result += current + u')';
            current = kCrLf + QStringLiteral("INDEX [") + InBrackets(FieldText(rs, QStringLiteral("index"))) +
                      QStringLiteral("] (");
            currentIndid = nextIndid;
        }
    }
    return result;
}

// tableFilter is pasted into the WHERE clause unchanged, so callers must quote any name in it
// themselves. Ids 1 to 254 leave out the heap row (0) and 255. Statistics and hypothetical indexes
// are excluded, and the ORDER BY is what IndexLinesFrom's grouping depends on.
QString TableIndexQuery(const QString &tableFilter, bool clusteredOnly) {
    return QStringLiteral("SELECT DISTINCT sc.name AS [column], si.name as [index], sk.indid, sk.keyno, "
                          "INDEXKEY_PROPERTY(sk.id, sk.indid, sk.keyno, 'IsDescending') AS descending "
                          "FROM sysindexkeys sk "
                          "INNER JOIN sysindexes si ON sk.id = si.id AND sk.indid = si.indid "
                          "INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid "
                          "INNER JOIN sysobjects so2 ON sk.id = so2.id "
                          "WHERE ") +
           tableFilter + QStringLiteral(" AND ") +
           (clusteredOnly ? QStringLiteral("si.indid = 1 AND ") : QStringLiteral("si.indid BETWEEN 1 AND 254 AND ")) +
           QStringLiteral("INDEXPROPERTY(si.id, si.name, 'IsStatistics') = 0 AND "
                          "INDEXPROPERTY(si.id, si.name, 'IsHypothetical') = 0 "
                          "ORDER BY sk.indid, sk.keyno");
}

// Gives "" when the table has no matching index, for example a heap with clusteredOnly. A failed
// query raises through CatalogQueryOrRaise.
QString IndexesFor(tServer &server, const QString &database, const QString &tableFilter, bool clusteredOnly,
                   const QString &keyNameSuffix) {
    ado::Recordset rs;
    CatalogQueryOrRaise(server, database, TableIndexQuery(tableFilter, clusteredOnly), rs);
    QString result;
    if (HasRows(rs))
        result = IndexLinesFrom(rs, keyNameSuffix);
    CloseRecordset(rs);
    return result;
}

// Matches the object by its bare name. The rows are ordered by colid so the text chunks join in
// their stored order.
QString ObjectTextQuery(const QString &objectName) {
    return QStringLiteral("SELECT text FROM syscomments sc INNER JOIN sysobjects so ON sc.id = so.id "
                          "WHERE so.name = '") +
           InLiteral(objectName) + QStringLiteral("' ORDER BY sc.colid");
}

// The catalog query of a table's columns in their order: by the table's Id when objectId is 1 or
// more, else by its name. The identity functions get each row's own table by its qualified name
// (a bare name would find dbo's namesake, or nothing, for a table of another owner or schema);
// only for a server of unknown version the name given.
QString TableColumnsQuery(const tServer &server, const QString &table, int objectId) {
    // Escaped once here and used both for the name filter and for the fallback identity argument.
    const QString quoted = InLiteral(table);
    const QString own = QualifiedNameExpression(server, QStringLiteral("sob"));
    // QualifiedNameExpression gives "" for a server of unknown version; only then is the given
    // name passed as a literal.
    const QString identityOf = own.isEmpty() ? u'\'' + quoted + u'\'' : own;
    // isID is 'Y' when bit 128 of status is set, and ColumnScriptOf writes IDENTITY for exactly
    // those columns. dbcollation is repeated on every row so each column can be compared with it.
    QString sql = QStringLiteral("SELECT sco.[name] AS [column], sco.autoval, sco.isnullable, "
                                 "sco.length, sco.prec, sco.scale, sty.[name] AS datatype, "
                                 "ident_seed(") +
                  identityOf + QStringLiteral(") AS identityseed, ident_incr(") + identityOf +
                  QStringLiteral(") AS identityincrement, "
                                 "isID=case when sco.status&128=0 then '' else 'Y' end, sco.collation, "
                                 "DATABASEPROPERTYEX(db_name(), 'Collation') AS dbcollation "
                                 "FROM sysobjects sob INNER JOIN syscolumns sco ON sob.id = sco.id "
                                 "INNER JOIN systypes sty ON sco.xtype = sty.xtype AND sco.xusertype = sty.xusertype ");
    // An id of 0 or less falls back to the name filter.
    if (objectId >= 1)
        sql += QStringLiteral("WHERE sco.id = ") + QString::number(objectId) + u' ';
    else
        sql += QStringLiteral("WHERE sob.name = '") + quoted + QStringLiteral("' ");
    return sql + QStringLiteral("ORDER BY sco.colorder");
}

// One column of a table: its line of the table's script ("[name] [type] (size) IDENTITY(...) NOT
// NULL", without line suffix) and what a structure keeps of it.
struct ColumnScript {
    // The column's script line, without request.lineSuffix.
    QString line;
    // What ReadTableStructure collects for the column: its name, type, precision (empty unless it
    // is a char, binary or exact numeric type) and type with size.
    tColumnInfo info;
};

// The column of the current row of a TableColumnsQuery recordset.
ColumnScript ColumnScriptOf(ado::Recordset &rs) {
    const QString column = FieldText(rs, QStringLiteral("column"));
    const QString type = FieldText(rs, QStringLiteral("datatype"));
    const QString lowerType = type.toLower();
    // Example start: "[Name] [nvarchar] ", which ends in a space so the size can follow.
    QString line = u'[' + InBrackets(column) + QStringLiteral("] [") + InBrackets(type) + QStringLiteral("] ");
    QString precision;
    QString typeWithSize = type;
    if (IsCharOrBinaryType(lowerType)) {
        precision = FieldText(rs, QStringLiteral("prec"));
        // A (max) column reports the precision -1, which is no valid size.
        const QString size = precision == u"-1" ? QStringLiteral("max") : precision;
        line += u'(' + size + QStringLiteral(") ");
        typeWithSize = type + QStringLiteral(" (") + size + u')';
    } else if (IsExactNumericType(lowerType)) {
        precision = FieldText(rs, QStringLiteral("prec"));
        const QString scale = FieldText(rs, QStringLiteral("scale"));
        // Removes the trailing space, so exact numerics read "[d] [decimal](10,2) " while
        // character types keep "[n] [nvarchar] (50) ".
        line.chop(1);
        line += u'(' + precision + u',' + scale + QStringLiteral(") ");
        // The structure's form keeps a trailing space, as in "decimal (10,2) ", unlike the
        // "nvarchar (50)" form above.
        typeWithSize = type + QStringLiteral(" (") + precision + u',' + scale + QStringLiteral(") ");
    }
    // A NULL seed gives a bare "IDENTITY " with no seed or increment.
    if (FieldText(rs, QStringLiteral("isID")) == u"Y") {
        const QVariant seed = rs.Value(QStringLiteral("identityseed"));
        if (ado::IsNull(seed))
            line += QStringLiteral("IDENTITY ");
        else
            line += QStringLiteral("IDENTITY(") + ado::ValueText(seed) + u',' +
                    FieldText(rs, QStringLiteral("identityincrement")) + QStringLiteral(") ");
    }
    // a collation of its own: two columns that differ only in it differ here
    const QString collation = FieldText(rs, QStringLiteral("collation"));
    // Columns without a collation (empty text) are skipped. The comparison ignores case, so a
    // collation that differs from the database's only in case is not written.
    if (!collation.isEmpty() &&
        collation.compare(FieldText(rs, QStringLiteral("dbcollation")), Qt::CaseInsensitive) != 0)
        line += QStringLiteral("COLLATE ") + collation + u' ';
    // A nonzero isnullable, or one that cannot be read as a number, leaves plain "NULL".
    if (rs.Value(QStringLiteral("isnullable")).toLongLong() == 0)
        line += QStringLiteral("NOT ");
    line += QStringLiteral("NULL");
    return {line, {column, type, precision, typeWithSize}};
}

} // namespace

// A recordset that is not set, or not open, raises before anything is read, and it is not closed
// in that case. A recordset with no rows gives "".
QString ObjectTextFrom(ado::Recordset &rs) {
    QString text;
    if (rs.IsNothing())
        throw AppError(kErrObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    if (rs.State() != ado::adStateOpen)
        ado::Raise(ado::adErrObjectClosed);
    if (!(rs.Bof() && rs.Eof())) {
        rs.MoveFirst();
        while (!rs.Eof()) {
            const QVariant piece = rs.Value(QStringLiteral("text"));
            // NULL chunks are skipped rather than ending the text.
            if (!ado::IsNull(piece))
                text += piece.toString();
            rs.MoveNext();
        }
    }
    // The recordset is closed here before trimming. Callers must not use it afterwards.
    CloseRecordset(rs);
    return TrimBlanksAndBreaks(text);
}

tTableStructure ReadTableStructure(tServer &server, const QString &database, const QString &table,
                                   const tTableStructureRequest &request) {
    tTableStructure result;
    // These aliases fill the result in place, so both the early return and the error path hand
    // back whatever was gathered up to that point.
    QString &text = result.text;
    QVector<tColumnInfo> &columns = result.columns;
    int &ignoredCount = result.ignoredCount;
    const int objectId = request.objectId;
    ado::Recordset rs;
    try {
        QStringList ignored;
        if (request.skipIgnored) {
            // The ignored list is found under request.ignoredSection when one is given, and
            // otherwise under the server, database and table location.
            const QString fullName = request.ignoredSection.isEmpty()
                                         ? FormatObjectLocation(server.strName, database, table, false)
                                         : request.ignoredSection;
            IgnoredColumnsRead list = ReadIgnoredColumnList(request.mode, fullName);
            // Columns that should be left out but are not known: no structure, never all columns.
            if (!list.unread.isEmpty()) {
                result.ignoredUnread = list.unread;
                result.errDescription = QStringLiteral("the ignored columns of table '") + table +
                                        QStringLiteral("' could not be read (") + list.unread + QLatin1Char(')');
                // Returns before ok is set true, with the unread part kept in ignoredUnread.
                return result;
            }
            ignored = std::move(list.columns);
            ignoredCount = int(ignored.size());
        }
        const QString sql = TableColumnsQuery(server, table, objectId);
        qint32 errNumber = 0;
        QString errDescription;
        int queryResult = -1;
        {
            // The block limits QuietErrors to the query call alone. A result of -1 is turned into
            // tCatalogReadFailed and handled by the catch below.
            QuietErrors quiet;
            queryResult = CatalogQuery(server, database, sql, rs, &errNumber, &errDescription);
        }
        if (queryResult == -1)
            throw tCatalogReadFailed(errNumber, errDescription);

        if (HasRows(rs)) {
            rs.MoveFirst();
            while (!rs.Eof()) {
                // Looking up the ignored list is skipped entirely when no columns are ignored.
                if (!(ignoredCount > 0 && IsInArray(ignored, FieldText(rs, QStringLiteral("column"))))) {
                    const ColumnScript c = ColumnScriptOf(rs);
                    // text holds each line with lineSuffix and CR LF. lines keeps the bare lines
                    // in the same order.
                    text += c.line + request.lineSuffix + kCrLf;
                    columns.append(c.info);
                    result.lines << c.line;
                }
                rs.MoveNext();
            }
        }
        CloseRecordset(rs);
        // Removes the last CR LF. A table with no readable columns leaves text "" and still counts
        // as ok.
        if (!text.isEmpty()) {
            text.chop(2);
            text = TrimBlanks(text);
        }
        result.ok = true;
        return result;
    } catch (const std::exception &e) {
        // The recordset is closed before the error is logged and reported. The caller gets
        // errNumber and errDescription with ok left unset.
        CloseRecordset(rs);
        const long number = ErrNumberOf(e);
        const QString description = ErrDescriptionOf(e);
        const QString report =
            QStringLiteral("Error occured while attempting to get the structure of table") + kCrLf + kCrLf + u'\'' +
            table + u'\'' + kCrLf + kCrLf + QStringLiteral("in SQL Server database") + kCrLf + kCrLf + u'\'' +
            server.strName + u'.' + database + u'\'' + kCrLf + kCrLf + QStringLiteral("Error ") +
            QString::number(number) + QStringLiteral(" (") + description + QStringLiteral(").") + kCrLf;
        WriteErrorLog(report);
        ReportException(e, QStringLiteral("mdlQueryCode"), QStringLiteral("GetTableStructure"), report);
        result.errNumber = qint32(number);
        result.errDescription = description;
        return result;
    }
}

// Only text, columns, upperBound and ignoredCount are written back. The other reference parameters
// are only read. upperBound is the count minus one, so it is -1 when there are no columns.
bool GetTableStructure(tServer &server, const QString &database, const QString &table, QString &text,
                       QVector<tColumnInfo> &columns, int &upperBound, bool &skipIgnored, int &ignoredCount, int &mode,
                       int &objectId, QString &lineSuffix) {
    tTableStructure structure =
        ReadTableStructure(server, database, table,
                           {.skipIgnored = skipIgnored, .mode = mode, .objectId = objectId, .lineSuffix = lineSuffix});
    text = std::move(structure.text);
    columns = std::move(structure.columns);
    upperBound = int(columns.size()) - 1;
    ignoredCount = structure.ignoredCount;
    return structure.ok;
}

QString GetTableIndexes(tServer &server, const QString &table, const QString &database, bool clusteredOnly,
                        const QString &keyNameSuffix) {
    // The name is escaped with InLiteral before it is pasted into the filter.
    return IndexesFor(server, database, QStringLiteral("so2.name = '") + InLiteral(table) + u'\'', clusteredOnly,
                      keyNameSuffix);
}

QString GetTableIndexesById(tServer &server, int objectId, const QString &database, bool clusteredOnly,
                            const QString &keyNameSuffix) {
    return IndexesFor(server, database, QStringLiteral("so2.id = ") + QString::number(objectId), clusteredOnly,
                      keyNameSuffix);
}

QString GetTableScript(tServer &server, const QString &table, const QString &database, bool skipIgnored,
                       int &ignoredCount, int objectId, const QString &lineSuffix, bool clusteredOnly,
                       const QString &keyNameSuffix) {
    const tTableStructure structure = ReadTableStructure(
        server, database, table,
        {.skipIgnored = skipIgnored, .mode = icmStructureComparison, .objectId = objectId, .lineSuffix = lineSuffix});
    // A failed read becomes an exception here, unlike in GetTableStructure, which returns false.
    if (!structure.ok)
        throw tCatalogReadFailed(structure.errNumber, structure.errDescription);
    QString text = structure.text;
    ignoredCount = structure.ignoredCount;
    // The clustered index is written even when gblnIgnoreIndexes is set, as long as clusteredOnly
    // asks for it.
    if (clusteredOnly || !gblnIgnoreIndexes) {
        // With the table's id the indexes come from that very table, never from a namesake in
        // another schema.
        const QString indexes = objectId >= 1
                                    ? GetTableIndexesById(server, objectId, database, clusteredOnly, keyNameSuffix)
                                    : GetTableIndexes(server, table, database, clusteredOnly, keyNameSuffix);
        // A blank line (two CR LF) separates the column lines from the index lines.
        if (!indexes.isEmpty())
            text += kCrLf + kCrLf + indexes;
    }
    return text;
}

// ReadTableStructure handles its own errors and returns an empty structure, so a failed read also
// gives 0. The catch covers exceptions thrown outside it.
int GetColumnsCount(tServer &server, const QString &database, const QString &table, int mode, int objectId) {
    try {
        return int(ReadTableStructure(server, database, table, {.mode = mode, .objectId = objectId}).columns.size());
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("mdlQueryCode"), QStringLiteral("GetColumnsCount"));
        return 0;
    }
}

QString GetObjectText(tServer &server, const QString &objectName, const QString &database, int /*typeCode*/) {
    ado::Recordset rs;
    // ObjectTextFrom closes the recordset once the text has been read.
    CatalogQueryOrRaise(server, database, ObjectTextQuery(objectName), rs);
    return ObjectTextFrom(rs);
}

QString GetObjectTextConn(ado::Connection &connection, tServer &server, const QString &objectName,
                          const QString & /*database*/) {
    ado::Recordset rs;
    // The query runs on the given connection. The catalog in use is whatever that connection has
    // selected.
    CatalogQueryConnOrRaise(connection, server, ObjectTextQuery(objectName), rs);
    return ObjectTextFrom(rs);
}
