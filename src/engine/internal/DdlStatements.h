#pragma once
// The DDL statements of a batch (CREATE, ALTER and DROP of tables, columns, constraints, indexes,
// modules, schemas, principals and types): each is read from its tokens into a small record, and
// an apply step writes the record to the catalog. Errors are raised in the order the server
// checks them: what the tokens already tell while reading, what the catalog tells while applying.

#include <QSet>

#include "engine/internal/TokenReader.h"

struct sqlite3_stmt;

namespace qbl::engine {

class Executor;
class Translator;

// A column as CREATE TABLE, ALTER TABLE ... ADD, DECLARE @t TABLE or a module's parameter list
// states it.
struct ColumnDef {
    QString name;
    TypeDesc type;
    int xusertype = 0; // the alias type it was declared with; 0: the built-in type itself
    bool nullable = true;
    bool nullGiven = false; // NULL or NOT NULL was written
    bool identity = false;
    qint64 seed = 1, incr = 1;
    bool rowguidCol = false;            // ROWGUIDCOL
    bool output = false;                // a parameter declared OUTPUT
    QString defaultRaw;                 // the DEFAULT expression as written; empty when none
    int defaultB = -1, defaultE = -1;   // its tokens
    QString defaultName;                // CONSTRAINT name of the default; empty when none
    QString computed;                   // AS expression of a computed column, as written
    int computedB = -1, computedE = -1; // its tokens
    bool persisted = false;             // ... PERSISTED (2005)
    QString collation;                  // COLLATE name; empty: the database's collation
    bool identityNotForRepl = false;    // IDENTITY ... NOT FOR REPLICATION
    int tok = 0;                        // where the definition starts
};

// The options of an index or key's WITH clause that the catalog keeps.
struct IndexOptions {
    int fill = 0;              // FILLFACTOR (0: the server's default)
    bool ignoreDupKey = false; // IGNORE_DUP_KEY
    bool hypothetical = false; // STATISTICS_ONLY
};

// A constraint as a column or table definition or ALTER TABLE ... ADD states it.
struct ConstraintDef {
    QString kind; // PK, UQ, F, C, D
    QString name; // CONSTRAINT name; empty until the catalog gives it one
    bool clustered = false;
    bool clusteredGiven = false;    // CLUSTERED or NONCLUSTERED was written
    QStringList cols;               // the key's (or foreign key's) columns
    QVector<bool> descending;       // a key's columns: which are DESC
    QStringList refParts;           // a foreign key's referenced table, as written
    QStringList refCols;            // ... and its columns; empty: its primary key
    QString expression;             // a CHECK's condition or a DEFAULT's expression, as written
    int exprB = -1, exprE = -1;     // its tokens (a CHECK's inside its parentheses)
    QString forCol;                 // the column a column constraint or DEFAULT ... FOR names
    bool noCheck = false;           // WITH NOCHECK: the rows already there are not checked
    bool notForReplication = false; // a CHECK's or foreign key's NOT FOR REPLICATION
    IndexOptions options;           // a key's index options
    // a foreign key's ON DELETE / ON UPDATE action (ReferentialAction)
    int onDelete = 0, onUpdate = 0;
    int tok = 0;
};

// What a DROP statement drops: the kind its second word names; the names of its list are read
// one at a time (DropItem) as the statement drops them.
struct DropTarget {
    enum class Kind { Role, Database, Index, Statistics, Schema, User, Object };
    Kind kind = Kind::Object;
    int tok = 0;           // the kind word
    const char *word = ""; // Object: the kind word as the messages spell it (TABLE, PROC, ...)
    QStringList xtypes;    // Object: the sysobjects types it drops
    const char *noun = ""; // Object: how the messages name such an object ("procedure")
};

// One name of a DROP statement's list: the object (DROP INDEX: the table) and the index.
struct DropItem {
    QStringList parts;
    QString index; // DROP INDEX / STATISTICS only
    int tok = 0;   // where the name starts
};

// The SQLite index that keeps the NULLs of a unique index of the table as the server does, one
// row with NULL keys at most; empty when no key column allows NULL. cols: the key columns' names.
QString nullKeyIndexSql(sqlite3 *db, qint64 id, int indid, const QStringList &cols, bool ifNotExists);

// CREATE TABLE of a user table: its name, schema, columns and constraints.
struct TableDef {
    QStringList parts; // the name as written
    QString name;
    int schema = 0;
    int nameTok = 0;
    int open = 0, close = 0; // the parentheses of its definitions
    QVector<ColumnDef> cols;
    QVector<ConstraintDef> cons;
};

// CREATE INDEX or CREATE STATISTICS.
struct IndexDef {
    QString name;
    bool unique = false, clustered = false;
    bool statistics = false;   // CREATE STATISTICS
    bool hypothetical = false; // WITH STATISTICS_ONLY
    int fill = 0;              // WITH FILLFACTOR
    bool ignoreDupKey = false; // WITH IGNORE_DUP_KEY
    QStringList parts;         // the table as written
    int tableTok = 0;          // where it is written
    int keysTok = 0;           // the "(" of the key columns
    QVector<int> colids;       // the key columns, as the table names them
    QStringList keyNames;      // as written; once resolved, as the table names them
    QVector<int> keyToks;      // where each is written
    QVector<bool> descending;  // which key columns are DESC
    QVector<int> included;     // INCLUDE (...) columns (2005)
    QStringList includedNames; // ... as written
    int includeTok = 0;        // ... after their ")"
};

// The head of CREATE or ALTER PROCEDURE, FUNCTION, TRIGGER or VIEW: the module it makes, its
// name and parameters, and where the rest of its text starts.
struct ModuleHeader {
    QString kindWord;          // PROC, PROCEDURE, FUNCTION, TRIGGER or VIEW, upper case
    QString xtype;             // the sysobjects type it makes: P, FN, IF, TF, TR, V
    QStringList parts;         // the name as written
    QString name;              // its last part
    int nameTok = 0;           // where the name starts
    int schema = 0;            // the schema it goes to
    qint64 parent = 0;         // a trigger's table
    QVector<ColumnDef> params; // a procedure's or function's parameters
    int rest = 0;              // after the name and parameters: a function's type after RETURNS, a trigger's
                               // FOR / AFTER, a view's column list or AS
};

// What CREATE VIEW states around its query.
struct ViewHead {
    QStringList columns; // the column list before AS; empty when none
    int asTok = 0;       // AS: the query follows
    int queryEnd = 0;    // the query's end, before WITH CHECK OPTION
};

// Whether a constraint definition starts at t (in a table's definition list or after ADD).
bool isConstraintStart(const Token &t);

// One definition of ALTER TABLE ... ADD: a column with the constraints it states, or a
// constraint of the table.
struct TableAddition {
    bool column = false;
    ColumnDef def;               // the column
    QVector<ConstraintDef> cons; // its constraints, or the table's constraint
    int end = 0;                 // the index after the definition
};

// The new definition ALTER TABLE ... ALTER COLUMN gives a column.
struct ColumnChange {
    TypeDesc type;
    int xusertype = 0; // the alias type named; 0: the built-in type itself
    bool nullable = true;
    bool nullGiven = false; // NULL or NOT NULL was written
    QString collation;      // COLLATE name; empty: the database's collation
};

// What an ALTER TABLE statement does to its table, as read from the tokens after the table's name.
struct AlterAction {
    enum class Kind { CheckConstraints, EnableTriggers, Add, Drop, AlterColumn };
    Kind kind = Kind::Add;
    bool noCheck = false;   // WITH NOCHECK: rows already there are not checked against what ADD adds
    bool withCheck = false; // WITH CHECK: ... they are (CHECK CONSTRAINT: and the constraint is trusted again)
    bool disable = false;   // NOCHECK CONSTRAINT, DISABLE TRIGGER
    bool all = false;       // ... ALL
    QStringList names;      // the constraints, triggers or columns named
    QVector<int> toks;      // where each name is written
    QVector<bool> columns;  // DROP: which names are columns (DROP COLUMN), the others constraints
    QVector<bool> constraintWords; // DROP: which names CONSTRAINT stands before
    QVector<TableAddition> additions; // ADD: the definitions, in their order
    ColumnChange change;    // ALTER COLUMN: the column's new definition
    int tok = 0;            // the first name (ADD: the first definition)
};

// ALTER TABLE as read from its tokens: the table and what the statement does to it.
struct AlterTableStatement {
    int nameTok = 0;
    QStringList parts; // the table's name as written (a table variable's name alone)
    AlterAction action;
};

// DROP as read from its tokens: what it drops and each name of its list.
struct DropStatement {
    DropTarget target;
    QVector<DropItem> items;
};

// DISABLE or ENABLE TRIGGER { name, ... | ALL } ON object (2005) as read from its tokens.
struct TriggerToggle {
    bool disable = false;
    bool all = false;
    QVector<DropItem> triggers; // the triggers named ([schema.]name), each with where it starts
    int objectTok = 0;
    QStringList object;
};

// The kind of object CREATE makes, by the word after it.
enum class CreateKind { Table, Index, Statistics, Module, Schema, User, Login, Type, Role, Database, Synonym };

// CREATE USER, LOGIN, TYPE, SYNONYM or SCHEMA as read from its tokens.
struct UserDef {
    QString name;
    QString schema; // WITH DEFAULT_SCHEMA; empty when none
};
struct LoginDef {
    QString name, password, defaultDb;
};
struct TypeDefinition {
    QStringList parts;
    TypeDesc type;
    int xusertype = 0;
    bool notNull = false;
};
struct SynonymDef {
    QStringList parts, base; // the synonym's name and its object's, as written
    int nameTok = 0;
};
struct SchemaDef {
    QString name;
    int ownerTok = -1; // AUTHORIZATION owner; -1 when none
    int end = 0;       // after its head: the objects it makes follow
};

// Runs the DDL statements of one executor's batch, on its session; reads the batch as the executor
// does (its TokenReader).
class DdlStatements : private TokenReader {
public:
    explicit DdlStatements(Executor &x);

    // The statements; i at CREATE, ALTER or DROP. Each returns the index after the statement.
    int create(int i, int e);
    int alter(int i, int e);
    int drop(int i, int e);
    // DISABLE or ENABLE TRIGGER ... ON (2005), i at DISABLE or ENABLE.
    int toggleTriggers(int i, int e);

    // Fails with 111 when the CREATE or ALTER at i (of a procedure, function, trigger, view or
    // schema) is not the first statement of its batch.
    void checkFirstInBatch(int i) const;

    // The statements as read from their tokens, without the catalog (StatementSyntax reads them
    // so before the batch runs; the statements above apply what they read). Each throws the
    // statement's syntax error; an error other than a syntax error (40517, 343) may come first
    // where the statement is one this engine does not run. end: the statement's end.
    // The kind CREATE's next word at k names (343 or a syntax error for none).
    CreateKind createKind(int k) const;
    // CREATE TABLE, i at the table's name; the definitions are read, their expressions not.
    TableDef parseCreateTable(int i, int end);
    // CREATE [UNIQUE] [CLUSTERED | NONCLUSTERED] INDEX or CREATE STATISTICS, i after CREATE.
    IndexDef parseIndex(int i, int end, bool statistics);
    // CREATE SCHEMA, i at SCHEMA (111 when it is not first in its batch).
    SchemaDef parseCreateSchema(int i);
    UserDef parseCreateUser(int i, int end) const;   // i at USER
    LoginDef parseCreateLogin(int i, int end) const; // i at LOGIN
    TypeDefinition parseCreateType(int i, int end);  // i at TYPE
    SynonymDef parseCreateSynonym(int i, int end) const; // i at SYNONYM (343 on 2000)
    // The name CREATE ROLE or CREATE DATABASE makes, at k: its token.
    int createdName(int k) const;
    // ALTER TABLE at i (2005's ALTER INDEX, SCHEMA and USER fail with 40517).
    AlterTableStatement parseAlterTable(int i, int end);
    // ALTER DATABASE name SET option, k after DATABASE: the option's token. A change of the
    // database's files, name or collation (ADD, REMOVE, MODIFY, COLLATE) fails with 40517.
    int alterDatabaseOption(int k) const;
    DropStatement parseDrop(int i, int end) const;
    // DISABLE or ENABLE TRIGGER at i (ON DATABASE and ON ALL SERVER fail with 40517).
    TriggerToggle parseTriggerToggle(int i, int end) const;

    // Column definitions and constraints (also read for #temporary tables and table variables).
    void parseConstraint(int &i, int e, ConstraintDef &c);
    void parseColumnDef(int &i, int e, ColumnDef &c, QVector<ConstraintDef> &cons);
    // The column definitions and table constraints in (open, close) of CREATE TABLE.
    void parseTableBody(int open, int close, QVector<ColumnDef> &cols, QVector<ConstraintDef> &cons);
    // Adds the alias type `name` for td to systypes; false when a type of that name exists.
    bool addUserType(const QString &name, const TypeDesc &td, bool notNull, int schema = 1);

private:
    // Parts of a constraint's and a column's definition; i moves past what they read.
    // (column [ASC | DESC], ...) at i; descending (when given) receives which are DESC.
    void readKeyColumns(int &i, int e, QStringList &out, QVector<bool> *descending = nullptr);
    // Writes the index's DESC key columns and included columns (see qbl_index_columns).
    void writeIndexColumns(qint64 tableId, int indid, const QVector<int> &colids, const QVector<bool> &descending,
                           const QVector<int> &included);
    // A key's WITH options and ON filegroup, from i.
    void readKeyOptions(int &i, int e, IndexOptions &options);
    // The options of a WITH clause in [b, ee): the 2000 form (FILLFACTOR = n, IGNORE_DUP_KEY) and
    // the 2005 one (FILLFACTOR = n, IGNORE_DUP_KEY = ON | OFF).
    void readWithOptions(int b, int ee, IndexOptions &options) const;
    void parseKeyBody(int &i, int e, ConstraintDef &c);
    void parseForeignKey(int &i, int e, ConstraintDef &c);
    int parseReferentialAction(int &i);
    void parseCheck(int &i, int e, ConstraintDef &c);
    void parseDefault(int &i, int e, ConstraintDef &c);
    int defaultExpressionEnd(int b, int e) const;
    void parseComputedColumn(int &i, int e, ColumnDef &c, QVector<ConstraintDef> &cons);
    void readColumnType(int &i, int e, ColumnDef &c);
    bool parseColumnAttribute(int &i, int e, ColumnDef &c, QVector<ConstraintDef> &cons);
    void parseIdentity(int &i, int e, ColumnDef &c);
    // COLLATE name, i at COLLATE: the name; i moves past it.
    QString readCollation(int &i) const;
    qint64 identityNumber(QPair<int, int> r) const;

    Executor &m_x;
    SessionImpl &m_s;

    // The session's catalog and current database.
    Catalog cat() const { return m_s.catalog(); }
    QString dbName() const { return m_s.currentDatabase(); }

    // DROP (DdlDrop.cpp)
    DropTarget parseDropTarget(int k) const;
    DropItem parseDropIndex(int b, int e) const;
    DropItem parseDropObject(int b, int e) const;
    // A name of DROP ROLE, SCHEMA, USER or DATABASE at b, the only token of [b, e).
    DropItem parseDropName(int b, int e) const;
    void dropRoleNamed(int tok);
    void dropIndex(const DropTarget &target, const DropItem &item);
    void dropSchema(int tok);
    void dropUser(int tok);
    void dropObject(const DropTarget &target, const DropItem &item);
    // Fails with 3729 when a schema-bound view or function references the object o (named shown).
    void refuseSchemaBoundReference(const ObjInfo &o, const QString &shown, int tok);

    // Catalog upkeep shared by the statements.
    QString defaultText(const QString &raw) const;
    QString constraintName(const QString &prefix, const QString &table, const QString &column, qint64 id) const;
    // Makes the table anew from its catalog rows, keeping its rows (and its rowid key, see
    // clusteredIntegerKey).
    void rebuildTable(qint64 tableId);
    // Rebuilds the table when its SQLite layout no longer fits its primary key (one was added or
    // dropped).
    void settleStorage(qint64 tableId);
    // Adds column c to table's catalog rows as column colid, with its default and identity.
    // tableColumns: the names of all the table's columns, which a computed column's stored text
    // writes in their declared case; empty: those in the catalog already, and c.
    void addColumn(const ObjInfo &table, ColumnDef &c, int colid, const QStringList &tableColumns = {});
    // The syscolumns row of column c.
    void writeColumnRow(const ObjInfo &table, const ColumnDef &c, int colid);
    // The DEFAULT constraint a column definition states (c.defaultRaw not empty).
    static ConstraintDef columnDefault(const ColumnDef &c);

    // Constraints (DdlConstraint.cpp): c is added to table (tok: the statement's failures), taking
    // the name the catalog gives it when it has none.
    void addConstraint(const ObjInfo &table, ConstraintDef &c, int tok);
    // The column name of cols that c names; fails with 1770 when cols are those of the table a
    // foreign key references (named referenced), with 1911 otherwise.
    const ColInfo &constraintColumn(const ConstraintDef &c, const QString &name, const QVector<ColInfo> &cols,
                                    const QString &referenced = QString()) const;
    void addDefault(const ObjInfo &table, ConstraintDef &c, qint64 id, const QVector<ColInfo> &cols, int tok);
    void addCheck(const ObjInfo &table, ConstraintDef &c, qint64 id, const QVector<ColInfo> &cols, int tok);
    // A column's own CHECK names no other column of cols (8141).
    void checkNamesItsColumnOnly(const ObjInfo &table, const ConstraintDef &c, const QVector<ColInfo> &cols) const;
    // PRIMARY KEY and UNIQUE: the constraint, its index in the catalog and in SQLite.
    void addKey(const ObjInfo &table, ConstraintDef &c, qint64 id, const QVector<ColInfo> &cols, int tok);
    // Whether the key's index is the clustered one; fails with 1902 when the table has one already.
    bool keyIsClustered(const ObjInfo &table, const ConstraintDef &c);
    // The key's rows of sysindexes and sysindexkeys; its index id.
    int writeKeyIndex(const ObjInfo &table, const ConstraintDef &c, bool clustered, const QVector<int> &colids);
    // The SQLite unique indexes of the key (columns names); fails with 1505 on duplicate rows.
    void createKeyIndex(const ObjInfo &table, const ConstraintDef &c, int indid, const QStringList &names);
    void addForeignKey(const ObjInfo &table, ConstraintDef &c, qint64 id, const QVector<ColInfo> &cols, int tok);
    // The columns of the table's primary key, in key order.
    QStringList primaryKeyColumns(qint64 tableId);
    // The primary key or unique index of the table over exactly the column ids colids; -1 when none.
    int referencedKeyIndex(qint64 tableId, const QVector<int> &colids);
    // The foreign key's row of sysreferences: columns fk of tableId referencing rk of refId.
    void writeReference(qint64 id, qint64 tableId, qint64 refId, int rkeyindid, const QVector<int> &fk,
                        const QVector<int> &rk, int tok);
    // The rows already in table satisfy the foreign key c to ref; 547 otherwise.
    void checkReferencingRows(const ObjInfo &table, const ObjInfo &ref, const ConstraintDef &c, int tok);
    // Gives a computed column the type its expression has over the table's columns.
    void typeComputedColumn(ColumnDef &c, const QVector<ColInfo> &columns);
    // The column a new table keeps as its rowid (see TableStorage.h); empty when none.
    static QString rowidKeyOf(const QVector<ColumnDef> &cols, const QVector<ConstraintDef> &cons);
    // Removes index indid of the table: its SQLite indexes and its catalog rows.
    void dropIndexRows(qint64 tableId, int indid);
    // Records in sysdepends the objects the module id names in tokens [b, e).
    void recordDependencies(qint64 id, int b, int e);

    // The source text of tokens [from, to).
    QString rawText(int from, int to) const;

    // CREATE
    int createTable(int i, int e);
    void addTable(TableDef &def);
    int createIndex(int i, int e, bool statistics);
    IndexDef parseIndexHead(int i, int end, bool statistics);
    // The key columns (column [ASC | DESC], ...) at def.keysTok; returns the index after them.
    int readIndexKeys(IndexDef &def, int end);
    void readIndexOptions(IndexDef &def, int k, int end);
    // The key and included columns of def as columns of table (207 for a name it lacks).
    void resolveIndexColumns(IndexDef &def, const ObjInfo &table);
    void checkNewIndex(const IndexDef &def, const ObjInfo &table, int tok);
    void addIndex(const IndexDef &def, const ObjInfo &table, int tok);
    int createSchema(int i, int e);
    int createUser(int i, int e);
    int createLogin(int i, int e);
    int createType(int i, int e);
    // CREATE SYNONYM name FOR object, i at SYNONYM (2005; 343 on 2000).
    int createSynonym(int i, int e);

    // CREATE and ALTER of modules (DdlModule.cpp); i at the kind word.
    int createModule(int i, int e, bool alter);
    // Checks the syntax of a procedure's, function's or trigger's body (k: after its name); the
    // error names the module.
    void checkModuleBody(const QString &xtype, const QString &name, int k, int e) const;
    ModuleHeader parseModuleHeader(int i, int e, bool alter);
    // The text the module keeps: the batch as written, an ALTER's keyword (at verbTok) replaced
    // by CREATE, comments and spacing around it kept.
    QString storedModuleText(int verbTok, bool alter) const;
    void parseRoutineHeader(ModuleHeader &h, int e);
    int procedureParametersEnd(int k, int e) const;
    ColumnDef parseParameter(int b, int e);
    void parseTriggerHeader(ModuleHeader &h, int e);
    qint64 alterModuleObject(const ModuleHeader &h);
    qint64 addModuleObject(const ModuleHeader &h);
    void writeParameters(qint64 id, const ModuleHeader &h);
    ViewHead parseViewHead(int x, int e);
    void createView(const ModuleHeader &h, qint64 id, const ViewHead &v);
    // Fails with 137 for the first variable in [b, e): a view cannot read variables.
    [[noreturn]] void undeclaredInView(int b, int e) const;
    void createSqliteView(qint64 id, const QStringList &names, const QString &sql, int tok);
    QStringList viewColumnNames(const ModuleHeader &h, const ViewHead &v, sqlite3_stmt *probe,
                                const Translator &tr) const;
    void writeViewColumns(const ModuleHeader &h, qint64 id, const ViewHead &v, const Translator &tr);

    // ALTER (DdlAlter.cpp)
    // ALTER DATABASE at i, k at its name.
    void alterDatabase(int i, int k);
    AlterAction parseAlterAction(int k, int end);
    // The names of a list of names [b, end) (ENABLE TRIGGER a, b; CHECK CONSTRAINT a, b), each
    // one name; where each starts goes to toks.
    QStringList nameList(int b, int end, QVector<int> &toks) const;
    // DROP [COLUMN | CONSTRAINT] name, ... from k up to end into a.
    void readDropList(AlterAction &a, int k, int end) const;
    // The definitions of ADD [b, end); noCheck: the table's constraints do not check the rows there.
    QVector<TableAddition> readAdditions(int b, int end, bool noCheck);
    void checkConstraints(const ObjInfo &table, const AlterAction &a);
    // Checks the table's rows against its foreign key or CHECK constraint (547 on the first row
    // that breaks it).
    void checkRowsAgainst(const ObjInfo &table, qint64 constraintId, const QString &xtype, const QString &name,
                          int tok);
    void checkRowsAgainstCheck(const ObjInfo &table, qint64 constraintId, const QString &name, int tok);
    void enableTriggers(const ObjInfo &table, const AlterAction &a);
    // The ids of every trigger of parent; of the triggers named (1088 for one it lacks).
    QVector<qint64> triggersOf(const ObjInfo &parent);
    QVector<qint64> namedTriggers(const ObjInfo &parent, const QVector<DropItem> &triggers);
    void addToTable(const ObjInfo &table, const AlterAction &a);
    bool addTableColumn(const ObjInfo &table, ColumnDef &cd, int colid, int tok);
    // DROP COLUMN col and DROP CONSTRAINT cname; tok: where the name stands.
    void dropColumn(const ObjInfo &table, const QString &col, int tok);
    void dropConstraint(const ObjInfo &table, const QString &cname, int tok);
    // The index of the PRIMARY KEY or UNIQUE constraint cname; 3725 while a foreign key references it.
    void dropKeyIndex(const ObjInfo &table, const QString &cname, int tok);
    ColumnChange parseColumnChange(int k, int end);
    void alterColumn(const ObjInfo &table, const AlterAction &a, int tok);
    // The column `name` of the table that ALTER TABLE ... `verb` COLUMN changes; fails with 4924 at
    // token tok when the table has none.
    ColInfo alteredColumn(const ObjInfo &table, const QString &name, const char *verb, int tok) const;
};

} // namespace qbl::engine
