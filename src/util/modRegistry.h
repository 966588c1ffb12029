#pragma once
// The program's settings in the per-user registry store (see RegistryStore.h). Only the root
// HKEY_CURRENT_USER is kept; any other root reads as missing and refuses writes.
// Readers never fail: whatever goes wrong, the caller gets its default. Writers return a
// status text: "Success", "No! Failed to save Value" or "No! Key to Delete Or Key Not Found".

#include <QString>

constexpr qint32 HKEY_CLASSES_ROOT = qint32(0x80000000u);
constexpr qint32 HKEY_CURRENT_USER = qint32(0x80000001u);
constexpr qint32 HKEY_LOCAL_MACHINE = qint32(0x80000002u);

inline const QString kRegSuccess = QStringLiteral("Success");
inline const QString kRegSaveFailed = QStringLiteral("No! Failed to save Value");
inline const QString kRegDeleteFailed = QStringLiteral("No! Key to Delete Or Key Not Found");

void CreateNewKey(qint32 lPredefinedKey, const QString &sNewKeyName);
QString QueryValueString(qint32 lPredefinedKey, const QString &sKeyName, const QString &sValueName,
                         const QString &sDefault);
QString SetValueString(qint32 lPredefinedKey, const QString &sKeyName, const QString &sValueName,
                       const QString &sValue);
qint32 QueryValueLong(qint32 lPredefinedKey, const QString &sKeyName, const QString &sValueName, qint32 lDefault);
QString SetValueLong(qint32 lPredefinedKey, const QString &sKeyName, const QString &sValueName, qint32 lValue);
// Deletes the key with its values; a key that still has subkeys is not deleted.
QString DeleteRegistryKey(qint32 lPredefinedKey, const QString &sKeyName);
