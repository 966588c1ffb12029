#include "util/modIniFile.h"

#include "platform/AppError.h"
#include "platform/PrivateProfile.h"
#include "platform/RegularFileOpen.h"

namespace {
// The refusal of a read, if the caller asks for it, in words that name the file.
void nameRefusal(QString *refusal, const QString &sIniFile) {
    if (refusal && !refusal->isEmpty())
        *refusal = CannotReadText(sIniFile, *refusal);
}
} // namespace

qint32 INIGetSettingInteger(const QString &sSection, const QString &sKey, const QString &sIniFile, QString *refusal) {
    try {
        const qint32 value = GetPrivateProfileInt(sSection, sKey, 0, sIniFile, refusal);
        nameRefusal(refusal, sIniFile);
        return value;
    } catch (const std::exception &e) {
        ShowHelperError(QStringLiteral("INIGetSettingInteger"), e);
        return 0;
    }
}

QString INIGetSettingString(const QString &sSection, const QString &sKey, const QString &sIniFile, QString *refusal) {
    try {
        QString out;
        GetPrivateProfileString(sSection, sKey, QString(), out, 256, sIniFile, refusal);
        nameRefusal(refusal, sIniFile);
        return out;
    } catch (const std::exception &e) {
        ShowHelperError(QStringLiteral("INIGetSettingString"), e);
        return QString();
    }
}

bool INIWriteSetting(const QString &sSection, const QString &sKey, const QString &sValue, const QString &sIniFile) {
    try {
        // The text passes as a C string: it ends at its first null character.
        const qsizetype nul = sValue.indexOf(QChar(0));
        return WritePrivateProfileString(sSection, sKey, nul < 0 ? sValue : sValue.left(nul), sIniFile);
    } catch (const std::exception &e) {
        ShowHelperError(QStringLiteral("INIWriteSetting"), e);
        return false;
    }
}
