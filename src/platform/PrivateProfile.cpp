#include "platform/PrivateProfile.h"

#include "platform/RegularFileOpen.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <limits>

namespace {

constexpr qsizetype kTextRoom = 65536;

struct ProfileText {
    bool exists = false;
    bool readable = true;
    bool latin1 = false; // the file was not valid UTF-8; it is written back as Latin-1 when it can be
    QString text;
    QString error; // why an existing file could not be read
};

const QByteArray kBom("\xEF\xBB\xBF");

// The text of a file's bytes: UTF-8 after one byte-order mark is dropped, Latin-1 when the rest is
// not valid UTF-8.
void decodeProfile(QByteArray bytes, ProfileText &p) {
    if (bytes.startsWith(kBom))
        bytes.remove(0, 3);
    QStringDecoder dec(QStringDecoder::Utf8);
    p.text = QString(dec.requiredSpace(bytes.size()), Qt::Uninitialized);
    p.text.truncate(dec.appendToBuffer(p.text.data(), bytes) - p.text.constData());
    if (dec.hasError()) {
        p.text = QString::fromLatin1(bytes);
        p.latin1 = true;
    }
}

ProfileText readProfile(const QString &filePath, ProfileOpen how = ProfileOpen::FollowLinks, qint64 maxBytes = -1) {
    ProfileText p;
    if (filePath.isEmpty())
        return p;
    // Whether or not a link is followed, only a regular file is read, never a FIFO or a device
    // waited on or read without end: a file of more than kTextFileMaxBytes (unless told otherwise)
    // is refused.
    const bool followLinks = how == ProfileOpen::FollowLinks && !LinkRefusedAt(filePath);
    RegularFileRead read = ReadRegularFile(filePath, maxBytes >= 0 ? maxBytes : kTextFileMaxBytes, followLinks);
    p.exists = !read.missing;
    p.readable = read.bytes.has_value();
    p.error = read.error;
    if (read.bytes)
        decodeProfile(std::move(*read.bytes), p);
    return p;
}

// The bytes a file's text is written as, from `encode` (the text, lines ended by CR LF, in an
// encoding). A file read as Latin-1 stays Latin-1 as long as its bytes read back as Latin-1; once
// they would not (a character Latin-1 cannot hold, or bytes that happen to be valid UTF-8 after
// the change, as when the last byte that was not is removed) the whole file becomes UTF-8, which
// reads back the same text. A text that starts with a byte-order mark of its own gets two more:
// the reader drops one, and the UTF-8 decoder one more.
template <typename Encode> QByteArray encodeProfile(QStringView text, bool latin1, Encode encode) {
    if (latin1 && std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; })) {
        QByteArray bytes = encode(QStringEncoder::Latin1);
        if (!bytes.startsWith(kBom) && !QByteArrayView(bytes).isValidUtf8())
            return bytes;
    }
    QByteArray bytes = encode(QStringEncoder::Utf8);
    if (text.startsWith(QChar(0xFEFF)))
        bytes.prepend(kBom + kBom);
    return bytes;
}

// Calls `line(start, length, next)` for each line of the text in order (`next` is where the line
// after it starts): lines end at CR LF, CR or LF, and an empty last line (the break of the line
// before it) is no line.
template <typename F> void forEachLine(QStringView text, F line) {
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        const qsizetype length = i - start;
        if (c == u'\r' && i + 1 < size && text[i + 1] == QLatin1Char('\n'))
            ++i;
        line(start, length, i + 1);
        start = i + 1;
    }
    if (start < size)
        line(start, size - start, size);
}

QStringList linesOf(const QString &text) {
    QStringList lines;
    forEachLine(text, [&](qsizetype start, qsizetype length, qsizetype) { lines << text.mid(start, length); });
    return lines;
}

bool isBlankOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

QStringView trimBlanksTabs(QStringView s) {
    qsizetype a = 0, b = s.size();
    while (a < b && isBlankOrTab(s[a]))
        ++a;
    while (b > a && isBlankOrTab(s[b - 1]))
        --b;
    return s.mid(a, b - a);
}

enum class Kind { Other, Section, Entry };

// A line taken apart; the name and value are views of the line.
struct Parsed {
    Kind kind = Kind::Other;
    QStringView name;
    QStringView value;
};

Parsed parseLine(QStringView line) {
    Parsed p;
    const QStringView t = trimBlanksTabs(line);
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
        return p;
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        p.kind = Kind::Section;
        p.name = trimBlanksTabs(close < 0 ? t.mid(1) : t.mid(1, close - 1));
        return p;
    }
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0)
        return p;
    p.kind = Kind::Entry;
    p.name = trimBlanksTabs(t.left(eq));
    QStringView v = trimBlanksTabs(t.mid(eq + 1));
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    p.value = v;
    return p;
}

bool sameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QStringView cutAtNul(QStringView s) {
    const qsizetype nul = s.indexOf(QChar(0));
    return nul < 0 ? s : s.left(nul);
}

// A section or key name as the caller gives it: it ends at its first null character (names pass
// as C strings), and blanks and tabs around it are ignored, as in the file.
QStringView givenName(QStringView s) { return trimBlanksTabs(cutAtNul(s)); }
QString nameAsGiven(QStringView s) { return givenName(s).toString(); }

// Index of the first line of the first section called `section` (see nameAsGiven); -1 when none.
int findSection(const QStringList &lines, const QString &section) {
    const QStringView wanted = givenName(section);
    for (int i = 0; i < lines.size(); ++i) {
        const Parsed p = parseLine(lines[i]);
        if (p.kind == Kind::Section && sameName(p.name, wanted))
            return i;
    }
    return -1;
}

// One past the last line of the section whose header is at `header`.
int sectionEnd(const QStringList &lines, int header) {
    int i = header + 1;
    while (i < lines.size() && parseLine(lines[i]).kind != Kind::Section)
        ++i;
    return i;
}

QString cutToBuffer(QStringView text, int bufferSize) {
    if (bufferSize <= 0)
        return QString();
    return text.left(bufferSize - 1).toString();
}

QString listToBuffer(const QStringList &names, int bufferSize) {
    QString text;
    for (const QString &n : names)
        text += n + QChar(0);
    if (text.size() + 1 <= bufferSize)
        return text;
    // Too long: the platform cuts the text so that two nulls still fit; the last name then
    // has no null of its own and is dropped by every split.
    return bufferSize >= 2 ? text.left(bufferSize - 2) : QString();
}

// A line break changes the file's structure; a lone surrogate half cannot be stored in the file's
// encoding at all (it would come back as another character).
bool structuralCharIn(const QString &s) {
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || !s.isValidUtf16();
}

QString valueForFile(const QString &value) {
    const bool padded = !value.isEmpty() && (isBlankOrTab(value.front()) || isBlankOrTab(value.back()));
    const bool looksQuoted = value.size() >= 2 &&
                             (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
                             value.back() == value.front();
    if (padded || looksQuoted)
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

bool writeFailed(const QString &why) {
    qWarning("Quorbel: %s", qPrintable(why));
    return false;
}

bool writeLines(const QString &filePath, const QStringList &lines, bool latin1) {
    const QFileInfo fi(filePath);
    if (!fi.absoluteDir().exists())
        return false;
    QString text;
    for (const QString &l : lines)
        text += l + QStringLiteral("\r\n");
    const QByteArray bytes = encodeProfile(text, latin1, [&](QStringEncoder::Encoding e) -> QByteArray {
        QStringEncoder encoder(e);
        return encoder.encode(text);
    });
    const FileWriteResult written = WriteFileSafely(filePath, bytes);
    return written.ok || writeFailed(written.error);
}

// Applies one change to the lines of a file; true when the lines changed. `key` and `value` as
// for WritePrivateProfileString, already checked and trimmed.
bool changeLines(QStringList &lines, const QString &sec, const std::optional<QString> &key,
                 const std::optional<QString> &value) {
    if (!key) { // remove the section(s) with all their keys
        bool changed = false;
        for (int header = findSection(lines, sec); header >= 0; header = findSection(lines, sec)) {
            lines.erase(lines.begin() + header, lines.begin() + sectionEnd(lines, header));
            changed = true;
        }
        return changed;
    }
    const int header = findSection(lines, sec);
    if (!value) { // remove the key
        if (header < 0)
            return false;
        bool changed = false;
        int end = sectionEnd(lines, header);
        for (int i = header + 1; i < end;) {
            const Parsed parsed = parseLine(lines[i]);
            if (parsed.kind == Kind::Entry && sameName(parsed.name, *key)) {
                lines.removeAt(i);
                --end;
                changed = true;
            } else {
                ++i;
            }
        }
        return changed;
    }
    const QString entry = *key + QLatin1Char('=') + valueForFile(*value);
    if (header < 0) {
        lines << QLatin1Char('[') + sec + QLatin1Char(']') << entry;
        return true;
    }
    const int end = sectionEnd(lines, header);
    for (int i = header + 1; i < end; ++i) {
        const Parsed parsed = parseLine(lines[i]);
        if (parsed.kind == Kind::Entry && sameName(parsed.name, *key)) {
            lines[i] = entry;
            return true;
        }
    }
    int insertAt = end;
    while (insertAt > header + 1 && trimBlanksTabs(lines[insertAt - 1]).isEmpty())
        --insertAt;
    lines.insert(insertAt, entry);
    return true;
}

// The text of the file for the single-value reads; `refusal`, when given, says why a file that is
// there gave none ("" when it was read or is missing).
QString readRefusing(const QString &filePath, QString *refusal) {
    ProfileText p = readProfile(filePath);
    if (refusal)
        *refusal = p.exists && !p.readable ? p.error : QString();
    return std::move(p.text);
}

} // namespace

int GetPrivateProfileString(const std::optional<QString> &section, const std::optional<QString> &key,
                            const QString &defaultValue, QString &out, int bufferSize, const QString &filePath,
                            QString *refusal) {
    const QStringList lines = linesOf(readRefusing(filePath, refusal));
    const QStringView def = cutAtNul(defaultValue);

    if (!section) {
        QStringList names;
        for (const QString &l : lines) {
            const Parsed parsed = parseLine(l);
            if (parsed.kind == Kind::Section)
                names << parsed.name.toString();
        }
        out = names.isEmpty() ? cutToBuffer(def, bufferSize) : listToBuffer(names, bufferSize);
        return int(out.size());
    }
    const int header = findSection(lines, *section);
    if (header < 0) {
        out = cutToBuffer(def, bufferSize);
        return int(out.size());
    }
    const int end = sectionEnd(lines, header);
    if (!key) {
        QStringList names;
        for (int i = header + 1; i < end; ++i) {
            const Parsed parsed = parseLine(lines[i]);
            if (parsed.kind == Kind::Entry)
                names << parsed.name.toString();
        }
        out = names.isEmpty() ? cutToBuffer(def, bufferSize) : listToBuffer(names, bufferSize);
        return int(out.size());
    }
    const QStringView wanted = givenName(*key);
    for (int i = header + 1; i < end; ++i) {
        const Parsed parsed = parseLine(lines[i]);
        if (parsed.kind == Kind::Entry && sameName(parsed.name, wanted)) {
            out = cutToBuffer(parsed.value, bufferSize);
            return int(out.size());
        }
    }
    out = cutToBuffer(def, bufferSize);
    return int(out.size());
}

qint32 GetPrivateProfileInt(const QString &section, const QString &key, qint32 defaultValue, const QString &filePath,
                            QString *refusal) {
    const QStringList lines = linesOf(readRefusing(filePath, refusal));
    const int header = findSection(lines, section);
    if (header < 0)
        return defaultValue;
    const int end = sectionEnd(lines, header);
    const QStringView wanted = givenName(key);
    std::optional<QStringView> found;
    for (int i = header + 1; i < end && !found; ++i) {
        const Parsed parsed = parseLine(lines[i]);
        if (parsed.kind == Kind::Entry && sameName(parsed.name, wanted))
            found = parsed.value;
    }
    if (!found)
        return defaultValue;
    const QStringView t = trimBlanksTabs(*found);
    qint64 n = 0;
    for (qsizetype i = 0; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
        n = n * 10 + (t[i].unicode() - '0');
        if (n > std::numeric_limits<qint32>::max())
            return 0;
    }
    return qint32(n);
}

bool WritePrivateProfileString(const std::optional<QString> &section, const std::optional<QString> &key,
                               const std::optional<QString> &value, const QString &filePath) {
    if (filePath.isEmpty())
        return false;
    if (!section)
        return true; // nothing to write (the platform's "flush the cache" call)
    const QString sec = nameAsGiven(*section);
    if (structuralCharIn(sec) || sec.contains(QLatin1Char(']')))
        return false;
    QString k;
    if (key) {
        k = nameAsGiven(*key);
        if (structuralCharIn(k) || k.contains(QLatin1Char(']')) || k.contains(QLatin1Char('=')) ||
            k.startsWith(QLatin1Char(';')) || k.startsWith(QLatin1Char('[')))
            return false;
    }
    QString v;
    if (value) {
        v = cutAtNul(*value).toString();
        if (structuralCharIn(v))
            return false;
    }

    // The lock spans the read and the write, so that a change by another program in between is
    // not overwritten. A change that changes nothing needs neither.
    const SettingsFileLock lock(filePath);
    const ProfileText p = readProfile(filePath);
    if (p.exists && !p.readable)
        return false; // never replace a file we could not read
    QStringList lines = linesOf(p.text);
    if (!changeLines(lines, sec, key ? std::optional<QString>(k) : std::nullopt,
                     value ? std::optional<QString>(v) : std::nullopt))
        return true;
    if (!lock.locked())
        return writeFailed(lock.error());
    return writeLines(filePath, lines, p.latin1);
}

size_t qHash(const ProfileDocument::FoldedName &key, size_t seed) noexcept {
    // The folded characters of the Basic Multilingual Plane, 32 at a time: names that match
    // without regard to case hash alike, whatever the folding does to a surrogate pair.
    char16_t folded[32];
    qsizetype n = 0;
    size_t h = seed;
    for (const QChar c : key.name) {
        if (c.isSurrogate())
            continue;
        folded[n++] = c.toCaseFolded().unicode();
        if (n == 32) {
            h = qHash(QStringView(folded, n), h);
            n = 0;
        }
    }
    return qHash(QStringView(folded, n), h);
}

bool ProfileDocument::FoldedName::operator==(const FoldedName &other) const {
    // Folding keeps the length of a text, so texts of different lengths never match.
    return name.size() == other.name.size() && sameName(name, other.name);
}

ProfileDocument ProfileDocument::Read(const QString &filePath, ProfileOpen how, qint64 maxBytes) {
    ProfileText p = readProfile(filePath, how, maxBytes);
    ProfileDocument doc;
    doc.m_readable = !p.exists || p.readable;
    doc.m_error = p.error;
    // Room for a few sections more than the file holds, so that a change adds one without moving
    // the text. (Only here: the many short reads of the single-value functions would each pay for
    // a large block, which costs most where memory is checked, as under the sanitizers.)
    p.text.reserve(p.text.size() + kTextRoom);
    doc.Load(std::move(p.text), p.latin1);
    return doc;
}

ProfileDocument ProfileDocument::FromBytes(const QByteArray &bytes) {
    ProfileText p;
    decodeProfile(bytes, p);
    ProfileDocument doc;
    doc.Load(std::move(p.text), p.latin1);
    return doc;
}

void ProfileDocument::Load(QString text, bool latin1) {
    m_latin1 = latin1;
    m_text = std::move(text);
    Index();
}

void ProfileDocument::Index() {
    m_sections.clear();
    m_first.clear();
    const QStringView text(m_text);
    forEachLine(text, [&](qsizetype start, qsizetype length, qsizetype next) {
        const QStringView line = text.mid(start, length);
        if (!trimBlanksTabs(line).startsWith(QLatin1Char('[')))
            return;
        const QStringView name = parseLine(line).name;
        if (!m_sections.isEmpty())
            m_sections.last().end = start;
        const bool repeated = m_first.contains(FoldedName{name});
        if (!repeated)
            m_first.insert(FoldedName{name}, m_sections.size());
        m_sections.append(Section{start, next, text.size(), name, repeated});
    });
}

qsizetype ProfileDocument::Find(const QString &section) const {
    const auto at = m_first.constFind(FoldedName{givenName(section)});
    return at == m_first.constEnd() ? -1 : *at;
}

QStringList ProfileDocument::SectionNames() const {
    QStringList names;
    names.reserve(m_sections.size());
    for (const Section &s : m_sections)
        names << s.name.toString();
    return names;
}

QString ProfileDocument::SectionName(qsizetype place) const { return m_sections[place].name.toString(); }

bool ProfileDocument::RepeatsName(qsizetype place) const { return m_sections[place].repeated; }

bool ProfileDocument::HasSection(const QString &section) const { return Find(section) >= 0; }

std::optional<QString> ProfileDocument::Value(const QString &section, const QString &key) const {
    const qsizetype place = Find(section);
    return place < 0 ? std::nullopt : ValueAt(place, key);
}

std::optional<QString> ProfileDocument::ValueAt(qsizetype place, const QString &key) const {
    const Section &s = m_sections[place];
    const QStringView wanted = givenName(key);
    const QStringView body = QStringView(m_text).mid(s.body, s.end - s.body);
    std::optional<QString> value;
    forEachLine(body, [&](qsizetype start, qsizetype length, qsizetype) {
        if (value)
            return;
        const Parsed parsed = parseLine(body.mid(start, length));
        if (parsed.kind == Kind::Entry && sameName(parsed.name, wanted))
            value = parsed.value.toString();
    });
    return value;
}

// The lines of the text from `from` to `to` (both starts of lines, or the end of the text).
QStringList ProfileDocument::Lines(qsizetype from, qsizetype to) const {
    const QStringView part = QStringView(m_text).mid(from, to - from);
    QStringList lines;
    forEachLine(part,
                [&](qsizetype start, qsizetype length, qsizetype) { lines << part.mid(start, length).toString(); });
    return lines;
}

// Puts the lines, each ended by CR LF, in place of the text from `from` to `to` (both starts of
// lines, or the end of the text).
void ProfileDocument::Replace(qsizetype from, qsizetype to, const QStringList &lines) {
    QString piece;
    // A last line without its line break gets one before the text that follows it.
    if (from == m_text.size() && from > 0 && m_text.back() != QLatin1Char('\r') && m_text.back() != QLatin1Char('\n'))
        piece += QLatin1String("\r\n");
    for (const QString &line : lines)
        piece += line + QLatin1String("\r\n");
    m_text.replace(from, to - from, piece);
    Index();
}

bool ProfileDocument::SetValues(const QString &section, const QList<std::pair<QString, QString>> &values) {
    const QString sec = nameAsGiven(section);
    if (sec.isEmpty() || structuralCharIn(sec) || sec.contains(QLatin1Char(']')))
        return false;
    for (const auto &[key, value] : values) {
        const QString k = nameAsGiven(key);
        if (k.isEmpty() || structuralCharIn(k) || k.contains(QLatin1Char(']')) || k.contains(QLatin1Char('=')) ||
            k.startsWith(QLatin1Char(';')) || k.startsWith(QLatin1Char('[')) ||
            structuralCharIn(cutAtNul(value).toString()))
            return false;
    }
    // The section's lines are changed on their own and put back in one piece.
    const qsizetype place = Find(sec);
    const qsizetype from = place < 0 ? m_text.size() : m_sections[place].header;
    const qsizetype to = place < 0 ? m_text.size() : m_sections[place].end;
    QStringList part = place < 0 ? QStringList{QLatin1Char('[') + sec + QLatin1Char(']')} : Lines(from, to);
    for (const auto &[key, value] : values)
        changeLines(part, sec, nameAsGiven(key), cutAtNul(value).toString());
    Replace(from, to, part);
    return true;
}

bool ProfileDocument::RemoveSection(const QString &section) {
    if (Find(section) < 0)
        return false;
    // Every section of the name goes, the last first; the lines between them stay.
    const FoldedName name{givenName(section)};
    QList<std::pair<qsizetype, qsizetype>> spans;
    for (const Section &s : std::as_const(m_sections))
        if (FoldedName{s.name} == name)
            spans.prepend({s.header, s.end});
    for (const auto &[from, to] : spans)
        m_text.remove(from, to - from);
    Index();
    return true;
}

QByteArray ProfileDocument::Bytes() const {
    return encodeProfile(m_text, m_latin1, [this](QStringEncoder::Encoding encoding) {
        // Encoded line by line straight into the result: room for the longest encoding and a CR
        // LF per character is reserved, only what is written is used.
        QStringEncoder encoder(encoding);
        QByteArray bytes(encoder.requiredSpace(m_text.size()) + 2 * m_text.size() + 2, Qt::Uninitialized);
        char *out = bytes.data();
        const QStringView text(m_text);
        forEachLine(text, [&](qsizetype start, qsizetype length, qsizetype) {
            out = encoder.appendToBuffer(out, text.mid(start, length));
            *out++ = '\r';
            *out++ = '\n';
        });
        bytes.truncate(out - bytes.data());
        return bytes;
    });
}

bool WriteTextFile(const QString &filePath, const QString &text) {
    if (filePath.isEmpty())
        return false;
    const FileWriteResult written = WriteFileSafely(filePath, text.toUtf8());
    return written.ok || writeFailed(written.error);
}

TextFileRead ReadRegularTextFile(const QString &filePath, qint64 maxBytes) {
    TextFileRead r;
    RegularFileRead read = ReadRegularFile(filePath, maxBytes);
    r.missing = read.missing;
    r.error = read.error;
    if (!read.bytes)
        return r;
    ProfileText decoded;
    decodeProfile(std::move(*read.bytes), decoded);
    r.text = std::move(decoded.text);
    return r;
}

std::optional<QString> ReadTextFile(const QString &filePath) { return ReadRegularTextFile(filePath).text; }
