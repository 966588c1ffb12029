#pragma once
// A small scanner for T-SQL texts that tells code apart from comments, string literals and
// quoted identifiers. The CREATE generator uses it to find where a stored text's statement
// begins, to read the names its CREATE statement creates, to rename an object inside its own text
// and to find the lines a batch splitter would cut a script at.

#include <QString>
#include <QStringList>

// The position of the first CREATE keyword of the text that stands as a word of code (not inside a
// comment, a string literal, a bracketed or double-quoted identifier, or a longer name); -1 when
// there is none. Case is ignored.
int FindCreateKeyword(const QString &text);

// The words and names of the text's code, in order and as written (a bracketed or double-quoted
// name with its quotes); comments and string literals are left out.
QStringList CodeWords(const QString &text);

// The text with every identifier that names oldName (bare, [bracketed] or "double-quoted", compared
// in exact case) replaced by newName in the same quoting; a bare name that the new name cannot
// stand as gets brackets. Comments, string literals and other names stay as they are.
QString RenameIdentifier(const QString &text, const QString &oldName, const QString &newName);

// The text as it can stand inside a /* */ comment: line breaks become blanks and every "/*" and
// "*/" is broken up by a blank, so that it neither ends the comment nor opens a nested one.
QString InBlockComment(const QString &text);

// How a batch splitter reads one line (quorbel-sql splits scripts so): 0 when it is no batch
// separator, else how many times the batch before it runs. A separator is GO in any case with
// blanks around it, optionally followed by a repeat count and a -- comment: "GO" and "go -- x"
// give 1, "GO 3" gives 3 (a count below 1, or too large for an int, gives 1).
int BatchSeparatorRepeat(const QString &line);

// True when a comment, string literal or quoted name of the text holds a whole line that reads
// as a batch separator ("GO"): a tool that splits scripts at such lines would cut it there.
bool HidesBatchSeparator(const QString &text);

// True when any line of the text, code or not, reads as a batch separator (BatchSeparatorRepeat);
// lines end at CR LF, LF or a lone CR. T-SQL does not reserve GO (it can be an alias on a
// line of its own), so a module's stored text can hold such a line; a script that holds the text
// would be cut there.
bool HasBatchSeparatorLine(const QString &text);

// A multi-part name as a text writes it: its parts without their quotes ("" for the empty owner of
// "db..name") and where it stands, [start, end). parts is empty when there is none.
struct NameInText {
    QStringList parts;
    int start = -1;
    int end = -1;
};

// The head of a module's CREATE statement: CREATE, the kind word (PROC, PROCEDURE, FUNCTION,
// VIEW or TRIGGER, upper case), the name of the object it creates and, for a trigger, the name
// after ON. Comments and blanks may stand between the words and around the dots of a name.
struct CreateHead {
    bool found = false; // false when the text's first CREATE is not followed by such a head
    QString kind;
    NameInText name;
    NameInText table; // a trigger's table or view
};
CreateHead ReadCreateHead(const QString &text);
