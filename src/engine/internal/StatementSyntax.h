#pragma once
// The syntax of a batch's statements, read before the first one runs (Executor::parseBatch), as
// the server compiles a whole batch before it runs any of it. Each statement is read the way its
// run reads it: its frame by the same words and checks, its expressions and queries by the
// translator (names not looked up, see Translator::parseOnly) and SQLite's parser, so that a
// syntax error comes with the number, message and line its run would give. Names are resolved
// when the statement runs (a table made earlier in the batch is there by then); every error but a
// syntax error is left to the run.
//
// Read: SELECT (with INTO, TOP ... PERCENT, WITH TIES, variable assignments), INSERT, UPDATE and
// DELETE (with their OUTPUT clause and INSERT ... EXEC), common table expressions before them,
// EXEC (a procedure's call; the text of EXEC('...') is read when it runs), SET @variable,
// DECLARE of variables and table variables (their columns too), PRINT, RETURN, RAISERROR,
// CREATE TABLE, the conditions of IF and WHILE, and that a CREATE of a module or schema comes
// first in its batch. The other statements are read when they run.

#include "engine/internal/TokenReader.h"

namespace qbl::engine {

class Executor;

class StatementSyntax : private TokenReader {
public:
    explicit StatementSyntax(Executor &x);

    // The statement [i, end) (one that is no IF, WHILE or block). Throws its syntax error
    // (102, 156); declares the variables a DECLARE declares, for the statements after it.
    void statement(int i, int end);
    // The condition of the IF or WHILE at kw, which ends at e. Throws its syntax error.
    void condition(int kw, int e);

private:
    // Runs read, keeping only the syntax errors it throws.
    template <typename Read> void syntaxOnly(Read read);
    void anyStatement(int i, int e);
    void select(int i, int e);
    void insert(int i, int e);
    // INSERT ... VALUES at k (after VALUES) up to end.
    void insertRows(int k, int end);
    // INSERT, UPDATE or DELETE at i with its OUTPUT clause at output.
    void changeWithOutput(int i, int e, int output);
    void update(int i, int e);
    void remove(int i, int e);
    // UPDATE or DELETE's TOP (n) at k, k moved past it.
    void dmlTop(int &k, int end);
    // The target of INSERT, UPDATE or DELETE at k (a name or a table variable), k moved past it.
    QStringList target(int &k, int end);
    // The SET list [k, setEnd) of an UPDATE (variables: it assigns variables too, read as
    // updateWithVariables reads it); returns the SQL of its values, whose binds go to binds.
    QStringList setValues(int k, int setEnd, bool variables, QVector<QVariant> &binds);
    void commonTables(int i, int e);
    void set(int i, int e);
    void declare(int i, int e);
    void createTable(int i, int e);
    // The column definitions and constraints in (open, close) of a table, a #temporary table or a
    // table variable.
    void tableBody(int open, int close);
    void raiserror(int i, int e);
    // EXEC or EXECUTE at i.
    void exec(int i, int e);

    // The expression [b, e) as an evaluation reads it (SELECT expression).
    void expression(int b, int e);
    // The SQL of the expression [b, e), translated for its syntax; binds goes on from the binds
    // of the expressions before it in the same statement.
    QString expressionSql(int b, int e, QVector<QVariant> &binds, bool bindNumbers = false);
    // The SQL of the query [b, e) of batch (this statement's batch, or a copy with some tokens
    // left out that keeps the places of the others).
    QString querySql(const Batch &batch, int b, int e, bool outerTopPercent = false);
    // The SQL of the FROM-less fragment [b, e) (WHERE, or FROM ... WHERE).
    QString fragmentSql(int b, int e, QVector<QVariant> &binds);
    // Fails with sql's syntax error as SQLite's parser finds it, at token tok as a run reports it.
    // keep: sql is the text its run will prepare (an expression's, a condition's, a row's): once
    // prepared it stays in the connection's statement cache, where the run finds it.
    void parse(const QString &sql, int tok, bool keep = false) const;

    Executor &m_x;
    SessionImpl &m_s;
};

} // namespace qbl::engine
