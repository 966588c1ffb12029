#pragma once
// One-call ini-file access: read a number, read a text, write a text.

#include <QString>

// The key's value as a whole number from its leading decimal digits, over the whole 32-bit
// range; 0 when the file, section or key is missing or the value does not begin with a digit.
// `refusal` (out, optional): why the file, which is there, could not be read, naming it (the
// result is then 0); "" when it was read or is missing.
qint32 INIGetSettingInteger(const QString &sSection, const QString &sKey, const QString &sIniFile,
                            QString *refusal = nullptr);
// The key's value, at most 255 characters; "" when the file, section or key is missing.
// `refusal` as for INIGetSettingInteger.
QString INIGetSettingString(const QString &sSection, const QString &sKey, const QString &sIniFile,
                            QString *refusal = nullptr);
// Writes the value (cut at a first null character), creating the file and section as needed;
// true when written.
bool INIWriteSetting(const QString &sSection, const QString &sKey, const QString &sValue, const QString &sIniFile);
