// Which driver gets FreeTDS's connection-string forms is decided by what the driver is, the
// library the driver manager loads for its name, never by the name: FreeTDS's library, named by
// its path, by its bare file name (found where the driver manager looks for it) or by a name
// registered for it in odbcinst.ini, gets them and reaches the TDS test endpoint with a value the
// driver manager alone would misread; another library, under a name or path that says "tds" or
// set as the program's default driver, is refused such a value as any other driver is, before
// anything is sent. No value ends early in any driver: what FreeTDS cannot be given exactly, and
// a "}" for any other driver, is refused naming the field, and a database FreeTDS cannot be given
// is entered under its own name.

#include "ado/Ado.h"
#include "ado/AdoInternal.h"
#include "support/tds/TdsServer.h"
#include "support/tds/WorkingFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ado;
using qbltest::tds::TdsServer;

namespace {

QString Installed(const char *name) {
    for (const char *dir : {"/usr/lib/x86_64-linux-gnu/odbc/", "/usr/lib/aarch64-linux-gnu/odbc/"}) {
        const QString path = QLatin1String(dir) + QLatin1String(name);
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

// The test program's driver registrations, in one folder for all its tests: the driver manager
// reads ODBCSYSINI once, at its first use in the program, and keeps what it read for a while.
// "" when they could not be written.
QString DriverFolder(const QString &freeTds, const QString &other) {
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/qbl-driverkind-XXXXXX"));
    static bool written = false;
    if (!written && folder.isValid()) {
        // A library of another driver under FreeTDS's file name, and the bare names of the test
        // of where the driver manager looks.
        QFile::link(other, folder.filePath(QStringLiteral("libtdsodbc.so")));
        QFile::link(freeTds, folder.filePath(QStringLiteral("libqbltds.so")));
        QFile::link(other, folder.filePath(QStringLiteral("libqblother.so")));
        QFile ini(folder.filePath(QStringLiteral("odbcinst.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return QString();
        ini.write(
            QStringLiteral("[QblServerDriver]\nDriver=%1\n\n[tds]\nDriver=%2\n\n[FreeTDS Lite]\nDriver64=%2\n"
                           "Driver=%1\n\n[FreeTDS]\nDriver=libtdsodbc.so\n\n[SQLite3]\nDriver=libsqlite3odbc.so\n")
                .arg(freeTds, other)
                .toUtf8());
        ini.close();
        qputenv("ODBCSYSINI", folder.path().toUtf8());
        qputenv("ODBCINSTINI", "odbcinst.ini");
        written = true;
    }
    return written ? folder.path() : QString();
}

class TdsDriverKind : public ::testing::Test {
protected:
    void SetUp() override {
        freeTds = Installed("libtdsodbc.so");
        other = Installed("libsqlite3odbc.so");
        if (freeTds.isEmpty() || other.isEmpty())
            GTEST_SKIP() << "FreeTDS's or SQLite's ODBC driver not installed";
        folder = DriverFolder(freeTds, other);
        ASSERT_FALSE(folder.isEmpty());
        disguised = folder + QStringLiteral("/libtdsodbc.so");
        ASSERT_TRUE(srv.engine().load(QStringLiteral("EXEC sp_addlogin 'qbl_driver', '%1'").arg(kPassword)))
            << srv.engine().lastError().message.toStdString();
        ASSERT_TRUE(srv.start()) << srv.endpoint().lastError().toStdString();
    }
    void TearDown() override { qunsetenv("QBL_ODBC_DRIVER"); }

    // Opens the endpoint's master with the login whose password holds a letter the driver
    // manager reads as ";" (the driver named in the string when one is given); "" when it
    // opened, else the error.
    QString open(const QString &driver) {
        QString s = QStringLiteral("Provider=SQLOLEDB.1;Data Source=%1;User ID=qbl_driver;Password=%2")
                        .arg(srv.serverName(), kPassword);
        if (!driver.isEmpty())
            s += QStringLiteral(";Driver=") + driver;
        Connection cn = Connection::New();
        cn.SetConnectionTimeout(5);
        try {
            cn.Open(s);
            Recordset rs = cn.Execute(QStringLiteral("SELECT SUSER_SNAME()"));
            return rs.Value(0).toString() == QLatin1String("qbl_driver") ? QString() : QStringLiteral("another login");
        } catch (const Error &e) {
            return e.description;
        }
    }

    static inline const QString kPassword = QStringLiteral("pw\u013BDRIVER=x");
    QString folder, freeTds, other, disguised;
    TdsServer srv{QStringLiteral("tdsdriverkind")};
};

const char *const kRefused = "The password cannot be passed to the ODBC driver manager";

} // namespace

TEST_F(TdsDriverKind, TheLibraryTheDriverManagerLoadsDecides) {
    struct Case {
        QString driver;
        bool freeTds;
    };
    const Case cases[] = {
        {freeTds, true},
        {QStringLiteral("QblServerDriver"), true}, // a name registered for FreeTDS's library
        {other, false},
        {disguised, false},                      // FreeTDS's file name, another driver
        {QStringLiteral("tds"), false},          // a name registered for another driver
        {QStringLiteral("FreeTDS Lite"), false}, // the 64-bit entry is the one loaded
        {QStringLiteral("NoSuchTdsDriver"), false},
        {QStringLiteral("libtdsodbc.so"), true}, // a bare file name: where the driver manager finds it
        {QStringLiteral("FreeTDS"), true},       // registered by its bare file name, as Debian does
        {QStringLiteral("libsqlite3odbc.so"), false},
        {QStringLiteral("SQLite3"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsFreeTdsDriver(c.driver), c.freeTds) << c.driver.toStdString();
}

TEST_F(TdsDriverKind, OnlyFreeTdsGetsItsFormsOverTheEndpoint) {
    for (const QString &driver : {freeTds, QStringLiteral("QblServerDriver")}) {
        SCOPED_TRACE(driver.toStdString());
        EXPECT_EQ(open(driver).toStdString(), "");
    }
    const int logins = srv.endpoint().logins();
    for (const QString &driver : {QStringLiteral("tds"), disguised}) {
        SCOPED_TRACE(driver.toStdString());
        EXPECT_TRUE(open(driver).contains(QLatin1String(kRefused))) << open(driver).toStdString();
    }
    // The program's default driver, set to another driver's library.
    qputenv("QBL_ODBC_DRIVER", disguised.toUtf8());
    EXPECT_TRUE(open(QString()).contains(QLatin1String(kRefused))) << open(QString()).toStdString();
    qputenv("QBL_ODBC_DRIVER", freeTds.toUtf8());
    const int before = srv.endpoint().logins();
    EXPECT_EQ(open(QString()).toStdString(), "");
    EXPECT_EQ(srv.endpoint().logins(), before + 1);
    EXPECT_EQ(before, logins) << "a refused string reached the server";
}

// A bare file name is looked for where the driver manager looks for it, in its order: its own
// folder of drivers, then the folders of LTDL_LIBRARY_PATH and LD_LIBRARY_PATH, then the dynamic
// loader's.
TEST_F(TdsDriverKind, ABareNameIsFoundWhereTheDriverManagerFindsIt) {
    struct Case {
        const char *variable; // set to the folder (nullptr: none)
        const char *library;
        bool freeTds;
    };
    const Case cases[] = {
        {nullptr, "libqbltds.so", false}, // nowhere the driver manager looks
        {"LTDL_LIBRARY_PATH", "libqbltds.so", true},
        {"LD_LIBRARY_PATH", "libqbltds.so", true},
        {"LTDL_LIBRARY_PATH", "libqblother.so", false},
        {"LTDL_LIBRARY_PATH", "libtdsodbc.so", true}, // the driver manager's own folder comes first
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "none") + " " + c.library);
        const QByteArray saved = qgetenv(c.variable ? c.variable : "LTDL_LIBRARY_PATH");
        if (c.variable)
            qputenv(c.variable, folder.toUtf8());
        EXPECT_EQ(IsFreeTdsDriver(QString::fromLatin1(c.library)), c.freeTds);
        if (c.variable)
            qputenv(c.variable, saved);
    }
}

// A value that would end early in the driver is never sent: FreeTDS registered by its bare file
// name gets FreeTDS's forms (a server, user or password it cannot be given exactly is refused
// naming the field, a database is entered under its own name), and another driver, one that ends
// a braced value at its first "}" (SQLite's), is refused a "}" in any field. No trace file is
// written and no library loaded.
TEST_F(TdsDriverKind, NoValueEndsEarlyWhateverTheDriver) {
    qbltest::tds::WorkingFolder work; // where a DumpFile or the loaded library would leave a file
    ASSERT_TRUE(work.isValid());
    const QString dump = QStringLiteral("0x};DumpFile=unatt.log;y={");
    const QString load = QStringLiteral("v};LoadExt=%1;x={").arg(qbltest::tds::LoadMarkerLibrary());
    ASSERT_TRUE(srv.engine().load(QStringLiteral("CREATE DATABASE [%1]").arg(dump)))
        << srv.engine().lastError().message.toStdString();
    const QString database = folder + QStringLiteral("/lite.db"); // SQLite's file, outside `work`
    struct Case {
        QString driver, field, value;
        const char *outcome; // "" opened in the database named, else what the refusal says
    };
    const Case cases[] = {
        {QStringLiteral("FreeTDS"), QStringLiteral("Data Source"), dump, "The server name cannot be passed"},
        {QStringLiteral("FreeTDS"), QStringLiteral("User ID"), dump, "The user name cannot be passed"},
        {QStringLiteral("FreeTDS"), QStringLiteral("Password"), dump, "The password cannot be passed"},
        {QStringLiteral("FreeTDS"), QStringLiteral("Initial Catalog"), dump, ""},
        {QStringLiteral("tds"), QStringLiteral("Data Source"), load, "The server name cannot be passed"},
        {QStringLiteral("tds"), QStringLiteral("User ID"), load, "The user name cannot be passed"},
        {QStringLiteral("tds"), QStringLiteral("Password"), load, "The password cannot be passed"},
        {QStringLiteral("tds"), QStringLiteral("Initial Catalog"), load, "The database name cannot be passed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.driver + u' ' + c.field).toStdString());
        QVector<QPair<QString, QString>> parts = {
            {QStringLiteral("Provider"), QStringLiteral("SQLOLEDB.1")}, {QStringLiteral("Driver"), c.driver},
            {QStringLiteral("Data Source"), srv.serverName()},          {QStringLiteral("User ID"), TdsServer::login()},
            {QStringLiteral("Password"), TdsServer::password()},        {QStringLiteral("Initial Catalog"), database}};
        for (auto &[key, value] : parts)
            if (key == c.field)
                value = c.value;
        QString s;
        for (const auto &[key, value] : parts)
            s += key + u'=' + QuoteConnectionValue(value) + u';';
        Connection cn = Connection::New();
        cn.SetConnectionTimeout(5);
        QString outcome;
        try {
            cn.Open(s);
            outcome = cn.Execute(QStringLiteral("SELECT DB_NAME()")).Value(0).toString() == c.value
                          ? QString()
                          : QStringLiteral("opened in another database");
        } catch (const Error &e) {
            outcome = e.description;
        }
        if (*c.outcome == '\0')
            EXPECT_EQ(outcome.toStdString(), "");
        else
            EXPECT_TRUE(outcome.startsWith(QLatin1String(c.outcome))) << outcome.toStdString();
        EXPECT_EQ(work.files().toStdString(), "");
        for (const char *file : {"unatt.log", "odbc-library-loaded"})
            QFile::remove(QLatin1String(file));
    }
}
