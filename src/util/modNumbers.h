#pragma once
// The three ways the program reads numbers from text, and the conversion to a 32-bit whole
// number that they share: round half to even, and error 6 (Overflow, an AppError) outside the
// signed 32-bit range.
//
// - Val: the leading number of the text. Blanks and tabs are skipped first, then an optional
//   sign, digits and an optional "." fraction are read up to the first other character; no
//   number gives 0. No exponent, no group separators. ("12abc" 12, " -3.5x" -3.5, "x1" 0)
// - Strict: the whole text, blanks around it allowed, must be a number: optional sign, digits
//   with an optional "." fraction, an optional exponent (E or e, optional sign, digits).
// - Locale: like strict, but in the user's locale format, group separators accepted
//   ("20,000" in en_US).

#include <QString>

#include <optional>

double ValNumber(const QString &sText);
std::optional<double> ParseStrictNumber(const QString &sText);
std::optional<double> ParseLocaleNumber(const QString &sText);

// Round half to even into the 32-bit range; throws AppError(6, "Overflow") outside it
// (also for NaN and infinities).
qint32 RoundToLong(double dValue);

// The combinations the program uses.
qint32 ValLong(const QString &sText); // Val, rounded; overflow raises error 6
// Strict, rounded; nothing when the text is not a number; overflow raises error 6.
std::optional<qint32> StrictLong(const QString &sText);
