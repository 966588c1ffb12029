#include "engine/internal/Translator.h"

#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>

#include "engine/internal/Executor.h"
#include "engine/internal/GroupingSets.h"
#include "engine/internal/SqliteUtil.h"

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
    bool listDone = false;   // the first select list of the frame is complete
    bool derived = false;    // the query of a derived table ("FROM (SELECT ...) AS d")
    int unnamedItem = 0;     // a derived table's first item without a name (its number), 0: none
    int termStart = -1;      // output position where the current additive operand chain starts
    int termTok = -1;        // the token the operand at termStart starts with
    bool termPending = true; // the next emitted text starts a new chain
    int plusCall = -1;       // output position of the open qbl_plus( of a "+" chain, -1 when none
    QVector<int> plusCommas; // output positions of the "," between its operands
    QVector<int> negated;    // which of its operands are subtracted (indices, 1 or more)
    int factorStart = -1;    // output position where the current "*" "/" operand chain starts
    int factorTok = -1;      // the token it starts at
    bool factorPending = true;
    bool orderBy = false; // inside ORDER BY: text items sort without regard to case
    bool whereNumbers = false; // inside WHERE, outside subqueries and CASE: whole numbers are bound
    bool itemCollated = false;
    bool caseFrame = false;     // CASE ... END
    bool orderItemPlain = true; // the ORDER BY item so far is one column name or a position
    int orderItemTokens = 0;
    int orderItemTok = -1;    // the first token of the ORDER BY item
    int orderItemOut = -1;    // the output position where it starts
    bool compound = false;    // a set operator joined selects in this frame
    int orderByOut = -1;      // the output position of its ORDER BY
    bool sortWrapped = false; // the set operation became a derived table that ORDER BY sorts
    int scalarAt = -1;        // a subquery that stands for one value: the output position of its "("
    // A set operation whose members differ in type: per member (SELECT) and item, the call that
    // converts the item to the type the members share (empty: none).
    QVector<QStringList> memberConversions;
    int member = -1;         // the member being translated (its SELECT's number in this frame)
    int itemIndex = 0;       // the select item being translated
    int itemOut = -1;        // the output position where its expression starts
    int itemAliasOut = -1;   // where its "AS alias" starts, -1 when none
    bool memberStar = false; // the member's list holds a "*": later items have no known type
    // The outer query's select items: each one's SQL and the name ORDER BY may call it by.
    QStringList itemTexts, itemNames;
};

struct FnMap {
    const char *tsql;
    const char *sqlite;
    int minVersion; // 0 all, 1 = 2005, 2 = 2005 SP2
};

const FnMap kFunctions[] = {
    {"count", "count", 0},
    {"row_number", "row_number", 1},
    {"rank", "rank", 1},
    {"dense_rank", "dense_rank", 1},
    {"ntile", "ntile", 1},
    {"count_big", "count", 0},
    {"sum", "qbl_sum", 0},
    {"min", "min", 0},
    {"max", "max", 0},
    {"avg", "qbl_avg", 0},
    {"coalesce", "coalesce", 0},
    {"nullif", "nullif", 0},
    {"abs", "qbl_abs", 0},
    {"round", "qbl_round", 0},
    {"ltrim", "ltrim", 0},
    {"rtrim", "rtrim", 0},
    {"replace", "qbl_replace", 0},
    {"substring", "qbl_substring", 0},
    {"isnull", "qbl_isnull", 0},
    {"len", "len", 0},
    {"datalength", "datalength", 0},
    {"datename", "datename", 0},
    {"char", "qbl_char", 0},
    {"nchar", "qbl_char", 0},
    {"ascii", "qbl_ascii", 0},
    {"unicode", "qbl_ascii", 0},
    {"stuff", "qbl_stuff", 0},
    {"patindex", "qbl_patindex", 0},
    {"isnumeric", "qbl_isnumeric", 0},
    {"isdate", "qbl_isdate", 0},
    {"scope_identity", "qbl_scope_identity", 0},
    {"checksum", "qbl_checksum", 0},
    {"binary_checksum", "qbl_checksum", 0},
    {"log", "qbl_log", 0},
    {"log10", "qbl_log10", 0},
    {"exp", "qbl_exp", 0},
    {"square", "qbl_square", 0},
    {"pi", "qbl_pi", 0},
    {"rand", "qbl_rand", 0},
    {"databasepropertyex", "qbl_databasepropertyex", 0},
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
    {"indexkey_property", "indexkey_property", 0},
    {"type_name", "type_name", 0},
    {"soundex", "soundex", 0},
    {"difference", "difference", 0},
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

// a + b is qbl_plus(a, b); a longer chain a + b + c ... is qbl_fold(a, b, c, ...), of the same
// length so that the call is renamed in place when its third operand comes
// An exact number (decimal, numeric, money) whose values may hold more digits than a double:
// they are kept as exact text in a blob, which SQLite orders after every number, so they compare
// and sort through qbl_numkey. smallmoney's ten digits always fit a double.
bool wideDecimal(const TypeDesc &x) { return x.isExactNumeric() && x.prec > 15; }

const char *const kPlusCall = "qbl_plus(";
const char *const kFoldCall = "qbl_fold(";
// Arguments one SQLite call may take (its limit is 127 in the builds we run on).
constexpr int kMaxCallArguments = 100;

// qbl_fold over operands: one call while they fit, else lists of operands in qbl_terms calls
// (nested as deep as needed, a few levels for any real chain).
QString plusChainCall(QStringList operands) {
    while (operands.size() > kMaxCallArguments) {
        QStringList lists;
        for (qsizetype k = 0; k < operands.size(); k += kMaxCallArguments)
            lists << QStringLiteral("qbl_terms(") + operands.mid(k, kMaxCallArguments).join(QStringLiteral(", ")) +
                         u')';
        operands = lists;
    }
    return QLatin1String(kFoldCall) + operands.join(QStringLiteral(", ")) + u')';
}

} // namespace

Translator::~Translator() = default;

SqlError Translator::untranslatableViewError(qint64 viewId) {
    Batch b;
    b.src = m_s.catalog().text(viewId);
    TokenizeError te;
    b.toks = tokenize(b.src, te);
    // the body starts after the first AS outside parentheses that follows VIEW
    int as = -1, depth = 0;
    bool view = false;
    for (int i = 0; i < b.toks.size() && as < 0; ++i) {
        const Token &k = b.toks[i];
        depth += k.isOp("(") ? 1 : k.isOp(")") ? -1 : 0;
        view = view || k.is("VIEW");
        if (view && depth == 0 && k.is("AS"))
            as = i;
    }
    int end = int(b.toks.size()) - 1;
    if (end - 3 > as && b.toks[end - 3].is("WITH") && b.toks[end - 2].is("CHECK") && b.toks[end - 1].is("OPTION"))
        end -= 3;
    if (!te.failed && as >= 0) {
        Translator tr(m_s, b);
        tr.inlineLiterals = true;
        try {
            tr.query(as + 1, end);
        } catch (SqlError &e) {
            if (e.unsupported)
                return e;
        }
    }
    return unsupportedError(QStringLiteral("VIEW"), 1);
}

QString Translator::bindValue(const QVariant &v) {
    binds.push_back(v);
    return u'?' + QString::number(binds.size());
}

bool Translator::roomToBind() const {
    // Bound literals let a statement run again with other values share its prepared form; one
    // with a thousand of them is seldom run again, SQLite looks each numbered parameter up among
    // those before it while it prepares the statement, and it takes only so many of them (the
    // statement may bind other values besides these).
    constexpr qsizetype kMostBound = 1000;
    return binds.size() < qMin(kMostBound, qsizetype(sqlite3_limit(m_s.db(), SQLITE_LIMIT_VARIABLE_NUMBER, -1) / 2));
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
        if (error.startsWith(QStringLiteral("Incorrect syntax"))) // SyntaxNear, the token between the quotes
            fail(Msg::SyntaxNear, {error.section(u'\'', 1, -2)}, nameTok);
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
    if (parseOnly)
        return quoteId(parts[n - 1]) + QStringLiteral(" AS ") + quoteId(parts[n - 1]);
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
    if (n == 1)
        if (const auto cte = m_s.m_commonTables.constFind(name.toLower()); cte != m_s.m_commonTables.cend())
            return quoteId(*cte) + QStringLiteral(" AS ") + quoteId(name);
    if (name.startsWith(u'#') || name.startsWith(u'@') ||
        (n == 1 &&
         (name.compare(u"inserted", Qt::CaseInsensitive) == 0 || name.compare(u"deleted", Qt::CaseInsensitive) == 0))) {
        if (const LocalTable *lt = m_s.localTable(name))
            return lt->source();
        if (name.startsWith(u'@'))
            fail(Msg::UndeclaredTableVariable, {name}, tokenIndex);
        if (name.startsWith(u'#'))
            fail(Msg::InvalidObjectName, {written}, tokenIndex);
    }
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
    auto notFound = [&]() { fail(Msg::InvalidObjectName, {written}, tokenIndex); };
    const bool schemaIsDbo = schema.isEmpty() || schema.compare(u"dbo", Qt::CaseInsensitive) == 0;
    const bool schemaIsSys = schema.compare(u"sys", Qt::CaseInsensitive) == 0;
    // system tables
    if (schemaIsDbo || (v9 && schemaIsSys)) {
        for (const QString &sysName : systemTableNames())
            if (name.compare(sysName, Qt::CaseInsensitive) == 0) {
                if (sysName == u"sysindexes") {
                    // the row counts sysindexes shows follow the data
                    Catalog cat = m_s.catalog();
                    cat.setPrefix(prefix);
                    cat.refreshRowCounts(m_s.handle()->rowCountStamps[prefix]);
                }
                return prefix + sysName;
            }
        for (const QString &view : compatibilityViewNames())
            if (name.compare(view, Qt::CaseInsensitive) == 0)
                return prefix + view;
        if (name.compare(u"sysfiles", Qt::CaseInsensitive) == 0) {
            const auto entry = m_s.lookupDatabase(db.isEmpty() ? m_s.currentDatabase() : db);
            if (!entry)
                notFound();
            return databaseFilesSource(entry->name, entry->file) + QStringLiteral(" AS sysfiles");
        }
        // master's views of the whole server; on 2005 every database shows them
        QStringList serverViews = serverViewNames();
        serverViews.prepend(QStringLiteral("sysdatabases"));
        for (const QString &view : serverViews) {
            if (name.compare(view, Qt::CaseInsensitive) != 0)
                continue;
            if (targetMaster)
                return prefix + view;
            if (v9) {
                QString a;
                if (!m_s.attachForQuery(QStringLiteral("master"), &a, &ae))
                    notFound();
                return (a.isEmpty() ? QString() : quoteId(a) + u'.') + view;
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
        if (!v9 && name.compare(u"SCHEMATA", Qt::CaseInsensitive) == 0) {
            // on 2000 a row per database of the server
            QString a;
            if (!m_s.attachForQuery(QStringLiteral("master"), &a, &ae))
                notFound();
            return QStringLiteral(
                       "(SELECT d.name AS CATALOG_NAME, CAST('dbo' AS nvarchar(128)) AS SCHEMA_NAME, CAST('dbo' AS "
                       "nvarchar(128)) AS SCHEMA_OWNER, CAST('master' AS varchar(6)) AS DEFAULT_CHARACTER_SET_CATALOG, "
                       "CAST('dbo' AS varchar(3)) AS DEFAULT_CHARACTER_SET_SCHEMA, CAST('iso_1' AS nvarchar(128)) AS "
                       "DEFAULT_CHARACTER_SET_NAME FROM %1sysdatabases d) AS %2")
                .arg(a.isEmpty() ? QString() : quoteId(a) + u'.', quoteId(name));
        }
        for (const QString &v : infoSchemaViewNames())
            if (name.compare(v, Qt::CaseInsensitive) == 0)
                return prefix + quoteId(QStringLiteral("INFORMATION_SCHEMA.") + v) + QStringLiteral(" AS ") +
                       quoteId(name);
        notFound();
    }
    QStringList lookup = {db, schema, name};
    QString pfx;
    SqlError synonymError;
    auto o = m_s.resolveForUse(n == 3 ? lookup : (n == 2 ? QStringList{schema, name} : QStringList{name}), &pfx,
                               &synonymError);
    if (!o && synonymError.e.number == 5313) {
        synonymError.e.line = t(tokenIndex).line;
        throw synonymError;
    }
    if (!o || (o->xtype != u"U" && o->xtype != u"V"))
        notFound();
    if (pfx != prefix) // a synonym for an object of another database
        prefix = pfx;
    if (o->xtype == u"V") {
        Stmt st(m_s.db(), QStringLiteral("SELECT 1 FROM %1sqlite_master WHERE name = ?").arg(prefix));
        st.bind(1, sqliteObjectName(o->id));
        if (!st.step()) {
            SqlError e = prefix.isEmpty() ? untranslatableViewError(o->id) : unsupportedError(written, 1);
            e.e.line = t(tokenIndex).line;
            throw e;
        }
    }
    return prefix + quoteId(sqliteObjectName(o->id)) + QStringLiteral(" AS ") + quoteId(name);
}

// One left-to-right pass over the tokens of a query, expression or fragment. A frame is open per
// parenthesis and per CASE; each token kind and each clause word has a method that writes its
// SQLite text. Errors are thrown as SqlError, read as the translator reads (its TokenReader).
class TranslationPass : private TokenReader {
public:
    TranslationPass(Translator &tr, int b, int e, int startClause)
        : TokenReader(tr), m_tr(tr), m_o(tr.sql), m_begin(b), m_end(e), m_query(startClause == CNone),
          m_startOut(int(tr.sql.size())) {
        Frame top;
        top.clause = startClause;
        top.outer = true;
        top.expectTable = startClause == CFrom;
        m_st.push_back(top);
    }

    // Translates every token of the range and closes what is still open at its end.
    void run() {
        int i = m_begin;
        while (i < m_end) {
            m_tok = i;
            emitCloseAt(i);
            endWraps(i);
            beginWraps(i);
            trackOrderItem(t(i));
            if (frame().clause == CList && frame().itemStart) {
                const int next = selectItemStart(i);
                if (next != i) {
                    i = next;
                    continue;
                }
            }
            i = token(i);
        }
        finish();
    }

private:
    Translator &m_tr;
    QString &m_o;
    const int m_begin;
    const int m_end;
    const bool m_query;   // the range is a query, not an expression or a clause
    const int m_startOut; // where the range's SQL starts in the output
    QVector<Frame> m_st;
    bool m_star = false;            // the outer select list holds a "*"
    int m_tok = -1;                 // the token being translated
    QVector<TypeDesc> m_outerTypes; // the outer select list's types, once asked for
    bool m_outerTypesKnown = false;
    // An operand written inside a conversion: prefix (a call's name and first arguments) goes out
    // before token open (-1: already written), the call's ")" before token close, after the
    // operand's own "+" chain.
    struct Wrap {
        int open = -1;
        int close = -1;
        QString prefix;
        int calls = 1; // the calls prefix opens
    };
    QVector<Wrap> m_wraps;

    Frame &frame() { return m_st.back(); }

    // --- output -------------------------------------------------------------------------------

    // Whether s is a keyword or separator (then a pending additive term has not started yet).
    static bool startsNoTerm(const QString &s) {
        const bool separator =
            s.size() <= 2 && !s.isEmpty() &&
            (s == u"," || s == u"=" || s == u"<" || s == u">" || s == u"<>" || s == u"!=" || s == u">=" || s == u"<=");
        if (separator)
            return true;
        if (s == QLatin1String("CASE") || s == QLatin1String("NULL"))
            return false;
        const qsizetype space = s.indexOf(u' ');
        const QStringView firstWord = space < 0 ? QStringView(s) : QStringView(s).left(space);
        return (passKeywords().contains(firstWord) || firstWord == u"COLLATE" || firstWord == u"LIMIT" ||
                firstWord == u"ORDER") &&
               firstWord == UpperWord(firstWord).view();
    }

    // Appends s, separated by a space where SQL needs one, and notes where an additive term starts.
    void out(const QString &s) {
        if (!m_o.isEmpty() && !m_o.endsWith(u'(') && !m_o.endsWith(u' ') && s != QLatin1String(")") &&
            s != QLatin1String(","))
            m_o += u' ';
        Frame &fr = frame();
        if ((fr.termPending || fr.factorPending) && !startsNoTerm(s)) {
            if (fr.termPending) {
                fr.termStart = m_o.size();
                fr.termTok = m_tok;
            }
            fr.factorStart = m_o.size();
            fr.factorTok = m_tok;
            fr.termPending = fr.factorPending = false;
        }
        m_o += s;
    }

    // Ends the open "+" chain of the current frame (a lower-precedence token follows).
    void closePlus() {
        Frame &fr = frame();
        fr.factorPending = true;
        if (fr.plusCall < 0)
            return;
        if (!fr.negated.isEmpty()) {
            // "a - b" is a + qbl_neg(b): the chain stays one flat call
            QStringList operands = plusOperands(fr);
            for (int k : fr.negated)
                operands[k] = QStringLiteral("qbl_neg(") + operands[k] + u')';
            m_o.truncate(fr.plusCall);
            m_o += operands.size() == 2 ? QLatin1String(kPlusCall) + operands.join(QStringLiteral(", ")) + u')'
                                        : plusChainCall(operands);
        } else if (fr.plusCommas.size() == 1) {
            m_o += u')';
        } else if (fr.plusCommas.size() < kMaxCallArguments) {
            m_o.replace(fr.plusCall, int(qstrlen(kFoldCall)), QLatin1String(kFoldCall));
            m_o += u')';
        } else {
            const QStringList operands = plusOperands(fr);
            m_o.truncate(fr.plusCall);
            m_o += plusChainCall(operands);
        }
        cutStrings(fr);
        checkIntegerChain(fr);
        fr.plusCall = -1;
        fr.plusCommas.clear();
        fr.negated.clear();
    }

    // A chain of strings whose type stops at 8,000 characters (4,000 Unicode) is cut there, as
    // the server cuts it: its tokens run from the term's first to the one that ends it (m_tok).
    void cutStrings(const Frame &fr) {
        if (fr.termTok < m_begin || fr.termTok >= m_tok)
            return;
        const int limit = m_tr.typer().concatenationLimit(fr.termTok, qMin(m_tok, m_end));
        if (limit < 0)
            return;
        m_o.insert(fr.plusCall, QStringLiteral("qbl_cut("));
        m_o += QStringLiteral(", %1)").arg(limit);
    }

    // A chain of numbers whose type is int overflows as int wherever it is evaluated (a filter,
    // an argument), not only where a result column is read: its sum is checked (qbl_int).
    void checkIntegerChain(const Frame &fr) {
        if (fr.termTok < m_begin || fr.termTok >= m_tok ||
            !m_tr.typer().isIntArithmetic(fr.termTok, qMin(m_tok, m_end)))
            return;
        m_o.insert(fr.plusCall, QStringLiteral("qbl_int("));
        m_o += u')';
    }

    // LIKE at i over Unicode (the value or the pattern nchar or nvarchar) keeps the value's
    // trailing blanks significant, where LIKE over char and varchar ignores them: the value goes
    // to LIKE marked by qbl_blanks.
    void unicodeLike(int i) {
        const Frame &fr = frame();
        const bool negated = i > m_begin && t(i - 1).is("NOT");
        const int leftEnd = negated ? i - 1 : i;
        if (fr.termStart < 0 || fr.termTok < m_begin || fr.termTok >= leftEnd)
            return;
        const TypeDesc value = m_tr.typer().typeOf(fr.termTok, leftEnd);
        const TypeDesc pattern = m_tr.typer().typeOf(i + 1, operandEnd(i + 1));
        if (!value.isUnicode() && !pattern.isUnicode())
            return;
        qsizetype at = negated ? m_o.lastIndexOf(QStringLiteral("NOT")) : m_o.size();
        if (at < fr.termStart)
            return;
        while (at > fr.termStart && m_o[at - 1] == u' ')
            --at;
        m_o.insert(at, u')');
        m_o.insert(fr.termStart, QStringLiteral("qbl_blanks("));
    }

    // The operands of the open "+" chain of fr, as written after its "qbl_plus(".
    QStringList plusOperands(const Frame &fr) const {
        QStringList operands;
        int from = fr.plusCall + int(qstrlen(kPlusCall));
        for (int comma : fr.plusCommas) {
            operands << m_o.mid(from, comma - from).trimmed();
            from = comma + 1;
        }
        operands << m_o.mid(from).trimmed();
        return operands;
    }

    void boundary() {
        closePlus();
        frame().termPending = frame().factorPending = true;
    }

    // Ends an ORDER BY item: a column sorts by its own collation, an expression by the server's.
    // A decimal of more digits than a double holds sorts by its key (end: the token after it).
    void endOrderItem(int end) {
        Frame &fr = frame();
        const bool position = end == fr.orderItemTok + 1 && t(fr.orderItemTok).kind == Token::Number;
        const bool open = fr.orderBy && !fr.itemCollated && fr.orderItemTok >= 0 && end > fr.orderItemTok;
        if (const int item = open ? orderedItem(end) : -1; item >= 0) {
            // a select item named by its alias or position: the key of its expression
            const QString value = !wideDecimal(outerItemTypes().value(item)) ? QString()
                                  : fr.compound                              ? setOperationColumn(item)
                                                                             : fr.itemTexts[item];
            if (!value.isEmpty()) {
                closePlus();
                m_o.truncate(fr.orderItemOut);
                m_o += QStringLiteral(" qbl_numkey(") + value + u')';
                fr.itemCollated = true;
            }
        } else if (open && !fr.compound && !position && wideDecimal(m_tr.typer().typeOf(fr.orderItemTok, end))) {
            closePlus();
            m_o.insert(fr.orderItemOut, QStringLiteral(" qbl_numkey("));
            m_o += u')';
            fr.itemCollated = true;
        }
        if (fr.orderBy && !fr.itemCollated && !fr.orderItemPlain)
            out(QStringLiteral("COLLATE NOCASE"));
        fr.itemCollated = true;
    }

    // Item `item` of the set operation the outer frame holds, as a column of it that ORDER BY can
    // sort by an expression: the operation becomes a derived table (once). Empty when the item
    // has no name of its own or shares it with another.
    QString setOperationColumn(int item) {
        Frame &fr = frame();
        const QString name = fr.itemNames.value(item);
        if (name.isEmpty() || fr.itemNames.count(name) > 1 || fr.orderByOut < m_startOut)
            return QString();
        if (!fr.sortWrapped) {
            const QString head = QStringLiteral("SELECT * FROM ("), tail = QStringLiteral(") AS qbl_sorted");
            m_o.insert(fr.orderByOut, tail);
            m_o.insert(m_startOut, head);
            fr.orderItemOut += int(head.size() + tail.size());
            fr.sortWrapped = true;
        }
        return quoteId(name);
    }

    // The outer select item the ORDER BY item that ends before token end names by its position
    // or its alias (or column name); -1 when it names none.
    int orderedItem(int end) const {
        const Frame &fr = m_st.back();
        if (!fr.outer || !m_query || m_star || end != fr.orderItemTok + 1)
            return -1; // (a "*" leaves the items' positions unknown)
        const Token &k = t(fr.orderItemTok);
        if (k.kind == Token::Number) {
            bool ok = false;
            const int n = k.text.toInt(&ok);
            return ok && n >= 1 && n <= fr.itemTexts.size() ? n - 1 : -1;
        }
        if (!k.isIdent() && !k.isString())
            return -1;
        for (qsizetype c = 0; c < fr.itemNames.size(); ++c)
            if (fr.itemNames[c].compare(k.text, Qt::CaseInsensitive) == 0)
                return int(c);
        return -1;
    }

    // The types of the outer query's select items (typed once).
    const QVector<TypeDesc> &outerItemTypes() {
        if (!m_outerTypesKnown) {
            m_outerTypes = m_tr.typer().selectListTypes();
            m_outerTypesKnown = true;
        }
        return m_outerTypes;
    }

    // Keeps the SQL and the name of the outer list's item that ends before token endTok.
    void recordOuterItem(Frame &f, int endTok) {
        if (!f.outer || f.clause != CList || f.listDone || f.itemBegin < 0 || f.itemOut < 0)
            return;
        const int end = f.itemAliasOut >= 0 ? f.itemAliasOut : int(m_o.size());
        f.itemTexts << m_o.mid(f.itemOut, end - f.itemOut);
        QString name = f.pendingAlias;
        if (name.isEmpty() && endTok > f.itemBegin && (f.itemAliasOut >= 0 || itemHasName(f.itemBegin, endTok)))
            name = t(endTok - 1).text;
        f.itemNames << name;
    }

    // Ends a select-list item at endTok: writes its "alias =" name and records whether the
    // outer list's item has a name of its own.
    void closeItem(int endTok) {
        Frame &f = frame();
        recordOuterItem(f, endTok);
        convertMemberItem(f);
        if (!f.pendingAlias.isEmpty()) {
            out(QStringLiteral("AS ") + quoteId(f.pendingAlias));
            f.pendingAlias.clear();
        }
        if (f.outer && f.clause == CList && !f.listDone && f.itemBegin >= 0)
            m_tr.namedItems.push_back(f.itemNamed || itemHasName(f.itemBegin, endTok));
        if (f.derived && f.clause == CList && !f.listDone && f.itemBegin >= 0 && f.unnamedItem == 0 && !f.itemNamed &&
            !itemHasName(f.itemBegin, endTok) && !isStarItem(f.itemBegin, endTok))
            f.unnamedItem = f.itemIndex; // counted from 1 once the item is closed
        f.itemBegin = -1;
        f.itemNamed = false;
    }

    // Writes the select item just ended inside the conversion to the type the members of the set
    // operation share, so that removing duplicates and sorting see the values in that type.
    void convertMemberItem(Frame &f) {
        if (f.itemBegin >= 0 && f.member >= 0 && f.member < f.memberConversions.size() && !f.memberStar &&
            f.itemOut >= 0) {
            const QString prefix = f.memberConversions[f.member].value(f.itemIndex);
            if (!prefix.isEmpty()) {
                m_o.insert(f.itemAliasOut >= 0 ? f.itemAliasOut : m_o.size(), u')');
                m_o.insert(f.itemOut, u' ' + prefix);
            }
        }
        ++f.itemIndex;
        f.itemOut = f.itemAliasOut = -1;
    }

    // At the first SELECT of a frame (token i): when it is a set operation whose members' items
    // differ in type, the conversions of each member's items (Frame::memberConversions).
    void planMemberConversions(int i) {
        int end = m_end, depth = 0;
        bool compound = false;
        for (int k = i; k < m_end && end == m_end; ++k) {
            if (t(k).isOp("("))
                ++depth;
            else if (t(k).isOp(")") && --depth < 0)
                end = k;
            else if (depth == 0 && (t(k).is("UNION") || t(k).is("EXCEPT") || t(k).is("INTERSECT")))
                compound = true;
        }
        if (!compound)
            return;
        ExprTyper typer(m_tr.m_s, m_b, i, end);
        const QVector<TypeDesc> shared = typer.selectListTypes();
        if (!typer.membersDiffer())
            return;
        Frame &f = frame();
        for (const QVector<TypeDesc> &types : typer.memberTypes()) {
            QStringList calls;
            for (qsizetype c = 0; c < types.size() && types.size() == shared.size(); ++c)
                calls << (types[c].name.isEmpty() || shared[c].name.isEmpty() ||
                                  types[c].sqlText() == shared[c].sqlText()
                              ? QString()
                              : QStringLiteral("qbl_as(%1, %2, ")
                                    .arg(quoteLit(shared[c].sqliteDecl()), quoteLit(types[c].sqliteDecl())));
            f.memberConversions << calls;
        }
    }

    // Whether the select item [b, e) is "*" or "name.*".
    bool isStarItem(int b, int e) const { return e > b && t(e - 1).text == u"*" && (e - 1 == b || t(e - 2).isOp(".")); }

    // Whether the select item [b, e) is a plain column reference or ends in an alias.
    bool itemHasName(int b, int e) const {
        bool plain = true;
        for (int k = b; k < e; ++k)
            if (!(t(k).isIdent() || t(k).isOp(".")))
                plain = false;
        if (plain)
            return true;
        if (e - b < 2)
            return false;
        const Token &last = t(e - 1);
        const Token &prev = t(e - 2);
        if ((last.isIdent() || last.isString()) && !(last.kind == Token::Ident && isReservedWord(last.text)) &&
            !prev.isOp("."))
            return prev.is("AS") || prev.isIdent() || prev.isOp(")") || prev.kind == Token::Number || prev.isString();
        return false;
    }

    // Writes the ")" that close a divisor check before token i.
    void emitCloseAt(int i) {
        while (m_tr.m_closeAt.contains(i)) {
            m_o += QStringLiteral(")");
            m_tr.m_closeAt.remove(i, 1);
        }
    }

    // Writes the prefix of the conversions whose operand starts at token i.
    void beginWraps(int i) {
        for (Wrap &w : m_wraps)
            if (w.open == i) {
                openWrap(w.prefix);
                w.open = -1;
            }
    }

    // Writes a conversion's prefix; the operand that follows starts a "+" chain of its own.
    void openWrap(const QString &prefix) {
        out(prefix);
        frame().termPending = frame().factorPending = true;
    }

    // Closes the conversions whose operand ends before token i.
    void endWraps(int i) {
        for (qsizetype k = m_wraps.size() - 1; k >= 0; --k)
            if (m_wraps[k].close == i && m_wraps[k].open < 0) {
                closePlus();
                m_o += QString(m_wraps[k].calls, u')');
                m_wraps.remove(k);
            }
    }

    // Follows whether the current ORDER BY item is one column name or a position.
    void trackOrderItem(const Token &k) {
        Frame &f = frame();
        if (!f.orderBy || f.itemCollated || k.is("ASC") || k.is("DESC") || k.isOp(",") || k.is("COLLATE"))
            return;
        const bool part = k.isIdent() || k.isOp(".") || (k.kind == Token::Number && f.orderItemTokens == 0);
        if (!part)
            f.orderItemPlain = false;
        ++f.orderItemTokens;
    }

    // At the start of a select-list item: reads "alias =" and refuses "@v =". Returns the index
    // after what it read (i when nothing).
    int selectItemStart(int i) {
        Frame &f = frame();
        const Token &k = t(i);
        f.itemStart = false;
        f.itemBegin = i;
        f.itemOut = int(m_o.size());
        if ((k.isIdent() || k.kind == Token::String) && i + 1 < m_end && t(i + 1).isOp("=") &&
            !(k.kind == Token::Ident && isReservedWord(k.text))) {
            f.pendingAlias = k.text;
            f.itemNamed = true;
            return i + 2;
        }
        if (k.kind == Token::Variable && i + 1 < m_end && t(i + 1).isOp("="))
            fail(Msg::AssignmentWithRetrieval, {}, i);
        return i;
    }

    // --- tokens -------------------------------------------------------------------------------

    // Translates the token at i; returns the index after what it read.
    int token(int i) {
        const Token &k = t(i);
        switch (k.kind) {
        case Token::End:
            syntaxError(i);
        case Token::Op:
            return onOperator(i);
        case Token::String:
        case Token::NString:
            return onString(i);
        case Token::Number:
            return onNumber(i);
        case Token::Binary:
            return onBinary(i);
        case Token::Variable:
            return onVariable(i);
        case Token::Ident:
            if (const int next = onKeyword(i); next >= 0)
                return next;
            break;
        case Token::QuotedIdent:
            break;
        }
        return onName(i);
    }

    int onString(int i) {
        const Token &k = t(i);
        if (i > m_begin && t(i - 1).is("AS"))
            out(quoteId(k.text));
        else
            out((m_tr.inlineLiterals || !m_tr.roomToBind() ? quoteLit(k.text) : m_tr.bindValue(k.text)) +
                QStringLiteral(" COLLATE NOCASE")); // the server's default collation
        return i + 1;
    }

    int onBinary(int i) {
        QString hex = t(i).text.mid(2);
        if (hex.size() % 2)
            hex.prepend(u'0');
        out(QStringLiteral("X'") + hex + u'\'');
        return i + 1;
    }

    [[noreturn]] void undeclared(int i) const {
        const QString &name = t(i).text;
        fail(Msg::UndeclaredVariable, {name}, i);
    }

    // The value of the system variable at i ("@@name").
    QVariant globalVariable(int i) const {
        SessionImpl &s = m_tr.m_s;
        const QString name = t(i).text.toLower();
        if (name == u"@@version")
            return QStringLiteral("Microsoft SQL Server  %1 - %2 (Intel X86) \n\tCopyright (c) 1988-2005 "
                                  "Microsoft Corporation\n\tDeveloper Edition\n")
                .arg(isV9(s.mode()) ? QStringLiteral("2005") : QStringLiteral("2000"), versionText(s.mode()));
        if (name == u"@@servername")
            return QSysInfo::machineHostName().section(u'.', 0, 0).toUpper() + u'\\' + s.instance();
        if (name == u"@@rowcount")
            return s.rowCount();
        if (name == u"@@error")
            return qint64(s.lastError());
        if (name == u"@@identity")
            return s.lastIdentity() ? QVariant(s.lastIdentity()) : QVariant();
        if (name == u"@@spid")
            return qint64(51);
        if (name == u"@@trancount")
            return qint64(s.tranCount());
        if (name == u"@@language")
            return QStringLiteral("us_english");
        if (name == u"@@datefirst")
            return qint64(s.dateFirst());
        if (name == u"@@max_precision")
            return qint64(38);
        if (name == u"@@fetch_status")
            return qint64(s.fetchStatus());
        if (name == u"@@nestlevel")
            return qint64(s.execDepth());
        if (name == u"@@microsoftversion") {
            // major version in the high byte, build number in the low word: 8.00.2039 is 0x080007F7
            const QStringList v = versionText(s.mode()).split(u'.');
            return (v.value(0).toLongLong() << 24) | (v.value(1).toLongLong() << 16) | v.value(2).toLongLong();
        }
        undeclared(i);
    }

    int onVariable(int i) {
        const Token &k = t(i);
        if (frame().clause == CFrom && frame().expectTable && !k.text.startsWith(QStringLiteral("@@")))
            return tableReference(i + 1, i, {k.text}); // a table variable
        if (k.text.startsWith(QStringLiteral("@@"))) {
            out(m_tr.bindValue(globalVariable(i)));
            return i + 1;
        }
        Variable *var = m_tr.m_s.variable(k.text);
        if (!var && m_tr.parseOnly) {
            out(m_tr.bindValue(QVariant())); // declared further on, or a module's parameter
            return i + 1;
        }
        if (!var)
            undeclared(i);
        if (m_tr.liveVariables.contains(k.text.toLower())) {
            out(QStringLiteral("qbl_var(%1)").arg(m_tr.bindValue(k.text)));
            return i + 1;
        }
        out(m_tr.bindValue(var->value));
        return i + 1;
    }

    // --- operators ----------------------------------------------------------------------------

    // Whether the comparison at i has the literal NULL or a variable holding NULL as an operand
    // of its own (one token standing alone on its side).
    bool nullOperand(int i) const {
        const auto isNull = [&](int k) {
            if (t(k).is("NULL"))
                return true;
            if (t(k).kind != Token::Variable || t(k).text.startsWith(QStringLiteral("@@")))
                return false;
            const Variable *v = m_tr.m_s.variable(t(k).text);
            return v && v->value.isNull();
        };
        const auto ends = [&](int k) {
            return k >= m_end || t(k).isOp(")") || t(k).isOp(",") || t(k).isOp(";") ||
                   (t(k).kind == Token::Ident && isReservedWord(t(k).text));
        };
        const auto starts = [&](int k) {
            return k < m_begin || t(k).isOp("(") || t(k).isOp(",") ||
                   (t(k).kind == Token::Ident && isReservedWord(t(k).text));
        };
        return (i + 1 < m_end && isNull(i + 1) && ends(i + 2)) || (i > m_begin && isNull(i - 1) && starts(i - 2));
    }

    static bool isComparison(const QString &op) {
        return op == u"=" || op == u"<" || op == u">" || op == u"<>" || op == u"!=" || op == u">=" || op == u"<=" ||
               op == u"!<" || op == u"!>";
    }

    // Whether the operator at i has no left operand.
    bool isUnary(int i) const {
        if (i == m_begin)
            return true;
        const Token &p = t(i - 1);
        return (p.kind == Token::Op && !p.isOp(")") && !p.isOp("?")) ||
               (p.kind == Token::Ident && isReservedWord(p.text) && !p.is("END") && !p.is("NULL"));
    }

    int onOperator(int i) {
        const QString &op = t(i).text;
        if (op == u"(")
            return openParen(i);
        if (op == u")")
            return closeParen(i);
        if (op == u",")
            return comma(i);
        const bool unary = isUnary(i);
        if (unary && (op == u"+" || op == u"-"))
            return signs(i);
        if (op == u"+")
            return plus(i, unary);
        if (op == u"-" && !unary) {
            plus(i, false);
            frame().negated.push_back(int(frame().plusCommas.size()));
            return i + 1;
        }
        if ((op == u"&" || op == u"|") && !unary) {
            closePlus();
            out(op);
            return i + 1;
        }
        // T-SQL has no truth values: a select item is a value ("alias =" is read at its start)
        if (isComparison(op) && frame().clause == CList)
            syntaxError(i);
        if ((op == u"=" || op == u"<>" || op == u"!=") && !m_tr.m_s.ansiNulls() && nullOperand(i)) {
            // SET ANSI_NULLS OFF: = and <> against a NULL literal or variable compare NULL as a value
            out(op == u"=" ? QStringLiteral("IS") : QStringLiteral("IS NOT"));
            return i + 1;
        }
        if (isComparison(op) && (t(i + 1).is("ANY") || t(i + 1).is("SOME") || t(i + 1).is("ALL")))
            return quantifiedComparison(i);
        if (isComparison(op))
            return comparison(i);
        if (op == u"*" && !unary && !(frame().clause == CList && frame().itemBegin == i) && frame().factorStart >= 0 &&
            !frame().factorPending)
            return factor(i, integerProduct(i) ? "qbl_inttimes(" : "qbl_times(");
        if (op == u"*") {
            Frame &f = frame();
            if (f.clause == CList && f.itemBegin == i) {
                m_star = m_star || f.outer;
                f.memberStar = true;
            }
            out(QStringLiteral("*"));
            return i + 1;
        }
        if (op == u"?")
            return positionalMarker(i);
        if (op == u"/" && frame().factorStart >= 0 && !frame().factorPending)
            return division(i);
        if (op == u"/" || op == u"%") {
            // a zero divisor is an error in T-SQL, NULL in SQLite: check the right operand
            const int pe = m_tr.primaryEnd(i + 1, m_end);
            out(op + QStringLiteral(" qbl_nz("));
            m_tr.m_closeAt.insert(pe, 1);
            return i + 1;
        }
        if (op == u"-" || op == u"&" || op == u"|" || op == u"~") {
            out(op);
            return i + 1;
        }
        if (op == u"^")
            return exclusiveOr(i);
        syntaxError(i);
    }

    static bool numeric(const TypeDesc &x) { return x.isInteger() || x.isFloat() || x.isExactNumeric(); }

    // The call that converts a value of type from to type to, up to its value argument. Exact
    // numbers compare with a string as floats: the string need not fit their precision.
    static QString conversionCall(const TypeDesc &to, const TypeDesc &from) {
        const QString target = to.isExactNumeric() ? QStringLiteral("float") : to.sqliteDecl();
        return QStringLiteral("qbl_as(%1, %2, ").arg(quoteLit(target), quoteLit(from.sqliteDecl()));
    }

    // An exact number compared with a real takes single precision (0.1 = a real 0.1).
    static bool toReal(const TypeDesc &x, const TypeDesc &other) {
        return other.name == u"real" && (x.isInteger() || x.isExactNumeric());
    }

    // Whether x, compared with a value of type other, converts to other's type: a string to a
    // number, a number to a datetime (days from 1 January 1900), binary to an integer.
    static bool convertsTo(const TypeDesc &x, const TypeDesc &other) {
        return (x.isChar() && numeric(other)) || toReal(x, other) || (numeric(x) && other.isDateTime()) ||
               ((x.name == u"binary" || x.name == u"varbinary") && other.isInteger());
    }

    // The type of the operand that ends before token i, when the current term is one: the
    // operand written since the last boundary.
    TypeDesc leftOperandType(int i) {
        const Frame &fr = frame();
        if (fr.termStart < 0 || fr.termPending || fr.termTok < m_begin || fr.termTok >= i)
            return TypeDesc();
        return m_tr.typer().typeOf(fr.termTok, i);
    }

    // Wraps the output from the current term's start in prefix ... ")" (the left operand).
    void wrapLeft(const QString &prefix) {
        m_o.insert(frame().termStart, prefix);
        m_o += u')';
    }

    // A comparison at i. Its operands compare by data type precedence, as the server converts
    // them: a string compared with a number converts to the number's type ('10' = 10 holds,
    // '9' > 10 does not, 'x' = 10 fails with 245), whatever expression gives the string; a
    // number compared with a datetime counts days (d > 38852 is d > '2006-05-17').
    int comparison(int i) {
        const TypeDesc left = leftOperandType(i);
        boundary();
        const int rightE = operandEnd(i + 1);
        const TypeDesc right = left.name.isEmpty() ? TypeDesc() : m_tr.typer().typeOf(i + 1, rightE);
        // decimals beyond a double's digits are blobs, which SQLite puts after every number: both
        // sides compare as keys that order as their values
        const bool keys = numeric(left) && numeric(right) && (wideDecimal(left) || wideDecimal(right)) &&
                          !toReal(left, right) && !toReal(right, left);
        const QString key = QStringLiteral("qbl_numkey(");
        if (convertsTo(left, right) || keys)
            wrapLeft(keys ? key : conversionCall(right, left));
        // a string literal carries the default collation: a uniqueidentifier operand keeps its own
        if (left.name == u"uniqueidentifier" || right.name == u"uniqueidentifier")
            m_o += QStringLiteral(" COLLATE UNIQUEIDENTIFIER");
        const QString &op = t(i).text;
        out(op == u"!<" ? QStringLiteral(">=") : op == u"!>" ? QStringLiteral("<=") : op);
        if (convertsTo(right, left) || keys) {
            openWrap(keys ? key : conversionCall(left, right));
            m_wraps.push_back({-1, rightE, QString(), 1});
        }
        return i + 1;
    }

    static bool isAggregateName(const QString &name) {
        static const QSet<QString> names = {
            QStringLiteral("COUNT"), QStringLiteral("COUNT_BIG"),   QStringLiteral("SUM"),
            QStringLiteral("MIN"),   QStringLiteral("MAX"),         QStringLiteral("AVG"),
            QStringLiteral("STDEV"), QStringLiteral("STDEVP"),      QStringLiteral("VAR"),
            QStringLiteral("VARP"),  QStringLiteral("CHECKSUM_AGG")};
        return names.contains(name.toUpper());
    }

    // x op ANY | SOME | ALL (query) at i (the operator): true when the comparison holds for some
    // row (ANY, SOME) or for every row (ALL) of the query; unknown when no row decides it and it
    // is unknown for one; false otherwise (an empty query: ANY false, ALL true).
    int quantifiedComparison(int i) {
        const int open = i + 2;
        if (frame().termStart < 0 || frame().termPending || !t(open).isOp("(") || !t(open + 1).is("SELECT"))
            syntaxError(i + 1);
        const int close = matchParen(open, m_end);
        // the left operand is worked out inside the query over the rows: an aggregate of the
        // outer query cannot be
        for (int k = frame().termTok; k >= m_begin && k < i; ++k) {
            if (t(k).isOp("(") && t(k + 1).is("SELECT"))
                k = matchParen(k, i); // a subquery's own aggregates go along with it
            else if (isAggregateName(t(k).text) && t(k + 1).isOp("("))
                unsupported(t(i + 1).text.toUpper(), i + 1);
        }
        const TypeDesc left = leftOperandType(i);
        const TypeDesc right = m_tr.typer().typeOf(open, close + 1);
        boundary();
        QString leftSql = m_o.mid(frame().termStart);
        m_o.truncate(frame().termStart);
        QString value = QStringLiteral("qbl_v");
        if (left.isChar() && numeric(right))
            leftSql = conversionCall(right, left) + leftSql + u')';
        if (right.isChar() && numeric(left))
            value = conversionCall(left, right) + value + u')';
        const QString &op = t(i).text;
        const QString compared = op == u"!<" ? QStringLiteral(">=") : op == u"!>" ? QStringLiteral("<=") : op;
        const bool all = t(i + 1).is("ALL");
        const QString query = m_tr.subQuery(open + 1, close);
        out(QStringLiteral("(WITH qbl_quantified(qbl_v) AS (%1) SELECT CASE WHEN %2(qbl_x) = %3 THEN %3 WHEN "
                           "COUNT(qbl_x) < COUNT(*) THEN NULL ELSE %4 END FROM (SELECT (%5 %6 %7) AS qbl_x FROM "
                           "qbl_quantified))")
                .arg(query, all ? QStringLiteral("MIN") : QStringLiteral("MAX"),
                     all ? QStringLiteral("0") : QStringLiteral("1"), all ? QStringLiteral("1") : QStringLiteral("0"),
                     leftSql, compared, value));
        return close + 1;
    }

    // x [NOT] BETWEEN low AND high at i (at NOT when negated): the three compare by data type
    // precedence as a comparison's two operands do.
    int between(int i) {
        const bool negated = t(i).is("NOT");
        const int at = negated ? i + 1 : i;
        const TypeDesc left = leftOperandType(i);
        boundary();
        int andTok = -1;
        for (int k = at + 1, depth = 0; k < m_end && andTok < 0; ++k) {
            if (t(k).isOp("(") || t(k).is("CASE"))
                ++depth;
            else if (t(k).isOp(")") || t(k).is("END"))
                --depth;
            else if (depth == 0 && t(k).is("AND"))
                andTok = k;
            if (depth < 0)
                break;
        }
        if (andTok < 0 || left.name.isEmpty()) {
            out(negated ? QStringLiteral("NOT BETWEEN") : QStringLiteral("BETWEEN"));
            return at + 1;
        }
        const int highE = operandEnd(andTok + 1);
        const TypeDesc low = m_tr.typer().typeOf(at + 1, andTok), high = m_tr.typer().typeOf(andTok + 1, highE);
        // the type the three compare in
        TypeDesc common = left;
        if (left.isChar() && (numeric(low) || numeric(high)))
            common = numeric(low) && numeric(high) ? combinedType(low, high) : numeric(low) ? low : high;
        else if (numeric(left) && (low.isDateTime() || high.isDateTime()))
            common = low.isDateTime() ? low : high;
        const bool keys = numeric(common) && (numeric(low) || low.isChar()) && (numeric(high) || high.isChar()) &&
                          (wideDecimal(left) || wideDecimal(low) || wideDecimal(high));
        // per operand: the calls that convert it, and how many
        const auto conversion = [&](const TypeDesc &x) -> std::pair<QString, int> {
            if (common.isDateTime() && numeric(x)) // a number counts days
                return {conversionCall(common, x), 1};
            if (!numeric(common) || x.name.isEmpty())
                return {QString(), 0};
            const QString convert = x.isChar() ? conversionCall(common, x) : QString();
            if (keys)
                return {QStringLiteral("qbl_numkey(") + convert, convert.isEmpty() ? 1 : 2};
            return {convert, convert.isEmpty() ? 0 : 1};
        };
        if (const auto [prefix, calls] = conversion(left); calls > 0) {
            m_o.insert(frame().termStart, prefix);
            m_o += QString(calls, u')');
        }
        out(negated ? QStringLiteral("NOT BETWEEN") : QStringLiteral("BETWEEN"));
        if (const auto [prefix, calls] = conversion(low); calls > 0)
            m_wraps.push_back({at + 1, andTok, prefix, calls});
        if (const auto [prefix, calls] = conversion(high); calls > 0)
            m_wraps.push_back({andTok + 1, highE, prefix, calls});
        return at + 1;
    }

    // The end of the operand that starts at k: the first keyword, ",", ")" or comparison
    // outside its parentheses and CASEs.
    int operandEnd(int k) const {
        int depth = 0;
        for (; k < m_end; ++k) {
            const Token &x = t(k);
            if (x.isOp("(") || x.is("CASE")) {
                ++depth;
            } else if (depth > 0 && (x.isOp(")") || x.is("END"))) {
                --depth;
            } else if (depth == 0) {
                const bool stops = x.kind == Token::Op
                                       ? x.isOp(")") || x.isOp(",") || x.isOp(";") || isComparison(x.text)
                                       : x.kind == Token::Ident && isReservedWord(x.text);
                if (stops && !(x.kind == Token::Ident && k + 1 < m_end && t(k + 1).isOp("(")))
                    return k;
            }
        }
        return m_end;
    }

    // a ^ b: as + and -, it takes what stands left of it in the chain (the same precedence,
    // left to right) and the operand that follows; written as qbl_xor(left, right).
    int exclusiveOr(int i) {
        closePlus();
        Frame &fr = frame();
        if (fr.termPending || fr.termStart < 0 || i + 1 >= m_end)
            syntaxError(i);
        return binaryCall(fr.termStart, "qbl_xor(", i);
    }

    // "a * b" and "a / b" as calls that keep decimal and money values exact.
    int factor(int i, const char *fn) { return binaryCall(frame().factorStart, fn, i); }

    // Whether the product "a * b" with "*" at i is an int, which overflows as int does.
    bool integerProduct(int i) {
        const Frame &fr = frame();
        return fr.factorTok >= m_begin && fr.factorTok < i &&
               m_tr.typer().isIntArithmetic(fr.factorTok, m_tr.primaryEnd(i + 1, m_end));
    }

    // "a / b": a quotient of exact numbers that is a decimal is cut to its type's scale, one
    // that is money to four decimals (1 / $3 * 3 is 0.9999).
    int division(int i) {
        const Frame &fr = frame();
        auto exact = [](const TypeDesc &x) { return x.isInteger() || x.isExactNumeric(); };
        if (fr.factorTok >= m_begin && fr.factorTok < i) {
            const TypeDesc a = m_tr.typer().typeOf(fr.factorTok, i);
            const TypeDesc b = m_tr.typer().typeOf(i + 1, m_tr.primaryEnd(i + 1, m_end));
            const TypeDesc q = exact(a) && exact(b) ? binaryResultType(a, b, u'/') : TypeDesc();
            if (q.name == u"decimal" || q.name == u"numeric" || q.name == u"money")
                return binaryCall(fr.factorStart, QStringLiteral("qbl_quotient(%1, ").arg(q.scale), i);
        }
        return factor(i, "qbl_divide(");
    }

    // The operator at i as fn(left, right): fn( goes in at output position at, where the left
    // operand starts, and the ")" after the right operand (a signed primary).
    int binaryCall(int at, const char *fn, int i) { return binaryCall(at, QLatin1String(fn), i); }
    int binaryCall(int at, const QString &fn, int i) {
        m_o.insert(at, fn);
        m_o += u',';
        m_tr.m_closeAt.insert(m_tr.primaryEnd(i + 1, m_end), 1);
        return i + 1;
    }

    int openParen(int i) {
        const Frame &f = frame();
        Frame nf;
        nf.clause = COther;
        if (i + 1 < m_end && t(i + 1).is("SELECT")) {
            nf.select = true;
            nf.derived = f.clause == CFrom && f.expectTable;
            nf.scalarAt = standsForOneValue(i) ? 0 : -1; // its position is known once "(" is out
        } else if (f.clause == CFrom && f.expectTable) {
            nf.clause = CFrom;
            nf.expectTable = true;
        } else {
            nf.whereNumbers = f.whereNumbers;
        }
        // SQLite takes no member of a set operation in parentheses: it reads the member's rows
        out(nf.select && opensSetMember(i) ? QStringLiteral("SELECT * FROM (") : QStringLiteral("("));
        if (nf.scalarAt >= 0)
            nf.scalarAt = int(m_o.size()) - 1;
        pushFrame(nf, i);
        return i + 1;
    }

    // Whether the "(" at i opens a query that is a member of a set operation (or the whole query)
    // written in parentheses: the query starts with it, or UNION, EXCEPT or INTERSECT [ALL] stands
    // before it.
    bool opensSetMember(int i) const {
        if (i == m_begin)
            return m_query;
        const Token &before = t(i - 1);
        if (before.is("ALL") && i - 1 > m_begin)
            return t(i - 2).is("UNION");
        return before.is("UNION") || before.is("EXCEPT") || before.is("INTERSECT");
    }

    // Opens a frame at token i; error 191 when expressions nest deeper than kMaxNesting.
    void pushFrame(const Frame &f, int i) {
        if (m_tr.m_outerFrames + int(m_st.size()) >= kMaxNesting)
            fail(Msg::NestedTooDeeply, {}, i);
        m_st.push_back(f);
    }

    // Whether the subquery opened by the "(" at i stands where one value is expected (not after
    // IN, EXISTS, ANY/SOME/ALL, as a derived table or a member of a set operation) and may give
    // more than one row.
    bool standsForOneValue(int i) const {
        if ((i <= m_begin && m_query) || m_st.back().clause == CFrom)
            return false;
        static const QSet<QString> setWords = {
            QStringLiteral("IN"),     QStringLiteral("EXISTS"),    QStringLiteral("ANY"),  QStringLiteral("SOME"),
            QStringLiteral("ALL"),    QStringLiteral("FROM"),      QStringLiteral("JOIN"), QStringLiteral("UNION"),
            QStringLiteral("EXCEPT"), QStringLiteral("INTERSECT"), QStringLiteral("AS"),   QStringLiteral("APPLY")};
        const Token &before = t(i - 1);
        if (i > m_begin && before.kind == Token::Ident && setWords.contains(before.text.toUpper()))
            return false;
        const int close = matchParen(i, m_end);
        return !givesOneRow(i + 1, close);
    }

    // Whether the query [b, e) gives one row at most by its form: no FROM, TOP 1, or an
    // aggregate without GROUP BY (and no set operation).
    bool givesOneRow(int b, int e) const {
        static const QSet<QString> aggregates = {QStringLiteral("COUNT"), QStringLiteral("COUNT_BIG"),
                                                 QStringLiteral("SUM"),   QStringLiteral("MIN"),
                                                 QStringLiteral("MAX"),   QStringLiteral("AVG")};
        bool from = false, aggregate = false, grouped = false, over = false;
        int depth = 0;
        for (int k = b; k < e; ++k) {
            const Token &w = t(k);
            if (w.isOp("("))
                ++depth;
            else if (w.isOp(")"))
                --depth;
            if (depth != 0 || w.kind != Token::Ident)
                continue;
            const QString up = w.text.toUpper();
            if (up == u"UNION" || up == u"EXCEPT" || up == u"INTERSECT")
                return false;
            if (up == u"FROM")
                from = true;
            else if (up == u"GROUP")
                grouped = true;
            else if (up == u"OVER")
                over = true;
            else if (!from && aggregates.contains(up) && k + 1 < e && t(k + 1).isOp("("))
                aggregate = true;
        }
        const bool topOne = b + 2 < e && t(b + 1).is("TOP") && t(b + 2).kind == Token::Number && t(b + 2).text == u"1";
        return !from || topOne || (aggregate && !grouped && !over);
    }

    int closeParen(int i) {
        if (m_st.size() == 1)
            syntaxError(i);
        closeFrame(i);
        requireDerivedColumnNames(i);
        m_o += u')';
        // (a long one is left as it is: each nested check doubles the text)
        if (const int at = frame().scalarAt; at >= 0 && m_o.size() - at < 4096) {
            // more than one row where one value is expected fails as on the server (512)
            const QString sub = m_o.mid(at);
            m_o.truncate(at);
            m_o += QStringLiteral("qbl_single(%1, (SELECT count(*) FROM (SELECT 1 FROM %1 LIMIT 2)))").arg(sub);
        }
        m_st.pop_back();
        if (frame().clause == CFrom)
            frame().expectTable = false;
        return i + 1;
    }

    // At the ")" i that closes a derived table: a column without a name fails with 8155 unless the
    // alias after it gives the columns their names ("AS d (x, y)").
    void requireDerivedColumnNames(int i) const {
        const Frame &f = m_st.back();
        if (!f.derived || f.unnamedItem == 0)
            return;
        int alias = i + 1;
        if (alias < m_end && t(alias).is("AS"))
            ++alias;
        if (alias >= m_end || !t(alias).isIdent() || isReservedWord(t(alias).text) ||
            (alias + 1 < m_end && t(alias + 1).isOp("(")))
            return;
        fail(Msg::UnnamedColumn, {QString::number(f.unnamedItem), t(alias).text}, alias);
    }

    // Ends what the current frame has open before token i: "+" operands, the ORDER BY item,
    // the select item and TOP's LIMIT.
    void closeFrame(int i) {
        closePlus();
        Frame &f = frame();
        if (f.orderBy)
            endOrderItem(i);
        if (f.clause == CList)
            closeItem(i);
        if (!f.limit.isEmpty())
            out(QStringLiteral("LIMIT ") + f.limit);
    }

    int comma(int i) {
        boundary();
        Frame &f = frame();
        if (f.orderBy) {
            endOrderItem(i);
            f.itemCollated = false;
            f.orderItemPlain = true;
            f.orderItemTokens = 0;
        }
        if (f.clause == CList) {
            closeItem(i);
            out(QStringLiteral(","));
            f.itemStart = true;
        } else {
            out(QStringLiteral(","));
            if (f.clause == CFrom)
                f.expectTable = true;
            if (f.orderBy) {
                f.orderItemTok = i + 1;
                f.orderItemOut = int(m_o.size());
            }
        }
        return i + 1;
    }

    // A run of unary signs at i ("- + - 1") folds to one: SQLite's parser nests each sign it
    // reads, and a long run overflows its stack. Returns the index after the run.
    // A minus before a number is part of the number; before anything else it is qbl_neg(...),
    // which negates decimal values exactly.
    int signs(int i) {
        int minus = 0;
        for (; i < m_end && (t(i).isOp("+") || t(i).isOp("-")); ++i)
            minus += t(i).isOp("-") ? 1 : 0;
        if (minus % 2 == 0) {
            out(QStringLiteral("+"));
            return i;
        }
        if (i < m_end && t(i).kind == Token::Number)
            return number(i, true);
        out(QStringLiteral("qbl_neg("));
        m_tr.m_closeAt.insert(m_tr.primaryEnd(i, m_end), 1);
        return i;
    }

    int plus(int i, bool unary) {
        if (unary) {
            out(QStringLiteral("+"));
            return i + 1;
        }
        // T-SQL "+" adds numbers and joins strings, left to right (see kFoldCall)
        Frame &fr = frame();
        if (fr.plusCall < 0) {
            fr.plusCall = fr.termStart >= 0 ? fr.termStart : int(m_o.size());
            m_o.insert(fr.plusCall, QLatin1String(kPlusCall));
        }
        fr.plusCommas.push_back(int(m_o.size()));
        m_o += u',';
        fr.factorPending = true;
        return i + 1;
    }

    int positionalMarker(int i) {
        QVariant v;
        if (!m_tr.parseOnly && !m_tr.m_s.takePositional(v))
            fail(8178, QStringLiteral("The parameterized query expects a parameter which was not supplied."), i);
        out(m_tr.bindValue(v));
        return i + 1;
    }

    // --- keywords and clauses -----------------------------------------------------------------

    // Whether the word at i (upper case up) ends an additive term before it is written.
    bool wordIsBoundary(int i, const QString &up) const {
        const bool fnCall = i + 1 < m_end && t(i + 1).isOp("(");
        return (passKeywords().contains(up) || isReservedWord(up)) && !(fnCall && !passKeywords().contains(up)) &&
               up != u"COLLATE" && up != u"CASE" && up != u"NULL" && up != u"CURRENT_TIMESTAMP" &&
               up != u"CURRENT_USER" && up != u"SESSION_USER" && up != u"SYSTEM_USER" && up != u"USER" &&
               !(fnCall && (up == u"LEFT" || up == u"RIGHT"));
    }

    // Translates the keyword at i; returns the index after it, or -1 when the word is a name
    // or a function (then onName reads it).
    int onKeyword(int i) {
        const Token &k = t(i);
        const QString up = k.text.toUpper();
        if (up == u"BETWEEN" || (up == u"NOT" && i + 1 < m_end && t(i + 1).is("BETWEEN")))
            return between(i);
        if (wordIsBoundary(i, up)) {
            if (frame().orderBy && (up == u"ASC" || up == u"DESC"))
                endOrderItem(i);
            boundary();
        }
        if (up == u"SELECT")
            return selectClause(i);
        if (up == u"LIKE")
            unicodeLike(i);
        const bool clauseWord = up == u"FROM" || up == u"WHERE" || up == u"GROUP" || up == u"HAVING" || up == u"ORDER";
        if (clauseWord)
            checkClausePlace(i);
        if (up == u"FROM")
            return fromClause(i);
        if (up == u"INTO" && frame().clause == CList)
            syntaxError(i); // SELECT ... INTO is a statement of its own, not part of another
        if (up == u"WHERE" || up == u"GROUP" || up == u"HAVING" || up == u"ORDER")
            return filterOrOrderClause(i, up);
        if ((up == u"EXCEPT" || up == u"INTERSECT") && !isV9(m_tr.m_s.mode()))
            syntaxError(i); // came with 2005
        if (up == u"UNION" || up == u"EXCEPT" || up == u"INTERSECT")
            return setOperator(i, up);
        if (up == u"JOIN") {
            out(up);
            frame().expectTable = true;
            return i + 1;
        }
        if (up == u"OVER" && isV9(m_tr.m_s.mode()) && i > m_begin && t(i - 1).isOp(")") && i + 1 < m_end &&
            t(i + 1).isOp("("))
            return overClause(i);
        if ((up == u"APPLY" || up == u"PIVOT" || up == u"UNPIVOT") && !isV9(m_tr.m_s.mode()))
            syntaxError(i); // 2005 syntax
        if (up == u"APPLY" || up == u"OVER" || up == u"PIVOT" || up == u"UNPIVOT" || up == u"FOR" || up == u"OPTION" ||
            up == u"COMPUTE" || (up == u"WITH" && !(i + 1 < m_end && t(i + 1).isOp("("))))
            unsupported(up == u"FOR" && i + 1 < m_end ? up + u' ' + t(i + 1).text.toUpper() : up, i);
        if (up == u"ON") {
            out(up);
            frame().expectTable = false;
            return i + 1;
        }
        if (up == u"AS")
            return asAlias(i);
        if (up == u"COLLATE")
            return collate(i);
        if (up == u"CASE")
            return caseStart(i);
        if (up == u"END" && frame().caseFrame)
            return caseEnd(i);
        return wordOrName(i, up);
    }

    // Niladic functions and plain keywords; -1 for a name or a function call.
    int wordOrName(int i, const QString &up) {
        const bool paren = i + 1 < m_end && t(i + 1).isOp("(");
        if (up == u"CURRENT_TIMESTAMP") {
            out(QStringLiteral("getdate()"));
            return i + 1;
        }
        if ((up == u"CURRENT_USER" || up == u"SESSION_USER" || up == u"USER") && !paren) {
            out(QStringLiteral("user_name()"));
            return i + 1;
        }
        if (up == u"SYSTEM_USER") {
            out(QStringLiteral("suser_sname()"));
            return i + 1;
        }
        const bool isFunctionCall = paren && (!passKeywords().contains(up) || up == u"LEFT" || up == u"RIGHT");
        if (!isFunctionCall && passKeywords().contains(up) && !(frame().clause == CFrom && frame().expectTable)) {
            out(up);
            return i + 1;
        }
        if (!isFunctionCall && isReservedWord(t(i).text))
            syntaxError(i);
        return -1;
    }

    // FROM, WHERE, GROUP, HAVING and ORDER only follow a complete operand of a SELECT.
    void checkClausePlace(int i) {
        const Frame &f = frame();
        if ((!f.select && !f.outer) ||
            (i > m_begin && t(i - 1).kind == Token::Op && !t(i - 1).isOp(")") && !t(i - 1).isOp("*")) ||
            (i > m_begin && t(i - 1).is("SELECT")))
            syntaxError(i);
    }

    // Ends the select list (if open) at token i.
    void endSelectList(int i) {
        Frame &f = frame();
        if (f.clause == CList) {
            closeItem(i);
            f.listDone = true;
        }
    }

    int selectClause(int i) {
        Frame &f = frame();
        if (f.clause == CList)
            syntaxError(i);
        if (++f.member == 0)
            planMemberConversions(i);
        f.itemIndex = 0;
        f.memberStar = false;
        out(QStringLiteral("SELECT"));
        f.select = true;
        f.clause = CList;
        ++i;
        if (i < m_end && (t(i).is("DISTINCT") || t(i).is("ALL"))) {
            out(t(i).text.toUpper());
            ++i;
        }
        if (i < m_end && t(i).is("TOP"))
            i = topClause(i);
        frame().itemStart = true;
        if (i >= m_end || t(i).is("FROM"))
            syntaxError(i);
        return i;
    }

    // TOP n / TOP (expr) at i becomes the frame's LIMIT; returns the index after it.
    int topClause(int topTok) {
        int i = topTok + 1;
        Frame &f = frame();
        if (i < m_end && t(i).kind == Token::Number) {
            f.limit = t(i).text;
            ++i;
        } else if (i < m_end && t(i).isOp("(")) {
            if (!isV9(m_tr.m_s.mode()))
                syntaxError(i); // TOP (expression) came with 2005
            const int close = matchParen(i, m_end);
            f.limit = QStringLiteral("(") + m_tr.subExpression(i + 1, close, int(m_st.size())) + QStringLiteral(")");
            i = close + 1;
        } else {
            syntaxError(i);
        }
        if (i < m_end && t(i).is("PERCENT")) {
            if (!f.outer || !m_tr.outerTopPercent)
                unsupported(QStringLiteral("PERCENT"), i);
            f.limit.clear();
            return i + 1;
        }
        if (i < m_end && t(i).is("WITH") && i + 1 < m_end && t(i + 1).is("TIES"))
            unsupported(QStringLiteral("WITH TIES"), i);
        return i;
    }

    int fromClause(int i) {
        endSelectList(i);
        if (const int next = oldOuterJoin(i); next >= 0)
            return next;
        Frame &f = frame();
        f.clause = CFrom;
        f.expectTable = true;
        out(QStringLiteral("FROM"));
        return i + 1;
    }

    // --- old-style outer joins ("*=", "=*") -------------------------------------------------

    // One table of a FROM list written with commas: its tokens and the name it is known by.
    struct FromItem {
        int b = 0, e = 0;
        QString exposed;
        QStringList parts;     // the table's name
        int outer = -1;        // as the inner table of an outer join: the item it joins
        QStringList joinConds; // SQL of its ON clause
    };

    // Whether the tokens at k are an old outer-join operator; len receives its token count.
    bool outerJoinOp(int k, int e, int &len) const {
        if (t(k).isOp("*=")) {
            len = 1;
            return true;
        }
        if (t(k).isOp("=") && k + 1 < e && t(k + 1).isOp("*")) {
            len = 2;
            return true;
        }
        return false;
    }

    // The item a column reference in [b, e) belongs to: by its qualifier, else by the tables'
    // columns. -1 when no single item owns it.
    int ownerOf(const QVector<FromItem> &items, int b, int e) const {
        for (int k = b; k < e; ++k) {
            if (!t(k).isIdent() || (k > b && t(k - 1).isOp(".")))
                continue;
            int x = k;
            const QStringList parts = readName(x, e);
            if (x < e && t(x).isOp("("))
                continue; // a function
            if (parts.size() >= 2) {
                for (int n = 0; n < items.size(); ++n)
                    if (items[n].exposed.compare(parts[parts.size() - 2], Qt::CaseInsensitive) == 0)
                        return n;
                return -1;
            }
            int found = -1;
            for (int n = 0; n < items.size(); ++n) {
                auto o = m_tr.m_s.resolveObject(items[n].parts);
                if (!o)
                    continue;
                for (const ColInfo &c : m_tr.m_s.catalog().columns(o->id))
                    if (c.name.compare(parts.first(), Qt::CaseInsensitive) == 0)
                        found = n;
            }
            return found;
        }
        return -1;
    }

    // The items every qualified column of [b, e) names (-1 for an unqualified one).
    QSet<int> ownersIn(const QVector<FromItem> &items, int b, int e) const {
        QSet<int> owners;
        for (int k = b; k < e; ++k) {
            if (!t(k).isIdent() || isReservedWord(t(k).text) || (k > b && t(k - 1).isOp(".")))
                continue;
            int x = k;
            const QStringList parts = readName(x, e);
            if (x < e && t(x).isOp("("))
                continue;
            owners.insert(parts.size() >= 2 ? ownerOf(items, k, x) : -1);
            k = x - 1;
        }
        return owners;
    }

    // FROM a, b WHERE a.x *= b.y (2000 only): the list becomes a LEFT JOIN b ON a.x = b.y, and
    // conditions on the inner table alone join it (as the server applied them). Returns the
    // index after the WHERE clause, or -1 when the clause at i has no such operator.
    int oldOuterJoin(int i) {
        int where = -1, end = m_end, depth = 0;
        for (int k = i + 1; k < m_end && end == m_end; ++k) {
            if (t(k).isOp("("))
                ++depth;
            else if (t(k).isOp(")") && --depth < 0)
                end = k;
            else if (depth == 0 && t(k).is("WHERE"))
                where = k;
            else if (depth == 0 && (t(k).is("GROUP") || t(k).is("HAVING") || t(k).is("ORDER") || t(k).is("UNION") ||
                                    t(k).is("EXCEPT") || t(k).is("INTERSECT") || t(k).is("OPTION")))
                end = k;
        }
        if (where < 0)
            return -1;
        // the WHERE clause's top-level conditions joined by AND
        QVector<QPair<int, int>> conds;
        bool any = false, between = false;
        int start = where + 1, len = 0;
        depth = 0;
        for (int k = where + 1; k <= end; ++k) {
            if (k < end && t(k).isOp("("))
                ++depth;
            else if (k < end && t(k).isOp(")"))
                --depth;
            else if (k < end && depth == 0 && t(k).is("BETWEEN"))
                between = true;
            else if (k < end && depth == 0 && outerJoinOp(k, end, len))
                any = true;
            else if (k == end || (depth == 0 && t(k).is("AND"))) {
                if (k < end && between) {
                    between = false;
                    continue;
                }
                conds.push_back({start, k});
                start = k + 1;
            }
        }
        if (!any)
            return -1;
        if (isV9(m_tr.m_s.mode()))
            fail(4147,
                 QStringLiteral("The query uses non-ANSI outer join operators (\"*=\" or \"=*\"). To run this query "
                                "without modification, please set the compatibility level for current database to 80 "
                                "or lower, using stored procedure sp_dbcmptlevel. It is strongly recommended to "
                                "rewrite the query using ANSI outer join operators (LEFT OUTER JOIN, RIGHT OUTER "
                                "JOIN). In the future versions of SQL Server, non-ANSI join operators will not be "
                                "supported even in backward-compatibility modes."),
                 i);
        const auto notPermitted = [&]() {
            fail(301, QStringLiteral("Query contains an outer-join request that is not permitted."), i);
        };
        QVector<FromItem> items;
        for (auto [b, e] : splitTop(i + 1, where)) {
            FromItem item;
            item.b = b;
            item.e = e;
            int x = b;
            if (x < e && t(x).isIdent()) {
                item.parts = readName(x, e);
                item.exposed = item.parts.last();
            }
            x = skipTableHints(x);
            if (x < e && t(x).is("AS"))
                ++x;
            if (x < e && (t(x).isIdent() || t(x).isString()) &&
                !(t(x).kind == Token::Ident && isReservedWord(t(x).text)))
                item.exposed = t(x).text;
            items.push_back(item);
        }
        const int frames = int(m_st.size());
        QVector<bool> joinCondition(conds.size(), false);
        for (int c = 0; c < conds.size(); ++c) {
            auto [b, e] = conds[c];
            int op = -1;
            for (int k = b, d = 0; k < e && op < 0; ++k) {
                d += t(k).isOp("(") ? 1 : (t(k).isOp(")") ? -1 : 0);
                if (d == 0 && outerJoinOp(k, e, len))
                    op = k;
            }
            if (op < 0)
                continue;
            const int left = ownerOf(items, b, op), right = ownerOf(items, op + len, e);
            const bool leftOuter = t(op).isOp("*=");
            const int outer = leftOuter ? left : right, inner = leftOuter ? right : left;
            if (outer < 0 || inner < 0 || outer == inner || (items[inner].outer >= 0 && items[inner].outer != outer))
                notPermitted();
            items[inner].outer = outer;
            items[inner].joinConds << m_tr.subExpression(b, op, frames) + QStringLiteral(" = ") +
                                          m_tr.subExpression(op + len, e, frames);
            joinCondition[c] = true;
        }
        // conditions on an inner table alone restrict what it joins
        QStringList rest;
        for (int c = 0; c < conds.size(); ++c) {
            if (joinCondition[c])
                continue;
            auto [b, e] = conds[c];
            const QSet<int> owners = ownersIn(items, b, e);
            const QString sql = QStringLiteral("(") + m_tr.subExpression(b, e, frames) + QStringLiteral(")");
            if (owners.size() == 1 && *owners.begin() >= 0 && items[*owners.begin()].outer >= 0)
                items[*owners.begin()].joinConds << sql;
            else
                rest << sql;
        }
        // outer tables come before the tables they join
        QVector<int> order;
        QVector<bool> placed(items.size(), false);
        while (order.size() < items.size()) {
            int next = -1;
            for (int n = 0; n < items.size() && next < 0; ++n)
                if (!placed[n] && (items[n].outer < 0 || placed[items[n].outer]))
                    next = n;
            if (next < 0)
                notPermitted();
            placed[next] = true;
            order.push_back(next);
        }
        QString from = QStringLiteral("FROM");
        for (int n = 0; n < order.size(); ++n) {
            const FromItem &item = items[order[n]];
            const QString source = m_tr.subFragment(item.b, item.e, frames);
            if (n == 0)
                from += u' ' + source;
            else if (item.outer >= 0)
                from += QStringLiteral(" LEFT JOIN %1 ON %2").arg(source, item.joinConds.join(QStringLiteral(" AND ")));
            else
                from += QStringLiteral(", ") + source;
        }
        if (!rest.isEmpty())
            from += QStringLiteral(" WHERE ") + rest.join(QStringLiteral(" AND "));
        out(from);
        Frame &f = frame();
        f.clause = COther;
        f.expectTable = false;
        return end;
    }

    int filterOrOrderClause(int i, const QString &up) {
        Frame &f = frame();
        if (f.orderBy)
            endOrderItem(i);
        f.orderBy = false;
        f.whereNumbers = up == u"WHERE" && !m_tr.inlineLiterals;
        if (up == u"ORDER" && i + 1 < m_end && t(i + 1).is("BY"))
            return orderByClause(i);
        endSelectList(i);
        if (f.clause == CFrom && f.expectTable)
            syntaxError(i);
        f.clause = COther;
        out(up);
        return i + 1;
    }

    int orderByClause(int i) {
        endSelectList(i);
        frame().orderByOut = int(m_o.size());
        out(QStringLiteral("ORDER BY"));
        Frame &f = frame();
        f.orderItemTok = i + 2;
        f.orderItemOut = int(m_o.size());
        f.clause = COther;
        f.orderBy = true;
        f.itemCollated = false;
        f.orderItemPlain = true;
        f.orderItemTokens = 0;
        f.termPending = f.factorPending = true;
        return i + 2;
    }

    int setOperator(int i, const QString &up) {
        Frame &f = frame();
        if (f.orderBy)
            endOrderItem(i);
        f.orderBy = false;
        f.whereNumbers = false;
        if (f.clause == CList)
            closeItem(i);
        f.listDone = true;
        f.compound = true;
        f.clause = COther;
        out(up);
        return i + 1;
    }

    int asAlias(int i) {
        if (frame().clause == CList && frame().itemBegin >= 0)
            frame().itemAliasOut = int(m_o.size());
        out(QStringLiteral("AS"));
        ++i;
        if (i < m_end && t(i).isString()) {
            out(quoteId(t(i).text));
            ++i;
        }
        return i;
    }

    int collate(int i) {
        closePlus();
        frame().itemCollated = true;
        ++i;
        if (i >= m_end || !t(i).isIdent())
            syntaxError(i);
        const QString c = t(i).text.toUpper();
        out(c.contains(QStringLiteral("_CS")) || c.contains(QStringLiteral("_BIN")) ? QStringLiteral("COLLATE BINARY")
                                                                                    : QStringLiteral("COLLATE NOCASE"));
        return i + 1;
    }

    int caseStart(int i) {
        out(QStringLiteral("CASE"));
        Frame nf;
        nf.clause = COther;
        nf.caseFrame = true;
        pushFrame(nf, i);
        return i + 1;
    }

    int caseEnd(int i) {
        closePlus();
        out(QStringLiteral("END"));
        m_st.pop_back();
        return i + 1;
    }

    // --- names --------------------------------------------------------------------------------

    // Whether a token can end an operand, so that a name after it can only be an alias.
    static bool endsOperand(const Token &k) {
        return k.kind == Token::Number || k.isString() || k.kind == Token::Variable || k.isOp(")") ||
               k.kind == Token::Binary || k.is("END") || k.is("NULL");
    }

    // A name at i: a table reference, a function call or a column reference.
    int onName(int i) {
        const int nameTok = i;
        const QStringList parts = readName(i, m_end);
        Frame &f = frame();
        if (f.clause == CFrom && f.expectTable)
            return tableReference(i, nameTok, parts);
        if (i < m_end && t(i).isOp("("))
            return functionCall(i, nameTok, parts);
        if (parts.size() == 1 && parts.first() == u"*")
            syntaxError(nameTok);
        if (parts.last() == u"*") {
            if (f.clause == CList) {
                m_star = m_star || f.outer;
                f.memberStar = true;
            }
            out(parts.size() >= 2 ? quoteId(parts[parts.size() - 2]) + QStringLiteral(".*") : QStringLiteral("*"));
            return i;
        }
        if (parts.size() > 4)
            syntaxError(nameTok);
        if (f.clause == CList && parts.size() == 1 && f.itemBegin >= 0 && f.itemBegin < nameTok &&
            endsOperand(t(nameTok - 1))) {
            // an alias without AS after an expression ("select 1+1 y"): the expression ends here
            closePlus();
            f.itemAliasOut = int(m_o.size());
            out(QStringLiteral("AS ") + quoteId(parts.first()));
            return i;
        }
        const QString col = m_tr.canonicalColumn(parts.last());
        if (parts.size() >= 2)
            out(quoteId(parts[parts.size() - 2]) + u'.' + quoteId(col));
        else
            out(quoteId(col));
        return i;
    }

    // head (a call's name, or its opening words when afterHead) followed by the arguments of the
    // call whose "(" is at i, each translated; i moves past the call's ")".
    QString functionArguments(int &i, QString head, bool afterHead = false) {
        const int close = matchParen(i, m_end);
        QStringList args;
        if (close > i + 1)
            for (auto [b, e] : splitTop(i + 1, close))
                args << m_tr.subExpression(b, e, int(m_st.size()));
        i = close + 1;
        if (afterHead)
            return head + (args.isEmpty() ? QString() : QStringLiteral(", ") + args.join(QStringLiteral(", "))) + u')';
        return head + u'(' + args.join(QStringLiteral(", ")) + u')';
    }

    // A table-valued function of this database called in FROM, "(" at i: its rows as a source named
    // after it; i moves past the arguments.
    QString tableFunction(int &i, int nameTok, const QStringList &parts) {
        if (m_tr.parseOnly)
            return functionArguments(i, quoteId(parts.last())) + QStringLiteral(" AS ") + quoteId(parts.last());
        QString pfx;
        auto fo = m_tr.m_s.resolveObject(parts, &pfx);
        if (!fo || !(fo->xtype == u"IF" || fo->xtype == u"TF") || !pfx.isEmpty())
            fail(Msg::InvalidObjectName, {parts.join(u'.')}, nameTok);
        const int close = matchParen(i, m_end);
        QVector<QVariant> args;
        ExecResult sink;
        Executor ex(m_tr.m_s, sink, m_b);
        if (close > i + 1)
            for (auto [b, e] : splitTop(i + 1, close))
                args << ex.eval(b, e);
        i = close + 1;
        return Executor::tableFunctionSource(m_tr.m_s, *fo, args, m_tr.binds) + QStringLiteral(" AS ") +
               quoteId(fo->name);
    }

    // Skips the table hints at i: WITH (NOLOCK) or, in the older form without WITH, (NOLOCK),
    // (UPDLOCK, HOLDLOCK) or (INDEX(0)) after a table name or alias.
    int skipTableHints(int i) const {
        static const WordList hints = {"NOLOCK",   "READUNCOMMITTED", "READCOMMITTED", "READCOMMITTEDLOCK",
                                       "REPEATABLEREAD", "SERIALIZABLE", "HOLDLOCK",  "UPDLOCK",
                                       "XLOCK",    "ROWLOCK",         "PAGLOCK",       "TABLOCK",
                                       "TABLOCKX", "READPAST",        "NOWAIT",        "INDEX",
                                       "FASTFIRSTROW", "NOEXPAND"};
        if (i + 1 < m_end && t(i).is("WITH") && t(i + 1).isOp("("))
            return matchParen(i + 1, m_end) + 1;
        if (i + 1 < m_end && t(i).isOp("(") && t(i + 1).kind == Token::Ident && hints.contains(t(i + 1).text))
            return matchParen(i, m_end) + 1;
        return i;
    }

    // The table named by parts (read up to i) with its alias and hints.
    int tableReference(int i, int nameTok, const QStringList &parts) {
        QString lastName;
        // a "(" after the name opens the arguments of a table function, or the hints of a table
        // in their form without WITH (no argument of a function is a hint's bare word)
        const bool arguments = i < m_end && t(i).isOp("(") && skipTableHints(i) == i;
        QString src = arguments ? tableFunction(i, nameTok, parts) : m_tr.tableSource(parts, nameTok, &lastName);
        const bool hasAlias = i < m_end && (t(i).is("AS") || (t(i).kind == Token::QuotedIdent) ||
                                            (t(i).kind == Token::Ident && !isReservedWord(t(i).text)));
        if (hasAlias) {
            const int as = src.lastIndexOf(QStringLiteral(" AS "));
            if (as > 0)
                src = src.left(as);
        }
        out(src);
        frame().expectTable = false;
        i = skipTableHints(i);
        if (hasAlias) {
            if (t(i).is("AS"))
                ++i;
            if (i >= m_end || !(t(i).isIdent() || t(i).isString()))
                syntaxError(i);
            out(QStringLiteral("AS ") + quoteId(t(i).text));
            i = skipTableHints(i + 1);
        }
        return i;
    }

    int onNumber(int i) { return number(i, false); }

    // text as a whole number written in digits alone, when an integer holds it.
    static std::optional<qint64> wholeNumber(const QString &text) {
        if (text.isEmpty() || text.size() > 18)
            return std::nullopt;
        for (const QChar c : text)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        return text.toLongLong();
    }

    // A number, negated or not: "$20.00" is money; digits beyond a double's reach travel as
    // exact text.
    int number(int i, bool negative) {
        const QString &text = t(i).text;
        QString num = text.startsWith(u'$') ? text.mid(1) : text;
        if (negative)
            num.prepend(u'-');
        const QVariant stored = num.contains(u'e', Qt::CaseInsensitive) ? QVariant() : exactStorage(num);
        if (stored.typeId() == QMetaType::QByteArray) {
            out(m_tr.inlineLiterals || !m_tr.roomToBind()
                    ? QStringLiteral("X'%1'").arg(QString::fromLatin1(stored.toByteArray().toHex()))
                    : m_tr.bindValue(stored));
        } else if (m_tr.bindNumbers && stored.isValid() && m_tr.roomToBind()) {
            // the value SQLite reads the written number as: an integer when it is a whole one
            bool whole = false;
            const qint64 n = num.toLongLong(&whole);
            out(m_tr.bindValue(whole ? QVariant(n) : stored));
        } else if (const std::optional<qint64> n =
                       frame().whereNumbers && m_tr.roomToBind() ? wholeNumber(text) : std::nullopt) {
            // a filter's key (an id, a status): queries that differ only in it share one statement
            out(m_tr.bindValue(negative ? -*n : *n));
        } else {
            out(num);
        }
        return i + 1;
    }

    // OVER ([PARTITION BY ...] [ORDER BY ...]) at i, after a ranking or aggregate function call.
    int overClause(int i) {
        const int close = matchParen(i + 1, m_end);
        int k = i + 2;
        int orderAt = close;
        for (int x = k, depth = 0; x < close; ++x) {
            if (t(x).isOp("("))
                ++depth;
            else if (t(x).isOp(")"))
                --depth;
            else if (depth == 0 && t(x).is("ORDER") && x + 1 < close && t(x + 1).is("BY"))
                orderAt = x;
        }
        QString sql = QStringLiteral("OVER (");
        if (t(k).is("PARTITION")) {
            if (!t(k + 1).is("BY") || k + 2 >= orderAt)
                syntaxError(k + 1);
            sql += QStringLiteral("PARTITION BY ") + m_tr.subExpression(k + 2, orderAt, int(m_st.size()));
            k = orderAt;
        }
        if (k < close) {
            if (k != orderAt || orderAt + 2 >= close)
                syntaxError(k);
            sql += QStringLiteral(" ORDER BY ") + windowOrder(orderAt + 2, close);
        }
        out(sql + u')');
        return close + 1;
    }

    // The items of a window's ORDER BY in [b, e): a decimal of more digits than a double holds
    // sorts by its key, as in the query's own ORDER BY.
    QString windowOrder(int b, int e) {
        QStringList items;
        for (const auto &[ib, ie] : splitTop(b, e)) {
            const int valueE = ie - 1 > ib && (t(ie - 1).is("ASC") || t(ie - 1).is("DESC")) ? ie - 1 : ie;
            if (!wideDecimal(m_tr.typer().typeOf(ib, valueE))) {
                items << m_tr.subExpression(ib, ie, int(m_st.size()));
                continue;
            }
            QString item = QStringLiteral("qbl_numkey(") + m_tr.subExpression(ib, valueE, int(m_st.size())) + u')';
            if (valueE < ie)
                item += u' ' + t(valueE).text.toUpper();
            items << item;
        }
        return items.join(QStringLiteral(", "));
    }

    // ERROR_NUMBER() and its kin (2005 on) with "(" at i: the error the CATCH block running handles,
    // NULL outside CATCH; XACT_STATE(). -1 when fn is none of them.
    int errorFunctionCall(int i, const QString &fn) {
        SessionImpl &s = m_tr.m_s;
        static const QStringList names = {QStringLiteral("error_number"),   QStringLiteral("error_message"),
                                          QStringLiteral("error_severity"), QStringLiteral("error_state"),
                                          QStringLiteral("error_line"),     QStringLiteral("error_procedure"),
                                          QStringLiteral("xact_state")};
        const int which = int(names.indexOf(fn));
        if (which < 0 || !isV9(s.mode()))
            return -1;
        if (i + 1 >= m_end || !t(i + 1).isOp(")"))
            syntaxError(i + 1);
        const Error *err = s.caughtError();
        QVariant v;
        if (which == 6)
            v = qint64(s.tranCount() > 0 ? 1 : 0);
        else if (err)
            v = which == 0   ? QVariant(qint64(err->number))
                : which == 1 ? QVariant(err->message)
                : which == 2 ? QVariant(qint64(err->severity))
                : which == 3 ? QVariant(qint64(err->state))
                : which == 4 ? QVariant(qint64(err->line))
                             : (err->procedure.isEmpty() ? QVariant() : QVariant(err->procedure));
        out(m_tr.bindValue(v));
        return i + 2;
    }

    // UPDATE(column) with "(" at i, in a trigger: whether the statement that fired it sets the column.
    int updatedCall(int i, int nameTok) {
        const TriggerContext *trig = m_tr.m_s.trigger();
        if ((!trig && !m_tr.parseOnly) || i + 2 >= m_end || !t(i + 1).isIdent() || !t(i + 2).isOp(")"))
            syntaxError(nameTok);
        if (!trig) { // a trigger's body read before it is made: the column is not looked at yet
            out(QStringLiteral("1"));
            return i + 3;
        }
        const bool set = trig->allColumns || trig->updatedColumns.contains(t(i + 1).text.toLower());
        out(set ? QStringLiteral("1") : QStringLiteral("0"));
        return i + 3;
    }

    // COLUMNS_UPDATED() with "(" at i: in a trigger, the columns the statement sets as a bit
    // mask; NULL elsewhere.
    int columnsUpdatedCall(int i) {
        const TriggerContext *trig = m_tr.m_s.trigger();
        if (i + 1 >= m_end || !t(i + 1).isOp(")"))
            syntaxError(i + 1);
        out(trig ? m_tr.bindValue(trig->columnsUpdated) : QStringLiteral("NULL"));
        return i + 2;
    }

    // DATALENGTH(expr) with "(" at i: Unicode texts count two bytes a character.
    int dataLengthCall(int i) {
        const int close = matchParen(i, m_end);
        const QString value = m_tr.subExpression(i + 1, close, int(m_st.size())); // before typing: checks nesting
        const bool unicode = m_tr.typer().typeOf(i + 1, close).isUnicode();
        out(QStringLiteral("datalength(%1, %2)").arg(value, unicode ? QStringLiteral("1") : QStringLiteral("0")));
        return close + 1;
    }

    // ISNULL(a, b) with "(" at i: b takes the type of a (a longer string is cut to its length),
    // as the server types the result by the first argument.
    int isNullCall(int i) {
        const int close = matchParen(i, m_end);
        const QVector<int> commas = topLevel(i, close, [](const Token &x) { return x.isOp(","); });
        const TypeDesc first = commas.size() == 1 ? m_tr.typer().typeOf(i + 1, commas[0]) : TypeDesc();
        if (first.name.isEmpty()) {
            out(QStringLiteral("qbl_isnull"));
            return i; // "(" is handled as a plain parenthesis
        }
        const QString a = m_tr.subExpression(i + 1, commas[0], int(m_st.size()));
        const QString b = m_tr.subExpression(commas[0] + 1, close, int(m_st.size()));
        const TypeDesc second = m_tr.typer().typeOf(commas[0] + 1, close);
        out(QStringLiteral("qbl_isnull(%1, qbl_as(%2, %3, %4))")
                .arg(a, quoteLit(first.sqliteDecl()), quoteLit(second.sqliteDecl()), b));
        return close + 1;
    }

    // REPLICATE(text, n) with "(" at i: a (max) text is not cut at 8000 characters.
    int replicateCall(int i) {
        const int close = matchParen(i, m_end);
        const QVector<int> commas = topLevel(i, close, [](const Token &x) { return x.isOp(","); });
        if (commas.size() != 1) {
            out(QStringLiteral("replicate"));
            return i;
        }
        const TypeDesc text = m_tr.typer().typeOf(i + 1, commas[0]);
        const bool unlimited = text.isMax || text.name == u"text" || text.name == u"ntext";
        out(QStringLiteral("replicate(%1, %2, %3)")
                .arg(m_tr.subExpression(i + 1, commas[0], int(m_st.size())),
                     m_tr.subExpression(commas[0] + 1, close, int(m_st.size())),
                     unlimited ? QStringLiteral("1") : QStringLiteral("0")));
        return close + 1;
    }

    // A function call: parts named at nameTok, "(" at i.
    int functionCall(int i, int nameTok, const QStringList &parts) {
        if (parts.size() > 1)
            return userFunctionCall(i, nameTok, parts);
        const QString fn = parts.first().toLower();
        if (t(nameTok).kind == Token::QuotedIdent)
            fail(Msg::UnknownFunction, {parts.first()}, nameTok);
        if (fn == u"cast" || fn == u"convert")
            return castCall(i, fn == u"cast");
        if (fn == u"datalength")
            return dataLengthCall(i);
        if (fn == u"isnull")
            return isNullCall(i);
        if (fn == u"replicate")
            return replicateCall(i);
        if (fn == u"update")
            return updatedCall(i, nameTok);
        if (fn == u"columns_updated")
            return columnsUpdatedCall(i);
        if (fn == u"datepart" || fn == u"dateadd" || fn == u"datediff" || fn == u"datename")
            return datePartCall(i, fn);
        if (const int next = errorFunctionCall(i, fn); next >= 0)
            return next;
        if (fn == u"min" || fn == u"max") {
            // over decimals beyond a double's digits: the least or greatest key, as its value
            const int close = matchParen(i, m_end);
            if (close > i + 1 && !(close + 1 < m_end && t(close + 1).is("OVER")) &&
                wideDecimal(m_tr.typer().typeOf(i + 1, close))) {
                out(QStringLiteral("qbl_numvalue(%1(qbl_numkey(%2)))")
                        .arg(fn, m_tr.subExpression(i + 1, close, int(m_st.size()))));
                return close + 1;
            }
        }
        if (fn == u"identity") // SELECT ... INTO takes it out before the query is translated
            fail(177,
                 QStringLiteral("The IDENTITY function can only be used when the SELECT statement has an INTO clause."),
                 nameTok);
        const FnMap *m = nullptr;
        for (const FnMap &d : kFunctions)
            if (fn == QLatin1String(d.tsql))
                m = &d;
        const VersionMode mode = m_tr.m_s.mode();
        const int have = mode == VersionMode::Sql2000 ? 0 : (mode == VersionMode::Sql2005Rtm ? 1 : 2);
        if (!m || m->minVersion > have)
            fail(Msg::UnknownFunction, {parts.first()}, nameTok);
        out(QLatin1String(m->sqlite));
        return i; // "(" is handled as a plain parenthesis
    }

    // A call of schema.function(...) with "(" at i: a scalar user function of this database runs
    // per row through qbl_udf.
    int userFunctionCall(int i, int nameTok, const QStringList &parts) {
        const QString full = parts.join(u'.');
        QString pfx;
        const auto fo = m_tr.parseOnly ? std::nullopt : m_tr.m_s.resolveObject(parts, &pfx);
        if ((fo && fo->xtype == u"FN" && pfx.isEmpty()) || m_tr.parseOnly) {
            out(functionArguments(i, QStringLiteral("qbl_udf(%1").arg(fo ? fo->id : 0), true));
            return i;
        }
        if (fo && (fo->xtype == u"FN" || fo->xtype == u"IF" || fo->xtype == u"TF"))
            unsupported(full, nameTok);
        fail(4121,
             QStringLiteral("Cannot find either column \"%1\" or the user-defined function or aggregate "
                            "\"%2\", or the name is ambiguous.")
                 .arg(parts.first(), full),
             nameTok);
    }

    // The indexes of the tokens in (open, close) outside inner parentheses for which pick is true.
    template <typename Pick> QVector<int> topLevel(int open, int close, Pick pick) const {
        return topLevelTokens(m_b.toks, open + 1, close, pick);
    }

    // CAST(expr AS type) or CONVERT(type, expr[, style]) with "(" at i.
    int castCall(int i, bool isCast) {
        const int close = matchParen(i, m_end);
        int exprB, exprE, typeB, typeE;
        if (isCast) {
            // the last top-level AS separates the expression from the type
            const QVector<int> as = topLevel(i, close, [](const Token &x) { return x.is("AS"); });
            if (as.isEmpty())
                syntaxError(close);
            exprB = i + 1;
            exprE = as.last();
            typeB = as.last() + 1;
            typeE = close;
        } else {
            const QVector<int> commas = topLevel(i, close, [](const Token &x) { return x.isOp(","); });
            if (commas.isEmpty())
                syntaxError(close);
            typeB = i + 1;
            typeE = commas[0];
            exprB = commas[0] + 1;
            exprE = commas.size() > 1 ? commas[1] : close;
        }
        int ti = typeB;
        TypeDesc td = m_tr.readType(ti, typeE);
        if (ti != typeE)
            syntaxError(ti);
        if (td.isChar() && !td.isMax && !(typeB + 1 < typeE && t(typeB + 1).isOp("("))) {
            // no length: 30 characters in CAST and CONVERT
            td.length = td.isUnicode() ? 60 : 30;
            td.prec = 30;
        }
        const QString value = m_tr.subExpression(exprB, exprE, int(m_st.size()));
        const QString style =
            !isCast && exprE != close ? m_tr.subExpression(exprE + 1, close, int(m_st.size())) : QStringLiteral("0");
        const TypeDesc source = m_tr.typer().typeOf(exprB, exprE);
        out(QStringLiteral("qbl_convert(%1, %2, %3, %4)")
                .arg(value, quoteLit(td.sqliteDecl()), style, quoteLit(source.sqliteDecl())));
        return close + 1;
    }

    // DATEPART/DATEADD/DATEDIFF(part, ...) with "(" at i: the date part is passed as text.
    int datePartCall(int i, const QString &fn) {
        if (i + 2 >= m_end || !t(i + 1).isIdent() || !t(i + 2).isOp(","))
            syntaxError(i + 1);
        out(fn + QStringLiteral("(") + quoteLit(t(i + 1).text));
        Frame nf;
        nf.clause = COther;
        pushFrame(nf, i);
        return i + 2; // the "," follows as a separator
    }

    // --- end of the range ---------------------------------------------------------------------

    // Whether the range ends in a token that needs an operand after it.
    bool endsOpen() const {
        if (m_end <= m_begin)
            return false;
        const Token &last = t(m_end - 1);
        const bool openKeyword = last.kind == Token::Ident && isReservedWord(last.text) && !last.is("END") &&
                                 !last.is("NULL") && !last.is("ASC") && !last.is("DESC") &&
                                 !last.is("CURRENT_TIMESTAMP") && !last.is("CURRENT_USER") && !last.is("SYSTEM_USER") &&
                                 !last.is("SESSION_USER") && !last.is("USER");
        const bool openOp = last.kind == Token::Op && !last.isOp(")") && !last.isOp("*") && !last.isOp("?");
        return openKeyword || openOp;
    }

    void finish() {
        if (m_st.size() != 1 || endsOpen())
            syntaxError(m_end);
        m_tok = m_end; // what is still open ends here
        emitCloseAt(m_end);
        endWraps(m_end);
        closeFrame(m_end);
        const Frame &f = frame();
        if (f.clause == CFrom && f.expectTable)
            syntaxError(m_end);
        if (m_star)
            m_tr.namedItems.clear();
    }
};

void Translator::query(int b, int e) {
    if (b < e && t(b).is("WITH") && isV9(m_s.mode())) {
        const ScopedValue outerNames(m_s.m_commonTables); // the names hold for this statement only
        e = maxRecursionOption(b, e);
        b = commonTables(b, e);
        groupedQuery(b, e);
        return;
    }
    groupedQuery(b, e);
}

int Translator::maxRecursionOption(int b, int e) {
    // OPTION (MAXRECURSION n) at the end
    if (e - b > 5 && t(e - 5).is("OPTION") && t(e - 4).isOp("(") && t(e - 3).is("MAXRECURSION") &&
        t(e - 2).kind == Token::Number && t(e - 1).isOp(")")) {
        m_maxRecursion = t(e - 2).text.toInt();
        if (m_maxRecursion < 0 || m_maxRecursion > 32767)
            fail(310,
                 QStringLiteral("The value %1 specified for the MAXRECURSION option exceeds the allowed maximum of "
                                "32767.")
                     .arg(t(e - 2).text),
                 e - 2);
        return e - 5;
    }
    return e;
}

QString Translator::subQuery(int b, int e, QVector<bool> *named) {
    Translator sub(m_s, m_b);
    sub.m_outerFrames = m_outerFrames + 1;
    sub.inlineLiterals = inlineLiterals;
    sub.parseOnly = parseOnly;
    sub.binds = std::move(binds);
    sub.groupedQuery(b, e);
    binds = std::move(sub.binds);
    if (named)
        *named = sub.namedItems;
    return sub.sql;
}

void Translator::requireColumnNames(const QVector<bool> &named, const QString &name, int tokenIndex) const {
    for (qsizetype c = 0; c < named.size(); ++c)
        if (!named[c])
            fail(Msg::UnnamedColumn, {QString::number(c + 1), name}, tokenIndex);
}

int Translator::commonTables(int b, int e) {
    int i = b + 1;
    QStringList defs;
    for (;;) {
        QStringList cols;
        const CommonTable ct = readCommonTable(i, e, cols);
        defs << commonTable(ct.name, cols, ct.b, ct.e, defs);
        m_s.m_commonTables.insert(ct.name.toLower(), ct.name);
        if (i < e && t(i).isOp(",")) {
            ++i;
            continue;
        }
        break;
    }
    if (i >= e || !t(i).is("SELECT"))
        syntaxError(i);
    sql += QStringLiteral("WITH RECURSIVE ") + defs.join(QStringLiteral(", ")) + u' ';
    return i;
}

Translator::CommonTable Translator::readCommonTable(int &i, int e, QStringList &cols) {
    CommonTable ct;
    if (i >= e || !t(i).isIdent())
        syntaxError(i);
    ct.name = t(i++).text;
    if (t(i).isOp("(")) {
        const int close = matchParen(i, e);
        for (auto [cb, ce] : splitTop(i + 1, close)) {
            if (ce != cb + 1 || !t(cb).isIdent())
                syntaxError(cb);
            cols << t(cb).text;
        }
        i = close + 1;
    }
    if (!t(i).is("AS"))
        syntaxError(i);
    if (!t(++i).isOp("("))
        syntaxError(i);
    const int close = matchParen(i, e);
    ct.b = i + 1;
    ct.e = close;
    i = close + 1;
    return ct;
}

Translator::CommonTable Translator::commonTableRows(int &i, int e) {
    QStringList cols;
    const CommonTable ct = readCommonTable(i, e, cols);
    sql = QStringLiteral("WITH RECURSIVE ") + commonTable(ct.name, cols, ct.b, ct.e, {}) +
          QStringLiteral(" SELECT * FROM ") + quoteId(ct.name);
    return ct;
}

QString Translator::commonTable(const QString &name, QStringList cols, int b, int e, const QStringList &prior) {
    const auto quotedList = [](const QStringList &names) {
        QStringList q;
        for (const QString &c : names)
            q << quoteId(c);
        return q.join(u',');
    };
    // recursive: a UNION ALL whose second member reads the expression's own name
    int split = -1, depth = 0;
    for (int k = b; k < e; ++k) {
        depth += t(k).isOp("(") ? 1 : t(k).isOp(")") ? -1 : 0;
        if (depth == 0 && t(k).is("UNION") && t(k + 1).is("ALL"))
            split = k;
    }
    int ref = -1;
    for (int k = split + 2; split >= 0 && k < e && ref < 0; ++k)
        if (t(k).isIdent() && t(k).text.compare(name, Qt::CaseInsensitive) == 0 && !t(k + 1).isOp("."))
            ref = k;
    if (ref < 0) {
        QVector<bool> named;
        const QString body = subQuery(b, e, &named);
        if (cols.isEmpty())
            requireColumnNames(named, name, b);
        return quoteId(name) + (cols.isEmpty() ? QString() : u'(' + quotedList(cols) + u')') + QStringLiteral(" AS (") +
               body + u')';
    }
    QVector<bool> named;
    QString anchor = subQuery(b, split, &named);
    if (cols.isEmpty()) {
        requireColumnNames(named, name, b);
        // the anchor's column names
        const QString probe =
            (prior.isEmpty() ? QString() : QStringLiteral("WITH RECURSIVE ") + prior.join(u',')) + u' ' + anchor;
        Stmt st;
        if (!st.prepare(m_s.db(), probe)) {
            const Error me = mapSqliteError(m_s.db(), sqlite3_errcode(m_s.db()));
            fail(me.number, me.message, b);
        }
        for (int c = 0; c < sqlite3_column_count(st.get()); ++c)
            cols << QString::fromUtf8(sqlite3_column_name(st.get(), c));
    }
    // the recursion runs on a table with the level of each row in front
    const QString inner = QStringLiteral("qbl_cte_") + name;
    m_s.m_commonTables.insert(name.toLower(), inner);
    QString member = subQuery(split + 2, e);
    QString alias = name;
    if (t(ref + 1).is("AS") || (t(ref + 1).isIdent() && !isReservedWord(t(ref + 1).text)))
        alias = t(ref + 1).is("AS") ? t(ref + 2).text : t(ref + 1).text;
    const auto withLevel = [](QString &select, const QString &level) {
        const int at = select.startsWith(QLatin1String("SELECT DISTINCT ")) ? 16 : 7;
        if (!select.startsWith(QLatin1String("SELECT ")))
            return false;
        select.insert(at, level + QStringLiteral(", "));
        return true;
    };
    if (!withLevel(anchor, QStringLiteral("0")) ||
        !withLevel(member,
                   QStringLiteral("qbl_recursion(%1.qbl_level + 1, %2)").arg(quoteId(alias)).arg(m_maxRecursion)))
        unsupported(QStringLiteral("WITH"), b);
    return quoteId(inner) + QStringLiteral("(qbl_level,") + quotedList(cols) + QStringLiteral(") AS (") + anchor +
           QStringLiteral(" UNION ALL ") + member + QStringLiteral("), ") + quoteId(name) + u'(' + quotedList(cols) +
           QStringLiteral(") AS (SELECT ") + quotedList(cols) + QStringLiteral(" FROM ") + quoteId(inner) + u')';
}

void Translator::groupedQuery(int b, int e) {
    std::optional<GroupingRewrite> grouping = rewriteGroupingSets(m_b, b, e);
    if (!grouping) {
        run(b, e, CNone);
        return;
    }
    Translator sub(m_s, grouping->batch);
    sub.m_outerFrames = m_outerFrames;
    sub.inlineLiterals = inlineLiterals;
    sub.parseOnly = parseOnly;
    sub.binds = std::move(binds);
    sub.sql = std::move(sql);
    sub.run(grouping->begin, grouping->end, CNone);
    binds = std::move(sub.binds);
    sql = std::move(sub.sql);
    namedItems = std::move(sub.namedItems);
}
void Translator::expr(int b, int e) { run(b, e, COther); }
void Translator::fragment(int b, int e, bool fromClause) { run(b, e, fromClause ? CFrom : COther); }

void Translator::run(int b, int e, int startClause) {
    m_rangeBegin = b;
    m_rangeEnd = e;
    TranslationPass(*this, b, e, startClause).run();
}

ExprTyper &Translator::typer() {
    if (!m_typer)
        m_typer = std::make_unique<ExprTyper>(m_s, m_b, m_rangeBegin, m_rangeEnd);
    return *m_typer;
}

QString Translator::subExpression(int b, int e, int openFrames) { return subTranslation(b, e, openFrames, COther); }

QString Translator::subFragment(int b, int e, int openFrames) { return subTranslation(b, e, openFrames, CFrom); }

QString Translator::subTranslation(int b, int e, int openFrames, int startClause) {
    if (m_outerFrames + openFrames >= kMaxNesting)
        fail(Msg::NestedTooDeeply, {}, b);
    Translator sub(m_s, m_b);
    sub.m_outerFrames = m_outerFrames + openFrames;
    sub.inlineLiterals = inlineLiterals;
    sub.bindNumbers = bindNumbers;
    sub.parseOnly = parseOnly;
    sub.liveVariables = liveVariables;
    sub.binds = std::move(binds); // moved, not copied: a long expression has many calls
    sub.run(b, e, startClause);
    binds = std::move(sub.binds);
    return sub.sql;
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

Error refineColumnError(const Error &e, sqlite3 *db, const QString &sql, VersionMode mode) {
    const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
    if (e.number != 207 || !msg.startsWith(QStringLiteral("no such column: ")) || !msg.contains(u'.'))
        return e;
    const QString written = msg.mid(16);
    const QString prefix = written.section(u'.', 0, -2);
    const QString escaped = QRegularExpression::escape(prefix);
    const QRegularExpression named(QStringLiteral("(\\bAS\\s+\"%1\"|\\b(FROM|JOIN)\\s+%1\\b|,\\s*%1\\b)").arg(escaped),
                                   QRegularExpression::CaseInsensitiveOption);
    if (sql.contains(named))
        return e; // the table is there: the column is not
    return isV9(mode)
               ? makeError(4104, QStringLiteral("The multi-part identifier \"%1\" could not be bound.").arg(written))
               : makeError(107, QStringLiteral("The column prefix '%1' does not match with a table name or alias "
                                               "name used in the query.")
                                    .arg(prefix));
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
        const MessageText m = message(Msg::InvalidColumnName, {c});
        e.number = m.number;
        e.message = m.text;
    } else if (msg.startsWith(QStringLiteral("ambiguous column name: "))) {
        QString c = msg.mid(23);
        e.number = 209;
        e.message = QStringLiteral("Ambiguous column name '%1'.").arg(c.section(u'.', -1));
    } else if (msg.startsWith(QStringLiteral("no such table: "))) {
        const MessageText m = message(Msg::InvalidObjectName, {msg.mid(15)});
        e.number = m.number;
        e.message = m.text;
    } else if (msg.startsWith(QStringLiteral("near \"")) && msg.endsWith(QStringLiteral("\": syntax error"))) {
        QString near = msg.mid(6, msg.size() - 6 - 15);
        if (near.startsWith(u'"') && near.endsWith(u'"'))
            near = near.mid(1, near.size() - 2);
        if (near.startsWith(u'\'') && near.endsWith(u'\''))
            near = near.mid(1, near.size() - 2);
        if (isReservedWord(near)) {
            const MessageText m = message(Msg::SyntaxNearKeyword, {near.toLower()});
            e.number = m.number;
            e.message = m.text;
        } else {
            const MessageText m = message(Msg::SyntaxNear, {near});
            e.number = m.number;
            e.message = m.text;
        }
    } else if (msg.contains(QStringLiteral("incomplete input"))) {
        const MessageText m = message(Msg::SyntaxNear, {context});
        e.number = m.number;
        e.message = m.text;
    } else if (base == SQLITE_READONLY) {
        e = makeError(Msg::ReadOnlyDatabase, {context});
    } else if (base == SQLITE_INTERRUPT) {
        e.number = -2;
        e.message = QStringLiteral("Timeout expired.  The timeout period elapsed prior to completion of the operation "
                                   "or the server is not responding.");
    } else if (base == SQLITE_BUSY || base == SQLITE_LOCKED) {
        e.number = 1222;
        e.message = QStringLiteral("Lock request time out period exceeded.");
    } else if (msg.startsWith(QStringLiteral("Conversion failed"))) {
        e = makeError(Msg::ConversionFailedAsWorded, {msg});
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
        e = internalError();
    }
    if (e.severity == 16)
        e.severity = severityOf(e.number);
    return e;
}

} // namespace qbl::engine
