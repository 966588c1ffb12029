#pragma once
// What a table's CREATE script needs besides its column lines to rebuild the table whole after
// dropping it: its keys and indexes, default and CHECK constraints, its own foreign keys, the
// foreign keys of other tables that reference it (dropped before the table, added again after
// it where that table exists) and its triggers; every constraint as trusted and enabled as it
// was, every CHECK on its column or on the table as it was, each column's own collation, NOT FOR
// REPLICATION, the options of keys and indexes and which triggers are disabled. Everything is read
// from the catalog by the table's id; every name goes
// into the statements bracketed (closing brackets doubled) or, inside a literal, with its quotes
// doubled, so no name can end an identifier, a literal or a comment.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

struct tServer;

// One index of a table (statistics and hypothetical indexes left out).
struct TableIndex {
    QString name;
    int indid = 0;
    bool unique = false;
    bool primaryKey = false;       // the index of a PRIMARY KEY constraint
    bool uniqueConstraint = false; // the index of a UNIQUE constraint
    QStringList columns;           // bracketed, in key order, a descending one followed by " DESC"
    QStringList included;          // bracketed: the columns of INCLUDE (2005)
    QString options;               // " WITH ..." of its FILLFACTOR and IGNORE_DUP_KEY; "" when none
    bool clustered() const { return indid == 1; }
};

// The table's indexes in index-id order, with the order of each key column (INDEXKEY_PROPERTY),
// the options that differ from the server's default (2000: sysindexes, 2005: sys.indexes) in the
// form the version writes them and, on 2005, the included columns (sys.index_columns). A failed
// query raises an error (after the gateway's message).
QVector<TableIndex> ReadTableIndexes(tServer &server, const QString &database, int tableId);

// The statement that creates one index or key constraint on the table (qualified name):
// "ALTER TABLE t ADD CONSTRAINT [pk] PRIMARY KEY NONCLUSTERED ([a])", "... UNIQUE CLUSTERED ...",
// "CREATE UNIQUE NONCLUSTERED INDEX [ix] ON t ([a] DESC, [b]) INCLUDE ([c]) WITH ...". nameSuffix
// is added to the name.
QString IndexStatement(const TableIndex &index, const QString &table, const QString &nameSuffix);

// The statement that drops it: ALTER TABLE ... DROP CONSTRAINT for a key, DROP INDEX otherwise.
QString IndexDropStatement(const TableIndex &index, const QString &table);

// Whether the server checks a foreign key or CHECK constraint (OBJECTPROPERTY CnstIsDisabled),
// trusts it to hold for every row (CnstIsNotTrusted: added WITH NOCHECK, or disabled since) and
// leaves it out for replication agents (CnstIsNotRepl: NOT FOR REPLICATION).
struct ConstraintTrust {
    bool trusted = true;
    bool disabled = false;
    bool notForReplication = false;
};
ConstraintTrust ReadConstraintTrust(tServer &server, const QString &database, int constraintId);

// The statement that adds a constraint to table (qualified), "ALTER TABLE t ADD ...", made to
// give it back the trust it had: "ALTER TABLE t WITH NOCHECK ADD ..." when it was not trusted
// (else "WITH CHECK ADD" with explicitCheck, which fails over rows that break it), followed by
// CR LF "ALTER TABLE t NOCHECK CONSTRAINT [name]" when it was disabled.
QString AddedWithTrust(const QString &add, const QString &table, const QString &name, const ConstraintTrust &trust,
                       bool explicitCheck);

// The statements that give a constraint made trusted and enabled (as inside CREATE TABLE) back
// the trust it had, each starting with CR LF: "ALTER TABLE t NOCHECK CONSTRAINT [name]" when it
// was disabled or not trusted, followed by "ALTER TABLE t CHECK CONSTRAINT [name]" (enabled, not
// trusted) when it was only not trusted; "" when it was trusted.
QString TrustRestored(const QString &table, const QString &name, const ConstraintTrust &trust);

// statements (one or more, CR LF between) run only where the table (qualified) exists.
QString IfTableExists(const QString &table, const QString &statements);

// A foreign key as "ALTER TABLE t ADD CONSTRAINT [fk]" CR LF "FOREIGN KEY ([a], [b])" CR LF
// "REFERENCES r ([x], [y])" with every ON DELETE / ON UPDATE action the catalog holds (2000:
// CASCADE, from OBJECTPROPERTY; 2005 also SET NULL and SET DEFAULT, from sys.foreign_keys) and NOT
// FOR REPLICATION where it was; table is its table's qualified name. "" when the key is not found.
// A failed read, of the key's and its tables' qualified names too, raises an error.
struct ForeignKeyScript {
    QString name;      // the key's own name
    QString qualified; // the key's qualified name ("[dbo].[FK_x]")
    QString table;     // qualified name of the table that holds the key
    QString create;
    ConstraintTrust trust;
    // create given the key's trust back (see AddedWithTrust)
    QString createWithTrust(bool explicitCheck) const {
        return AddedWithTrust(create, table, name, trust, explicitCheck);
    }
};
ForeignKeyScript ScriptForeignKey(tServer &server, const QString &database, int keyId, const QString &nameSuffix);

// The parts of a table's rebuild.
struct TableRebuild {
    QString keyLines; // "" or CR LF CR LF "CONSTRAINT [pk] PRIMARY KEY CLUSTERED (...)" CR LF: inside CREATE TABLE
    // by column name: " CONSTRAINT [ck] CHECK (...)" of each CHECK kept on that column, for the end
    // of its line in CREATE TABLE (the statements that give it back its trust are in after)
    QMap<QString, QString> columnChecks;
    QString after; // statements after the CREATE TABLE, each starting with CR LF; triggers in batches of their own
    QVector<ForeignKeyScript> references; // other tables' keys that reference it: drop before, added again in after
    QString refusal; // why no script can rebuild the table (a trigger's text, ScriptTriggers); "" when one can
};

// The rebuild of the table with that id and qualified name. nameSuffix is added to the names of
// its keys, indexes and constraints (a copy of the table needs names of its own). Only the table
// itself (original), not a copy, takes the other tables' foreign keys that reference it and its
// triggers, which need batches of their own: a copy's script runs as one batch.
TableRebuild ScriptTableRebuild(tServer &server, const QString &database, int tableId, const QString &table,
                                const QString &nameSuffix, bool original);

// The foreign keys (their ids) that reference the table from other tables, or from any table
// (itself included) with selfToo.
QVector<int> ReferencingKeys(tServer &server, const QString &database, int tableId, bool selfToo);

// The column lines of a table's CREATE TABLE: lines are the table structure's lines of its
// columns (in column order, names in columns), with each computed column written as "[name] AS
// (expression)" in the form the catalog keeps it, PERSISTED where it is (2005), followed by NOT
// NULL where it allows no NULL; before the nullability of a column NOT FOR REPLICATION of an
// identity and ROWGUIDCOL (the structure's line already states a collation that differs from the
// database's); at the end of a line the column's checks (columnChecks, by name).
QStringList CreateColumnLines(tServer &server, const QString &database, int tableId, const QStringList &columns,
                              const QStringList &lines, const QMap<QString, QString> &columnChecks = {});

// The triggers of a table or view, each in a batch of its own: CR LF "GO" CR LF and its stored
// text as a script runs it (db/ModuleText.h: made to create the trigger under its own name, on
// this table or view); with a suffix, the trigger's name gets it. A disabled trigger is followed by
// CR LF "GO" CR LF and the statement that disables it again (parent: the table's or view's
// qualified name; "" for none): of a table "ALTER TABLE t DISABLE TRIGGER [tr]", of a view (2005;
// on 2000 a view's trigger cannot be disabled) "DISABLE TRIGGER [s].[tr] ON v". A trigger whose
// text no script can hold refuses them all: text is then "" and refusal says why. A view's trigger
// whose qualified name cannot be read raises an error.
struct TriggerScripts {
    QString text;
    QString refusal;
};
TriggerScripts ScriptTriggers(tServer &server, const QString &database, int parentId, const QString &suffix,
                              const QString &parent = QString(), bool view = false);

// What a trigger's own script adds after its text so that a disabled trigger comes back disabled:
// CR LF "GO" CR LF and the statement ScriptTriggers writes for it (by its parent table or view);
// "" for an enabled trigger, one whose parent is gone, or a view's trigger on 2000. A qualified
// name that cannot be read raises an error: the trigger would come back enabled.
QString DisableTriggerAgain(tServer &server, const QString &database, int triggerId);
