#include "platform/SystemInfo.h"

#include <QLocale>
#include <QOperatingSystemVersion>
#include <QSysInfo>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

QString SysUserName() {
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString SysComputerName() { return QSysInfo::machineHostName(); }

QString SysLanguageName() { return QLocale::languageToString(QLocale::system().language()); }

QString SysOsName() { return QSysInfo::prettyProductName(); }

namespace {
int versionPart(int index) {
    const QStringList parts = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    if (index >= parts.size())
        return 0;
    QString digits;
    for (const QChar c : parts[index]) {
        if (!c.isDigit())
            break;
        digits += c;
    }
    return digits.toInt();
}
} // namespace

int SysOsMajorVersion() { return versionPart(0); }

int SysOsMinorVersion() { return versionPart(1); }

QString SysKernelVersion() { return QSysInfo::kernelVersion(); }

QString SysNewGuid() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }
