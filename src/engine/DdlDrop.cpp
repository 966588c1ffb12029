// DROP: the kind of object the statement drops, each name of its list read and dropped in turn.

#include "engine/internal/DdlStatements.h"
#include "engine/internal/EngineImpl.h"
#include "engine/internal/Executor.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

namespace {
// The object kinds DROP <word> drops from sysobjects.
struct ObjectKind {
    // The keyword that follows DROP, matched against the statement's kind token.
    const char *word;
    // The sysobjects xtypes this keyword may drop; FUNCTION accepts any of FN, IF and TF, so one
    // keyword covers all three function forms.
    QStringList xtypes;
    // The noun used in the missing-object message, e.g. "procedure" for both PROC and PROCEDURE.
    const char *noun;
};

// The table is built once, on first call, and shared by every later call; PROC and PROCEDURE are
// separate entries with the same xtype.
const QVector<ObjectKind> &objectKinds() {
    static const QVector<ObjectKind> kinds = {
        {"TABLE", {QStringLiteral("U")}, "table"},
        {"VIEW", {QStringLiteral("V")}, "view"},
        {"PROC", {QStringLiteral("P")}, "procedure"},
        {"PROCEDURE", {QStringLiteral("P")}, "procedure"},
        {"FUNCTION", {QStringLiteral("FN"), QStringLiteral("IF"), QStringLiteral("TF")}, "function"},
        {"TRIGGER", {QStringLiteral("TR")}, "trigger"},
        {"DEFAULT", {QStringLiteral("D")}, "default"},
        {"SYNONYM", {QStringLiteral("SN")}, "synonym"}};
    return kinds;
}

// How error 3705 names an object of sysobjects type xtype ("a view"), and the DROP word it takes.
QString kindPhrase(const QString &xtype) {
    // Any xtype not listed, D included, yields "a constraint".
    return xtype == u"U"                                          ? QStringLiteral("a table")
           : xtype == u"V"                                        ? QStringLiteral("a view")
           : xtype == u"P"                                        ? QStringLiteral("a procedure")
           : xtype == u"TR"                                       ? QStringLiteral("a trigger")
           : (xtype == u"FN" || xtype == u"IF" || xtype == u"TF") ? QStringLiteral("a function")
           : xtype == u"SN"                                       ? QStringLiteral("a synonym")
                                                                  : QStringLiteral("a constraint");
}

// Every xtype not listed, which covers FN, IF and TF, yields FUNCTION.
QString dropWord(const QString &xtype) {
    return xtype == u"U"    ? QStringLiteral("TABLE")
           : xtype == u"V"  ? QStringLiteral("VIEW")
           : xtype == u"P"  ? QStringLiteral("PROCEDURE")
           : xtype == u"TR" ? QStringLiteral("TRIGGER")
           : xtype == u"SN" ? QStringLiteral("SYNONYM")
                            : QStringLiteral("FUNCTION");
}
} // namespace

// The whole statement is parsed before anything is dropped, so a syntax error anywhere in the list
// stops the statement before the first drop; items are then dropped in list order, and the
// returned end lets the caller resume after the statement.
int DdlStatements::drop(int i, int e) {
    const int end = m_x.stmtEnd(i, e);
    const DropStatement st = parseDrop(i, end);
    for (const DropItem &item : st.items) {
        switch (st.target.kind) {
        case DropTarget::Kind::Role:
            dropRoleNamed(item.tok);
            break;
        case DropTarget::Kind::Schema:
            dropSchema(item.tok);
            break;
        case DropTarget::Kind::User:
            dropUser(item.tok);
            break;
        case DropTarget::Kind::Database: {
            Error err;
            // parseDropName gives a database item a single part, so last() is its name.
            if (!dropDatabase(m_s, item.parts.last(), err))
                fail(err.number, err.message, item.tok);
            break;
        }
        case DropTarget::Kind::Index:
        case DropTarget::Kind::Statistics:
            dropIndex(st.target, item);
            break;
        case DropTarget::Kind::Object:
            dropObject(st.target, item);
            break;
        }
    }
    return end;
}

// ROLE, SCHEMA and USER name one principal or schema, DATABASE a list of databases, INDEX and
// STATISTICS a list of table.index (or index ON table), the objects' kinds a list of names.
DropStatement DdlStatements::parseDrop(int i, int end) const {
    DropStatement st;
    // i is the DROP token, so the kind word sits at i + 1.
    st.target = parseDropTarget(i + 1);
    // The name list starts right after the kind word.
    const int list = st.target.tok + 1;
    using Kind = DropTarget::Kind;
    const Kind kind = st.target.kind;
    // These kinds take one name only; parseDropName fails on any token after it, so "DROP USER a,
    // b" stops at the comma.
    if (kind == Kind::Role || kind == Kind::Schema || kind == Kind::User) {
        st.items << parseDropName(list, end);
        return st;
    }
    // Each range from splitTop becomes one item, parsed by the rule for its kind.
    for (auto [b, ee] : splitTop(list, end))
        st.items << (kind == Kind::Database                              ? parseDropName(b, ee)
                     : kind == Kind::Index || kind == Kind::Statistics ? parseDropIndex(b, ee)
                                                                         : parseDropObject(b, ee));
    return st;
}

DropTarget DdlStatements::parseDropTarget(int k) const {
    const Token &w = t(k);
    // v9 mode gates both DROP ROLE and DROP SYNONYM.
    const bool v9 = isV9(m_s.mode());
    DropTarget target;
    target.tok = k;
    using Kind = DropTarget::Kind;
    // Without v9, ROLE is not a special kind and goes on to the object checks below.
    if (w.is("ROLE") && v9)
        target.kind = Kind::Role;
    else if (w.is("DATABASE"))
        target.kind = Kind::Database;
    else if (w.is("INDEX") || w.is("STATISTICS"))
        target.kind = w.is("STATISTICS") ? Kind::Statistics : Kind::Index;
    else if (w.is("SCHEMA"))
        target.kind = Kind::Schema;
    else if (w.is("USER"))
        target.kind = Kind::User;
    // Kind stays Object unless one of the words above matched.
    if (target.kind != Kind::Object)
        return target;
    // SYNONYM is an unknown object type outside v9 mode.
    if (w.is("SYNONYM") && !v9)
        fail(Msg::UnknownObjectType, {w.text}, k);
    if (w.is("RULE"))
        unsupported(QStringLiteral("DROP RULE"), k - 1); // rules are not kept
    // The first matching entry fills in word, xtypes and noun.
    for (const ObjectKind &kd : objectKinds())
        if (w.is(kd.word)) {
            target.word = kd.word;
            target.xtypes = kd.xtypes;
            target.noun = kd.noun;
            return target;
        }
    // An unmatched word that is a plain, non-reserved identifier is an unknown object type;
    // anything else is a syntax error at it.
    if (w.isIdent() && !isReservedWord(w.text))
        fail(Msg::UnknownObjectType, {w.text}, k);
    syntaxError(k);
}

// DROP INDEX table.index or DROP INDEX index ON table (and DROP STATISTICS table.statistics).
DropItem DdlStatements::parseDropIndex(int b, int e) const {
    int x = b;
    DropItem item;
    item.tok = b;
    const QStringList parts = readName(x, e);
    item.index = parts.last();
    // In the ON form the index is the last part of the first name, and the whole second name is
    // the table.
    if (accept(x, "ON")) {
        item.parts = readName(x, e);
    } else {
        // Without ON the name must hold the table and the index: "t.ix" gives table ["t"] and
        // index "ix"; "dbo.t.ix" gives table ["dbo","t"]; a bare "ix" fails with 159.
        if (parts.size() < 2)
            fail(159, QStringLiteral("Must specify the table name and index name for the DROP INDEX statement."), b);
        item.parts = parts.mid(0, parts.size() - 1);
    }
    return item;
}

// The item must be exactly one identifier token; anything after it is a syntax error at b + 1.
DropItem DdlStatements::parseDropName(int b, int e) const {
    if (!t(b).isIdent())
        syntaxError(b);
    if (b + 1 < e)
        syntaxError(b + 1);
    DropItem item;
    item.tok = b;
    item.parts << t(b).text;
    return item;
}

DropItem DdlStatements::parseDropObject(int b, int e) const {
    int x = b;
    DropItem item;
    item.tok = b;
    item.parts = readName(x, e);
    // Tokens left after the name are a syntax error at the first of them.
    if (x != e)
        syntaxError(x);
    return item;
}

void DdlStatements::dropRoleNamed(int tok) {
    // A false return from dropRole means no role of that name exists.
    if (!m_x.dropRole(t(tok).text, tok))
        fail(Msg::DropPrincipalMissing, {QStringLiteral("role"), t(tok).text}, tok);
}

void DdlStatements::dropSchema(int tok) {
    const QString name = t(tok).text;
    auto sid = cat().schemaId(name);
    // A missing schema and a non-v9 mode give the same error, placed at the token before the name.
    if (!sid || !isV9(m_s.mode()))
        fail(Msg::DropMissingOrNoPermission, {QStringLiteral("schema"), name}, tok - 1);
    Stmt used(m_s.db(), QStringLiteral("SELECT 1 FROM sysobjects WHERE uid = ?"));
    used.bind(1, *sid);
    // The schema is refused while any sysobjects row carries its id, and ids up to 4 are always
    // refused.
    if (used.step() || *sid <= 4)
        fail(3729, QStringLiteral("Cannot drop schema '%1' because it is being referenced by object.").arg(name),
             tok - 1);
    Stmt del(m_s.db(), QStringLiteral("DELETE FROM qbl_schemas WHERE schema_id = ?"));
    del.bind(1, *sid);
    del.step();
}

void DdlStatements::dropUser(int tok) {
    const QString name = t(tok).text;
    auto uid = cat().userId(name);
    // Ids up to 4 are reported as missing, so those users cannot be dropped.
    if (!uid || *uid <= 4)
        fail(Msg::DropPrincipalMissing, {QStringLiteral("user"), name}, tok - 1);
    m_x.dropPrincipal(*uid);
}

void DdlStatements::dropIndex(const DropTarget &target, const DropItem &item) {
    const bool stats = target.kind == DropTarget::Kind::Statistics;
    // The name shown in messages: table ["dbo","t"] with index "ix" gives "dbo.t.ix".
    const QString shown = item.parts.join(u'.') + u'.' + item.index;
    QString pfx;
    auto tab = m_s.resolveObject(item.parts, &pfx);
    Stmt ix(
        m_s.db(),
        QStringLiteral("SELECT indid, status FROM sysindexes WHERE id = ? AND name = ? AND indid BETWEEN 1 AND 250"));
    // An unresolved table binds 0, and the check below fails it before the query result matters.
    ix.bind(1, tab ? tab->id : 0).bind(2, item.index);
    if (!tab || !ix.step())
        fail(Msg::DropMissing, {QStringLiteral("index"), shown}, item.tok);
    const int status = ix.i(1);
    // Bit 2048 makes the message name PRIMARY KEY; otherwise, with bit 4096, it names UNIQUE KEY.
    if (status & (2048 | 4096))
        fail(3723,
             QStringLiteral("An explicit DROP INDEX is not allowed on index '%1'. It is being used for %2 "
                            "constraint enforcement.")
                 .arg(shown, (status & 2048) ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE KEY")),
             item.tok);
    // The row's bit 64 must match the statement: DROP INDEX on a row with it set, or DROP
    // STATISTICS on one without, is reported missing.
    if (stats != bool(status & 64))
        fail(Msg::DropMissingOrNoPermission, {stats ? QStringLiteral("statistics") : QStringLiteral("index"), shown},
             item.tok);
    // indid is read before the finalize below, which ends the query.
    const int indid = ix.i(0);
    ix.finalize(); // a statement still reading would keep SQLite from dropping the index
    dropIndexRows(tab->id, indid);
    // The catalog's index rows are reloaded after the rows are deleted.
    cat().refreshIndexRows(tab->id);
}

void DdlStatements::dropObject(const DropTarget &target, const DropItem &item) {
    // For TABLE, dropLocal gets the last name part first; if it reports the drop done, the catalog
    // is not consulted.
    if (target.word == QLatin1String("TABLE") && m_x.dropLocal(item.parts.last(), item.tok))
        return;
    QString pfx;
    auto o = m_s.resolveObject(item.parts, &pfx);
    // A non-empty prefix from resolution is unsupported.
    if (!pfx.isEmpty())
        unsupported(item.parts.join(u'.'), item.tok);
    const QString shown = item.parts.join(u'.');
    // An object of xtype S is reported as missing, like an unknown name.
    if (!o || o->xtype == u"S")
        fail(Msg::DropMissing, {QLatin1String(target.noun), shown}, item.tok);
    // A type mismatch gives 3705: DROP TABLE v on a view gives "Cannot use DROP TABLE with 'v'
    // because 'v' is a view. Use DROP VIEW."; PROC is shown as PROCEDURE.
    if (!target.xtypes.contains(o->xtype)) {
        const QString word = QString::fromLatin1(target.word);
        fail(3705,
             QStringLiteral("Cannot use DROP %1 with '%2' because '%2' is %3. Use DROP %4.")
                 .arg(word == u"PROC" ? QStringLiteral("PROCEDURE") : word, shown, kindPhrase(o->xtype),
                      dropWord(o->xtype)),
             item.tok);
    }
    // A table is refused while another table's foreign key references it; a self-reference (fkeyid
    // equal to its own id) does not block.
    if (o->xtype == u"U") {
        Stmt ref(m_s.db(), QStringLiteral("SELECT o.name FROM sysreferences r INNER JOIN sysobjects o ON o.id = "
                                          "r.constid WHERE r.rkeyid = ? AND r.fkeyid <> ?"));
        ref.bind(1, o->id).bind(2, o->id);
        if (ref.step())
            fail(3726,
                 QStringLiteral("Could not drop object '%1' because it is referenced by a FOREIGN KEY constraint.")
                     .arg(shown),
                 item.tok);
    }
    // Schema-bound dependents are checked before the catalog drop, so a refusal leaves the object
    // in place.
    refuseSchemaBoundReference(*o, shown, item.tok);
    Error err;
    if (!cat().dropObject(o->id, err))
        fail(err.number, err.message, item.tok);
    // A synonym's qbl_meta row, keyed by its id, is deleted after the object row is gone.
    if (o->xtype == u"SN") {
        Stmt forget(m_s.db(), QStringLiteral("DELETE FROM qbl_meta WHERE key = ?"));
        forget.bind(1, synonymKey(o->id));
        forget.step();
    }
}

void DdlStatements::refuseSchemaBoundReference(const ObjInfo &o, const QString &shown, int tok) {
    // Only views and the three function types that depend on o are candidates.
    Stmt refs(m_s.db(), QStringLiteral("SELECT o.id, o.name, o.xtype, o.uid FROM sysdepends d INNER JOIN sysobjects o "
                                       "ON o.id = d.id WHERE d.depid = ? AND o.xtype IN ('V', 'FN', 'IF', 'TF')"));
    refs.bind(1, o.id);
    while (refs.step()) {
        // xtype is trimmed before it is compared.
        const ObjInfo by{refs.i64(0), refs.text(1), refs.text(2).trimmed(), refs.i(3)};
        // Only a schema-bound dependent blocks the drop, and the first one found is named in the
        // error.
        if (moduleProperty(m_s, by, QStringLiteral("isschemabound")) == 1)
            fail(3729,
                 QStringLiteral("Cannot DROP %1 '%2' because it is being referenced by object '%3'.")
                     .arg(dropWord(o.xtype), shown, by.name),
                 tok);
    }
}

} // namespace qbl::engine
