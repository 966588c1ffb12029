#pragma once
// The detailed list of differences that a detailed compare-all report carries for each object
// that differs: the lines of both texts that differ, paired by their position.

#include <QString>

// Appends object n's entry (number, name, its differing lines) to `detail`; n = 1 starts the
// detail afresh with the list's header for the plural type name.
void AddDetailedDifferences(QString &detail, const QString &pluralTypeName, const QString &objectName, qint32 n,
                            const QString &sourceText, const QString &targetText);

// The differing lines of the two texts ("" when they are equal): walks both texts line by line
// (lines end in CR LF), compares each pair with case ignored unless CaseSensitive, and with
// IgnoreWhitespace also with white space collapsed; lines that differ only by one trailing comma
// count as equal. The rest of the longer text is listed whole.
void ListLineDifferences(const QString &sourceText, const QString &targetText, QString &result);

// a = b, or equal once one trailing "," is dropped from each and blanks are trimmed.
bool LinesEqualIgnoringTrailingComma(const QString &a, const QString &b);
