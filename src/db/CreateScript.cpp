#include "db/CreateScript.h"

#include "ado/Ado.h"
#include "db/CatalogNotices.h"
#include "db/CatalogQuery.h"
#include "db/Gateway.h"
#include "db/ObjectLists.h"
#include "db/ObjectTypes.h"
#include "db/SchemaLookups.h"
#include "db/SqlText.h"
#include "db/TableScript.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "util/modStrings.h"

#include <QDateTime>
#include <QMap>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kErrorCheck = QStringLiteral("IF @@ERROR <> 0 SET @ErrorVal = @@ERROR");

QString TypeWord(int typeCode) {
    switch (typeCode) {
    case otProcedure:
        return QStringLiteral("Procedure");
    case otFunction:
        return QStringLiteral("Function");
    case otView:
        return QStringLiteral("View");
    case otTrigger:
        return QStringLiteral("Trigger");
    case otTable:
        return QStringLiteral("Table");
    case otRelationship:
        return QStringLiteral("Relationship");
    default:
        return QString();
    }
}

// The condition on sysobjects that tells an object of the type. A relationship is a foreign key
// (the server knows no property IsRelationship).
QString ExistsCondition(int typeCode) {
    switch (typeCode) {
    case otProcedure:
        return QStringLiteral("OBJECTPROPERTY(id, 'IsProcedure') = 1");
    case otFunction:
        return QStringLiteral("xtype in ('FN', 'IF', 'TF')");
    case otView:
        return QStringLiteral("OBJECTPROPERTY(id, 'IsView') = 1");
    case otTrigger:
        return QStringLiteral("OBJECTPROPERTY(id, 'IsTrigger') = 1");
    case otTable:
        return QStringLiteral("OBJECTPROPERTY(id, 'IsTable') = 1");
    case otRelationship:
        return QStringLiteral("OBJECTPROPERTY(id, 'IsForeignKey') = 1");
    default:
        return QString();
    }
}

// A name or text inside a string literal that itself stands in `depth` enclosing literals.
QString Quoted(const QString &text, int depth = 1) {
    QString out = text;
    for (int i = 0; i < depth; ++i)
        out.replace(u'\'', QStringLiteral("''"));
    return out;
}

QString Bracketed(const QString &name) { return u'[' + InBrackets(name) + u']'; }

// Runs a catalog query and raises an error for the caller's handler when it fails (after the
// gateway's notice).
void QueryOrRaise(tServer &server, const QString &database, const QString &sql, ado::Recordset &rs) {
    qint32 number = 0;
    QString description;
    if (CatalogQuery(server, database, sql, rs, &number, &description) == -1)
        throw AppError(number != 0 ? number : ado::adErrObjectClosed,
                       description.isEmpty() ? ado::DefaultDescription(ado::adErrObjectClosed) : description);
}

// One foreign key: its tables (ids) and its column pairs in key order.
struct ForeignKey {
    QString name;
    int tableId = 0;
    int referencedId = 0;
    QString table;
    QString referencedTable;
    QStringList columns;
    QStringList referencedColumns;
};

ForeignKey ReadForeignKey(tServer &server, const QString &database, const QString &keyName, int keyId) {
    QString sql = QStringLiteral("SELECT so.name, sr.fkeyid, sr.rkeyid, OBJECT_NAME(sr.fkeyid) AS tablename, "
                                 "OBJECT_NAME(sr.rkeyid) AS referencedtable");
    for (int k = 1; k <= 16; ++k)
        sql += QStringLiteral(", sr.fkey%1, sr.rkey%1").arg(k);
    sql += QStringLiteral(" FROM sysreferences sr INNER JOIN sysobjects so ON sr.constid = so.id WHERE ");
    sql += keyId >= 1 ? QStringLiteral("so.id = ") + QString::number(keyId)
                      : QStringLiteral("so.name = '") + InLiteral(keyName) + u'\'';
    ForeignKey fk;
    ado::Recordset rs;
    QueryOrRaise(server, database, sql, rs);
    QList<QPair<int, int>> pairs;
    if (HasRows(rs)) {
        rs.MoveFirst();
        fk.name = FieldText(rs, QStringLiteral("name"));
        fk.tableId = rs.Value(QStringLiteral("fkeyid")).toInt();
        fk.referencedId = rs.Value(QStringLiteral("rkeyid")).toInt();
        fk.table = FieldText(rs, QStringLiteral("tablename"));
        fk.referencedTable = FieldText(rs, QStringLiteral("referencedtable"));
        for (int k = 1; k <= 16; ++k) {
            const int f = rs.Value(QStringLiteral("fkey%1").arg(k)).toInt();
            const int r = rs.Value(QStringLiteral("rkey%1").arg(k)).toInt();
            if (f == 0 || r == 0)
                break;
            pairs.append({f, r});
        }
    }
    CloseRecordset(rs);
    if (pairs.isEmpty())
        return fk;
    QMap<QPair<int, int>, QString> names;
    QueryOrRaise(server, database,
                 QStringLiteral("SELECT id, colid, name FROM syscolumns WHERE id IN (%1, %2)")
                     .arg(fk.tableId)
                     .arg(fk.referencedId),
                 rs);
    if (HasRows(rs)) {
        rs.MoveFirst();
        while (!rs.Eof()) {
            names.insert({rs.Value(0).toInt(), rs.Value(1).toInt()}, FieldText(rs, 2));
            rs.MoveNext();
        }
    }
    CloseRecordset(rs);
    for (const auto &[f, r] : pairs) {
        fk.columns << Bracketed(names.value({fk.tableId, f}));
        fk.referencedColumns << Bracketed(names.value({fk.referencedId, r}));
    }
    return fk;
}

QString ForeignKeyScript(tServer &server, const QString &database, const ForeignKey &fk) {
    if (fk.columns.isEmpty())
        return QString();
    const QString table = GetExtendedObjectName(server, database, fk.table, otTable, fk.tableId);
    const QString referenced = GetExtendedObjectName(server, database, fk.referencedTable, otTable, fk.referencedId);
    return QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD CONSTRAINT ") + Bracketed(fk.name) + kCrLf +
           QStringLiteral("FOREIGN KEY (") + fk.columns.join(QStringLiteral(", ")) + u')' + kCrLf +
           QStringLiteral("REFERENCES ") + referenced + QStringLiteral(" (") +
           fk.referencedColumns.join(QStringLiteral(", ")) + u')';
}

// The object id of a table found by name, for the statements that follow its CREATE TABLE.
int TableIdByName(tServer &server, const QString &database, const QString &qualifiedName) {
    ado::Recordset rs;
    QueryOrRaise(server, database,
                 QStringLiteral("SELECT object_id('") + InLiteral(qualifiedName) + QStringLiteral("') AS id"), rs);
    const int id = HasRows(rs) ? rs.Value(0).toInt() : 0;
    CloseRecordset(rs);
    return id;
}

// The statements after a CREATE TABLE that re-add what its column and key lines cannot carry: the
// default constraints, one ALTER TABLE each.
QString TableDefaults(tServer &server, const QString &database, int tableId, const QString &qualifiedTable) {
    ado::Recordset rs;
    QueryOrRaise(server, database,
                 QStringLiteral("SELECT so.name AS [constraint], sc.text AS [default], sl.name AS [column] "
                                "FROM sysobjects so INNER JOIN syscomments sc ON so.id = sc.id "
                                "INNER JOIN syscolumns sl ON so.parent_obj = sl.id AND so.id = sl.cdefault "
                                "WHERE so.parent_obj = ") +
                     QString::number(tableId) + QStringLiteral(" ORDER BY sl.colorder"),
                 rs);
    QString text;
    if (HasRows(rs)) {
        rs.MoveFirst();
        while (!rs.Eof()) {
            text += kCrLf + QStringLiteral("ALTER TABLE ") + qualifiedTable + QStringLiteral(" ADD CONSTRAINT ") +
                    Bracketed(FieldText(rs, QStringLiteral("constraint"))) + QStringLiteral(" DEFAULT ") +
                    FieldText(rs, QStringLiteral("default")) + QStringLiteral(" FOR ") +
                    Bracketed(FieldText(rs, QStringLiteral("column")));
            rs.MoveNext();
        }
    }
    CloseRecordset(rs);
    return text;
}

// A clustered index that is no primary key cannot stand inside CREATE TABLE: its line
// "CLUSTERED INDEX [name] (columns)" is taken out of the body and becomes a CREATE [UNIQUE]
// CLUSTERED INDEX statement after the table. Returns that statement ("" when there is none).
QString MoveClusteredIndexOut(tServer &server, const QString &database, QString &body, int tableId,
                              const QString &qualifiedTable) {
    static const QString kLead = QStringLiteral("CLUSTERED INDEX [");
    const qsizetype at = body.indexOf(kCrLf + kLead);
    if (at < 0)
        return QString();
    qsizetype lineEnd = body.indexOf(kCrLf, at + 2);
    if (lineEnd < 0)
        lineEnd = body.size();
    const QString line = body.mid(at + 2, lineEnd - at - 2);
    // With the clustered index only, that line is the whole index part: the body ends with the
    // column lines again.
    body.truncate(at);
    while (body.endsWith(kCrLf))
        body.chop(2);
    const qsizetype nameEnd = line.indexOf(QStringLiteral("] ("));
    const QString name =
        line.mid(kLead.size(), nameEnd - kLead.size()).replace(QStringLiteral("]]"), QStringLiteral("]"));
    ado::Recordset rs;
    QueryOrRaise(server, database,
                 QStringLiteral("SELECT INDEXPROPERTY(") + QString::number(tableId) + QStringLiteral(", '") +
                     InLiteral(name) + QStringLiteral("', 'IsUnique') AS isunique"),
                 rs);
    const bool unique = HasRows(rs) && rs.Value(0).toInt() == 1;
    CloseRecordset(rs);
    return kCrLf + QStringLiteral("CREATE ") + (unique ? QStringLiteral("UNIQUE ") : QString()) + kLead +
           InBrackets(name) + QStringLiteral("] ON ") + qualifiedTable + line.mid(nameEnd + 1);
}

QString ScriptDate() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

} // namespace

QString BuildDropStatement(int typeCode, const QString &qualifiedName, const QString &parentTable) {
    // A constraint is dropped from its table by its own (unqualified) name.
    const qsizetype dot = qualifiedName.lastIndexOf(QStringLiteral("].["));
    const QString bareName = dot < 0 ? qualifiedName : qualifiedName.mid(dot + 2);
    const QString drop =
        typeCode == otRelationship
            ? QStringLiteral("ALTER TABLE ") + parentTable + QStringLiteral(" DROP CONSTRAINT ") + bareName
            : QStringLiteral("DROP ") + TypeWord(typeCode) + u' ' + qualifiedName;
    return QStringLiteral("IF EXISTS (SELECT * FROM dbo.sysobjects") + kCrLf +
           QStringLiteral("WHERE id = object_id('") + Quoted(qualifiedName) + QStringLiteral("') AND ") +
           ExistsCondition(typeCode) + u')' + kCrLf + drop;
}

QString BuildObjectScriptHeader(const QString &database, int typeCode, const QString &qualifiedName,
                                QString &dropStatement, const QString &parentTable) {
    dropStatement = BuildDropStatement(typeCode, qualifiedName, parentTable);
    const QString go = QStringLiteral("GO");
    return QStringLiteral("USE ") + Bracketed(database) + kCrLf + go + kCrLf + QStringLiteral("/****** Object: ") +
           TypeWord(typeCode) + u' ' + qualifiedName + QStringLiteral("      ---- Script Date: ") + ScriptDate() +
           QStringLiteral(" ******/") + kCrLf + QStringLiteral("SET ANSI_NULLS ON") + kCrLf + go + kCrLf +
           QStringLiteral("SET QUOTED_IDENTIFIER ON") + kCrLf + go + kCrLf + dropStatement + kCrLf + go;
}

QString GetSqlCreateStatement(tServer &server, const QString &serverName, const QString &database,
                              const QString &objectName, int typeCode, int objectId, const QString &lineSuffix,
                              const QString &newName, const QString &keyNameSuffix, bool headerless,
                              QString &dropStatement) {
    if (serverName.isEmpty() || database.isEmpty() || objectName.isEmpty() || typeCode == 0) {
        CatalogNotify(QStringLiteral("Cannot build SQL CREATE statement - wrong parameters passed"),
                      NoticeKind::Exclamation, QStringLiteral("Error"));
        return QString();
    }
    const bool renaming = !newName.isEmpty();
    QString qualified = GetExtendedObjectName(server, database, objectName, typeCode, objectId);
    QString prefix;
    QString closing;
    QString body;
    QString after; // statements that follow the CREATE TABLE
    QString parentTable;
    switch (typeCode) {
    case otProcedure:
    case otFunction:
    case otView:
    case otTrigger:
        body = objectId >= 1 ? GetObjectTextById(server, objectId, database)
                             : GetObjectText(server, objectName, database, typeCode);
        break;
    case otTable: {
        prefix = QStringLiteral("CREATE ") + GetObjectTypeName(typeCode, true).toUpper() + u' ' + qualified +
                 QStringLiteral(" (");
        closing = QStringLiteral(")");
        int ignoredCount = 0;
        // Looked up by id, the name only feeds the identity functions: qualified, it finds the
        // table of the right schema.
        body = GetTableScript(server, objectId >= 1 ? qualified : objectName, database, false, ignoredCount, objectId,
                              lineSuffix, true, keyNameSuffix);
        const int tableId = objectId >= 1 ? objectId : TableIdByName(server, database, qualified);
        after = MoveClusteredIndexOut(server, database, body, tableId, qualified) +
                TableDefaults(server, database, tableId, qualified);
        break;
    }
    case otRelationship: {
        const ForeignKey fk = ReadForeignKey(server, database, objectName, objectId);
        body = ForeignKeyScript(server, database, fk);
        parentTable =
            fk.columns.isEmpty() ? QString() : GetExtendedObjectName(server, database, fk.table, otTable, fk.tableId);
        break;
    }
    default:
        break;
    }
    QString extras = GetExtras(server, objectName, database, typeCode, objectId, qualified);
    if (renaming) {
        QString rest;
        const QString oldName = GetLastWord(objectName, rest, QStringLiteral("."));
        qualified = RenameIdentifier(qualified, oldName, newName);
        prefix = RenameIdentifier(prefix, oldName, newName);
        body = RenameIdentifier(body, oldName, newName);
        extras = RenameIdentifier(extras, oldName, newName);
        after = RenameIdentifier(after, oldName, newName);
    }
    if (!lineSuffix.isEmpty()) {
        if (!extras.isEmpty() && extras.endsWith(lineSuffix) && lineSuffix.size() == 1)
            extras.chop(1);
        else if (!body.isEmpty() && body.endsWith(lineSuffix) && lineSuffix.size() == 1)
            body.chop(1);
    }
    const QString core = prefix + kCrLf + body + u' ' + extras + kCrLf + closing + after;
    const QString header = BuildObjectScriptHeader(database, typeCode, qualified, dropStatement, parentTable);
    return headerless ? core : header + kCrLf + core;
}

QString GetExtras(tServer &server, const QString &objectName, const QString &database, int typeCode, int objectId,
                  const QString &qualifiedView) {
    if (typeCode != otView)
        return QString();
    ado::Recordset rs;
    try {
        const QString filter = objectId >= 1 ? QStringLiteral("so.id = ") + QString::number(objectId)
                                             : QStringLiteral("so.[name] = '") + InLiteral(objectName) + u'\'';
        QueryOrRaise(server, database,
                     QStringLiteral("SELECT si.name AS [index], sk.indid, sc.[name] AS [column] FROM sysindexkeys sk "
                                    "INNER JOIN sysindexes si ON sk.id = si.id AND sk.indid = si.indid "
                                    "INNER JOIN syscolumns sc ON sk.id = sc.id AND sk.colid = sc.colid "
                                    "INNER JOIN sysobjects so ON so.id = sk.id WHERE ") +
                         filter + QStringLiteral(" ORDER BY sk.indid, sk.keyno"),
                     rs);
        if (!HasRows(rs)) {
            CloseRecordset(rs);
            return QString();
        }
        // The view's own schema, inside the EXEC literal.
        QString rest;
        const QString dbo = QStringLiteral("[dbo].");
        const QString view =
            qualifiedView.isEmpty()
                ? dbo + Bracketed(GetLastWord(objectName, rest, QStringLiteral(".")))
                : (qualifiedView.contains(QStringLiteral("].[")) ? qualifiedView : dbo + qualifiedView);
        QString result = kCrLf + QStringLiteral("GO") + kCrLf +
                         QStringLiteral("DECLARE @Database nvarchar(258), @ErrorVal int") + kCrLf +
                         QStringLiteral("SELECT @Database = N'") + Quoted(Bracketed(database)) +
                         QStringLiteral("', @ErrorVal = 0") + kCrLf;
        rs.MoveFirst();
        int indid = -1;
        QString current;
        while (!rs.Eof()) {
            const int rowIndid = rs.Value(QStringLiteral("indid")).toInt();
            if (rowIndid != indid) {
                if (!current.isEmpty()) {
                    current.chop(2);
                    result += current + QStringLiteral(") ON [PRIMARY] ')") + kCrLf + kErrorCheck + kCrLf;
                }
                current = (rowIndid == 1 ? QStringLiteral("EXEC('CREATE UNIQUE CLUSTERED INDEX [")
                                         : QStringLiteral("EXEC('CREATE INDEX [")) +
                          Quoted(InBrackets(FieldText(rs, QStringLiteral("index")))) +
                          QStringLiteral("] ON ' + @Database + '.") + Quoted(view) + kCrLf + u'(';
                indid = rowIndid;
            }
            current += u'[' + Quoted(InBrackets(FieldText(rs, QStringLiteral("column")))) + QStringLiteral("], ");
            rs.MoveNext();
        }
        current.chop(2);
        result += current + QStringLiteral(") ON [PRIMARY] ')") + kCrLf + kErrorCheck;
        CloseRecordset(rs);
        return result;
    } catch (const std::exception &e) {
        CloseRecordset(rs);
        ReportException(e, QStringLiteral("mdlQueryCode"), QStringLiteral("GetExtras"));
        return QString();
    }
}

QString GetTableConstraints(tServer &server, const QString &table, const QString &database) {
    ado::Recordset rs;
    try {
        QueryOrRaise(server, database,
                     QStringLiteral("SELECT so.name AS [constraint], sc.text AS [default], sl.name as [column] "
                                    "FROM sysobjects so INNER JOIN syscomments sc ON so.id = sc.id "
                                    "INNER JOIN syscolumns sl ON so.parent_obj = sl.id AND so.id = sl.cdefault "
                                    "WHERE so.parent_obj IN (SELECT id FROM sysobjects WHERE name = '") +
                         InLiteral(table) + QStringLiteral("') ORDER BY info"),
                     rs);
        if (!HasRows(rs)) {
            CloseRecordset(rs);
            return QString();
        }
        QString text = QStringLiteral("EXEC('ALTER TABLE ' + @Database + '.[dbo].[") + Quoted(InBrackets(table)) +
                       QStringLiteral("] WITH NOCHECK ADD") + kCrLf;
        rs.MoveFirst();
        while (!rs.Eof()) {
            text += QStringLiteral("CONSTRAINT [") + Quoted(InBrackets(FieldText(rs, QStringLiteral("constraint")))) +
                    QStringLiteral("] DEFAULT ") + Quoted(FieldText(rs, QStringLiteral("default"))) +
                    QStringLiteral(" FOR [") + Quoted(InBrackets(FieldText(rs, QStringLiteral("column")))) +
                    QStringLiteral("],") + kCrLf;
            rs.MoveNext();
        }
        CloseRecordset(rs);
        text.chop(3);
        return text + QStringLiteral("')") + kCrLf + kErrorCheck + kCrLf + kCrLf;
    } catch (const std::exception &e) {
        CloseRecordset(rs);
        ReportException(e, QStringLiteral("mdlQueryCode"), QStringLiteral("GetTableConstraints"));
        return QString();
    }
}

QString WrapInExecUse(QString &text, const QString &database) {
    if (text.isEmpty())
        return QString();
    const int create = FindCreateKeyword(text);
    if (create > 0)
        text = text.mid(create);
    const QString inner = Quoted(text, 2);
    if (!database.isEmpty())
        return QStringLiteral("EXEC ('USE ") + Quoted(Bracketed(database)) + QStringLiteral(" EXEC (''") + inner +
               QStringLiteral("'')')");
    return QStringLiteral("EXEC ('USE ' + @Database + ' EXEC (''") + inner + QStringLiteral("'')')") + kCrLf +
           kErrorCheck + kCrLf + kCrLf;
}

bool SQL_Execute(tServer &server, const QString &database, const QString &script) {
    try {
        QString text = script;
        if (ExecAdoCmd(server, ado::adCmdText, WrapInExecUse(text, database), database) == -1) {
            CatalogNotify(QStringLiteral("Error occured - aborting."));
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("modSql"), QStringLiteral("SQL_Execute"));
        return false;
    }
}
