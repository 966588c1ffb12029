// Cursors: DECLARE ... CURSOR, cursor variables (DECLARE @c CURSOR, SET @c = CURSOR FOR ...),
// OPEN, FETCH, CLOSE, DEALLOCATE. OPEN runs the query once and keeps
// its rows (the cursor is a snapshot, as a STATIC or FAST_FORWARD cursor is); FETCH moves through
// them and sets @@FETCH_STATUS.

#include "engine/internal/Executor.h"

namespace qbl::engine {

namespace {
// These keywords may appear between the cursor name and CURSOR, or after CURSOR and before FOR.
bool cursorOption(const Token &t) {
    static const char *const words[] = {"LOCAL",      "GLOBAL",       "FORWARD_ONLY", "SCROLL",    "STATIC",
                                        "KEYSET",     "DYNAMIC",      "FAST_FORWARD", "READ_ONLY", "SCROLL_LOCKS",
                                        "OPTIMISTIC", "TYPE_WARNING", "INSENSITIVE"};
    for (const char *w : words)
        if (t.is(w))
            return true;
    return false;
}
} // namespace

bool Executor::startsCursorDeclaration(int i) const {
    // DECLARE name [options] CURSOR
    if (!t(i).is("DECLARE") || !t(i + 1).isIdent())
        return false;
    // Skips any run of options after the name. For example, DECLARE c SCROLL STATIC CURSOR is
    // accepted.
    int k = i + 2;
    while (cursorOption(t(k)))
        ++k;
    return t(k).is("CURSOR");
}

int Executor::declareCursor(int i, int e) {
    int end = stmtEnd(i, e);
    CursorState cs;
    cs.name = t(i + 1).text;
    // Starts as global; defineCursor clears this when LOCAL appears.
    cs.global = true;
    // Only an existing cursor with the same name and the same scope is a duplicate. A local and a
    // global cursor may share a name.
    if (CursorState *old = m_s.cursor(cs.name); old && old->global == cursorIsGlobal(i + 2))
        fail(16915, QStringLiteral("A cursor with the name '%1' already exists.").arg(cs.name), i + 1);
    defineCursor(cs, i + 2, end);
    return end;
}

bool Executor::cursorIsGlobal(int k) const {
    // Scans the options and CURSOR keyword from k and stops at the first other token, such as FOR.
    // Without LOCAL the cursor is global.
    for (; cursorOption(t(k)) || t(k).is("CURSOR"); ++k)
        if (t(k).is("LOCAL"))
            return false;
    return true;
}

Executor::CursorDefinition Executor::readCursorDefinition(int k, int end) const {
    while (cursorOption(t(k)) || t(k).is("CURSOR"))
        ++k;
    // The query starts after FOR and must begin with SELECT or a parenthesis.
    expect(k, "FOR");
    CursorDefinition d;
    d.queryB = k;
    d.queryE = end;
    // FOR READ ONLY / FOR UPDATE [OF columns] ends the query
    for (int x = k; x + 1 < end; ++x)
        if (t(x).is("FOR") && (t(x + 1).is("READ") || t(x + 1).is("UPDATE"))) {
            d.queryE = x;
            break;
        }
    if (!t(k).is("SELECT") && !t(k).isOp("("))
        syntaxError(k);
    if (d.queryE == end)
        return d;
    int x = d.queryE + 1;
    if (accept(x, "READ")) {
        expect(x, "ONLY");
    } else if (accept(x, "UPDATE") && accept(x, "OF")) {
        for (readName(x, end); t(x).isOp(","); readName(x, end))
            ++x;
    }
    // Any token left after the READ ONLY or UPDATE [OF] clause is a syntax error.
    if (x != end)
        syntaxError(x);
    return d;
}

void Executor::defineCursor(CursorState cs, int k, int end) {
    cs.global = cs.global && cursorIsGlobal(k);
    const CursorDefinition d = readCursorDefinition(k, end);
    // Only the declaring batch and the query's token range are stored; the query does not run
    // until OPEN.
    cs.batch = m_b;
    cs.queryB = d.queryB;
    cs.queryE = d.queryE;
    cs.depth = m_s.m_execDepth;
    m_s.m_cursors.push_back(cs);
}

int Executor::setCursorVariable(const QString &variable, int k, int end) {
    // the variable's earlier cursor goes
    if (CursorState *old = m_s.cursor(variable); old && !old->global)
        m_s.m_cursors.removeAt(old - m_s.m_cursors.data());
    CursorState cs;
    cs.name = variable;
    cs.global = false;
    defineCursor(cs, k, end);
    return end;
}

int Executor::cursorNameToken(int k) const {
    // An optional GLOBAL may come first. The returned index points at the name or variable token.
    accept(k, "GLOBAL");
    if (!t(k).isIdent() && t(k).kind != Token::Variable)
        syntaxError(k);
    return k;
}

CursorState &Executor::namedCursor(int &k, bool mustBeOpen) {
    k = cursorNameToken(k);
    const bool variable = t(k).kind == Token::Variable;
    // A variable must be declared before its cursor is looked up; a declared variable without a
    // cursor fails with 16950.
    if (variable && !m_s.variable(t(k).text))
        fail(Msg::UndeclaredVariable, {t(k).text}, k);
    CursorState *cs = m_s.cursor(t(k).text);
    if (!cs && variable)
        fail(16950,
             QStringLiteral("The variable '%1' does not currently have a cursor allocated to it.").arg(t(k).text), k);
    if (!cs)
        fail(16916, QStringLiteral("A cursor with the name '%1' does not exist.").arg(t(k).text), k);
    if (mustBeOpen && !cs->open)
        fail(16917, QStringLiteral("Cursor is not open."), k);
    // Leaves k just past the name. The reference points into m_s.m_cursors and is valid only until
    // that list changes.
    ++k;
    return *cs;
}

int Executor::doCursorStatement(int i, int e) {
    int k = i + 1;
    if (t(i).is("FETCH"))
        return fetchCursor(i, e);
    const bool open = t(i).is("OPEN");
    // Only CLOSE requires the cursor to be open; OPEN checks the opposite itself.
    CursorState &cs = namedCursor(k, t(i).is("CLOSE"));
    if (open) {
        if (cs.open)
            fail(16905, QStringLiteral("The cursor is already open."), i + 1);
        const QString name = cs.name;
        // the query runs in the batch it was declared in (a copy: running it may move cursors)
        const Batch qb = cs.batch;
        const int qB = cs.queryB, qE = cs.queryE;
        // A separate executor runs the query in the declaring batch. Translator produces the SQL
        // and its binds, and ExprTyper gives the select-list types.
        Executor qex(m_s, m_out, qb, m_proc);
        Translator tr(m_s, qb);
        tr.query(qB, qE);
        ExprTyper typer(m_s, qb, qB, qE);
        const QVector<TypeDesc> itemTypes = typer.selectListTypes();
        ResultSet rs = qex.runQuery(tr.sql, tr.binds, tr.namedItems, qB, itemTypes, typer.membersDiffer());
        // Running the query may change the cursor list and leave cs dangling, so the cursor is
        // found again by its saved name.
        CursorState *c = m_s.cursor(name);
        c->open = true;
        c->rows = rs.rows;
        c->columns = rs.columns;
        // Position -1 is before the first row, so the first FETCH NEXT reads row 0.
        c->pos = -1;
    } else if (t(i).is("CLOSE")) {
        // CLOSE keeps the definition for a later OPEN; DEALLOCATE removes the cursor altogether.
        cs.open = false;
        cs.rows.clear();
    } else { // DEALLOCATE
        m_s.m_cursors.removeAt(&cs - m_s.m_cursors.data());
    }
    return k;
    Q_UNUSED(e);
}

// FETCH [NEXT | PRIOR | FIRST | LAST | ABSOLUTE n | RELATIVE n] [FROM] cursor [INTO @v, ...]
Executor::FetchStatement Executor::readFetch(int i, int e) const {
    FetchStatement f;
    f.end = stmtEnd(i, e);
    int k = i + 1;
    // NEXT keeps the default move. For ABSOLUTE or RELATIVE, the count expression runs up to FROM
    // or the statement end and is evaluated later.
    if (accept(k, "NEXT")) {
    } else if (accept(k, "PRIOR")) {
        f.move = -1;
    } else if (accept(k, "FIRST")) {
        f.absolute = true;
    } else if (accept(k, "LAST")) {
        f.absolute = true;
        f.move = -1;
    } else if (t(k).is("ABSOLUTE") || t(k).is("RELATIVE")) {
        f.absolute = t(k).is("ABSOLUTE");
        f.countB = k + 1;
        f.countE = f.countB;
        while (f.countE < f.end && !t(f.countE).is("FROM"))
            ++f.countE;
        k = f.countE;
    }
    accept(k, "FROM");
    f.nameTok = cursorNameToken(k);
    k = f.nameTok + 1;
    if (accept(k, "INTO")) {
        f.into = k;
        // Each comma-separated INTO item must be exactly one token.
        for (auto [b, ee] : splitTop(k, f.end))
            if (ee != b + 1)
                syntaxError(ee == b ? b : b + 1);
    } else if (k != f.end) {
        syntaxError(k);
    }
    return f;
}

int Executor::fetchCursor(int i, int e) {
    const FetchStatement f = readFetch(i, e);
    const int end = f.end;
    const int move = f.countB >= 0 ? int(eval(f.countB, f.countE).toLongLong()) : f.move;
    int k = f.nameTok;
    CursorState &cs = namedCursor(k, true);
    const int n = int(cs.rows.size());
    if (f.absolute)
        cs.pos = move > 0 ? move - 1 : n + move; // FIRST is ABSOLUTE 1, LAST is ABSOLUTE -1
    else
        cs.pos += move;
    // Clamping to -1..n means that stepping back from past the end lands on the last row. With n=3
    // at pos 3, PRIOR gives 2.
    cs.pos = qBound(-1, cs.pos, n);
    const bool found = cs.pos >= 0 && cs.pos < n;
    m_s.m_fetchStatus = found ? 0 : -1;
    m_s.m_rowCount = found ? 1 : 0;
    // Without INTO, the FETCH returns a result set with the cursor's columns and at most one row.
    if (f.into < 0) {
        ResultSet rs;
        rs.columns = cs.columns;
        if (found)
            rs.rows << cs.rows[cs.pos];
        m_out.resultSets << rs;
        return end;
    }
    const auto targets = splitTop(f.into, end);
    // The variable count is checked even when no row is found; in that case the variables keep
    // their values.
    if (targets.size() != cs.columns.size())
        fail(16924,
             QStringLiteral("Cursorfetch: The number of variables declared in the INTO list must match that of "
                            "selected columns."),
             k);
    if (!found)
        return end;
    const QVector<QVariant> row = cs.rows[cs.pos];
    for (int c = 0; c < targets.size(); ++c) {
        const int vt = targets[c].first;
        Variable *var = t(vt).kind == Token::Variable ? m_s.variable(t(vt).text) : nullptr;
        if (!var)
            fail(Msg::UndeclaredVariable, {t(vt).text}, vt);
        QVariant v = row.value(c);
        Error ce;
        // The value is converted from the column's type, unless it is NULL or the variable's type
        // name is empty.
        if (!v.isNull() && !var->type.name.isEmpty() &&
            !convertForAssignment(var->type, v, columnType(cs.columns[c]), ce, isV9(m_s.mode())))
            fail(ce, vt);
        var->value = v;
    }
    return end;
}

int Executor::currentOf(int k) const {
    // Returns the index of the cursor name after WHERE CURRENT OF, or -1 when the clause is
    // absent.
    return t(k).is("WHERE") && t(k + 1).is("CURRENT") && t(k + 2).is("OF") ? k + 3 : -1;
}

QString Executor::currentRowCondition(int k, const ObjInfo &table, QVector<QVariant> &binds) {
    // the cursor is a snapshot: its row is found again by the values of the table's columns it has
    CursorState &cs = namedCursor(k, true);
    if (cs.pos < 0 || cs.pos >= cs.rows.size())
        fail(16930, QStringLiteral("The requested row is not in the fetch buffer."), k - 1);
    const QVector<QVariant> &row = cs.rows[cs.pos];
    QStringList cond;
    // Matches each non-computed table column that the cursor also has (case-insensitive) by IS, so
    // NULLs compare equal. LIMIT 1 selects one row even if several hold the same values. k-1 is
    // the name token, because namedCursor advanced k past it.
    for (const ColInfo &c : cat().columns(table.id))
        for (int x = 0; x < cs.columns.size(); ++x)
            if (!c.computed && cs.columns[x].name.compare(c.name, Qt::CaseInsensitive) == 0) {
                binds << row.value(x);
                cond << QStringLiteral("%1 IS ?%2").arg(quoteId(c.name)).arg(binds.size());
                break;
            }
    if (cond.isEmpty())
        fail(16929, QStringLiteral("The cursor is READ ONLY."), k - 1);
    return QStringLiteral("WHERE rowid IN (SELECT rowid FROM %1 WHERE %2 LIMIT 1)")
        .arg(quoteId(sqliteObjectName(table.id)), cond.join(QStringLiteral(" AND ")));
}

} // namespace qbl::engine
