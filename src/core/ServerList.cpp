#include "core/ServerList.h"

#include "ado/AdoError.h"
#include "core/OptionSettings.h"
#include "db/CatalogQuery.h"
#include "platform/AppError.h"
#include "platform/MsgBox.h"
#include "platform/RegistryStore.h"
#include "platform/SecretProtect.h"
#include "state/ErrorReport.h"
#include "util/modNumbers.h"
#include "util/modRegistry.h"
#include "widgets/modCombo.h"

#include <QComboBox>
#include <QListWidget>

#include <cmath>
#include <limits>

namespace {
const QString kName = QStringLiteral("Name");
const QString kSQLAuth = QStringLiteral("SQLAuth");
const QString kLoginName = QStringLiteral("LoginName");
const QString kPwd = QStringLiteral("Pwd");
const QString kMRUDb = QStringLiteral("MRUDb");
const QString kVersion = QStringLiteral("Version");
const QString kCount = QStringLiteral("Count");

// The major version of a product version text ("9.00.1399.06" gives 9, "" gives 0).
int majorVersionOf(const QString &version) {
    const QString text = version.trimmed();
    if (text.isEmpty())
        return 0;
    const double v = ValNumber(text.section(QLatin1Char('.'), 0, 0));
    if (!std::isfinite(v) || v > std::numeric_limits<qint32>::max() || v < std::numeric_limits<qint32>::min())
        return 0;
    return static_cast<int>(std::nearbyint(v));
}

// The stored password into the record: protected values are opened, a plain value of an earlier
// version is taken as it is, and a protected value that cannot be opened gives "" (never the
// stored form), with the reason when the key file is there but cannot be read.
void readPassword(const QString &key, tServer &entry) {
    const QString stored = QueryValueString(HKEY_CURRENT_USER, key, kPwd, QString());
    if (!UnprotectSecret(stored, entry.strPassword, &entry.strPasswordUnread))
        entry.strPassword.clear();
}

// Reads the values of entry n (after Name) into the record.
void readEntryDetails(int n, tServer &entry) {
    const QString key = ServerKey(n);
    entry.blnSQLAuth = QueryValueLong(HKEY_CURRENT_USER, key, kSQLAuth, 0) == 1;
    entry.strLoginName = QueryValueString(HKEY_CURRENT_USER, key, kLoginName, QString());
    readPassword(key, entry);
    entry.strMRUDb = QueryValueString(HKEY_CURRENT_USER, key, kMRUDb, QString());
    entry.strVersion = QueryValueString(HKEY_CURRENT_USER, key, kVersion, QString());
    entry.lngRegIndex = n;
}

// A password still stored in the clear (an earlier version's form) is written again protected.
void protectLegacyPassword(int n, const QString &plain) {
    const QString key = ServerKey(n);
    const QString stored = QueryValueString(HKEY_CURRENT_USER, key, kPwd, QString());
    if (stored.isEmpty() || IsProtectedSecret(stored))
        return;
    const QString prot = ProtectSecret(plain);
    if (!prot.isEmpty())
        SetValueString(HKEY_CURRENT_USER, key, kPwd, prot);
}

// Entry numbers beyond this are not taken from the store (a hand-edited key such as
// Server999999 must not make a list of a million empty entries).
constexpr int kMaxServerEntries = 10000;

// The number of entries as they are stored: the highest n with a key Server<n>. The stored Count
// is not trusted when it disagrees: the list holds what is there (a missing key inside the range
// gives an empty entry, keeping the numbering).
int storedEntryCount() {
    int highest = 0;
    const QString prefix = QStringLiteral("Server");
    for (const QString &name : RegSubKeyNames(kRegKeyServers)) {
        if (!name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString digits = name.mid(prefix.size());
        if (digits.isEmpty() || digits.startsWith(QLatin1Char('0')))
            continue;
        bool ok = false;
        const int n = digits.toInt(&ok);
        if (ok && n > highest && n <= kMaxServerEntries && ServerKey(n).endsWith(digits))
            highest = n;
    }
    return highest;
}
} // namespace

QString ServerKey(int n) { return kRegKeyServers + QStringLiteral("\\Server") + QString::number(n); }

void LoadServers() {
    gudtServers.clear();
    gblnServersLoaded = false;
    const int count = storedEntryCount();
    if (count < 1)
        return;
    gudtServers.resize(count + 1);
    for (int n = 1; n <= count; ++n) {
        tServer &entry = gudtServers[n];
        entry.strName = QueryValueString(HKEY_CURRENT_USER, ServerKey(n), kName, QString());
        readEntryDetails(n, entry);
        protectLegacyPassword(n, entry.strPassword);
    }
    gblnServersLoaded = true;
}

void ResetServerCachedFacts(tServer &entry) {
    entry.strVersion.clear();
    entry.lngNumVersion = 0;
    entry.blnSchemaCheckPerformed = false;
    entry.blnAddSchema = false;
}

void GetServerInfo(tServer &entry) {
    // What was learnt about the record's previous server must not carry over to this one.
    ResetServerCachedFacts(entry);
    entry.blnSQLAuth = false;
    entry.strLoginName.clear();
    entry.strPassword.clear();
    entry.strPasswordUnread.clear();
    entry.strMRUDb.clear();
    entry.lngRegIndex = 0;

    const int count = storedEntryCount();
    for (int n = 1; n <= count; ++n) {
        if (QueryValueString(HKEY_CURRENT_USER, ServerKey(n), kName, QString()) == entry.strName) {
            readEntryDetails(n, entry);
            entry.lngNumVersion = majorVersionOf(entry.strVersion);
            return;
        }
    }
    MsgBox(QStringLiteral("Server '") + entry.strName + QStringLiteral("' not found."), vbExclamation);
}

QString PasswordUnreadText(const tServer &entry) {
    if (!entry.blnSQLAuth || entry.strPasswordUnread.isEmpty())
        return QString();
    return QStringLiteral("The password of SQL Server '") + entry.strName + QStringLiteral("' could not be read (") +
           entry.strPasswordUnread + QStringLiteral("), so it is not logged in to.");
}

void ResetCurrentServers() {
    for (tServer &cur : gudtCurServer) {
        cur = tServer{};
        if (gblnServersLoaded && gudtServers.size() > 1) {
            const tServer &first = gudtServers[1];
            cur.strName = first.strName;
            cur.blnSQLAuth = first.blnSQLAuth;
            cur.strLoginName = first.strLoginName;
            cur.strPassword = first.strPassword;
            cur.strPasswordUnread = first.strPasswordUnread;
            cur.strMRUDb = first.strMRUDb;
            cur.lngRegIndex = first.lngRegIndex;
            cur.strVersion = first.strVersion;
            cur.lngNumVersion = majorVersionOf(first.strVersion);
        }
    }
}

bool IsServerListDimensioned() { return !gudtServers.isEmpty(); }

ServerVersionRead ReadServerVersion(tServer &entry) {
    QuietErrors quiet;
    ServerVersionRead read;
    ado::Recordset rs;
    try {
        qint32 number = 0;
        if (CatalogQuery(entry, QStringLiteral("master"),
                         QStringLiteral("SELECT serverproperty('ProductVersion') AS ServerVer"), rs, &number,
                         &read.error) != -1) {
            if (HasRows(rs))
                read.version = FieldText(rs, QStringLiteral("ServerVer"));
            if (read.version.trimmed().isEmpty())
                read.error = QStringLiteral("the server gave no version");
        } else if (read.error.isEmpty()) {
            read.error = ado::DefaultDescription(number != 0 ? number : ado::adErrObjectClosed);
        }
    } catch (const std::exception &e) {
        read.error = ErrDescriptionOf(e);
    }
    CloseRecordset(rs);
    if (!read.error.isEmpty())
        read.version.clear();
    return read;
}

QString GetServerVersion(tServer &entry) { return ReadServerVersion(entry).version; }

int GetServersCount() {
    const int count = storedEntryCount();
    LoadServers();
    return count;
}

void FillServersCombo(QComboBox *combo, int index) {
    const QString savedTag = ComboTag(combo);
    SetComboTag(combo, QStringLiteral("OFF"));
    combo->clear();
    const int n = GetServersCount();
    if (n < 1) {
        SetComboTag(combo, QString());
        return;
    }
    for (int i = 1; i <= n && i < gudtServers.size(); ++i)
        combo->addItem(gudtServers[i].strName);
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
    SetComboTag(combo, savedTag);
}

void FillServersList(QListWidget *list) {
    list->clear();
    const int n = GetServersCount();
    for (int i = 1; i <= n && i < gudtServers.size(); ++i)
        list->addItem(gudtServers[i].strName);
    list->clearSelection();
    list->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
}

namespace {
// storedPwd: the entry's Pwd as stored; a protected one is kept as it is (it may belong to a
// key that cannot open it here), anything else is protected from the record's password.
void writeEntry(int n, const tServer &entry, const QString &storedPwd) {
    const QString key = ServerKey(n);
    CreateNewKey(HKEY_CURRENT_USER, key);
    SetValueString(HKEY_CURRENT_USER, key, kName, entry.strName);
    SetValueLong(HKEY_CURRENT_USER, key, kSQLAuth, entry.blnSQLAuth ? 1 : 0);
    SetValueString(HKEY_CURRENT_USER, key, kLoginName, entry.strLoginName);
    // Never in the clear: when protection is not possible nothing is stored.
    SetValueString(HKEY_CURRENT_USER, key, kPwd,
                   IsProtectedSecret(storedPwd) ? storedPwd : ProtectSecret(entry.strPassword));
    SetValueString(HKEY_CURRENT_USER, key, kMRUDb, entry.strMRUDb);
    SetValueString(HKEY_CURRENT_USER, key, kVersion, entry.strVersion);
}
} // namespace

void WriteServerEntry(int n, const tServer &entry) { writeEntry(n, entry, QString()); }

void SaveServer(const tServer &entry) {
    const int n = GetServersCount() + 1;
    RegistryBatch batch;
    SetValueLong(HKEY_CURRENT_USER, kRegKeyServers, kCount, n);
    WriteServerEntry(n, entry);
    batch.commit();
}

void RemoveServer(const QString &name) {
    const int n = GetServersCount();
    QVector<tServer> kept;
    QStringList keptPwd;
    bool found = false;
    for (int i = 1; i <= n && i < gudtServers.size(); ++i) {
        if (gudtServers[i].strName == name) {
            found = true;
        } else {
            kept.push_back(gudtServers[i]);
            keptPwd.push_back(QueryValueString(HKEY_CURRENT_USER, ServerKey(i), kPwd, QString()));
        }
    }
    if (!found)
        return;
    // One write: the list is never left half renumbered.
    RegistryBatch batch;
    for (int i = 1; i <= n; ++i)
        RegDeleteTree(ServerKey(i));
    for (int i = 0; i < kept.size(); ++i)
        writeEntry(i + 1, kept[i], keptPwd[i]);
    SetValueLong(HKEY_CURRENT_USER, kRegKeyServers, kCount, static_cast<qint32>(kept.size()));
    batch.commit();
    LoadServers();
}

bool ServerNameExists(const QString &name) {
    const int n = GetServersCount();
    for (int i = 1; i <= n && i < gudtServers.size(); ++i) {
        if (gudtServers[i].strName.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
