#include "engine/Translator.h"

#include <QSet>
#include <QSysInfo>

#include "engine/SqliteUtil.h"

namespace qbl::engine {

namespace {

enum Clause { CNone, CList, CFrom, COther };

struct Frame {
    bool select = false;
    int clause = CNone;
    QString limit;
    bool itemStart = false;
    QString pendingAlias;
    bool expectTable = false;
    bool outer = false;
    int itemBegin = -1;
    bool itemNamed = false;  // "alias = expr" seen
    bool listDone = false;   // the first select list of the outer frame is complete
    int termStart = -1;      // output position where the current additive operand chain starts
    bool termPending = true; // the next emitted text starts a new chain
    int plusOpen = 0;        // qbl_plus( calls waiting for their right operand to end
    bool orderBy = false;    // inside ORDER BY: text items sort without regard to case
    bool itemCollated = false;
    bool caseFrame = false;     // CASE ... END
    bool orderItemPlain = true; // the ORDER BY item so far is one column name or a position
    int orderItemTokens = 0;
};

struct FnMap {
    const char *tsql;
    const char *sqlite;
    int minVersion; // 0 all, 1 = 2005, 2 = 2005 SP2
};

const FnMap kFunctions[] = {
    {"count", "count", 0},
    {"count_big", "count", 0},
    {"sum", "sum", 0},
    {"min", "min", 0},
    {"max", "max", 0},
    {"avg", "avg", 0},
    {"coalesce", "coalesce", 0},
    {"nullif", "nullif", 0},
    {"abs", "abs", 0},
    {"round", "round", 0},
    {"ltrim", "ltrim", 0},
    {"rtrim", "rtrim", 0},
    {"replace", "replace", 0},
    {"substring", "substr", 0},
    {"isnull", "qbl_isnull", 0},
    {"len", "len", 0},
    {"datalength", "datalength", 0},
    {"charindex", "charindex", 0},
    {"left", "qbl_left", 0},
    {"right", "qbl_right", 0},
    {"upper", "upper", 0},
    {"lower", "lower", 0},
    {"replicate", "replicate", 0},
    {"space", "space", 0},
    {"reverse", "reverse", 0},
    {"quotename", "quotename", 0},
    {"newid", "newid", 0},
    {"floor", "floor", 0},
    {"ceiling", "ceiling", 0},
    {"power", "power", 0},
    {"sqrt", "sqrt", 0},
    {"sign", "sign", 0},
    {"year", "year", 0},
    {"month", "month", 0},
    {"day", "day", 0},
    {"getdate", "getdate", 0},
    {"getutcdate", "getutcdate", 0},
    {"object_id", "object_id", 0},
    {"object_name", "object_name", 0},
    {"objectproperty", "objectproperty", 0},
    {"indexproperty", "indexproperty", 0},
    {"ident_seed", "ident_seed", 0},
    {"ident_incr", "ident_incr", 0},
    {"ident_current", "ident_current", 0},
    {"user_name", "user_name", 0},
    {"user_id", "user_id", 0},
    {"suser_sname", "suser_sname", 0},
    {"suser_name", "suser_name", 0},
    {"db_name", "db_name", 0},
    {"db_id", "db_id", 0},
    {"serverproperty", "serverproperty", 0},
    {"col_name", "col_name", 0},
    {"col_length", "col_length", 0},
    {"columnproperty", "columnproperty", 0},
    {"str", "str", 0},
    {"schema_name", "schema_name", 1},
    {"schema_id", "schema_id", 1},
    {"object_schema_name", "object_schema_name", 2},
};

// Words passed to SQLite as keywords; every other identifier is quoted.
const WordList &passKeywords() {
    static const WordList s = {"SELECT",    "FROM",   "WHERE",  "AND",      "OR",     "NOT",    "NULL",
                               "IS",        "IN",     "LIKE",   "BETWEEN",  "CASE",   "WHEN",   "THEN",
                               "ELSE",      "END",    "AS",     "ON",       "JOIN",   "INNER",  "LEFT",
                               "RIGHT",     "OUTER",  "FULL",   "CROSS",    "GROUP",  "BY",     "ORDER",
                               "HAVING",    "ASC",    "DESC",   "DISTINCT", "ALL",    "UNION",  "EXCEPT",
                               "INTERSECT", "EXISTS", "ESCAPE", "SET",      "VALUES", "DEFAULT"};
    return s;
}

QString sqliteCastType(const TypeDesc &t) {
    if (t.isInteger())
        return QStringLiteral("INTEGER");
    if (t.isFloat())
        return QStringLiteral("REAL");
    if (t.isExactNumeric())
        return QStringLiteral("NUMERIC");
    if (t.isBinary())
        return QStringLiteral("BLOB");
    return QStringLiteral("TEXT");
}

} // namespace

void Translator::fail(int number, const QString &message, int tokenIndex) const {
    SqlError e;
    e.e.number = number;
    e.e.message = message;
    e.e.line = (tokenIndex >= 0 && tokenIndex < m_b.toks.size()) ? m_b.toks[tokenIndex].line : 1;
    throw e;
}

void Translator::syntaxError(int i) const {
    const Token &k = m_b.toks[qBound(0, i, int(m_b.toks.size()) - 1)];
    if (k.kind == Token::End || (i > 0 && i == int(m_b.toks.size()) - 1)) {
        const Token &p = m_b.toks[qMax(0, i - 1)];
        if (p.kind == Token::Ident && isReservedWord(p.text))
            fail(156, QStringLiteral("Incorrect syntax near the keyword '%1'.").arg(p.text), i - 1);
        fail(102,
             QStringLiteral("Incorrect syntax near '%1'.").arg(i > 0 ? m_b.src.mid(p.pos, p.end - p.pos) : QString()),
             i - 1);
    }
    if (k.kind == Token::Ident && isReservedWord(k.text))
        fail(156, QStringLiteral("Incorrect syntax near the keyword '%1'.").arg(k.text), i);
    QString shown = m_b.src.mid(k.pos, k.end - k.pos);
    if (k.kind == Token::String || k.kind == Token::NString)
        shown = k.text;
    fail(102, QStringLiteral("Incorrect syntax near '%1'.").arg(shown), i);
}

int Translator::matchParen(int i, int e) const {
    int depth = 0;
    for (int k = i; k < e; ++k) {
        if (t(k).isOp("("))
            ++depth;
        else if (t(k).isOp(")") && --depth == 0)
            return k;
    }
    syntaxError(e);
}

QStringList Translator::readName(int &i, int e) const {
    QStringList parts;
    bool needPart = true;
    while (i < e) {
        const Token &k = t(i);
        if (needPart) {
            if (k.isIdent()) {
                parts << k.text;
                ++i;
                needPart = false;
                continue;
            }
            if (k.isOp(".") && !parts.isEmpty()) {
                parts << QString();
                ++i;
                continue;
            }
            if (k.isOp("*") && !parts.isEmpty()) {
                parts << QStringLiteral("*");
                ++i;
                return parts;
            }
            syntaxError(i);
        }
        if (k.isOp(".")) {
            ++i;
            needPart = true;
            continue;
        }
        break;
    }
    if (needPart)
        syntaxError(i);
    return parts;
}

QString Translator::bindValue(const QVariant &v) {
    binds.push_back(v);
    return QStringLiteral("?%1").arg(binds.size());
}

TypeDesc Translator::readType(int &i, int e, int *xusertype) {
    if (i >= e || !t(i).isIdent())
        syntaxError(i);
    int nameTok = i;
    QStringList parts = readName(i, e);
    QString name = parts.last();
    int argc = 0, a1 = 0, a2 = 0;
    bool max = false;
    if (i < e && t(i).isOp("(")) {
        ++i;
        if (t(i).is("max")) {
            max = true;
            ++i;
        } else if (t(i).kind == Token::Number) {
            a1 = t(i).text.toInt();
            argc = 1;
            ++i;
            if (t(i).isOp(",")) {
                ++i;
                if (t(i).kind != Token::Number)
                    syntaxError(i);
                a2 = t(i).text.toInt();
                argc = 2;
                ++i;
            }
        } else {
            syntaxError(i);
        }
        if (!t(i).isOp(")"))
            syntaxError(i);
        ++i;
    }
    QString error;
    auto td = m_s.catalog().resolveType(name, argc, a1, a2, max, xusertype, nullptr, &error);
    if (!td) {
        if (error.startsWith(QStringLiteral("Incorrect syntax")))
            fail(102, error, nameTok);
        fail(2715,
             error.isEmpty() ? QStringLiteral("Column, parameter, or variable #1: Cannot find data type %1.").arg(name)
                             : error,
             nameTok);
    }
    return *td;
}

QString Translator::tableSource(const QStringList &parts, int tokenIndex, QString *lastName) {
    const int n = parts.size();
    QString written;
    for (int k = 0; k < n; ++k)
        written += (k ? QStringLiteral(".") : QString()) + parts[k];
    if (n > 4)
        syntaxError(tokenIndex);
    if (n == 4)
        fail(
            7202,
            QStringLiteral(
                "Could not find server '%1' in sysservers. Execute sp_addlinkedserver to add the server to sysservers.")
                .arg(parts[0]),
            tokenIndex);
    QString db = n == 3 ? parts[0] : QString();
    QString schema = n >= 2 ? parts[n - 2] : QString();
    QString name = parts[n - 1];
    *lastName = name;
    const bool v9 = isV9(m_s.mode());
    if (name.startsWith(u'#'))
        fail(50000, QStringLiteral("Temporary tables are not supported by the embedded engine ('%1').").arg(name),
             tokenIndex);
    QString prefix;
    SqlError ae;
    if (!db.isEmpty() && db.compare(m_s.currentDatabase(), Qt::CaseInsensitive) != 0) {
        QString a;
        if (!m_s.attachForQuery(db, &a, &ae)) {
            ae.e.line = t(tokenIndex).line;
            throw ae;
        }
        if (!a.isEmpty())
            prefix = quoteId(a) + u'.';
    }
    const bool targetMaster =
        (!db.isEmpty() ? db.compare(QStringLiteral("master"), Qt::CaseInsensitive) == 0 : m_s.dbid() == 1);
    auto notFound = [&]() { fail(208, QStringLiteral("Invalid object name '%1'.").arg(written), tokenIndex); };
    const bool schemaIsDbo = schema.isEmpty() || schema.compare(u"dbo", Qt::CaseInsensitive) == 0;
    const bool schemaIsSys = schema.compare(u"sys", Qt::CaseInsensitive) == 0;
    // system tables
    if (schemaIsDbo || (v9 && schemaIsSys)) {
        for (const QString &sysName : systemTableNames())
            if (name.compare(sysName, Qt::CaseInsensitive) == 0)
                return prefix + sysName;
        if (name.compare(u"sysdatabases", Qt::CaseInsensitive) == 0) {
            if (targetMaster)
                return prefix + QStringLiteral("sysdatabases");
            if (v9) {
                QString a;
                if (!m_s.attachForQuery(QStringLiteral("master"), &a, &ae))
                    notFound();
                return (a.isEmpty() ? QString() : quoteId(a) + u'.') + QStringLiteral("sysdatabases");
            }
        }
    }
    if (v9 && schemaIsSys) {
        for (const QString &v : sysViewNames())
            if (name.compare(v, Qt::CaseInsensitive) == 0) {
                QString src = quoteId(QStringLiteral("sys.") + v);
                if (v == u"databases") {
                    QString a;
                    if (!m_s.attachForQuery(QStringLiteral("master"), &a, &ae))
                        notFound();
                    return (a.isEmpty() ? QString() : quoteId(a) + u'.') + src + QStringLiteral(" AS ") + quoteId(name);
                }
                return prefix + src + QStringLiteral(" AS ") + quoteId(name);
            }
        notFound();
    }
    if (schema.compare(u"INFORMATION_SCHEMA", Qt::CaseInsensitive) == 0) {
        for (const QString &v : infoSchemaViewNames())
            if (name.compare(v, Qt::CaseInsensitive) == 0)
                return prefix + quoteId(QStringLiteral("INFORMATION_SCHEMA.") + v) + QStringLiteral(" AS ") +
                       quoteId(name);
        notFound();
    }
    QStringList lookup = {db, schema, name};
    QString pfx;
    auto o = m_s.resolveObject(n == 3 ? lookup : (n == 2 ? QStringList{schema, name} : QStringList{name}), &pfx);
    if (!o || (o->xtype != u"U" && o->xtype != u"V"))
        notFound();
    if (o->xtype == u"V") {
        Stmt st(m_s.db(), QStringLiteral("SELECT 1 FROM %1sqlite_master WHERE name = ?").arg(prefix));
        st.bind(1, sqliteObjectName(o->id));
        if (!st.step())
            fail(50000, QStringLiteral("The view '%1' uses T-SQL that the embedded engine cannot run.").arg(written),
                 tokenIndex);
    }
    return prefix + quoteId(sqliteObjectName(o->id)) + QStringLiteral(" AS ") + quoteId(name);
}

void Translator::query(int b, int e) { run(b, e, CNone); }
void Translator::expr(int b, int e) { run(b, e, COther); }
void Translator::fragment(int b, int e, bool fromClause) { run(b, e, fromClause ? CFrom : COther); }

void Translator::run(int b, int e, int startClause) {
    QVector<Frame> st;
    Frame top;
    top.clause = startClause;
    top.outer = true;
    top.expectTable = startClause == CFrom;
    st.push_back(top);
    QString &o = sql;
    bool star = false;
    auto out = [&](const QString &s) {
        if (!o.isEmpty() && !o.endsWith(u'(') && !o.endsWith(u' ') && s != QLatin1String(")") &&
            s != QLatin1String(","))
            o += u' ';
        Frame &fr = st.back();
        // whether s is a keyword or separator (then a pending term has not started yet)
        auto isKeyword = [&s]() {
            const bool separator = s.size() <= 2 && !s.isEmpty() &&
                                   (s == u"," || s == u"=" || s == u"<" || s == u">" || s == u"<>" || s == u"!=" ||
                                    s == u">=" || s == u"<=");
            if (separator)
                return true;
            if (s == QLatin1String("CASE") || s == QLatin1String("NULL"))
                return false;
            const qsizetype space = s.indexOf(u' ');
            const QStringView firstWord = space < 0 ? QStringView(s) : QStringView(s).left(space);
            return (passKeywords().contains(firstWord) || firstWord == u"COLLATE" || firstWord == u"LIMIT" ||
                    firstWord == u"ORDER") &&
                   firstWord == UpperWord(firstWord).view();
        };
        if (fr.termPending && !isKeyword()) {
            fr.termStart = o.size();
            fr.termPending = false;
        }
        o += s;
    };
    // ends the pending "+" operands of the current frame (a lower-precedence token follows)
    auto closePlus = [&]() {
        Frame &fr = st.back();
        while (fr.plusOpen > 0) {
            o += u')';
            --fr.plusOpen;
        }
    };
    auto boundary = [&]() {
        closePlus();
        st.back().termPending = true;
    };
    auto endOrderItem = [&]() {
        Frame &fr = st.back();
        // a column sorts by its own collation; expressions take the server's default one
        if (fr.orderBy && !fr.itemCollated && !fr.orderItemPlain)
            out(QStringLiteral("COLLATE NOCASE"));
        fr.itemCollated = true;
    };
    auto closeItem = [&](int endTok) {
        Frame &f = st.back();
        if (!f.pendingAlias.isEmpty()) {
            out(QStringLiteral("AS ") + quoteId(f.pendingAlias));
            f.pendingAlias.clear();
        }
        if (f.outer && f.clause == CList && !f.listDone && f.itemBegin >= 0) {
            bool named = f.itemNamed;
            int len = endTok - f.itemBegin;
            if (!named) {
                // a plain column reference, or ending in an alias
                bool plain = true;
                for (int k = f.itemBegin; k < endTok; ++k)
                    if (!(t(k).isIdent() || t(k).isOp(".")))
                        plain = false;
                named = plain;
                if (!named && len >= 2) {
                    const Token &last = t(endTok - 1);
                    const Token &prev = t(endTok - 2);
                    if ((last.isIdent() || last.isString()) &&
                        !(last.kind == Token::Ident && isReservedWord(last.text)) && !prev.isOp("."))
                        named = prev.is("AS") || prev.isIdent() || prev.isOp(")") || prev.kind == Token::Number ||
                                prev.isString();
                }
            }
            namedItems.push_back(named);
        }
        f.itemBegin = -1;
        f.itemNamed = false;
    };
    int i = b;
    while (i < e) {
        while (m_closeAt.contains(i)) {
            o += QStringLiteral(")");
            m_closeAt.remove(i, 1);
        }
        const Token &k = t(i);
        Frame &f = st.back();
        if (f.orderBy && !f.itemCollated && !(k.is("ASC") || k.is("DESC") || k.isOp(",") || k.is("COLLATE"))) {
            // a column reference is names and dots only; a position is one number
            const bool part = k.isIdent() || k.isOp(".") || (k.kind == Token::Number && f.orderItemTokens == 0);
            if (!part)
                f.orderItemPlain = false;
            ++f.orderItemTokens;
        }
        if (f.clause == CList && f.itemStart) {
            f.itemStart = false;
            f.itemBegin = i;
            if ((k.isIdent() || k.kind == Token::String) && i + 1 < e && t(i + 1).isOp("=") &&
                !(k.kind == Token::Ident && isReservedWord(k.text))) {
                f.pendingAlias = k.text;
                f.itemNamed = true;
                i += 2;
                continue;
            }
            if (k.kind == Token::Variable && i + 1 < e && t(i + 1).isOp("="))
                fail(141,
                     QStringLiteral("A SELECT statement that assigns a value to a variable must not be combined with "
                                    "data-retrieval operations."),
                     i);
        }
        switch (k.kind) {
        case Token::End:
            syntaxError(i);
        case Token::Op: {
            const QString &op = k.text;
            if (op == u"(") {
                Frame nf;
                nf.clause = COther;
                if (i + 1 < e && t(i + 1).is("SELECT")) {
                    nf.select = true;
                } else if (f.clause == CFrom && f.expectTable) {
                    nf.clause = CFrom;
                    nf.expectTable = true;
                }
                out(QStringLiteral("("));
                st.push_back(nf);
                ++i;
                continue;
            }
            if (op == u")") {
                if (st.size() == 1)
                    syntaxError(i);
                closePlus();
                if (f.orderBy)
                    endOrderItem();
                if (f.clause == CList)
                    closeItem(i);
                if (!f.limit.isEmpty())
                    out(QStringLiteral("LIMIT ") + f.limit);
                o += u')';
                st.pop_back();
                if (st.back().clause == CFrom)
                    st.back().expectTable = false;
                ++i;
                continue;
            }
            if (op == u",") {
                boundary();
                if (f.orderBy) {
                    endOrderItem();
                    st.back().itemCollated = false;
                    st.back().orderItemPlain = true;
                    st.back().orderItemTokens = 0;
                }
                if (f.clause == CList) {
                    closeItem(i);
                    out(QStringLiteral(","));
                    f.itemStart = true;
                } else {
                    out(QStringLiteral(","));
                    if (f.clause == CFrom)
                        f.expectTable = true;
                }
                ++i;
                continue;
            }
            const bool unary = i == b || (t(i - 1).kind == Token::Op && !t(i - 1).isOp(")") && !t(i - 1).isOp("?")) ||
                               (t(i - 1).kind == Token::Ident && isReservedWord(t(i - 1).text) && !t(i - 1).is("END") &&
                                !t(i - 1).is("NULL"));
            if (op == u"+") {
                if (unary) {
                    out(QStringLiteral("+"));
                } else {
                    // T-SQL "+" adds numbers and joins strings: qbl_plus(left, right)
                    closePlus();
                    Frame &fr = st.back();
                    int at = fr.termStart >= 0 ? fr.termStart : o.size();
                    o.insert(at, QStringLiteral("qbl_plus("));
                    o += QStringLiteral(",");
                    ++fr.plusOpen;
                }
                ++i;
                continue;
            }
            if ((op == u"-" || op == u"&" || op == u"|") && !unary) {
                closePlus();
                out(op);
                ++i;
                continue;
            }
            if (op == u"=" || op == u"<" || op == u">" || op == u"<>" || op == u"!=" || op == u">=" || op == u"<=" ||
                op == u"!<" || op == u"!>")
                boundary();
            if (op == u"!<") {
                out(QStringLiteral(">="));
                ++i;
                continue;
            }
            if (op == u"!>") {
                out(QStringLiteral("<="));
                ++i;
                continue;
            }
            if (op == u"*") {
                if (f.outer && f.clause == CList && f.itemBegin == i)
                    star = true;
                out(QStringLiteral("*"));
                ++i;
                continue;
            }
            if (op == u"?") {
                QVariant v;
                if (!m_s.takePositional(v))
                    fail(8178, QStringLiteral("The parameterized query expects a parameter which was not supplied."),
                         i);
                out(bindValue(v));
                ++i;
                continue;
            }
            if (op == u"/" || op == u"%") {
                // a zero divisor is an error in T-SQL, NULL in SQLite: check the right operand
                int pe = primaryEnd(i + 1, e);
                out(op + QStringLiteral(" qbl_nz("));
                m_closeAt.insert(pe, 1);
                ++i;
                continue;
            }
            if (op == u"=" || op == u"<" || op == u">" || op == u"<>" || op == u"!=" || op == u">=" || op == u"<=" ||
                op == u"-" || op == u"&" || op == u"|" || op == u"~") {
                out(op);
                ++i;
                continue;
            }
            if (op == u"^")
                fail(50000, QStringLiteral("The operator '^' is not supported by the embedded engine."), i);
            syntaxError(i);
        }
        case Token::String:
        case Token::NString:
            if (i > b && t(i - 1).is("AS"))
                out(quoteId(k.text));
            else
                out((inlineLiterals ? quoteLit(k.text) : bindValue(k.text)) +
                    QStringLiteral(" COLLATE NOCASE")); // the server's default collation
            ++i;
            continue;
        case Token::Number:
            out(k.text);
            ++i;
            continue;
        case Token::Binary: {
            QString hex = k.text.mid(2);
            if (hex.size() % 2)
                hex.prepend(u'0');
            out(QStringLiteral("X'") + hex + u'\'');
            ++i;
            continue;
        }
        case Token::Variable: {
            const QString name = k.text.toLower();
            if (name.startsWith(QStringLiteral("@@"))) {
                QVariant v;
                if (name == u"@@version")
                    v = QStringLiteral("Microsoft SQL Server  %1 - %2 (Intel X86) \n\tCopyright (c) 1988-2005 "
                                       "Microsoft Corporation\n\tDeveloper Edition\n")
                            .arg(isV9(m_s.mode()) ? QStringLiteral("2005") : QStringLiteral("2000"),
                                 versionText(m_s.mode()));
                else if (name == u"@@servername")
                    v = QSysInfo::machineHostName().section(u'.', 0, 0).toUpper() + u'\\' + m_s.instance();
                else if (name == u"@@rowcount")
                    v = m_s.rowCount();
                else if (name == u"@@error")
                    v = qint64(m_s.lastError());
                else if (name == u"@@identity")
                    v = m_s.lastIdentity() ? QVariant(m_s.lastIdentity()) : QVariant();
                else if (name == u"@@spid")
                    v = qint64(51);
                else if (name == u"@@trancount")
                    v = qint64(m_s.tranCount());
                else if (name == u"@@language")
                    v = QStringLiteral("us_english");
                else if (name == u"@@datefirst")
                    v = qint64(7);
                else if (name == u"@@max_precision")
                    v = qint64(38);
                else
                    fail(137,
                         isV9(m_s.mode()) ? QStringLiteral("Must declare the scalar variable \"%1\".").arg(k.text)
                                          : QStringLiteral("Must declare the variable '%1'.").arg(k.text),
                         i);
                out(bindValue(v));
                ++i;
                continue;
            }
            Variable *var = m_s.variable(k.text);
            if (!var)
                fail(137,
                     isV9(m_s.mode()) ? QStringLiteral("Must declare the scalar variable \"%1\".").arg(k.text)
                                      : QStringLiteral("Must declare the variable '%1'.").arg(k.text),
                     i);
            out(bindValue(var->value));
            ++i;
            continue;
        }
        case Token::Ident:
        case Token::QuotedIdent:
            break;
        }
        // identifiers and keywords
        if (k.kind == Token::Ident) {
            const QString up = k.text.toUpper();
            const bool fnCall = i + 1 < e && t(i + 1).isOp("(");
            if ((passKeywords().contains(up) || isReservedWord(up)) && !(fnCall && !passKeywords().contains(up)) &&
                up != u"COLLATE" && up != u"CASE" && up != u"NULL" && up != u"CURRENT_TIMESTAMP" &&
                up != u"CURRENT_USER" && up != u"SESSION_USER" && up != u"SYSTEM_USER" && up != u"USER" &&
                !(fnCall && (up == u"LEFT" || up == u"RIGHT"))) {
                if (st.back().orderBy && (up == u"ASC" || up == u"DESC"))
                    endOrderItem();
                boundary();
            }
            if (up == u"SELECT") {
                if (f.clause == CList)
                    syntaxError(i);
                out(QStringLiteral("SELECT"));
                f.select = true;
                f.clause = CList;
                ++i;
                if (i < e && (t(i).is("DISTINCT") || t(i).is("ALL"))) {
                    out(t(i).text.toUpper());
                    ++i;
                }
                if (i < e && t(i).is("TOP")) {
                    int topTok = i;
                    ++i;
                    if (i < e && t(i).kind == Token::Number) {
                        f.limit = t(i).text;
                        ++i;
                    } else if (i < e && t(i).isOp("(")) {
                        int close = matchParen(i, e);
                        Translator sub(m_s, m_b);
                        sub.inlineLiterals = inlineLiterals;
                        sub.binds = binds;
                        sub.expr(i + 1, close);
                        binds = sub.binds;
                        f.limit = QStringLiteral("(") + sub.sql + QStringLiteral(")");
                        i = close + 1;
                    } else {
                        syntaxError(i);
                    }
                    if (i < e && t(i).is("PERCENT"))
                        fail(50000, QStringLiteral("TOP ... PERCENT is not supported by the embedded engine."), topTok);
                    if (i < e && t(i).is("WITH") && i + 1 < e && t(i + 1).is("TIES"))
                        fail(50000, QStringLiteral("TOP ... WITH TIES is not supported by the embedded engine."),
                             topTok);
                }
                f.itemStart = true;
                if (i >= e || t(i).is("FROM"))
                    syntaxError(i);
                continue;
            }
            const bool clauseWord =
                up == u"FROM" || up == u"WHERE" || up == u"GROUP" || up == u"HAVING" || up == u"ORDER";
            if (clauseWord && ((!f.select && !f.outer) ||
                               (i > b && t(i - 1).kind == Token::Op && !t(i - 1).isOp(")") && !t(i - 1).isOp("*")) ||
                               (i > b && t(i - 1).is("SELECT"))))
                syntaxError(i);
            if (up == u"FROM") {
                if (f.clause == CList) {
                    closeItem(i);
                    if (f.outer)
                        f.listDone = true;
                }
                f.clause = CFrom;
                f.expectTable = true;
                out(QStringLiteral("FROM"));
                ++i;
                continue;
            }
            if (up == u"INTO" && f.clause == CList)
                fail(50000, QStringLiteral("SELECT ... INTO is not supported by the embedded engine."), i);
            if (up == u"WHERE" || up == u"GROUP" || up == u"HAVING" || up == u"ORDER") {
                if (f.orderBy)
                    endOrderItem();
                f.orderBy = false;
                if (up == u"ORDER" && i + 1 < e && t(i + 1).is("BY")) {
                    out(QStringLiteral("ORDER BY"));
                    f.clause = COther;
                    f.orderBy = true;
                    f.itemCollated = false;
                    f.orderItemPlain = true;
                    f.orderItemTokens = 0;
                    f.termPending = true;
                    i += 2;
                    continue;
                }
                if (f.clause == CList) {
                    closeItem(i);
                    if (f.outer)
                        f.listDone = true;
                }
                if (f.clause == CFrom && f.expectTable)
                    syntaxError(i);
                f.clause = COther;
                out(up);
                ++i;
                continue;
            }
            if (up == u"UNION" || up == u"EXCEPT" || up == u"INTERSECT") {
                if (f.orderBy)
                    endOrderItem();
                f.orderBy = false;
                if (f.clause == CList)
                    closeItem(i);
                if (f.outer)
                    f.listDone = true;
                f.clause = COther;
                out(up);
                ++i;
                continue;
            }
            if (up == u"JOIN") {
                out(up);
                f.expectTable = true;
                ++i;
                continue;
            }
            if (up == u"APPLY" || up == u"OVER" || up == u"PIVOT" || up == u"UNPIVOT" || up == u"FOR" ||
                up == u"OPTION" || up == u"COMPUTE" || (up == u"WITH" && !(i + 1 < e && t(i + 1).isOp("("))))
                fail(50000, QStringLiteral("'%1' is not supported by the embedded engine.").arg(k.text), i);
            if (up == u"ON") {
                out(up);
                f.expectTable = false;
                ++i;
                continue;
            }
            if (up == u"AS") {
                out(up);
                ++i;
                if (i < e && t(i).isString()) {
                    out(quoteId(t(i).text));
                    ++i;
                }
                continue;
            }
            if (up == u"COLLATE") {
                closePlus();
                f.itemCollated = true;
                ++i;
                if (i >= e || !t(i).isIdent())
                    syntaxError(i);
                QString c = t(i).text.toUpper();
                out(c.contains(QStringLiteral("_CS")) || c.contains(QStringLiteral("_BIN"))
                        ? QStringLiteral("COLLATE BINARY")
                        : QStringLiteral("COLLATE NOCASE"));
                ++i;
                continue;
            }
            if (up == u"CASE") {
                out(QStringLiteral("CASE"));
                Frame nf;
                nf.clause = COther;
                nf.caseFrame = true;
                st.push_back(nf);
                ++i;
                continue;
            }
            if (up == u"END" && st.back().caseFrame) {
                closePlus();
                out(QStringLiteral("END"));
                st.pop_back();
                ++i;
                continue;
            }
            if (up == u"CURRENT_TIMESTAMP") {
                out(QStringLiteral("getdate()"));
                ++i;
                continue;
            }
            if ((up == u"CURRENT_USER" || up == u"SESSION_USER" || up == u"USER") &&
                !(i + 1 < e && t(i + 1).isOp("("))) {
                out(QStringLiteral("user_name()"));
                ++i;
                continue;
            }
            if (up == u"SYSTEM_USER") {
                out(QStringLiteral("suser_sname()"));
                ++i;
                continue;
            }
            const bool isFunctionCall =
                i + 1 < e && t(i + 1).isOp("(") && (!passKeywords().contains(up) || up == u"LEFT" || up == u"RIGHT");
            if (!isFunctionCall && passKeywords().contains(up) && !(f.clause == CFrom && f.expectTable)) {
                out(up);
                ++i;
                continue;
            }
            if (!isFunctionCall && isReservedWord(k.text))
                syntaxError(i);
        }
        // a name: table reference, column reference or function
        int nameTok = i;
        QStringList parts = readName(i, e);
        if (f.clause == CFrom && f.expectTable) {
            if (i < e && t(i).isOp("("))
                fail(50000,
                     QStringLiteral("Table-valued functions are not supported by the embedded engine ('%1').")
                         .arg(parts.join(u'.')),
                     nameTok);
            QString lastName;
            QString src = tableSource(parts, nameTok, &lastName);
            bool hasAlias = i < e && (t(i).is("AS") || (t(i).kind == Token::QuotedIdent) ||
                                      (t(i).kind == Token::Ident && !isReservedWord(t(i).text)));
            if (hasAlias) {
                int as = src.lastIndexOf(QStringLiteral(" AS "));
                if (as > 0)
                    src = src.left(as);
            }
            out(src);
            f.expectTable = false;
            // table hints: WITH (NOLOCK) / (NOLOCK) after the name or alias are ignored
            auto skipHints = [&]() {
                if (i + 1 < e && t(i).is("WITH") && t(i + 1).isOp("("))
                    i = matchParen(i + 1, e) + 1;
                else if (i + 1 < e && t(i).isOp("(") && t(i + 1).isIdent() &&
                         QStringList{QStringLiteral("NOLOCK"), QStringLiteral("READUNCOMMITTED"),
                                     QStringLiteral("HOLDLOCK"), QStringLiteral("UPDLOCK"), QStringLiteral("ROWLOCK"),
                                     QStringLiteral("TABLOCK"), QStringLiteral("READPAST"), QStringLiteral("NOWAIT")}
                             .contains(t(i + 1).text.toUpper()))
                    i = matchParen(i, e) + 1;
            };
            skipHints();
            if (hasAlias) {
                if (t(i).is("AS"))
                    ++i;
                if (i >= e || !(t(i).isIdent() || t(i).isString()))
                    syntaxError(i);
                out(QStringLiteral("AS ") + quoteId(t(i).text));
                ++i;
                skipHints();
            }
            continue;
        }
        if (i < e && t(i).isOp("(")) {
            // function call
            if (parts.size() > 1) {
                QString full = parts.join(u'.');
                QString pfx;
                auto fo = m_s.resolveObject(parts, &pfx);
                if (fo && (fo->xtype == u"FN" || fo->xtype == u"IF" || fo->xtype == u"TF"))
                    fail(50000,
                         QStringLiteral("User-defined function '%1' cannot be run by the embedded engine.").arg(full),
                         nameTok);
                fail(4121,
                     QStringLiteral("Cannot find either column \"%1\" or the user-defined function or aggregate "
                                    "\"%2\", or the name is ambiguous.")
                         .arg(parts.first(), full),
                     nameTok);
            }
            const QString fn = parts.first().toLower();
            if (t(nameTok).kind == Token::QuotedIdent)
                fail(195, QStringLiteral("'%1' is not a recognized built-in function name.").arg(parts.first()),
                     nameTok);
            if (fn == u"cast" || fn == u"convert") {
                int close = matchParen(i, e);
                int exprB, exprE, typeB, typeE;
                if (fn == u"cast") {
                    int as = -1, depth = 0;
                    for (int k2 = i + 1; k2 < close; ++k2) {
                        if (t(k2).isOp("("))
                            ++depth;
                        else if (t(k2).isOp(")"))
                            --depth;
                        else if (depth == 0 && t(k2).is("AS"))
                            as = k2;
                    }
                    if (as < 0)
                        syntaxError(close);
                    exprB = i + 1;
                    exprE = as;
                    typeB = as + 1;
                    typeE = close;
                } else {
                    int comma = -1, comma2 = -1, depth = 0;
                    for (int k2 = i + 1; k2 < close; ++k2) {
                        if (t(k2).isOp("("))
                            ++depth;
                        else if (t(k2).isOp(")"))
                            --depth;
                        else if (depth == 0 && t(k2).isOp(",")) {
                            if (comma < 0)
                                comma = k2;
                            else if (comma2 < 0)
                                comma2 = k2;
                        }
                    }
                    if (comma < 0)
                        syntaxError(close);
                    typeB = i + 1;
                    typeE = comma;
                    exprB = comma + 1;
                    exprE = comma2 > 0 ? comma2 : close;
                }
                int ti = typeB;
                TypeDesc td = readType(ti, typeE);
                if (ti != typeE)
                    syntaxError(ti);
                Translator sub(m_s, m_b);
                sub.inlineLiterals = inlineLiterals;
                sub.binds = binds;
                sub.expr(exprB, exprE);
                binds = sub.binds;
                QString castExpr = QStringLiteral("CAST(%1 AS %2)").arg(sub.sql, sqliteCastType(td));
                if (td.isChar() && !td.isMax && td.name != u"text" && td.name != u"ntext") {
                    int n = td.isUnicode() ? td.length / 2 : td.length;
                    castExpr = QStringLiteral("substr(%1, 1, %2)").arg(castExpr).arg(n);
                }
                out(castExpr);
                i = close + 1;
                continue;
            }
            if (fn == u"datepart" || fn == u"dateadd" || fn == u"datediff" || fn == u"datename") {
                if (fn == u"datename")
                    fail(50000, QStringLiteral("DATENAME is not supported by the embedded engine."), nameTok);
                if (i + 2 >= e || !t(i + 1).isIdent() || !t(i + 2).isOp(","))
                    syntaxError(i + 1);
                out(fn + QStringLiteral("(") + quoteLit(t(i + 1).text));
                Frame nf;
                nf.clause = COther;
                st.push_back(nf);
                i += 2;
                continue;
            }
            const FnMap *m = nullptr;
            for (const FnMap &d : kFunctions)
                if (fn == QLatin1String(d.tsql))
                    m = &d;
            int have = m_s.mode() == VersionMode::Sql2000 ? 0 : (m_s.mode() == VersionMode::Sql2005Rtm ? 1 : 2);
            if (!m || m->minVersion > have)
                fail(195,
                     isV9(m_s.mode())
                         ? QStringLiteral("'%1' is not a recognized built-in function name.").arg(parts.first())
                         : QStringLiteral("'%1' is not a recognized function name.").arg(parts.first()),
                     nameTok);
            out(QLatin1String(m->sqlite));
            continue; // "(" is handled as a plain parenthesis
        }
        if (parts.size() == 1 && parts.first() == u"*")
            syntaxError(nameTok);
        if (parts.last() == u"*") {
            if (f.outer && f.clause == CList)
                star = true;
            QString q =
                parts.size() >= 2 ? quoteId(parts[parts.size() - 2]) + QStringLiteral(".*") : QStringLiteral("*");
            out(q);
            continue;
        }
        if (parts.size() > 4)
            syntaxError(nameTok);
        QString col = canonicalColumn(parts.last());
        if (parts.size() >= 2)
            out(quoteId(parts[parts.size() - 2]) + u'.' + quoteId(col));
        else
            out(quoteId(col));
    }
    if (st.size() != 1)
        syntaxError(e);
    if (e > b) {
        const Token &last = t(e - 1);
        const bool openKeyword = last.kind == Token::Ident && isReservedWord(last.text) && !last.is("END") &&
                                 !last.is("NULL") && !last.is("ASC") && !last.is("DESC") &&
                                 !last.is("CURRENT_TIMESTAMP") && !last.is("CURRENT_USER") && !last.is("SYSTEM_USER") &&
                                 !last.is("SESSION_USER") && !last.is("USER");
        const bool openOp = last.kind == Token::Op && !last.isOp(")") && !last.isOp("*") && !last.isOp("?");
        if (openKeyword || openOp)
            syntaxError(e);
    }
    while (m_closeAt.contains(e)) {
        o += QStringLiteral(")");
        m_closeAt.remove(e, 1);
    }
    closePlus();
    if (st.back().orderBy)
        endOrderItem();
    Frame &f = st.back();
    if (f.clause == CList)
        closeItem(e);
    if (f.clause == CFrom && f.expectTable)
        syntaxError(e);
    if (!f.limit.isEmpty())
        out(QStringLiteral("LIMIT ") + f.limit);
    if (star)
        namedItems.clear();
}

int Translator::primaryEnd(int i, int e) const {
    while (i < e && (t(i).isOp("-") || t(i).isOp("+") || t(i).isOp("~")))
        ++i;
    if (i >= e)
        return e;
    if (t(i).isOp("("))
        return matchParen(i, e) + 1;
    if (t(i).is("CASE")) {
        int depth = 0;
        for (int k = i; k < e; ++k) {
            if (t(k).is("CASE"))
                ++depth;
            else if (t(k).is("END") && --depth == 0)
                return k + 1;
        }
        return e;
    }
    if (t(i).isIdent()) {
        int k = i + 1;
        while (k + 1 < e && t(k).isOp(".") && (t(k + 1).isIdent() || t(k + 1).isOp("*")))
            k += 2;
        if (k < e && t(k).isOp("("))
            return matchParen(k, e) + 1;
        return k;
    }
    return i + 1;
}

QString Translator::canonicalColumn(const QString &name) const {
    // SQLite matches identifiers without regard to ASCII case only; other letters take the
    // spelling the catalog has
    bool ascii = true;
    for (QChar c : name)
        if (c.unicode() > 127)
            ascii = false;
    if (ascii)
        return name;
    Stmt st(m_s.db(), QStringLiteral("SELECT name FROM syscolumns WHERE name = ? LIMIT 1"));
    st.bind(1, name);
    return st.step() ? st.text(0) : name;
}

Error mapSqliteError(sqlite3 *db, int rc, const QString &context) {
    Error e;
    QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    const int base = rc & 0xff;
    e.severity = 16;
    if (msg.startsWith(QStringLiteral("qbl:"))) {
        // an error raised by one of the engine's own functions: "qbl:<number>:<message>"
        e.number = msg.section(u':', 1, 1).toInt();
        e.message = msg.section(u':', 2);
    } else if (msg.startsWith(QStringLiteral("no such column: "))) {
        QString c = msg.mid(16);
        if (c.contains(u'.'))
            c = c.section(u'.', -1);
        e.number = 207;
        e.message = QStringLiteral("Invalid column name '%1'.").arg(c);
    } else if (msg.startsWith(QStringLiteral("ambiguous column name: "))) {
        QString c = msg.mid(23);
        e.number = 209;
        e.message = QStringLiteral("Ambiguous column name '%1'.").arg(c.section(u'.', -1));
    } else if (msg.startsWith(QStringLiteral("no such table: "))) {
        e.number = 208;
        e.message = QStringLiteral("Invalid object name '%1'.").arg(msg.mid(15));
    } else if (msg.startsWith(QStringLiteral("near \"")) && msg.endsWith(QStringLiteral("\": syntax error"))) {
        QString near = msg.mid(6, msg.size() - 6 - 15);
        if (near.startsWith(u'"') && near.endsWith(u'"'))
            near = near.mid(1, near.size() - 2);
        if (near.startsWith(u'\'') && near.endsWith(u'\''))
            near = near.mid(1, near.size() - 2);
        if (isReservedWord(near)) {
            e.number = 156;
            e.message = QStringLiteral("Incorrect syntax near the keyword '%1'.").arg(near.toLower());
        } else {
            e.number = 102;
            e.message = QStringLiteral("Incorrect syntax near '%1'.").arg(near);
        }
    } else if (msg.contains(QStringLiteral("incomplete input"))) {
        e.number = 102;
        e.message = QStringLiteral("Incorrect syntax near '%1'.").arg(context);
    } else if (base == SQLITE_READONLY) {
        e.number = 3906;
        e.message = QStringLiteral("Failed to update database \"%1\" because the database is read-only.").arg(context);
    } else if (base == SQLITE_INTERRUPT) {
        e.number = -2;
        e.message = QStringLiteral("Timeout expired.  The timeout period elapsed prior to completion of the operation "
                                   "or the server is not responding.");
    } else if (base == SQLITE_BUSY || base == SQLITE_LOCKED) {
        e.number = 1222;
        e.message = QStringLiteral("Lock request time out period exceeded.");
    } else if (msg == QLatin1String("Divide by zero error encountered.")) {
        e.number = 8134;
        e.message = msg;
    } else if (msg.startsWith(QStringLiteral("Conversion failed"))) {
        e.number = 245;
        e.message = msg;
    } else if (msg.contains(QStringLiteral("wrong number of arguments to function"))) {
        QString fn = msg.section(u' ', -1).remove(u'(').remove(u')');
        e.number = 174;
        e.message = QStringLiteral("The %1 function requires a different number of arguments.").arg(fn);
    } else if (msg.contains(QStringLiteral("misuse of aggregate"))) {
        e.number = 147;
        e.message =
            QStringLiteral("An aggregate may not appear in the WHERE clause unless it is in a subquery contained in a "
                           "HAVING clause or a select list, and the column being aggregated is an outer reference.");
    } else if (msg.contains(QStringLiteral("SELECTs to the left and right of UNION do not have the same number"))) {
        e.number = 205;
        e.message = QStringLiteral("All queries combined using a UNION, INTERSECT or EXCEPT operator must have an "
                                   "equal number of expressions in their target lists.");
    } else {
        e.number = 50000;
        e.message = QStringLiteral("The embedded engine could not run the statement: %1").arg(msg);
    }
    return e;
}

} // namespace qbl::engine
