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
    Span span;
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
    const SpanTimer t;
    viewer.ShowUp(QStringLiteral("[dbo].[T]"), QStringLiteral("T"), db, 0, 0);
    f.span = t.Elapsed();
    f.rows = viewer.VSFlexGrid1->Rows() - 1;
    return f;
}

// The median of the memory the viewer held in `runs`.
qint64 MedianHeld(const std::vector<Figures> &runs) {
    std::vector<Span> held;
    for (const Figures &f : runs)
        held.push_back({f.held, f.held});
    return Median(held).wallNs;
}

} // namespace

int main() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    const QString home = Prepare("dataviewer", tmp);
    const Runs<Figures> runs = RunTurns<Figures>("dataviewer", home, [](bool big) {
        const Figures f = LoadViewer(big ? QStringLiteral("Bench2") : QStringLiteral("Bench"));
        if (f.rows != (big ? BigRows() : Rows()))
            Fail("dataviewer", QStringLiteral("the viewer loaded %1 rows").arg(f.rows));
        return f;
    });
    const qint64 raw = QFileInfo(FloorCsvFile(home, QStringLiteral("floor.sqlite"))).size();
    const qint64 held = MedianHeld(runs.one);
    QString memory = QStringLiteral("memory_mb=%1 raw_mb=%2 memory_over_raw=%3")
                         .arg(held / 1048576.0, 0, 'f', 0)
                         .arg(raw / 1048576.0, 0, 'f', 0)
                         .arg(Ratio(held, raw), 0, 'f', 2);
    if (!runs.big.empty()) {
        const qint64 rawBig = QFileInfo(FloorCsvFile(home, QStringLiteral("floor2.sqlite"))).size();
        const qint64 heldBig = MedianHeld(runs.big);
        memory += QStringLiteral(" memory_big_mb=%1 memory_big_over_raw=%2")
                      .arg(heldBig / 1048576.0, 0, 'f', 0)
                      .arg(Ratio(heldBig, rawBig), 0, 'f', 2);
    }
    std::printf("BENCH dataviewer %s cols=10 %s goal<=5 goal_memory_over_raw<=4\n", qPrintable(Summary(runs)),
                qPrintable(memory));
    return 0;
}
