#include "state/TraceLog.h"

#include "state/Globals.h"

#include <QFile>
#include <QTime>

void WriteErrorLog(const QString &) {
    // The general trace is switched off.
}

void WriteDataCompLog(const QString &text) {
    // Opened and closed at every call, so each line is on disk when the call returns. A file
    // that cannot be opened or written costs this line only.
    QFile file(GetWritableAppFolder() + QStringLiteral("LogDataComp.txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QString line = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("     ") + text +
                         QStringLiteral("\r\n");
    file.write(line.toUtf8());
    file.close();
}

void DeleteErrorLog() {
    const QString path = GetWritableAppFolder() + QStringLiteral("ErrorLog.txt");
    if (QFile::exists(path))
        QFile::remove(path);
}
