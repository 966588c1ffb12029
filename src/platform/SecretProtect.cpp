#include "platform/SecretProtect.h"

#include "platform/RegularFileOpen.h"
#include "platform/SafeFile.h"
#include "platform/UserFolders.h"

#include <QByteArray>

#include <sodium.h>

namespace {

bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The key file; a link in its place is never followed, for writes (the key and its lock) as for
// reads.
QString keyPath() {
    const QString path = ConfigFolder() + QStringLiteral("/key");
    RefuseLinkAt(path);
    return path;
}

// What is at the key file's place.
struct KeyRead {
    std::optional<QByteArray> key; // the key, when the file holds one
    bool missing = false;          // there is nothing at the path
    QString refusal;               // why a file that is there gives no key, naming it
};

// Only a regular file of its own is read (a link, a FIFO or a device in its place is refused at
// once, never followed or waited on), and it must hold a key.
KeyRead readKey(const QString &path) {
    const RegularFileRead read = ReadRegularFile(path, 4096);
    KeyRead k;
    k.missing = read.missing;
    if (read.missing)
        return k;
    if (!read.bytes)
        k.refusal = CannotReadText(path, read.error);
    else if (read.bytes->size() != int(crypto_secretbox_KEYBYTES))
        k.refusal = CannotReadText(path, QStringLiteral("it holds %1 bytes, not a key of %2")
                                             .arg(read.bytes->size())
                                             .arg(int(crypto_secretbox_KEYBYTES)));
    else
        k.key = read.bytes;
    return k;
}

KeyRead keyFailure(const QString &why) {
    qWarning("Quorbel: the key that protects stored passwords is not usable: %s", qPrintable(why));
    KeyRead k;
    k.refusal = why;
    return k;
}

// Makes the key while holding the key file's lock, so that two programs starting at once agree on
// one key. The key is used only once it reads back from the disk as written.
KeyRead createKey(const QString &path) {
    const SettingsFileLock lock(path);
    if (!lock.locked())
        return keyFailure(lock.error());
    const KeyRead there = readKey(path); // made by another program while we waited
    if (!there.missing)
        return there.key ? there : keyFailure(there.refusal);
    QByteArray key(int(crypto_secretbox_KEYBYTES), '\0');
    randombytes_buf(key.data(), size_t(key.size()));
    const FileWriteResult written = WriteFileSafely(path, key, true);
    if (!written.ok)
        return keyFailure(written.error);
    if (readKey(path).key != key)
        return keyFailure(QStringLiteral("%1 does not read back as written").arg(path));
    KeyRead made;
    made.key = key;
    return made;
}

// The user's key; made and stored (mode 0600) on first use when `create` is set. An existing
// key file that gives no key (of the wrong size, or no regular file of its own) is never replaced:
// it may protect values we cannot see here.
KeyRead loadKey(bool create) {
    if (!sodiumReady())
        return KeyRead{};
    const QString path = keyPath();
    const KeyRead there = readKey(path);
    if (!create || there.key)
        return there;
    return there.missing ? createKey(path) : keyFailure(there.refusal);
}

} // namespace

QString ProtectSecret(const QString &plain) {
    if (plain.isEmpty())
        return QString();
    const KeyRead read = loadKey(true);
    if (!read.key)
        return QString();
    const std::optional<QByteArray> &key = read.key;
    const QByteArray message = plain.toUtf8();
    QByteArray nonce(int(crypto_secretbox_NONCEBYTES), '\0');
    randombytes_buf(nonce.data(), size_t(nonce.size()));
    QByteArray cipher(int(crypto_secretbox_MACBYTES) + message.size(), '\0');
    crypto_secretbox_easy(
        reinterpret_cast<unsigned char *>(cipher.data()), reinterpret_cast<const unsigned char *>(message.constData()),
        static_cast<unsigned long long>(message.size()), reinterpret_cast<const unsigned char *>(nonce.constData()),
        reinterpret_cast<const unsigned char *>(key->constData()));
    return QLatin1String(kProtectedPrefix) + QString::fromLatin1((nonce + cipher).toBase64());
}

bool IsProtectedSecret(const QString &stored) { return stored.startsWith(QLatin1String(kProtectedPrefix)); }

bool UnprotectSecret(const QString &stored, QString &plain, QString *keyRefusal) {
    plain.clear();
    if (keyRefusal)
        keyRefusal->clear();
    if (!IsProtectedSecret(stored)) {
        plain = stored;
        return true;
    }
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(int(strlen(kProtectedPrefix))).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QByteArray blob = *decoded;
    const int nonceSize = int(crypto_secretbox_NONCEBYTES);
    const int macSize = int(crypto_secretbox_MACBYTES);
    if (blob.size() < nonceSize + macSize)
        return false;
    const KeyRead read = loadKey(false);
    if (!read.key) {
        if (keyRefusal)
            *keyRefusal = read.refusal;
        return false;
    }
    const std::optional<QByteArray> &key = read.key;
    const QByteArray cipher = blob.mid(nonceSize);
    QByteArray message(cipher.size() - macSize, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()),
                                   reinterpret_cast<const unsigned char *>(cipher.constData()),
                                   static_cast<unsigned long long>(cipher.size()),
                                   reinterpret_cast<const unsigned char *>(blob.constData()),
                                   reinterpret_cast<const unsigned char *>(key->constData())) != 0)
        return false;
    plain = QString::fromUtf8(message);
    return true;
}
