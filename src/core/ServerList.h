#pragma once
// The stored server list: registry form of an entry, loading, lookup by name, the current pair,
// the version query, filling combos and lists, and the store side of adding and removing an
// entry. Entry n lives under Software\QBL\Servers\Server<n> (n = 1..Count) with the values Name,
// SQLAuth, LoginName, Pwd, MRUDb and Version. "Pwd" is only ever written in the protected form;
// a plain value left by an earlier version is read as the password itself and is rewritten
// protected the next time its entry is written.

#include "state/Globals.h"

#include <QString>

class QComboBox;
class QListWidget;

// "Software\QBL\Servers\Server" followed by n.
QString ServerKey(int n);

// Empties gudtServers and reads entries 1..n, n the highest entry number stored (values missing or
// of the other kind give their defaults; a missing key inside the range gives an empty entry).
// A stored Count that disagrees with the entries is not followed: the list holds what is there.
// gblnServersLoaded is True when at least one entry was read.
void LoadServers();

// Fills entry from the stored entry whose Name equals entry.strName exactly. The facts cached
// for the previous server of the record (lngNumVersion, blnSchemaCheckPerformed, blnAddSchema,
// strVersion) are reset; lngNumVersion is then taken from the stored Version. When no entry has
// the name: message "Server '<name>' not found.", the record keeps its name and cleared fields.
void GetServerInfo(tServer &entry);

// Why the entry must not log in, in words for the user: SQL Server authentication with a stored
// password that could not be read (tServer::strPasswordUnread), which an empty one must never
// stand in for; "" when it may log in.
QString PasswordUnreadText(const tServer &entry);

// Puts the first stored server into both current entries (fresh, nothing cached), or empties both
// when no server is stored.
void ResetCurrentServers();

// Forgets what was learnt about a record's server: version text, major version, schema decision.
void ResetServerCachedFacts(tServer &entry);

bool IsServerListDimensioned();

// What the server says its version is: "SELECT serverproperty('ProductVersion') AS ServerVer" in
// master, without failure messages. A read that failed, or an answer without a version, gives
// version "" and says why in error.
struct ServerVersionRead {
    QString version;
    QString error;
};
ServerVersionRead ReadServerVersion(tServer &entry);

// ReadServerVersion's version text ("" on any failure).
QString GetServerVersion(tServer &entry);

// The number of stored entries (as LoadServers counts them, never below 0); reloads gudtServers.
int GetServersCount();

// Refills a server combo with the stored names and selects item `index` (0 = first), its tag
// "OFF" meanwhile; with no stored server the combo stays empty and its tag becomes "".
void FillServersCombo(QComboBox *combo, int index);

// Refills a list with the stored names; nothing selected.
void FillServersList(QListWidget *list);

// Writes one entry as Server<n>: the key first, then Name, SQLAuth, LoginName, Pwd (protected),
// MRUDb and Version, in that order.
void WriteServerEntry(int n, const tServer &entry);

// Appends an entry: Count = GetServersCount() + 1 is written first, then the entry.
void SaveServer(const tServer &entry);

// Removes every entry named `name` (exact comparison) and renumbers the rest from 1, each
// password written again protected. Nothing changes when no entry has the name.
void RemoveServer(const QString &name);

// True when a stored entry has this name, compared without regard to case (the Add dialog's
// duplicate test).
bool ServerNameExists(const QString &name);
