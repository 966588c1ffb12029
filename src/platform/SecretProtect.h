#pragma once
// Protection of secrets at rest (the stored SQL Server passwords): libsodium secretbox with a
// random per-user key kept in $XDG_CONFIG_HOME/quorbel/key (mode 0600, created on first use under
// the lock "key.lock", written safely and read back before any value is protected with it, and
// read only as a regular file of its own: a link, a FIFO or a device in its place gives no key,
// and no key is ever made through a link or beside its target).
// The protected form is text: "qblenc1:" followed by base64 of nonce and cipher text.

#include <QString>

#include <optional>

inline constexpr const char *kProtectedPrefix = "qblenc1:";

// The protected form of `plain` ("" stays ""); "" when no key could be made, stored or read (the
// reason goes to the console).
QString ProtectSecret(const QString &plain);

// True when `stored` is in the protected form.
bool IsProtectedSecret(const QString &stored);

// The plain text of a stored value. A value without the prefix is a plain value written by an
// earlier version and comes back as it is. False (and "" in `plain`) when a protected value
// cannot be opened (no key, another user's key, a damaged text). `keyRefusal` (out, optional):
// when it could not be opened because the key file is there but cannot be read (no regular file
// of its own, or no key in it), the words that name the file and say why; "" otherwise.
bool UnprotectSecret(const QString &stored, QString &plain, QString *keyRefusal = nullptr);
