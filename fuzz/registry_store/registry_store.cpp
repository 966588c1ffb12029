// Fuzz target: the settings store's reader and writer on any file, with one change.
// Properties: a refused change leaves the file byte for byte as it was; an accepted change reads
// back, and every other key and value reads as before.

#include "FuzzSupport.h"
#include "platform/RegistryStore.h"

#include <QFile>
#include <QMap>

namespace {

using Snapshot = QMap<QString, RegValue>; // "key path\nvalue name" (case-folded) -> value; keys as "key\n"

void collect(const QString &key, Snapshot &out, int depth) {
    if (depth > 64)
        return;
    out.insert(key.toCaseFolded() + QLatin1Char('\n'), RegValue());
    for (const QString &name : RegValueNames(key)) {
        const std::optional<RegValue> v = RegReadValue(key, name);
        FUZZ_CHECK(v.has_value());
        out.insert(key.toCaseFolded() + QLatin1Char('\n') + name.toCaseFolded(), *v);
    }
    for (const QString &sub : RegSubKeyNames(key))
        collect(key.isEmpty() ? sub : key + QLatin1Char('\\') + sub, out, depth + 1);
}

Snapshot snapshot() {
    Snapshot s;
    collect(QString(), s, 0);
    return s;
}

QByteArray fileBytes() {
    QFile f(RegistryFilePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

RegValue makeValue(qblfuzz::Input &in) {
    switch (in.byte() % 4) {
    case 0:
        return RegValue::Text(in.text(40), kRegSz);
    case 1:
        return RegValue::Text(in.text(40), kRegExpandSz);
    case 2: {
        const QByteArray b = in.bytes(4).leftJustified(4, '\0');
        return RegValue::Dword(quint32(quint8(b[0])) | quint32(quint8(b[1])) << 8 | quint32(quint8(b[2])) << 16 |
                               quint32(quint8(b[3])) << 24);
    }
    default: {
        // Raw data of any type but text; a number of another size than 4 bytes.
        int type = in.byte();
        if (type == kRegSz || type == kRegExpandSz)
            type = kRegBinary;
        QByteArray b = in.bytes(16);
        if (type == kRegDword && b.size() == 4)
            b.chop(1);
        return RegValue::Raw(type, b);
    }
    }
}

// Whether the snapshot lists a key path (case-folded), or one below it.
bool under(const QString &entry, const QString &keyFolded) {
    return entry.startsWith(keyFolded + QLatin1Char('\n')) || entry.startsWith(keyFolded + QLatin1Char('\\'));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qputenv("QBL_REGISTRY_FILE", (qblfuzz::ScratchFolder() + QStringLiteral("/registry.reg")).toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qblfuzz::Input in(data, size);
    const int op = in.byte() % 4;
    const QString key = in.text(30);
    const QString name = in.text(20);
    const RegValue value = makeValue(in);
    {
        QFile f(RegistryFilePath());
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray file = in.rest();
        FUZZ_CHECK(f.write(file) == file.size());
    }
    const QByteArray before = fileBytes();
    const Snapshot was = snapshot();
    bool ok = false;
    switch (op) {
    case 0:
        ok = RegWriteValue(key, name, value);
        break;
    case 1:
        ok = RegDeleteValue(key, name);
        break;
    case 2:
        ok = RegCreateKey(key);
        break;
    default:
        ok = RegDeleteTree(key);
        break;
    }
    if (!ok) {
        FUZZ_CHECK(fileBytes() == before);
        return 0;
    }
    const Snapshot now = snapshot();
    // The key as the store addresses it: blanks around each part and empty parts dropped.
    QStringList parts;
    for (const QString &p : key.split(QLatin1Char('\\')))
        if (!p.trimmed().isEmpty())
            parts << p.trimmed();
    const QString keyFolded = parts.join(QLatin1Char('\\')).toCaseFolded();
    const QString target = keyFolded + QLatin1Char('\n') + name.toCaseFolded();
    for (auto it = was.cbegin(); it != was.cend(); ++it) {
        if (it.key() == target || (op == 3 && under(it.key(), keyFolded)))
            continue;
        FUZZ_CHECK(now.contains(it.key()) && now.value(it.key()) == it.value());
    }
    if (op == 0) {
        const std::optional<RegValue> read = RegReadValue(key, name);
        FUZZ_CHECK(read.has_value() && *read == value);
    }
    if (op == 1)
        FUZZ_CHECK(!RegReadValue(key, name).has_value());
    if (op == 3)
        FUZZ_CHECK(!RegKeyExists(key));
    return 0;
}
