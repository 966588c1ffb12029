#include "platform/RegistryStore.h"

#include "platform/RegularFileOpen.h"
#include "platform/SafeFile.h"
#include "platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStringDecoder>
#include <QtEndian>

#include <memory>
#include <utility>

namespace {

const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");
const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");

struct NamedValue {
    QString name; // "" is the key's default value ("@")
    RegValue value;
    // A value given in a hex form, as read: written back so, since decoding may not keep every
    // byte (a text of odd length, an empty number). Dropped when the program changes the value.
    QString asRead;
};

struct Key {
    QString path; // full path with its root, "HKEY_CURRENT_USER\Software\QBL"
    QList<NamedValue> values;
};

enum class LoadState { Ok, Missing, Unreadable, Corrupt };

struct Store {
    LoadState state = LoadState::Missing;
    QList<Key> keys;

    bool writable() const { return state == LoadState::Ok || state == LoadState::Missing; }

    int find(const QString &path) const {
        for (int i = 0; i < keys.size(); ++i)
            if (keys[i].path.compare(path, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }

    // A key exists when it is listed or when a listed key lies below it.
    bool exists(const QString &path) const {
        if (find(path) >= 0)
            return true;
        const QString prefix = path + QLatin1Char('\\');
        for (const Key &k : keys)
            if (k.path.startsWith(prefix, Qt::CaseInsensitive))
                return true;
        return false;
    }

    int ensure(const QString &path) {
        const QStringList parts = path.split(QLatin1Char('\\'));
        QString cur;
        int idx = -1;
        for (const QString &p : parts) {
            cur = cur.isEmpty() ? p : cur + QLatin1Char('\\') + p;
            idx = find(cur);
            if (idx < 0) {
                keys.append(Key{cur, {}});
                idx = int(keys.size()) - 1;
            }
        }
        return idx;
    }

    // After a key is removed: its parent, which may have existed only through it, stays.
    void keepParentOf(const QString &path) {
        const QString parent = path.section(QLatin1Char('\\'), 0, -2);
        if (parent.contains(QLatin1Char('\\')) && !exists(parent))
            ensure(parent);
    }

    QStringList subKeys(const QString &path) const {
        QStringList out;
        const QString prefix = path + QLatin1Char('\\');
        for (const Key &k : keys) {
            if (!k.path.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            const QString child = k.path.mid(prefix.size()).section(QLatin1Char('\\'), 0, 0);
            if (!child.isEmpty() && !out.contains(child, Qt::CaseInsensitive))
                out << child;
        }
        return out;
    }
};

struct BatchState {
    int depth = 0;
    bool aborted = false;
    bool dirty = false;
    Store store;
    std::unique_ptr<SettingsFileLock> lock; // held from the outermost batch's start to its end
};

BatchState &batch() {
    static BatchState b;
    return b;
}

QString &lastWriteError() {
    static QString text;
    return text;
}

// Records why a change was not saved, says it on the console (each reason once), and gives false.
bool writeFailed(const QString &why) {
    static QSet<QString> told;
    lastWriteError() = why;
    if (!told.contains(why)) {
        told.insert(why);
        qWarning("Quorbel: %s", qPrintable(why));
    }
    return false;
}

bool unreadableStore() {
    return writeFailed(QStringLiteral("The settings file %1 could not be read; it is left as it is and changes are "
                                      "not saved.")
                           .arg(QDir::toNativeSeparators(RegistryFilePath())));
}

// Locks the store's file for a load-change-save (its folder is made first, for the lock file).
std::unique_ptr<SettingsFileLock> lockStore() {
    const QString path = RegistryFilePath();
    RefuseLinkAt(path); // its lock and its writes, as its reads, never go through a link
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto lock = std::make_unique<SettingsFileLock>(path);
    if (!lock->locked())
        writeFailed(lock->error());
    return lock;
}

// Key paths as callers give them: relative to HKEY_CURRENT_USER, "\" separated; surplus
// separators are dropped.
QString fullPath(const QString &keyPath) {
    QStringList parts = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (QString &p : parts)
        p = p.trimmed();
    parts.removeAll(QString());
    parts.prepend(kRoot);
    return parts.join(QLatin1Char('\\'));
}

// Names that the text format cannot hold (control characters such as line breaks) are refused:
// written, they would make the whole file unreadable.
bool storable(const QString &text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20)
            return false;
    return true;
}

QString hexList(const QByteArray &bytes) {
    QStringList parts;
    for (const char b : bytes)
        parts << QStringLiteral("%1").arg(uint(uchar(b)), 2, 16, QLatin1Char('0'));
    return parts.join(QLatin1Char(','));
}

// The hex form of a value of any type: "hex:" for binary, else "hex(<type>):", then the bytes.
QString hexForm(int type, const QByteArray &bytes) {
    return (type == kRegBinary ? QStringLiteral("hex:") : QStringLiteral("hex(%1):").arg(type, 0, 16)) + hexList(bytes);
}

// ---- parsing ----------------------------------------------------------------------------

bool parseQuoted(const QString &line, int &pos, QString &out) {
    if (pos >= line.size() || line[pos] != QLatin1Char('"'))
        return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        const QChar c = line[pos++];
        if (c == QLatin1Char('\\')) {
            if (pos >= line.size())
                return false;
            out += line[pos++];
        } else if (c == QLatin1Char('"')) {
            return true;
        } else {
            out += c;
        }
    }
    return false;
}

bool parseHexBytes(const QString &text, QByteArray &out) {
    out.clear();
    const QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    const QStringList parts = t.split(QLatin1Char(','));
    for (const QString &p : parts) {
        bool ok = false;
        const QString b = p.trimmed();
        if (b.isEmpty() || b.size() > 2)
            return false;
        const uint v = b.toUInt(&ok, 16);
        if (!ok)
            return false;
        out.append(char(v));
    }
    return true;
}

QByteArray stringToUtf16le(const QString &text) {
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QString utf16leToString(const QByteArray &bytes) {
    QString s;
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        s += QChar(qFromLittleEndian<quint16>(bytes.constData() + i));
    return s;
}

// `asRead`: the value's hex form when the data is in one, else "".
bool parseValueData(const QString &data, RegValue &out, QString &asRead) {
    asRead.clear();
    if (data.startsWith(QLatin1Char('"'))) {
        int pos = 0;
        QString text;
        if (!parseQuoted(data, pos, text) || !data.mid(pos).trimmed().isEmpty())
            return false;
        out = RegValue::Text(text);
        return true;
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString hex = data.mid(6).trimmed();
        bool ok = false;
        const uint v = hex.toUInt(&ok, 16);
        if (!ok || hex.size() > 8)
            return false;
        out = RegValue::Dword(v);
        return true;
    }
    int type = -1;
    QString rest;
    if (data.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
        type = kRegBinary;
        rest = data.mid(4);
    } else if (data.startsWith(QLatin1String("hex("), Qt::CaseInsensitive)) {
        const int close = data.indexOf(QLatin1String("):"));
        if (close < 0)
            return false;
        bool ok = false;
        type = data.mid(4, close - 4).toInt(&ok, 16);
        if (!ok || type < 0)
            return false;
        rest = data.mid(close + 2);
    } else {
        return false;
    }
    QByteArray bytes;
    if (!parseHexBytes(rest, bytes))
        return false;
    asRead = hexForm(type, bytes);
    if (type == kRegSz || type == kRegExpandSz) {
        QString s = utf16leToString(bytes);
        if (s.endsWith(QChar(0)))
            s.chop(1);
        out = RegValue::Text(s, type);
    } else if (type == kRegDword && bytes.size() == 4) {
        out = RegValue::Dword(qFromLittleEndian<quint32>(bytes.constData()));
    } else {
        out = RegValue::Raw(type, bytes);
    }
    return true;
}

bool parseText(const QString &text, QList<Key> &keys) {
    // Join continuation lines (a line ending in "\" continues on the next).
    QStringList lines;
    QString pending;
    const QStringList raw = text.split(QLatin1Char('\n'));
    for (QString line : raw) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        if (!pending.isEmpty() || t.endsWith(QLatin1Char('\\'))) {
            pending += t;
            if (pending.endsWith(QLatin1Char('\\'))) {
                pending.chop(1);
                continue;
            }
            lines << pending;
            pending.clear();
            continue;
        }
        lines << t;
    }
    if (!pending.isEmpty())
        lines << pending;

    bool headerSeen = false;
    Key *current = nullptr;
    for (const QString &rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (!headerSeen) {
            if (line != kHeader && line != QLatin1String("REGEDIT4"))
                return false;
            headerSeen = true;
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')) || line.startsWith(QLatin1String("[-")))
                return false;
            const QString path = line.mid(1, line.size() - 2);
            if (path.isEmpty() || path.contains(QLatin1String("\\\\")) || path.endsWith(QLatin1Char('\\')))
                return false;
            int idx = -1;
            for (int i = 0; i < keys.size(); ++i)
                if (keys[i].path.compare(path, Qt::CaseInsensitive) == 0)
                    idx = i;
            if (idx < 0) {
                keys.append(Key{path, {}});
                idx = int(keys.size()) - 1;
            }
            current = &keys[idx];
            continue;
        }
        if (!current)
            return false;
        QString name;
        int pos = 0;
        if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (!parseQuoted(line, pos, name)) {
            return false;
        }
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        if (pos >= line.size() || line[pos] != QLatin1Char('='))
            return false;
        NamedValue read{name, RegValue(), QString()};
        if (!parseValueData(line.mid(pos + 1).trimmed(), read.value, read.asRead))
            return false;
        bool replaced = false;
        for (NamedValue &nv : current->values)
            if (nv.name.compare(name, Qt::CaseInsensitive) == 0) {
                nv.value = read.value;
                nv.asRead = read.asRead;
                replaced = true;
            }
        if (!replaced)
            current->values.append(read);
    }
    return true;
}

QMutex &loadProblemMutex() {
    static QMutex mutex;
    return mutex;
}

QString &loadProblem() {
    static QString text;
    return text;
}

void setLoadProblem(const QString &text) {
    const QMutexLocker locker(&loadProblemMutex());
    loadProblem() = text;
}

// Says once per file and kind of trouble why settings are not kept, and keeps it as the reason of
// the last read (RegLoadProblem).
void warnOnce(const QString &path, const QString &what) {
    const QString text = QStringLiteral("The settings file %1 %2; settings read as defaults and changes are not saved.")
                             .arg(QDir::toNativeSeparators(path), what);
    setLoadProblem(text);
    static QSet<QString> told;
    const QString key = path + QLatin1Char('|') + what;
    if (told.contains(key))
        return;
    told.insert(key);
    qWarning("Quorbel: the settings file %s %s; settings read as defaults and changes are not saved", qPrintable(path),
             qPrintable(what));
}

// The largest settings file read (16 MiB): the settings of many servers take a few kilobytes.
constexpr qint64 kRegistryFileMaxBytes = qint64(16) << 20;

Store loadFile() {
    Store s;
    setLoadProblem(QString());
    const QString path = RegistryFilePath();
    // A regular file of its own: a link, a FIFO or a device in its place is refused at once, never
    // followed or waited on, and so is a file larger than any settings file.
    RegularFileRead read = ReadRegularFile(path, kRegistryFileMaxBytes);
    if (read.missing) {
        s.state = LoadState::Missing;
        return s;
    }
    if (!read.bytes) {
        warnOnce(path, QStringLiteral("cannot be read (%1)").arg(read.error));
        s.state = LoadState::Unreadable;
        return s;
    }
    QByteArray bytes = std::move(*read.bytes);
    QString text;
    if (bytes.startsWith("\xFF\xFE")) {
        text = utf16leToString(bytes.mid(2));
    } else {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        QStringDecoder dec(QStringDecoder::Utf8);
        text = dec(bytes);
        if (dec.hasError()) {
            s.state = LoadState::Corrupt;
            warnOnce(path, QStringLiteral("is damaged"));
            return s;
        }
    }
    if (!parseText(text, s.keys)) {
        s.keys.clear();
        s.state = LoadState::Corrupt;
        warnOnce(path, QStringLiteral("is damaged"));
        return s;
    }
    s.state = LoadState::Ok;
    return s;
}

// ---- writing ----------------------------------------------------------------------------

QString quoted(const QString &s) {
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

QString valueText(const RegValue &v) {
    switch (v.type) {
    case kRegSz:
    case kRegExpandSz:
        if (v.type == kRegSz && storable(v.text))
            return quoted(v.text);
        return hexForm(v.type, stringToUtf16le(v.text + QChar(0)));
    case kRegDword:
        if (!v.bytes.isEmpty())
            return hexForm(v.type, v.bytes);
        return QStringLiteral("dword:%1").arg(v.dword, 8, 16, QLatin1Char('0'));
    default:
        return hexForm(v.type, v.bytes);
    }
}

bool saveFile(const Store &s) {
    if (!s.writable())
        return unreadableStore();
    const QString path = RegistryFilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return writeFailed(QStringLiteral("The folder of the settings file %1 could not be made.")
                               .arg(QDir::toNativeSeparators(path)));
    QString text = kHeader + QStringLiteral("\r\n\r\n");
    for (const Key &k : s.keys) {
        text += QLatin1Char('[') + k.path + QStringLiteral("]\r\n");
        for (const NamedValue &nv : k.values)
            text += (nv.name.isEmpty() ? QStringLiteral("@") : quoted(nv.name)) + QLatin1Char('=') +
                    (nv.asRead.isEmpty() ? valueText(nv.value) : nv.asRead) + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    // UTF-8 cannot hold a lone surrogate (a name or text read from a UTF-16 file): such a store is
    // written as UTF-16, so that it reads back as it was.
    QByteArray bytes;
    if (text.isValidUtf16()) {
        bytes = text.toUtf8();
    } else {
        bytes = QByteArray("\xFF\xFE") + stringToUtf16le(text);
    }
    RefuseLinkAt(path);
    const FileWriteResult written = WriteFileSafely(path, bytes, true);
    if (!written.ok)
        return writeFailed(written.error);
    lastWriteError().clear();
    return true;
}

// Runs a read on the current store (the batch's, else the file's).
template <typename F> auto withStore(F &&read) {
    BatchState &b = batch();
    if (b.depth > 0)
        return read(b.store);
    const Store s = loadFile();
    return read(s);
}

// Runs a change on the current store; the change returns false to leave the store as it was.
template <typename F> bool modify(F &&change) {
    BatchState &b = batch();
    if (b.depth > 0) {
        if (!b.store.writable() || !b.lock->locked())
            return false;
        Store copy = b.store;
        if (!change(copy))
            return false;
        b.store = std::move(copy);
        b.dirty = true;
        return true;
    }
    const std::unique_ptr<SettingsFileLock> lock = lockStore();
    if (!lock->locked())
        return false;
    Store s = loadFile();
    if (!s.writable())
        return unreadableStore();
    if (!change(s))
        return false;
    return saveFile(s);
}

} // namespace

QString RegLoadProblem() {
    const QMutexLocker locker(&loadProblemMutex());
    return loadProblem();
}

QString RegLastWriteError() { return lastWriteError(); }

QString RegistryFilePath() {
    const QString over = qEnvironmentVariable("QBL_REGISTRY_FILE");
    if (!over.isEmpty())
        return over;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/quorbel/registry.reg");
}

bool RegKeyExists(const QString &keyPath) {
    const QString p = fullPath(keyPath);
    return withStore([&](const Store &s) { return s.exists(p); });
}

std::optional<RegValue> RegReadValue(const QString &keyPath, const QString &valueName) {
    const QString p = fullPath(keyPath);
    return withStore([&](const Store &s) -> std::optional<RegValue> {
        const int idx = s.find(p);
        if (idx < 0)
            return std::nullopt;
        for (const NamedValue &nv : s.keys[idx].values)
            if (nv.name.compare(valueName, Qt::CaseInsensitive) == 0)
                return nv.value;
        return std::nullopt;
    });
}

QStringList RegSubKeyNames(const QString &keyPath) {
    const QString p = fullPath(keyPath);
    return withStore([&](const Store &s) { return s.subKeys(p); });
}

QStringList RegValueNames(const QString &keyPath) {
    const QString p = fullPath(keyPath);
    return withStore([&](const Store &s) {
        QStringList out;
        const int idx = s.find(p);
        if (idx >= 0)
            for (const NamedValue &nv : s.keys[idx].values)
                out << nv.name;
        return out;
    });
}

bool RegCreateKey(const QString &keyPath) {
    const QString p = fullPath(keyPath);
    if (!storable(p))
        return false;
    return modify([&](Store &s) {
        s.ensure(p);
        return true;
    });
}

bool RegWriteValue(const QString &keyPath, const QString &valueName, const RegValue &value) {
    const QString p = fullPath(keyPath);
    if (!storable(p) || !storable(valueName) || value.type < 0)
        return false;
    return modify([&](Store &s) {
        Key &k = s.keys[s.ensure(p)];
        for (NamedValue &nv : k.values)
            if (nv.name.compare(valueName, Qt::CaseInsensitive) == 0) {
                if (!(nv.value == value)) { // the same value written again keeps its form
                    nv.value = value;
                    nv.asRead.clear();
                }
                return true;
            }
        k.values.append(NamedValue{valueName, value, QString()});
        return true;
    });
}

bool RegDeleteValue(const QString &keyPath, const QString &valueName) {
    const QString p = fullPath(keyPath);
    return modify([&](Store &s) {
        const int idx = s.find(p);
        if (idx < 0)
            return false;
        QList<NamedValue> &values = s.keys[idx].values;
        for (int i = 0; i < values.size(); ++i)
            if (values[i].name.compare(valueName, Qt::CaseInsensitive) == 0) {
                values.removeAt(i);
                return true;
            }
        return false;
    });
}

bool RegDeleteKey(const QString &keyPath) {
    const QString p = fullPath(keyPath);
    if (p == kRoot)
        return false;
    return modify([&](Store &s) {
        if (!s.exists(p) || !s.subKeys(p).isEmpty())
            return false;
        s.keys.removeAt(s.find(p));
        s.keepParentOf(p);
        return true;
    });
}

bool RegDeleteTree(const QString &keyPath) {
    const QString p = fullPath(keyPath);
    if (p == kRoot)
        return false;
    return modify([&](Store &s) {
        if (!s.exists(p))
            return false;
        const QString prefix = p + QLatin1Char('\\');
        for (int i = int(s.keys.size()) - 1; i >= 0; --i)
            if (s.keys[i].path.compare(p, Qt::CaseInsensitive) == 0 ||
                s.keys[i].path.startsWith(prefix, Qt::CaseInsensitive))
                s.keys.removeAt(i);
        s.keepParentOf(p);
        return true;
    });
}

RegistryBatch::RegistryBatch() {
    BatchState &b = batch();
    if (b.depth++ == 0) {
        b.lock = lockStore();
        b.store = loadFile();
        b.aborted = false;
        b.dirty = false;
    }
}

RegistryBatch::~RegistryBatch() {
    if (!done_) {
        BatchState &b = batch();
        b.aborted = true;
        if (--b.depth == 0) {
            b.store = Store();
            b.dirty = false;
            b.lock.reset();
        }
    }
}

bool RegistryBatch::commit() {
    if (done_)
        return false;
    done_ = true;
    BatchState &b = batch();
    if (--b.depth > 0)
        return !b.aborted;
    bool ok = !b.aborted && b.lock->locked();
    if (ok && b.dirty)
        ok = saveFile(b.store);
    b.lock.reset();
    b.store = Store();
    b.dirty = false;
    b.aborted = false;
    return ok;
}
