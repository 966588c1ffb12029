// The data viewer's load of a 1,000,000-row, 10-column embedded table into its grid (the window
// shown offscreen, from the first activation to the end of the load), against the floor of the
// sqlite3 shell writing the same rows as CSV. Also reports the memory the loaded viewer holds
// against the raw size of the data (the floor's CSV file), and the same at 2,000,000 rows.
//
// Ends with: BENCH dataviewer ratio=<viewer time / floor time> <details>

#include "saved_bench.h"

#include "controls/DataGrid.h"
#include "saved/frmDataView.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

using namespace savedbench;

namespace {

struct Figures {
    qint64 ns = 0;
    qint64 held = 0; // bytes the loaded viewer holds
    int rows = 0;
};

// Loads database `db`'s table into a viewer (in a child process of its own).
Figures LoadViewer(const QString &db) {
    int argc = 1;
    char arg0[] = "bench";
    char *argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    UseInstance();
    const qint64 before = ResidentBytes();
    Figures f;
    frmDataView viewer;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!viewer.activated())
            return;
        poll.stop();
        f.held = ResidentBytes() - before;
        viewer.cmdExit->click();
    });
    poll.start(5);
    QElapsedTimer t;
    t.start();
    viewer.ShowUp(QStringLiteral("[dbo].[T]"), QStringLiteral("T"), db, 0, 0);
    f.ns = t.nsecsElapsed();
    f.rows = viewer.VSFlexGrid1->Rows() - 1;
    return f;
}

} // namespace

int main() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    const QString home = Prepare("dataviewer", tmp);
    const qint64 floor = FloorCsvNs("dataviewer", home);
    const qint64 raw = QFileInfo(home + QStringLiteral("/floor.csv")).size();
    const Figures one = RunInChild<Figures>("dataviewer", [] { return LoadViewer(QStringLiteral("Bench")); });
    if (one.rows != Rows())
        Fail("dataviewer", QStringLiteral("the viewer loaded %1 rows").arg(one.rows));
    QString big = QStringLiteral("big=off");
    if (BigRows() > 0) {
        const Figures two = RunInChild<Figures>("dataviewer", [] { return LoadViewer(QStringLiteral("Bench2")); });
        if (two.rows != BigRows())
            Fail("dataviewer", QStringLiteral("the viewer loaded %1 rows").arg(two.rows));
        big = QStringLiteral("rows_big=%1 viewer_big_ms=%2 memory_big_mb=%3 time_big_over_1=%4 target_time_big<=2.2")
                  .arg(two.rows)
                  .arg(two.ns / 1e6, 0, 'f', 0)
                  .arg(two.held / 1048576.0, 0, 'f', 0)
                  .arg(double(two.ns) / double(qMax<qint64>(one.ns, 1)), 0, 'f', 2);
    }
    const double ratio = double(one.ns) / double(qMax<qint64>(floor, 1));
    std::printf("BENCH dataviewer ratio=%.2f rows=%d cols=10 viewer_ms=%.0f floor_ms=%.0f memory_mb=%.0f "
                "raw_mb=%.0f memory_over_raw=%.2f %s target_ratio<=5 target_memory<=4\n",
                ratio, one.rows, one.ns / 1e6, floor / 1e6, one.held / 1048576.0, raw / 1048576.0,
                double(one.held) / double(qMax<qint64>(raw, 1)), qPrintable(big));
    return 0;
}
