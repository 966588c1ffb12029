#pragma once
// Rewrites T-SQL queries and expressions into SQLite SQL: bracketed and multi-part names resolved
// against the emulated catalog, N'' literals, TOP n, "alias = expr", T-SQL functions, variables
// and "?" markers as bound values. Raises SQL Server's errors (208, 137, 195, 102, 156 ...).

#include <QMultiHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

#include "engine/internal/ExprType.h"
#include "engine/internal/TokenReader.h"

namespace qbl::engine {

// Reads its batch through TokenReader; its errors name no procedure.
class Translator : private TokenReader {
public:
    ~Translator();
    Translator(const Translator &) = delete;
    Translator &operator=(const Translator &) = delete;
    Translator(SessionImpl &s, const Batch &b) : TokenReader(b, s.mode()), m_s(s) {}

    // Translates a query (SELECT ... [UNION ...]) in tokens [b, e). Throws SqlError.
    void query(int b, int e);
    // Translates an expression in tokens [b, e). Throws SqlError.
    void expr(int b, int e);
    // Translates a FROM-less fragment where table names may appear (WHERE, SET clauses of
    // UPDATE/DELETE) starting in the given clause.
    void fragment(int b, int e, bool fromClause);

    QString sql;
    QVector<QVariant> binds;
    // Write string literals into the SQL (views, computed columns) instead of binding them;
    // bound literals let equal statements share one prepared statement.
    bool inlineLiterals = false;
    // Bind numbers too (they are written into the SQL otherwise), so that statements that
    // differ only in their numbers share one prepared statement. Only where a number never
    // stands for a position (the values of an INSERT, with no query inside).
    bool bindNumbers = false;
    // For the outermost select list: per item, true when the column has a name of its own
    // (an alias or a plain column reference). Empty when a "*" makes the list unknown.
    QVector<bool> namedItems;
    // The outermost TOP ... PERCENT is left to the caller (it keeps that share of the rows):
    // no LIMIT is written for it. Elsewhere TOP ... PERCENT fails as not supported.
    bool outerTopPercent = false;
    // Variables (lower case, with "@") read when each row is computed, not once when the query is
    // translated: a SELECT that assigns them reads the value the row before gave.
    QSet<QString> liveVariables;
    // Reads the tokens for their syntax only, before the statement runs (Executor::parseBatch):
    // table names are not looked up (each stands for a table of its name), a variable not declared
    // yet reads NULL, a table-valued function is not run, and no "?" parameter is taken. The SQL
    // it writes is for SQLite's parser, never to run.
    bool parseOnly = false;

    // Emits the SQLite source for a table reference named by parts (written as `written`).
    QString tableSource(const QStringList &parts, int tokenIndex, QString *lastName);
    // Maps a T-SQL type (tokens at i: name [(n[,m])|(max)]) to a description; i moves past it.
    TypeDesc readType(int &i, int e, int *xusertype = nullptr);
    // One common table expression `name [(cols)] AS (query)` at i (after WITH or a comma, up to
    // e), translated into sql as the query of all its rows; i moves past it. Its name, and the
    // tokens of its query.
    struct CommonTable {
        QString name;
        int b = 0, e = 0;
    };
    CommonTable commonTableRows(int &i, int e);

private:
    friend class TranslationPass;
    SessionImpl &m_s;
    void run(int b, int e, int startClause);
    QString bindValue(const QVariant &v);
    // Whether a literal may still be bound rather than written into the SQL: a statement takes
    // only so many parameters.
    bool roomToBind() const;
    // Translates the expression [b, e) with this translator's binds; returns its SQL.
    // openFrames: the parentheses and CASEs open around it in this translation.
    QString subExpression(int b, int e, int openFrames);
    // As subExpression, for tables of a FROM clause [b, e) ("t AS a" and joins).
    QString subFragment(int b, int e, int openFrames);
    // Both: the range translated from the given clause (see run).
    QString subTranslation(int b, int e, int openFrames, int startClause);
    // query without a leading WITH: GROUP BY ... WITH ROLLUP/CUBE rewritten first.
    void groupedQuery(int b, int e);
    // The query [b, e) translated with this translator's binds; returns its SQL. named (when given)
    // receives which items of its select list have a name (see namedItems).
    QString subQuery(int b, int e, QVector<bool> *named = nullptr);
    // Fails with 8155 when an item of a select list (named, see namedItems) has no name: the
    // columns of the common table expression `name` need one each.
    void requireColumnNames(const QVector<bool> &named, const QString &name, int tokenIndex) const;
    // WITH at b: writes the common table expressions as SQLite's WITH RECURSIVE and makes their
    // names readable (SessionImpl::m_commonTables); returns the index of the SELECT that follows.
    int commonTables(int b, int e);
    // One expression name [(cols)] AS (query [b, e)) as SQLite text; prior: those before it. A
    // recursive one runs on a table that carries each row's level, so that MAXRECURSION holds.
    QString commonTable(const QString &name, QStringList cols, int b, int e, const QStringList &prior);
    // `name [(cols)] AS (query)` at i: its name and query, its columns into cols; i moves past it.
    CommonTable readCommonTable(int &i, int e, QStringList &cols);
    // Where OPTION (MAXRECURSION n) ends the range [b, e), takes n; returns the end without it.
    int maxRecursionOption(int b, int e);
    int m_maxRecursion = 100; // recursion levels a recursive common table expression may take, 0: any
    // Why view viewId of this database has no SQLite view: the error its body gives when it is
    // translated again (the keyword the engine does not run).
    SqlError untranslatableViewError(qint64 viewId);
    int primaryEnd(int i, int e) const; // end of the operand that starts at i
    QString canonicalColumn(const QString &name) const;
    QMultiHash<int, int> m_closeAt; // token index → ")" to emit before it
    int m_outerFrames = 0;          // frames open around this translation, when it is part of another
    int m_rangeBegin = 0, m_rangeEnd = 0;
    std::unique_ptr<ExprTyper> m_typer;
    // The types of expressions in the statement being translated (made on first use).
    ExprTyper &typer();
};

// The SQL Server error for an SQLite failure while preparing or running translated SQL.
Error mapSqliteError(sqlite3 *db, int rc, const QString &context = QString());
// SQLite says "no such column: a.b" both when a names no table of the query and when b is no
// column of a; the server tells them apart: 4104 (107 on 2000) when the translated query sql
// has no table or alias a. Other errors come back as they are.
Error refineColumnError(const Error &e, sqlite3 *db, const QString &sql, VersionMode mode);

} // namespace qbl::engine
