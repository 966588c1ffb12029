#pragma once
// Our own private-profile (ini file) functions, with the reading rules programs expect of them:
// - a file is a list of sections, each a "[name]" line followed by "key=value" lines; lines
//   before the first section, blank lines and lines starting with ";" are ignored;
// - section and key names match without regard to case, blanks and tabs around them ignored;
//   the first of two equal names wins;
// - values are trimmed of blanks and tabs, then one pair of enclosing quotes (" or ') removed;
// - a missing file, section or key gives the caller's default; results are cut to the buffer
//   (at most bufferSize - 1 characters);
// - only a regular file is read (a link is followed to one, unless the path is marked with
//   RefuseLinkAt): a FIFO, a device or a folder in the file's place, or a file larger than 64 MiB,
//   is never waited on or read to its end; reads give the default (and tell the caller who asks
//   why) and writes refuse it;
// - lists (section or key omitted) come back as names each followed by one null character.
// Writes keep every other line of the file, create the file and the section as needed, and are
// safe (WriteFileSafely: a failed write keeps the old file, returns false and says why on the
// console); a write holds "<file>.lock" (SettingsFileLock) from its read to its write. Files are UTF-8 without
// byte-order mark with CR LF line ends; a file that is not valid UTF-8 is read as Latin-1 (and
// written back as Latin-1 while its bytes still read as Latin-1, else as UTF-8). Writes refuse, returning
// false, a section or key that holds a line break or "]", a key that holds "=" or starts with ";" or "[", and a value
// with a line break: such texts would change the structure of the file.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>

#include <optional>

// GetPrivateProfileString: with a section and key, the key's value; with a section and no key
// the section's key names; with neither, the file's section names. Returns the number of
// characters placed in `out` (not counting the final null of a list). `refusal` (out, optional):
// why the file, which is there, could not be read (RegularFile::error()'s words; the result is
// then the default), "" when it was read or is missing.
int GetPrivateProfileString(const std::optional<QString> &section, const std::optional<QString> &key,
                            const QString &defaultValue, QString &out, int bufferSize, const QString &filePath,
                            QString *refusal = nullptr);

// GetPrivateProfileInt: the leading decimal digits of the value as a 32-bit number; 0 when the
// value does not start with a digit (a negative number reads 0) or does not fit in 32 bits;
// `defaultValue` when the key is missing. `refusal` as for GetPrivateProfileString.
qint32 GetPrivateProfileInt(const QString &section, const QString &key, qint32 defaultValue, const QString &filePath,
                            QString *refusal = nullptr);

// WritePrivateProfileString: a value writes or replaces the key; no value removes the key; no
// key removes the whole section. Removing something that is not there succeeds and creates
// nothing. Returns false when the file cannot be written (or the text is refused, see above).
bool WritePrivateProfileString(const std::optional<QString> &section, const std::optional<QString> &key,
                               const std::optional<QString> &value, const QString &filePath);

// How a document's file is opened: following a symbolic link, or only as a regular file of its
// own (a symbolic link in its place is refused too; for a file in a folder others could have
// planted something in). Either way only a regular file is read: a FIFO, a device or a folder is
// refused without waiting on it, and so is a file larger than kTextFileMaxBytes unless the reader
// gives its own bound.
enum class ProfileOpen { FollowLinks, RegularFileOnly };

// A whole ini file held in memory, for a store that reads or changes many keys at once: read
// once, changed section by section and written once. Reading rules and refusals are those of the
// functions above. Reading costs one pass over the text and keeps it as it is (lines and section
// names are places in it); a section is found by its name in constant time, a key by a look
// through that section's lines.
class ProfileDocument {
public:
    // Reads the file; a missing file reads as empty. `readable()` is false when the file exists
    // but cannot be read or is refused (such a document must not be written back); `error()` then
    // says why. Read as a regular file of its own, a file larger than `maxBytes` (0 or more) is
    // refused too ("it is larger than N bytes").
    static ProfileDocument Read(const QString &filePath, ProfileOpen how = ProfileOpen::FollowLinks,
                                qint64 maxBytes = -1);
    // The document of a file's bytes, read as Read reads them.
    static ProfileDocument FromBytes(const QByteArray &bytes);

    bool readable() const { return m_readable; }
    QString error() const { return m_error; }
    // The section names in file order (a repeated name as often as it appears).
    QStringList SectionNames() const;
    bool HasSection(const QString &section) const;
    // The value of the key in the first section of that name; nothing when either is missing.
    std::optional<QString> Value(const QString &section, const QString &key) const;

    // The sections by their place in the file (0 to SectionCount() - 1), for a walk through all of
    // them without a look-up by name: the name, whether an earlier section has the same name (the
    // look-ups by name never reach such a section), and the value of a key of that very section.
    qsizetype SectionCount() const { return qsizetype(m_sections.size()); }
    QString SectionName(qsizetype place) const;
    bool RepeatsName(qsizetype place) const;
    std::optional<QString> ValueAt(qsizetype place, const QString &key) const;

    // Writes or replaces the keys of the section (made at the end of the file when missing), in
    // the order given. False, with nothing changed, when a name or value is refused.
    bool SetValues(const QString &section, const QList<std::pair<QString, QString>> &values);
    // Removes every section of that name with its keys; false when there was none.
    bool RemoveSection(const QString &section);

    // The file's text as it would be written, with CR LF line ends: UTF-8, or Latin-1 for a file
    // read as Latin-1 as long as those bytes read back as Latin-1. Otherwise (a character Latin-1
    // cannot hold, or a change that left no byte that is not valid UTF-8) the whole file is
    // written as UTF-8, once and for all. Either way FromBytes(Bytes()) reads the same text.
    QByteArray Bytes() const;

private:
    // A section's places in m_text.
    struct Section {
        qsizetype header = 0; // start of its "[name]" line
        qsizetype body = 0;   // start of the line after it
        qsizetype end = 0;    // start of the next section's header, or the end of the text
        QStringView name;     // in m_text
        bool repeated = false;
    };
    // A section name as a key that matches without regard to case.
    struct FoldedName {
        QStringView name;
        bool operator==(const FoldedName &other) const;
    };
    friend size_t qHash(const FoldedName &key, size_t seed) noexcept;

    qsizetype Find(const QString &section) const; // place of the first section of that name, -1 when none
    QStringList Lines(qsizetype from, qsizetype to) const;
    void Replace(qsizetype from, qsizetype to, const QStringList &lines);
    void Load(QString text, bool latin1);
    void Index();

    // The names in m_sections and m_first are views of m_text, which is indexed again after each
    // change. A copy of the document shares the text (and so the places the views point to) until
    // one of the two changes it.
    QString m_text;
    bool m_readable = true;
    QString m_error;
    bool m_latin1 = false;
    QList<Section> m_sections;            // in file order
    QHash<FoldedName, qsizetype> m_first; // section name -> place of its first section
};

// Plain text files: UTF-8, no byte-order mark. Writes the text as it is (no line end added),
// replacing an existing file safely (WriteFileSafely). False when the file cannot be written.
bool WriteTextFile(const QString &filePath, const QString &text);
// What ReadRegularTextFile found at a path.
struct TextFileRead {
    std::optional<QString> text; // nothing when the file is missing or could not be read
    bool missing = false;        // there is nothing at the path
    QString error;               // why an existing file gave no text, in words for the user
};
// The largest text file ReadRegularTextFile reads (64 MiB).
inline constexpr qint64 kTextFileMaxBytes = qint64(64) << 20;
// Reads a text file (UTF-8 after one byte-order mark is dropped, Latin-1 when it is not valid
// UTF-8) that must be a regular file of its own (ReadRegularFile): a symbolic link, a FIFO, a
// device or a folder in its place, or a file larger than `maxBytes`, gives no text at once and
// says why. For files in the user's folders that a run reads on its own (object lists).
TextFileRead ReadRegularTextFile(const QString &filePath, qint64 maxBytes = kTextFileMaxBytes);
// The text of ReadRegularTextFile(filePath); nothing when it cannot be read.
std::optional<QString> ReadTextFile(const QString &filePath);
