#pragma once
// Our own private-profile (ini file) functions, with the reading rules programs expect of them:
// - a file is a list of sections, each a "[name]" line followed by "key=value" lines; lines
//   before the first section, blank lines and lines starting with ";" are ignored;
// - section and key names match without regard to case, blanks and tabs around them ignored;
//   the first of two equal names wins;
// - values are trimmed of blanks and tabs, then one pair of enclosing quotes (" or ') removed;
// - a missing file, section or key gives the caller's default; results are cut to the buffer
//   (at most bufferSize - 1 characters);
// - lists (section or key omitted) come back as names each followed by one null character.
// Writes keep every other line of the file, create the file and the section as needed, and are
// safe (WriteFileSafely: a failed write keeps the old file, returns false and says why on the
// console); a write holds "<file>.lock" (SettingsFileLock) from its read to its write. Files are UTF-8 without
// byte-order mark with CR LF line ends; a file that is not valid UTF-8 is read as Latin-1. Writes refuse, returning
// false, a section or key that holds a line break or "]", a key that holds "=" or starts with ";" or "[", and a value
// with a line break: such texts would change the structure of the file.

#include <QString>

#include <optional>

// GetPrivateProfileString: with a section and key, the key's value; with a section and no key
// the section's key names; with neither, the file's section names. Returns the number of
// characters placed in `out` (not counting the final null of a list).
int GetPrivateProfileString(const std::optional<QString> &section, const std::optional<QString> &key,
                            const QString &defaultValue, QString &out, int bufferSize, const QString &filePath);

// GetPrivateProfileInt: the leading decimal digits of the value as a 32-bit number; 0 when the
// value does not start with a digit (a negative number reads 0) or does not fit in 32 bits;
// `defaultValue` when the key is missing.
qint32 GetPrivateProfileInt(const QString &section, const QString &key, qint32 defaultValue, const QString &filePath);

// WritePrivateProfileString: a value writes or replaces the key; no value removes the key; no
// key removes the whole section. Removing something that is not there succeeds and creates
// nothing. Returns false when the file cannot be written (or the text is refused, see above).
bool WritePrivateProfileString(const std::optional<QString> &section, const std::optional<QString> &key,
                               const std::optional<QString> &value, const QString &filePath);

// Plain text files: UTF-8, no byte-order mark. Writes the text as it is (no line end added),
// replacing an existing file safely (WriteFileSafely). False when the file cannot be written.
bool WriteTextFile(const QString &filePath, const QString &text);
// Reads a text file (UTF-8, Latin-1 when it is not valid UTF-8); nothing when it cannot be read.
std::optional<QString> ReadTextFile(const QString &filePath);
