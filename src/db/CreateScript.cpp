#include "db/CreateScript.h"

#include "ado/Ado.h"
#include "db/CatalogNotices.h"
#include "db/CatalogQuery.h"
#include "db/Gateway.h"
#include "db/ModuleText.h"
#include "db/ObjectLists.h"
#include "db/ObjectTypes.h"
#include "db/SchemaLookups.h"
#include "db/SqlText.h"
#include "db/TableRebuild.h"
#include "db/TableScript.h"
#include "state/ErrorReport.h"
#include "state/Globals.h"
#include "state/IgnoredColumnsStore.h"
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
    case otConstraint:
        return QStringLiteral("Constraint");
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

QString Bracketed(const QString &name) { return BracketedName(name); }

// The object id of an object found by name: a table by its qualified name, a foreign key by its
// own name.
int ObjectIdByName(tServer &server, const QString &database, const QString &sql) {
    ado::Recordset rs;
    CatalogQueryOrRaise(server, database, sql, rs);
    const int id = HasRows(rs) ? rs.Value(0).toInt() : 0;
    CloseRecordset(rs);
    return id;
}

int TableIdByName(tServer &server, const QString &database, const QString &qualifiedName) {
    return ObjectIdByName(server, database,
                          QStringLiteral("SELECT object_id('") + InLiteral(qualifiedName) + QStringLiteral("') AS id"));
}

// The name of the object with that id as the catalog holds it ("" when there is none).
QString CatalogName(tServer &server, const QString &database, int objectId) {
    ado::Recordset rs;
    CatalogQueryOrRaise(server, database,
                        QStringLiteral("SELECT name FROM sysobjects WHERE id = ") + QString::number(objectId), rs);
    const QString name = HasRows(rs) ? FieldText(rs, 0) : QString();
    CloseRecordset(rs);
    return name;
}

// The last part of a qualified name, still bracketed ("[dbo].[a]].[b]" gives "[a]].[b]").
QString LastNamePart(const QString &qualified) {
    qsizetype partStart = 0;
    qsizetype i = 0;
    while (i < qualified.size()) {
        if (qualified.at(i) == u'[') {
            ++i;
            while (i < qualified.size() &&
                   !(qualified.at(i) == u']' && (i + 1 >= qualified.size() || qualified.at(i + 1) != u']')))
                i += qualified.at(i) == u']' ? 2 : 1;
        } else if (qualified.at(i) == u'.') {
            partStart = i + 1;
        }
        ++i;
    }
    return qualified.mid(partStart);
}

// A clustered key or index that the constraint list names (the list's id is its table's).
struct ClusteredKey {
    TableIndex index;
    QString table; // qualified
    bool found = false;
};

ClusteredKey FindClusteredKey(tServer &server, const QString &database, const QString &keyName, int tableId) {
    ClusteredKey key;
    const QString tableName = CatalogName(server, database, tableId);
    if (tableName.isEmpty())
        return key;
    key.table = QualifiedObjectNameOrRaise(server, database, tableName, otTable, tableId);
    for (const TableIndex &index : ReadTableIndexes(server, database, tableId))
        if (index.clustered() && index.name.compare(keyName, Qt::CaseInsensitive) == 0) {
            key.index = index;
            key.found = true;
        }
    return key;
}

QString ScriptDate() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// No script: the notice says why; the drop statement is cleared too. Gives "".
QString Refused(const QString &why, QString &dropStatement) {
    CatalogNotify(QStringLiteral("Cannot build SQL CREATE statement - ") + why, NoticeKind::Exclamation,
                  QStringLiteral("Error"));
    dropStatement.clear();
    return QString();
}

} // namespace

QString BuildDropStatement(int typeCode, const QString &qualifiedName, const QString &parentTable) {
    // A constraint is dropped from its table by its own (unqualified) name.
    const QString drop = typeCode == otRelationship
                             ? QStringLiteral("ALTER TABLE ") + parentTable + QStringLiteral(" DROP CONSTRAINT ") +
                                   LastNamePart(qualifiedName)
                             : QStringLiteral("DROP ") + TypeWord(typeCode) + u' ' + qualifiedName;
    return QStringLiteral("IF EXISTS (SELECT * FROM dbo.sysobjects") + kCrLf +
           QStringLiteral("WHERE id = object_id('") + Quoted(qualifiedName) + QStringLiteral("') AND ") +
           ExistsCondition(typeCode) + u')' + kCrLf + drop;
}

namespace {

// The header around a drop statement; the object's name in the comment line can neither end the
// comment nor open a nested one.
QString ScriptHeader(const QString &database, int typeCode, const QString &qualifiedName, const QString &drop) {
    const QString go = QStringLiteral("GO");
    return QStringLiteral("USE ") + Bracketed(database) + kCrLf + go + kCrLf + QStringLiteral("/****** Object: ") +
           TypeWord(typeCode) + u' ' + InBlockComment(qualifiedName) + QStringLiteral("      ---- Script Date: ") +
           ScriptDate() + QStringLiteral(" ******/") + kCrLf + QStringLiteral("SET ANSI_NULLS ON") + kCrLf + go +
           kCrLf + QStringLiteral("SET QUOTED_IDENTIFIER ON") + kCrLf + go + kCrLf + drop + kCrLf + go;
}

// What the script of one object is made of besides its header.
struct ScriptParts {
    QString qualified; // the object's qualified name
    QString prefix;    // "CREATE TABLE t (" for a table
    QString body;
    QString closing;
    QString after;  // statements after the CREATE
    QString drop;   // "" for the drop statement of the type and name
    QString before; // drops that must come before the object's own drop
    QString parentTable;
    QString refusal; // why no script can be built (see db/ModuleText.h); "" when one can
};

// A table: its column lines and clustered key inside CREATE TABLE, everything else after it; other
// tables' foreign keys that reference it are dropped before it and added again after it.
void ScriptTable(tServer &server, const QString &database, const QString &name, int objectId, const QString &lineSuffix,
                 const QString &keyNameSuffix, bool renaming, ScriptParts &parts) {
    parts.prefix = QStringLiteral("CREATE TABLE ") + parts.qualified + QStringLiteral(" (");
    parts.closing = QStringLiteral(")");
    const int tableId = objectId >= 1 ? objectId : TableIdByName(server, database, parts.qualified);
    // Looked up by id, the name only feeds the identity functions: qualified, it finds the table
    // of the right schema.
    const tTableStructure structure =
        ReadTableStructure(server, database, tableId >= 1 ? parts.qualified : name,
                           {.mode = icmStructureComparison, .objectId = tableId, .lineSuffix = lineSuffix});
    parts.body = structure.text;
    if (tableId < 1)
        return;
    const TableRebuild rebuild =
        ScriptTableRebuild(server, database, tableId, parts.qualified, keyNameSuffix, !renaming);
    // Computed columns keep their expression; a column its collation, marks and checks.
    QStringList names;
    for (const tColumnInfo &column : structure.columns)
        names << column.strColumnName;
    const QStringList lines =
        CreateColumnLines(server, database, tableId, names, structure.lines, rebuild.columnChecks);
    if (lines != structure.lines)
        parts.body = TrimBlanks(lines.join(lineSuffix + kCrLf) + lineSuffix);
    parts.body += rebuild.keyLines;
    parts.after = rebuild.after;
    parts.refusal = rebuild.refusal;
    for (const ForeignKeyScript &fk : rebuild.references)
        parts.before += BuildDropStatement(otRelationship, fk.qualified, fk.table) + kCrLf;
}

// A constraint of the list (a clustered key or index): the statement that adds it to its table.
// Other tables' foreign keys that reference its table are dropped before it and added again.
void ScriptClusteredKey(tServer &server, const QString &database, const QString &name, int tableId,
                        ScriptParts &parts) {
    const ClusteredKey key = FindClusteredKey(server, database, name, tableId);
    if (!key.found)
        return;
    parts.qualified =
        LastNamePart(key.table) == key.table
            ? BracketedName(key.index.name)
            : key.table.left(key.table.size() - LastNamePart(key.table).size()) + BracketedName(key.index.name);
    parts.body = IndexStatement(key.index, key.table, QString());
    for (int keyId : ReferencingKeys(server, database, tableId, true)) {
        const ForeignKeyScript fk = ScriptForeignKey(server, database, keyId, QString());
        if (fk.create.isEmpty())
            continue;
        parts.before += BuildDropStatement(otRelationship, fk.qualified, fk.table) + kCrLf;
        parts.after += kCrLf + IfTableExists(fk.table, fk.createWithTrust(true));
    }
    parts.drop = QStringLiteral("IF EXISTS (SELECT * FROM dbo.sysindexes") + kCrLf +
                 QStringLiteral("WHERE id = object_id('") + Quoted(key.table) + QStringLiteral("') AND name = '") +
                 Quoted(key.index.name) + QStringLiteral("')") + kCrLf + IndexDropStatement(key.index, key.table);
}

ScriptParts ScriptObject(tServer &server, const QString &database, const QString &objectName, int typeCode,
                         int objectId, const QString &lineSuffix, const QString &keyNameSuffix, bool renaming) {
    ScriptParts parts;
    if (typeCode == otConstraint) {
        ScriptClusteredKey(server, database, objectName, objectId, parts);
        return parts;
    }
    parts.qualified = QualifiedObjectName(server, database, objectName, typeCode, objectId);
    if (parts.qualified.isEmpty())
        return parts;
    switch (typeCode) {
    case otProcedure:
    case otFunction:
    case otView:
    case otTrigger: {
        const ScriptableText module = ReadTextForScript(
            server, database, objectId >= 1 ? objectId : TableIdByName(server, database, parts.qualified), typeCode);
        parts.body = module.text;
        parts.refusal = module.refusal;
        // A view's INSTEAD OF triggers go with it (not with a copy, whose script is one batch).
        if (typeCode == otView && objectId >= 1 && !renaming && parts.refusal.isEmpty()) {
            const TriggerScripts triggers =
                ScriptTriggers(server, database, objectId, keyNameSuffix, parts.qualified, true);
            parts.after = triggers.text;
            parts.refusal = triggers.refusal;
        }
        // A disabled trigger is disabled again after it is made anew (not a copy under another name).
        if (typeCode == otTrigger && objectId >= 1 && !renaming)
            parts.after = DisableTriggerAgain(server, database, objectId);
        break;
    }
    case otTable:
        ScriptTable(server, database, objectName, objectId, lineSuffix, keyNameSuffix, renaming, parts);
        break;
    case otRelationship: {
        const int keyId = objectId >= 1 ? objectId
                                        : ObjectIdByName(server, database,
                                                         QStringLiteral("SELECT id FROM sysobjects WHERE xtype = 'F' "
                                                                        "AND name = '") +
                                                             InLiteral(objectName) + u'\'');
        const ForeignKeyScript fk =
            keyId >= 1 ? ScriptForeignKey(server, database, keyId, QString()) : ForeignKeyScript();
        parts.body = fk.createWithTrust(false);
        parts.parentTable = fk.table;
        break;
    }
    default:
        break;
    }
    return parts;
}

} // namespace

QString BuildObjectScriptHeader(const QString &database, int typeCode, const QString &qualifiedName,
                                QString &dropStatement, const QString &parentTable) {
    dropStatement = BuildDropStatement(typeCode, qualifiedName, parentTable);
    return ScriptHeader(database, typeCode, qualifiedName, dropStatement);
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
    // By id the name is the catalog's own: a list shows a repeated name as "schema.name".
    QString name = objectName;
    if (objectId >= 1 && typeCode != otConstraint) {
        const QString catalogName = CatalogName(server, database, objectId);
        if (!catalogName.isEmpty())
            name = catalogName;
    }
    ScriptParts parts = ScriptObject(server, database, name, typeCode, objectId, lineSuffix, keyNameSuffix, renaming);
    // An object that cannot be named for certain (its owner's lookup failed, or it is gone) gets
    // no script: a name on its own could stand for another owner's object.
    if (parts.qualified.isEmpty()) {
        dropStatement.clear();
        return QString();
    }
    if (!parts.refusal.isEmpty())
        return Refused(parts.refusal, dropStatement);
    QString extras = GetExtras(server, name, database, typeCode, objectId, parts.qualified);
    if (renaming) {
        for (QString *text : {&parts.qualified, &parts.prefix, &parts.body, &extras, &parts.after})
            *text = RenameIdentifier(*text, name, newName);
    }
    if (!lineSuffix.isEmpty()) {
        if (!extras.isEmpty() && extras.endsWith(lineSuffix) && lineSuffix.size() == 1)
            extras.chop(1);
        else if (!parts.body.isEmpty() && parts.body.endsWith(lineSuffix) && lineSuffix.size() == 1)
            parts.body.chop(1);
    }
    // A procedure's, function's, view's or trigger's text stands alone in its batch, as it was
    // stored: the server keeps the batch as the object's text, blanks and line breaks included.
    const bool storedText =
        typeCode == otProcedure || typeCode == otFunction || typeCode == otView || typeCode == otTrigger;
    const QString core = storedText
                             ? parts.body + extras + parts.after
                             : parts.prefix + kCrLf + parts.body + u' ' + extras + kCrLf + parts.closing + parts.after;
    dropStatement =
        parts.before +
        (parts.drop.isEmpty() ? BuildDropStatement(typeCode, parts.qualified, parts.parentTable) : parts.drop);
    const QString header = ScriptHeader(database, typeCode, parts.qualified, dropStatement);
    const QString script = headerless ? core : header + kCrLf + core;
    // Tools split scripts at every line that reads GO, inside a name or not.
    if (HidesBatchSeparator(script))
        return Refused(GoLineRefusal(), dropStatement);
    return script;
}

QString GetExtras(tServer &server, const QString &objectName, const QString &database, int typeCode, int objectId,
                  const QString &qualifiedView) {
    if (typeCode != otView)
        return QString();
    try {
        // The view's own schema, inside the EXEC literal: a bare name (one part, brackets and dots
        // inside it included) is dbo's.
        QString rest;
        const QString named =
            qualifiedView.isEmpty() ? Bracketed(GetLastWord(objectName, rest, QStringLiteral("."))) : qualifiedView;
        const QString view = LastNamePart(named) == named ? QStringLiteral("[dbo].") + named : named;
        const int viewId = objectId >= 1 ? objectId : TableIdByName(server, database, view);
        const QVector<TableIndex> indexes =
            viewId >= 1 ? ReadTableIndexes(server, database, viewId) : QVector<TableIndex>();
        if (indexes.isEmpty())
            return QString();
        QString result = kCrLf + QStringLiteral("GO") + kCrLf +
                         QStringLiteral("DECLARE @Database nvarchar(258), @ErrorVal int") + kCrLf +
                         QStringLiteral("SELECT @Database = N'") + Quoted(Bracketed(database)) +
                         QStringLiteral("', @ErrorVal = 0");
        // Each index as a table's is written (unique or not, key order, INCLUDE, options), its
        // names inside the literal.
        for (TableIndex index : indexes) {
            index.name = Quoted(index.name);
            for (QStringList *columns : {&index.columns, &index.included})
                for (QString &column : *columns)
                    column = Quoted(column);
            result += kCrLf + QStringLiteral("EXEC('") +
                      IndexStatement(index, QStringLiteral("' + @Database + '.") + Quoted(view), QString()) +
                      QStringLiteral(" ON [PRIMARY] ')") + kCrLf + kErrorCheck;
        }
        return result;
    } catch (const std::exception &e) {
        ReportException(e, QStringLiteral("mdlQueryCode"), QStringLiteral("GetExtras"));
        return QString();
    }
}

QString GetTableConstraints(tServer &server, const QString &table, const QString &database) {
    ado::Recordset rs;
    try {
        CatalogQueryOrRaise(server, database,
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
