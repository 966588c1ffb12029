// GROUP BY ... WITH ROLLUP / WITH CUBE rewritten as one grouping over a table of levels (see
// GroupingSets.h).

#include "engine/internal/GroupingSets.h"

#include "engine/internal/Tokenizer.h"

namespace qbl::engine {

namespace {

const WordList &aggregates() {
    static const WordList w{"AVG",   "CHECKSUM_AGG", "COUNT", "COUNT_BIG", "MAX", "MIN",
                            "STDEV", "STDEVP",       "SUM",   "VAR",       "VARP"};
    return w;
}

// Where the clauses of a SELECT lie (token indices; -1 when absent).
struct Clauses {
    int list = -1, from = -1, where = -1, groupBy = -1, with = -1, having = -1, orderBy = -1, end = -1;
    bool cube = false;
};

class Rewriter {
public:
    Rewriter(const Batch &in, int b, int e) : m_in(in), m_b(b), m_e(e) { m_out.src = in.src; }

    std::optional<GroupingRewrite> run() {
        if (!findClauses())
            return std::nullopt;
        for (auto [gb, ge] : splitTopLevel(m_in.toks, m_c.groupBy, m_c.with))
            m_groups.push_back({gb, ge});
        const int n = int(m_groups.size());
        if (n == 0 || (m_c.cube && n > 10))
            return std::nullopt;
        copy(m_b, m_c.list);
        selectList();
        copy(m_c.from, m_c.where >= 0 ? m_c.where : m_c.groupBy - 2);
        add(QStringLiteral("CROSS JOIN (%1) AS qbl_g").arg(levelTable()), m_c.from);
        if (m_c.where >= 0)
            copy(m_c.where, m_c.groupBy - 2);
        add(QStringLiteral("GROUP BY qbl_g.qbl_gl"), m_c.groupBy);
        for (int j = 0; j < n; ++j) {
            add(QStringLiteral(","), m_groups[j].first);
            masked(j, m_groups[j].first, m_groups[j].second);
        }
        if (m_c.having >= 0) {
            add(QStringLiteral("HAVING"), m_c.having);
            rewriteRange(m_c.having + 1, m_c.orderBy >= 0 ? m_c.orderBy : m_c.end);
        }
        if (m_c.orderBy >= 0) {
            add(QStringLiteral("ORDER BY"), m_c.orderBy);
            rewriteRange(m_c.orderBy + 2, m_c.end);
        } else {
            defaultOrder();
        }
        copy(m_c.end, m_e);
        GroupingRewrite r;
        r.begin = 0;
        r.end = int(m_out.toks.size());
        Token endTok;
        endTok.kind = Token::End;
        endTok.pos = endTok.end = int(m_out.src.size());
        endTok.line = m_out.toks.isEmpty() ? 1 : m_out.toks.last().line;
        m_out.toks.push_back(endTok);
        r.batch = std::move(m_out);
        return r;
    }

private:
    const Batch &m_in;
    const int m_b, m_e;
    Batch m_out;
    Clauses m_c;
    QVector<QPair<int, int>> m_groups;

    const Token &t(int i) const { return m_in.toks[i]; }
    bool word(int i, const char *kw) const { return i < m_e && t(i).is(kw); }

    // Finds the clauses of a single SELECT (no UNION, INTO, COMPUTE) with WITH ROLLUP or CUBE.
    bool findClauses() {
        if (!word(m_b, "SELECT"))
            return false;
        bool named = false;
        for (int i = m_b; i < m_e && !named; ++i)
            named = t(i).is("ROLLUP") || t(i).is("CUBE");
        if (!named)
            return false;
        int depth = 0;
        for (int i = m_b; i < m_e; ++i) {
            const Token &k = t(i);
            if (k.isOp("("))
                ++depth;
            else if (k.isOp(")"))
                --depth;
            if (depth != 0 || k.kind != Token::Ident)
                continue;
            if (k.is("UNION") || k.is("EXCEPT") || k.is("INTERSECT") || k.is("INTO") || k.is("COMPUTE") || k.is("FOR"))
                return false;
            if (k.is("FROM") && m_c.from < 0)
                m_c.from = i;
            else if (k.is("WHERE") && m_c.where < 0)
                m_c.where = i;
            else if (k.is("GROUP") && word(i + 1, "BY"))
                m_c.groupBy = i + 2;
            else if (k.is("WITH") && m_c.groupBy >= 0 && (word(i + 1, "ROLLUP") || word(i + 1, "CUBE"))) {
                m_c.with = i;
                m_c.cube = t(i + 1).is("CUBE");
            } else if (k.is("HAVING"))
                m_c.having = i;
            else if (k.is("ORDER") && word(i + 1, "BY"))
                m_c.orderBy = i;
            else if (k.is("OPTION"))
                m_c.end = i;
        }
        if (m_c.from < 0 || m_c.groupBy < 0 || m_c.with < 0 || m_c.with + 2 > m_e)
            return false;
        // WITH ROLLUP ends the GROUP BY clause: only HAVING, ORDER BY or OPTION may follow it
        const int after = m_c.with + 2;
        if (after < m_e && after != m_c.having && after != m_c.orderBy && after != m_c.end)
            return false;
        if (m_c.having >= 0 && m_c.having < m_c.with)
            return false;
        if (m_c.end < 0)
            m_c.end = m_e;
        int list = m_b + 1;
        if (word(list, "DISTINCT") || word(list, "ALL"))
            ++list;
        if (word(list, "TOP")) {
            list = t(list + 1).isOp("(") ? matchingParen(m_in.toks, list + 1, m_e) + 1 : list + 2;
            if (word(list, "PERCENT"))
                ++list;
            if (word(list, "WITH") && word(list + 1, "TIES"))
                list += 2;
        }
        m_c.list = list;
        return true;
    }

    void copy(int b, int e) {
        for (int i = b; i < e; ++i)
            m_out.toks.push_back(t(i));
    }

    // Appends the tokens of text, placed on the line of token `near` of the query.
    void add(const QString &text, int near) {
        const int base = int(m_out.src.size()) + 1;
        m_out.src += u'\n' + text;
        TokenizeError err;
        const QVector<Token> toks = tokenize(text, err);
        const int line = t(qBound(m_b, near, m_e - 1)).line;
        for (Token k : toks) {
            if (k.kind == Token::End)
                break;
            k.pos += base;
            k.end += base;
            k.line = line;
            m_out.toks.push_back(k);
        }
    }

    int bit(int j) const { return 1 << j; }

    // One row per grouping set: the mask of the columns it rolls up.
    QString levelTable() const {
        const int n = int(m_groups.size());
        QStringList rows;
        if (m_c.cube) {
            for (int mask = 0; mask < (1 << n); ++mask)
                rows << QString::number(mask);
        } else {
            for (int k = n; k >= 0; --k)
                rows << QString::number(((1 << n) - 1) & ~((1 << k) - 1));
        }
        rows.first() += QStringLiteral(" AS qbl_gl");
        return QStringLiteral("SELECT ") + rows.join(QStringLiteral(" UNION ALL SELECT "));
    }

    // Grouping expression j (tokens [b, e) that match it), NULL where the row's set rolls it up.
    void masked(int j, int b, int e) {
        add(QStringLiteral("(CASE WHEN (qbl_g.qbl_gl & %1) = 0 THEN").arg(bit(j)), b);
        copy(b, e);
        add(QStringLiteral("END)"), e - 1);
    }

    // The parts of a plain (possibly qualified) name at [b, e); empty when the range is not one.
    QStringList nameAt(int b, int e) const {
        QStringList parts;
        int i = b;
        while (i < e && t(i).isIdent()) {
            parts << t(i).text;
            if (i + 1 < e && t(i + 1).isOp(".")) {
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        return i == e ? parts : QStringList();
    }

    static bool sameToken(const Token &a, const Token &b) {
        if (a.kind != b.kind)
            return a.isIdent() && b.isIdent() && a.text.compare(b.text, Qt::CaseInsensitive) == 0;
        return a.isIdent() ? a.text.compare(b.text, Qt::CaseInsensitive) == 0 : a.text == b.text;
    }

    // Whether tokens [b, e) are grouping expression j: the same tokens, or a name of the same
    // column (qualified on one side only, or by the same qualifier).
    bool matches(int j, int b, int e) const {
        const auto [gb, ge] = m_groups[j];
        if (ge - gb == e - b) {
            bool same = true;
            for (int k = 0; k < e - b && same; ++k)
                same = sameToken(t(gb + k), t(b + k));
            if (same)
                return true;
        }
        const QStringList g = nameAt(gb, ge), c = nameAt(b, e);
        if (g.isEmpty() || c.isEmpty() || g.last().compare(c.last(), Qt::CaseInsensitive) != 0)
            return false;
        return g.size() == 1 || c.size() == 1 || g[g.size() - 2].compare(c[c.size() - 2], Qt::CaseInsensitive) == 0;
    }

    // The end of the operand that may be a grouping expression at i: a whole name, else the
    // longest grouping expression whose tokens start there. -1 when none matches.
    int matchAt(int i, int e, int &which) const {
        if (i > m_b && t(i - 1).isOp("."))
            return -1;
        for (int j = 0; j < m_groups.size(); ++j) {
            const int len = m_groups[j].second - m_groups[j].first;
            if (i + len <= e && matches(j, i, i + len) && !(i + len < e && t(i + len).isOp(".")) &&
                !(i + len < e && t(i + len).isOp("(") && len == 1)) {
                which = j;
                return i + len;
            }
        }
        if (!t(i).isIdent())
            return -1;
        int k = i;
        while (k + 2 < e && t(k + 1).isOp(".") && t(k + 2).isIdent())
            k += 2;
        ++k;
        if (k < e && t(k).isOp("("))
            return -1;
        for (int j = 0; j < m_groups.size(); ++j)
            if (matches(j, i, k)) {
                which = j;
                return k;
            }
        return -1;
    }

    // GROUPING(expr) at i: its bit as 0 or 1; returns the index after it.
    int grouping(int i, int e) {
        const int close = matchingParen(m_in.toks, i + 1, e);
        for (int j = 0; j < m_groups.size(); ++j)
            if (close < e && matches(j, i + 2, close)) {
                add(QStringLiteral("(CASE WHEN (qbl_g.qbl_gl & %1) = 0 THEN 0 ELSE 1 END)").arg(bit(j)), i);
                return close + 1;
            }
        SqlError err;
        err.e.number = 8161;
        err.e.message =
            QStringLiteral("Argument 1 of the GROUPING function does not match any of the expressions in the GROUP BY "
                           "clause.");
        err.e.line = t(i).line;
        throw err;
    }

    // Copies [b, e) with grouping expressions masked; aggregates and subqueries stay as they are.
    void rewriteRange(int b, int e) {
        for (int i = b; i < e;) {
            const Token &k = t(i);
            const bool call = i + 1 < e && t(i + 1).isOp("(");
            if (call && k.kind == Token::Ident && aggregates().contains(k.text)) {
                const int close = matchingParen(m_in.toks, i + 1, e);
                copy(i, qMin(close + 1, e));
                i = close + 1;
                continue;
            }
            if (call && k.is("GROUPING")) {
                i = grouping(i, e);
                continue;
            }
            if (k.isOp("(") && i + 1 < e && t(i + 1).is("SELECT")) {
                const int close = matchingParen(m_in.toks, i, e);
                copy(i, qMin(close + 1, e));
                i = close + 1;
                continue;
            }
            int j = -1;
            if (const int end = matchAt(i, e, j); end > 0) {
                masked(j, i, end);
                i = end;
                continue;
            }
            copy(i, i + 1);
            ++i;
        }
    }

    // Where the alias of the select item [b, e) starts ("AS name", "name" after the value): the
    // item's end when it has none.
    int aliasAt(int b, int e) const {
        if (e - b >= 3 && t(e - 2).is("AS"))
            return e - 2;
        if (e - b < 2 || !t(e - 1).isIdent() || (t(e - 1).kind == Token::Ident && isReservedWord(t(e - 1).text)))
            return e;
        const Token &p = t(e - 2);
        return p.kind != Token::Op || p.isOp(")") ? e - 1 : e;
    }

    // The select list, masked; an item that is only a grouping column keeps its name.
    void selectList() {
        const auto items = splitTopLevel(m_in.toks, m_c.list, m_c.from);
        for (int n = 0; n < items.size(); ++n) {
            auto [b, e] = items[n];
            if (n > 0)
                add(QStringLiteral(","), b);
            if (e - b >= 3 && t(b).isIdent() && t(b + 1).isOp("=")) { // alias = value
                copy(b, b + 2);
                rewriteRange(b + 2, e);
                continue;
            }
            const int alias = aliasAt(b, e);
            rewriteRange(b, alias);
            copy(alias, e);
            const QStringList name = nameAt(b, e);
            int j = -1;
            if (alias == e && !name.isEmpty() && matchAt(b, e, j) == e)
                add(QStringLiteral("AS [%1]").arg(QString(name.last()).replace(u']', QStringLiteral("]]"))), e - 1);
        }
    }

    // Each column's groups in order, the set that rolls it up after them.
    void defaultOrder() {
        add(QStringLiteral("ORDER BY"), m_c.with);
        for (int j = 0; j < m_groups.size(); ++j) {
            add(QStringLiteral("%1 (qbl_g.qbl_gl & %2),").arg(j > 0 ? "," : "").arg(bit(j)), m_c.with);
            masked(j, m_groups[j].first, m_groups[j].second);
        }
    }
};

} // namespace

std::optional<GroupingRewrite> rewriteGroupingSets(const Batch &batch, int b, int e) {
    return Rewriter(batch, b, e).run();
}

} // namespace qbl::engine
