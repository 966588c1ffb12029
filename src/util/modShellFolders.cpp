#include "util/modShellFolders.h"

#include "platform/UserFolders.h"

QString GetSpecialFolderPath(qint32 lFolderId, qint32, qint32) {
    if (lFolderId == CSIDL_PERSONAL)
        return DocumentsFolder();
    return QString();
}

QString TrimAtNul(const QString &sText) {
    const qsizetype nul = sText.indexOf(QChar(0));
    return nul < 0 ? sText : sText.left(nul);
}
