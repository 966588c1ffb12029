#include "platform/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <pwd.h>
#include <stdlib.h>
#include <system_error>
#include <unistd.h>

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

bool UseHomeFromUserDatabase() {
    if (!qEnvironmentVariableIsEmpty("HOME"))
        return true;
    const passwd *user = ::getpwuid(::geteuid());
    if (!user || !user->pw_dir || !*user->pw_dir)
        return false;
    return ::setenv("HOME", user->pw_dir, 1) == 0;
}

DocumentsFolderLookup FindDocumentsFolder() {
    DocumentsFolderLookup r;
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty()) {
        r.problem = QStringLiteral("No documents folder is known for this user.");
        return r;
    }
    std::error_code error;
    const std::filesystem::path path(QFile::encodeName(docs).toStdString());
    if (!std::filesystem::is_directory(path, error) && !std::filesystem::create_directories(path, error)) {
        // create_directories says nothing when the path is there and is no folder.
        const std::string why = error ? error.message() : std::make_error_code(std::errc::not_a_directory).message();
        r.problem = QStringLiteral("The documents folder %1 cannot be used (%2).")
                        .arg(QDir::toNativeSeparators(docs), QString::fromLocal8Bit(why.c_str()));
        return r;
    }
    r.folder = withoutTrailingSeparator(QDir::cleanPath(docs));
    return r;
}

QString DocumentsFolder() { return FindDocumentsFolder().folder; }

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
