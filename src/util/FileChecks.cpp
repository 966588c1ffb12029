#include "util/FileChecks.h"

#include "platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Splits a path into its folder and its file-name part (the text after the last "/").
void splitPath(const QString &path, QString &folder, QString &name) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    folder = slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : path.left(slash));
    name = path.mid(slash + 1);
}

bool hasWildcards(const QString &name) { return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')); }

// The ordinary files of the folder whose names match the pattern: "*" any text, "?" one
// character, every other character itself ("[" included).
QStringList matchingFiles(const QString &folder, const QString &pattern) {
    QString re;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*'))
            re += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            re += QLatin1Char('.');
        else
            re += QRegularExpression::escape(QString(c));
    }
    const QRegularExpression rx(QRegularExpression::anchoredPattern(re),
                                QRegularExpression::DotMatchesEverythingOption);
    QStringList out;
    const QDir dir(folder);
    const QStringList entries = dir.entryList(QDir::Files | QDir::NoDotAndDotDot); // hidden files left out
    for (const QString &e : entries)
        if (rx.match(e).hasMatch())
            out << dir.filePath(e);
    return out;
}

} // namespace

bool FileExists(const QString &sPath) {
    if (sPath.isEmpty())
        return false;
    QString folder, name;
    splitPath(sPath, folder, name);
    if (!hasWildcards(name))
        return IsOrdinaryFile(sPath);
    return !matchingFiles(folder, name).isEmpty();
}

bool KillFile(const QString &sPath) {
    if (sPath.isEmpty())
        return true;
    QString folder, name;
    splitPath(sPath, folder, name);
    if (!hasWildcards(name)) {
        if (QFileInfo(sPath).isFile())
            QFile::remove(sPath);
        return true;
    }
    for (const QString &f : matchingFiles(folder, name))
        QFile::remove(f);
    return true;
}
