#pragma once
// One-call ini-file access: read a number, read a text, write a text.

#include <QString>

// The key's value as a whole number from its leading decimal digits, over the whole 32-bit
// range; 0 when the file, section or key is missing or the value does not begin with a digit.
qint32 INIGetSettingInteger(const QString &sSection, const QString &sKey, const QString &sIniFile);
// The key's value, at most 255 characters; "" when the file, section or key is missing.
QString INIGetSettingString(const QString &sSection, const QString &sKey, const QString &sIniFile);
// Writes the value (cut at a first null character), creating the file and section as needed;
// true when written.
bool INIWriteSetting(const QString &sSection, const QString &sKey, const QString &sValue, const QString &sIniFile);
