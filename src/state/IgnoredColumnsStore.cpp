#include "state/IgnoredColumnsStore.h"

#include "platform/MsgBox.h"
#include "state/Globals.h"
#include "util/cInifile.h"

namespace {

// The key names of the current section, in file order (0-based).
QStringList KeysOf(const cInifile &ini) {
    QStringList keys;
    qint32 n = 0;
    ini.EnumerateCurrentSection(keys, n);
    return n > 0 ? keys.mid(1, n) : QStringList();
}

} // namespace

QString GetIgnoredColsIniPath(int mode) {
    switch (mode) {
    case icmDataComparison:
        return gstrIgnoredColsDataIni;
    case icmStructureComparison:
        return gstrIgnoredColsStructIni;
    case icmDataAnalysis:
        return gstrIgnoredColsDataAnalysisIni;
    default:
        return QString();
    }
}

QString GetIgnoreSectionName(const QString &tableFullName) { return tableFullName; }

int ReadIgnoredColumns(int &mode, const QString &tableFullName, QStringList &columns) {
    columns.clear();
    const QString path = GetIgnoredColsIniPath(mode);
    if (path.isEmpty())
        return 0;
    cInifile ini;
    ini.setPath(path);
    ini.setSection(GetIgnoreSectionName(tableFullName));
    const QStringList keys = KeysOf(ini);
    for (const QString &key : keys) {
        ini.setKey(key);
        columns.append(ini.Value());
    }
    return int(columns.size());
}

void SaveIgnoredColumns(int mode, const QString &tableFullName, const QStringList &columns, int count) {
    const QString path = GetIgnoredColsIniPath(mode);
    if (path.isEmpty())
        return;
    cInifile ini;
    ini.setPath(path);
    ini.setSection(GetIgnoreSectionName(tableFullName));
    ini.DeleteSection();
    if (!ini.Success())
        MsgBox(QStringLiteral("Saving list of ignored columns - delete section failed."), vbInformation);
    for (int i = 0; i < count && i < columns.size(); ++i) {
        ini.setKey(QString::number(i));
        ini.setValue(columns.at(i));
    }
}

int ReadAllIgnoredColumns(int mode, QString &listText, QVector<tIgnoredColumn> &entries) {
    listText.clear();
    entries.clear();
    const QString path = GetIgnoredColsIniPath(mode);
    if (path.isEmpty())
        return 0;
    cInifile ini;
    ini.setPath(path);
    QStringList sections;
    qint32 sectionCount = 0;
    ini.EnumerateAllSections(sections, sectionCount);
    for (int s = 1; s <= sectionCount; ++s) {
        tIgnoredColumn base;
        SplitIgnoreSectionName(sections.at(s), base.strPart1, base.strPart2, base.strPart3);
        ini.setSection(sections.at(s));
        const QStringList keys = KeysOf(ini);
        for (const QString &key : keys) {
            ini.setKey(key);
            tIgnoredColumn entry = base;
            entry.strColumnName = ini.Value();
            listText += entry.strPart1 + QStringLiteral(", ") + entry.strPart2 + QStringLiteral(", ") + entry.strPart3 +
                        QStringLiteral(", ") + entry.strColumnName + QStringLiteral("\r\n");
            entries.append(entry);
        }
    }
    return int(entries.size());
}

void SplitIgnoreSectionName(const QString &sectionName, QString &part1, QString &part2, QString &part3) {
    const QStringList parts = sectionName.split(u'.');
    part1 = parts.value(0);
    part2 = parts.value(1);
    part3 = parts.value(2);
}

bool IsInArray(const QStringList &names, const QString &text) {
    const QString wanted = text.toLower();
    for (const QString &n : names)
        if (n.toLower() == wanted)
            return true;
    return false;
}
