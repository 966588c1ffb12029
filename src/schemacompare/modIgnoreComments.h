#pragma once
// The comment rule: block comments ("/*" to the next "*/") and line comments ("--" to the end of
// the line) are removed from a definition text before it is compared.
//
// - Block comments go first, and the first "*/" closes one (nesting is not understood). A line
//   comment ends at its line end whatever it holds: a "/*" inside it starts no block comment. "/*/" already is a
//   complete comment, and an unterminated "/*" removes the rest of the text.
// - A line break (LF) just in front of a comment goes with it; a CR before that LF stays.
// - A line comment ends before the CR of its CR LF (the CR goes, the LF stays) or before a lone
//   LF (which stays).
// - Markers inside string literals ('...' with '' inside), quoted names ("...") and bracketed
//   names ([...] with ]] inside) are text, not comments.
// - At most as many block comments and line comments are removed as the text held "/*" and "--"
//   when it was passed in; markers formed where a removal joins two pieces of text count as
//   markers.

#include <QString>

QString StripCommentsFromProc(const QString &text);
