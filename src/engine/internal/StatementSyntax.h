#pragma once
// The syntax of a batch's statements, read before the first one runs (Executor::parseBatch), as
// the server compiles a whole batch before it runs any of it. Each statement is read the way its
// run reads it: its frame by the same words and checks, its expressions and queries by the
// translator (names not looked up, see Translator::parseOnly) and SQLite's parser, so that a
// syntax error comes with the number, message and line its run would give. Names are resolved
// when the statement runs (a table made earlier in the batch is there by then); every error but a
// syntax error is left to the run.
//
// Every statement the engine runs is read: queries, data changes, variables, PRINT and RETURN as
// above; the DDL, cursors, transactions, SET options, permissions and the rest by the readers
// their runs call (Executor::readSet, DdlStatements::parseAlterTable, ...), each up to where its
// run ends it, so that words left after it start a statement of their own, as they do when it
// runs; the expressions in them (a CHECK's, a default's, a computed column's, a cursor's query, a
// SET option's value) by the translator and SQLite's parser. A CREATE of a module or schema must come
// first in its batch; a module's body is read when the module is made, the text of EXEC('...')
// when it runs. A statement this engine does not run (40517) is no syntax error: it fails when
// it runs.

#include "engine/internal/Executor.h"
#include "engine/internal/TokenReader.h"

namespace qbl::engine {

class StatementSyntax : private TokenReader {
public:
    explicit StatementSyntax(Executor &x);

    // The statement at i, which reaches end at most (one that is no IF, WHILE or block). Throws
    // its syntax error (102, 156); declares the variables a DECLARE declares, for the statements
    // after it. Returns where its run ends it: end, or before end where words follow that start
    // a statement of their own when it runs (BEGIN TRAN x y: y).
    int statement(int i, int end);
    // The condition of the IF or WHILE at kw, which ends at e. Throws its syntax error.
    void condition(int kw, int e);

private:
    // Runs read, keeping only the syntax errors it throws.
    template <typename Read> void syntaxOnly(Read read);
    // Queries, data changes and their common table expressions, SET and DECLARE of variables,
    // PRINT, RETURN; they run to the statement's end.
    void anyStatement(int i, int e);
    // The other statements (StatementSyntaxOther.cpp): the index after the statement as its run
    // ends it; -1 when it is none of them.
    int otherStatement(int i, int e);
    int create(int i, int end);
    int alter(int i, int end);
    // SET of an option (-1 for SET @variable, which set reads).
    int setOption(int i, int e);
    // The query of a cursor's definition.
    void cursorQuery(const Executor::CursorDefinition &d);
    int fetch(int i, int e);
    int checkIdent(int i, int e);
    void select(int i, int e);
    void insert(int i, int e);
    // INSERT ... VALUES at k (after VALUES) up to end.
    void insertRows(int k, int end);
    // Whether the row of VALUES in (open, close) holds only values written out (isValueChain) and
    // DEFAULT, which need no reading.
    bool writtenRow(int open, int close) const;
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
    // The column definitions and constraints in (open, close) of a table variable.
    void tableBody(int open, int close);
    // The expressions of column definitions and constraints: computed columns, defaults, CHECKs.
    void definitions(const QVector<ColumnDef> &cols, const QVector<ConstraintDef> &cons);
    int raiserror(int i, int e);
    // EXEC or EXECUTE at i, or the call of a procedure that starts a batch.
    int exec(int i, int e);

    // The expression [b, e) as an evaluation reads it (SELECT expression).
    void expression(int b, int e);
    // The search condition [b, e) (of IF, WHILE, CHECK); its errors name tok.
    void searchCondition(int b, int e, int tok);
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
