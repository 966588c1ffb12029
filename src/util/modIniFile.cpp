#include "util/modIniFile.h"

#include "platform/AppError.h"
#include "platform/PrivateProfile.h"

qint32 INIGetSettingInteger(const QString &sSection, const QString &sKey, const QString &sIniFile) {
    try {
        return GetPrivateProfileInt(sSection, sKey, 0, sIniFile);
    } catch (const std::exception &e) {
        ShowHelperError(QStringLiteral("INIGetSettingInteger"), e);
        return 0;
    }
}

QString INIGetSettingString(const QString &sSection, const QString &sKey, const QString &sIniFile) {
    try {
        QString out;
        GetPrivateProfileString(sSection, sKey, QString(), out, 256, sIniFile);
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
