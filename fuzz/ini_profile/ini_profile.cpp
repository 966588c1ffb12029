// Fuzz target: the ini (private profile) reader and writer on any file, with one change.
// Properties: a refused change leaves the file byte for byte as it was; a written value reads
// back as written; every other section and key reads as before.

#include "FuzzSupport.h"
#include "platform/PrivateProfile.h"

#include <QFile>
#include <QMap>

namespace {

constexpr int kBig = 1 << 20; // a buffer no value of a fuzz input fills

QString iniPath() { return qblfuzz::ScratchFolder() + QStringLiteral("/test.ini"); }

QStringList list(const std::optional<QString> &section) {
    QString out;
    GetPrivateProfileString(section, std::nullopt, QString(), out, kBig, iniPath());
    return out.split(QChar(0), Qt::SkipEmptyParts);
}

QString value(const QString &section, const QString &key) {
    QString out;
    GetPrivateProfileString(section, key, QStringLiteral("\x01missing"), out, kBig, iniPath());
    return out;
}

QByteArray fileBytes() {
    QFile f(iniPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString trimmed(const QString &s) {
    int a = 0, b = int(s.size());
    while (a < b && (s[a] == QLatin1Char(' ') || s[a] == QLatin1Char('\t')))
        ++a;
    while (b > a && (s[b - 1] == QLatin1Char(' ') || s[b - 1] == QLatin1Char('\t')))
        --b;
    return s.mid(a, b - a);
}

QString cutAtNul(const QString &s) { return s.left(s.indexOf(QChar(0)) < 0 ? s.size() : s.indexOf(QChar(0))); }

// A name as the reader takes it: up to a null, without blanks and tabs around it, in one case.
QString normalName(const QString &s) { return trimmed(cutAtNul(s)).toCaseFolded(); }

// Section and key names as the reader takes them -> value. (The lists are null-separated, so a
// name with a null in the file comes in pieces; each piece is looked up as a name of its own.)
QMap<QString, QString> snapshot() {
    QMap<QString, QString> s;
    for (const QString &section : list(std::nullopt))
        for (const QString &key : list(section))
            s.insert(normalName(section) + QChar(0) + normalName(key), value(section, key));
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qblfuzz::Input in(data, size);
    const int op = in.byte() % 3; // write a value, remove a key, remove a section
    const QString section = in.text(20);
    const QString key = in.text(20);
    const QString text = in.text(40);
    {
        QFile f(iniPath());
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray file = in.rest();
        FUZZ_CHECK(f.write(file) == file.size());
    }
    const QByteArray before = fileBytes();
    const QMap<QString, QString> was = snapshot();
    const std::optional<QString> k = op == 2 ? std::nullopt : std::optional<QString>(key);
    const std::optional<QString> v = op == 0 ? std::optional<QString>(text) : std::nullopt;
    if (!WritePrivateProfileString(section, k, v, iniPath())) {
        FUZZ_CHECK(fileBytes() == before);
        return 0;
    }
    const QString sec = normalName(section);
    const QString target = sec + QChar(0) + normalName(key);
    const QMap<QString, QString> now = snapshot();
    for (auto it = was.cbegin(); it != was.cend(); ++it) {
        const bool touched = op == 2 ? it.key().startsWith(sec + QChar(0)) : it.key() == target;
        if (!touched)
            FUZZ_CHECK(now.value(it.key(), QStringLiteral("\x01gone")) == it.value());
    }
    if (op == 0)
        FUZZ_CHECK(value(section, key) == cutAtNul(text));
    return 0;
}
