// The data viewer's load of a 1,000,000-row, 10-column embedded table into its grid (the window
// shown offscreen, from the first activation to the end of the load), against the floor of the
// sqlite3 shell writing the same rows as CSV. Also reports the memory the loaded viewer holds
// against the raw size of the data (the floor's CSV file).
//
// Ends with: BENCH dataviewer ratio=<viewer time / floor time> <details>

#include "saved_bench.h"

#include "controls/DataGrid.h"
#include "saved/frmDataView.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

using namespace savedbench;

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString home = Prepare("dataviewer", tmp);
    const qint64 floor = FloorCsvNs("dataviewer", home);
    const qint64 raw = QFileInfo(home + QStringLiteral("/floor.csv")).size();

    const qint64 before = ResidentBytes();
    qint64 held = 0;
    QElapsedTimer t;
    frmDataView viewer;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!viewer.activated())
            return;
        poll.stop();
        held = ResidentBytes() - before;
        viewer.cmdExit->click();
    });
    poll.start(5);
    t.start();
    viewer.ShowUp(QStringLiteral("[dbo].[T]"), QStringLiteral("T"), QStringLiteral("Bench"), 0, 0);
    const qint64 ns = t.nsecsElapsed();
    const int rows = viewer.VSFlexGrid1->Rows() - 1;
    if (rows != Rows())
        Fail("dataviewer", QStringLiteral("the viewer loaded %1 rows").arg(rows));
    const double ratio = double(ns) / double(qMax<qint64>(floor, 1));
    std::printf("BENCH dataviewer ratio=%.2f rows=%d cols=10 viewer_ms=%.0f floor_ms=%.0f memory_mb=%.0f "
                "raw_mb=%.0f memory_over_raw=%.2f target_ratio<=5 target_memory<=4\n",
                ratio, rows, ns / 1e6, floor / 1e6, held / 1048576.0, raw / 1048576.0,
                double(held) / double(qMax<qint64>(raw, 1)));
    return 0;
}
