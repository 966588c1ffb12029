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
    Span span; // the faster of two exports (by processor time)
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
        const SpanTimer t;
        if (!WriteGridCsv(DataGridExport(*viewer.VSFlexGrid1), false, out, {}).ok())
            Fail("export_csv", QStringLiteral("the export failed"));
        const Span span = t.Elapsed();
        if (k == 0 || span.cpuNs < f.span.cpuNs)
            f.span = span;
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
    const Runs<Figures> runs = RunTurns<Figures>("export_csv", home, [&](bool big) {
        const Figures f = Export(home, big ? QStringLiteral("Bench2") : QStringLiteral("Bench"));
        if (f.rows != (big ? BigRows() : Rows()))
            Fail("export_csv", QStringLiteral("the grid held %1 rows").arg(f.rows));
        return f;
    });
    std::printf("BENCH export_csv %s cols=10 file_mb=%.0f goal<=5\n", qPrintable(Summary(runs)),
                runs.one.front().fileBytes / 1048576.0);
    return 0;
}
