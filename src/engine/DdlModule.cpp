// CREATE and ALTER of procedures, functions, triggers and views: the module's header is read into
// its record, its body's syntax checked, then the module is written to the catalog with its
// parameters, text and dependencies; a view also becomes an SQLite view, whose columns the catalog
// lists.

#include "engine/internal/DdlStatements.h"
#include "engine/internal/Executor.h"
#include "engine/internal/ExprType.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

int DdlStatements::createModule(int i, int e, bool alter) {
    const ModuleHeader h = parseModuleHeader(i, e, alter);
    checkModuleBody(h.xtype, h.name, h.rest, e);
    if (const auto table = h.xtype == u"TR" ? cat().objectById(h.parent) : std::nullopt)
        m_x.checkInsteadOfTrigger(*table, h.name, alter, h.nameTok);
    const qint64 id = alter ? alterModuleObject(h) : addModuleObject(h);
    // the module keeps the ANSI_NULLS and QUOTED_IDENTIFIER settings it is made under
    Stmt kept(m_s.db(), QStringLiteral("UPDATE sysobjects SET status = (status & ~?1) | ?2 WHERE id = ?3"));
    kept.bind(1, kStatusAnsiNulls | kStatusQuotedIdent).bind(2, m_s.moduleSettings()).bind(3, id);
    kept.step();
    writeParameters(id, h);
    Error err;
    if (!cat().setText(id, storedModuleText(i - 1, alter), err))
        fail(err.number, err.message, h.nameTok);
    recordDependencies(id, h.nameTok, e);
    if (h.xtype == u"V")
        createView(h, id, parseViewHead(h.rest, e));
    if (h.xtype == u"TR" && !alter) {
        Stmt up(m_s.db(),
                QStringLiteral(
                    "UPDATE sysobjects SET instrig = CASE WHEN instrig = 0 THEN ? ELSE instrig END WHERE id = ?"));
        up.bind(1, id).bind(2, h.parent);
        up.step();
    }
    return e;
}

QString DdlStatements::storedModuleText(int verbTok, bool alter) const {
    if (!alter)
        return m_b.src;
    // As the server keeps it: the module's text is the CREATE that makes it as it now is.
    const Token &verb = t(verbTok);
    return m_b.src.left(verb.pos) + QStringLiteral("CREATE") + m_b.src.mid(verb.end);
}

void DdlStatements::checkModuleBody(const QString &xtype, const QString &name, int k, int e) const {
    // the body of a procedure, function or trigger is parsed when it is made: its syntax errors
    // name the object; names it uses are resolved only when it runs
    if (xtype == u"V")
        return;
    int body = -1;
    if (xtype == u"TR") {
        for (int x = k; x < e && body < 0; ++x)
            if (t(x).is("FOR") || t(x).is("AFTER") || t(x).is("INSTEAD"))
                for (int y = x + 1; y < e && body < 0; ++y)
                    if (t(y).is("AS"))
                        body = y + 1;
    } else {
        int depth = 0;
        if (xtype != u"P") // a function (k after RETURNS): its body starts after the type, at AS or BEGIN
            while (k > 0 && !t(k - 1).is("RETURNS"))
                --k;
        for (int x = k; x < e && body < 0; ++x) {
            if (xtype != u"P" && depth == 0 && t(x).is("BEGIN")) {
                body = x;
                break;
            }
            if (t(x).isOp("("))
                ++depth;
            else if (t(x).isOp(")"))
                --depth;
            else if (depth == 0 && t(x).is("AS") && !t(x + 1).is("CALLER") && !t(x + 1).is("OWNER") &&
                     !t(x + 1).is("SELF") && !t(x + 1).isString() && !(x > 0 && t(x - 1).kind == Token::Variable))
                body = x + 1;
        }
    }
    if (body < 0 || body >= e)
        syntaxError(e);
    if (xtype == u"IF")
        return; // RETURN (SELECT ...): a query, checked when it is used
    Executor check(m_s, m_x.m_out, m_b, name);
    check.parseBatch(body, e);
}

void DdlStatements::checkFirstInBatch(int i) const {
    if (i == 0) // only comments may come before it
        return;
    const QString kind = t(i + 1).is("PROC") ? QStringLiteral("PROCEDURE") : t(i + 1).text.toUpper();
    fail(Msg::FirstInBatch, {t(i).text.toUpper() + u' ' + kind}, i);
}

// i at PROC/PROCEDURE/VIEW/FUNCTION/TRIGGER; the statement is the whole batch.
ModuleHeader DdlStatements::parseModuleHeader(int i, int e, bool alter) {
    ModuleHeader h;
    h.kindWord = t(i).text.toUpper();
    const QString verb = alter ? QStringLiteral("ALTER") : QStringLiteral("CREATE");
    const QString shownKind = h.kindWord == u"PROC" ? QStringLiteral("PROCEDURE") : h.kindWord;
    checkFirstInBatch(i - 1);
    int k = i + 1;
    h.nameTok = k;
    h.parts = readName(k, e);
    if (h.parts.size() > 2)
        fail(Msg::NoDatabasePrefix, {verb + u' ' + shownKind}, h.nameTok);
    h.name = h.parts.last();
    const bool procedure = h.kindWord == u"PROC" || h.kindWord == u"PROCEDURE";
    if (procedure && t(k).isOp(";"))
        k += 2; // numbered procedure group
    h.schema = m_x.resolveSchema(h.parts.size() == 2 ? h.parts[0] : QString(), h.nameTok);
    h.rest = k;
    if (procedure || h.kindWord == u"FUNCTION")
        parseRoutineHeader(h, e);
    else if (h.kindWord == u"VIEW")
        h.xtype = QStringLiteral("V");
    else if (h.kindWord == u"TRIGGER")
        parseTriggerHeader(h, e);
    else
        fail(Msg::UnknownObjectType, {t(i).text}, i);
    return h;
}

// A procedure's or function's parameters and a function's RETURNS, h.rest after the name (moved
// past the parameters).
void DdlStatements::parseRoutineHeader(ModuleHeader &h, int e) {
    const bool fn = h.kindWord == u"FUNCTION";
    int k = h.rest;
    int pb = k, pe = e;
    if (fn) {
        if (!t(k).isOp("("))
            syntaxError(k);
        pe = matchParen(k, e);
        pb = k + 1;
    } else {
        pe = procedureParametersEnd(k, e);
        if (pb < pe && t(pb).isOp("(") && matchParen(pb, pe) == pe - 1) {
            ++pb;
            --pe;
            k = pe + 1;
        } else {
            k = pe;
        }
    }
    if (pb < pe)
        for (auto [b, ee] : splitTop(pb, pe))
            h.params << parseParameter(b, ee);
    h.xtype = QStringLiteral("P");
    if (fn) {
        k = pe + 1;
        expect(k, "RETURNS");
        if (t(k).is("TABLE"))
            h.xtype = QStringLiteral("IF");
        else if (t(k).kind == Token::Variable && t(k + 1).is("TABLE"))
            h.xtype = QStringLiteral("TF");
        else
            h.xtype = QStringLiteral("FN");
    }
    h.rest = k;
    bool hasBody = false;
    for (int x = k; x < e && !hasBody; ++x)
        hasBody = t(x).is("AS") || (fn && t(x).is("BEGIN"));
    if (!hasBody)
        syntaxError(e);
}

// Where a procedure's parameters, from k, end: at its WITH, FOR REPLICATION or AS.
int DdlStatements::procedureParametersEnd(int k, int e) const {
    int depth = 0;
    int pe = k;
    for (; pe < e; ++pe) {
        if (t(pe).isOp("("))
            ++depth;
        else if (t(pe).isOp(")"))
            --depth;
        else if (depth == 0 && (t(pe).is("AS") || t(pe).is("WITH") || (t(pe).is("FOR") && t(pe + 1).is("REPLICATION"))))
            break;
    }
    return pe;
}

// @name [AS] type [VARYING] [= default] [OUT | OUTPUT] [READONLY], in [b, e).
ColumnDef DdlStatements::parseParameter(int b, int e) {
    int x = b;
    if (t(x).kind != Token::Variable)
        syntaxError(x);
    ColumnDef p;
    p.name = t(x).text;
    p.tok = x;
    ++x;
    accept(x, "AS");
    p.type = m_x.readType(x, e, &p.xusertype);
    accept(x, "VARYING");
    if (x < e && t(x).isOp("=")) {
        const int db = x + 1;
        x = db;
        if (t(x).isOp("-") || t(x).isOp("+"))
            ++x;
        ++x;
        p.defaultRaw = rawText(db, x);
    }
    if (accept(x, "OUT") || accept(x, "OUTPUT"))
        p.output = true;
    accept(x, "READONLY");
    if (x != e)
        syntaxError(x);
    return p;
}

// ON table FOR | AFTER | INSTEAD OF ..., h.rest at ON (moved past the table's name).
void DdlStatements::parseTriggerHeader(ModuleHeader &h, int e) {
    h.xtype = QStringLiteral("TR");
    int k = h.rest;
    expect(k, "ON");
    const int tt = k;
    const QStringList tparts = readName(k, e);
    QString pfx;
    auto to = m_s.resolveObject(tparts, &pfx);
    if (!to || !(to->xtype == u"U" || to->xtype == u"V") || !pfx.isEmpty())
        fail(Msg::InvalidObjectName, {tparts.join(u'.')}, tt);
    h.parent = to->id;
    if (h.parts.size() < 2 && isV9(m_s.mode()))
        h.schema = to->uid;
    h.rest = k;
    for (int x = k; x < e; ++x)
        if (t(x).is("FOR") || t(x).is("AFTER") || t(x).is("INSTEAD"))
            return;
    syntaxError(k);
}

// ALTER: the module of that name must be one of the kind; its parameters go, its dates and
// schema versions move on. Returns its id.
qint64 DdlStatements::alterModuleObject(const ModuleHeader &h) {
    const auto existing = cat().objectByName(h.schema, h.name);
    if (!existing)
        fail(Msg::InvalidObjectName, {h.parts.join(u'.')}, h.nameTok);
    const bool fnFamily = (existing->xtype == u"FN" || existing->xtype == u"IF" || existing->xtype == u"TF");
    if (!(existing->xtype == h.xtype || (fnFamily && h.kindWord == u"FUNCTION")) ||
        (fnFamily && existing->xtype != h.xtype))
        fail(2010,
             QStringLiteral("Cannot perform alter on '%1' because it is an incompatible object type.").arg(h.name),
             h.nameTok);
    const qint64 id = existing->id;
    Stmt del(m_s.db(), QStringLiteral("DELETE FROM syscolumns WHERE id = ?"));
    del.bind(1, id);
    del.step();
    Stmt up(m_s.db(), QStringLiteral("UPDATE sysobjects SET refdate = ?, schema_ver = schema_ver + 16, "
                                     "base_schema_ver = base_schema_ver + 16 WHERE id = ?"));
    up.bind(1, nowText()).bind(2, id);
    up.step();
    return id;
}

// CREATE: a new row of sysobjects (2714 when the name is taken). Returns its id.
qint64 DdlStatements::addModuleObject(const ModuleHeader &h) {
    if (cat().objectByName(h.schema, h.name))
        fail(Msg::ObjectExists, {h.name}, h.nameTok);
    const qint64 id = cat().newObjectId();
    ObjInfo o{id, h.name, h.xtype, h.schema, h.parent};
    Error err;
    if (!cat().addObject(o, err))
        fail(err.number, err.message, h.nameTok);
    return id;
}

// The parameters are listed in syscolumns under the module.
void DdlStatements::writeParameters(qint64 id, const ModuleHeader &h) {
    for (int p = 0; p < h.params.size(); ++p) {
        const ColumnDef &c = h.params[p];
        Stmt st(m_s.db(), QStringLiteral("INSERT INTO syscolumns(name, id, xtype, xusertype, length, colid, colorder, "
                                         "prec, scale, isoutparam, isnullable, number, type, usertype) "
                                         "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)"));
        st.bind(1, c.name)
            .bind(2, id)
            .bind(3, c.type.xtype)
            .bind(4, c.xusertype ? c.xusertype : c.type.xtype)
            .bind(5, c.type.length)
            .bind(6, p + 1)
            .bind(7, p + 1)
            .bind(8, c.type.prec)
            .bind(9, c.type.scale)
            .bind(10, c.output ? 1 : 0)
            .bind(11, h.xtype == u"P" ? 1 : 0)
            .bind(12, c.type.xtype)
            .bind(13, c.xusertype ? c.xusertype : c.type.xtype);
        st.step();
    }
}

// [(columns)] [WITH options] AS query [WITH CHECK OPTION], x after the view's name.
ViewHead DdlStatements::parseViewHead(int x, int e) {
    ViewHead v;
    if (t(x).isOp("(")) {
        const int close = matchParen(x, e);
        for (auto [b, ee] : splitTop(x + 1, close))
            v.columns << t(b).text;
        x = close + 1;
    }
    if (accept(x, "WITH")) {
        while (t(x).isIdent() && !t(x).is("AS")) {
            ++x;
            if (t(x).isOp(","))
                ++x;
        }
    }
    if (!t(x).is("AS"))
        syntaxError(x);
    v.asTok = x;
    v.queryEnd = e;
    if (e - 3 > x && t(e - 3).is("WITH") && t(e - 2).is("CHECK") && t(e - 1).is("OPTION"))
        v.queryEnd -= 3;
    return v;
}

// The view's query as an SQLite view and its columns in syscolumns; real errors (unknown objects,
// columns) fail the statement, a query the engine cannot translate leaves the view without them.
void DdlStatements::createView(const ModuleHeader &h, qint64 id, const ViewHead &v) {
    execSql(m_s.db(), QStringLiteral("DROP VIEW IF EXISTS %1").arg(quoteId(sqliteObjectName(id))));
    Translator tr(m_s, m_b);
    tr.inlineLiterals = true;
    bool translated = true;
    try {
        tr.query(v.asTok + 1, v.queryEnd);
    } catch (SqlError &se) {
        if (!se.unsupported)
            throw;
        translated = false;
    }
    if (translated && !tr.binds.isEmpty())
        undeclaredInView(v.asTok + 1, v.queryEnd);
    Stmt vc(m_s.db(), QStringLiteral("DELETE FROM syscolumns WHERE id = ?"));
    vc.bind(1, id);
    vc.step();
    if (!translated)
        return;
    createSqliteView(id, v.columns, tr.sql, v.asTok);
    writeViewColumns(h, id, v, tr);
}

// The SQLite view of view id over sql, its columns named by names (none: as SQLite names them).
void DdlStatements::createSqliteView(qint64 id, const QStringList &names, const QString &sql, int tok) {
    QStringList q;
    for (const QString &c : names)
        q << quoteId(c);
    const QString cols = names.isEmpty() ? QString() : u'(' + q.join(u',') + u')';
    execSql(m_s.db(), QStringLiteral("DROP VIEW IF EXISTS %1").arg(quoteId(sqliteObjectName(id))));
    if (execSql(m_s.db(), QStringLiteral("CREATE VIEW %1%2 AS %3").arg(quoteId(sqliteObjectName(id)), cols, sql)) !=
        SQLITE_OK)
        failInternal(tok);
}

void DdlStatements::undeclaredInView(int b, int e) const {
    int v = b;
    while (v < e && t(v).kind != Token::Variable)
        ++v;
    const QString name = v < e ? t(v).text : QStringLiteral("@P1");
    fail(Msg::UndeclaredVariable, {name}, v < e ? v : b);
}

// The names of the view's columns: each column by its own name (SQLite tells a repeated one apart
// as "name:1"); T-SQL refuses a name given twice (4506) and a column without a name (4511).
QStringList DdlStatements::viewColumnNames(const ModuleHeader &h, const ViewHead &v, sqlite3_stmt *probe,
                                           const Translator &tr) const {
    const int n = sqlite3_column_count(probe);
    QStringList names;
    for (int c = 0; c < n; ++c) {
        const QString cname = v.columns.isEmpty() ? resultColumnName(probe, c, tr.sql) : v.columns.value(c);
        if (names.contains(cname, Qt::CaseInsensitive))
            fail(4506,
                 QStringLiteral("Column names in each view or function must be unique. Column name '%1' in "
                                "view or function '%2' is specified more than once.")
                     .arg(cname, h.name),
                 v.asTok);
        names << cname;
        if (c < tr.namedItems.size() && !tr.namedItems[c] && v.columns.isEmpty())
            fail(4511,
                 QStringLiteral("Create View or Function failed because no column name was specified for column %1.")
                     .arg(c + 1),
                 v.asTok);
    }
    return names;
}

// The view's columns as the catalog shows them, typed as the server types their expressions. A
// view whose columns SQLite named otherwise is made again with their own names.
void DdlStatements::writeViewColumns(const ModuleHeader &h, qint64 id, const ViewHead &v, const Translator &tr) {
    const QString selectAll = QStringLiteral("SELECT * FROM %1").arg(quoteId(sqliteObjectName(id)));
    Stmt probe;
    if (!probe.prepare(m_s.db(), selectAll)) {
        Error me = mapSqliteError(m_s.db(), sqlite3_errcode(m_s.db()));
        fail(me.number, me.message, v.asTok);
    }
    const int n = sqlite3_column_count(probe.get());
    const QStringList names = viewColumnNames(h, v, probe.get(), tr);
    bool renamed = false;
    for (int c = 0; c < n && v.columns.isEmpty(); ++c)
        renamed = renamed || names[c] != QString::fromUtf8(sqlite3_column_name(probe.get(), c));
    if (renamed) {
        probe.finalize();
        createSqliteView(id, names, tr.sql, v.asTok);
        if (!probe.prepare(m_s.db(), selectAll))
            failInternal(v.asTok);
    }
    const QVector<TypeDesc> itemTypes = ExprTyper(m_s, m_b, v.asTok + 1, v.queryEnd).selectListTypes();
    for (int c = 0; c < n; ++c) {
        TypeDesc td = resultColumnType(m_s, probe.get(), c);
        if (td.name.isEmpty() && c < itemTypes.size())
            td = itemTypes[c];
        if (td.name.isEmpty())
            td = *builtinType(QStringLiteral("sql_variant"), 0, 0, 0, false, true, nullptr);
        ColumnDef cd;
        cd.name = names[c];
        cd.type = td;
        cd.xusertype = td.xtype;
        ObjInfo vo{id, h.name, h.xtype, h.schema, 0};
        addColumn(vo, cd, c + 1);
    }
}

} // namespace qbl::engine
