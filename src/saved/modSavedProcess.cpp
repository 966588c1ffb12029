#include "saved/modSavedProcess.h"

#include "datacompare/TableCompSettings.h"
#include "platform/PrivateProfile.h"
#include "platform/SafeFile.h"
#include "state/Globals.h"
#include "util/mdlMisc.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace {

// Values (export paths above all) are read whole up to this length; lists of names up to the
// larger buffer.
constexpr int kValueBuffer = 32767;
constexpr int kListBuffer = 1 << 24;
const QString kMissing = QStringLiteral("\x01missing\x01");
const QString kCrLf = QStringLiteral("\r\n");

const char *const kPlaceNames[] = {"Tables",   "Procedures",    "Functions",  "Views",
                                   "Triggers", "Relationships", "Constraints"};
const qint32 kPlaceCodes[] = {50, 10, 20, 30, 40, 60, 80};
constexpr int kPlaceCount = 7;

std::optional<QString> ReadKey(const QString &section, const QString &key) {
    QString out;
    GetPrivateProfileString(section, key, kMissing, out, kValueBuffer, gstrCompsIni);
    if (out == kMissing)
        return std::nullopt;
    return out;
}

QString ReadText(const QString &section, const QString &key) { return ReadKey(section, key).value_or(QString()); }

// A number as the store holds it: leading blanks, a sign, digits and a fraction (rounded);
// anything else after them is ignored and a text without digits reads 0.
qint32 ValNumber(const QString &text) {
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+(\\.\\d+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return 0;
    const double v = std::round(m.captured(1).toDouble());
    if (v > 2147483647.0 || v < -2147483648.0)
        return 0;
    return static_cast<qint32>(v);
}

qint32 ReadNumber(const QString &section, const QString &key) { return ValNumber(ReadText(section, key)); }

QStringList SplitNullList(const QString &list) { return list.split(QChar(0), Qt::SkipEmptyParts); }

// The section as the store spells it, when a section of that name (case ignored) exists.
bool SectionExists(const QString &name) {
    for (const QString &s : SavedProcessNames())
        if (s.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::optional<QByteArray> ReadBytes(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

using KeyValues = QList<std::pair<QString, QString>>;

// Applies one change to the store: a copy of it is changed key by key (every write checked) and
// then put in place of the store in one safe write. `afterChange` runs between the two (the
// object-list files of a save); its error stops the change. Returns "" or why it failed.
QString ChangeStore(const QString &section, const KeyValues &keys, bool deleteSection,
                    const std::function<QString()> &afterChange = {}) {
    const QString failed =
        QStringLiteral("Failed to save the comparison process \"%1\" in \"%2\"").arg(section, gstrCompsIni);
    SettingsFileLock lock(gstrCompsIni);
    if (!lock.locked())
        return failed + ": " + lock.error();
    const QString work = gstrCompsIni + ".saving";
    QFile::remove(work);
    auto fail = [&](const QString &why) {
        QFile::remove(work);
        return failed + ": " + why;
    };
    if (QFile::exists(gstrCompsIni)) {
        const std::optional<QByteArray> old = ReadBytes(gstrCompsIni);
        if (!old)
            return fail(QStringLiteral("the file cannot be read."));
        const FileWriteResult copied = WriteFileSafely(work, *old);
        if (!copied.ok)
            return fail(copied.error);
    }
    if (deleteSection && !WritePrivateProfileString(section, std::nullopt, std::nullopt, work))
        return fail(QStringLiteral("the process could not be removed."));
    for (const auto &[key, value] : keys)
        if (!WritePrivateProfileString(section, key, value, work))
            return fail(QStringLiteral("the value of %1 could not be written.").arg(key));
    if (afterChange) {
        const QString why = afterChange();
        if (!why.isEmpty())
            return fail(why);
    }
    if (!QFile::exists(work))
        return QString(); // nothing was stored and nothing changed
    const std::optional<QByteArray> changed = ReadBytes(work);
    if (!changed)
        return fail(QStringLiteral("the new file cannot be read."));
    const FileWriteResult replaced = WriteFileSafely(gstrCompsIni, *changed);
    QFile::remove(work);
    return replaced.ok ? QString() : failed + ": " + replaced.error;
}

SavedProcessSaveResult Outcome(const QString &error, qint32 id = 0) {
    SavedProcessSaveResult r;
    r.ok = error.isEmpty();
    r.lngId = r.ok ? id : 0;
    r.error = error;
    return r;
}

QString InconsistentText(const QString &side, qint32 id, qint32 stored, qint32 inFile) {
    return QStringList{"Inconsistent data while retrieving details of saved comparison process.",
                       "",
                       "Comparison Id: " + QString::number(id),
                       "",
                       side + " objects count: " + QString::number(stored),
                       "",
                       side + " objects in file: " + QString::number(inFile)}
        .join(kCrLf);
}

// Reads one side's list into `names`; adds the count warning or the read error to `r`.
void ReadSide(SavedProcessReadResult &r, bool source) {
    tSavedProcess &p = r.process;
    const ObjectListReadResult list = ArrayReadFromFile(p.lngId, gstrDataFolder, source);
    (source ? p.SourceList : p.TargetList) = list.names;
    if (!list.error.isEmpty() && r.error.isEmpty())
        r.error = list.error;
    const qint32 stored = source ? p.SelCompCountSource : p.SelCompCountTarget;
    if (stored != list.names.size())
        r.warnings << InconsistentText(source ? "Source" : "Target", p.lngId, stored, list.names.size());
}

} // namespace

QString ValidateProcessName(const QString &name) {
    if (name.trimmed().isEmpty())
        return QStringLiteral("Please enter a name for comparison process.");
    if (name.contains('\n') || name.contains('\r'))
        return QStringLiteral("The name of a comparison process cannot contain a line break.");
    if (name.contains(']'))
        return QStringLiteral("The name of a comparison process cannot contain \"]\".");
    if (name.startsWith('['))
        return QStringLiteral("The name of a comparison process cannot start with \"[\".");
    if (name.contains('='))
        return QStringLiteral("The name of a comparison process cannot contain \"=\".");
    if (name.contains(QChar(0)))
        return QStringLiteral("The name of a comparison process cannot contain a null character.");
    if (name.size() > kMaxProcessNameLength)
        return QStringLiteral("The name of a comparison process can be at most %1 characters long.")
            .arg(kMaxProcessNameLength);
    return QString();
}

SavedProcessSaveResult SaveComparisonProcess(const tSavedProcess &p) {
    const QString invalid = ValidateProcessName(p.strName);
    if (!invalid.isEmpty())
        return Outcome(invalid);
    const qint32 oldId = SectionExists(p.strName) ? GetSavedProcessId(p.strName) : 0;
    const qint32 id = oldId > 0 ? oldId : GetNewProcessId();
    const KeyValues keys = {{"Name", p.strName},
                            {"CompType", QString::number(p.CompType)},
                            {"CompSubType", QString::number(p.CompSubType)},
                            {"CompSubSubType", QString::number(p.CompSubSubType)},
                            {"EncObjTypes", p.EncObjTypes},
                            {"CompMethod", QString::number(p.CompMethod)},
                            {"ServerName1", p.ServerName1},
                            {"ServerName2", p.ServerName2},
                            {"DbName1", p.DbName1},
                            {"DbName2", p.DbName2},
                            {"TableName1", p.TableName1},
                            {"TableName2", p.TableName2},
                            {"ExportFilePath", p.ExportFilePath},
                            {"ExportType", QString::number(p.ExportType)},
                            {"Id", QString::number(id)},
                            {"SelCompCountSource", QString::number(p.SelCompCountSource)},
                            {"SelCompCountTarget", QString::number(p.SelCompCountTarget)},
                            {"Print", p.Print ? "True" : "False"},
                            {"ObjId1", QString::number(p.ObjId1)},
                            {"ObjId2", QString::number(p.ObjId2)}};
    auto writeLists = [&] {
        const QString src = ArraySaveToFile(p.SourceList, id, gstrDataFolder, p.SelCompCountSource, true);
        return src.isEmpty() ? ArraySaveToFile(p.TargetList, id, gstrDataFolder, p.SelCompCountTarget, false) : src;
    };
    return Outcome(ChangeStore(p.strName, keys, false, writeLists), id);
}

SavedProcessReadResult GetSavedProcessDetails(const QString &name) {
    SavedProcessReadResult r;
    tSavedProcess &p = r.process;
    p.strName = name;
    if (name.isEmpty() || !SectionExists(name))
        return r;
    r.found = true;
    p.CompType = ReadNumber(name, "CompType");
    p.CompSubType = ReadNumber(name, "CompSubType");
    p.CompSubSubType = ReadNumber(name, "CompSubSubType");
    p.EncObjTypes = ReadText(name, "EncObjTypes");
    p.CompMethod = ReadNumber(name, "CompMethod");
    p.ServerName1 = ReadText(name, "ServerName1");
    p.DbName1 = ReadText(name, "DbName1");
    p.TableName1 = ReadText(name, "TableName1");
    p.ServerName2 = ReadText(name, "ServerName2");
    p.DbName2 = ReadText(name, "DbName2");
    p.TableName2 = ReadText(name, "TableName2");
    p.ExportFilePath = ReadText(name, "ExportFilePath");
    p.ExportType = ReadNumber(name, "ExportType");
    p.lngId = ReadNumber(name, "Id");
    p.SelCompCountSource = ReadNumber(name, "SelCompCountSource");
    p.SelCompCountTarget = ReadNumber(name, "SelCompCountTarget");
    ReadSide(r, true);
    ReadSide(r, false);
    const QString print = ReadText(name, "Print").trimmed();
    p.Print = print.compare("True", Qt::CaseInsensitive) == 0 || ValNumber(print) != 0;
    p.ObjId1 = ReadNumber(name, "ObjId1");
    p.ObjId2 = ReadNumber(name, "ObjId2"); // absent in stores written before it existed: 0
    return r;
}

qint32 GetSavedProcessId(const QString &name) {
    if (name.isEmpty())
        return 0;
    return ReadNumber(name, "Id");
}

QString GetSavedProcessNameById(qint32 id) {
    for (const QString &name : SavedProcessNames())
        if (GetSavedProcessId(name) == id)
            return name;
    return QString();
}

QStringList SavedProcessNames() {
    QString list;
    GetPrivateProfileString(std::nullopt, std::nullopt, QString(), list, kListBuffer, gstrCompsIni);
    return SplitNullList(list);
}

qint32 CountSavedProcesses() { return SavedProcessNames().size(); }

qint32 GetNewProcessId() {
    QList<qint32> taken;
    for (const QString &name : SavedProcessNames())
        taken << GetSavedProcessId(name);
    qint32 candidate = 1;
    while (taken.contains(candidate))
        ++candidate;
    return candidate;
}

SavedProcessSaveResult AddExportInfoToSavedProcess(const QString &name, const QString &exportFilePath,
                                                   qint32 exportType) {
    if (name.isEmpty() || !SectionExists(name))
        return Outcome(QStringLiteral("The comparison process \"%1\" does not exist.").arg(name));
    return Outcome(
        ChangeStore(name, {{"ExportFilePath", exportFilePath}, {"ExportType", QString::number(exportType)}}, false),
        GetSavedProcessId(name));
}

SavedProcessSaveResult AddPrintInfoToSavedProcess(const QString &name, bool print) {
    if (name.isEmpty() || !SectionExists(name))
        return Outcome(QStringLiteral("The comparison process \"%1\" does not exist.").arg(name));
    return Outcome(ChangeStore(name, {{"Print", print ? "True" : "False"}}, false), GetSavedProcessId(name));
}

SavedProcessSaveResult DeleteSavedProcess(const QString &name) {
    if (name.isEmpty() || !SectionExists(name))
        return Outcome(QStringLiteral("The comparison process \"%1\" does not exist.").arg(name));
    const qint32 id = GetSavedProcessId(name);
    const QString error = ChangeStore(name, {}, true);
    if (error.isEmpty() && id > 0) {
        QFile::remove(GetObjectListFileName(id, gstrDataFolder, true));
        QFile::remove(GetObjectListFileName(id, gstrDataFolder, false));
    }
    return Outcome(error, id);
}

QString SavedProcessPropertiesText(const QString &name) {
    if (name.isEmpty())
        return QString();
    const tSavedProcess p = GetSavedProcessDetails(name).process;
    QStringList lines = {"Comparison Process Name: " + name, "Comparison Process Id: " + QString::number(p.lngId), "",
                         "Comparison Type: " + GetCompTypeName(p.CompType)};
    if (p.CompSubType != 0)
        lines << "Comparison Sub Type: " + GetCompSubTypeName(p.CompSubType);
    if (p.CompSubSubType != 0)
        lines << "Comparison Sub Sub Type: " + GetCompSubSubTypeName(p.CompSubSubType);
    if (!p.EncObjTypes.isEmpty())
        lines << "Object Types: " + EncObjTypesToText(p.EncObjTypes);
    if (p.CompMethod != -1)
        lines << "Comparison Method: " + GetCompMethodName(p.CompMethod);
    if (p.CompSubType == 30 && p.SelCompCountSource >= 1)
        lines << ""
              << "Number of objects compared: " + QLocale(QLocale::English).toString(p.SelCompCountSource);
    lines << ""
          << "Source: " + FormatObjectLocation(p.ServerName1, p.DbName1, p.TableName1, false)
          << "Target: " + FormatObjectLocation(p.ServerName2, p.DbName2, p.TableName2, false);
    if (!p.ExportFilePath.isEmpty())
        lines << ""
              << "Export File Path: " + p.ExportFilePath;
    if (p.ExportType != 0)
        lines << "Export Type: " + GetExportTypeName(p.ExportType);
    lines << "" << QString("Automatically print final report: ") + (p.Print ? "Yes" : "No");
    if (p.ObjId1 > 0)
        lines << ""
              << "Source Object Id: " + QString::number(p.ObjId1);
    if (p.ObjId2 > 0)
        lines << ""
              << "Target Object Id: " + QString::number(p.ObjId2);
    return lines.join(kCrLf) + kCrLf;
}

QString GetObjectListFileName(qint32 id, const QString &folder, bool source) {
    return folder + "qbl_" + QStringLiteral("%1").arg(id, 3, 10, QChar('0')) + (source ? "_src.txt" : "_tgt.txt");
}

QString ArraySaveToFile(const QStringList &names, qint32 id, const QString &folder, qint32 count, bool source) {
    const QString path = GetObjectListFileName(id, folder, source);
    if (count < 1) {
        if (QFile::exists(path) && !QFile::remove(path))
            return QStringLiteral("the old list file \"%1\" cannot be removed.").arg(path);
        return QString();
    }
    QString text;
    for (const QString &n : names)
        text += n + kCrLf;
    if (!WriteTextFile(path, text))
        return QStringLiteral("the list file \"%1\" cannot be written.").arg(path);
    return QString();
}

ObjectListReadResult ArrayReadFromFile(qint32 id, const QString &folder, bool source) {
    ObjectListReadResult r;
    const QString path = GetObjectListFileName(id, folder, source);
    if (!QFile::exists(path))
        return r;
    const std::optional<QString> text = ReadTextFile(path);
    if (!text) {
        r.error = QStringLiteral("The list file \"%1\" cannot be read.").arg(path);
        return r;
    }
    r.names = text->split('\n');
    if (!r.names.isEmpty() && r.names.last().isEmpty())
        r.names.removeLast(); // the line end of the last line
    for (QString &n : r.names)
        if (n.endsWith('\r'))
            n.chop(1);
    return r;
}

QString ObjTypeToEncObjTypes(qint32 objType) {
    if (objType == 0)
        return QStringLiteral("0,0,0,0,0,0,0");
    for (int i = 0; i < kPlaceCount; ++i)
        if (kPlaceCodes[i] == objType) {
            QStringList flags(kPlaceCount, "0");
            flags[i] = "1";
            return flags.join(',');
        }
    return QString();
}

qint32 EncObjTypesToIndex(const QString &encoded) {
    for (int i = 0; i < kPlaceCount; ++i)
        if (encoded == ObjTypeToEncObjTypes(kPlaceCodes[i]))
            return i;
    return -1;
}

bool ValidateEncObjTypes(const QString &encoded) {
    const QString full = encoded.size() == 11 ? encoded + ",0" : encoded;
    if (full.size() != 13)
        return false;
    for (int i = 0; i < full.size(); ++i) {
        const QChar c = full.at(i);
        if (i % 2 == 1 ? c != ',' : (c != '0' && c != '1'))
            return false;
    }
    return true;
}

QString EncObjTypesToText(const QString &encoded) {
    if (!ValidateEncObjTypes(encoded))
        return QStringLiteral("N/A");
    QStringList names;
    for (int i = 0; i < kPlaceCount && 2 * i < encoded.size(); ++i)
        if (encoded.at(2 * i) == '1')
            names << kPlaceNames[i];
    return names.isEmpty() ? QStringLiteral("N/A") : names.join(", ");
}

QString GetCompTypeName(qint32 compType) {
    switch (compType) {
    case 0:
        return QStringLiteral("Data Comparison");
    case 1:
        return QStringLiteral("Meta-Data Comparison");
    default:
        return QStringLiteral("N/A");
    }
}

QString GetCompSubTypeName(qint32 compSubType) {
    switch (compSubType) {
    case 10:
    case 60:
        return QStringLiteral("All");
    case 20:
        return QStringLiteral("Bulk");
    case 30:
    case 50:
        return QStringLiteral("Selective");
    case 35:
        return QStringLiteral("Individual");
    case 40:
        return QStringLiteral("Single Table");
    default:
        return QStringLiteral("N/A");
    }
}

QString GetCompSubSubTypeName(qint32 compSubSubType) {
    switch (compSubSubType) {
    case 10:
    case 30:
        return QStringLiteral("Simple");
    case 20:
    case 40:
        return QStringLiteral("Details");
    default:
        return QStringLiteral("N/A");
    }
}

QString GetExportTypeName(qint32 exportType) {
    switch (exportType) {
    case 1:
        return QStringLiteral("Hyper Text Markup Language (HTML) file");
    case 2:
        return QStringLiteral("Excel - Comma Separated Values (CSV) file");
    default:
        return QStringLiteral("N/A");
    }
}
