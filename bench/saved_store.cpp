// The saved comparison store at 3,000 stored processes against 10: an unattended start (the
// program run as "quorbel /RunSavedComp <Id> /Unattended" up to the point where it has read the
// process, here refused because its server is not in the list) and a save from the save dialog
// (the dialog lists the stored processes, then the process is stored under a new name). Reading
// the store is linear in its size, so the larger store costs little more than the program's own
// start and the dialog's own making.
//
// Ends with: BENCH saved_store ratio=<time at 3,000 / time at 10, start and save together> <details>

#include "saved_bench.h"

#include "core/ServerList.h"
#include "saved/frmSaveComparison.h"
#include "saved/modSavedProcess.h"
#include "state/Globals.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>

using namespace savedbench;

namespace {

const char *const kBench = "saved_store";

// The program beside this benchmark.
QString Program() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section('/', 0, -2) + "/quorbel";
}

// A store of `count` processes written as the program writes it (one save would fsync each).
void WriteStore(int count) {
    QString text;
    for (int i = 1; i <= count; ++i) {
        const QString n = QStringLiteral("Stored process %1").arg(i);
        text += QStringLiteral("[%1]\r\nName=%1\r\nCompType=0\r\nCompSubType=40\r\nCompSubSubType=0\r\nEncObjTypes=\r\n"
                               "CompMethod=0\r\nServerName1=embedded:elsewhere\r\nServerName2=embedded:elsewhere\r\n"
                               "DbName1=Shop\r\nDbName2=ShopNext\r\nTableName1=Products\r\nTableName2=Products\r\n"
                               "ExportFilePath=/tmp/out-%2.csv\r\nExportType=2\r\nId=%2\r\nSelCompCountSource=0\r\n"
                               "SelCompCountTarget=0\r\nPrint=False\r\nObjId1=0\r\nObjId2=0\r\n")
                    .arg(n)
                    .arg(i);
    }
    QFile f(gstrCompsIni);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0)
        Fail(kBench, QStringLiteral("writing the store"));
}

// One unattended start of the program for the last stored process (wall time; the program's
// processor time from its usage).
Span UnattendedStart(int id) {
    const QByteArray program = Program().toLocal8Bit();
    QByteArray idText = QByteArray::number(id);
    char run[] = "/RunSavedComp", unattended[] = "/Unattended";
    char *argv[] = {const_cast<char *>(program.constData()), run, idText.data(), unattended, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer wall;
    wall.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
        Fail(kBench, QStringLiteral("running ") + Program());
    if (WEXITSTATUS(status) != 2)
        Fail(kBench,
             QStringLiteral("the unattended run ended with %1, not 2 (server not found)").arg(WEXITSTATUS(status)));
    auto ns = [](const timeval &t) { return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_usec) * 1000; };
    return {wall.nsecsElapsed(), ns(usage.ru_utime) + ns(usage.ru_stime)};
}

// One save as the save dialog makes it: the dialog (with the list of stored processes), then the
// store of a new process (run in a child process of its own).
Span Save(int round) {
    return RunInChild<Span>(kBench, [round] {
        int argc = 1;
        char arg0[] = "bench";
        char *argv[] = {arg0, nullptr};
        QApplication app(argc, argv);
        const SpanTimer t;
        tSavedProcess p;
        p.strName = QStringLiteral("New process %1").arg(round);
        p.CompType = 0;
        p.CompSubType = 40;
        p.ServerName1 = p.ServerName2 = QStringLiteral("embedded:elsewhere");
        p.DbName1 = QStringLiteral("Shop");
        p.DbName2 = QStringLiteral("ShopNext");
        p.TableName1 = p.TableName2 = QStringLiteral("Products");
        {
            frmSaveComparison dialog(nullptr, p);
            if (dialog.lstServers->count() < 1)
                Fail(kBench, QStringLiteral("the dialog listed no process"));
        }
        if (!SaveComparisonProcess(p).ok)
            Fail(kBench, QStringLiteral("the save failed"));
        return t.Elapsed();
    });
}

struct Figures {
    Span start, save;
};

Figures Measure(int count) {
    std::vector<Span> starts, saves;
    for (int k = 0; k < Reps(); ++k) {
        WriteStore(count);
        starts.push_back(UnattendedStart(count));
        saves.push_back(Save(k));
    }
    return {Median(starts), Median(saves)};
}

} // namespace

int main() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    const QString home = tmp.path();
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (home + QStringLiteral("/Documents")).toUtf8());
    QDir().mkpath(home + QStringLiteral("/Documents"));
    InitPaths();
    // A server in the list (the run needs one), never the one the processes name.
    tServer server;
    server.strName = QStringLiteral("embedded:benchstore");
    SaveServer(server);

    const Figures small = Measure(10);
    const Figures large = Measure(3000);
    const double startRatio = Ratio(large.start.wallNs, small.start.wallNs);
    const double saveRatio = Ratio(large.save.wallNs, small.save.wallNs);
    const double ratio = Ratio(large.start.wallNs + large.save.wallNs, small.start.wallNs + small.save.wallNs);
    auto ms = [](qint64 ns) { return ns / 1e6; };
    std::printf("BENCH saved_store ratio=%.2f start_ratio=%.2f save_ratio=%.2f start_10_ms=%.0f start_3000_ms=%.0f "
                "save_10_ms=%.1f save_3000_ms=%.1f start_cpu_10_ms=%.0f start_cpu_3000_ms=%.0f reps=%d load=%.1f "
                "goal<=2\n",
                ratio, startRatio, saveRatio, ms(small.start.wallNs), ms(large.start.wallNs), ms(small.save.wallNs),
                ms(large.save.wallNs), ms(small.start.cpuNs), ms(large.start.cpuNs), Reps(), LoadAverage());
    return 0;
}
