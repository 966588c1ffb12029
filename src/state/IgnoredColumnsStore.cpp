#include "state/IgnoredColumnsStore.h"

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

QString GetIgnoreSectionName(const QString &tableFullName) { return StorableSectionName(tableFullName); }

QString StorableSectionName(const QString &name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        switch (c.unicode()) {
        case u'%':
            out += QStringLiteral("%25");
            break;
        case u']':
            out += QStringLiteral("%5D");
            break;
        case u'\r':
            out += QStringLiteral("%0D");
            break;
        case u'\n':
            out += QStringLiteral("%0A");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString SectionNameOf(const QString &section) {
    const auto hex = [](QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); };
    QString out;
    out.reserve(section.size());
    for (qsizetype i = 0; i < section.size(); ++i) {
        if (section[i] == u'%' && i + 2 < section.size() && hex(section[i + 1]) && hex(section[i + 2])) {
            out += QChar(section.mid(i + 1, 2).toUShort(nullptr, 16));
            i += 2;
        } else {
            out += section[i];
        }
    }
    return out;
}

QString StoredSectionName(const QString &iniPath, const QString &name) {
    cInifile ini;
    ini.setPath(iniPath);
    const QString storable = StorableSectionName(name);
    ini.setSection(storable);
    if (!KeysOf(ini).isEmpty())
        return storable;
    if (storable == name)
        return QString();
    ini.setSection(name);
    return KeysOf(ini).isEmpty() ? QString() : name;
}

IgnoredColumnsRead ReadIgnoredColumnList(int mode, const QString &tableFullName) {
    IgnoredColumnsRead read;
    const QString path = GetIgnoredColsIniPath(mode);
    if (path.isEmpty())
        return read;
    cInifile ini;
    ini.setPath(path);
    ini.setSection(GetIgnoreSectionName(tableFullName));
    QStringList keys = KeysOf(ini);
    if (keys.isEmpty() && ini.ReadRefusal().isEmpty() && GetIgnoreSectionName(tableFullName) != tableFullName) {
        ini.setSection(tableFullName); // stored by an earlier version under the name itself
        keys = KeysOf(ini);
    }
    for (const QString &key : keys) {
        if (!ini.ReadRefusal().isEmpty())
            break;
        ini.setKey(key);
        read.columns.append(ini.Value());
    }
    read.unread = ini.ReadRefusal();
    if (!read.unread.isEmpty())
        read.columns.clear();
    return read;
}

int ReadIgnoredColumns(int &mode, const QString &tableFullName, QStringList &columns) {
    columns = ReadIgnoredColumnList(mode, tableFullName).columns;
    return int(columns.size());
}

bool SaveIgnoredColumns(int mode, const QString &tableFullName, const QStringList &columns, int count) {
    const QString path = GetIgnoredColsIniPath(mode);
    if (path.isEmpty())
        return true;
    cInifile ini;
    ini.setPath(path);
    const QString section = GetIgnoreSectionName(tableFullName);
    // A list an earlier version kept under the name itself (one with "%") goes as well, so that a
    // removed list does not come back from there.
    const bool rawStorable =
        StorableSectionName(QString(tableFullName).remove(u'%')) == QString(tableFullName).remove(u'%');
    if (section != tableFullName && rawStorable) {
        ini.setSection(tableFullName);
        ini.DeleteSection();
    }
    ini.setSection(section);
    ini.DeleteSection();
    const bool removed = ini.Success();
    for (int i = 0; i < count && i < columns.size(); ++i) {
        ini.setKey(QString::number(i));
        ini.setValue(columns.at(i));
    }
    return removed;
}

int ReadAllIgnoredColumns(int mode, QString &listText, QVector<tIgnoredColumn> &entries,
                          const QStringList &knownServers, QString *unread) {
    listText.clear();
    entries.clear();
    if (unread)
        unread->clear();
    const QString path = GetIgnoredColsIniPath(mode);
    if (path.isEmpty())
        return 0;
    cInifile ini;
    ini.setPath(path);
    QStringList sections;
    qint32 sectionCount = 0;
    ini.EnumerateAllSections(sections, sectionCount);
    if (unread)
        *unread = ini.ReadRefusal();
    for (int s = 1; s <= sectionCount; ++s) {
        tIgnoredColumn base;
        SplitIgnoreSectionName(sections.at(s), base.strPart1, base.strPart2, base.strPart3, knownServers);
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

void SplitIgnoreSectionName(const QString &sectionName, QString &part1, QString &part2, QString &part3,
                            const QStringList &knownServers) {
    const QString name = SectionNameOf(sectionName);
    qsizetype serverLength = -1;
    for (const QString &server : knownServers)
        if (server.size() > serverLength && name.size() > server.size() && name[server.size()] == u'.' &&
            name.startsWith(server, Qt::CaseInsensitive))
            serverLength = server.size();
    if (serverLength >= 0) {
        const QString rest = name.mid(serverLength + 1);
        const qsizetype dot = rest.indexOf(u'.');
        part1 = name.left(serverLength);
        part2 = dot < 0 ? rest : rest.left(dot);
        part3 = dot < 0 ? QString() : rest.mid(dot + 1);
        return;
    }
    const QStringList parts = name.split(u'.');
    if (parts.size() >= 4) {
        const qsizetype n = parts.size();
        part1 = parts.mid(0, n - 3).join(u'.');
        part2 = parts[n - 3];
        part3 = parts[n - 2] + u'.' + parts[n - 1];
        return;
    }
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
