#include "OdbcSqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace adotest {

QString RegisterSqliteOdbcDriver() {
    static QString registered;
    if (!registered.isEmpty())
        return registered;
    const QString lib = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");
    if (!QFileInfo::exists(lib))
        return QString();
    // One folder for the whole test program (each test's own HOME goes away after the test);
    // unixODBC reads the variables when it needs them. Removed when the program ends.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/qbl-odbcinst-XXXXXX"));
    if (!folder.isValid())
        return QString();
    const QString dir = folder.path();
    QFile f(dir + QStringLiteral("/odbcinst.ini"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    f.write("[QblSQLite]\nDescription=SQLite3 ODBC driver for tests\nDriver=" + lib.toUtf8() + "\n");
    f.close();
    QFile ini(dir + QStringLiteral("/odbc.ini"));
    if (ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ini.close();
    qputenv("ODBCSYSINI", dir.toUtf8());
    qputenv("ODBCINSTINI", "odbcinst.ini");
    qputenv("ODBCINI", (dir + QStringLiteral("/odbc.ini")).toUtf8());
    registered = QStringLiteral("QblSQLite");
    return registered;
}

QString SqliteConnectionString(const QString &path) {
    return QStringLiteral("Provider=MSDASQL;Driver=QblSQLite;Initial Catalog=\"") + path + QStringLiteral("\"");
}

} // namespace adotest
