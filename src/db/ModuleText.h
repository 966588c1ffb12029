#pragma once
// The stored text of a procedure, function, view or trigger as a CREATE script runs it. A script
// drops the object before it runs the text, so the text must make that object again whole: one
// that a batch splitter would cut goes into no script at all.

#include <QString>

struct tServer;

// A text as a script can hold it.
struct ScriptableText {
    QString text;    // what the script runs; "" when refused
    QString refusal; // why no script can hold it (a sentence to follow "Cannot build SQL CREATE
                     // statement - "); "" when one can
};

// The stored text of the module with that id ("" for none), refused when a line of it reads as a
// batch separator (HasBatchSeparatorLine, db/SqlText.h). A failed query raises an error (after the
// gateway's message).
ScriptableText ReadTextForScript(tServer &server, const QString &database, int objectId, int typeCode);

// The refusal of a script that a line reading GO would cut.
QString GoLineRefusal();
