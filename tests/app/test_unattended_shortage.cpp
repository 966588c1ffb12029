// "quorbel /RunSavedComp <Id> /Unattended" run short of threads or of memory, at every point of the
// run, on the embedded server and over TDS: it always ends by itself, with the outcome of a whole
// run when the work could be done without what it lacked, else with 3 and the reason on its
// Finished line; never on a signal, never waiting for ever.
//
// The shortages come from a library preloaded into the program (support/shortage/Shortage.cpp),
// which fails thread starts and allocations by number, the way a spent process limit or address
// space fails them: the sanitizers of the test build reserve more address space than any RLIMIT_AS
// would leave. Where the tests run as root, the program also runs as an unprivileged user under
// a process limit (RLIMIT_NPROC, which does not hold root), and, in a build without sanitizers,
// under limits of its address space.

#include "core/ServerList.h"
#include "state/Globals.h"
#include "support/DemoServer.h"
#include "support/Harness.h"
#include "support/tds/TdsServerEntries.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QString Program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/quorbel"); }

QByteArray Bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// How one run ended.
struct ShortRun {
    bool ended = false;   // by itself, before the time limit
    bool signaled = false; // on a signal (a crash)
    int exitCode = -1;
    QByteArray errors;    // standard error: the run's log
    QByteArray exported;  // the export file after the run
    QByteArray report;    // the shortage library's lines
};

// The count after `what` in the shortage library's report ("threads 7 news 812345"), -1 when none.
long Reported(const QByteArray &report, const char *what) {
    const QRegularExpression number(QString::fromLatin1(what) + QStringLiteral(" (\\d+)"));
    const QRegularExpressionMatch m = number.match(QString::fromLatin1(report));
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

// How many tasks (processes and their threads) the user `uid` has now: what RLIMIT_NPROC counts.
long TasksOf(uid_t uid) {
    long tasks = 0;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(proc.filePath(pid) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        bool owned = false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Uid:"))
                owned = line.simplified().split(' ').value(1).toLong() == long(uid);
            else if (owned && line.startsWith("Threads:"))
                tasks += line.simplified().split(' ').value(1).toLong();
        }
    }
    return tasks;
}

// Gives the folder and everything in it to the user `account`.
void GiveTo(const QString &folder, const passwd &account) {
    ::lchown(QFile::encodeName(folder).constData(), account.pw_uid, account.pw_gid);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ::lchown(QFile::encodeName(it.next()).constData(), account.pw_uid, account.pw_gid);
}

// The run's Finished line ("Finished with exit code N: why"), "" when it wrote none.
QByteArray FinishedLine(const QByteArray &log) {
    const qsizetype at = log.indexOf("Finished with exit code ");
    return at < 0 ? QByteArray() : log.mid(at, log.indexOf('\n', at) - at);
}

// Runs of a saved comparison of the table Products of Shop and ShopNext, record by record,
// exported as CSV (with differences: exit code 1).
class UnattendedShortage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::exists(Program())) << Program().toStdString() << " is missing: build the quorbel target";
        ASSERT_TRUE(QFile::exists(QStringLiteral(QBL_SHORTAGE_LIBRARY))) << QBL_SHORTAGE_LIBRARY;
    }

    // Saves the comparison, its databases on `server`.
    void SaveProducts(const QString &server) {
        InitPaths();
        const tSavedProcess p = qbltest::DemoProcess(server, QStringLiteral("Products"), 0, 40)
                                    .Tables(QStringLiteral("Products"), QStringLiteral("Products"))
                                    .Method(0)
                                    .Export(m_export, 2); // CSV
        m_id = qbltest::SaveProcess(p);
    }

    // Runs the saved process with the shortage library preloaded, short as `refused` says
    // ("FROM" or "FROM:TO", see Shortage.cpp) of what `variable` names; nothing is refused without a
    // variable. With `addressSpace` (bytes) the program runs under that RLIMIT_AS; else `inChild`,
    // when given, runs in the new process before the program starts. A run still going after the
    // time limit is killed.
    ShortRun Run(const char *variable = nullptr, const QString &refused = QString(), rlim_t addressSpace = 0,
                 std::function<void()> inChild = {}) const {
        QFile::remove(m_export);
        QFile::remove(m_report);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QBL_SHORTAGE_LIBRARY));
        // The address sanitizer wants its run time first among the libraries; this one comes before it.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        env.insert(QStringLiteral("QBL_SHORTAGE_REPORT"), m_report);
        // Without the harness's settings file of the platform, which another user may not read.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (variable)
            env.insert(QString::fromLatin1(variable), refused);
        QProcess program;
        program.setProcessEnvironment(env);
        if (addressSpace)
            inChild = [addressSpace] {
                const rlimit limit{addressSpace, addressSpace};
                ::setrlimit(RLIMIT_AS, &limit);
            };
        if (inChild)
            program.setChildProcessModifier(inChild);
        program.start(Program(), {QStringLiteral("/RunSavedComp"), QString::number(m_id), QStringLiteral("/Unattended")});
        ShortRun run;
        // Far longer than any run takes, even on a slow machine under the sanitizers.
        run.ended = program.waitForFinished(240000);
        if (!run.ended) {
            program.kill();
            program.waitForFinished();
        }
        run.signaled = program.exitStatus() != QProcess::NormalExit;
        run.exitCode = run.signaled ? -1 : program.exitCode();
        run.errors = program.readAllStandardError();
        run.exported = Bytes(m_export);
        run.report = Bytes(m_report);
        return run;
    }

    // The run without shortage, whose outcome the others are held to; `what` ("threads", "news")
    // names the count of calls it made that is returned.
    long RunWhole(const char *what) {
        m_whole = Run();
        EXPECT_TRUE(m_whole.ended && !m_whole.signaled) << m_whole.errors.constData();
        EXPECT_EQ(m_whole.exitCode, 1) << m_whole.errors.constData();
        EXPECT_TRUE(m_whole.exported.startsWith("Row,")) << m_whole.exported.constData();
        const long calls = Reported(m_whole.report, what);
        EXPECT_GT(calls, 0) << m_whole.report.constData();
        return calls;
    }

    // The run ended by itself, never on a signal, with the outcome of the whole run (the Finished
    // line's code, the same export) or with 3 and a Finished line that `says` why. True when it
    // ended as the whole.
    bool ExpectEndedSoundly(const ShortRun &run, const char *says) const {
        EXPECT_TRUE(run.ended) << "the run hung; it was killed. Its log:\n" << run.errors.constData();
        EXPECT_FALSE(run.signaled) << "the run crashed. Its log:\n" << run.errors.constData();
        EXPECT_FALSE(run.errors.contains("Sanitizer")) << run.errors.constData();
        EXPECT_FALSE(run.errors.contains("runtime error")) << run.errors.constData();
        if (run.exitCode == 3) {
            EXPECT_TRUE(FinishedLine(run.errors).startsWith(QByteArray("Finished with exit code 3: ")))
                << run.errors.constData();
            EXPECT_TRUE(FinishedLine(run.errors).contains(says)) << run.errors.constData();
            return false;
        }
        EXPECT_EQ(run.exitCode, m_whole.exitCode) << run.errors.constData();
        EXPECT_TRUE(run.errors.contains("Finished with exit code " + QByteArray::number(m_whole.exitCode)))
            << run.errors.constData();
        EXPECT_EQ(run.exported, m_whole.exported) << run.errors.constData();
        return run.exitCode == m_whole.exitCode;
    }

    // Runs short from call `first` on, and of call `first` alone; each ends soundly
    // (ExpectEndedSoundly). Returns how many of the two ended as the whole.
    int ExpectEachEndsSoundly(const char *variable, long first, const char *says) {
        int whole = 0;
        for (const QString &refused : {QString::number(first), QStringLiteral("%1:%1").arg(first)}) {
            SCOPED_TRACE(testing::Message() << variable << '=' << refused.toStdString());
            const ShortRun run = Run(variable, refused);
            EXPECT_TRUE(run.report.contains("refused")) << run.report.constData();
            whole += ExpectEndedSoundly(run, says) ? 1 : 0;
        }
        return whole;
    }

    // Each thread start of a run refused, from there on and alone: a run that cannot start the
    // thread that answers stop signals, or one Qt needs (its painting's), fails at once and says
    // so; the row counts, the logins and the reading ahead are done without threads of their own.
    void ExpectEveryThreadShortageToEndSoundly() {
        const long threads = RunWhole("threads");
        ASSERT_FALSE(HasFailure());
        int doneWithout = 0;
        for (long first = 1; first <= threads && !HasFailure(); ++first)
            doneWithout += ExpectEachEndsSoundly("QBL_SHORTAGE_THREADS", first, "could not be started");
        EXPECT_GT(doneWithout, 0) << "no work of the run was done without the thread it could not start";
    }

    const QString m_export = qbltest::TestHome() + QStringLiteral("/products.csv");
    const QString m_report = qbltest::TestHome() + QStringLiteral("/shortage.txt");
    qint32 m_id = 0;
    ShortRun m_whole;
};

// The comparison on the embedded server.
class EmbeddedShortage : public UnattendedShortage {
protected:
    void SetUp() override {
        UnattendedShortage::SetUp();
        ASSERT_TRUE(qbltest::SetUpDemoServer(m_fx));
        SaveProducts(m_fx.serverName());
    }

    qbltest::EngineFixture m_fx{QStringLiteral("demo")};
};

// The comparison over TDS (ODBC, FreeTDS, the TDS endpoint), where rows are read ahead.
class TdsShortage : public UnattendedShortage {
protected:
    void SetUp() override {
        UnattendedShortage::SetUp();
        if (!qbltest::tds::FreeTdsInstalled())
            GTEST_SKIP() << "FreeTDS ODBC driver not installed";
        ASSERT_TRUE(qbltest::LoadDemoDatabases(m_srv.engine()));
        ASSERT_TRUE(m_srv.start()) << m_srv.endpoint().lastError().toStdString();
        SaveServer(qbltest::tds::EntriesOf(m_srv).odbc);
        LoadServers();
        SaveProducts(m_srv.serverName());
    }

    qbltest::tds::TdsServer m_srv{QStringLiteral("tdsdemo")};
};

// The program as the unprivileged user `nobody` under a process limit (ulimit -u) with room for
// 0, 1, ... threads beside those the user has already, as the kernel holds it: each run ends
// soundly, and some of the run's work is done without the threads it could not start.
TEST_F(EmbeddedShortage, AProcessLimitEndsTheRunOrIsDoneWithout) {
    const passwd *nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody)
        GTEST_SKIP() << "the program runs as another user only where the tests run as root";
    const long threads = RunWhole("threads");
    ASSERT_FALSE(HasFailure());
    // The program's files, the demo server's among them, become the user's.
    GiveTo(qbltest::TestHome(), *nobody);
    int doneWithout = 0;
    for (long room = 0; room < threads && !HasFailure(); ++room) {
        SCOPED_TRACE(testing::Message() << "room for " << room << " of " << threads << " threads");
        const rlim_t limit = rlim_t(TasksOf(nobody->pw_uid) + 1 + room);
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        const ShortRun run = Run(nullptr, QString(), 0, [limit, uid, gid] {
            const rlimit processes{limit, limit};
            ::setrlimit(RLIMIT_NPROC, &processes);
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(97);
        });
        ASSERT_NE(run.exitCode, 97) << "the program could not be run as nobody";
        doneWithout += ExpectEndedSoundly(run, "could not be started") ? 1 : 0;
    }
    EXPECT_GT(doneWithout, 0) << "no work of the run was done without the thread it could not start";
}

TEST_F(EmbeddedShortage, ThreadsThatCannotStartEndTheRunOrAreDoneWithout) { ExpectEveryThreadShortageToEndSoundly(); }

TEST_F(TdsShortage, ThreadsThatCannotStartEndTheRunOrAreDoneWithout) { ExpectEveryThreadShortageToEndSoundly(); }

// Allocations refused at points spread over the whole run, from there on and once: the run fails
// with 3 and says that memory ran out, or, refused after its Finished line, keeps that line's
// outcome.
TEST_F(EmbeddedShortage, MemoryThatRunsOutEndsTheRunWithThree) {
    const long news = RunWhole("news");
    ASSERT_FALSE(HasFailure());
    constexpr int kPoints = 24;
    for (int i = 1; i <= kPoints && !HasFailure(); ++i)
        ExpectEachEndsSoundly("QBL_SHORTAGE_NEWS", news * i / (kPoints + 1), "the program ran out of memory");
}

// The program under limits of its address space from too small to build its window to enough for
// the run (ulimit -v), two runs at each: wherever the memory runs out, and whatever runs out with it
// (the stack of a thread), the run ends soundly. The sanitizers reserve more address space than
// any of these limits, so a sanitized program cannot run under them; the shortage library's runs
// above show the same ends there.
TEST_F(EmbeddedShortage, AddressSpaceLimitsEndTheRunSoundly) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitized program cannot run under an address-space limit";
#else
    RunWhole("threads");
    ASSERT_FALSE(HasFailure());
    int whole = 0;
    for (const rlim_t megabytes : {100, 125, 150, 175, 200, 250, 300, 450, 1024})
        for (int i = 0; i < 2 && !HasFailure(); ++i) {
            SCOPED_TRACE(testing::Message() << "RLIMIT_AS " << megabytes << " MB, run " << i + 1);
            whole += ExpectEndedSoundly(Run(nullptr, QString(), megabytes << 20), "") ? 1 : 0;
        }
    EXPECT_GT(whole, 0) << "no limit left the run room enough";
#endif
}

} // namespace
