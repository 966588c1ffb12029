#include "platform/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString &programOverride() {
    static QString folder;
    return folder;
}

QString withoutTrailingSeparator(QString path) {
    while (path.size() > 1 && (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))))
        path.chop(1);
    return path;
}
} // namespace

QString ProgramFolder() {
    if (!programOverride().isEmpty())
        return programOverride();
    return withoutTrailingSeparator(QCoreApplication::applicationDirPath());
}

void SetProgramFolderOverride(const QString &folder) { programOverride() = withoutTrailingSeparator(folder); }

QString DocumentsFolder() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        return QString();
    if (!QFileInfo(docs).isDir() && !QDir().mkpath(docs))
        return QString();
    return withoutTrailingSeparator(QDir::cleanPath(docs));
}

QString AppDataFolder() {
    return withoutTrailingSeparator(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) +
           QStringLiteral("/quorbel");
}

QString WritableAppFolder(const QString &preferred) {
    const QString app = preferred.isEmpty() ? ProgramFolder() : withoutTrailingSeparator(preferred);
    const QFileInfo info(app);
    if (info.isDir() && info.isWritable())
        return app;
    const QString data = AppDataFolder();
    QDir().mkpath(data);
    return data;
}

QString ProposedSaveFolder() {
    const QString docs = DocumentsFolder();
    return docs.isEmpty() ? WritableAppFolder() : docs;
}

QString TempFolder() { return withoutTrailingSeparator(QDir::tempPath()); }

QString ConfigFolder() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    const QString folder = config + QStringLiteral("/quorbel");
    QDir().mkpath(folder);
    return folder;
}

bool IsOrdinaryFile(const QString &path) {
    if (path.isEmpty())
        return false;
    const QFileInfo fi(path);
    return fi.isFile() && !fi.isHidden();
}
