// Referential actions of foreign keys: when rows of a referenced table go (DELETE) or change
// their key (UPDATE), the keys that reference them act as they were declared: CASCADE deletes or
// changes the referencing rows, SET NULL and SET DEFAULT set their columns, NO ACTION refuses
// (error 547). The key values the statement removes or changes are captured while it runs (a
// temporary SQLite trigger writes them into a temp table); the actions run right after it, level
// by level, before the statement's own triggers fire. The AFTER triggers of the tables the
// actions change fire after those of the statement's table.

#include <QSet>

#include "engine/internal/Executor.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

// Does nothing when db is null. Otherwise it drops the capture trigger, unless
// applyReferentialActions has already dropped it and cleared capture. It then drops every temp
// table listed in tables: the key table and each qbl_rows table that setReferencingColumns added.
KeyWatch::~KeyWatch() {
    if (!db)
        return;
    if (!capture.isEmpty())
        execSql(db, QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(quoteId(capture)));
    for (const QString &tb : tables)
        execSql(db, QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(quoteId(tb)));
}

namespace {

// "c.[f1] = k.o0 AND c.[f2] = k.o1": the referencing row c holds the captured old key k.
QString matchOld(const ReferenceRule &r, const QStringList &keyCols) {
    // Pairs each referencing column with the captured old-key column at the position of its
    // referenced column in keyCols. With fcols [a,b], rcols [id2,id1] and keyCols [id1,id2], the
    // result is c.a = k.o1 AND c.b = k.o0.
    QStringList cond;
    for (int x = 0; x < r.fcols.size(); ++x)
        cond << QStringLiteral("c.%1 = k.o%2").arg(quoteId(r.fcols[x])).arg(keyCols.indexOf(r.rcols[x]));
    return cond.join(QStringLiteral(" AND "));
}

} // namespace

// Rules come in constid order and skip constraints whose sysobjects status has bit 256 set. Both
// the delete and the update action are decoded from that same status value.
QVector<ReferenceRule> Executor::referenceRules(qint64 parentId) {
    QVector<ReferenceRule> rules;
    Stmt st(m_s.db(), QStringLiteral("SELECT r.constid, o.name, r.fkeyid, o.status FROM sysreferences r INNER JOIN "
                                     "sysobjects o ON o.id = r.constid WHERE r.rkeyid = ? AND (o.status & 256) = 0 "
                                     "ORDER BY r.constid"));
    st.bind(1, parentId);
    while (st.step()) {
        ReferenceRule r;
        r.constid = st.i64(0);
        r.name = st.text(1);
        r.childId = st.i64(2);
        r.onDelete = deleteAction(st.i(3));
        r.onUpdate = updateAction(st.i(3));
        // Column pairs are read in keyno order, so fcols[x] always references rcols[x]. A
        // constraint with no column rows yields no rule.
        Stmt cols(m_s.db(), QStringLiteral("SELECT fc.name, rc.name, f.fkey, f.rkey FROM sysforeignkeys f INNER JOIN "
                                           "syscolumns fc ON fc.id = f.fkeyid AND fc.colid = f.fkey AND fc.number = 0 "
                                           "INNER JOIN syscolumns rc ON rc.id = f.rkeyid AND rc.colid = f.rkey AND "
                                           "rc.number = 0 WHERE f.constid = ? ORDER BY f.keyno"));
        cols.bind(1, r.constid);
        while (cols.step()) {
            r.fcols << cols.text(0);
            r.rcols << cols.text(1);
            r.fcolids << cols.i(2);
            r.rcolids << cols.i(3);
        }
        if (!r.fcols.isEmpty())
            rules << r;
    }
    return rules;
}

std::unique_ptr<KeyWatch> Executor::watchKeys(const ObjInfo &table, TriggerEvent ev, const QSet<int> &changed) {
    // Only user tables (xtype U) are watched; anything else gets no watch and so no referential
    // actions.
    if (table.xtype != u"U")
        return nullptr;
    // For a DELETE every referencing key is kept, NO ACTION included, because
    // applyReferentialActions checks those keys after the actions run.
    QVector<ReferenceRule> rules = referenceRules(table.id);
    if (ev == TriggerEvent::Update) {
        // only keys whose referenced columns the UPDATE sets, and only those that act
        rules.removeIf([&](const ReferenceRule &r) {
            bool touched = false;
            for (int c : r.rcolids)
                touched = touched || changed.contains(c);
            return !touched || r.onUpdate == kNoAction;
        });
    }
    // No watch is created when no rule is left, and callers then skip the actions entirely.
    if (rules.isEmpty())
        return nullptr;
    auto w = std::make_unique<KeyWatch>();
    w->db = m_s.db();
    w->tableId = table.id;
    w->event = ev;
    w->rules = rules;
    // keyCols is the union of all referenced columns in first-seen order. Each entry x gets a pair
    // of temp columns, o<x> for the old value and n<x> for the new one.
    for (const ReferenceRule &r : rules)
        for (const QString &c : r.rcols)
            if (!w->keyCols.contains(c))
                w->keyCols << c;
    // The serial comes from a counter shared through m_s. Nested watches created by cascades, and
    // row tables, therefore get distinct names.
    const int serial = ++m_s.m_localSerial;
    w->keys = QStringLiteral("qbl_keys_%1").arg(serial);
    w->tables << w->keys;
    QStringList defs, olds, news, differ;
    for (int x = 0; x < w->keyCols.size(); ++x) {
        const QString c = quoteId(w->keyCols[x]);
        defs << QStringLiteral("o%1").arg(x) << QStringLiteral("n%1").arg(x);
        olds << QStringLiteral("OLD.") + c;
        // A DELETE has no NEW row, so every new-value column is captured as NULL.
        news << (ev == TriggerEvent::Update ? QStringLiteral("NEW.") + c : QStringLiteral("NULL"));
        differ << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c);
    }
    QStringList values;
    // Interleaves the values as old0,new0,old1,new1 to match the column order o0,n0,o1,n1 in defs.
    for (int x = 0; x < olds.size(); ++x)
        values << olds[x] << news[x];
    execSql(m_s.db(), QStringLiteral("CREATE TEMP TABLE %1 (%2)").arg(quoteId(w->keys), defs.join(u',')));
    w->capture = QStringLiteral("qbl_keycapture_%1").arg(serial);
    // The trigger inserts one key-table row per changed row of the statement's table. For UPDATE
    // the WHEN clause skips rows where no watched column differs; IS NOT treats two NULLs as
    // equal.
    execSql(m_s.db(),
            QStringLiteral("CREATE TEMP TRIGGER %1 AFTER %2 ON main.%3 %4BEGIN INSERT INTO %5 VALUES(%6); END")
                .arg(quoteId(w->capture),
                     ev == TriggerEvent::Update ? QStringLiteral("UPDATE") : QStringLiteral("DELETE"),
                     quoteId(sqliteObjectName(table.id)),
                     ev == TriggerEvent::Update ? QStringLiteral("WHEN ") + differ.join(QStringLiteral(" OR ")) + u' '
                                                : QString(),
                     quoteId(w->keys), values.join(u',')));
    return w;
}

// Registers the AFTER triggers a referential action on child fires (after the statement's own).
PendingTriggers *Executor::cascadeTriggers(const ObjInfo &child, TriggerEvent ev, const QStringList &columns, int tok) {
    // Returns null when the child has no triggers for the event, so callers then skip recording
    // affected.
    std::unique_ptr<PendingTriggers> p = prepareTriggers(child, ev, tok, tok);
    if (p->triggers.isEmpty())
        return nullptr;
    // The column names are lowercased before being stored in updated.
    for (const QString &c : columns)
        p->updated << c.toLower();
    // m_cascadeTrig owns the object; the returned raw pointer stays valid because the unique_ptr
    // keeps the object in place even if the vector grows.
    m_cascadeTrig.push_back(std::move(p));
    return m_cascadeTrig.back().get();
}

void Executor::applyReferentialActions(KeyWatch &w, int tok) {
    // the statement is done: what it removed or changed is all captured
    execSql(m_s.db(), QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(quoteId(w.capture)));
    // Clearing capture keeps the destructor from dropping the trigger a second time. Dropping it
    // before any action runs also fixes the captured set: when the child is the table itself, the
    // action's own changes would otherwise add rows to the key table.
    w.capture.clear();
    const bool deleting = w.event == TriggerEvent::Delete;
    for (const ReferenceRule &r : w.rules) {
        const int action = deleting ? r.onDelete : r.onUpdate;
        const auto child = cat().objectById(r.childId);
        // Rules whose child table no longer exists, or whose action is NO ACTION, take no action
        // here.
        if (!child || action == kNoAction)
            continue;
        QString changedOnly; // an UPDATE acts only on the keys whose own columns changed
        if (!deleting) {
            // Several keys can share one capture, so a captured row may come from a change to
            // another key's columns only. This condition keeps only rows where one of this rule's
            // referenced columns changed.
            QStringList differ;
            for (const QString &c : r.rcols)
                differ << QStringLiteral("k.o%1 IS NOT k.n%1").arg(w.keyCols.indexOf(c));
            changedOnly = QStringLiteral(" AND (%1)").arg(differ.join(QStringLiteral(" OR ")));
        }
        if (action == kCascade && deleting) {
            // The child's watch and its triggers are set up before the DELETE, so the child rows
            // it removes are captured in turn. The recursion below then handles the next level.
            std::unique_ptr<KeyWatch> next = watchKeys(*child, TriggerEvent::Delete, {});
            PendingTriggers *fired = cascadeTriggers(*child, TriggerEvent::Delete, {}, tok);
            Stmt del(m_s.db(), QStringLiteral("DELETE FROM main.%1 AS c WHERE EXISTS (SELECT 1 FROM temp.%2 AS k "
                                              "WHERE %3)")
                                   .arg(quoteId(sqliteObjectName(child->id)), quoteId(w.keys), matchOld(r, w.keyCols)));
            del.step();
            if (del.rc() != SQLITE_DONE) {
                const Error er = mapSqliteError(m_s.db(), del.rc(), dbName());
                fail(er.number, er.message, tok);
            }
            // sqlite3_changes gives the number of child rows this DELETE removed, which becomes
            // the affected count seen by the child's triggers.
            if (fired)
                fired->affected = sqlite3_changes(m_s.db());
            if (next)
                applyReferentialActions(*next, tok);
            continue;
        }
        // Every other action (UPDATE CASCADE, SET NULL, SET DEFAULT) rewrites the referencing
        // columns.
        setReferencingColumns(r, *child, w, action, changedOnly, tok);
    }
    if (!deleting)
        return; // an UPDATE's NO ACTION keys are checked with its other constraints (checkUpdatedRows)
    // The NO ACTION check on DELETE runs after all the cascades. A child row still holding a
    // deleted key fails, naming the first referencing column; rows a cascade already removed no
    // longer count.
    for (const ReferenceRule &r : w.rules) {
        if (r.onDelete != kNoAction)
            continue;
        Stmt left(m_s.db(), QStringLiteral("SELECT 1 FROM main.%1 AS c WHERE EXISTS (SELECT 1 FROM temp.%2 AS k WHERE "
                                           "%3) LIMIT 1")
                                .arg(quoteId(sqliteObjectName(r.childId)), quoteId(w.keys), matchOld(r, w.keyCols)));
        if (!left.step())
            continue;
        const auto child = cat().objectById(r.childId);
        // The child name is schema-qualified in V9 mode, and empty if the child is gone.
        const QString childName =
            child ? (isV9(m_s.mode()) ? cat().schemaName(child->uid) + u'.' + child->name : child->name) : QString();
        fail(Msg::ColumnConstraintConflict,
             {QStringLiteral("DELETE"), QStringLiteral("REFERENCE"), r.name, dbName(), childName, r.fcols.first()}, tok);
    }
}

// ON UPDATE CASCADE (the new key), SET NULL and SET DEFAULT: the referencing columns of the rows
// that hold a captured old key take their new values; the referencing table's own actions and
// constraints follow as after an UPDATE of those columns.
void Executor::setReferencingColumns(const ReferenceRule &r, const ObjInfo &child, KeyWatch &w, int action,
                                     const QString &changedOnly, int tok) {
    const QVector<ColInfo> cols = cat().columns(child.id);
    QStringList values;
    QVector<QVariant> binds;
    // Builds one value per referencing column. CASCADE takes the captured new key k.n<idx>. SET
    // NULL binds NULL. SET DEFAULT binds the column's default, converted to the column type, or
    // NULL when the column has none. Binds are numbered ?1, ?2 in order.
    for (int x = 0; x < r.fcols.size(); ++x) {
        if (action == kCascade) {
            values << QStringLiteral("k.n%1").arg(w.keyCols.indexOf(r.rcols[x]));
            continue;
        }
        QVariant v;
        if (action == kSetDefault)
            for (const ColInfo &c : cols)
                if (c.colid == r.fcolids[x] && c.cdefault) {
                    v = evalDefault(c.cdefault, tok);
                    Error ce;
                    if (!v.isNull() && !convertForColumn(c.type, v, ce, c.name, isV9(m_s.mode())))
                        fail(ce, tok);
                }
        binds << v;
        values << QStringLiteral("?%1").arg(binds.size());
    }
    QStringList items, sets;
    // Each value is named v<x> in the snapshot, and the SET list reads it back as r.v<x> for the
    // matching referencing column.
    for (int x = 0; x < values.size(); ++x) {
        items << values[x] + QStringLiteral(" AS v%1").arg(x);
        sets << QStringLiteral("%1 = r.v%2").arg(quoteId(r.fcols[x])).arg(x);
    }
    // the rows and their new values first, so that keys trading places do not meet half-way
    const QString rows = QStringLiteral("qbl_rows_%1").arg(++m_s.m_localSerial);
    // Recording the table on the parent watch makes the watch's destructor drop it.
    w.tables << rows;
    // Joins each child row to the captured key it holds, keeping the rowid and the new values.
    Stmt pick = preparedWithBinds(
        QStringLiteral("CREATE TEMP TABLE %1 AS SELECT c.rowid AS rid, %2 FROM main.%3 AS c, temp.%4 AS k WHERE %5%6")
            .arg(quoteId(rows), items.join(QStringLiteral(", ")), quoteId(sqliteObjectName(child.id)), quoteId(w.keys),
                 matchOld(r, w.keyCols), changedOnly),
        binds, tok);
    pick.step();
    // Watching the child for UPDATE of exactly its referencing columns lets keys that reference
    // those columns act in turn, level by level.
    QSet<int> changed(r.fcolids.begin(), r.fcolids.end());
    std::unique_ptr<KeyWatch> next = watchKeys(child, TriggerEvent::Update, changed);
    PendingTriggers *fired = cascadeTriggers(child, TriggerEvent::Update, r.fcols, tok);
    // The join on rowid applies the snapshot values, so later steps of the same UPDATE cannot see
    // values it has already written.
    Stmt up(m_s.db(), QStringLiteral("UPDATE main.%1 AS c SET %2 FROM temp.%3 AS r WHERE c.rowid = r.rid")
                          .arg(quoteId(sqliteObjectName(child.id)), sets.join(QStringLiteral(", ")), quoteId(rows)));
    up.step();
    if (up.rc() != SQLITE_DONE) {
        // For a NOT NULL violation the column name is the last dot-separated part of SQLite's
        // message, and the table is qualified as database.schema.name.
        if (up.rc() == SQLITE_CONSTRAINT_NOTNULL)
            fail(Msg::NullNotAllowed,
             {QString::fromUtf8(sqlite3_errmsg(m_s.db())).section(u'.', -1),
              dbName() + u'.' + cat().schemaName(child.uid) + u'.' + child.name, QStringLiteral("UPDATE")},
             tok);
        // Masking with 0xff reduces an extended result code to its primary code, so any other
        // constraint code goes to uniqueViolation.
        if ((up.rc() & 0xff) == SQLITE_CONSTRAINT)
            uniqueViolation(child, tok);
        const Error er = mapSqliteError(m_s.db(), up.rc(), dbName());
        fail(er.number, er.message, tok);
    }
    const qint64 n = sqlite3_changes(m_s.db());
    if (fired)
        fired->affected = n;
    if (next)
        applyReferentialActions(*next, tok);
    // The child's constraints are checked only when some row actually changed, using the same set
    // of changed column ids.
    if (n > 0)
        checkUpdatedRows(child, changed, tok);
}

void Executor::checkReferentialActions(const ObjInfo &table, qint64 parentId, const ConstraintDef &c,
                                       const QVector<ColInfo> &cols) {
    // SET NULL for either event requires every referencing column to be nullable; column names
    // match case-insensitively. Otherwise the constraint fails with error 1761.
    if (c.onDelete == kSetNull || c.onUpdate == kSetNull)
        for (const QString &n : c.cols)
            for (const ColInfo &col : cols)
                if (col.name.compare(n, Qt::CaseInsensitive) == 0 && !col.nullable)
                    fail(1761,
                         QStringLiteral("Cannot create the foreign key \"%1\" with the SET NULL referential action, "
                                        "because one or more referencing columns are not nullable.")
                             .arg(c.name),
                         c.tok);
    // the actions of one DELETE or UPDATE must form a tree: no table reached twice, no cycle
    const auto refused = [&](bool deleting) {
        // Edges run from a referenced table to a referencing table. The graph starts with the new
        // constraint's edge and adds every existing reference whose action for this event is not
        // NO ACTION.
        QMultiHash<qint64, qint64> edges{{parentId, table.id}};
        Stmt st(m_s.db(), QStringLiteral("SELECT r.rkeyid, r.fkeyid, o.status FROM sysreferences r INNER JOIN "
                                         "sysobjects o ON o.id = r.constid"));
        while (st.step())
            if ((deleting ? deleteAction(st.i(2)) : updateAction(st.i(2))) != kNoAction)
                edges.insert(st.i64(0), st.i64(1));
        // Depth-first search from each referenced table: reaching a table already seen means a
        // second path or a cycle. With A->B, A->C and B->C, A marks B and C, then B reaches C
        // again and the search refuses. A self-reference A->A is refused at once.
        for (qint64 root : edges.uniqueKeys()) {
            QSet<qint64> seen{root};
            QVector<qint64> todo{root};
            while (!todo.isEmpty()) {
                const qint64 at = todo.takeLast();
                for (auto it = edges.constFind(at); it != edges.constEnd() && it.key() == at; ++it) {
                    if (seen.contains(it.value()))
                        return true;
                    seen.insert(it.value());
                    todo << it.value();
                }
            }
        }
        return false;
    };
    // The graph is checked only for an event whose action on the new constraint is not NO ACTION.
    if ((c.onDelete != kNoAction && refused(true)) || (c.onUpdate != kNoAction && refused(false)))
        fail(1785,
             QStringLiteral("Introducing FOREIGN KEY constraint '%1' on table '%2' may cause cycles or multiple "
                            "cascade paths. Specify ON DELETE NO ACTION or ON UPDATE NO ACTION, or modify other "
                            "FOREIGN KEY constraints.")
                 .arg(c.name, table.name),
             c.tok);
    if (c.onDelete == kNoAction && c.onUpdate == kNoAction)
        return;
    Stmt trig(m_s.db(), QStringLiteral("SELECT id FROM sysobjects WHERE parent_obj = ? AND xtype = 'TR'"));
    trig.bind(1, table.id);
    while (trig.step()) {
        const auto o = cat().objectById(trig.i64(0));
        // Triggers without the INSTEAD OF property are skipped. value_or(0) treats a missing
        // property as false.
        if (!o || moduleProperty(m_s, *o, QStringLiteral("execisinsteadoftrigger")).value_or(0) == 0)
            continue;
        const bool onDelete = moduleProperty(m_s, *o, QStringLiteral("execisdeletetrigger")).value_or(0) != 0;
        const bool onUpdate = moduleProperty(m_s, *o, QStringLiteral("execisupdatetrigger")).value_or(0) != 0;
        // Error 1787 is raised only when an INSTEAD OF trigger's event has an acting (not NO
        // ACTION) referential action.
        if ((onDelete && c.onDelete != kNoAction) || (onUpdate && c.onUpdate != kNoAction))
            fail(1787,
                 QStringLiteral("Cannot define foreign key constraint '%1' with cascaded DELETE or UPDATE on table "
                                "'%2' because the table has an INSTEAD OF DELETE or UPDATE TRIGGER defined on it.")
                     .arg(c.name, table.name),
                 c.tok);
    }
}

} // namespace qbl::engine
