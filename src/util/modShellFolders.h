#pragma once
// Special folders of the current user.

#include <QString>

constexpr qint32 CSIDL_PERSONAL = 5; // the documents folder

// The path of the special folder, without a trailing separator; "" when unknown. Only
// CSIDL_PERSONAL (5) is known. Flags and owner are accepted for the callers' sake.
QString GetSpecialFolderPath(qint32 lFolderId, qint32 lFlags = 0, qint32 hWndOwner = 0);
// The text up to its first null character.
QString TrimAtNul(const QString &sText);
