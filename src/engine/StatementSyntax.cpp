#include "engine/internal/StatementSyntax.h"

#include "engine/internal/Executor.h"
#include "engine/internal/SqliteUtil.h"

namespace qbl::engine {

namespace {

// Whether err is a syntax error (102, 156), the errors this reading reports.
bool isSyntaxError(const Error &err) {
    return err.number == message(Msg::SyntaxNear, {}).number ||
           err.number == message(Msg::SyntaxNearKeyword, {}).number;
}

// Whether tokens [b, e) are values written out (numbers with their sign, strings, NULL,
// variables) joined by arithmetic operators, as 'ab' + @v + 'cd' or -1: an expression whose
// syntax its form shows, with nothing in it to read.
bool isValueChain(const Batch &batch, int b, int e) {
    const auto op = [&](int k, std::initializer_list<const char *> ops) {
        for (const char *o : ops)
            if (batch.toks[k].isOp(o))
                return true;
        return false;
    };
    for (int k = b; k < e; k += 2) {
        if (op(k, {"-", "+"}) && k + 1 < e && batch.toks[k + 1].kind == Token::Number)
            ++k; // a signed number
        const Token &v = batch.toks[k];
        if (!(v.kind == Token::Number || v.isString() || v.kind == Token::Binary || v.kind == Token::Variable ||
              v.is("NULL")))
            return false;
        if (k + 1 < e && !op(k + 1, {"+", "-", "*", "/", "%"}))
            return false;
        if (k + 1 == e - 1)
            return false; // an operator with nothing after it
    }
    return e > b;
}

} // namespace

StatementSyntax::StatementSyntax(Executor &x) : TokenReader(x), m_x(x), m_s(x.m_s) {}

template <typename Read> void StatementSyntax::syntaxOnly(Read read) {
    try {
        read();
    } catch (const SqlError &err) {
        if (isSyntaxError(err.e))
            throw;
        // any other error (a name not found, a type, a count) shows when the statement runs
    }
}

int StatementSyntax::statement(int i, int end) {
    int next = end;
    syntaxOnly([&] {
        next = otherStatement(i, end);
        if (next < 0)
            anyStatement(i, end);
    });
    return next > i && next < end ? next : end;
}

void StatementSyntax::condition(int kw, int e) {
    syntaxOnly([&] {
        if (t(kw).is("IF") && e == kw + 1)
            syntaxError(e); // as Executor::doIf
        searchCondition(kw + 1, e, kw);
    });
}

void StatementSyntax::searchCondition(int b, int e, int tok) {
    if (b >= e)
        syntaxError(b);
    QVector<QVariant> binds;
    parse(QStringLiteral("SELECT CASE WHEN ") + expressionSql(b, e, binds) + QStringLiteral(" THEN 1 ELSE 0 END"),
          tok, true);
}

void StatementSyntax::anyStatement(int i, int e) {
    const Token &k = t(i);
    if (k.isOp("(") || k.is("SELECT"))
        return select(i, e);
    if (k.is("WITH"))
        return commonTables(i, e);
    if (k.is("INSERT") || k.is("UPDATE") || k.is("DELETE"))
        if (const int output = m_x.outputClause(i, e); output >= 0)
            return changeWithOutput(i, e, output);
    if (k.is("INSERT"))
        return insert(i, e);
    if (k.is("UPDATE") && !t(i + 1).is("STATISTICS"))
        return update(i, e);
    if (k.is("DELETE"))
        return remove(i, e);
    if (k.is("SET"))
        return set(i, e);
    if (k.is("DECLARE") && !m_x.startsCursorDeclaration(i))
        return declare(i, e);
    if (k.is("PRINT"))
        return expression(i + 1, m_x.stmtEnd(i, e));
    if (k.is("RETURN")) {
        const int end = m_x.returnEnd(i, e);
        if (end > i + 1 && !m_proc.isEmpty()) // a batch's RETURN with a value fails as it runs
            expression(i + 1, end);
        return;
    }
}

// As Executor::runWithOutput: the change without its OUTPUT clause, then the clause's list as a
// query of the rows it captured.
void StatementSyntax::changeWithOutput(int i, int e, int output) {
    const Executor::OutputParts parts = m_x.outputParts(i, e, output);
    Executor change(m_s, m_x.m_out, parts.change, m_proc);
    StatementSyntax(change).anyStatement(i, e - parts.cut);
    Executor list(m_s, m_x.m_out, parts.list, m_proc);
    StatementSyntax(list).anyStatement(0, int(parts.list.toks.size()) - 1);
}

// As Executor::doSelect and the statements it hands over to.
void StatementSyntax::select(int i, int e) {
    const int end = t(i).is("WITH") ? m_x.stmtEnd(m_x.commonTablesEnd(i, e), e) : m_x.stmtEnd(i, e);
    if (t(i).is("SELECT") && t(i + 1).kind == Token::Variable && t(i + 2).isOp("=")) {
        QStringList vars;
        bool reads = false;
        const Batch copy = m_x.assignmentBatch(i, end, vars, reads);
        parse(querySql(copy, i, int(copy.toks.size()) - 1), i);
        return;
    }
    if (const int into = m_x.intoTarget(i, end); into >= 0) {
        int k = into + 1;
        if (!t(k).isIdent())
            syntaxError(k);
        readName(k, end);
        const Batch copy = m_x.withoutTokens(into, k);
        parse(querySql(copy, i, end - (k - into)), i);
        return;
    }
    if (const int with = m_x.withTies(i, end); with >= 0) {
        const int top = t(i + 1).is("TOP") ? i + 1 : i + 2;
        const bool parens = t(top + 1).isOp("(");
        expression(parens ? top + 2 : top + 1, parens ? with - 1 : with);
        const Batch copy = m_x.withoutTokens(top, with + 2);
        parse(querySql(copy, i, end - (with + 2 - top)), i);
        return;
    }
    const Executor::TopPercentRange percent = m_x.topPercentRange(i, end);
    if (percent.b >= 0)
        expression(percent.b, percent.e);
    parse(querySql(m_b, i, end, percent.b >= 0), i);
}

// As Executor::doInsert.
void StatementSyntax::insert(int i, int e) {
    const int end = m_x.stmtEnd(i, e);
    int k = i + 1;
    m_x.refuseInsertTop(k);
    accept(k, "INTO");
    target(k, end);
    if (t(k).isOp("(")) {
        int x = k + 1;
        for (;;) {
            if (x < end && t(x).isIdent() && !t(x + 1).isOp("."))
                ++x; // a one-part name, as readName reads it (without making its list)
            else
                readName(x, end);
            if (!(t(x).isOp(",") || t(x).isOp(")")))
                syntaxError(x);
            if (t(x).isOp(")"))
                break;
            ++x;
        }
        k = x + 1;
    }
    if (t(k).is("DEFAULT")) {
        ++k;
        expect(k, "VALUES");
    } else if (t(k).is("VALUES")) {
        insertRows(k + 1, end);
    } else if (t(k).is("SELECT") || t(k).isOp("(")) {
        parse(querySql(m_b, k, end), k);
    } else if (t(k).is("EXEC") || t(k).is("EXECUTE")) {
        exec(k, end);
    } else {
        syntaxError(k);
    }
}

void StatementSyntax::insertRows(int k, int end) {
    for (const auto &[open, close] : m_x.valuesRows(k, end)) {
        if (writtenRow(open, close))
            continue; // the form of data scripts: nothing to read
        QStringList exprs;
        QVector<QVariant> binds;
        int lone = 0; // values written out, which need no reading (see isValueChain)
        const auto items = splitTop(open + 1, close);
        for (auto [b, ee] : items) {
            if (ee == b + 1 && t(b).is("DEFAULT")) {
                exprs << QStringLiteral("NULL");
                continue;
            }
            const bool value = ee > b && isValueChain(m_b, b, ee);
            exprs << (value ? QStringLiteral("NULL") : expressionSql(b, ee, binds, !m_x.containsQuery(b, ee)));
            lone += value ? 1 : 0;
        }
        // the row as its run reads it, when no value was left out, is kept for the run
        if (lone < items.size())
            parse(QStringLiteral("SELECT ") + exprs.join(QStringLiteral(", ")), open, lone == 0);
    }
}

bool StatementSyntax::writtenRow(int open, int close) const {
    for (int b = open + 1;;) {
        int ee = b;
        for (; ee < close && !t(ee).isOp(","); ++ee)
            if (t(ee).isOp("("))
                return false;
        if (!((ee == b + 1 && t(b).is("DEFAULT")) || (ee > b && isValueChain(m_b, b, ee))))
            return false; // an empty value too: (), (1, ) and (, 1) are read as the run reads them
        if (ee >= close)
            return true;
        b = ee + 1;
    }
}

QStringList StatementSyntax::target(int &k, int end) {
    if (t(k).kind == Token::Variable) {
        ++k;
        return {t(k - 1).text};
    }
    return readName(k, end);
}

void StatementSyntax::dmlTop(int &k, int end) {
    if (!t(k).is("TOP"))
        return;
    if (!isV9(m_s.mode()))
        syntaxError(k); // TOP in UPDATE and DELETE came with 2005
    if (!t(k + 1).isOp("("))
        syntaxError(k + 1);
    const int close = matchParen(k + 1, end);
    expression(k + 2, close);
    k = close + 1;
    if (t(k).is("PERCENT"))
        unsupported(QStringLiteral("PERCENT"), k);
}

// As Executor::doUpdate, updateLocal and updateWithVariables.
void StatementSyntax::update(int i, int e) {
    const int end = m_x.stmtEnd(i, e);
    int k = i + 1;
    dmlTop(k, end);
    const bool tableVariable = t(k).kind == Token::Variable;
    const QStringList parts = target(k, end);
    if (t(k).is("WITH") && t(k + 1).isOp("("))
        k = matchParen(k + 1, end) + 1;
    expect(k, "SET");
    const int setEnd = m_x.setListEnd(k, end);
    const Executor::JoinedTarget jt =
        setEnd < end && t(setEnd).is("FROM") ? m_x.joinedTarget(parts, setEnd, end) : Executor::JoinedTarget();
    const bool local =
        tableVariable || parts.last().startsWith(u'#') || (!jt.parts.isEmpty() && jt.parts.last().startsWith(u'#'));
    bool variables = false;
    for (auto [b, ee] : splitTop(k, setEnd))
        variables = variables || (!local && t(b).kind == Token::Variable);
    QVector<QVariant> binds;
    QStringList values = setValues(k, setEnd, variables, binds);
    QString sql;
    if (jt.from >= 0) {
        sql = QStringLiteral("SELECT %1 %2").arg(values.join(QStringLiteral(", ")), fragmentSql(jt.from, end, binds));
    } else {
        for (QString &v : values)
            v.prepend(QStringLiteral("qbl_c = "));
        sql = QStringLiteral("UPDATE qbl_t SET ") + values.join(QStringLiteral(", "));
        if (setEnd < end && m_x.currentOf(setEnd) < 0)
            sql += u' ' + fragmentSql(setEnd, end, binds);
    }
    parse(sql, i);
}

QStringList StatementSyntax::setValues(int k, int setEnd, bool variables, QVector<QVariant> &binds) {
    QStringList values;
    for (auto [b, ee] : splitTop(k, setEnd)) {
        int x = b;
        if (!variables) { // column = expression, as Executor::readSetAssignments reads it
            readName(x, ee);
            if (!t(x).isOp("="))
                syntaxError(x);
            const bool byDefault = x + 2 == ee && t(x + 1).is("DEFAULT"); // the column's default, bound
            values << columnValueSql(byDefault ? QStringLiteral("NULL") : expressionSql(x + 1, ee, binds), TypeDesc(),
                                     TypeDesc());
            continue;
        }
        // @v = expression, column = expression, @v = column = expression (updateWithVariables)
        if (t(x).kind == Token::Variable) {
            if (!t(++x).isOp("="))
                syntaxError(x);
            ++x;
        }
        int y = x;
        if (t(y).isIdent()) {
            readName(y, ee);
            if (y < ee && t(y).isOp("="))
                x = y + 1;
        }
        if (x >= ee)
            syntaxError(x);
        values << u'(' + expressionSql(x, ee, binds) + u')';
    }
    return values;
}

// As Executor::doDelete and deleteLocal.
void StatementSyntax::remove(int i, int e) {
    const int end = m_x.stmtEnd(i, e);
    int k = i + 1;
    dmlTop(k, end);
    accept(k, "FROM");
    target(k, end);
    if (t(k).is("WITH") && t(k + 1).isOp("("))
        k = matchParen(k + 1, end) + 1;
    QVector<QVariant> binds;
    if (k < end && t(k).is("FROM")) {
        parse(QStringLiteral("SELECT 1 ") + fragmentSql(k, end, binds), i);
    } else if (k < end && m_x.currentOf(k) < 0) {
        if (!t(k).is("WHERE"))
            syntaxError(k);
        parse(QStringLiteral("DELETE FROM qbl_t ") + fragmentSql(k, end, binds), i);
    }
}

// As Executor::runWithCommonTables (and doSelect for WITH ... SELECT).
void StatementSyntax::commonTables(int i, int e) {
    if (!isV9(m_s.mode()))
        syntaxError(i); // common table expressions came with 2005
    const int change = m_x.commonTablesEnd(i, e);
    if (t(change).is("SELECT"))
        return select(i, e);
    if (!(t(change).is("INSERT") || t(change).is("UPDATE") || t(change).is("DELETE")))
        syntaxError(change);
    const ScopedValue names(m_s.m_commonTables);
    for (int k = i + 1; k < change;) {
        Translator tr(m_s, m_b);
        tr.parseOnly = true;
        const int defStart = k;
        tr.commonTableRows(k, change);
        parse(tr.sql, defStart);
        if (t(k).isOp(","))
            ++k;
    }
    anyStatement(change, e);
}

// As Executor::setVariable: SET @variable = expression, or = CURSOR ... FOR query.
void StatementSyntax::set(int i, int e) {
    const int end = m_x.stmtEnd(i, e);
    int k = i + 1;
    if (t(k).kind != Token::Variable)
        return;
    if (!m_s.variable(t(k).text) && m_proc.isEmpty())
        return; // fails as it runs (137), before anything else (a module's parameters are not declared here)
    ++k;
    if (!t(k).isOp("="))
        syntaxError(k);
    if (t(k + 1).is("CURSOR"))
        return cursorQuery(m_x.readCursorDefinition(k + 1, end));
    expression(k + 1, end);
}

// As Executor::doDeclare; each variable is declared for the statements after it.
void StatementSyntax::declare(int i, int e) {
    const int end = m_x.stmtEnd(i, e);
    for (auto [b, ee] : splitTop(i + 1, end)) {
        const Executor::Declaration d = m_x.readDeclaration(b, ee);
        if (d.tableOpen >= 0) {
            tableBody(d.tableOpen, d.tableClose);
            continue;
        }
        if (d.assign >= 0)
            expression(d.assign + 1, ee);
        if (!m_s.variable(d.name))
            m_s.m_vars.insert(d.name.toLower(), Variable{d.type, QVariant()});
    }
}

// As Executor::doExec: EXEC ('text') (the text is read when it runs), or a procedure's call (at
// the start of a batch also without EXEC).
int StatementSyntax::exec(int i, int e) {
    int k = t(i).is("EXEC") || t(i).is("EXECUTE") ? i + 1 : i;
    const int end = m_x.stmtEnd(i, e);
    if (t(k).isOp("(")) {
        const int close = matchParen(k, e);
        expression(k + 1, close);
        return t(close + 1).is("AS") ? end : close + 1; // EXEC (...) AS USER fails as it runs
    }
    if (t(k).kind == Token::Variable && t(k + 1).isOp("="))
        k += 2; // @status = procedure
    if (!t(k).isIdent())
        syntaxError(k);
    readName(k, end);
    if (t(k).isOp(";") && t(k + 1).kind == Token::Number)
        k += 2;
    if (k >= end)
        return end;
    for (auto [b, ee] : splitTop(k, end)) {
        int x = b;
        if (t(x).kind == Token::Variable && x + 1 < ee && t(x + 1).isOp("="))
            x += 2;
        int ve = ee;
        if (ve - 1 > x && (t(ve - 1).is("OUTPUT") || t(ve - 1).is("OUT")))
            --ve;
        if (ve == x)
            syntaxError(x);
        // DEFAULT, or a bare word or name, which is a string
        const bool word = ve == x + 1 && (t(x).kind == Token::QuotedIdent ||
                                          (t(x).kind == Token::Ident && !isReservedWord(t(x).text)));
        if (!(ve == x + 1 && t(x).is("DEFAULT")) && !word)
            expression(x, ve);
    }
    return end;
}

void StatementSyntax::tableBody(int open, int close) {
    QVector<ColumnDef> cols;
    QVector<ConstraintDef> cons;
    DdlStatements(m_x).parseTableBody(open, close, cols, cons);
    definitions(cols, cons);
}

void StatementSyntax::definitions(const QVector<ColumnDef> &cols, const QVector<ConstraintDef> &cons) {
    for (const ColumnDef &c : cols) {
        if (c.computedB >= 0)
            expression(c.computedB, c.computedE);
        if (c.defaultB >= 0)
            expression(c.defaultB, c.defaultE);
    }
    for (const ConstraintDef &c : cons) {
        if (c.kind == u"C")
            searchCondition(c.exprB, c.exprE, c.exprB);
        else if (c.kind == u"D")
            expression(c.exprB, c.exprE);
    }
}

void StatementSyntax::expression(int b, int e) {
    if (b >= e)
        syntaxError(b);
    if (isValueChain(m_b, b, e))
        return;
    QVector<QVariant> binds;
    parse(QStringLiteral("SELECT ") + expressionSql(b, e, binds), b, true);
}

QString StatementSyntax::expressionSql(int b, int e, QVector<QVariant> &binds, bool bindNumbers) {
    Translator tr(m_s, m_b);
    tr.parseOnly = true;
    tr.bindNumbers = bindNumbers;
    tr.binds = std::move(binds);
    tr.expr(b, e);
    binds = std::move(tr.binds);
    return tr.sql;
}

QString StatementSyntax::querySql(const Batch &batch, int b, int e, bool outerTopPercent) {
    Translator tr(m_s, batch);
    tr.parseOnly = true;
    tr.outerTopPercent = outerTopPercent;
    tr.query(b, e);
    return tr.sql;
}

QString StatementSyntax::fragmentSql(int b, int e, QVector<QVariant> &binds) {
    Translator tr(m_s, m_b);
    tr.parseOnly = true;
    tr.binds = std::move(binds);
    tr.fragment(b, e, false);
    binds = std::move(tr.binds);
    return tr.sql;
}

void StatementSyntax::parse(const QString &sql, int tok, bool keep) const {
    sqlite3 *db = m_s.db();
    // many numbered parameters would take SQLite time quadratic in their number: as runQuery
    QString anonymous;
    QVector<QVariant> values;
    const bool many = anonymousParameters(sql, {}, &anonymous, &values) && values.size() > 16;
    Stmt st;
    const bool prepared =
        keep ? st.prepare(m_s.handle()->cache(), db, many ? anonymous : sql) : st.prepare(db, many ? anonymous : sql);
    if (prepared)
        return;
    // a name SQLite does not know (every table name here is one) comes after the syntax: only the
    // syntax counts
    const Error err = mapSqliteError(db, st.rc(), t(tok).text);
    if (isSyntaxError(err))
        fail(err.number, err.message, tok);
}

} // namespace qbl::engine
