// Conformance of the server-level statements: connecting, the version, the database lists,
// offline and unknown databases, logins, stored-procedure calls with parameters and the attach
// procedures.

#include "support/Harness.h"
#include "test_conformance_support.h"

#include <QDir>
#include <QFile>

using namespace conf;

namespace {

// open() connects to the fixture's instance with any database name and login. master() opens
// master with the default login. fileOf() looks up a database's file from master.
class ServerConformance : public ConformanceTest {
protected:
    std::unique_ptr<eng::Session> open(const QString &db, const eng::Login &login, eng::Error &err) {
        return eng::connect(fx->instance(), db, login, err);
    }
    std::unique_ptr<eng::Session> master() {
        eng::Error err;
        auto s = open(QStringLiteral("master"), eng::Login{}, err);
        EXPECT_TRUE(s) << err.message.toStdString();
        return s;
    }
    QString fileOf(const QString &db) {
        auto m = master();
        if (!m)
            return {};
        const Answer a = Exec(*m, QStringLiteral("SELECT filename FROM sysdatabases WHERE name = '%1'").arg(db));
        EXPECT_TRUE(a.ok) << a.describe().toStdString();
        // The path is trimmed of surrounding blanks. The result is empty when master cannot be
        // opened or no row matches.
        return a.first().rows.isEmpty() ? QString() : a.first().rows[0][0].toString().trimmed();
    }
};

// Builds an input parameter. Callers pass an empty name, so the value is bound by position.
eng::Parameter In(const QString &name, const QString &type, int size, const QVariant &value) {
    eng::Parameter p;
    p.name = name;
    p.direction = eng::Parameter::Input;
    p.typeName = type;
    p.size = size;
    p.value = value;
    return p;
}

TEST_P(ServerConformance, ConnectWithoutDatabaseGoesToTheDefaultDatabase) {
    eng::Error err;
    // An empty database name must land in master.
    auto s = open(QString(), eng::Login{}, err);
    ASSERT_TRUE(s) << err.message.toStdString();
    EXPECT_EQ(s->currentDatabase(), QStringLiteral("master"));
}

TEST_P(ServerConformance, ProductVersion) {
    eng::Error err;
    auto s = open(QStringLiteral("Master"), eng::Login{}, err); // database names ignore case
    ASSERT_TRUE(s) << err.message.toStdString();
    const Answer a = Exec(*s, "SELECT serverproperty('ProductVersion') AS ServerVer");
    ASSERT_TRUE(a.ok) << a.describe().toStdString();
    EXPECT_EQ(a.columns(), QStringList{"ServerVer"});
    // Each version mode reports its own ProductVersion, and any mode other than the first two
    // expects the third string.
    const char *expected = mode() == eng::VersionMode::Sql2000      ? "8.00.2039"
                           : mode() == eng::VersionMode::Sql2005Rtm ? "9.00.1399.06"
                                                                    : "9.00.3042.00";
    EXPECT_EQ(a.rows(), QStringList{expected});
}

TEST_P(ServerConformance, DatabaseLists) {
    auto m = master();
    ASSERT_TRUE(m);
    ASSERT_TRUE(Exec(*m, "CREATE DATABASE [beta]").ok);
    ASSERT_TRUE(Exec(*m, "CREATE DATABASE [Alpha]").ok);

    // Without ORDER BY, the first row must still be master.
    Answer a = Exec(*m, "SELECT TOP 1 name FROM sysdatabases");
    ASSERT_TRUE(a.ok) << a.describe().toStdString();
    EXPECT_EQ(a.rows(), QStringList{"master"});

    // Ordered without regard to case; the system databases are always there.
    a = Exec(*m, "SELECT name FROM sysdatabases ORDER BY name");
    ASSERT_TRUE(a.ok) << a.describe().toStdString();
    // Case is ignored in the sort, so Alpha comes before beta and Conf before master.
    EXPECT_EQ(a.rows(), (QStringList{"Alpha", "beta", "Conf", "master", "model", "msdb", "tempdb"}));

    // sys.databases is server-wide from 2005 on and reachable from any database.
    const QString modern = QStringLiteral("SELECT TOP 1 name FROM sys.databases");
    if (v9()) {
        EXPECT_EQ(ok(modern).rows(), QStringList{"master"});
    } else {
        a = fails(modern, 208);
        EXPECT_EQ(a.error.message, QStringLiteral("Invalid object name 'sys.databases'."));
    }
}

TEST_P(ServerConformance, OfflineDatabaseIsListedButRefusesConnections) {
    auto m = master();
    ASSERT_TRUE(m);
    ASSERT_TRUE(Exec(*m, "CREATE DATABASE [Closed]").ok);
    const Answer off = Exec(*m, "ALTER DATABASE [Closed] SET OFFLINE");
    ASSERT_TRUE(off.ok) << off.describe().toStdString();

    EXPECT_EQ(Exec(*m, "SELECT name FROM sysdatabases WHERE name = 'Closed'").rows(), QStringList{"Closed"});
    if (v9()) {
        EXPECT_EQ(
            ok("SELECT name, state_desc FROM sys.databases WHERE name IN ('Closed', 'Conf') ORDER BY name").rows(),
            (QStringList{"Closed|OFFLINE", "Conf|ONLINE"}));
    }

    eng::Error err;
    EXPECT_FALSE(open(QStringLiteral("Closed"), eng::Login{}, err));
    // Either 942 or 4060 is accepted on connect, as long as the message names the database.
    EXPECT_TRUE(err.number == 942 || err.number == 4060) << err.number << " " << err.message.toStdString();
    EXPECT_TRUE(err.message.contains(QLatin1String("Closed"))) << err.message.toStdString();

    // From a session: a three-part name and USE give the server's 942 at level 14, state 4.
    const QString offline = QStringLiteral("Msg 942, Level 14, State 4, Line 1: Database 'Closed' cannot be opened "
                                           "because it is offline.");
    // The three-part name and USE must both fail with the same full text, number, level and state.
    const Answer named = Exec(*m, QStringLiteral("SELECT * FROM Closed.dbo.sysobjects"));
    EXPECT_FALSE(named.ok);
    EXPECT_EQ(named.describe(), offline);
    const Answer use = Exec(*m, QStringLiteral("USE [Closed]"));
    EXPECT_FALSE(use.ok);
    EXPECT_EQ(use.describe(), offline);

    // Back online, it opens again.
    ASSERT_TRUE(Exec(*m, "ALTER DATABASE [Closed] SET ONLINE").ok);
    EXPECT_TRUE(open(QStringLiteral("Closed"), eng::Login{}, err)) << err.message.toStdString();
}

TEST_P(ServerConformance, UnknownDatabase) {
    eng::Error err;
    EXPECT_FALSE(open(QStringLiteral("NoSuchDb"), eng::Login{}, err));
    EXPECT_EQ(err.number, 4060) << err.message.toStdString();
    EXPECT_TRUE(err.message.contains(QLatin1String("NoSuchDb"))) << err.message.toStdString();

    // USE of an unknown database fails with 911 and leaves the session where it was. The answer
    // itself is not needed further.
    const Answer a = fails("USE [NoSuchDb]", 911);
    EXPECT_EQ(session->currentDatabase(), QStringLiteral("Conf"));
    (void)a;
}

TEST_P(ServerConformance, UseSwitchesTheDatabase) {
    // USE takes effect for the rest of the batch, so the count runs in master, and it keeps effect
    // after the batch.
    const Answer a = ok("USE [master]\nSELECT COUNT(*) FROM sysdatabases WHERE name = 'Conf'");
    EXPECT_EQ(a.rows(), QStringList{"1"});
    EXPECT_EQ(session->currentDatabase(), QStringLiteral("master"));
    ok("USE conf");
    // The name is compared in lower case because USE was given as conf.
    EXPECT_EQ(session->currentDatabase().toLower(), QStringLiteral("conf"));
}

TEST_P(ServerConformance, SqlLogins) {
    auto m = master();
    ASSERT_TRUE(m);
    const Answer add = Exec(*m, "EXEC sp_addlogin 'tester', 'S3cret!pw'");
    ASSERT_TRUE(add.ok) << add.describe().toStdString();

    eng::Error err;
    eng::Login login{false, QStringLiteral("tester"), QStringLiteral("S3cret!pw")};
    auto s = open(QString(), login, err);
    ASSERT_TRUE(s) << err.message.toStdString();
    EXPECT_EQ(s->currentDatabase(), QStringLiteral("master"));

    struct Case {
        const char *name;
        const char *password;
    };
    QVector<Case> refused{{"tester", "wrong"}, {"tester", ""}, {"nobody", "S3cret!pw"}};
    // From 2005 on the password is compared with regard to case, so a change of case alone must be
    // refused.
    if (v9())
        refused.push_back({"tester", "s3cret!pw"}); // 2000 on a case-insensitive server ignored the case
    for (const Case &c : refused) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.password);
        eng::Error e;
        EXPECT_FALSE(open(QString(), eng::Login{false, QString::fromUtf8(c.name), QString::fromUtf8(c.password)}, e));
        EXPECT_EQ(e.number, 18456);
        // Every refusal gives 18456 with the same message, whether the password was wrong, empty
        // or the login is unknown.
        EXPECT_EQ(e.message, QStringLiteral("Login failed for user '%1'.").arg(QString::fromUtf8(c.name)));
    }

    // The password is kept only as a salted hash: its text appears in no file of the instance.
    QDir dir(QFileInfo(fileOf("master")).absolutePath());
    ASSERT_TRUE(dir.exists());
    // Each file in the folder holding master's file is searched for the password, as UTF-8 bytes
    // and as UTF-16 in the host's byte order.
    for (const QFileInfo &f : dir.entryInfoList(QDir::Files)) {
        QFile file(f.absoluteFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QString pw = QStringLiteral("S3cret!pw");
        EXPECT_FALSE(bytes.contains(pw.toUtf8())) << f.fileName().toStdString();
        EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char *>(pw.utf16()), pw.size() * 2)))
            << f.fileName().toStdString();
    }
}

TEST_P(ServerConformance, NativeProcedureWithOutputAndReturnValue) {
    // The native procedure demands exactly two arguments, otherwise error 201. It writes the
    // length of the first value into the second, so "E0042" gives 5. It returns one result set
    // echoing the first value, and return value 7.
    eng::registerNativeProcedure(
        fx->instance(), QStringLiteral("Conf"), QStringLiteral("update_empdetails"),
        [](eng::Session &, QVector<eng::Parameter> &params, eng::ExecResult &out, int &ret, eng::Error &err) {
            if (params.size() != 2) {
                err.number = 201;
                err.message = QStringLiteral(
                    "Procedure 'update_empdetails' expects parameter '@result', which was not supplied.");
                return false;
            }
            params[1].value = params[0].value.toString().size();
            eng::ResultSet rs;
            rs.columns.push_back(eng::ColumnInfo{QStringLiteral("empid"), QStringLiteral("varchar"), 6, 0, 0, true});
            rs.rows.push_back({params[0].value});
            out.resultSets.push_back(rs);
            ret = 7;
            return true;
        });
    QVector<eng::Parameter> params{In(QString(), QStringLiteral("varchar"), 6, QStringLiteral("E0042")),
                                   In(QString(), QStringLiteral("int"), 0, QVariant())};
    // Only the second parameter is turned into an output, so the procedure's write to it must come
    // back in params.
    params[1].direction = eng::Parameter::Output;
    eng::ExecResult out;
    eng::Error err;
    ASSERT_TRUE(session->callProcedure(QStringLiteral("update_empdetails"), params, out, err))
        << err.message.toStdString();
    EXPECT_EQ(params[1].value.toInt(), 5);
    ASSERT_TRUE(out.returnValue.has_value());
    EXPECT_EQ(*out.returnValue, 7);
    ASSERT_EQ(out.resultSets.size(), 1);
    EXPECT_EQ(qbltest::Rows(out.resultSets[0]), QStringList{"E0042"});

    QVector<eng::Parameter> none;
    // A procedure that is not registered gives 2812.
    EXPECT_FALSE(session->callProcedure(QStringLiteral("NoSuchProc"), none, out, err));
    EXPECT_EQ(err.number, 2812);
    EXPECT_EQ(err.message, QStringLiteral("Could not find stored procedure 'NoSuchProc'."));
}

TEST_P(ServerConformance, AttachDatabaseFiles) {
    const QString source = fileOf("Conf");
    ASSERT_FALSE(source.isEmpty());
    // Nobody uses Conf any more, so its file holds all of it (as after sp_detach_db).
    session.reset();
    ASSERT_TRUE(QFile::exists(source)) << source.toStdString();
    // A copy of the data file stands for an .mdf file; any existing file passes as the log file.
    const QString mdf = qbltest::TestHome() + QStringLiteral("/Conf Copy.mdf");
    const QString ldf = qbltest::TestHome() + QStringLiteral("/Conf Copy_log.ldf");
    ASSERT_TRUE(QFile::copy(source, mdf));
    {
        QFile log(ldf);
        // Opening in write mode creates the empty log file, and closing it at the end of the block
        // finishes it before the attach.
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    }
    auto m = master();
    ASSERT_TRUE(m);

    // sp_attach_db takes the database name, the data file and the log file by position.
    QVector<eng::Parameter> params{In(QString(), QStringLiteral("varchar"), 256, QStringLiteral("ConfCopy")),
                                   In(QString(), QStringLiteral("varchar"), 520, mdf),
                                   In(QString(), QStringLiteral("varchar"), 520, ldf)};
    eng::ExecResult out;
    eng::Error err;
    ASSERT_TRUE(m->callProcedure(QStringLiteral("sp_attach_db"), params, out, err)) << err.message.toStdString();
    // The attached copy must be listed, opened and hold the same 3 orders.
    EXPECT_EQ(Exec(*m, "SELECT name FROM sysdatabases WHERE name = 'ConfCopy'").rows(), QStringList{"ConfCopy"});
    auto copy = open(QStringLiteral("ConfCopy"), eng::Login{}, err);
    ASSERT_TRUE(copy) << err.message.toStdString();
    const Answer count = Exec(*copy, "SELECT COUNT(*) AS RecsCount FROM [Orders]");
    EXPECT_TRUE(count.ok) << count.describe().toStdString();
    EXPECT_EQ(count.rows(), QStringList{"3"});

    // The name is taken now.
    QVector<eng::Parameter> again{In(QString(), QStringLiteral("varchar"), 256, QStringLiteral("confcopy")),
                                  In(QString(), QStringLiteral("varchar"), 520, mdf)};
    EXPECT_FALSE(m->callProcedure(QStringLiteral("sp_attach_single_file_db"), again, out, err));
    EXPECT_EQ(err.number, 1801) << err.message.toStdString();

    // The single-file form with a second copy.
    const QString mdf2 = qbltest::TestHome() + QStringLiteral("/Second.mdf");
    ASSERT_TRUE(QFile::copy(source, mdf2));
    // sp_attach_single_file_db needs only the name and the data file.
    QVector<eng::Parameter> single{In(QString(), QStringLiteral("varchar"), 256, QStringLiteral("Second")),
                                   In(QString(), QStringLiteral("varchar"), 520, mdf2)};
    ASSERT_TRUE(m->callProcedure(QStringLiteral("sp_attach_single_file_db"), single, out, err))
        << err.message.toStdString();
    auto second = open(QStringLiteral("Second"), eng::Login{}, err);
    ASSERT_TRUE(second) << err.message.toStdString();
    const Answer customers = Exec(*second, "SELECT COUNT(*) FROM [Customers]");
    EXPECT_TRUE(customers.ok) << customers.describe().toStdString();
    EXPECT_EQ(customers.rows(), QStringList{"3"});

    // A file that does not exist attaches nothing.
    QVector<eng::Parameter> missing{In(QString(), QStringLiteral("varchar"), 256, QStringLiteral("Ghost")),
                                    In(QString(), QStringLiteral("varchar"), 520, qbltest::TestHome() + "/none.mdf")};
    // Only a nonzero error number is required, and no database row may be left behind.
    EXPECT_FALSE(m->callProcedure(QStringLiteral("sp_attach_single_file_db"), missing, out, err));
    EXPECT_NE(err.number, 0);
    EXPECT_EQ(Exec(*m, "SELECT COUNT(*) FROM sysdatabases WHERE name = 'Ghost'").rows(), QStringList{"0"});
}

} // namespace

QBL_CONFORMANCE_MODES(ServerConformance);
