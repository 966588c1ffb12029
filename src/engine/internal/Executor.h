#pragma once
// Runs the statements of one batch: control flow, DML, DDL, procedures.

#include <QSet>
#include <functional>

#include "engine/internal/DdlStatements.h"
#include "engine/internal/SessionImpl.h"
#include "engine/internal/TableStorage.h"
#include "engine/internal/TokenReader.h"
#include "engine/internal/Translator.h"

namespace qbl::engine {

class StatementSyntax;

struct ReturnSignal {
    std::optional<qint64> value;
    QVariant any;     // the value as RETURN gave it (a function's result)
    TypeDesc anyType; // its type as the expression gives it
};
// A value and the type its expression gives it (empty when it cannot be told).
struct TypedValue {
    QVariant value;
    TypeDesc type;
};
struct LoopSignal {
    bool brk;
};
// GOTO: unwinds to the statement list that holds the label.
struct GotoSignal {
    QString label;
};

enum class TriggerEvent { Insert, Update, Delete };

// The triggers one data change fires, and the capture of the rows it touches (see
// Executor::prepareTriggers). The destructor removes the capture.
struct PendingTriggers {
    PendingTriggers() = default;
    PendingTriggers(const PendingTriggers &) = delete;
    PendingTriggers &operator=(const PendingTriggers &) = delete;
    ~PendingTriggers();
    TriggerEvent event = TriggerEvent::Insert;
    QVector<qint64> triggers; // ids, in the order they were made
    qint64 insteadOf = 0;     // the INSTEAD OF trigger that runs in place of the change (then alone in triggers)
    qint64 tableId = 0;
    QStringList updated;   // UPDATE: the columns its SET list names, lower case
    QVector<ColInfo> cols; // the columns inserted and deleted have
    sqlite3 *db = nullptr;
    QString insertedTable, deletedTable; // temp tables
    QStringList captures;                // SQLite triggers filling them
    qint64 affected = -1;                // rows changed, when not the statement's @@ROWCOUNT
};

// A foreign key that references a table, with its actions (ExecutorCascade.cpp).
struct ReferenceRule {
    qint64 constid = 0;
    QString name;
    qint64 childId = 0;
    QStringList fcols, rcols;      // the referencing and the referenced columns, in key order
    QVector<int> fcolids, rcolids; // their column ids
    int onDelete = kNoAction, onUpdate = kNoAction;
};

// The key values a DELETE or UPDATE of a referenced table removes or changes, captured while it
// runs (see Executor::watchKeys). The destructor removes the capture and its temp tables.
struct KeyWatch {
    KeyWatch() = default;
    KeyWatch(const KeyWatch &) = delete;
    KeyWatch &operator=(const KeyWatch &) = delete;
    ~KeyWatch();
    qint64 tableId = 0;
    TriggerEvent event = TriggerEvent::Delete;
    QVector<ReferenceRule> rules; // the keys that act on this change
    QStringList keyCols;          // the referenced columns captured: old values o0.., new ones n0..
    sqlite3 *db = nullptr;
    QString keys;       // temp table of the captured values
    QString capture;    // the SQLite trigger filling it, until the change is done
    QStringList tables; // every temp table to drop
};

// The capture of the rows a change (ev) of the SQLite table `source` (schema and quoted name)
// makes: temp tables <stem>inserted_<serial> and <stem>deleted_<serial> of its columns (computed
// ones as plain values, all nullable), and the temporary trigger that copies each row into them
// (timing: AFTER, BEFORE or INSTEAD OF; skipRow: the row itself is not changed).
struct RowCapture {
    QVector<ColInfo> cols;
    QString insertedTable, deletedTable, trigger;
};
RowCapture captureRows(sqlite3 *db, int serial, const QString &stem, const QString &source,
                       const QVector<ColInfo> &tableCols, TriggerEvent ev, const QString &timing, bool skipRow);

// The OUTPUT clause of the data change being run: the rows it makes are copied into temp tables
// (by a temporary SQLite trigger) while it runs, and the clause's list reads them afterwards as
// inserted and deleted. The destructor removes the trigger and the tables.
struct OutputCapture {
    OutputCapture() = default;
    OutputCapture(const OutputCapture &) = delete;
    OutputCapture &operator=(const OutputCapture &) = delete;
    ~OutputCapture();
    // Stops capturing (before the table's own triggers run, whose changes OUTPUT does not see).
    void stop();
    bool into = false;     // OUTPUT ... INTO: no result set
    bool started = false;  // the change found its table and the capture runs
    QVector<ColInfo> cols; // the columns inserted and deleted have
    sqlite3 *db = nullptr;
    QString insertedTable, deletedTable, trigger;
};

// SQLite looks each numbered parameter ("?12") up in a list while it compiles a statement, so a
// statement with thousands of them compiles in time quadratic in their number; anonymous "?"
// are numbered as they come. Writes sql with "?" for every "?N" outside quotes to anonymous and
// the values in that order to ordered; false (nothing written) when sql has a "?" of its own.
bool anonymousParameters(const QString &sql, const QVector<QVariant> &binds, QString *anonymous,
                         QVector<QVariant> *ordered);

// Whether t is a word that starts a statement (SELECT, SET, COMMIT, ...), where a statement before
// it without ";" ends.
bool isStatementWord(const Token &t);

// Reads its batch through TokenReader; errors name procName.
class Executor : private TokenReader {
public:
    Executor(SessionImpl &s, ExecResult &out, const Batch &b, const QString &procName = QString())
        : TokenReader(b, s.mode(), procName), m_s(s), m_out(out) {}

    // Runs every statement in [b, e). Throws SqlError / ReturnSignal.
    void run(int b, int e);
    // Reads every statement of [b, e) before the first one runs, as the server compiles a whole
    // batch first: precheck's checks, and each statement's syntax as its run will read it
    // (StatementSyntax). Throws the first error found; none of the statements has run. Names
    // are resolved as each statement runs. For a batch, the text of EXEC('...') and
    // sp_executesql, and a module's body when the module is made.
    void parseBatch(int b, int e);
    // As parseBatch, for a batch or EXEC text about to run: a batch that is one SELECT (without
    // INTO) is only prechecked, since its run reads the whole query before it reads a row, so its
    // syntax error comes with nothing done, as it would from parseBatch.
    void parseBatchToRun(int b, int e);
    // Checks the batch's structure before anything runs (statement words, object kinds, IF/ELSE,
    // blocks, TRY/CATCH, labels); throws the compile error. A module's body, parsed whole when the
    // module was made, is checked so each time it runs.
    void precheck(int b, int e);
    // Whether [b, e) is one SELECT without INTO (see parseBatchToRun).
    bool isLoneQuery(int b, int e) const;

    // How deep procedures may call procedures; deeper fails with error 217.
    static constexpr int kMaxProcedureNesting = 32;
    // Runs the statement at i; returns the index after it.
    int statement(int i, int e);
    // Opens the savepoint of the data change being run, when it has none open yet: an INSERT
    // defers it until it knows it needs one (a single row into a table without triggers is
    // atomic in SQLite itself, and its savepoint would only journal pages).
    void openSavepoint();

    // Runs a translated query and returns its rows. itemTypes: the T-SQL types of the select
    // list items where known (ExprTyper); columns SQLite cannot type are read as those. Many
    // values are bound as anonymous parameters, in the order their markers ("?N") appear.
    // convertItems: the item types hold over the columns' own, and each value converts to its
    // item's type (the members of a UNION that differ in type). eachRow, when given, sees every
    // row as it is stepped, before the next one is computed.
    ResultSet runQuery(const QString &sql, const QVector<QVariant> &binds, const QVector<bool> &named, int tokenForLine,
                       const QVector<TypeDesc> &itemTypes = {}, bool convertItems = false,
                       const std::function<void(const QVector<QVariant> &)> &eachRow = {});
    // Prepares a translated query as the session's row cursor without stepping it; false (nothing
    // done) when a column has no declared type, whose result type only the rows can tell.
    // The value at column c of st converted to td (a failed conversion is the statement's error).
    QVariant convertedValue(sqlite3_stmt *st, int c, const TypeDesc &td, const ColumnReader &reader, int tok);
    bool openStream(const QString &sql, const QVector<QVariant> &binds, const QVector<bool> &named, int tokenForLine,
                    QVector<ColumnInfo> &columns);
    // Evaluates one T-SQL expression [b, e) to a value.
    QVariant eval(int b, int e);
    TypedValue evalTyped(int b, int e);
    // Evaluates [b, e) and converts it as an assignment to target converts (strings cut, numbers
    // as CAST turns them); a failed conversion is the statement's error at tok. Empty target: eval.
    QVariant evalAs(int b, int e, const TypeDesc &target, int tok);
    // Runs the scalar user function id for args (ExecutorFunction.cpp); false with err when it fails.
    static bool callScalarFunction(SessionImpl &s, qint64 id, const QVector<QVariant> &args, QVariant &value,
                                   Error &err);
    // The SQLite source (without alias) of a table-valued function called with args in FROM; an
    // inline function's query takes its values into binds.
    static QString tableFunctionSource(SessionImpl &s, const ObjInfo &fn, const QVector<QVariant> &args,
                                       QVector<QVariant> &binds);
    // Calls a procedure by name with evaluated arguments.
    std::optional<qint64> callProcedure(const QString &name, QVector<Parameter> &params, int tok);

private:
    SessionImpl &m_s;
    ExecResult &m_out;
    // The savepoint of the data change statement() runs (nullptr outside one).
    struct StatementSavepoint {
        Handle *handle = nullptr;
        bool open = false;
    };
    StatementSavepoint *m_savepoint = nullptr;

    // Fails with 8115 when a value of column c lies outside its integer type (int, smallint, tinyint);
    // under SET ANSI_WARNINGS OFF with ARITHABORT OFF the value becomes NULL.
    void checkIntegerRange(ResultSet &rs, int c, const TypeDesc &td, int tok) const;
    int stmtEnd(int i, int e) const; // end of a simple statement
    // Fails with 1222 at tok when a statement of this thread was refused a lock since
    // refusalsBefore (a lockRefusals() value) that no 1222 has answered yet.
    void failIfLockRefused(qint64 refusalsBefore, int tok) const;
    // Fails with 1222 at tok: a lock was not granted in time.
    [[noreturn]] void failLockRefused(int tok) const;
    bool writesLocalTable(int i, int e) const;
    // Whether the statement at i takes the database's write lock when it begins (see
    // SessionImpl::beginStatement): it may change a table or the catalog by its words (INSERT,
    // UPDATE, DELETE, MERGE, SELECT ... INTO, CREATE, ALTER, DROP, TRUNCATE, GRANT, REVOKE, DENY,
    // DBCC, DISABLE / ENABLE TRIGGER), unless it writes a #temporary table or a table variable
    // only outside a transaction of the client's; in a transaction of the client's also a read
    // that keeps what it read to the transaction's end (keepsWhatItReads). A procedure's
    // statements, and a system procedure that writes, take it as they begin.
    bool needsWriteLock(int i, int e) const;
    // In a transaction, the statement at i reads rows it keeps from other writers to the
    // transaction's end: a table hint asks for it (UPDLOCK, HOLDLOCK, XLOCK, TABLOCKX,
    // SERIALIZABLE, REPEATABLEREAD), or it reads a table (FROM) at REPEATABLE READ or SERIALIZABLE.
    bool keepsWhatItReads(int i, int e) const;
    // The end of the words of the statement at i itself: an IF's or WHILE's condition, a block's
    // BEGIN, a common table expression's statement with it.
    int ownWordsEnd(int i, int e) const;
    // The other databases the words of the statement at i name (db.schema.object, db..object), as
    // written; empty for most statements.
    QStringList namedDatabases(int i, int e) const;
    // Begins the statement at i (SessionImpl::attachBeforeStatement, beginStatement); fails it with
    // 1222 when the write lock it needs was not granted in time.
    [[gnu::noinline]] void beginOrFail(int i, int e);
    // Ends the statement that ran, the statement at `next` (before e) coming after it (outside a
    // transaction its changes commit, see SessionImpl::endStatement); a failed commit fails it at
    // token `tok`.
    [[gnu::noinline]] void endStatementOrFail(int next, int e, int tok);
    // Whether the statement at i (after any ";") is a short change that may join the changes
    // awaiting their commit (SessionImpl::endStatement): a single-row INSERT [INTO] table
    // [(columns)] VALUES (...) into a table of the database without triggers (or a #table or
    // table variable), whose values read no table and call no user function.
    bool shortChangeFollows(int i, int e);
    // The name (as written, parts joined by ".") of the table of the database without triggers that
    // the statement running inserts into; empty when it inserts into none.
    QString m_insertedInto;
    // Ends the statement a GOTO left, as any other end does (a failed commit is not reported there).
    [[gnu::noinline]] void endStatementAtGoto();
    // After statement i failed with err (refusals: lockRefusals() before it ran): returns when the
    // batch goes on after it (the error kept for the batch); rethrows err when it ends the batch.
    // A lock refused in it fails it with 1222.
    [[gnu::noinline]] void keepOrRethrow(SqlError &err, qint64 refusals, int i);
    // Runs fn (a system procedure) as one change: what it wrote is undone when it fails, and a
    // lock it was refused fails it with 1222 at tok. One that writes (writes) takes the
    // database's write lock first, as a statement that writes does.
    void runAsOneChange(const std::function<void()> &fn, int tok, bool writes);
    int findStmtEnd(int i, int e) const;   // stmtEnd without the memo
    mutable QHash<qint64, int> m_stmtEnds; // stmtEnd's answers, by (i, e)
    // End of any statement (IF, WHILE, BEGIN..END included); depth is the nesting it stands in.
    int stmtExtent(int i, int e, int depth = 0) const;
    // The statement at i is a CREATE or ALTER of a procedure, view, function or trigger: the rest
    // of the batch is its body.
    bool definesModule(int i) const;
    int blockEnd(int i, int e) const; // i at BEGIN: index after its END
    void precheck(int b, int e, int depth);
    int precheckIf(int i, int e, int depth); // i at IF/WHILE: index after it (and its ELSE)
    void precheckStatement(int i, int e) const;
    // While parseBatch runs: what reads each statement's syntax (nullptr otherwise).
    friend class StatementSyntax;
    StatementSyntax *m_syntax = nullptr;
    // The batch without its tokens [from, to): the tokens before keep their places (and lines), so
    // that an error names the place the statement's own text has.
    Batch withoutTokens(int from, int to) const;
    // Error 191 beyond kMaxNesting (ELSE IF chains do not nest; checked before anything runs).
    void checkNesting(int depth, int tok) const;
    TypeDesc readType(int &i, int e, int *xusertype = nullptr);
    Catalog cat() const { return m_s.catalog(); }
    // A statement on the session's connection, borrowed from its cache of prepared statements.
    Stmt cached(const QString &sql) const { return Stmt(m_s.handle()->cache(), m_s.db(), sql); }
    ObjInfo resolveTable(const QStringList &parts, int tok, bool allowView = false);
    int resolveSchema(const QString &schema, int tok);
    QString dbName() const { return m_s.currentDatabase(); }
    QString qualifiedName(const ObjInfo &o);

    // statements
    int doSelect(int i, int e);
    // UPDATE/DELETE TOP (n) at k: " LIMIT n" for the rows to change, k moved past it; empty
    // when no TOP stands at k.
    QString dmlTop(int &k, int end);
    // WITH at i: the index after its common table expressions (the statement they serve).
    int commonTablesEnd(int i, int e) const;
    // The share of SELECT ... TOP n PERCENT at i (fails with 1031 outside 0..100); none without it.
    std::optional<double> topPercent(int i, int end);
    // The tokens [b, e) of the n of SELECT ... TOP n PERCENT at i (b = -1 without PERCENT).
    struct TopPercentRange {
        int b = -1, e = -1;
    };
    TopPercentRange topPercentRange(int i, int end) const;
    // The OUTPUT clause of the INSERT, UPDATE or DELETE at i: the index of its OUTPUT word, -1
    // when it has none; a syntax error on 2000, which has no such clause.
    int outputClause(int i, int e) const;
    // Data changes with their wrappings (ExecutorOutput.cpp). INSERT, UPDATE or DELETE at i with
    // the OUTPUT clause at output: the change runs without the clause, and the clause's list is
    // then read from the captured rows, as a result set or INTO a table.
    int runWithOutput(int i, int e, int output);
    // What runWithOutput runs, as read from the statement: the change without the clause (cut
    // tokens shorter, the tokens before it in their places), and the clause's list as a query of
    // the captured rows (INSERT INTO its target ... SELECT when into).
    struct OutputParts {
        Batch change;
        int cut = 0;
        Batch list;
        bool into = false;
        int end = 0; // the statement's end
    };
    OutputParts outputParts(int i, int e, int output) const;
    OutputCapture *m_output = nullptr; // set while the change of runWithOutput runs
    // Starts the capture of m_output (if any) on the SQLite table `source` (schema and quoted
    // name) with columns cols: the change has found its table.
    void captureOutput(const QString &source, const QVector<ColInfo> &cols);
    // WITH at i before INSERT, UPDATE or DELETE: each common table expression is made as a temp
    // table first (so that the change, in however many SQLite statements, reads one snapshot),
    // then the change runs reading them by their names.
    int runWithCommonTables(int i, int e);
    // INSERT TOP (n) at k after INSERT (2005), which this engine does not run: 40517 (on 2000 a
    // syntax error); nothing when k holds no TOP.
    void refuseInsertTop(int k) const;
    int doInsert(int i, int e);
    // The rows of INSERT ... VALUES from k (after VALUES) up to end: each row's "(" and ")". A
    // syntax error where a row, or the comma between two, is missing.
    QVector<QPair<int, int>> valuesRows(int k, int end) const;
    int doUpdate(int i, int e);
    int doDelete(int i, int e);
    // sql prepared, with binds bound to its parameters in order; a failure to prepare fails the
    // statement at token tok.
    Stmt preparedWithBinds(const QString &sql, const QVector<QVariant> &binds, int tok) const;
    // TRUNCATE TABLE name at i: where the name starts and the index after it (the statement's end).
    struct TruncateStatement {
        int nameTok = 0;
        int end = 0;
    };
    TruncateStatement readTruncate(int i, int e) const;
    int doTruncate(int i, int e);
    // DBCC CHECKIDENT ('table' [, NORESEED | RESEED [, value]]) [WITH NO_INFOMSGS] at i as read
    // from its tokens; any other DBCC command fails with 40517.
    struct CheckIdent {
        QVector<QPair<int, int>> args;
        bool noReseed = false;
        bool quiet = false; // NO_INFOMSGS
        int end = 0;
    };
    CheckIdent readCheckIdent(int i, int e) const;
    int doDbcc(int i, int e);
    int doCreate(int i, int e);
    int doAlter(int i, int e);
    int doDrop(int i, int e);
    // DISABLE or ENABLE TRIGGER ... ON starts at i: a statement of the 2005 modes (on 2000 the
    // words are a name, as there).
    bool startsTriggerToggle(int i) const;
    int doToggleTriggers(int i, int e);
    // The end of USE database at i (after its name and a ";" after it); a syntax error where no
    // name follows.
    int useEnd(int i, int e) const;
    int doUse(int i, int e);
    // A SET statement as read from its tokens. SET @variable = ... is read as it runs (its
    // expression by StatementSyntax).
    struct SetStatement {
        enum class Kind { Variable, IdentityInsert, Isolation, Valued, Switch };
        Kind kind = Kind::Variable;
        int tok = 0;                // IdentityInsert: the table; Isolation: the level; Valued: the option
        int valueB = 0, valueE = 0; // Valued: the value's tokens
        bool evaluated = false;     // Valued: the run evaluates the value as an expression
        QStringList options;        // Switch: the options, upper case
        bool on = false;            // IdentityInsert, Switch: ON (else OFF)
        int end = 0;                // the index after the statement
    };
    // SET at i; a syntax error where its form is broken, 40517 for the options not run.
    SetStatement readSet(int i, int e) const;
    int doSet(int i, int e);
    int setVariable(int i, int e);
    int setIdentityInsert(int i, const SetStatement &st);
    void setValuedOption(const SetStatement &st);
    void setSwitches(int i, const SetStatement &st);
    void setDateFormat(int k, int end, bool evaluated);
    int doIf(int i, int e);
    bool condition(int kw, int e); // the search condition after IF/WHILE at kw, up to e, holds
    int doWhile(int i, int e);
    int doDeclare(int i, int e);
    // One variable of a DECLARE, as read from its tokens.
    struct Declaration {
        QString name;
        int tableOpen = -1, tableClose = -1; // a table variable: the "(" and ")" of its columns
        TypeDesc type;                       // otherwise its type ("cursor" for a cursor variable)
        int assign = -1;                     // the "=" its value follows; -1 when none
    };
    // The variable the DECLARE item [b, e) declares; a syntax error where its form is broken.
    Declaration readDeclaration(int b, int e);
    int doPrint(int i, int e);
    // The end of the RETURN statement at i: after its value, or after RETURN when none follows.
    int returnEnd(int i, int e) const;
    int doExec(int i, int e);
    int doReturn(int i, int e);
    // RAISERROR at i as read from its tokens: its arguments (message, severity, state, the
    // values for the message), or the number and text of the form without parentheses
    // (RAISERROR 50001 'text', 2000's form, which 2005 still takes).
    struct RaiserrorArgs {
        QVector<QPair<int, int>> args;
        bool numberAndText = false; // the form without parentheses
        int end = 0;                // the index after the statement
    };
    RaiserrorArgs readRaiserror(int i, int e) const;
    int doRaiserror(int i, int e);
    // BEGIN TRAN, COMMIT, ROLLBACK or SAVE TRAN at i as read from its tokens: the name's token
    // (-1 when none) and the index after the statement. A syntax error where BEGIN or SAVE lacks
    // TRAN or SAVE names nothing.
    struct TranStatement {
        int nameTok = -1;
        int end = 0;
    };
    TranStatement readTran(int i, int e) const;
    int doTran(int i, int e);
    // GRANT, DENY or REVOKE at i as read from its tokens.
    struct GrantStatement {
        int permsB = 0, permsE = 0; // the permissions (after REVOKE's GRANT OPTION FOR)
        int onTok = -1;             // ON; -1 for permissions of statements (CREATE TABLE, ...)
        int classB = -1, classE = -1; // ON class::name (2005): the class's words; -1 when none
        int objectTok = -1;         // ON: the securable's name
        int toTok = 0;              // TO or FROM
        int principalsE = 0;        // the end of the list of principals after toTok
        bool withGrant = false;     // WITH GRANT OPTION
        int end = 0;                // the index after the statement
    };
    // A syntax error where the statement's form is broken.
    GrantStatement readGrant(int i, int e) const;
    int doGrant(int i, int e);
    // The rows of sysprotects the GRANT, DENY or REVOKE g at i gives: its permissions on objectId
    // (0: statement permissions) for its principals.
    void recordPermissions(int i, const GrantStatement &g, qint64 objectId);
    // WAITFOR DELAY at i: the token of its value (the statement ends after it); 40517 for the
    // other forms.
    int waitforValue(int i) const;
    int doWaitfor(int i, int e);
    // GOTO label at i: the label's token; a syntax error where no name follows.
    int gotoLabel(int i) const;
    // BEGIN TRY ... END TRY BEGIN CATCH ... END CATCH at i; returns the index after it.
    int doTry(int i, int e);
    // i at BEGIN TRY: the index after END CATCH.
    int tryCatchEnd(int i, int e) const;
    // Where the label is among the statements of [b, e); -1 when not there.
    int findLabel(const QString &label, int b, int e) const;
    // A GOTO whose label the statements [b, e) do not hold fails with 133.
    void checkLabels(int b, int e) const;

    // cursors (ExecutorCursor.cpp)
    bool startsCursorDeclaration(int i) const;
    int declareCursor(int i, int e);
    // Whether the cursor options from k (up to FOR) leave the cursor GLOBAL.
    bool cursorIsGlobal(int k) const;
    // A cursor's definition from k (its options, CURSOR, FOR, the query and FOR READ ONLY or
    // FOR UPDATE [OF columns]) up to end: the query's tokens. A syntax error where it is broken.
    struct CursorDefinition {
        int queryB = 0, queryE = 0;
    };
    CursorDefinition readCursorDefinition(int k, int end) const;
    // Adds cursor cs defined by the options and FOR query from k up to end.
    void defineCursor(CursorState cs, int k, int end);
    // SET @variable = CURSOR ... FOR query, k after "=": the variable's cursor (a LOCAL one named
    // as the variable).
    int setCursorVariable(const QString &variable, int k, int end);
    // OPEN, CLOSE, DEALLOCATE, FETCH at i.
    int doCursorStatement(int i, int e);
    // FETCH at i as read from its tokens.
    struct FetchStatement {
        int move = 1;               // NEXT 1, PRIOR -1, FIRST (absolute) 1, LAST (absolute) -1
        bool absolute = false;      // FIRST, LAST, ABSOLUTE n
        int countB = -1, countE = -1; // ABSOLUTE / RELATIVE n: the tokens of n
        int nameTok = 0;            // the cursor's name
        int into = -1;              // the first variable of INTO; -1 without INTO
        int end = 0;                // the index after the statement
    };
    FetchStatement readFetch(int i, int e) const;
    int fetchCursor(int i, int e);
    // WHERE CURRENT OF at k: the index of the cursor's name; -1 when k holds no such clause.
    int currentOf(int k) const;
    // The WHERE clause that finds the row of table the cursor named at k stands on; its values go
    // to binds. Fails with 16930 when the cursor stands on no row.
    QString currentRowCondition(int k, const ObjInfo &table, QVector<QVariant> &binds);
    // The token of a cursor's name at k (after an optional GLOBAL): a name or a cursor variable;
    // a syntax error when neither stands there.
    int cursorNameToken(int k) const;
    // The cursor named at k (after an optional GLOBAL); k moves past the name. Fails with 16916 when
    // there is none, 16917 when mustBeOpen and it is closed.
    CursorState &namedCursor(int &k, bool mustBeOpen);

    // DDL statements (DdlStatements.h): read into records, applied to the catalog.
    friend class DdlStatements;
    // Where the SET list of an UPDATE (starting at k) ends: its FROM, WHERE or OPTION, or end.
    int setListEnd(int k, int end) const;
    // The assignments "column = value" of an UPDATE's SET list [k, setEnd) to columns of cols, the
    // statement at [stmt, end): each column (207 when cols has none of its name, 8102 for an
    // identity column, 271 for a computed one) and the SQL of its value as the column stores it,
    // its binds after `binds`; DEFAULT takes defaultOf(index of the column in cols, its token).
    struct SetAssignments {
        QStringList columns; // quoted names
        QStringList values;  // the SQL of each new value
        QSet<int> changed;   // colids
        QVector<QVariant> binds;
    };
    SetAssignments readSetAssignments(const QVector<ColInfo> &cols, int k, int setEnd, int stmt, int end,
                                      const std::function<QVariant(int, int)> &defaultOf);
    // The referential actions of a new foreign key of table (columns cols) to parentId can be
    // carried out: SET NULL columns allow NULL (1761), the cascades form no cycle and reach no
    // table twice (1785), the table has no INSTEAD OF trigger they would bypass (1787).
    void checkReferentialActions(const ObjInfo &table, qint64 parentId, const ConstraintDef &c,
                                 const QVector<ColInfo> &cols);
    // The trigger the batch creates or alters (named trigger, on table) is no INSTEAD OF DELETE or
    // UPDATE trigger whose event a foreign key of the table carries out on its rows (2113).
    void checkInsteadOfTrigger(const ObjInfo &table, const QString &trigger, bool alter, int tok);
    void insertRows(const ObjInfo &table, const QVector<int> &targetCols, const QVector<QVector<QVariant>> &rows,
                    const QVector<QVector<bool>> &useDefault, int tok);
    // The INSERT of one row into a table with columns cols (SQLite name `table`, quoted): its
    // SQL and the columns it writes (all but the computed ones), as indexes into cols.
    struct RowInsert {
        QString sql;
        QVector<int> stored;
    };
    static RowInsert rowInsertOf(const QVector<ColInfo> &cols, const QString &table);
    // Runs ins (prepared from rowInsert) for one row of values, one per column; a key violation
    // calls duplicate (which fails), other failures fail with SQLite's error mapped.
    void insertRow(Stmt &ins, const RowInsert &rowInsert, const QVector<QVariant> &vals, int tok,
                   const std::function<void()> &duplicate);
    QVariant evalDefault(qint64 defaultId, int tok);
    bool containsQuery(int b, int e) const; // a SELECT among tokens [b, e)
    // The SELECT of a default's expression (remembered while the catalog stands).
    TranslatedExpr translateDefault(qint64 defaultId, int tok);
    // The foreign keys and CHECK constraints an INSERT into table checks; cols: its columns.
    std::shared_ptr<const InsertRules> insertRules(const ObjInfo &table, const QVector<ColInfo> &cols);
    // The triggers the data change being run fires: checkTriggers, called by INSERT, UPDATE and
    // DELETE once they know their table, registers them in m_trig; statement() fires them when
    // the change is done (ExecutorTrigger.cpp).
    void checkTriggers(const ObjInfo &table, int tok);
    std::unique_ptr<PendingTriggers> m_trig;
    // The triggers of the tables the referential actions of the change changed; fired after m_trig.
    std::vector<std::unique_ptr<PendingTriggers>> m_cascadeTrig;
    // The enabled foreign keys that reference parentId.
    QVector<ReferenceRule> referenceRules(qint64 parentId);
    // Starts capturing the keys a DELETE (or an UPDATE of the column ids `changed`) of table
    // removes or changes, when a foreign key must act on them; nullptr when none must.
    std::unique_ptr<KeyWatch> watchKeys(const ObjInfo &table, TriggerEvent ev, const QSet<int> &changed);
    // Once the change is done: carries out the actions of the keys that reference what it
    // removed or changed, level by level; a DELETE's NO ACTION keys fail with 547.
    void applyReferentialActions(KeyWatch &w, int tok);
    void setReferencingColumns(const ReferenceRule &r, const ObjInfo &child, KeyWatch &w, int action,
                               const QString &changedOnly, int tok);
    PendingTriggers *cascadeTriggers(const ObjInfo &child, TriggerEvent ev, const QStringList &columns, int tok);
    TriggerEvent m_dmlEvent = TriggerEvent::Insert;
    int m_dmlStart = 0;
    LocalTable *m_localInsert = nullptr; // INSERT into a local table: what insertRows fills
    // Finds the triggers a change (ev) of table fires and starts capturing its rows; the
    // statement is [tok, end). With an INSTEAD OF trigger the rows are captured and the change
    // itself does not happen; a view without one cannot be changed (fails).
    std::unique_ptr<PendingTriggers> prepareTriggers(const ObjInfo &table, TriggerEvent ev, int tok, int end);
    // INSERT under an INSTEAD OF trigger: the rows go to the trigger's inserted table only.
    void insertInstead(PendingTriggers &p, const ObjInfo &table, const QVector<int> &targetCols,
                       const QVector<QVector<QVariant>> &rows, const QVector<QVector<bool>> &useDefault, int tok);
    // The bit mask COLUMNS_UPDATED() returns: a bit per column id, the first byte for columns 1 to 8.
    QByteArray columnsUpdatedMask(const PendingTriggers &p) const;
    // Runs the triggers once the change is done (ExecutorTrigger.cpp).
    void fireTriggers(PendingTriggers &p, int tok);
    void runTrigger(const PendingTriggers &p, qint64 id, qint64 affected, int tok);
    QStringList setColumns(int from, int end) const;
    void uniqueViolation(const ObjInfo &table, int tok);
    // CHECK and FOREIGN KEY constraints after an UPDATE of the column ids `changed`; error 547.
    void checkUpdatedRows(const ObjInfo &table, const QSet<int> &changed, int tok);
    // The FROM clause of UPDATE ... FROM / DELETE ... FROM and the table in it that the statement
    // changes.
    struct JoinedTarget {
        int from = -1;     // the FROM keyword; -1 when the statement has no such clause
        int end = 0;       // end of the FROM clause (WHERE, OPTION or the statement's end)
        QStringList parts; // the changed table's name as the FROM clause writes it
        QString alias;     // its exposed name inside the FROM clause; empty when it is not there
    };
    // Reads the FROM clause at `from` (up to e) and finds the table `target` names in it: by its
    // alias, or by its name where the clause gives it no alias.
    JoinedTarget joinedTarget(const QStringList &target, int from, int e) const;
    // UPDATE whose SET list assigns variables (SET @v = expression, @v = column = expression): row
    // by row in the rows' order, so that a variable carries on from one row to the next; k at the
    // SET list, setEnd its end.
    int updateWithVariables(const ObjInfo &table, int k, int setEnd, int end, const JoinedTarget &jt,
                            const QString &limit, int i);
    // The SQLite FROM clause (and WHERE) of tokens [from, e), with the changed table added as
    // `table` when the clause does not hold it. binds collects the values.
    QString joinedSource(const JoinedTarget &jt, const ObjInfo &table, int e, QVector<QVariant> &binds);

    // system procedures: each takes its call; systemProcedure finds one by its lower-case name
    // and returns false when there is none of that name
    struct ProcCall {
        const QString &name;
        QVector<Parameter> &params;
        int tok;
        // The text of the argument at position pos or named pname.
        QString str(int pos, const char *pname) const;
    };
    bool systemProcedure(const QString &name, QVector<Parameter> &params, int tok);
    // Whether the system procedure may change the database (all but the catalog reports and those
    // that change nothing).
    static bool writesCatalog(void (Executor::*procedure)(const ProcCall &));
    void spAttachDb(const ProcCall &c);
    void spAttachSingleFileDb(const ProcCall &c);
    void spDetachDb(const ProcCall &c);
    void spAddLogin(const ProcCall &c);
    void spAddUser(const ProcCall &c);  // also sp_grantdbaccess
    void spDropUser(const ProcCall &c); // also sp_revokedbaccess
    void spAddType(const ProcCall &c);
    void spExecuteSql(const ProcCall &c);
    // A parameter that sp_executesql's @params declares for its statement.
    struct SqlParam {
        QString name;
        TypeDesc type;
        bool output = false;
    };
    QVector<SqlParam> declaredParams(const QString &decl, int tok);
    // The declared parameter that the call's parameter p stands for (by name, or by position
    // after @statement and @params); position counts the unnamed ones seen (in and out). Null
    // when none.
    static const SqlParam *matchParam(const QVector<SqlParam> &declared, const Parameter &p, int &position);
    // Runs the batch nb seeing only the variables vars; returns them as the batch left them.
    // The caller's variables and current database are restored, whether nb ends or fails.
    QHash<QString, Variable> runWithVariables(const Batch &nb, const QHash<QString, Variable> &vars);
    // Runs nb as a nested batch (EXEC('...'), sp_executesql): a scope of its own for
    // SCOPE_IDENTITY() and the current database; its errors are marked nested.
    void runNested(const Batch &nb);
    // Tokenizes text given as an argument; a tokenizer error is raised at tok.
    Batch tokenizeText(const QString &text, int tok) const;
    // The tokens of module id's text, read under the session's QUOTED_IDENTIFIER setting.
    Batch moduleText(qint64 id, int tok) const;
    // Module id's sysobjects.status (the settings it keeps, see kStatusAnsiNulls).
    static int moduleStatus(SessionImpl &s, qint64 id);
    void spHelpText(const ProcCall &c);
    // Install-script procedures whose settings the engine does not keep (database options,
    // roles, extended properties): they run and change nothing.
    void spAccepted(const ProcCall &c);
    void spRename(const ProcCall &c);
    void spAddRole(const ProcCall &c);
    // sp_addrolemember / sp_droprolemember: a row of sysmembers.
    void spRoleMember(const ProcCall &c);
    void spDropRole(const ProcCall &c);
    void addRole(const QString &name, int tok); // also CREATE ROLE; 15023 when the name is taken
    // False when there is no such (non-fixed) role; a role with members fails with 15144.
    bool dropRole(const QString &name, int tok);
    // Removes the user or role uid with its memberships and permissions.
    void dropPrincipal(int uid);
    // Catalog reports (ExecutorHelp.cpp).
    void spHelp(const ProcCall &c);
    void spHelpIndex(const ProcCall &c);
    void spColumns(const ProcCall &c);
    void spSpaceUsed(const ProcCall &c);
    // The object the argument param names in the current database; error 15009 when none.
    ObjInfo helpObject(const ProcCall &c, const char *param);
    void helpColumns(const ObjInfo &o);    // columns, identity and rowguid sets of sp_help
    void helpParameters(const ObjInfo &o); // parameters of a procedure or function
    bool helpIndexes(const ObjInfo &o);    // sp_helpindex's set; false (a message) when none
    void helpConstraints(const ObjInfo &o);
    QStringList indexKeys(qint64 table, int indid); // key column names in key order
    QString userTypeName(int xusertype);
    std::optional<qint64> runTsqlProcedure(const ObjInfo &proc, QVector<Parameter> &params, int tok);

    // user functions (ExecutorFunction.cpp); this executor's batch is the function's text
    struct Param {
        QString name;
        TypeDesc type;
        bool hasDefault = false;
        QVariant def;
    };
    struct FunctionHeader {
        QVector<Param> params;
        TypeDesc returns;      // a scalar function's type
        QString tableVariable; // RETURNS @t TABLE (...): its name
        int tableOpen = -1;    // ... and the "(" of its columns
        int body = -1;         // first token of the body
    };
    FunctionHeader functionHeader(int tok);
    QHash<QString, Variable> functionVariables(const FunctionHeader &h, const QString &name,
                                               const QVector<QVariant> &args, int tok);
    struct FunctionResult {
        QVariant value; // a scalar function's
        QString table;  // a multi-statement table function's rows (temp schema)
    };
    FunctionResult runFunctionBody(const QVector<QVariant> &args);

    // local tables: #temporary tables, table variables, SELECT ... INTO (ExecutorLocal.cpp)
    // The T-SQL type of a result column.
    static TypeDesc columnType(const ColumnInfo &ci);
    // At k, the name of a #table or @table variable: the table, k moved past the name. nullptr (k
    // unchanged) for other names; an unknown local name fails with 208 / 137.
    LocalTable *localTarget(int &k, int e);
    // Makes a local table; uniqueKeys: SQLite UNIQUE (...) clauses of its keys.
    // ALTER TABLE on a #temporary table, doing a: ADD columns and constraints, DROP COLUMN,
    // ALTER COLUMN (the other actions fail with 40517). ALTER COLUMN ... NOT NULL over a NULL fails
    // with 515 at stmt (the statement's first token), as on a table of the database.
    void alterLocalTable(LocalTable &lt, const AlterAction &a, int stmt);
    // The index in lt.cols of the column name; fails with 4924 at tok when there is none.
    int localColumnIndex(const LocalTable &lt, const QString &name, int tok) const;
    // Adds the column d to the local table and its rows. A column that cannot hold a null and has
    // neither a default nor an identity fails with 4901 at tok when the table has rows.
    void addLocalColumnToTable(LocalTable &lt, const ColumnDef &d, int tok);
    // A constraint ALTER TABLE adds to a local table: PRIMARY KEY and UNIQUE hold, a DEFAULT applies.
    void addLocalConstraint(LocalTable &lt, const ConstraintDef &c);
    // The column d as a local table's column: kept in lt, returned as its SQLite definition.
    QString addLocalColumn(LocalTable &lt, const ColumnDef &d);
    // CREATE [UNIQUE] INDEX def on a #temporary table (its options change nothing there).
    void createLocalIndex(LocalTable &lt, const IndexDef &def);
    LocalTable &addLocalTable(const QString &name, const QVector<ColumnDef> &defs, const QStringList &uniqueKeys,
                              int tok);
    // CREATE TABLE #name / DECLARE @name TABLE with the column definitions in (open, close).
    void createLocalTable(const QString &name, int open, int close);
    void insertLocalRows(LocalTable &lt, const QVector<int> &target, const QVector<QVector<QVariant>> &rows,
                         const QVector<QVector<bool>> &useDefault, int tok);
    void runLocalChange(const QString &sql, const QVector<QVariant> &binds, const LocalTable &lt, int tok);
    void appendLocalRest(int k, int end, QString &sql, QVector<QVariant> &binds);
    // UPDATE / DELETE of a local table; k after its name, i at the statement word.
    // UPDATE of a local table; k after its name; alias: the name the statement gives it (an alias
    // its FROM clause defines, or its own name).
    // limit: " LIMIT n" of TOP (n) and SET ROWCOUNT (rowCountLimit), empty for every row.
    int updateLocal(LocalTable &lt, int k, int i, int end, const QString &alias, const QString &limit);
    // The value of the default of column c of lt (NULL when it has none); tok for errors.
    QVariant localDefault(const LocalTable &lt, int c, int tok);
    int deleteLocal(LocalTable &lt, int k, int i, int end, const QString &alias, const QString &limit);
    // DROP TABLE of a #table: true when name is a local name (dropped, or 3701 when unknown).
    bool dropLocal(const QString &name, int tok);
    // SELECT TOP n WITH TIES (ExecutorLocal.cpp): the index of WITH in [i, end), or -1.
    int withTies(int i, int end) const;
    // Runs it: the first n rows in the ORDER BY's order and the rows tied with the last of them.
    int selectWithTies(int i, int end, int with);
    // The INTO of SELECT ... INTO in [i, end), or -1.
    int intoTarget(int i, int end) const;
    int selectInto(int i, int end, int into);
    // IDENTITY(type[, seed, increment]) in the select list of SELECT ... INTO (i at SELECT): which
    // item, its tokens [b, e), the identity column it makes.
    struct SelectIdentity {
        int column = -1; // -1: none
        int b = 0, e = 0;
        TypeDesc type;
        qint64 seed = 1, incr = 1;
    };
    SelectIdentity selectIdentity(int i, int into);
    // SELECT @v = expr, ... at i (ending at end): assigns the variables row by row (Executor.cpp).
    int selectAssign(int i, int end);
    // The LIMIT of an UPDATE or DELETE: its TOP's (topLimit, " LIMIT n" or empty) or SET ROWCOUNT's,
    // the smaller of the two.
    QString rowCountLimit(const QString &topLimit) const;
    // The SELECT @v = expr, ... at i as the query its rows come from: the batch with assignmentQuery's
    // tokens in the statement's place (they start at i; vars and reads as there).
    Batch assignmentBatch(int i, int end, QStringList &vars, bool &reads) const;
    // The tokens of such a SELECT without its "@v =" (vars receives the names); when an item
    // reads an assigned variable and the query is ordered, the ordered rows come from a derived
    // table, so that each row is computed after the one before it is assigned.
    QVector<Token> assignmentQuery(int i, int end, QStringList &vars, bool &reads) const;
    // The same over a FROM clause of several tables: the list toks (SELECT and its items) over
    // the rows sorted first, with the columns it names as table.column carried along.
    QVector<Token> sortedJoinQuery(QVector<Token> toks, int listEnd, int end) const;
};

} // namespace qbl::engine
