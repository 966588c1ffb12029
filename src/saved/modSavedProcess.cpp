#include "saved/modSavedProcess.h"

#include "datacompare/TableCompSettings.h"
#include "platform/PrivateProfile.h"
#include "platform/SafeFile.h"
#include "state/Globals.h"
#include "state/IgnoredColumnsStore.h"
#include "state/OwnFiles.h"
#include "util/mdlMisc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The largest store read (128 MiB): a store of thousands of comparisons takes a few megabytes, and
// one far above that is no store the program wrote (it would cost a run seconds and gigabytes).
constexpr qint64 kStoreMaxBytes = qint64(128) << 20;

// Values (export paths above all) are read whole up to this length.
constexpr int kValueBuffer = 32767;
const QString kCrLf = QStringLiteral("\r\n");

const char *const kPlaceNames[] = {"Tables",   "Procedures",    "Functions",  "Views",
                                   "Triggers", "Relationships", "Constraints"};
const qint32 kPlaceCodes[] = {50, 10, 20, 30, 40, 60, 80};
constexpr int kPlaceCount = 7;

// A number as the store holds it: leading blanks, a sign, digits and a fraction (rounded);
// anything else after them is ignored and a text without digits reads 0.
qint32 ValNumber(const QString &text) {
    // The usual form, a few plain digits, without the pattern.
    if (!text.isEmpty() && text.size() <= 9 &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }))
        return text.toInt();
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?\\d+(\\.\\d+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return 0;
    const double v = std::round(m.captured(1).toDouble());
    if (v > 2147483647.0 || v < -2147483648.0)
        return 0;
    return static_cast<qint32>(v);
}

// The key of a section whose save staged list files: the stamp those files carry.
const char *const kListStamp = "ListStamp";
// The key of a section whose list files hold their names %-escaped (a name with a line break).
const char *const kListsEscaped = "ListsEscaped";

// The store read once: every look-up after that costs no file read.
class Store {
public:
    explicit Store(ProfileDocument doc) : m_doc(std::move(doc)) {}
    // A symbolic link, a FIFO or a device planted in the store's place is refused, never followed
    // or waited on (the documents folder is the user's, but not only the user writes there), and
    // so is a store larger than kStoreMaxBytes.
    static Store Read() {
        return Store(ProfileDocument::Read(gstrCompsIni, ProfileOpen::RegularFileOnly, kStoreMaxBytes));
    }
    // Why the store cannot be read ("" when it can).
    QString ReadError() const {
        return m_doc.readable() ? QString()
                                : QStringLiteral("The file %1 with the saved comparisons cannot be read: %2.")
                                      .arg(gstrCompsIni, m_doc.error());
    }

    const ProfileDocument &doc() const { return m_doc; }
    ProfileDocument &doc() { return m_doc; }
    QString Text(const QString &section, const QString &key) const {
        return m_doc.Value(section, key).value_or(QString()).left(kValueBuffer - 1);
    }
    qint32 Number(const QString &section, const QString &key) const { return ValNumber(Text(section, key)); }
    bool Has(const QString &section) const { return !section.isEmpty() && m_doc.HasSection(section); }
    qint32 Id(const QString &name) const { return name.isEmpty() ? 0 : Number(name, QStringLiteral("Id")); }
    QStringList Names() const { return m_doc.SectionNames(); }
    qint32 Count() const { return qint32(m_doc.SectionCount()); }
    // True when a process with the Id names the stamp as its lists' (ListStamp).
    bool NamesStamp(qint32 id, const QString &stamp) const {
        for (qsizetype place = 0; place < m_doc.SectionCount(); ++place)
            if (IsProcess(place) && IdAt(place) == id &&
                m_doc.ValueAt(place, QLatin1String(kListStamp)).value_or(QString()) == stamp)
                return true;
        return false;
    }
    QString NameById(qint32 id) const {
        for (qsizetype place = 0; place < m_doc.SectionCount(); ++place)
            if (IsProcess(place) && IdAt(place) == id)
                return m_doc.SectionName(place);
        return QString();
    }
    qint32 NewId() const {
        QSet<qint32> taken;
        for (qsizetype place = 0; place < m_doc.SectionCount(); ++place)
            if (IsProcess(place))
                taken.insert(IdAt(place));
        qint32 candidate = 1;
        while (taken.contains(candidate))
            ++candidate;
        return candidate;
    }

private:
    // A section whose name an earlier section has is no process of its own: every look-up by
    // name finds the earlier one.
    bool IsProcess(qsizetype place) const { return !m_doc.RepeatsName(place); }
    qint32 IdAt(qsizetype place) const {
        return ValNumber(m_doc.ValueAt(place, QStringLiteral("Id")).value_or(QString()).left(kValueBuffer - 1));
    }

    ProfileDocument m_doc;
};

// The store read under a shared lock: a whole store, never one half-way through a change.
Store ReadStore() {
    const StoreLock lock(gstrCompsIni, StoreLock::Shared);
    return Store::Read();
}

using KeyValues = QList<std::pair<QString, QString>>;

// Server, database and table names may hold line breaks, which no ini value can: a section whose
// names hold one stores all six in their storable form (StorableSectionName) and says so in the
// key NamesEscaped; every other section keeps them as they are, as earlier versions did.
const char *const kNameKeys[] = {"ServerName1", "ServerName2", "DbName1", "DbName2", "TableName1", "TableName2"};
const char *const kNamesEscaped = "NamesEscaped";

bool NeedsEscape(const QString &name) { return name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n')); }

// Appends the marker `key` of escaped names: 1 when `escape`, else 0 where an earlier save of the
// section set it (nothing where it never was).
void AppendEscapeMarker(KeyValues &keys, const char *key, bool escape, const Store &store, const QString &section) {
    if (escape)
        keys.append({QLatin1String(key), QStringLiteral("1")});
    else if (store.Has(section) && store.Number(section, QLatin1String(key)) != 0)
        keys.append({QLatin1String(key), QStringLiteral("0")});
}

// The keys of the process's names as the section stores them, in kNameKeys order; the marker
// follows when they are escaped, or is cleared where an earlier save of the section set it.
KeyValues NameKeys(const tSavedProcess &p, const Store &store) {
    const QString names[] = {p.ServerName1, p.ServerName2, p.DbName1, p.DbName2, p.TableName1, p.TableName2};
    const bool escape = std::any_of(std::begin(names), std::end(names), NeedsEscape);
    KeyValues keys;
    for (int k = 0; k < 6; ++k)
        keys.append({QLatin1String(kNameKeys[k]), escape ? StorableSectionName(names[k]) : names[k]});
    AppendEscapeMarker(keys, kNamesEscaped, escape, store, p.strName);
    return keys;
}

// A name key of the section as the process holds it.
QString NameValue(const Store &store, const QString &section, const char *key) {
    const QString text = store.Text(section, QLatin1String(key));
    return store.Number(section, QLatin1String(kNamesEscaped)) != 0 ? SectionNameOf(text) : text;
}

// A stamp as a save writes it: 16 lower-case hexadecimal digits. Anything else in the store
// (an edited value) names no staged file.
bool IsStamp(const QString &text) {
    static const QRegularExpression stamp(QStringLiteral("^[0-9a-f]{16}$"));
    return stamp.match(text).hasMatch();
}

// For tests of a program killed in the middle of a change: QBL_TEST_KILL_AT=<step> kills the
// program with SIGKILL when the change reaches that step ("staged", "stored", "moved-1",
// "moved-2"). Without the variable nothing happens.
void KillPoint(const QByteArray &step) {
    if (qgetenv("QBL_TEST_KILL_AT") == step)
        ::raise(SIGKILL);
}

// Files that change with the store (the object lists), kept whole even when the program is killed
// half-way. Each new list is first written beside its place under a hidden staging name that
// carries the change's stamp (".qbl_001_src.txt.<stamp>.staged"; an empty one stands for a list
// that goes); the store, written next, names the stamp in the section (ListStamp), and only then
// are the staged files moved into place. From the moment the store is in place a reader takes a
// staged file of the stamp its section names in place of the list itself, and the next change
// finishes the moves (RollForward); a staged file whose stamp the store does not name belongs to
// a change that never took place and is removed. The lists of a deleted process are removed once
// the store is written. A change that fails before its store is written removes what it staged.
class StagedFiles {
public:
    StagedFiles() : m_stamp(QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0')) {}
    StagedFiles(const StagedFiles &) = delete;
    StagedFiles &operator=(const StagedFiles &) = delete;
    ~StagedFiles() {
        if (m_committed)
            return;
        for (const auto &[place, staging] : std::as_const(m_writes))
            QFile::remove(staging);
    }

    // The stamp the staged files carry; the store names it when anything was staged.
    const QString &stamp() const { return m_stamp; }
    bool anyStaged() const { return !m_writes.isEmpty(); }

    // Stages the file; "" or why it cannot be written.
    QString Write(const QString &path, const QByteArray &bytes) {
        if (QFileInfo(path).isDir())
            return QStringLiteral("the list file \"%1\" cannot be written: a folder has its name.").arg(path);
        const QString staging = StagingName(path, m_stamp);
        RefuseLinkAt(staging);
        const FileWriteResult written = WriteFileSafely(staging, bytes);
        if (!written.ok)
            return QStringLiteral("the list file \"%1\" cannot be written (%2)").arg(path, written.error);
        m_writes.append({path, staging});
        return QString();
    }
    // Stages the removal of a list that goes with the store (nothing when there is none).
    QString StageRemoval(const QString &path) {
        if (QFileInfo(path).isDir())
            return QStringLiteral("the old list file \"%1\" cannot be removed: it is a folder.").arg(path);
        return QFileInfo::exists(path) ? Write(path, QByteArray()) : QString();
    }
    // Notes the file for removal once the store is written; "" or why it cannot be removed.
    QString Remove(const QString &path) {
        if (QFileInfo(path).isDir())
            return QStringLiteral("the old list file \"%1\" cannot be removed: it is a folder.").arg(path);
        m_removes << path;
        return QString();
    }
    // Called once the store naming the stamp is in place: moves the staged files into place and
    // removes the ones that go; "" or what could not be removed. A staged file that could not be
    // moved stays; readers take it, and the next change moves it.
    QString Commit() {
        m_committed = true;
        int moved = 0;
        for (const auto &[place, staging] : std::as_const(m_writes)) {
            MoveIntoPlace(staging, place);
            KillPoint("moved-" + QByteArray::number(++moved));
        }
        QStringList failed;
        for (const QString &path : std::as_const(m_removes))
            if (QFileInfo::exists(path) && !QFile::remove(path))
                failed << path;
        if (!m_writes.isEmpty() || !m_removes.isEmpty())
            SyncFolder(gstrDataFolder);
        if (failed.isEmpty())
            return QString();
        return QStringLiteral("the store was written, but its list files %1 could not be removed.")
            .arg(failed.join(QStringLiteral(", ")));
    }

    // The hidden staging file of a list file for a stamp, beside it.
    static QString StagingName(const QString &path, const QString &stamp) {
        const QFileInfo fi(path);
        return fi.path() + QStringLiteral("/.") + fi.fileName() + QLatin1Char('.') + stamp + QStringLiteral(".staged");
    }
    // Puts a staged list in its place: renamed over the list, or, empty, the list removed and the
    // staged file after it.
    static void MoveIntoPlace(const QString &staging, const QString &place) {
        if (QFileInfo(staging).size() > 0) {
            ::rename(QFile::encodeName(staging).constData(), QFile::encodeName(place).constData());
            return;
        }
        ::unlink(QFile::encodeName(place).constData());
        ::unlink(QFile::encodeName(staging).constData());
    }
    // The renames and removals reach the disk with the folder.
    static void SyncFolder(const QString &folder) {
        const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }

private:
    QString m_stamp;
    bool m_committed = false;
    QList<std::pair<QString, QString>> m_writes; // place, staging file
    QStringList m_removes;
};

// What lies at a path without following a link: nothing, a regular file, or anything else (a
// folder, a FIFO, a link...).
enum class Entry { None, RegularFile, Other };
Entry EntryAt(const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Entry::None;
    return S_ISREG(st.st_mode) ? Entry::RegularFile : Entry::Other;
}

// Removes what stands at `path`: a folder with everything in it (links inside are removed, never
// followed), anything else itself.
void RemoveEntry(const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        QDir(path).removeRecursively();
    else
        ::unlink(QFile::encodeName(path).constData());
}

// Run by the holder of the exclusive lock before it changes anything, with the store as it reads:
// finishes the moves of a change killed after its store was written (staged lists whose stamp a
// section of their Id names) and removes what a change killed earlier left behind (other staged
// lists, staging files of older versions, and the new files of writes whose writer is gone). A
// staged name that is not a regular file (a folder, a FIFO, a link) was never staged by a save:
// it is removed, never moved into a list's place. The new files of the store and of staged lists
// are written only under this lock, so none of them has a writer at work; a new file of a list
// itself (".qbl_001_src.txt.new-XXXXXX") has no writer under this lock, so it goes only once
// nobody holds it and it has stood unchanged for a while (IsAbandonedTemporary).
void RollForward(const Store &store) {
    static const QRegularExpression staged(
        QStringLiteral(R"(^\.(qbl_(\d{3,})_(src|tgt)\.txt)\.([0-9a-f]{16})\.staged$)"));
    static const QRegularExpression olderStaging(QStringLiteral(R"(^\.qbl_\d{3,}_(src|tgt)\.txt\.staged$)"));
    static const QRegularExpression lockedTemporary(
        QStringLiteral(R"(^(\.qbl_comps\.ini|\.\.qbl_\d{3,}_(src|tgt)\.txt(\.[0-9a-f]{16})?\.staged)\.new-\w{6}$)"));
    static const QRegularExpression listTemporary(QStringLiteral(R"(^\.qbl_\d{3,}_(src|tgt)\.txt\.new-\w{6}$)"));
    const QString dataFolder = QDir::cleanPath(QFileInfo(gstrDataFolder).absoluteFilePath());
    QStringList folders = {QFileInfo(gstrCompsIni).absolutePath()};
    if (!folders.contains(dataFolder))
        folders << dataFolder;
    bool moved = false;
    for (const QString &path : std::as_const(folders)) {
        const QDir folder(path);
        const QStringList found = folder.entryList(
            {QStringLiteral(".*qbl_*")}, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : found) {
            const QString file = folder.filePath(name);
            const QRegularExpressionMatch m = staged.match(name);
            if (m.hasMatch() && path == dataFolder && EntryAt(file) == Entry::RegularFile &&
                store.NamesStamp(m.captured(2).toInt(), m.captured(4))) {
                StagedFiles::MoveIntoPlace(file, folder.filePath(m.captured(1)));
                moved = true;
            } else if (m.hasMatch() || olderStaging.match(name).hasMatch()) {
                RemoveEntry(file);
            } else if (lockedTemporary.match(name).hasMatch() || listTemporary.match(name).hasMatch()) {
                const bool regular = EntryAt(file) == Entry::RegularFile;
                if (!regular || IsAbandonedTemporary(file, lockedTemporary.match(name).hasMatch()))
                    RemoveEntry(file);
            }
        }
    }
    if (moved)
        StagedFiles::SyncFolder(dataFolder);
}

// A store file without write permission: the user made it read-only, and a save must not
// replace it behind the user's back.
bool StoreIsReadOnly() {
    struct stat st {};
    const QByteArray path = QFile::encodeName(gstrCompsIni);
    return ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           ((st.st_mode & 0222) == 0 || ::access(path.constData(), W_OK) != 0);
}

// One change of the store, made while this program alone holds it: the store is read, `change`
// alters it and stages the files that go with it (its error stops the change), the store is
// written back in one safe write and the staged files are then moved into place. Returns "" or
// why it failed; a change that fails leaves the store and its files as they were.
QString ChangeStore(const QString &section, const std::function<QString(Store &, StagedFiles &)> &change) {
    const QString failed =
        QStringLiteral("Failed to save the comparison process \"%1\" in \"%2\"").arg(section, gstrCompsIni);
    const StoreLock lock(gstrCompsIni, StoreLock::Exclusive);
    if (!lock.locked())
        return failed + ": " + lock.error();
    Store store = Store::Read();
    if (!store.doc().readable())
        return failed + QStringLiteral(": the file cannot be read (%1).").arg(store.doc().error());
    RollForward(store);
    if (StoreIsReadOnly())
        return failed + QStringLiteral(": the file is read-only. It was left as it is; make it writable to save.");
    StagedFiles staged;
    const QString why = change(store, staged);
    if (!why.isEmpty())
        return failed + ": " + why;
    KillPoint("staged");
    RefuseLinkAt(gstrCompsIni);
    const FileWriteResult written = WriteFileSafely(gstrCompsIni, store.doc().Bytes());
    if (!written.ok)
        return failed + ": " + written.error;
    KillPoint("stored");
    const QString moved = staged.Commit();
    return moved.isEmpty() ? QString() : failed + ": " + moved;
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

// Reads one side's list of the named process into `r`; adds the count warning or the read error.
// A staged list of the stamp the section names is the list as saved (its move into place is still
// to come); names stored escaped are read back whole.
void ReadSide(SavedProcessReadResult &r, const Store &store, bool source) {
    tSavedProcess &p = r.process;
    const QString stamp = store.Text(p.strName, QLatin1String(kListStamp));
    const QString staging =
        IsStamp(stamp) ? StagedFiles::StagingName(GetObjectListFileName(p.lngId, gstrDataFolder, source), stamp)
                       : QString();
    // Whatever stands at the staging name is read as the list (a FIFO or a folder there is refused
    // with the reason, never passed over for the list in place).
    ObjectListReadResult list = !staging.isEmpty() && EntryAt(staging) != Entry::None
                                    ? ReadObjectListFile(staging)
                                    : ArrayReadFromFile(p.lngId, gstrDataFolder, source);
    if (store.Number(p.strName, QLatin1String(kListsEscaped)) != 0)
        for (QString &name : list.names)
            name = SectionNameOf(name);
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

QString StorableProcessName(const QString &text) {
    QString name = text;
    for (QChar &c : name) {
        if (c == '\r' || c == '\n' || c == QChar(0))
            c = ' ';
        else if (c == '[')
            c = '(';
        else if (c == ']')
            c = ')';
        else if (c == '=')
            c = '-';
    }
    name = name.trimmed().left(kMaxProcessNameLength).trimmed();
    return name.isEmpty() ? QStringLiteral("Comparison") : name;
}

namespace {
// The text of a list file: the names one per line, each ended by CR LF, in UTF-8; %-escaped
// (StorableSectionName) when `escape`.
QByteArray ListFileBytes(const QStringList &names, bool escape = false) {
    QString text;
    for (const QString &n : names)
        text += (escape ? StorableSectionName(n) : n) + kCrLf;
    return text.toUtf8();
}

// The lists a save stores: a side with a count below 1 has none.
QStringList SavedList(const tSavedProcess &p, bool source) {
    return (source ? p.SelCompCountSource : p.SelCompCountTarget) < 1 ? QStringList()
                                                                      : (source ? p.SourceList : p.TargetList);
}

// Stages one side's list file of the Id (its removal when it has none); "" or why not.
QString StageList(StagedFiles &staged, const QStringList &names, qint32 id, bool source, bool escape) {
    const QString path = GetObjectListFileName(id, gstrDataFolder, source);
    return names.isEmpty() ? staged.StageRemoval(path) : staged.Write(path, ListFileBytes(names, escape));
}

// Stages both list files of the process under the Id and appends the keys that go with them: the
// escape marker (a name with a line break has its lists escaped, as a list file holds one name a
// line) and the stamp of what was staged. "" or why not.
QString StageLists(StagedFiles &staged, const tSavedProcess &p, qint32 id, const Store &store, KeyValues &keys) {
    const QStringList source = SavedList(p, true), target = SavedList(p, false);
    const bool escape = std::any_of(source.begin(), source.end(), NeedsEscape) ||
                        std::any_of(target.begin(), target.end(), NeedsEscape);
    QString why = StageList(staged, source, id, true, escape);
    if (why.isEmpty())
        why = StageList(staged, target, id, false, escape);
    AppendEscapeMarker(keys, kListsEscaped, escape, store, p.strName);
    if (staged.anyStaged())
        keys.append({QLatin1String(kListStamp), staged.stamp()});
    return why;
}
} // namespace

bool SameComparisonKind(const tSavedProcess &a, const tSavedProcess &b) {
    return a.CompType == b.CompType && a.CompSubType == b.CompSubType;
}

SavedProcessSaveResult SaveComparisonProcess(const tSavedProcess &p) {
    const QString invalid = ValidateProcessName(p.strName);
    if (!invalid.isEmpty())
        return Outcome(invalid);
    qint32 id = 0;
    // The Id is found while this program alone holds the store: two programs saving at once
    // never take the same one.
    const QString error = ChangeStore(p.strName, [&](Store &store, StagedFiles &staged) {
        const bool replaced = store.Has(p.strName);
        const qint32 oldId = replaced ? store.Id(p.strName) : 0;
        id = oldId > 0 ? oldId : store.NewId();
        // A comparison without an export step of its own keeps the one of the process it replaces,
        // when that process is of its kind: another kind's export is none its run could write.
        tSavedProcess old;
        old.CompType = replaced ? store.Number(p.strName, "CompType") : -1;
        old.CompSubType = replaced ? store.Number(p.strName, "CompSubType") : 0;
        const bool keepExport = replaced && p.ExportFilePath.isEmpty() && SameComparisonKind(old, p);
        const QString exportPath = keepExport ? store.Text(p.strName, "ExportFilePath") : p.ExportFilePath;
        const qint32 exportType = keepExport ? store.Number(p.strName, "ExportType") : p.ExportType;
        const QString refused = OwnFileExportRefusal(exportPath);
        if (!refused.isEmpty())
            return refused;
        const KeyValues names = NameKeys(p, store);
        KeyValues keys = {{"Name", p.strName},
                          {"CompType", QString::number(p.CompType)},
                          {"CompSubType", QString::number(p.CompSubType)},
                          {"CompSubSubType", QString::number(p.CompSubSubType)},
                          {"EncObjTypes", p.EncObjTypes},
                          {"CompMethod", QString::number(p.CompMethod)}};
        keys += names.mid(0, 6);
        keys += KeyValues{{"ExportFilePath", exportPath},
                          {"ExportType", QString::number(exportType)},
                          {"Id", QString::number(id)},
                          {"SelCompCountSource", QString::number(p.SelCompCountSource)},
                          {"SelCompCountTarget", QString::number(p.SelCompCountTarget)},
                          {"Print", p.Print ? "True" : "False"},
                          {"ObjId1", QString::number(p.ObjId1)},
                          {"ObjId2", QString::number(p.ObjId2)}};
        keys += names.mid(6);
        const QString staging = StageLists(staged, p, id, store, keys);
        if (!staging.isEmpty())
            return staging;
        return store.doc().SetValues(p.strName, keys) ? QString() : QStringLiteral("a value holds a line break.");
    });
    return Outcome(error, id);
}

namespace {
// The named process of a store read under the caller's lock, with its list files.
SavedProcessReadResult DetailsOf(const Store &store, const QString &name) {
    SavedProcessReadResult r;
    tSavedProcess &p = r.process;
    p.strName = name;
    if (!store.Has(name))
        return r;
    r.found = true;
    p.CompType = store.Number(name, "CompType");
    p.CompSubType = store.Number(name, "CompSubType");
    p.CompSubSubType = store.Number(name, "CompSubSubType");
    p.EncObjTypes = store.Text(name, "EncObjTypes");
    p.CompMethod = store.Number(name, "CompMethod");
    p.ServerName1 = NameValue(store, name, "ServerName1");
    p.DbName1 = NameValue(store, name, "DbName1");
    p.TableName1 = NameValue(store, name, "TableName1");
    p.ServerName2 = NameValue(store, name, "ServerName2");
    p.DbName2 = NameValue(store, name, "DbName2");
    p.TableName2 = NameValue(store, name, "TableName2");
    p.ExportFilePath = store.Text(name, "ExportFilePath");
    p.ExportType = store.Number(name, "ExportType");
    p.lngId = store.Number(name, "Id");
    p.SelCompCountSource = store.Number(name, "SelCompCountSource");
    p.SelCompCountTarget = store.Number(name, "SelCompCountTarget");
    ReadSide(r, store, true);
    ReadSide(r, store, false);
    const QString print = store.Text(name, "Print").trimmed();
    p.Print = print.compare("True", Qt::CaseInsensitive) == 0 || ValNumber(print) != 0;
    p.ObjId1 = store.Number(name, "ObjId1");
    p.ObjId2 = store.Number(name, "ObjId2"); // absent in stores written before it existed: 0
    return r;
}

} // namespace

SavedProcessReadResult GetSavedProcessDetails(const QString &name) {
    if (name.isEmpty())
        return SavedProcessReadResult{};
    // The section and its list files are read under one lock: all of one save.
    const StoreLock lock(gstrCompsIni, StoreLock::Shared);
    if (!lock.locked()) {
        SavedProcessReadResult r;
        r.process.strName = name;
        r.error = lock.error();
        return r;
    }
    const Store store = Store::Read();
    SavedProcessReadResult r = DetailsOf(store, name);
    if (r.error.isEmpty())
        r.error = store.ReadError();
    return r;
}

SavedProcessByIdResult GetSavedProcessById(qint32 id) {
    SavedProcessByIdResult r;
    const StoreLock lock(gstrCompsIni, StoreLock::Shared);
    if (!lock.locked()) {
        r.error = lock.error();
        return r;
    }
    const Store store = Store::Read();
    r.error = store.ReadError();
    r.count = store.Count();
    const QString name = id >= 1 ? store.NameById(id) : QString();
    if (!name.isEmpty())
        r.read = DetailsOf(store, name);
    return r;
}

QString SavedProcessRunRefusal(const SavedProcessReadResult &read) {
    if (!read.warnings.isEmpty())
        return QStringLiteral("Cannot run saved process - its stored numbers of objects do not match its object "
                              "lists (Inconsistent Data).");
    const QString refused = OwnFileExportRefusal(read.process.ExportFilePath);
    return refused.isEmpty() ? QString() : QStringLiteral("Cannot run saved process - ") + refused;
}

qint32 GetSavedProcessId(const QString &name) { return name.isEmpty() ? 0 : ReadStore().Id(name); }

QString GetSavedProcessNameById(qint32 id) { return ReadStore().NameById(id); }

QStringList SavedProcessNames() { return ReadStore().Names(); }

qint32 CountSavedProcesses() { return ReadStore().Count(); }

qint32 GetNewProcessId() { return ReadStore().NewId(); }

namespace {
// Changes keys of an existing process; refused when there is none.
SavedProcessSaveResult ChangeProcess(const QString &name, const KeyValues &keys) {
    qint32 id = 0;
    bool missing = false;
    const QString error = ChangeStore(name, [&](Store &store, StagedFiles &) {
        missing = !store.Has(name);
        if (missing)
            return QStringLiteral("it does not exist.");
        id = store.Id(name);
        return store.doc().SetValues(name, keys) ? QString() : QStringLiteral("a value holds a line break.");
    });
    if (missing)
        return Outcome(QStringLiteral("The comparison process \"%1\" does not exist.").arg(name));
    return Outcome(error, id);
}
} // namespace

SavedProcessSaveResult AddExportInfoToSavedProcess(const QString &name, const QString &exportFilePath,
                                                   qint32 exportType) {
    if (name.isEmpty())
        return Outcome(QStringLiteral("The comparison process \"%1\" does not exist.").arg(name));
    const QString refused = OwnFileExportRefusal(exportFilePath);
    if (!refused.isEmpty())
        return Outcome(refused);
    return ChangeProcess(name, {{"ExportFilePath", exportFilePath}, {"ExportType", QString::number(exportType)}});
}

SavedProcessSaveResult AddPrintInfoToSavedProcess(const QString &name, bool print) {
    if (name.isEmpty())
        return Outcome(QStringLiteral("The comparison process \"%1\" does not exist.").arg(name));
    return ChangeProcess(name, {{"Print", print ? "True" : "False"}});
}

SavedProcessSaveResult DeleteSavedProcess(const QString &name) {
    qint32 id = 0;
    bool missing = name.isEmpty();
    const QString error = missing ? QString() : ChangeStore(name, [&](Store &store, StagedFiles &staged) {
        missing = !store.Has(name);
        if (missing)
            return QStringLiteral("it does not exist.");
        id = store.Id(name);
        store.doc().RemoveSection(name);
        // The lists go with the last section that has the Id, before the lock is free (which
        // lets another save take the Id).
        if (id < 1 || !store.NameById(id).isEmpty())
            return QString();
        const QString src = staged.Remove(GetObjectListFileName(id, gstrDataFolder, true));
        return src.isEmpty() ? staged.Remove(GetObjectListFileName(id, gstrDataFolder, false)) : src;
    });
    if (missing)
        return Outcome(QStringLiteral("The comparison process \"%1\" does not exist.").arg(name));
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

ObjectListReadResult ReadObjectListFile(const QString &path) {
    ObjectListReadResult r;
    // Read as the store is: a link, a FIFO or a device in the list's place is refused at once.
    const TextFileRead read = ReadRegularTextFile(path);
    if (read.missing)
        return r;
    const std::optional<QString> &text = read.text;
    if (!text) {
        r.error = QStringLiteral("The list file \"%1\" cannot be read: %2.").arg(path, read.error);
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

ObjectListReadResult ArrayReadFromFile(qint32 id, const QString &folder, bool source) {
    return ReadObjectListFile(GetObjectListFileName(id, folder, source));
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
