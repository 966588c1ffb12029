// The per-table data-comparison settings file.

#include "datacompare/TableCompSettings.h"

#include "db/ObjectTypes.h"
#include "db/SchemaLookups.h"
#include "schemacompare/CompareAllCatalog.h"
#include "state/Globals.h"
#include "state/IgnoredColumnsStore.h"
#include "util/cInifile.h"
#include "util/modIniFile.h"

namespace {

const char *const kSortKeyNames[3] = {"PrimarySortKey", "SecondarySortKey", "TertiarySortKey"};
const char *const kCompKeyNames[3] = {"CompKey", "SecondaryCompKey", "TertiaryCompKey"};

} // namespace

QString TableSectionNames::ReadIn(const QString &iniPath) const {
    if (!StoredSectionName(iniPath, name).isEmpty())
        return name;
    for (const QString &other : older)
        if (!StoredSectionName(iniPath, other).isEmpty())
            return other;
    return name;
}

TableSectionNames TableSections(tServer &server, const QString &database, const QString &table, int tableId) {
    const QString prefix = server.strName + QLatin1Char('.') + database + QLatin1Char('.');
    TableSectionNames names;
    names.name = prefix + table;
    if (ServerMajorVersion(server) < 9)
        return names;
    // A lookup that failed leaves the sections unknown: another table's settings (its keys, its
    // ignored columns) must not stand in for this table's.
    const QString unread = QStringLiteral("the schema of table '") + table + QStringLiteral("' could not be read");
    QString schema;
    {
        QuietErrors quiet;
        bool ok = true;
        if (tableId >= 1)
            ok = Db_GetObjSchemaById(server, otTable, database, tableId, schema);
        else
            schema = GetSchemaForObject(server, database, table, otTable, &ok);
        if (!ok) {
            names.unread = unread;
            return names;
        }
    }
    QString bare = table;
    if (schema.isEmpty() && tableId < 1 && table.contains(QLatin1Char('.')))
        schema = table.section(QLatin1Char('.'), 0, 0); // a listed "schema.table"
    if (schema.isEmpty())
        return names;
    if (table.startsWith(schema + QLatin1Char('.'), Qt::CaseInsensitive))
        bare = table.mid(schema.size() + 1);
    names.name = prefix + schema + QLatin1Char('.') + bare;
    // The plain name was shared by every schema's table of that name: it is the table's own only
    // where no other schema holds a namesake.
    bool namesake = false;
    {
        QuietErrors quiet;
        bool ok = true;
        namesake = CountTablesNamed(server, database, bare, &ok) > 1;
        if (!ok) {
            names.unread = unread;
            return names;
        }
    }
    for (const QString &old : {prefix + table, prefix + bare})
        if (old.compare(names.name, Qt::CaseInsensitive) != 0 && !names.older.contains(old) &&
            !(namesake && old.compare(prefix + bare, Qt::CaseInsensitive) == 0))
            names.older << old;
    return names;
}

TableSectionNames TableSections(bool source, const QString &database, const QString &table, int tableId) {
    return TableSections(gudtCurServer[source ? 0 : 1], database, table, tableId);
}

TableCompSettings LoadTableCompSettings(const TableSectionNames &sections) {
    const QString name = sections.ReadIn(gstrTablesCompsIni);
    QString section = StoredSectionName(gstrTablesCompsIni, name);
    if (section.isEmpty())
        section = StorableSectionName(name);
    TableCompSettings s;
    // Every read says whether the file could be read: the first refusal stands for all of them.
    QString refusal;
    const auto note = [&s, &refusal] {
        if (s.unread.isEmpty())
            s.unread = refusal;
    };
    for (int k = 0; k < 3; ++k) {
        s.sortKeys[k] = INIGetSettingString(section, QLatin1String(kSortKeyNames[k]), gstrTablesCompsIni, &refusal);
        note();
        s.compKeys[k] = INIGetSettingString(section, QLatin1String(kCompKeyNames[k]), gstrTablesCompsIni, &refusal);
        note();
    }
    s.startRecord = INIGetSettingInteger(section, QStringLiteral("OffsetStartRec"), gstrTablesCompsIni, &refusal);
    note();
    s.method = INIGetSettingInteger(section, QStringLiteral("CompMethod"), gstrTablesCompsIni, &refusal);
    note();
    if (!s.unread.isEmpty()) {
        const QString unread = s.unread;
        s = TableCompSettings{};
        s.unread = unread;
    }
    return s;
}

TableCompSettings LoadTableCompSettings(bool source, const QString &database, const QString &table) {
    return LoadTableCompSettings(TableSections(source, database, table));
}

void SaveTableCompSettings(bool source, const TableSectionNames &sections, const TableCompSettings &settings) {
    const QString section = StorableSectionName(sections.name);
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

void SaveTableCompSettings(bool source, const QString &database, const QString &table,
                           const TableCompSettings &settings) {
    SaveTableCompSettings(source, TableSections(source, database, table), settings);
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
