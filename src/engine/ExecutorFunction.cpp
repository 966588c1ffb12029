// User-defined functions called from statements: a scalar function runs per row through the SQL
// function qbl_udf(id, args...); a table-valued function in FROM becomes a subquery (inline) or a
// table the function filled (multi-statement).

#include "engine/internal/Executor.h"
#include "engine/internal/Messages.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

namespace {
// qbl_udf(id, args...): the value of scalar function id for the arguments.
void fnUserFunction(sqlite3_context *ctx, int argc, sqlite3_value **argv) {
    auto *h = static_cast<Handle *>(sqlite3_user_data(ctx));
    QVector<QVariant> args;
    for (int a = 1; a < argc; ++a)
        args << valueToVariant(argv[a]);
    Error err;
    QVariant value;
    bool ok = false;
    // nothing may unwind through SQLite
    try {
        ok = h->session && Executor::callScalarFunction(*h->session, sqlite3_value_int64(argv[0]), args, value, err);
    } catch (...) {
        err = internalError();
    }
    if (!ok) {
        const QByteArray m = functionErrorText(err);
        sqlite3_result_error(ctx, m.constData(), int(m.size()));
        return;
    }
    resultVariant(ctx, value);
}
// qbl_xor(a, b): T-SQL's a ^ b on integers; NULL when either is.
void fnXor(sqlite3_context *ctx, int, sqlite3_value **argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int64(ctx, sqlite3_value_int64(argv[0]) ^ sqlite3_value_int64(argv[1]));
}

// qbl_recursion(level, max): level, the depth a recursive common table expression reached; fails
// with 530 when it goes beyond max (0: no limit).
void fnRecursion(sqlite3_context *ctx, int, sqlite3_value **argv) {
    const qint64 level = sqlite3_value_int64(argv[0]);
    const qint64 max = sqlite3_value_int64(argv[1]);
    if (max > 0 && level > max) {
        const QByteArray m = functionErrorText(makeError(Msg::RecursionExhausted, {QString::number(max)}));
        sqlite3_result_error(ctx, m.constData(), int(m.size()));
        return;
    }
    sqlite3_result_int64(ctx, level);
}
// qbl_returns(text): the type a scalar function's text (CREATE FUNCTION ...) RETURNS, by its name:
// "int", "varchar"; NULL when the text says no type.
void fnReturns(sqlite3_context *ctx, int, sqlite3_value **argv) {
    const unsigned char *p = sqlite3_value_text(argv[0]);
    TokenizeError te;
    const QVector<Token> toks = tokenize(
        p ? QString::fromUtf8(reinterpret_cast<const char *>(p), sqlite3_value_bytes(argv[0])) : QString(), te);
    int depth = 0, k = 0;
    for (; k + 1 < toks.size(); ++k) {
        depth += toks[k].isOp("(") ? 1 : toks[k].isOp(")") ? -1 : 0;
        if (depth == 0 && toks[k].is("RETURNS"))
            break;
    }
    // a type of a schema names its last part
    while (k + 3 < toks.size() && toks[k + 2].isOp(".") && toks[k + 3].isIdent())
        k += 2;
    if (k + 1 >= toks.size() || !toks[k + 1].isIdent()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray name = toks[k + 1].text.toLower().toUtf8();
    sqlite3_result_text(ctx, name.constData(), int(name.size()), SQLITE_TRANSIENT);
}
} // namespace

void registerUserFunctionCalls(Handle *h) {
    sqlite3_create_function_v2(h->db, "qbl_returns", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fnReturns, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(h->db, "qbl_udf", -1, SQLITE_UTF8, h, fnUserFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h->db, "qbl_gc_qbl_udf", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, h, fnUserFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h->db, "qbl_xor", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fnXor, nullptr,
                               nullptr, nullptr);
    sqlite3_create_function_v2(h->db, "qbl_recursion", 2, SQLITE_UTF8, nullptr, fnRecursion, nullptr, nullptr, nullptr);
}

Executor::FunctionHeader Executor::functionHeader(int tok) {
    // CREATE FUNCTION name ( @p type [= default], ... ) RETURNS type | TABLE | @t TABLE (...) [WITH ...] [AS] body
    FunctionHeader h;
    const int n = int(m_b.toks.size()) - 1;
    int k = 0;
    while (k < n && !t(k).is("FUNCTION"))
        ++k;
    ++k;
    readName(k, n);
    if (!t(k).isOp("("))
        syntaxError(k);
    const int close = matchParen(k, n);
    if (close > k + 1)
        for (auto [b, ee] : splitTop(k + 1, close)) {
            int x = b;
            Param p;
            p.name = t(x).text;
            ++x;
            accept(x, "AS");
            p.type = readType(x, ee);
            if (x < ee && t(x).isOp("=")) {
                p.def = eval(x + 1, ee);
                p.hasDefault = true;
            }
            h.params << p;
        }
    k = close + 1;
    expect(k, "RETURNS");
    if (t(k).kind == Token::Variable) {
        h.tableVariable = t(k).text;
        h.tableOpen = k + 2;
        k = matchParen(k + 2, n) + 1;
    } else if (t(k).is("TABLE")) {
        ++k;
    } else {
        h.returns = readType(k, n);
    }
    for (int depth = 0; k < n; ++k) {
        if (t(k).isOp("("))
            ++depth;
        else if (t(k).isOp(")"))
            --depth;
        else if (depth == 0 && t(k).is("BEGIN")) {
            h.body = k;
            break;
        } else if (depth == 0 && t(k).is("AS")) {
            h.body = k + 1;
            break;
        }
    }
    if (h.body < 0)
        fail(Msg::SyntaxNear, {t(n - 1).text}, tok);
    return h;
}

// The variables a function call starts with: its parameters bound to args.
QHash<QString, Variable> Executor::functionVariables(const FunctionHeader &h, const QString &name,
                                                     const QVector<QVariant> &args, int tok) {
    if (args.size() > h.params.size())
        fail(Msg::TooManyArguments, {name}, tok);
    if (args.size() < h.params.size())
        fail(313,
             QStringLiteral("An insufficient number of arguments were supplied for the procedure or function %1.")
                 .arg(name),
             tok);
    QHash<QString, Variable> vars;
    for (int p = 0; p < h.params.size(); ++p) {
        QVariant v = args[p];
        Error ce;
        if (!v.isNull() && !convertForAssignment(h.params[p].type, v, TypeDesc(), ce, isV9(m_s.mode())))
            fail(ce, tok);
        vars.insert(h.params[p].name.toLower(), Variable{h.params[p].type, v});
    }
    return vars;
}

bool Executor::callScalarFunction(SessionImpl &s, qint64 id, const QVector<QVariant> &args, QVariant &value,
                                  Error &err) {
    auto fn = s.catalog().objectById(id);
    if (!fn) {
        err = makeError(Msg::InvalidObjectName, {QString::number(id)});
        return false;
    }
    ExecResult sink;
    TokenizeError te;
    const SessionImpl::ModuleSettings settings(s, moduleStatus(s, id));
    Batch fb;
    fb.src = s.catalog().text(id);
    fb.toks = tokenize(fb.src, te);
    if (!s.quotedIdentifier())
        quotedNamesAsStrings(fb);
    Executor fex(s, sink, fb, fn->name);
    const qint64 rowCount = s.m_rowCount;
    try {
        value = fex.runFunctionBody(args).value;
    } catch (const SqlError &se) {
        err = se.e;
        s.m_rowCount = rowCount;
        return false;
    }
    s.m_rowCount = rowCount;
    return true;
}

Executor::FunctionResult Executor::runFunctionBody(const QVector<QVariant> &args) {
    const FunctionHeader h = functionHeader(0);
    const int n = int(m_b.toks.size()) - 1;
    if (m_s.m_execDepth >= kMaxProcedureNesting)
        fail(Msg::NestingLimit, {QString::number(kMaxProcedureNesting)}, 0);
    // the function runs one level deeper with its parameters as its only variables
    struct Scope {
        SessionImpl &s;
        QHash<QString, Variable> vars;
        ~Scope() {
            s.dropLocals(s.m_execDepth - 1, false);
            --s.m_execDepth;
            s.m_vars = vars;
        }
    } scope{m_s, m_s.m_vars};
    SessionImpl::IdentityScope identityScope(m_s);
    ++m_s.m_execDepth;
    m_s.m_vars = functionVariables(h, m_proc, args, 0);
    if (!h.tableVariable.isEmpty())
        createLocalTable(h.tableVariable, h.tableOpen, matchParen(h.tableOpen, n));
    FunctionResult result;
    try {
        precheck(h.body, n);
        run(h.body, n);
        if (h.tableVariable.isEmpty())
            fail(455, QStringLiteral("The last statement included within a function must be a return statement."),
                 n - 1);
    } catch (const ReturnSignal &r) {
        result.value = r.any;
        Error ce;
        if (!result.value.isNull() && !h.returns.name.isEmpty() &&
            !convertForAssignment(h.returns, result.value, r.anyType, ce, isV9(m_s.mode())))
            fail(ce, n - 1);
    }
    if (LocalTable *lt = h.tableVariable.isEmpty() ? nullptr : m_s.localTable(h.tableVariable)) {
        // the table goes to the caller's level, under a name of its own
        lt->name = QStringLiteral("@qbl_result_%1").arg(lt->sqliteName);
        lt->depth = m_s.m_execDepth - 1;
        result.table = lt->sqliteName;
    }
    return result;
}

QString Executor::tableFunctionSource(SessionImpl &s, const ObjInfo &fn, const QVector<QVariant> &args,
                                      QVector<QVariant> &binds) {
    ExecResult sink;
    TokenizeError te;
    const SessionImpl::ModuleSettings settings(s, moduleStatus(s, fn.id));
    Batch fb;
    fb.src = s.catalog().text(fn.id);
    fb.toks = tokenize(fb.src, te);
    if (!s.quotedIdentifier())
        quotedNamesAsStrings(fb);
    Executor fex(s, sink, fb, fn.name);
    if (fn.xtype == u"TF")
        return QStringLiteral("temp.") + quoteId(fex.runFunctionBody(args).table);
    // an inline function is its query, with the parameters as values
    const FunctionHeader h = fex.functionHeader(0);
    const int n = int(fb.toks.size()) - 1;
    struct Vars {
        SessionImpl &s;
        QHash<QString, Variable> vars;
        ~Vars() { s.m_vars = vars; }
    } restore{s, s.m_vars};
    s.m_vars = fex.functionVariables(h, fn.name, args, 0);
    int k = h.body;
    fex.expect(k, "RETURN");
    int qe = n;
    if (fb.toks[k].isOp("(")) {
        qe = fex.matchParen(k, n);
        ++k;
    }
    Translator tr(s, fb);
    tr.binds = std::move(binds);
    tr.query(k, qe);
    binds = std::move(tr.binds);
    return QStringLiteral("(") + tr.sql + u')';
}

} // namespace qbl::engine
