#pragma once
// The stored text of a procedure, function, view or trigger as a CREATE script runs it. The server
// keeps the text an object was created with, and sp_rename changes only the catalog: the text can
// name another object than the one it stands for (its old name, or, without an owner, whatever the
// runner's default owner holds), and a trigger's text another table. A script drops the object by
// its catalog name before it runs the text, so it must make that very object again: the text is
// written to create the object under its own owner and name, a trigger on its own table, or, where
// that cannot be done safely, it goes into no script at all.

#include <QString>

struct tServer;

// What the catalog says a module is.
struct ModuleIdentity {
    int typeCode = 0; // otProcedure, otFunction, otView or otTrigger
    QString owner{};  // its schema (2005 on) or owner (2000)
    QString name{};
    QString tableOwner{}; // a trigger's table or view, its schema or owner and name
    QString table{};
    bool triggerTakesTableSchema = false; // 2005 on: a trigger named without schema is its table's
};

// A text as a script can hold it.
struct ScriptableText {
    QString text;    // what the script runs; "" when refused
    QString refusal; // why no script can hold it (a sentence to follow "Cannot build SQL CREATE
                     // statement - "); "" when one can
};

// The stored text fit to re-create the module: unchanged where its CREATE statement names the
// module (a name without owner stands for dbo, a trigger's on 2005 for its table's schema), else
// with the names after CREATE ... and a trigger's ON written as the catalog's, bracketed and
// qualified. Refused when the text does not begin with a CREATE statement of the module's kind (an
// encrypted or empty text among them), and when a line of it reads as a batch separator
// (HasBatchSeparatorLine, db/SqlText.h).
ScriptableText TextForScript(const QString &stored, const ModuleIdentity &identity);

// TextForScript of the module with that id, its text and identity read from the catalog. Refused
// when there is no such module or its owner (or its table's) could not be read. A failed query
// raises an error (after the gateway's message).
ScriptableText ReadTextForScript(tServer &server, const QString &database, int objectId, int typeCode);

// The refusal of a script that a line reading GO would cut.
QString GoLineRefusal();
