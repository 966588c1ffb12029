// Bad files and folders: attaching a file that is no database of ours, a damaged database file,
// an instance folder that cannot be written, and names that try to leave the instance folder.
// Each must end in a clear error and leave every other file as it was.

#include "support/EngineFixture.h"
#include "support/Harness.h"
#include "test_conformance_support.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>

#include <unistd.h>

#include <sqlite3.h>

using namespace conf;

namespace {

QByteArray Digest(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

bool WriteFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// Every file below `dir`, with its relative path.
QStringList FilesBelow(const QString &dir) {
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

eng::Parameter Varchar(int size, const QString &value) {
    eng::Parameter p;
    p.typeName = QStringLiteral("varchar");
    p.size = size;
    p.value = value;
    return p;
}

class BadFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fx = std::make_unique<qbltest::EngineFixture>(QStringLiteral("files"), eng::VersionMode::Sql2005Sp2);
        ASSERT_TRUE(fx->load(QStringLiteral("CREATE DATABASE [Good]\nGO\nUSE [Good]\nGO\n"
                                            "CREATE TABLE [T] ([a] [int] NOT NULL)\nGO\n"
                                            "INSERT INTO [T] ([a]) VALUES (42)\nGO\n")));
    }
    QString fileOf(const QString &db) {
        const eng::ResultSet rs = fx->query(
            QStringLiteral("master"), QStringLiteral("SELECT filename FROM sysdatabases WHERE name = '%1'").arg(db));
        return rs.rows.isEmpty() ? QString() : rs.rows[0][0].toString().trimmed();
    }
    QStringList databases() {
        return qbltest::FirstColumn(
            fx->query(QStringLiteral("master"), QStringLiteral("SELECT name FROM sysdatabases ORDER BY name")));
    }
    void expectGoodStillWorks() {
        EXPECT_EQ(qbltest::FirstColumn(fx->query(QStringLiteral("Good"), QStringLiteral("SELECT [a] FROM [T]"))),
                  QStringList{"42"});
    }

    std::unique_ptr<qbltest::EngineFixture> fx;
};

TEST_F(BadFiles, AttachingAFileThatIsNoDatabaseOfOurs) {
    const QString text = qbltest::TestHome() + QStringLiteral("/notes.mdf");
    ASSERT_TRUE(WriteFile(text, QByteArray("This is a text file, not a database.\n").repeated(200)));

    // A valid SQLite file, but not one the engine made.
    const QString foreign = qbltest::TestHome() + QStringLiteral("/foreign.mdf");
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(foreign.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE people (name TEXT); INSERT INTO people VALUES ('x');", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const QString empty = qbltest::TestHome() + QStringLiteral("/empty.mdf");
    ASSERT_TRUE(WriteFile(empty, QByteArray()));

    const QStringList before = databases();
    auto master = fx->connect(QStringLiteral("master"));
    ASSERT_TRUE(master);
    for (const QString &file : {text, foreign, empty}) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray digest = Digest(file);
        QVector<eng::Parameter> params{Varchar(256, QStringLiteral("Stranger")), Varchar(520, file)};
        eng::ExecResult out;
        eng::Error err;
        EXPECT_FALSE(master->callProcedure(QStringLiteral("sp_attach_single_file_db"), params, out, err));
        EXPECT_NE(err.number, 0);
        EXPECT_FALSE(err.message.isEmpty());
        EXPECT_EQ(Digest(file), digest) << "the refused file was changed";
        EXPECT_EQ(databases(), before);
    }
    expectGoodStillWorks();
}

TEST_F(BadFiles, AFileInUseCannotBeAttachedAgainUnderAnotherPath) {
    const QString file = fileOf(QStringLiteral("Good"));
    ASSERT_FALSE(file.isEmpty());
    const QFileInfo info(file);
    const QString home = qbltest::TestHome();
    ASSERT_TRUE(QFile::link(file, home + QStringLiteral("/link.mdf")));
    ASSERT_TRUE(QFile::link(info.absolutePath(), home + QStringLiteral("/folder")));
    ASSERT_EQ(
        ::link(QFile::encodeName(file).constData(), QFile::encodeName(home + QStringLiteral("/hard.mdf")).constData()),
        0);
    const QString paths[] = {
        file,
        info.absolutePath() + QStringLiteral("/./") + info.fileName(),
        home + QStringLiteral("/link.mdf"),
        home + QStringLiteral("/folder/") + info.fileName(),
        home + QStringLiteral("/hard.mdf"),
    };
    const QStringList before = databases();
    auto master = fx->connect(QStringLiteral("master"));
    ASSERT_TRUE(master);
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        QVector<eng::Parameter> params{Varchar(256, QStringLiteral("Twin")), Varchar(520, path)};
        eng::ExecResult out;
        eng::Error err;
        EXPECT_FALSE(master->callProcedure(QStringLiteral("sp_attach_single_file_db"), params, out, err));
        EXPECT_EQ(err.number, 5120);
        EXPECT_TRUE(err.message.contains(QStringLiteral("being used by another process"))) << err.message.toStdString();
        EXPECT_EQ(databases(), before);
    }
    expectGoodStillWorks();
}

TEST_F(BadFiles, DamagedDatabaseFile) {
    const QString file = fileOf(QStringLiteral("Good"));
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(fx->load(QStringLiteral("CREATE DATABASE [Other]")));
    const QString other = fileOf(QStringLiteral("Other"));
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    const QByteArray otherDigest = Digest(other);

    ASSERT_TRUE(WriteFile(file, QByteArray("garbage ").repeated(4096)));
    // Connections this process keeps pooled may still hold the old pages, so the damaged file is
    // opened by a fresh process: this test program, running only the check below.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QBL_TEST_DAMAGED_DATA_HOME"), qEnvironmentVariable("XDG_DATA_HOME"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DamagedFileChild.*")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString childOut = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << childOut.toStdString();
    EXPECT_TRUE(childOut.contains(QLatin1String("[  PASSED  ] 1 test."))) << childOut.toStdString();

    // The rest of the server is untouched.
    EXPECT_EQ(Digest(other), otherDigest);
    EXPECT_TRUE(databases().contains(QStringLiteral("Other")));
    EXPECT_TRUE(fx->tryExec(QStringLiteral("Other"), QStringLiteral("CREATE TABLE [U] ([x] [int] NULL)")));
}

// Run by BadFiles.DamagedDatabaseFile in a process of its own.
TEST(DamagedFileChild, OpeningTheDamagedDatabaseFailsClearly) {
    const QString dataHome = qEnvironmentVariable("QBL_TEST_DAMAGED_DATA_HOME");
    if (dataHome.isEmpty())
        GTEST_SKIP() << "started by BadFiles.DamagedDatabaseFile";
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    eng::Error err;
    auto s = eng::connect(QStringLiteral("files"), QStringLiteral("Good"), eng::Login{}, err);
    if (s) {
        // The damage may show only on first use; it must show as an error then.
        eng::ExecResult out;
        EXPECT_FALSE(s->execute(QStringLiteral("SELECT [a] FROM [T]"), out, err));
    }
    EXPECT_NE(err.number, 0);
    EXPECT_FALSE(err.message.isEmpty());
    // The other databases still open.
    auto other = eng::connect(QStringLiteral("files"), QStringLiteral("Other"), eng::Login{}, err);
    ASSERT_TRUE(other) << err.message.toStdString();
    eng::ExecResult out;
    EXPECT_TRUE(other->execute(QStringLiteral("SELECT COUNT(*) FROM sysobjects"), out, err))
        << err.message.toStdString();
}

TEST_F(BadFiles, DamagedMasterFile) {
    // A second instance, damaged before anything opened it.
    eng::Error err;
    ASSERT_TRUE(eng::createInstance(QStringLiteral("second"), eng::VersionMode::Sql2005Sp2, err))
        << err.message.toStdString();
    const QString dir = eng::instancesRoot() + QStringLiteral("/second");
    const QStringList files = QDir(dir).entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << "no files in " << dir.toStdString();
    for (const QString &f : files)
        ASSERT_TRUE(WriteFile(dir + QLatin1Char('/') + f, QByteArray(8192, '\x7f')));
    const QByteArray good = Digest(fileOf(QStringLiteral("Good")));

    auto s = eng::connect(QStringLiteral("second"), QStringLiteral("master"), eng::Login{}, err);
    if (s) {
        eng::ExecResult out;
        EXPECT_FALSE(s->execute(QStringLiteral("SELECT name FROM sysdatabases"), out, err));
    }
    EXPECT_NE(err.number, 0);
    EXPECT_FALSE(err.message.isEmpty());
    // The first instance does not notice.
    EXPECT_EQ(Digest(fileOf(QStringLiteral("Good"))), good);
    expectGoodStillWorks();
}

TEST_F(BadFiles, InstanceFolderThatIsARegularFile) {
    // Permission bits do not stop root, so the folder is made unusable another way.
    const QString path = eng::instancesRoot() + QStringLiteral("/blocked");
    ASSERT_TRUE(QDir().mkpath(eng::instancesRoot()));
    ASSERT_TRUE(WriteFile(path, QByteArray("not a folder\n")));
    const QByteArray digest = Digest(path);

    eng::Error err;
    EXPECT_FALSE(eng::createInstance(QStringLiteral("blocked"), eng::VersionMode::Sql2005Sp2, err));
    EXPECT_NE(err.number, 0);
    EXPECT_FALSE(err.message.isEmpty());
    EXPECT_FALSE(eng::connect(QStringLiteral("blocked"), QString(), eng::Login{}, err));
    EXPECT_FALSE(err.message.isEmpty());
    EXPECT_EQ(Digest(path), digest);
    EXPECT_TRUE(QFileInfo(path).isFile());
}

TEST_F(BadFiles, InstancesRootThatIsARegularFile) {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    ASSERT_FALSE(data.isEmpty());
    ASSERT_TRUE(eng::dropInstance(fx->instance()));
    ASSERT_TRUE(QDir(eng::instancesRoot()).removeRecursively());
    ASSERT_TRUE(WriteFile(eng::instancesRoot(), QByteArray("in the way\n")));
    eng::Error err;
    EXPECT_FALSE(eng::createInstance(QStringLiteral("fresh"), eng::VersionMode::Sql2000, err));
    EXPECT_FALSE(err.message.isEmpty());
    EXPECT_TRUE(QFileInfo(eng::instancesRoot()).isFile());
}

TEST_F(BadFiles, NamesStayInsideTheInstanceFolder) {
    const QString root = eng::instancesRoot();
    const QString outside = QFileInfo(root).absolutePath(); // .../quorbel
    const QStringList outsideBefore = FilesBelow(QFileInfo(outside).absolutePath());

    eng::Error err;
    for (const QString &name : {QStringLiteral("../escape"), QStringLiteral(".."), QStringLiteral("/tmp/qbl-abs")}) {
        SCOPED_TRACE(name.toStdString());
        if (eng::createInstance(name, eng::VersionMode::Sql2005Sp2, err)) {
            ADD_FAILURE() << "an instance name that is no plain folder name was accepted";
            eng::dropInstance(name);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/qbl-abs")));

    // Database names may hold any character; their files still stay in the instance folder.
    const QString instanceDir = root + QLatin1Char('/') + fx->instance();
    for (const char *db : {"../../Escaped", "a/b", "..", "con", "x:y*z?"}) {
        SCOPED_TRACE(db);
        const QString name = QString::fromUtf8(db);
        if (fx->tryExec(QStringLiteral("master"), QStringLiteral("CREATE DATABASE [%1]").arg(name))) {
            EXPECT_TRUE(fx->tryExec(name, QStringLiteral("CREATE TABLE [T] ([a] [int] NULL)")));
            const QString file = QFileInfo(fileOf(name)).canonicalFilePath();
            EXPECT_TRUE(file.startsWith(QFileInfo(instanceDir).canonicalFilePath() + QLatin1Char('/')))
                << file.toStdString();
        }
    }
    QStringList after = FilesBelow(QFileInfo(outside).absolutePath());
    after.erase(std::remove_if(after.begin(), after.end(),
                               [&](const QString &p) { return p.contains(QLatin1String("quorbel/servers/")); }),
                after.end());
    QStringList expected = outsideBefore;
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [&](const QString &p) { return p.contains(QLatin1String("quorbel/servers/")); }),
                   expected.end());
    EXPECT_EQ(after, expected) << "files appeared outside the instances folder";
    expectGoodStillWorks();
}

} // namespace
