// ALTER DATABASE and ALTER TABLE: the action an ALTER TABLE takes (ADD, DROP, ALTER COLUMN, CHECK
// or NOCHECK CONSTRAINT, ENABLE or DISABLE TRIGGER) is read into its record, then applied. 2005's
// DISABLE and ENABLE TRIGGER ... ON statement sets what ALTER TABLE ... DISABLE TRIGGER sets.
// ALTER PROCEDURE, FUNCTION, TRIGGER and VIEW are made anew as CREATE makes them (DdlModule.cpp).

#include "engine/internal/DdlStatements.h"
#include "engine/internal/EngineImpl.h"
#include "engine/internal/Executor.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

int DdlStatements::alter(int i, int e) {
    int k = i + 1;
    if (t(k).is("PROC") || t(k).is("PROCEDURE") || t(k).is("VIEW") || t(k).is("FUNCTION") || t(k).is("TRIGGER"))
        return createModule(k, e, true);
    const int end = m_x.stmtEnd(i, e);
    if (accept(k, "DATABASE")) {
        alterDatabase(i, k);
        return end;
    }
    const AlterTableStatement st = parseAlterTable(i, end);
    const AlterAction &action = st.action;
    k = st.nameTok;
    if (LocalTable *lt = m_x.localTarget(k, end)) {
        m_x.alterLocalTable(*lt, action, i);
        return end;
    }
    const ObjInfo table = m_x.resolveTable(st.parts, st.nameTok);
    switch (action.kind) {
    case AlterAction::Kind::CheckConstraints:
        checkConstraints(table, action);
        break;
    case AlterAction::Kind::EnableTriggers:
        enableTriggers(table, action);
        break;
    case AlterAction::Kind::Add:
        addToTable(table, action);
        break;
    case AlterAction::Kind::Drop:
        for (int n = 0; n < action.names.size(); ++n) {
            if (action.columns[n])
                dropColumn(table, action.names[n], action.toks[n]);
            else
                dropConstraint(table, action.names[n], action.toks[n]);
        }
        break;
    case AlterAction::Kind::AlterColumn:
        alterColumn(table, action, i);
        break;
    }
    return end;
}

AlterTableStatement DdlStatements::parseAlterTable(int i, int end) {
    int k = i + 1;
    if (isV9(m_s.mode()) && (t(k).is("INDEX") || t(k).is("SCHEMA") || t(k).is("USER")))
        unsupported(QStringLiteral("ALTER ") + t(k).text.toUpper(), i); // 2005's, not run here
    if (!accept(k, "TABLE")) {
        if (t(k).isIdent() && !isReservedWord(t(k).text))
            fail(Msg::UnknownObjectType, {t(k).text}, k);
        syntaxError(k);
    }
    AlterTableStatement st;
    st.nameTok = k;
    if (t(k).kind == Token::Variable)
        st.parts << t(k++).text; // a table variable: refused, or altered as a #temporary table is
    else
        st.parts = readName(k, end);
    st.action = parseAlterAction(k, end);
    return st;
}

int DdlStatements::alterDatabaseOption(int k) const {
    if (!t(k).isIdent())
        syntaxError(k);
    ++k;
    if (t(k).is("ADD") || t(k).is("REMOVE") || t(k).is("MODIFY") || t(k).is("COLLATE"))
        unsupported(QStringLiteral("ALTER DATABASE ... ") + t(k).text.toUpper(), k);
    expect(k, "SET");
    if (!t(k).isIdent())
        syntaxError(k);
    return k;
}

// ALTER DATABASE name SET option, k at the name: OFFLINE and ONLINE take effect, the other options
// the server knows are accepted and change nothing.
void DdlStatements::alterDatabase(int i, int k) {
    const QString name = t(k).text;
    k = alterDatabaseOption(k);
    const bool offline = t(k).is("OFFLINE");
    if (offline || t(k).is("ONLINE")) {
        Error err;
        if (!setDatabaseOffline(m_s, name, offline, err))
            fail(err.number, err.message, i);
        return;
    }
    static const WordList settings = {"SINGLE_USER",
                                      "MULTI_USER",
                                      "RESTRICTED_USER",
                                      "RECOVERY",
                                      "AUTO_CLOSE",
                                      "AUTO_SHRINK",
                                      "AUTO_CREATE_STATISTICS",
                                      "AUTO_UPDATE_STATISTICS",
                                      "AUTO_UPDATE_STATISTICS_ASYNC",
                                      "ANSI_NULLS",
                                      "ANSI_NULL_DEFAULT",
                                      "ANSI_PADDING",
                                      "ANSI_WARNINGS",
                                      "ARITHABORT",
                                      "CONCAT_NULL_YIELDS_NULL",
                                      "NUMERIC_ROUNDABORT",
                                      "QUOTED_IDENTIFIER",
                                      "RECURSIVE_TRIGGERS",
                                      "TORN_PAGE_DETECTION",
                                      "PAGE_VERIFY",
                                      "CURSOR_CLOSE_ON_COMMIT",
                                      "CURSOR_DEFAULT",
                                      "ALLOW_SNAPSHOT_ISOLATION",
                                      "READ_COMMITTED_SNAPSHOT",
                                      "DB_CHAINING",
                                      "TRUSTWORTHY",
                                      "PARAMETERIZATION",
                                      "DATE_CORRELATION_OPTIMIZATION",
                                      "SUPPLEMENTAL_LOGGING",
                                      "DISABLE_BROKER",
                                      "ENABLE_BROKER"};
    if (!settings.contains(t(k).text))
        unsupported(QStringLiteral("ALTER DATABASE ... SET ") + t(k).text.toUpper(), k);
}

AlterAction DdlStatements::parseAlterAction(int k, int end) {
    AlterAction a;
    if (accept(k, "WITH")) {
        if (accept(k, "NOCHECK")) {
            a.noCheck = true;
        } else {
            expect(k, "CHECK");
            a.withCheck = true;
        }
    }
    using Kind = AlterAction::Kind;
    if (t(k).is("CHECK") || t(k).is("NOCHECK") || t(k).is("ENABLE") || t(k).is("DISABLE")) {
        // CHECK | NOCHECK CONSTRAINT, ENABLE | DISABLE TRIGGER { ALL | name, ... }
        const bool constraints = t(k).is("CHECK") || t(k).is("NOCHECK");
        a.kind = constraints ? Kind::CheckConstraints : Kind::EnableTriggers;
        a.disable = t(k).is("NOCHECK") || t(k).is("DISABLE");
        ++k;
        expect(k, constraints ? "CONSTRAINT" : "TRIGGER");
        a.tok = k;
        a.names = nameList(k, end, a.toks);
        a.all = a.names.size() == 1 && t(k).is("ALL");
    } else if (accept(k, "ADD")) {
        a.kind = Kind::Add;
        a.tok = k;
        a.additions = readAdditions(k, end, a.noCheck);
    } else if (accept(k, "DROP")) {
        a.kind = Kind::Drop;
        readDropList(a, k, end);
    } else if (accept(k, "ALTER")) {
        expect(k, "COLUMN");
        a.kind = Kind::AlterColumn;
        a.tok = k;
        if (!t(k).isIdent())
            syntaxError(k);
        a.names << t(k).text;
        a.change = parseColumnChange(k + 1, end);
    } else {
        syntaxError(k);
    }
    return a;
}

QStringList DdlStatements::nameList(int b, int end, QVector<int> &toks) const {
    QStringList names;
    for (auto [nb, ne] : splitTop(b, end)) {
        if (ne == nb || !t(nb).isIdent())
            syntaxError(nb);
        if (ne != nb + 1)
            syntaxError(nb + 1);
        names << t(nb).text;
        toks << nb;
    }
    return names;
}

// { [CONSTRAINT] name | COLUMN name } [, ...]: a name without its word is of the kind the name
// before it is (the first: a constraint).
void DdlStatements::readDropList(AlterAction &a, int k, int end) const {
    a.tok = k;
    bool column = false;
    for (auto [b, ee] : splitTop(k, end)) {
        int x = b;
        const bool constraintWord = accept(x, "CONSTRAINT");
        if (!constraintWord && accept(x, "COLUMN"))
            column = true;
        else if (constraintWord)
            column = false;
        if (x == ee || !t(x).isIdent())
            syntaxError(x);
        if (x + 1 != ee)
            syntaxError(x + 1);
        a.names << t(x).text;
        a.toks << x;
        a.columns << column;
        a.constraintWords << constraintWord;
    }
    a.tok = a.toks.first();
}

QVector<TableAddition> DdlStatements::readAdditions(int b, int end, bool noCheck) {
    QVector<TableAddition> additions;
    for (auto [db, de] : splitTop(b, end)) {
        TableAddition add;
        int x = db;
        if (isConstraintStart(t(x))) {
            ConstraintDef cd;
            parseConstraint(x, de, cd);
            cd.noCheck = noCheck;
            add.cons << cd;
        } else {
            add.column = true;
            parseColumnDef(x, de, add.def, add.cons);
        }
        if (x != de)
            syntaxError(x);
        add.end = x;
        additions << add;
    }
    return additions;
}

// [WITH CHECK | WITH NOCHECK] CHECK | NOCHECK CONSTRAINT ALL | name: a disabled foreign key or
// CHECK is not checked, and no longer trusted; CHECK enables it again, trusted again only WITH
// CHECK, after the rows there were checked against it.
void DdlStatements::checkConstraints(const ObjInfo &table, const AlterAction &a) {
    struct Named {
        qint64 id;
        QString name, xtype;
    };
    QVector<Named> found;
    for (int n = 0; n < (a.all ? 1 : a.names.size()); ++n) {
        Stmt list(m_s.db(), QStringLiteral("SELECT id, name, xtype FROM sysobjects WHERE parent_obj = ? AND "
                                           "xtype IN ('F','C')%1 ORDER BY id")
                                .arg(a.all ? QString() : QStringLiteral(" AND name = ?")));
        list.bind(1, table.id);
        if (!a.all)
            list.bind(2, a.names[n]);
        const qsizetype before = found.size();
        while (list.step())
            found.push_back({list.i64(0), list.text(1), list.text(2).trimmed()});
        if (!a.all && found.size() == before)
            fail(4917, QStringLiteral("Constraint '%1' does not exist.").arg(a.names[n]), a.toks[n]);
    }
    const int set = a.disable ? kStatusConstraintDisabled | kStatusConstraintNotTrusted : 0;
    const int cleared = a.disable ? 0 : kStatusConstraintDisabled | (a.withCheck ? kStatusConstraintNotTrusted : 0);
    for (const Named &c : found) {
        if (!a.disable && a.withCheck)
            checkRowsAgainst(table, c.id, c.xtype, c.name, a.tok);
        Stmt st(m_s.db(), QStringLiteral("UPDATE sysobjects SET status = (status & ~?1) | ?2 WHERE id = ?3"));
        st.bind(1, cleared).bind(2, set).bind(3, c.id);
        st.step();
    }
}

void DdlStatements::checkRowsAgainst(const ObjInfo &table, qint64 constraintId, const QString &xtype,
                                     const QString &name, int tok) {
    if (xtype != u"F") {
        checkRowsAgainstCheck(table, constraintId, name, tok);
        return;
    }
    Stmt ref(m_s.db(), QStringLiteral("SELECT rkeyid, keycnt FROM sysreferences WHERE constid = ?"));
    ref.bind(1, constraintId);
    if (!ref.step())
        return;
    const std::optional<ObjInfo> referenced = cat().objectById(ref.i64(0));
    if (!referenced)
        return;
    const QVector<ColInfo> cols = cat().columns(table.id);
    const QVector<ColInfo> rcols = referenced->id == table.id ? cols : cat().columns(referenced->id);
    const auto nameOf = [](const QVector<ColInfo> &in, int colid) {
        for (const ColInfo &c : in)
            if (c.colid == colid)
                return c.name;
        return QString();
    };
    ConstraintDef c;
    c.name = name;
    for (int k = 1; k <= ref.i(1); ++k) {
        Stmt key(m_s.db(), QStringLiteral("SELECT fkey%1, rkey%1 FROM sysreferences WHERE constid = ?").arg(k));
        key.bind(1, constraintId);
        if (!key.step())
            return;
        c.cols << nameOf(cols, key.i(0));
        c.refCols << nameOf(rcols, key.i(1));
    }
    checkReferencingRows(table, *referenced, c, tok);
}

void DdlStatements::checkRowsAgainstCheck(const ObjInfo &table, qint64 constraintId, const QString &name, int tok) {
    Batch b;
    b.src = cat().text(constraintId);
    TokenizeError te;
    b.toks = tokenize(b.src, te);
    if (te.failed)
        return;
    Translator tr(m_s, b);
    tr.expr(0, int(b.toks.size()) - 1);
    Stmt chk(
        m_s.db(),
        QStringLiteral("SELECT 1 FROM %1 WHERE NOT (%2) LIMIT 1").arg(quoteId(sqliteObjectName(table.id)), tr.sql));
    for (int k = 0; k < tr.binds.size(); ++k)
        bindVariant(chk.get(), k + 1, tr.binds[k]);
    if (chk.step())
        fail(Msg::CheckConstraintConflict,
             {QStringLiteral("ALTER TABLE"), name, dbName(), isV9(m_s.mode()) ? m_x.qualifiedName(table) : table.name},
             tok);
}

// ENABLE | DISABLE TRIGGER ALL | name, ...: a disabled trigger does not fire (status 256).
void DdlStatements::enableTriggers(const ObjInfo &table, const AlterAction &a) {
    const bool all = a.all;
    for (const QString &n : all ? QStringList{QString()} : a.names) {
        Stmt st(m_s.db(), QStringLiteral("UPDATE sysobjects SET status = CASE WHEN ? THEN status | 256 ELSE "
                                         "status & ~256 END WHERE parent_obj = ? AND xtype = 'TR'%1")
                              .arg(all ? QString() : QStringLiteral(" AND name = ?")));
        st.bind(1, a.disable ? 1 : 0).bind(2, table.id);
        if (!all)
            st.bind(3, n);
        st.step();
        if (!all && sqlite3_changes(m_s.db()) == 0)
            fail(4920,
                 QStringLiteral("ALTER TABLE failed because trigger '%1' does not belong to table '%2'.")
                     .arg(n, table.name),
                 a.tok);
    }
}

// DISABLE | ENABLE TRIGGER { [schema.]name [, ...] | ALL } ON { object | DATABASE | ALL SERVER }:
// the triggers of a table or a view, as ALTER TABLE ... DISABLE TRIGGER sets them. Every name is
// found before any trigger changes: a name the object lacks, or an object not there, is 1088 as
// written. DDL triggers (ON DATABASE, ON ALL SERVER) are not kept.
TriggerToggle DdlStatements::parseTriggerToggle(int i, int end) const {
    TriggerToggle tt;
    tt.disable = t(i).is("DISABLE");
    int k = i + 1;
    expect(k, "TRIGGER");
    int on = k;
    while (on < end && !t(on).is("ON"))
        ++on;
    if (on == k || on >= end)
        syntaxError(on);
    int x = on + 1;
    if (t(x).is("DATABASE") || (t(x).is("ALL") && t(x + 1).is("SERVER")))
        unsupported(t(i).text.toUpper() + QStringLiteral(" TRIGGER ... ON ") +
                        (t(x).is("ALL") ? QStringLiteral("ALL SERVER") : QStringLiteral("DATABASE")),
                    x);
    tt.objectTok = x;
    tt.object = readName(x, end);
    if (x != end)
        syntaxError(x);
    tt.all = on == k + 1 && t(k).is("ALL");
    if (tt.all)
        return tt;
    for (auto [nb, ne] : splitTop(k, on)) { // [schema.]name: a trigger is in its object's schema
        int n = nb;
        DropItem trigger;
        trigger.tok = nb;
        trigger.parts = readName(n, ne);
        if (n != ne || trigger.parts.size() > 2)
            syntaxError(n);
        tt.triggers << trigger;
    }
    return tt;
}

int DdlStatements::toggleTriggers(int i, int e) {
    const int end = m_x.stmtEnd(i, e);
    const TriggerToggle tt = parseTriggerToggle(i, end);
    QString prefix;
    const std::optional<ObjInfo> parent = m_s.resolveObject(tt.object, &prefix);
    if (!prefix.isEmpty())
        unsupported(tt.object.join(u'.'), tt.objectTok);
    if (!parent || !(parent->xtype == u"U" || parent->xtype == u"V"))
        fail(Msg::ObjectNotFoundOrDenied, {tt.object.join(u'.')}, tt.objectTok);
    const QVector<qint64> ids = tt.all ? triggersOf(*parent) : namedTriggers(*parent, tt.triggers);
    for (qint64 id : ids) {
        Stmt st(m_s.db(), QStringLiteral("UPDATE sysobjects SET status = CASE WHEN ? THEN status | 256 ELSE "
                                         "status & ~256 END WHERE id = ?"));
        st.bind(1, tt.disable ? 1 : 0).bind(2, id);
        st.step();
    }
    return end;
}

QVector<qint64> DdlStatements::triggersOf(const ObjInfo &parent) {
    QVector<qint64> ids;
    Stmt st(m_s.db(), QStringLiteral("SELECT id FROM sysobjects WHERE parent_obj = ? AND xtype = 'TR'"));
    st.bind(1, parent.id);
    while (st.step())
        ids << st.i64(0);
    return ids;
}

QVector<qint64> DdlStatements::namedTriggers(const ObjInfo &parent, const QVector<DropItem> &triggers) {
    QVector<qint64> ids;
    for (const DropItem &trigger : triggers) {
        const QStringList &parts = trigger.parts;
        Stmt st(m_s.db(), QStringLiteral("SELECT id, uid FROM sysobjects WHERE parent_obj = ? AND xtype = 'TR' AND "
                                         "name = ?"));
        st.bind(1, parent.id).bind(2, parts.last());
        const bool found = st.step() && (parts.size() == 1 || parts.first().isEmpty() ||
                                         cat().schemaId(parts.first()) == std::optional<int>(st.i(1)));
        if (!found)
            fail(Msg::ObjectNotFoundOrDenied, {parts.join(u'.')}, trigger.tok);
        ids << st.i64(0);
    }
    return ids;
}

// ADD column and constraint definitions: each column is added in turn; the constraints (the
// table's and the new columns') are added after the last column.
void DdlStatements::addToTable(const ObjInfo &table, const AlterAction &a) {
    int colid = 0;
    {
        Stmt st(m_s.db(), QStringLiteral("SELECT COALESCE(MAX(colid), 0) FROM syscolumns WHERE id = ? AND number = 0"));
        st.bind(1, table.id);
        st.step();
        colid = st.i(0);
    }
    bool rebuild = false;
    QVector<ConstraintDef> later;
    for (TableAddition add : a.additions) {
        if (add.column)
            rebuild = addTableColumn(table, add.def, ++colid, add.end);
        later << add.cons;
    }
    if (rebuild)
        rebuildTable(table.id);
    for (ConstraintDef &c : later)
        addConstraint(table, c, c.tok);
    cat().refreshIndexRows(table.id);
}

// Adds column cd to the table as column colid (tok: after its definition). A column with a default
// added to a table with rows is filled at once (the table rebuilt); true when the table still
// needs its rebuild.
bool DdlStatements::addTableColumn(const ObjInfo &table, ColumnDef &cd, int colid, int tok) {
    if (!cd.computed.isEmpty())
        typeComputedColumn(cd, cat().columns(table.id));
    Stmt cnt(m_s.db(), QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoteId(sqliteObjectName(table.id))));
    const bool hasRows = cnt.step();
    cnt.finalize();
    if (!cd.nullable && cd.defaultRaw.isEmpty() && !cd.identity && hasRows)
        fail(Msg::AddedColumnNeedsDefault, {cd.name, table.name}, tok);
    if (cd.identity && hasRows)
        unsupported(QStringLiteral("IDENTITY"), tok);
    addColumn(table, cd, colid);
    if (cd.defaultRaw.isEmpty() || !hasRows)
        return true;
    rebuildTable(table.id);
    const QVariant dv = m_x.evalDefault(cat().columns(table.id).last().cdefault, tok);
    if (!cd.nullable) {
        Stmt up(m_s.db(),
                QStringLiteral("UPDATE %1 SET %2 = ?").arg(quoteId(sqliteObjectName(table.id)), quoteId(cd.name)));
        bindVariant(up.get(), 1, dv);
        up.step();
    }
    return false;
}

// DROP COLUMN: refused (5074) while a default, key, index or foreign key depends on the column.
void DdlStatements::dropColumn(const ObjInfo &table, const QString &col, int tok) {
    const ColInfo c = alteredColumn(table, col, "DROP", tok);
    Stmt dep(m_s.db(), QStringLiteral("SELECT o.name FROM sysobjects o WHERE o.parent_obj = ? AND ((o.xtype = "
                                      "'D' AND o.id = ?) OR o.id IN "
                                      "(SELECT constid FROM sysreferences WHERE (fkeyid = ? AND (fkey1 = ? OR "
                                      "fkey2 = ?)) OR (rkeyid = ? AND (rkey1 = ? OR rkey2 = ?))) "
                                      "OR o.name IN (SELECT i.name FROM sysindexes i INNER JOIN sysindexkeys k "
                                      "ON k.id = i.id AND k.indid = i.indid WHERE i.id = ? AND k.colid = ?))"));
    dep.bind(1, table.id)
        .bind(2, c.cdefault)
        .bind(3, table.id)
        .bind(4, c.colid)
        .bind(5, c.colid)
        .bind(6, table.id)
        .bind(7, c.colid)
        .bind(8, c.colid)
        .bind(9, table.id)
        .bind(10, c.colid);
    if (dep.step())
        fail(5074, QStringLiteral("The object '%1' is dependent on column '%2'.").arg(dep.text(0), col), tok);
    Stmt del(m_s.db(), QStringLiteral("DELETE FROM syscolumns WHERE id = ? AND colid = ? AND number = 0"));
    del.bind(1, table.id).bind(2, c.colid);
    del.step();
    for (const char *keys : {"sysindexkeys", "qbl_index_columns"}) {
        Stmt di(m_s.db(), QStringLiteral("DELETE FROM %1 WHERE id = ? AND colid = ?").arg(QLatin1String(keys)));
        di.bind(1, table.id).bind(2, c.colid);
        di.step();
    }
    rebuildTable(table.id);
}

// DROP [CONSTRAINT] name: a key's index goes with it, unless a foreign key references the key (3725).
void DdlStatements::dropConstraint(const ObjInfo &table, const QString &cname, int tok) {
    Stmt st(m_s.db(), QStringLiteral("SELECT id, xtype FROM sysobjects WHERE parent_obj = ? AND name = ?"));
    st.bind(1, table.id).bind(2, cname);
    if (!st.step())
        fail(3728, QStringLiteral("'%1' is not a constraint.").arg(cname), tok);
    const qint64 cid = st.i64(0);
    const QString xt = st.text(1).trimmed();
    st.finalize(); // a rebuild of the table below needs no statement running
    if (xt == u"PK" || xt == u"UQ")
        dropKeyIndex(table, cname, tok);
    Error err;
    if (!cat().dropObject(cid, err))
        fail(err.number, err.message, tok);
    if (xt == u"PK")
        settleStorage(table.id); // the key's column takes duplicates again
    cat().refreshIndexRows(table.id);
}

void DdlStatements::dropKeyIndex(const ObjInfo &table, const QString &cname, int tok) {
    Stmt ref(m_s.db(),
             QStringLiteral("SELECT o.name FROM sysreferences r INNER JOIN sysobjects o ON o.id = r.constid "
                            "INNER JOIN sysindexes i "
                            "ON i.id = r.rkeyid AND i.indid = r.rkeyindid WHERE r.rkeyid = ? AND i.name = ?"));
    ref.bind(1, table.id).bind(2, cname);
    if (ref.step())
        fail(3725,
             QStringLiteral("The constraint '%1' is being referenced by table '%2', foreign key constraint '%3'.")
                 .arg(cname, table.name, ref.text(0)),
             tok);
    Stmt ix(m_s.db(), QStringLiteral("SELECT indid FROM sysindexes WHERE id = ? AND name = ?"));
    ix.bind(1, table.id).bind(2, cname);
    if (ix.step()) {
        const int indid = ix.i(0);
        ix.finalize();
        dropIndexRows(table.id, indid);
    }
}

// ALTER COLUMN name type [COLLATE c] [NULL | NOT NULL] (COLLATE also after them), k at the type.
ColumnChange DdlStatements::parseColumnChange(int k, int end) {
    ColumnChange change;
    change.type = m_x.readType(k, end, &change.xusertype);
    if (t(k).is("COLLATE"))
        change.collation = readCollation(k);
    if (t(k).is("NOT") && t(k + 1).is("NULL")) {
        change.nullable = false;
        change.nullGiven = true;
        k += 2;
    } else {
        change.nullGiven = accept(k, "NULL");
    }
    if (t(k).is("COLLATE") && change.collation.isEmpty())
        change.collation = readCollation(k);
    if (k != end)
        syntaxError(k);
    return change;
}

// ALTER COLUMN: the column takes its new type, nullability and collation (a character column
// without COLLATE takes the database's); NOT NULL over a NULL fails with 515 at tok (the statement).
void DdlStatements::alterColumn(const ObjInfo &table, const AlterAction &a, int tok) {
    const ColInfo c = alteredColumn(table, a.names.first(), "ALTER", a.tok + 1);
    const ColumnChange &change = a.change;
    const TypeDesc &td = change.type;
    const int xut = change.xusertype ? change.xusertype : td.xtype;
    Stmt up(m_s.db(), QStringLiteral("UPDATE syscolumns SET xtype = ?, xusertype = ?, length = ?, prec = ?, scale "
                                     "= ?, xprec = ?, xscale = ?, isnullable = ?, type = ?, usertype = ?, "
                                     "collation = ? WHERE id = ? AND colid = ? AND number = 0"));
    up.bind(1, td.xtype)
        .bind(2, xut)
        .bind(3, td.length)
        .bind(4, td.isMax ? -1 : td.prec)
        .bind(5, td.scale)
        .bind(6, td.isExactNumeric() || td.isInteger() ? td.prec : 0)
        .bind(7, td.scale)
        .bind(8, change.nullable ? 1 : 0)
        .bind(9, td.xtype)
        .bind(10, xut)
        .bind(12, table.id)
        .bind(13, c.colid);
    if (td.isChar())
        up.bind(11, change.collation.isEmpty() ? QString::fromLatin1(kDefaultCollation) : change.collation);
    else
        up.bindNull(11);
    up.step();
    if (!change.nullable) {
        Stmt nulls(m_s.db(), QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NULL LIMIT 1")
                                 .arg(quoteId(sqliteObjectName(table.id)), quoteId(c.name)));
        const bool anyNull = nulls.step();
        nulls.finalize();
        if (anyNull)
            fail(Msg::NullNotAllowed,
                 {c.name, dbName() + u'.' + cat().schemaName(table.uid) + u'.' + table.name, QStringLiteral("UPDATE")},
                 tok);
    }
    rebuildTable(table.id);
}

} // namespace qbl::engine
