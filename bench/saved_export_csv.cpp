// A CSV export of the data viewer's grid holding a 1,000,000-row, 10-column table (the writer of
// the Export dialog, without the dialog), against the floor of the sqlite3 shell writing the same
// rows as CSV; and the time at 2,000,000 rows.
//
// Ends with: BENCH export_csv ratio=<export time / floor time> <details>

#include "saved_bench.h"

#include "controls/DataGrid.h"
#include "saved/frmDataView.h"
#include "saved/modExport.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

using namespace savedbench;

namespace {

struct Figures {
    qint64 ns = 0; // the best of two exports
    int rows = 0;
    qint64 fileBytes = 0;
};

// Loads database `db`'s table into a viewer and exports its grid (in a child process of its own).
Figures Export(const QString &home, const QString &db) {
    int argc = 1;
    char arg0[] = "bench";
    char *argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    UseInstance();
    frmDataView viewer;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (viewer.activated()) {
            poll.stop();
            viewer.cmdExit->click();
        }
    });
    poll.start(5);
    viewer.ShowUp(QStringLiteral("[dbo].[T]"), QStringLiteral("T"), db, 0, 0);

    const QString out = home + QStringLiteral("/export.csv");
    Figures f;
    for (int k = 0; k < 2; ++k) {
        QElapsedTimer t;
        t.start();
        if (!WriteGridCsv(DataGridExport(*viewer.VSFlexGrid1), false, out, {}).ok())
            Fail("export_csv", QStringLiteral("the export failed"));
        const qint64 ns = t.nsecsElapsed();
        f.ns = k == 0 ? ns : qMin(f.ns, ns);
    }
    f.rows = viewer.VSFlexGrid1->Rows() - 1;
    f.fileBytes = QFileInfo(out).size();
    return f;
}

} // namespace

int main() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    const QString home = Prepare("export_csv", tmp);
    const qint64 floor = FloorCsvNs("export_csv", home);
    const Figures one = RunInChild<Figures>("export_csv", [&] { return Export(home, QStringLiteral("Bench")); });
    QString big = QStringLiteral("big=off");
    if (BigRows() > 0) {
        const Figures two = RunInChild<Figures>("export_csv", [&] { return Export(home, QStringLiteral("Bench2")); });
        big = QStringLiteral("rows_big=%1 export_big_ms=%2 time_big_over_1=%3 target_time_big<=2.2")
                  .arg(two.rows)
                  .arg(two.ns / 1e6, 0, 'f', 0)
                  .arg(double(two.ns) / double(qMax<qint64>(one.ns, 1)), 0, 'f', 2);
    }
    const double ratio = double(one.ns) / double(qMax<qint64>(floor, 1));
    std::printf("BENCH export_csv ratio=%.2f rows=%d cols=10 export_ms=%.0f floor_ms=%.0f file_mb=%.0f %s "
                "target_ratio<=5\n",
                ratio, one.rows, one.ns / 1e6, floor / 1e6, one.fileBytes / 1048576.0, qPrintable(big));
    return 0;
}
