/*
 * Builds the T-SQL that recreates what hangs off a table, read from the SQL Server catalog: its
 * indexes and key constraints, defaults, CHECK constraints, foreign keys in both directions and
 * triggers, with a suffix optionally added to their names. ScriptTableRebuild drives the other
 * functions. It puts a clustered primary key inside the CREATE TABLE text (keyLines) and
 * everything else into the statements that run after it (after). Column-level checks go through
 * columnChecks to CreateColumnLines. Each read goes through CatalogQueryOrRaise and closes its
 * recordset before the next query. Version 9 and later read index options and referential actions
 * from the sys views; earlier versions use sysindexes, sysreferences and OBJECTPROPERTY.
 */
#include "db/TableRebuild.h"

#include "ado/Ado.h"
#include "db/CatalogQuery.h"
#include "db/ModuleText.h"
#include "db/ObjectLists.h"
#include "db/ObjectTypes.h"
#include "db/SchemaLookups.h"
#include "db/SqlText.h"
#include "state/ServerEntry.h"

#include <QMap>
#include <QSet>

namespace {

// Every statement that is built is joined to the next with CR LF, including the GO lines between
// trigger batches.
const QString kCrLf = QStringLiteral("\r\n");

// sysindexes.status bits.
constexpr int kStatusIgnoreDupKey = 1;
// kStatusUnique alone makes a CREATE UNIQUE INDEX; kStatusIgnoreDupKey is read only for the
// pre-2005 options clause.
constexpr int kStatusUnique = 2;
// Either of these two bits makes the index a key constraint, so it is scripted with ALTER TABLE
// ... ADD CONSTRAINT and dropped with DROP CONSTRAINT, never with CREATE or DROP INDEX.
constexpr int kStatusPrimaryKey = 2048;
constexpr int kStatusUniqueConstraint = 4096;

// The ids (and names) of a query's rows of (id, name), in order.
QVector<QPair<int, QString>> IdsAndNames(tServer &server, const QString &database, const QString &sql) {
    ado::Recordset rs;
    CatalogQueryOrRaise(server, database, sql, rs);
    QVector<QPair<int, QString>> rows;
    if (HasRows(rs)) {
        rs.MoveFirst();
        while (!rs.Eof()) {
            // Column 0 must convert to an int. Callers that need only the ids select '' as the
            // second column to fit this shape (ReferencingKeys, ScriptTableRebuild).
            rows.append({rs.Value(0).toInt(), FieldText(rs, 1)});
            rs.MoveNext();
        }
    }
    CloseRecordset(rs);
    return rows;
}

// One constraint's text: its name, a further name (a default's column) and the text, its pieces
// joined in order.
struct NamedText {
    // For a default, the constraint's own name; for a check, the check's name, while other holds
    // its column ("" for a table-level check).
    QString name;
    QString other;
    QString text;
    int id = 0;
};

// The texts of a query's rows (id, name, text piece[, other name]) ordered by id and piece.
QVector<NamedText> NamedTexts(tServer &server, const QString &database, const QString &sql, bool withOther) {
    ado::Recordset rs;
    CatalogQueryOrRaise(server, database, sql, rs);
    QVector<NamedText> texts;
    int lastId = 0;
    if (HasRows(rs)) {
        rs.MoveFirst();
        while (!rs.Eof()) {
            const int id = rs.Value(0).toInt();
            // A new entry starts whenever the id changes, so the query must return its rows
            // grouped by id with the pieces in order, as each caller's ORDER BY does. The isEmpty
            // test lets a first row with id 0 still open an entry. Example: rows (7, DF_a, "(0"),
            // (7, DF_a, ")"), (9, ...) give two entries, the first with text "(0)".
            if (id != lastId || texts.isEmpty())
                texts.append({FieldText(rs, 1), withOther ? FieldText(rs, 3) : QString(), QString(), id});
            texts.last().text += FieldText(rs, 2);
            lastId = id;
            rs.MoveNext();
        }
    }
    CloseRecordset(rs);
    return texts;
}

// Example: ["[a]", "[b] DESC"] gives "([a], [b] DESC)".
QString Columns(const QStringList &columns) { return u'(' + columns.join(QStringLiteral(", ")) + u')'; }

// The default and CHECK constraints of the table: one ALTER TABLE ... ADD CONSTRAINT each for the
// defaults, in column order, and the checks of the table; the checks of a column go to the end of
// its line in CREATE TABLE (columnChecks), which keeps them on their column, and are given back
// their trust after it.
void DefaultAndCheckStatements(tServer &server, const QString &database, int tableId, const QString &table,
                               const QString &suffix, TableRebuild &rebuild) {
    // A default is found through its column's cdefault, which equals the default's id. The join
    // therefore also yields the column name as field 3, and the ORDER BY keeps the defaults in
    // column order with each one's pieces in sequence.
    const QString id = QString::number(tableId);
    const auto defaults = NamedTexts(server, database,
                                     QStringLiteral("SELECT so.id, so.name, sc.text, sl.name FROM sysobjects so "
                                                    "INNER JOIN syscomments sc ON so.id = sc.id "
                                                    "INNER JOIN syscolumns sl ON so.parent_obj = sl.id "
                                                    "AND so.id = sl.cdefault WHERE so.parent_obj = ") +
                                         id + QStringLiteral(" ORDER BY sl.colorder, sc.colid"),
                                     true);
    // sysconstraints.colid: the column a CHECK is kept on, 0 for one of the table
    const auto checks = NamedTexts(server, database,
                                   QStringLiteral("SELECT so.id, so.name, sc.text, sl.name FROM sysobjects so "
                                                  "INNER JOIN syscomments sc ON so.id = sc.id "
                                                  "INNER JOIN sysconstraints sk ON sk.constid = so.id "
                                                  "LEFT JOIN syscolumns sl ON sl.id = so.parent_obj "
                                                  "AND sl.colid = sk.colid "
                                                  "WHERE so.xtype = 'C' AND so.parent_obj = ") +
                                       id + QStringLiteral(" ORDER BY so.id, sc.colid"),
                                   true);
    // Each default becomes "ALTER TABLE t ADD CONSTRAINT [DF_x<suffix>] DEFAULT <text> FOR [col]".
    // Defaults get no trust handling; only the checks below read it.
    for (const NamedText &c : defaults)
        rebuild.after += kCrLf + QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD CONSTRAINT ") +
                         BracketedName(c.name + suffix) + QStringLiteral(" DEFAULT ") + c.text +
                         QStringLiteral(" FOR ") + BracketedName(c.other);
    for (const NamedText &c : checks) {
        // One OBJECTPROPERTY query per check. NOT FOR REPLICATION has to sit inside the CHECK
        // clause, and the trust state decides the WITH NOCHECK and the statements that follow.
        const ConstraintTrust trust = ReadConstraintTrust(server, database, c.id);
        const QString check = QStringLiteral(" CONSTRAINT ") + BracketedName(c.name + suffix) +
                              QStringLiteral(" CHECK ") +
                              (trust.notForReplication ? QStringLiteral("NOT FOR REPLICATION ") : QString()) + c.text;
        // other is empty when the LEFT JOIN finds no column, i.e. sysconstraints.colid is 0. Such
        // a table-level check is added after the table with its trust built in. A column's check
        // instead goes onto that column's line, which cannot carry WITH NOCHECK, so its state is
        // set afterwards by TrustRestored. For a trusted, enabled check that adds nothing.
        if (c.other.isEmpty()) {
            rebuild.after +=
                kCrLf + AddedWithTrust(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD") + check, table,
                                       c.name + suffix, trust, false);
        } else {
            rebuild.columnChecks[c.other] += check;
            rebuild.after += TrustRestored(table, c.name + suffix, trust);
        }
    }
}

// GetMajorVersion gives 0 for an empty or unreadable version, so an unknown version is handled as
// pre-2005.
bool IsV9(const tServer &server) { return GetMajorVersion(server.strVersion) >= 9; }

// The words of a referential action as sys.foreign_keys numbers it; "" for NO ACTION.
QString ActionWords(int action) {
    // 0 (NO ACTION) and any number above 3 give "", and no clause is written for them.
    switch (action) {
    case 1:
        return QStringLiteral("CASCADE");
    case 2:
        return QStringLiteral("SET NULL");
    case 3:
        return QStringLiteral("SET DEFAULT");
    default:
        return QString();
    }
}

// The ON DELETE and ON UPDATE clauses of a foreign key, for every action but NO ACTION: 2005
// numbers them in sys.foreign_keys (CASCADE, SET NULL, SET DEFAULT), 2000 knows CASCADE only and
// tells it by OBJECTPROPERTY.
QString ReferentialClauses(tServer &server, const QString &database, int keyId) {
    ado::Recordset rs;
    // Before 2005 the CASE yields 1 only for a cascading action, and ActionWords maps 1 to
    // CASCADE, so both versions share the mapping. Example: delete cascades, update does not → "
    // ON DELETE CASCADE".
    const QString sql =
        IsV9(server) ? QStringLiteral("SELECT delete_referential_action, update_referential_action FROM "
                                      "sys.foreign_keys WHERE object_id = %1")
                           .arg(keyId)
                     : QStringLiteral("SELECT CASE WHEN OBJECTPROPERTY(%1, 'CnstIsDeleteCascade') = 1 THEN 1 ELSE 0 "
                                      "END, CASE WHEN OBJECTPROPERTY(%1, 'CnstIsUpdateCascade') = 1 THEN 1 ELSE 0 END")
                           .arg(keyId);
    CatalogQueryOrRaise(server, database, sql, rs);
    QString clauses;
    // When no row comes back, both clauses are left out and the key is scripted as NO ACTION.
    if (HasRows(rs)) {
        rs.MoveFirst();
        if (const QString onDelete = ActionWords(rs.Value(0).toInt()); !onDelete.isEmpty())
            clauses += QStringLiteral(" ON DELETE ") + onDelete;
        if (const QString onUpdate = ActionWords(rs.Value(1).toInt()); !onUpdate.isEmpty())
            clauses += QStringLiteral(" ON UPDATE ") + onUpdate;
    }
    CloseRecordset(rs);
    return clauses;
}

// An index's FILLFACTOR (0: the default) and IGNORE_DUP_KEY.
struct IndexOptions {
    int fillFactor = 0;
    bool ignoreDupKey = false;
};

// The options of each index of the table by index id, as 2005 shows them in sys.indexes.
QMap<int, IndexOptions> IndexOptionsV9(tServer &server, const QString &database, int tableId) {
    QMap<int, IndexOptions> options;
    ado::Recordset rs;
    CatalogQueryOrRaise(server, database,
                        QStringLiteral("SELECT index_id, fill_factor, ignore_dup_key FROM sys.indexes "
                                       "WHERE index_id > 0 AND object_id = %1")
                            .arg(tableId),
                        rs);
    if (HasRows(rs)) {
        rs.MoveFirst();
        while (!rs.Eof()) {
            // index_id > 0 leaves out the heap. ignore_dup_key counts only when it is exactly 1.
            // An index missing from this map later gets default IndexOptions, i.e. no WITH clause.
            options[rs.Value(0).toInt()] = {rs.Value(1).toInt(), rs.Value(2).toInt() == 1};
            rs.MoveNext();
        }
    }
    CloseRecordset(rs);
    return options;
}

// The WITH clause of the options that differ from the default, as the version writes it: 2005
// "WITH (IGNORE_DUP_KEY = ON, FILLFACTOR = n)"; 2000 "WITH IGNORE_DUP_KEY, FILLFACTOR = n" for
// an index, "WITH FILLFACTOR = n" for a key constraint (which takes no other option there).
QString OptionsClause(const IndexOptions &options, bool v9, bool constraint) {
    // Examples: version 9 with ignore and fill factor 80 → " WITH (IGNORE_DUP_KEY = ON, FILLFACTOR
    // = 80)"; pre-2005 constraint with the same options → " WITH FILLFACTOR = 80". Fill factor 0
    // stands for the default and is never written.
    QStringList with;
    if (options.ignoreDupKey && (v9 || !constraint))
        with << (v9 ? QStringLiteral("IGNORE_DUP_KEY = ON") : QStringLiteral("IGNORE_DUP_KEY"));
    if (options.fillFactor > 0)
        with << QStringLiteral("FILLFACTOR = %1").arg(options.fillFactor);
    if (with.isEmpty())
        return QString();
    const QString list = with.join(QStringLiteral(", "));
    return QStringLiteral(" WITH ") + (v9 ? u'(' + list + u')' : list);
}

// What a column's line states before its nullability besides its collation and ROWGUIDCOL, by
// column name: "NOT FOR REPLICATION " of an identity.
QMap<QString, QString> ColumnMarks(tServer &server, const QString &database, int tableId) {
    QMap<QString, QString> marks;
    // Only identity columns marked not for replication are returned, keyed by column name. colid
    // is selected just to fit IdsAndNames's row shape.
    for (const auto &row : IdsAndNames(server, database,
                                       QStringLiteral("SELECT colid, name FROM syscolumns WHERE id = %1 AND "
                                                      "COLUMNPROPERTY(id, name, 'IsIdNotForRepl') = 1")
                                           .arg(tableId)))
        marks.insert(row.second, QStringLiteral("NOT FOR REPLICATION "));
    return marks;
}

// The included columns (bracketed) of each index of the table, by index id (2005).
QMap<int, QStringList> IncludedColumns(tServer &server, const QString &database, int tableId) {
    QMap<int, QStringList> included;
    // Before 2005 the map stays empty, so no index gets an INCLUDE list.
    if (!IsV9(server))
        return included;
    ado::Recordset rs;
    CatalogQueryOrRaise(server, database,
                        QStringLiteral("SELECT ic.index_id, c.name FROM sys.index_columns ic INNER JOIN sys.columns c "
                                       "ON c.object_id = ic.object_id AND c.column_id = ic.column_id "
                                       "WHERE ic.is_included_column = 1 AND ic.object_id = %1 "
                                       "ORDER BY ic.index_id, ic.index_column_id")
                            .arg(tableId),
                        rs);
    if (HasRows(rs)) {
        rs.MoveFirst();
        while (!rs.Eof()) {
            included[rs.Value(0).toInt()] << BracketedName(FieldText(rs, 1));
            rs.MoveNext();
        }
    }
    CloseRecordset(rs);
    return included;
}

} // namespace

// One row per key column, ordered by index and key position. indid 1 through 254, with statistics
// and hypothetical indexes left out. An index with no row in sysindexkeys does not appear.
QVector<TableIndex> ReadTableIndexes(tServer &server, const QString &database, int tableId) {
    ado::Recordset rs;
    CatalogQueryOrRaise(server, database,
                        QStringLiteral("SELECT si.indid, si.name, si.status, sc.name AS [column], "
                                       "INDEXKEY_PROPERTY(si.id, si.indid, sk.keyno, 'IsDescending') AS descending, "
                                       "si.OrigFillFactor FROM sysindexes si "
                                       "INNER JOIN sysindexkeys sk ON sk.id = si.id AND sk.indid = si.indid "
                                       "INNER JOIN syscolumns sc ON sc.id = sk.id AND sc.colid = sk.colid "
                                       "WHERE si.id = ") +
                            QString::number(tableId) +
                            QStringLiteral(" AND si.indid BETWEEN 1 AND 254 "
                                           "AND INDEXPROPERTY(si.id, si.name, 'IsStatistics') = 0 "
                                           "AND INDEXPROPERTY(si.id, si.name, 'IsHypothetical') = 0 "
                                           "ORDER BY si.indid, sk.keyno"),
                        rs);
    QVector<TableIndex> indexes;
    if (HasRows(rs)) {
        rs.MoveFirst();
        while (!rs.Eof()) {
            const int indid = rs.Value(0).toInt();
            // The first row of each indid creates the entry and fixes its name, flags and pre-2005
            // options. Later rows of the same indid only add columns, which relies on the ORDER BY
            // si.indid.
            if (indexes.isEmpty() || indexes.last().indid != indid) {
                const int status = rs.Value(2).toInt();
                TableIndex index;
                index.name = FieldText(rs, 1);
                index.indid = indid;
                index.unique = (status & kStatusUnique) != 0;
                index.primaryKey = (status & kStatusPrimaryKey) != 0;
                index.uniqueConstraint = (status & kStatusUniqueConstraint) != 0;
                // A key constraint passes constraint = true, so the pre-2005 clause drops
                // IGNORE_DUP_KEY for it and keeps only FILLFACTOR.
                index.options = OptionsClause({rs.Value(5).toInt(), (status & kStatusIgnoreDupKey) != 0}, false,
                                              index.primaryKey || index.uniqueConstraint);
                indexes.append(index);
            }
            // The key column is bracketed; " DESC" is added when INDEXKEY_PROPERTY reports it
            // descending.
            indexes.last().columns << BracketedName(FieldText(rs, 3)) +
                                          (rs.Value(4).toInt() == 1 ? QStringLiteral(" DESC") : QString());
            rs.MoveNext();
        }
    }
    CloseRecordset(rs);
    const QMap<int, QStringList> included = IncludedColumns(server, database, tableId);
    const QMap<int, IndexOptions> options =
        IsV9(server) ? IndexOptionsV9(server, database, tableId) : QMap<int, IndexOptions>();
    for (TableIndex &index : indexes) {
        index.included = included.value(index.indid);
        // On version 9 and later the options read from sysindexes are replaced by the sys.indexes
        // form. constraint is false here, because that form writes both options for indexes and
        // key constraints alike.
        if (IsV9(server))
            index.options = OptionsClause(options.value(index.indid), true, false);
    }
    return indexes;
}

// Example: unique nonclustered index IX on [dbo].[T] over [a], suffix "_x" → "CREATE UNIQUE
// NONCLUSTERED INDEX [IX_x] ON [dbo].[T] ([a])". Key constraints take the ALTER TABLE form and
// never carry an INCLUDE list.
QString IndexStatement(const TableIndex &index, const QString &table, const QString &nameSuffix) {
    const QString kind = index.clustered() ? QStringLiteral("CLUSTERED ") : QStringLiteral("NONCLUSTERED ");
    const QString name = BracketedName(index.name + nameSuffix);
    if (index.primaryKey || index.uniqueConstraint)
        return QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD CONSTRAINT ") + name +
               (index.primaryKey ? QStringLiteral(" PRIMARY KEY ") : QStringLiteral(" UNIQUE ")) + kind +
               Columns(index.columns) + index.options;
    return QStringLiteral("CREATE ") + (index.unique ? QStringLiteral("UNIQUE ") : QString()) + kind +
           QStringLiteral("INDEX ") + name + QStringLiteral(" ON ") + table + u' ' + Columns(index.columns) +
           (index.included.isEmpty() ? QString() : QStringLiteral(" INCLUDE ") + Columns(index.included)) +
           index.options;
}

// The DROP uses the index's name as read, without any suffix. A plain index is dropped in the
// table.index form.
QString IndexDropStatement(const TableIndex &index, const QString &table) {
    if (index.primaryKey || index.uniqueConstraint)
        return QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP CONSTRAINT ") + BracketedName(index.name);
    return QStringLiteral("DROP INDEX ") + table + u'.' + BracketedName(index.name);
}

ForeignKeyScript ScriptForeignKey(tServer &server, const QString &database, int keyId, const QString &nameSuffix) {
    QString sql = QStringLiteral("SELECT so.name, sr.fkeyid, sr.rkeyid, OBJECT_NAME(sr.fkeyid) AS tablename, "
                                 "OBJECT_NAME(sr.rkeyid) AS referencedtable");
    // sysreferences holds up to 16 column pairs per key, in fkey1..fkey16 and rkey1..rkey16.
    for (int k = 1; k <= 16; ++k)
        sql += QStringLiteral(", sr.fkey%1, sr.rkey%1").arg(k);
    sql += QStringLiteral(" FROM sysreferences sr INNER JOIN sysobjects so ON sr.constid = so.id WHERE so.id = ") +
           QString::number(keyId);
    ado::Recordset rs;
    CatalogQueryOrRaise(server, database, sql, rs);
    ForeignKeyScript fk;
    int tableId = 0;
    int referencedId = 0;
    QString tableName;
    QString referencedName;
    QList<QPair<int, int>> pairs;
    if (HasRows(rs)) {
        rs.MoveFirst();
        fk.name = FieldText(rs, QStringLiteral("name"));
        tableId = rs.Value(QStringLiteral("fkeyid")).toInt();
        referencedId = rs.Value(QStringLiteral("rkeyid")).toInt();
        tableName = FieldText(rs, QStringLiteral("tablename"));
        referencedName = FieldText(rs, QStringLiteral("referencedtable"));
        for (int k = 1; k <= 16; ++k) {
            const int f = rs.Value(QStringLiteral("fkey%1").arg(k)).toInt();
            const int r = rs.Value(QStringLiteral("rkey%1").arg(k)).toInt();
            // The pairs end at the first slot where either column id is 0. Example: fkey1=2,
            // rkey1=1, fkey2=0 gives the single pair (2, 1).
            if (f == 0 || r == 0)
                break;
            pairs.append({f, r});
        }
    }
    CloseRecordset(rs);
    // With no row, or no column pairs, the result keeps an empty create. Callers treat that as a
    // key they cannot script and skip it.
    if (pairs.isEmpty())
        return fk;
    // Column names of both tables come from one query, so they are keyed by (table id, colid). A
    // self-referencing key looks up both sides under the same id.
    QMap<QPair<int, int>, QString> names;
    CatalogQueryOrRaise(
        server, database,
        QStringLiteral("SELECT id, colid, name FROM syscolumns WHERE id IN (%1, %2)").arg(tableId).arg(referencedId),
        rs);
    if (HasRows(rs)) {
        rs.MoveFirst();
        while (!rs.Eof()) {
            names.insert({rs.Value(0).toInt(), rs.Value(1).toInt()}, FieldText(rs, 2));
            rs.MoveNext();
        }
    }
    CloseRecordset(rs);
    QStringList columns;
    QStringList referencedColumns;
    for (const auto &[f, r] : pairs) {
        columns << BracketedName(names.value({tableId, f}));
        referencedColumns << BracketedName(names.value({referencedId, r}));
    }
    // Per its declaration, QualifiedObjectNameOrRaise raises when the schema or owner cannot be
    // read. A failed lookup therefore stops the script rather than naming dbo's namesake.
    fk.qualified = QualifiedObjectNameOrRaise(server, database, fk.name, otRelationship, keyId);
    fk.table = QualifiedObjectNameOrRaise(server, database, tableName, otTable, tableId);
    const QString referenced = QualifiedObjectNameOrRaise(server, database, referencedName, otTable, referencedId);
    fk.trust = ReadConstraintTrust(server, database, keyId);
    // Example: "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT [FK_x]", then "FOREIGN KEY ([cust])",
    // then "REFERENCES [dbo].[Customers] ([id]) ON DELETE CASCADE", on three CR LF lines. fk.name
    // itself stays unsuffixed; only the constraint name in the text carries nameSuffix.
    fk.create = QStringLiteral("ALTER TABLE ") + fk.table + QStringLiteral(" ADD CONSTRAINT ") +
                BracketedName(fk.name + nameSuffix) + kCrLf + QStringLiteral("FOREIGN KEY ") + Columns(columns) +
                kCrLf + QStringLiteral("REFERENCES ") + referenced + u' ' + Columns(referencedColumns) +
                ReferentialClauses(server, database, keyId) +
                (fk.trust.notForReplication ? QStringLiteral(" NOT FOR REPLICATION") : QString());
    return fk;
}

QVector<int> ReferencingKeys(tServer &server, const QString &database, int tableId, bool selfToo) {
    QString sql = QStringLiteral("SELECT constid, '' FROM sysreferences WHERE rkeyid = ") + QString::number(tableId);
    // Without selfToo, keys of the table that point at itself are left out; ScriptTableRebuild
    // already scripts them among the table's own keys.
    if (!selfToo)
        sql += QStringLiteral(" AND fkeyid <> ") + QString::number(tableId);
    QVector<int> ids;
    for (const auto &row : IdsAndNames(server, database, sql + QStringLiteral(" ORDER BY constid")))
        ids << row.first;
    return ids;
}

namespace {

// The statement that disables a trigger of parent (qualified) again: a table's by ALTER TABLE, the
// form both versions run; a view's by 2005's DISABLE TRIGGER ... ON, with the trigger in the view's
// schema, as ALTER TABLE takes no view (on 2000 a view's trigger cannot be disabled: none).
QString DisableStatement(tServer &server, const QString &database, int id, const QString &name, const QString &parent,
                         bool view) {
    // parent is expected already qualified. The trigger name is only bracketed, because ALTER
    // TABLE ... DISABLE TRIGGER names it without a schema.
    if (!view)
        return QStringLiteral("ALTER TABLE ") + parent + QStringLiteral(" DISABLE TRIGGER ") + BracketedName(name);
    if (!IsV9(server))
        return QString();
    // The trigger's qualified name is looked up by id; name may carry a suffix and is then used
    // only as the name text.
    return QStringLiteral("DISABLE TRIGGER ") + QualifiedObjectNameOrRaise(server, database, name, otTrigger, id) +
           QStringLiteral(" ON ") + parent;
}

} // namespace

TriggerScripts ScriptTriggers(tServer &server, const QString &database, int tableId, const QString &suffix,
                              const QString &parent, bool view) {
    QString text;
    // Triggers are scripted in id order. The disabled ones come from a second query and are
    // matched by (id, name).
    const auto triggers = IdsAndNames(server, database,
                                      QStringLiteral("SELECT id, name FROM sysobjects WHERE xtype = 'TR' AND "
                                                     "parent_obj = ") +
                                          QString::number(tableId) + QStringLiteral(" ORDER BY id"));
    const auto disabled = IdsAndNames(server, database,
                                      QStringLiteral("SELECT id, name FROM sysobjects WHERE xtype = 'TR' AND "
                                                     "OBJECTPROPERTY(id, 'ExecIsTriggerDisabled') = 1 AND "
                                                     "parent_obj = ") +
                                          QString::number(tableId));
    for (const auto &[id, name] : triggers) {
        const ScriptableText trigger = ReadTextForScript(server, database, id, otTrigger);
        // The first trigger whose text cannot be scripted ends the whole run. The triggers
        // gathered so far are dropped and only the refusal comes back.
        if (!trigger.refusal.isEmpty())
            return {QString(), trigger.refusal};
        QString body = trigger.text;
        // Only identifiers equal to the trigger's own name are renamed in its text. The table it
        // is ON and every other name stay as written.
        if (!suffix.isEmpty())
            body = RenameIdentifier(body, name, name + suffix);
        // Each trigger body gets a batch of its own, because CREATE TRIGGER has to be the first
        // statement of a batch.
        text += kCrLf + QStringLiteral("GO") + kCrLf + body;
        // With no parent given, no disable statement is written even for a disabled trigger.
        // Otherwise it names the trigger with the suffix, matching the renamed body above it.
        const QString disable = parent.isEmpty() || !disabled.contains({id, name})
                                    ? QString()
                                    : DisableStatement(server, database, id, name + suffix, parent, view);
        if (!disable.isEmpty())
            text += kCrLf + QStringLiteral("GO") + kCrLf + disable;
    }
    return {text, QString()};
}

// Gives "" unless the trigger is currently disabled. The parent's id comes in the int column of
// IdsAndNames's (id, name) shape.
QString DisableTriggerAgain(tServer &server, const QString &database, int triggerId) {
    const auto trigger = IdsAndNames(server, database,
                                     QStringLiteral("SELECT parent_obj, name FROM sysobjects WHERE xtype = 'TR' AND "
                                                    "OBJECTPROPERTY(id, 'ExecIsTriggerDisabled') = 1 AND id = ") +
                                         QString::number(triggerId));
    if (trigger.isEmpty())
        return QString();
    const int parentId = trigger.first().first;
    // (1 for a view, its name)
    const auto parent = IdsAndNames(server, database,
                                    QStringLiteral("SELECT CASE WHEN xtype = 'V' THEN 1 ELSE 0 END, name FROM "
                                                   "sysobjects WHERE id = ") +
                                        QString::number(parentId));
    if (parent.isEmpty())
        return QString();
    // The CASE returns 1 for a view, which selects otView for the name lookup and the DISABLE
    // TRIGGER ... ON form.
    const bool view = parent.first().first == 1;
    const QString qualified =
        QualifiedObjectNameOrRaise(server, database, parent.first().second, view ? otView : otTable, parentId);
    const QString disable = DisableStatement(server, database, triggerId, trigger.first().second, qualified, view);
    // The statement comes with a leading GO so it can be appended to a script after the trigger's
    // CREATE.
    return disable.isEmpty() ? QString() : kCrLf + QStringLiteral("GO") + kCrLf + disable;
}

TableRebuild ScriptTableRebuild(tServer &server, const QString &database, int tableId, const QString &table,
                                const QString &nameSuffix, bool original) {
    TableRebuild rebuild;
    for (const TableIndex &index : ReadTableIndexes(server, database, tableId)) {
        // A clustered primary key becomes a CONSTRAINT line inside the CREATE TABLE text,
        // keyLines, with blank lines around it. Every other index and key constraint goes after
        // the table.
        if (index.primaryKey && index.clustered())
            rebuild.keyLines = kCrLf + kCrLf + QStringLiteral("CONSTRAINT ") + BracketedName(index.name + nameSuffix) +
                               QStringLiteral(" PRIMARY KEY CLUSTERED ") + Columns(index.columns) + index.options +
                               kCrLf;
        else
            rebuild.after += kCrLf + IndexStatement(index, table, nameSuffix);
    }
    // Defaults and table-level checks are added to after; column checks fill columnChecks for
    // CreateColumnLines.
    DefaultAndCheckStatements(server, database, tableId, table, nameSuffix, rebuild);
    const auto ownKeys = IdsAndNames(server, database,
                                     QStringLiteral("SELECT constid, '' FROM sysreferences WHERE fkeyid = ") +
                                         QString::number(tableId) + QStringLiteral(" ORDER BY constid"));
    // Foreign keys of this table get the suffix in their constraint names. A key whose create came
    // back empty is skipped.
    for (const auto &key : ownKeys) {
        ForeignKeyScript fk = ScriptForeignKey(server, database, key.first, nameSuffix);
        fk.name += nameSuffix;
        if (!fk.create.isEmpty())
            rebuild.after += kCrLf + fk.createWithTrust(false);
    }
    if (original) {
        // Only for the original table: keys of other tables that point at it are scripted under
        // their own names and kept in references as well.
        for (int keyId : ReferencingKeys(server, database, tableId, false)) {
            const ForeignKeyScript fk = ScriptForeignKey(server, database, keyId, QString());
            if (fk.create.isEmpty())
                continue;
            rebuild.references << fk;
            // A trusted key comes back checked: where the other table holds rows that the new
            // table no longer matches, the script fails there rather than leave a key that does
            // not hold. In a database without that table there is nothing to add.
            rebuild.after += kCrLf + IfTableExists(fk.table, fk.createWithTrust(true));
        }
    }
    if (original) {
        // Triggers are scripted only for the original table, with the table passed as parent so
        // that disabled triggers are disabled again. A refusal is passed on in rebuild.refusal,
        // and the trigger text is then empty.
        const TriggerScripts triggers = ScriptTriggers(server, database, tableId, nameSuffix, table);
        rebuild.after += triggers.text;
        rebuild.refusal = triggers.refusal;
    }
    return rebuild;
}

ConstraintTrust ReadConstraintTrust(tServer &server, const QString &database, int constraintId) {
    ado::Recordset rs;
    CatalogQueryOrRaise(server, database,
                        QStringLiteral("SELECT OBJECTPROPERTY(%1, 'CnstIsNotTrusted'), "
                                       "OBJECTPROPERTY(%1, 'CnstIsDisabled'), OBJECTPROPERTY(%1, 'CnstIsNotRepl')")
                            .arg(constraintId),
                        rs);
    ConstraintTrust trust;
    if (HasRows(rs)) {
        rs.MoveFirst();
        // A constraint counts as trusted unless CnstIsNotTrusted is exactly 1, so a NULL from
        // OBJECTPROPERTY, read as 0, counts as trusted.
        trust.trusted = rs.Value(0).toInt() != 1;
        trust.disabled = rs.Value(1).toInt() == 1;
        trust.notForReplication = rs.Value(2).toInt() == 1;
    }
    CloseRecordset(rs);
    return trust;
}

QString AddedWithTrust(const QString &add, const QString &table, const QString &name, const ConstraintTrust &trust,
                       bool explicitCheck) {
    const QString head = QStringLiteral("ALTER TABLE ") + table + u' ';
    // Text that does not begin with "ALTER TABLE <table> " is returned unchanged, because the WITH
    // clause is inserted right after that head.
    if (!add.startsWith(head))
        return add;
    QString text = add;
    // An untrusted or disabled constraint is added WITH NOCHECK, so existing rows are not
    // validated; a disabled one is then switched off again. Example for a disabled check: "ALTER
    // TABLE t WITH NOCHECK ADD CONSTRAINT ...", then "ALTER TABLE t NOCHECK CONSTRAINT [c]".
    if (!trust.trusted || trust.disabled)
        text.insert(head.size(), QStringLiteral("WITH NOCHECK "));
    else if (explicitCheck)
        text.insert(head.size(), QStringLiteral("WITH CHECK "));
    if (trust.disabled)
        text += kCrLf + head + QStringLiteral("NOCHECK CONSTRAINT ") + BracketedName(name);
    return text;
}

QString TrustRestored(const QString &table, const QString &name, const ConstraintTrust &trust) {
    // For a constraint already created inside CREATE TABLE. A trusted, enabled one needs nothing.
    // A disabled one gets NOCHECK only. An untrusted but enabled one is switched off and back on
    // with a plain CHECK CONSTRAINT, without WITH CHECK.
    if (trust.trusted && !trust.disabled)
        return QString();
    const QString head = kCrLf + QStringLiteral("ALTER TABLE ") + table + u' ';
    QString text = head + QStringLiteral("NOCHECK CONSTRAINT ") + BracketedName(name);
    if (!trust.disabled)
        text += head + QStringLiteral("CHECK CONSTRAINT ") + BracketedName(name);
    return text;
}

QString IfTableExists(const QString &table, const QString &statements) {
    // The condition tests the table's qualified name, put into a string literal through InLiteral,
    // with object_id. The statements run only when that object is a table.
    const QString condition = QStringLiteral("IF EXISTS (SELECT * FROM dbo.sysobjects") + kCrLf +
                              QStringLiteral("WHERE id = object_id('") + InLiteral(table) +
                              QStringLiteral("') AND OBJECTPROPERTY(id, 'IsTable') = 1)") + kCrLf;
    return condition + QStringLiteral("BEGIN") + kCrLf + statements + kCrLf + QStringLiteral("END");
}

QStringList CreateColumnLines(tServer &server, const QString &database, int tableId, const QStringList &columns,
                              const QStringList &lines, const QMap<QString, QString> &columnChecks) {
    // 2005 keeps a computed column's text, whether it is persisted and its nullability in
    // sys.computed_columns; 2000 keeps the text in syscomments (number: the column's id), in pieces,
    // and knows no PERSISTED (nor the NOT NULL that only follows it).
    const bool v9 = IsV9(server);
    const QString sql =
        v9 ? QStringLiteral("SELECT name, definition, is_persisted, is_nullable FROM sys.computed_columns WHERE "
                            "object_id = %1 ORDER BY column_id")
                 .arg(tableId)
           : QStringLiteral("SELECT sc.name, cm.text, 0, 1 FROM syscolumns sc INNER JOIN syscomments cm ON cm.id = "
                            "sc.id AND cm.number = sc.colid WHERE sc.iscomputed = 1 AND sc.id = %1 "
                            "ORDER BY sc.colorder, cm.colid")
                 .arg(tableId);
    ado::Recordset rs;
    CatalogQueryOrRaise(server, database, sql, rs);
    QMap<QString, QString> computed;
    QMap<QString, QString> persisted; // " PERSISTED" or " PERSISTED NOT NULL"
    if (HasRows(rs)) {
        rs.MoveFirst();
        while (!rs.Eof()) {
            const QString name = FieldText(rs, 0);
            // Before 2005 a computed column's text comes in several pieces; they are concatenated
            // in colid order under the column's name.
            computed[name] += FieldText(rs, 1);
            // The pre-2005 query selects the constants 0 and 1, so no column is ever marked
            // PERSISTED there.
            if (rs.Value(2).toInt() == 1)
                persisted[name] =
                    rs.Value(3).toInt() == 0 ? QStringLiteral(" PERSISTED NOT NULL") : QStringLiteral(" PERSISTED");
            rs.MoveNext();
        }
    }
    CloseRecordset(rs);
    QSet<QString> rowGuid;
    for (const auto &row : IdsAndNames(server, database,
                                       QStringLiteral("SELECT colid, name FROM syscolumns WHERE id = %1 AND "
                                                      "COLUMNPROPERTY(id, name, 'IsRowGuidCol') = 1")
                                           .arg(tableId)))
        rowGuid << row.second;
    const QMap<QString, QString> marks = ColumnMarks(server, database, tableId);
    QStringList out = lines;
    for (qsizetype i = 0; i < out.size() && i < columns.size(); ++i) {
        const QString &name = columns.at(i);
        if (computed.contains(name)) {
            // A computed column's line is replaced whole: "[c] AS <text>" plus " PERSISTED" or "
            // PERSISTED NOT NULL" when those apply.
            out[i] = BracketedName(name) + QStringLiteral(" AS ") + computed.value(name) + persisted.value(name);
        } else {
            const QString mark =
                marks.value(name) + (rowGuid.contains(name) ? QStringLiteral("ROWGUIDCOL ") : QString());
            // Example: "[id] int IDENTITY(1,1) NOT NULL" with mark "NOT FOR REPLICATION " becomes
            // "[id] int IDENTITY(1,1) NOT FOR REPLICATION NOT NULL". A line not ending in NOT NULL
            // is handled as ending in NULL, and the mark goes before its last four characters.
            const QString nullability =
                out[i].endsWith(QStringLiteral("NOT NULL")) ? QStringLiteral("NOT NULL") : QStringLiteral("NULL");
            out[i].insert(out[i].size() - nullability.size(), mark);
        }
        // Column checks (" CONSTRAINT [c] CHECK ...") go at the very end of the line, after the
        // nullability or PERSISTED.
        out[i] += columnChecks.value(name);
    }
    return out;
}
