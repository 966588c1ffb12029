// A CSV export of the data viewer's grid holding a 1,000,000-row, 10-column table (the writer of
// the Export dialog, without the dialog), against the floor of the sqlite3 shell writing the same
// rows as CSV.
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

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString home = Prepare("export_csv", tmp);
    const qint64 floor = FloorCsvNs("export_csv", home);

    frmDataView viewer;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (viewer.activated()) {
            poll.stop();
            viewer.cmdExit->click();
        }
    });
    poll.start(5);
    viewer.ShowUp(QStringLiteral("[dbo].[T]"), QStringLiteral("T"), QStringLiteral("Bench"), 0, 0);

    const QString out = home + QStringLiteral("/export.csv");
    qint64 best = 0;
    for (int k = 0; k < 2; ++k) {
        QElapsedTimer t;
        t.start();
        if (!WriteGridCsv(DataGridExport(*viewer.VSFlexGrid1), false, out, {}).ok())
            Fail("export_csv", QStringLiteral("the export failed"));
        const qint64 ns = t.nsecsElapsed();
        best = k == 0 ? ns : qMin(best, ns);
    }
    const double ratio = double(best) / double(qMax<qint64>(floor, 1));
    std::printf("BENCH export_csv ratio=%.2f rows=%d cols=10 export_ms=%.0f floor_ms=%.0f file_mb=%.0f "
                "target_ratio<=5\n",
                ratio, viewer.VSFlexGrid1->Rows() - 1, best / 1e6, floor / 1e6, QFileInfo(out).size() / 1048576.0);
    return 0;
}
