// Fuzz target: the ini document (ProfileDocument) on any text, with a few changes in a row, in
// memory. Properties: what the document writes reads back the same (section names, which of them
// repeat an earlier name, every key's value), before and after each change; a refused change
// changes nothing; a change leaves every section of another name as it was, in order; a written
// value reads back as written.

#include "FuzzSupport.h"
#include "platform/PrivateProfile.h"

#include <QList>
#include <QRegularExpression>

#include <tuple>

namespace {

// One key's value in one section: the section's name, whether it repeats an earlier one, the
// key, the value ("\x01none" when the section has no such key).
using Entry = std::tuple<QString, bool, QString, QString>;

QString cutAtNul(const QString &s) { return s.left(s.indexOf(QChar(0)) < 0 ? s.size() : s.indexOf(QChar(0))); }

bool sameName(const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

// The names before "=" on the lines of the file's text, read either way (UTF-8 or Latin-1): every
// key a section may hold, and more.
QStringList candidateKeys(const QByteArray &bytes) {
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList keys;
    for (const QString &text : {QString::fromUtf8(bytes), QString::fromLatin1(bytes)})
        for (const QString &line : text.split(lineEnd)) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0)
                keys << line.left(eq);
        }
    keys.removeDuplicates();
    return keys;
}

QList<Entry> snapshot(const ProfileDocument &doc, const QStringList &keys) {
    QList<Entry> all;
    for (qsizetype place = 0; place < doc.SectionCount(); ++place) {
        const QString name = doc.SectionName(place);
        all.append({name, doc.RepeatsName(place), QString(), QString()});
        for (const QString &key : keys)
            all.append({name, doc.RepeatsName(place), key, doc.ValueAt(place, key).value_or(QStringLiteral("\x01none"))});
    }
    return all;
}

// The entries of sections not called `section`.
QList<Entry> others(const QList<Entry> &all, const QString &section) {
    QList<Entry> rest;
    for (const Entry &e : all)
        if (!sameName(std::get<0>(e), section))
            rest.append(e);
    return rest;
}

// The document read back from what it writes holds what it holds.
void checkRoundTrip(const ProfileDocument &doc, const QStringList &keys) {
    const ProfileDocument back = ProfileDocument::FromBytes(doc.Bytes());
    FUZZ_CHECK(back.SectionNames() == doc.SectionNames());
    FUZZ_CHECK(snapshot(back, keys) == snapshot(doc, keys));
}

QString trimmedName(const QString &s) {
    const QString cut = cutAtNul(s);
    qsizetype a = 0, b = cut.size();
    while (a < b && (cut[a] == QLatin1Char(' ') || cut[a] == QLatin1Char('\t')))
        ++a;
    while (b > a && (cut[b - 1] == QLatin1Char(' ') || cut[b - 1] == QLatin1Char('\t')))
        --b;
    return cut.mid(a, b - a);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qblfuzz::Input in(data, size);
    struct Change {
        bool remove;
        QString section, key, value;
    };
    QList<Change> changes;
    for (int n = in.byte() % 4; n > 0; --n) {
        const bool remove = in.byte() % 3 == 0;
        const QString section = in.text(16);
        const QString key = in.text(16);
        changes.append({remove, section, key, in.text(24)});
    }
    const QByteArray file = in.rest();
    ProfileDocument doc = ProfileDocument::FromBytes(file);
    QStringList keys = candidateKeys(file);
    for (const Change &c : changes)
        keys << c.key << trimmedName(c.key);
    checkRoundTrip(doc, keys);

    for (const Change &c : changes) {
        const QList<Entry> before = snapshot(doc, keys);
        const bool changed = c.remove ? doc.RemoveSection(c.section) : doc.SetValues(c.section, {{c.key, c.value}});
        if (!changed) {
            FUZZ_CHECK(snapshot(doc, keys) == before);
            continue;
        }
        const QString section = trimmedName(c.section);
        FUZZ_CHECK(others(snapshot(doc, keys), section) == others(before, section));
        if (c.remove)
            FUZZ_CHECK(!doc.HasSection(c.section));
        else
            FUZZ_CHECK(doc.Value(c.section, c.key) == cutAtNul(c.value));
        checkRoundTrip(doc, keys);
    }
    return 0;
}
