/*
 * Reads and writes one key, one section or the section list of the INI file m_sPath through the
 * private-profile helpers, using the section and key set on the object. Reads remember in
 * m_sReadRefusal why the file was refused. Writes record 1 for success or 0 in m_lLastReturnCode.
 * The Enumerate methods turn the NUL-separated lists from those reads into lists whose first
 * element is at index 1.
 */
#include "util/cInifile.h"

#include "platform/AppError.h"
#include "platform/PrivateProfile.h"
#include "platform/RegularFileOpen.h"
#include "util/modNumbers.h"

namespace {
void splitList(const QString &list, QStringList &out, qint32 &count) {
    out.clear();
    count = 0;
    qsizetype start = 0;
    // "a\0b\0\0" gives ["", "a", "b"] with count 2. Empty pieces are skipped and text after the
    // last NUL is not taken. A list with no pieces gives an empty list and 0.
    for (qsizetype nul = list.indexOf(QChar(0)); nul >= 0; nul = list.indexOf(QChar(0), start)) {
        const QString piece = list.mid(start, nul - start);
        if (!piece.isEmpty()) {
            if (out.isEmpty())
                out << QString(); // element 0 is unused
            out << piece;
            ++count;
        }
        start = nul + 1;
    }
}

} // namespace

QString cInifile::Read(const std::optional<QString> &section, const std::optional<QString> &key, int bufferSize) const {
    QString out, refusal;
    GetPrivateProfileString(section, key, m_sDefault, out, bufferSize, m_sPath, &refusal);
    // The refusal is kept in words naming the file, and each read that is not refused clears it.
    m_sReadRefusal = refusal.isEmpty() ? QString() : CannotReadText(m_sPath, refusal);
    return out;
}

// One value is read with a buffer of 255 characters; a section or the section list is read with
// 8192.
QString cInifile::Value() const { return Read(m_sSection, m_sKey, 255); }

void cInifile::setValue(const QString &sValue) {
    QString v = sValue;
    v.remove(QChar(0));
    m_lLastReturnCode = WritePrivateProfileString(m_sSection, m_sKey, v, m_sPath) ? 1 : 0;
}

void cInifile::DeleteKey() {
    // No value with a key deletes that key; no key at all, in DeleteSection, deletes the whole
    // section.
    m_lLastReturnCode = WritePrivateProfileString(m_sSection, m_sKey, std::nullopt, m_sPath) ? 1 : 0;
}

void cInifile::DeleteSection() {
    m_lLastReturnCode = WritePrivateProfileString(m_sSection, std::nullopt, std::nullopt, m_sPath) ? 1 : 0;
}

QString cInifile::INISection() const { return Read(m_sSection, std::nullopt, 8192); }

void cInifile::setINISection(const QString &sSection) {
    QString text = sSection;
    // Line breaks become NUL separators, and the section is emptied before the entries are
    // written. Setting "a=1\r\nb=2" writes keys a and b, and any entry without "=" is skipped.
    text.replace(QLatin1String("\r\n"), QString(QChar(0))).replace(QLatin1Char('\n'), QChar(0));
    bool ok = WritePrivateProfileString(m_sSection, std::nullopt, std::nullopt, m_sPath);
    const QStringList entries = text.split(QChar(0), Qt::SkipEmptyParts);
    for (const QString &e : entries) {
        const qsizetype eq = e.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Every entry is still written after a failure, but ok stays false once any write has
        // failed.
        ok = WritePrivateProfileString(m_sSection, e.left(eq), e.mid(eq + 1), m_sPath) && ok;
    }
    m_lLastReturnCode = ok ? 1 : 0;
}

QString cInifile::Sections() const { return Read(std::nullopt, std::nullopt, 8192); }

void cInifile::EnumerateCurrentSection(QStringList &sKey, qint32 &iCount) const {
    splitList(INISection(), sKey, iCount);
}

void cInifile::EnumerateAllSections(QStringList &sSections, qint32 &iCount) const {
    splitList(Sections(), sSections, iCount);
}

qint32 cInifile::CLngDefault(const QString &sString, qint32 lDefault) {
    try {
        // A text that StrictLong refuses, whether by an empty answer or by throwing AppError,
        // gives lDefault.
        const std::optional<qint32> v = StrictLong(sString);
        return v ? *v : lDefault;
    } catch (const AppError &) {
        return lDefault;
    }
}
