#pragma once
// The white-space rule: two texts are identical when they hold the same words in the same
// order, white space (blank, CR, LF, NUL, TAB, VT) counting only as a separator between words
// and as nothing at either end of a text, and letter case ignored unless the option
// CaseSensitive is on.

#include <QString>

// Identical under the white-space rule (reads gblnCaseSensitive).
bool CompareIgnoringWhiteSpaces(const QString &text1, const QString &text2);

// Every CR, LF, NUL, TAB and VT becomes `replacement`; a blank that would follow a blank in the
// result is dropped, so every run of white space becomes one blank (also at the ends).
QString ReplaceNonPrintableChars(const QString &text, const QString &replacement);

// Word n (from 1) of the text, the words separated by `delimiter`: the empty text when the
// word is empty or beyond the last one.
QString GetDelimitedWord_Extended(const QString &text, qint32 wordNumber, const QString &delimiter);

// Upper-casing and lower-casing by the rules of the user's locale.
QString LocaleUpper(const QString &text);
QString LocaleLower(const QString &text);
