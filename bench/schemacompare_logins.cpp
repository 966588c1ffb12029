// The demo's Compare All (Shop against ShopNext, every type) over the SQL Server path (unixODBC,
// FreeTDS, the TDS test endpoint on loopback), against an endpoint that answers every login at
// once and one that answers each 500 ms later, as a server far away or slow to check a login
// does. A run that keeps its connections (one per server, database and side) and logs in to all
// of them at once waits for one login, which is the least any run that logs in can wait; one
// that logs in one after another, or more than once to a database, waits for two or more.
//
// The verdict is the time the delay adds to the Compare All inside this process, in logins'
// worth: the median, over runs that alternate between the endpoints, of each delayed run's time
// less the plain run's before it, over one login's delay (about 1 for one wait, 2 for two). The
// delay is long beside the run (~55 ms) so that the two outcomes lie far apart whatever a shared
// host adds to single runs; the pairs and their median keep its changing speed out. The logins
// each run made are counted by the endpoint.
//
// The whole unattended run, "quorbel /RunSavedComp <Id> /Unattended", a program of its own timed
// from its start to its end (it lists both servers' databases, picks the saved ones, compares
// and writes its report), is timed on both endpoints too: its figures stay on the line (the
// shortest of its runs on each endpoint), and its logins are counted, but its time does not
// judge, as the program's start and report take most of it and their noise hides one login.
//
// Every run must end with the same exit code (the demo differs: 1) and the same report on both
// endpoints, or the benchmark fails.
//
// Ends with: BENCH logins ratio=<added_ms / login_ms> added_ms= login_ms= inproc_logins=
// inproc_plain_ms= inproc_delayed_ms= logins=<most logins of one unattended run> plain_ms=
// delayed_ms= whole_ratio= goal<=1.5 goal_inproc_logins<=2 goal_logins<=3

#include "schemacompare_bench.h"

#include "core/ServerList.h"
#include "engine/Engine.h"
#include "saved/modSavedProcess.h"
#include "schemacompare/CompareAllView.h"
#include "schemacompare/modCompareAll.h"
#include "state/Globals.h"
#include "state/RunOutcome.h"
#include "support/tds/TdsEndpoint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace eng = qbl::engine;
using qbltest::tds::Endpoint;

namespace {

constexpr int kLoginDelayMs = 500;
constexpr int kTurns = 7;        // whole runs on each endpoint
constexpr int kInProcTurns = 21; // in-process runs on each endpoint
constexpr double kMostLoginWaits = 1.5; // the goal: one login's wait, and never two
constexpr int kRunLimitMs = 120000;

[[noreturn]] void Fail(const QString &what) { schemacomparebench::Fail("logins", what); }

void RunScript(const QString &instance, const QString &sql) {
    eng::Error e;
    std::unique_ptr<eng::Session> s = eng::connect(instance, QStringLiteral("master"), eng::Login{}, e);
    if (!s)
        Fail(QStringLiteral("connecting: ") + e.message);
    for (const eng::ScriptBatch &b : eng::splitScript(sql)) {
        eng::ExecResult out;
        if (!s->execute(b.text, out, e))
            Fail(QStringLiteral("loading: ") + e.message);
    }
}

void LoadDemo(const QString &instance) {
    for (const char *name : {"Shop.sql", "ShopNext.sql"}) {
        QFile f(QStringLiteral(QBL_SOURCE_DIR "/resources/demo/") + QLatin1String(name));
        if (!f.open(QIODevice::ReadOnly))
            Fail(QStringLiteral("cannot read ") + f.fileName());
        RunScript(instance, QString::fromUtf8(f.readAll()));
    }
    RunScript(instance, QStringLiteral("EXEC sp_addlogin 'qbl_bench', 'Bench;pw 1'"));
}

tServer EntryOf(const Endpoint &endpoint) {
    tServer s;
    s.strName = endpoint.serverName();
    s.blnSQLAuth = true;
    s.strLoginName = QStringLiteral("qbl_bench");
    s.strPassword = QStringLiteral("Bench;pw 1");
    s.strVersion = QStringLiteral("9.00.3042.00");
    s.lngNumVersion = 9;
    return s;
}

struct Timed {
    qint64 ns = 0;
    int logins = 0;
    int exitCode = -1;
    QString report;
    QStringList databases; // the database of each login, in order
};

// The report without what differs between the endpoints and the runs: the server, the time.
QString Comparable(QString report, const Endpoint &endpoint) {
    report.replace(endpoint.serverName(), QStringLiteral("SERVER"));
    report.remove(QRegularExpression(QStringLiteral("Time Elapsed: [0-9:]+")));
    return report;
}

// One Compare All through the endpoint inside this process: its time, the logins it made and its
// report.
Timed CompareAllInProcess(Endpoint &endpoint) {
    gudtCurServer[0] = gudtCurServer[1] = EntryOf(endpoint);
    QuietCompareAllView view; // every type, drawing nothing
    tCompareAllRequest request;
    request.sourceDb = QStringLiteral("Shop");
    request.targetDb = QStringLiteral("ShopNext");
    gstrReportText.clear();
    QString types;
    const int before = endpoint.logins();
    QElapsedTimer timer;
    timer.start();
    if (!CompareAll_Structure(view, types, request))
        Fail(QStringLiteral("the in-process compare-all run failed"));
    Timed r;
    r.ns = timer.nsecsElapsed();
    r.logins = endpoint.logins() - before;
    r.report = Comparable(gstrReportText, endpoint);
    return r;
}

// The saved Compare All of every type between Shop and ShopNext on the endpoint's server, with its
// report written to `report`: its Id.
qint32 SaveCompareAll(const Endpoint &endpoint, const QString &report) {
    SaveServer(EntryOf(endpoint));
    tSavedProcess p;
    p.strName = QStringLiteral("Compare All ") + endpoint.serverName();
    p.CompType = 1;     // structure
    p.CompSubType = 10; // Compare All, the types ticked below
    p.EncObjTypes = QStringLiteral("1,1,1,1,1,1,1");
    p.ServerName1 = p.ServerName2 = endpoint.serverName();
    p.DbName1 = QStringLiteral("Shop");
    p.DbName2 = QStringLiteral("ShopNext");
    p.ExportFilePath = report;
    const SavedProcessSaveResult saved = SaveComparisonProcess(p);
    if (!saved.ok)
        Fail(QStringLiteral("saving the compare-all run: ") + saved.error);
    return saved.lngId;
}

struct Saved {
    Endpoint *endpoint;
    Endpoint *other; // the other endpoint, which the run must not reach
    qint32 id;
    QString report; // the file its run writes
};

// One unattended run of the saved Compare All, the program started and ended: its time, exit
// code, logins and report.
Timed UnattendedRun(const Saved &saved) {
    QFile::remove(saved.report);
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const int before = saved.endpoint->logins() + saved.other->logins();
    const qsizetype databasesBefore = saved.endpoint->loginDatabases().size();
    QElapsedTimer timer;
    timer.start();
    program.start(QStringLiteral(QBL_PROGRAM),
                  {QStringLiteral("/RunSavedComp"), QString::number(saved.id), QStringLiteral("/Unattended")});
    if (!program.waitForFinished(kRunLimitMs)) {
        program.kill();
        program.waitForFinished();
        Fail(QStringLiteral("the unattended run did not end: ") + program.errorString());
    }
    Timed r;
    r.ns = timer.nsecsElapsed();
    r.logins = saved.endpoint->logins() + saved.other->logins() - before;
    r.databases = saved.endpoint->loginDatabases().mid(databasesBefore);
    r.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    QFile f(saved.report);
    if (f.open(QIODevice::ReadOnly))
        r.report = Comparable(QString::fromUtf8(f.readAll()), *saved.endpoint);
    return r;
}

// Waits until the endpoints have ended every connection of the runs before (their sessions
// closed), so that no run pays for the end of the one before it: that end overlaps the next run's
// logins, which hides it in a delayed run's wait and not in a plain one's.
void Settle(const Endpoint &a, const Endpoint &b) {
    QElapsedTimer waited;
    waited.start();
    while ((a.openConnections() > 0 || b.openConnections() > 0) && waited.elapsed() < kRunLimitMs)
        QThread::msleep(1);
}

// Runs that alternate between the endpoints, a plain one then a delayed one: the shortest time
// on each, the median of what the delay added to each pair and the most logins of one run. Every
// run's report (and exit code) must be the first's.
struct Figures {
    qint64 plainNs = 0, delayedNs = 0;
    qint64 addedNs = 0;
    int logins = 0;
};

template <typename RunOn> Figures Alternate(int turns, const RunOn &runOn, const Timed &first) {
    Figures f;
    std::vector<qint64> added;
    for (int turn = 0; turn < turns; ++turn) {
        const Timed p = runOn(false);
        const Timed d = runOn(true);
        for (const Timed *t : {&p, &d})
            if (t->report != first.report || t->exitCode != first.exitCode)
                Fail(QStringLiteral("the runs' reports or exit codes differ (exit code %1, first %2)")
                         .arg(t->exitCode)
                         .arg(first.exitCode));
        f.plainNs = turn == 0 ? p.ns : std::min(f.plainNs, p.ns);
        f.delayedNs = turn == 0 ? d.ns : std::min(f.delayedNs, d.ns);
        f.logins = std::max({f.logins, p.logins, d.logins});
        added.push_back(d.ns - p.ns);
    }
    std::nth_element(added.begin(), added.begin() + qsizetype(added.size() / 2), added.end());
    f.addedNs = added[added.size() / 2];
    return f;
}

void CheckReport(const Timed &first, const char *what) {
    if (!first.report.contains(QStringLiteral("Comparison of tables")) ||
        !first.report.contains(QStringLiteral("which differ")))
        Fail(QString::fromLatin1(what) + QStringLiteral(": the report misses the comparison"));
}

double Ratio(const Figures &f) { return double(f.delayedNs) / double(std::max<qint64>(f.plainNs, 1)); }

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    schemacomparebench::UseHome("logins", home); // the unattended runs' home too
    InitPaths();                                 // where the program finds its saved comparisons
    gstrAppPath = home.path();
    if (!QFile::exists(QStringLiteral(QBL_PROGRAM)))
        Fail(QStringLiteral("the program is missing: ") + QStringLiteral(QBL_PROGRAM));
    gblnNoErrMsg = true;
    gblnIgnoreSysObjects = true;
    gblnSchemaSupport = true;
    gblnIgnoreWhitespace = true;
    gblnIgnoreColSeq = false;
    gblnIgnoreIndexes = false;
    gblnAnalyzeConstraints = true;

    const QString instance = QStringLiteral("benchlogins");
    eng::Error e;
    if (!eng::createInstance(instance, eng::VersionMode::Sql2005Sp2, e))
        Fail(QStringLiteral("creating the instance: ") + e.message);
    LoadDemo(instance);
    Endpoint plain({.instance = instance});
    Endpoint delayed({.instance = instance, .loginDelayMs = kLoginDelayMs});
    if (!plain.start() || !delayed.start())
        Fail(QStringLiteral("starting the endpoints: ") + plain.lastError() + delayed.lastError());

    // the whole unattended runs; the window starts on a server neither run compares, so that both
    // choose theirs alike (a change of a panel's server loads it)
    tServer unused;
    unused.strName = QStringLiteral("127.0.0.1,1");
    SaveServer(unused);
    const Saved saved[2] = {{&plain, &delayed, SaveCompareAll(plain, home.filePath(QStringLiteral("plain.txt"))),
                             home.filePath(QStringLiteral("plain.txt"))},
                            {&delayed, &plain, SaveCompareAll(delayed, home.filePath(QStringLiteral("delayed.txt"))),
                             home.filePath(QStringLiteral("delayed.txt"))}};
    UnattendedRun(saved[0]); // warm-up of both
    const Timed first = UnattendedRun(saved[1]);
    CheckReport(first, "the unattended run");
    if (first.exitCode != kRunDifferences)
        Fail(QStringLiteral("the unattended run ended with exit code %1, not %2 (differences)")
                 .arg(first.exitCode)
                 .arg(int(kRunDifferences)));
    const Figures whole = Alternate(
        kTurns,
        [&](bool d) {
            Settle(plain, delayed);
            return UnattendedRun(saved[d ? 1 : 0]);
        },
        first);

    // the same Compare All inside this process
    CompareAllInProcess(plain); // warm-up of both
    const Timed firstInProc = CompareAllInProcess(delayed);
    CheckReport(firstInProc, "the in-process run");
    const Figures inproc = Alternate(
        kInProcTurns,
        [&](bool d) {
            Settle(plain, delayed);
            return CompareAllInProcess(d ? delayed : plain);
        },
        firstInProc);

    std::printf("logins: the unattended Compare All of the demo: %.0f ms, %.0f ms with %d ms per login; %d logins "
                "a run\n",
                whole.plainNs / 1e6, whole.delayedNs / 1e6, kLoginDelayMs, whole.logins);
    std::printf("logins: the databases of the logins of one unattended run: %s\n",
                qPrintable(first.databases.join(QLatin1Char(' '))));
    std::printf("logins: inside this process: %.0f ms, %.0f ms with the delay, which adds %.0f ms (median); %d logins "
                "a run\n",
                inproc.plainNs / 1e6, inproc.delayedNs / 1e6, inproc.addedNs / 1e6, inproc.logins);
    std::printf("BENCH logins ratio=%.3f added_ms=%.0f login_ms=%d inproc_logins=%d inproc_plain_ms=%.0f "
                "inproc_delayed_ms=%.0f logins=%d plain_ms=%.0f delayed_ms=%.0f whole_ratio=%.3f goal<=%.1f "
                "goal_inproc_logins<=2 goal_logins<=3\n",
                inproc.addedNs / 1e6 / kLoginDelayMs, inproc.addedNs / 1e6, kLoginDelayMs, inproc.logins,
                inproc.plainNs / 1e6, inproc.delayedNs / 1e6, whole.logins, whole.plainNs / 1e6, whole.delayedNs / 1e6,
                Ratio(whole), kMostLoginWaits);
    return 0;
}
