// The per-table data-comparison settings file.

#include "datacompare/TableCompSettings.h"

#include "state/Globals.h"
#include "util/cInifile.h"
#include "util/modIniFile.h"

namespace {

const char *const kSortKeyNames[3] = {"PrimarySortKey", "SecondarySortKey", "TertiarySortKey"};
const char *const kCompKeyNames[3] = {"CompKey", "SecondaryCompKey", "TertiaryCompKey"};

} // namespace

QString TableCompSection(bool source, const QString &database, const QString &table) {
    return gudtCurServer[source ? 0 : 1].strName + QLatin1Char('.') + database + QLatin1Char('.') + table;
}

TableCompSettings LoadTableCompSettings(bool source, const QString &database, const QString &table) {
    const QString section = TableCompSection(source, database, table);
    TableCompSettings s;
    for (int k = 0; k < 3; ++k) {
        s.sortKeys[k] = INIGetSettingString(section, QLatin1String(kSortKeyNames[k]), gstrTablesCompsIni);
        s.compKeys[k] = INIGetSettingString(section, QLatin1String(kCompKeyNames[k]), gstrTablesCompsIni);
    }
    s.startRecord = INIGetSettingInteger(section, QStringLiteral("OffsetStartRec"), gstrTablesCompsIni);
    s.method = INIGetSettingInteger(section, QStringLiteral("CompMethod"), gstrTablesCompsIni);
    return s;
}

void SaveTableCompSettings(bool source, const QString &database, const QString &table,
                           const TableCompSettings &settings) {
    const QString section = TableCompSection(source, database, table);
    QString sortKeys[3];
    for (int k = 0; k < 3 && !settings.sortKeys[k].isEmpty(); ++k)
        sortKeys[k] = settings.sortKeys[k];
    for (int k = 0; k < 3; ++k)
        INIWriteSetting(section, QLatin1String(kSortKeyNames[k]), sortKeys[k], gstrTablesCompsIni);
    INIWriteSetting(section, QStringLiteral("OffsetStartRec"), QString::number(settings.startRecord),
                    gstrTablesCompsIni);
    INIWriteSetting(section, QStringLiteral("DbType"), QStringLiteral("SQL Server"), gstrTablesCompsIni);
    INIWriteSetting(section, QStringLiteral("CompMethod"), QString::number(settings.method), gstrTablesCompsIni);
    for (int k = 0; k < 3; ++k)
        INIWriteSetting(section, QLatin1String(kCompKeyNames[k]), settings.compKeys[k], gstrTablesCompsIni);
    if (source) {
        cInifile ini;
        ini.setPath(gstrTablesCompsIni);
        ini.setSection(section);
        ini.setKey(QStringLiteral("IgnoreColumn"));
        ini.DeleteKey();
    }
}

QString GetCompMethodName(int method) {
    switch (method) {
    case 0:
        return QStringLiteral("Record by Record");
    case 1:
        return QStringLiteral("Primary Key");
    default:
        return QStringLiteral("N/A");
    }
}
