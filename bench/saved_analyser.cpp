// The data analyser on every column of a 1,000,000-row, 10-column embedded table (one unique
// column, one of 10 distinct values), the window shown offscreen, from Start to the end of the
// run, against the floor of the sqlite3 shell writing the same rows as CSV.
//
// Ends with: BENCH analyser ratio=<analyser time / floor time> <details>

#include "saved_bench.h"

#include "controls/ReportControl.h"
#include "saved/frmDataAnalyze.h"

#include <QPushButton>
#include <QTimer>

using namespace savedbench;

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString home = Prepare("analyser", tmp);
    const qint64 floor = FloorCsvNs("analyser", home);

    qint64 ns = 0;
    frmDataAnalyze analyser;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!analyser.activated())
            return;
        poll.stop();
        QElapsedTimer t;
        t.start();
        analyser.cmdStart->click();
        ns = t.nsecsElapsed();
        analyser.cmdExit->click();
    });
    poll.start(5);
    analyser.ShowUp(QStringLiteral("[dbo].[T]"), QStringLiteral("T"), QStringLiteral("Bench"), 0, 0);
    const ReportControl &report = *analyser.rpcReport;
    if (report.RecordCount() != 10 || report.ItemText(0, 2) != QLocale().toString(Rows()) ||
        report.ItemText(1, 2) != QStringLiteral("10"))
        Fail("analyser", QStringLiteral("unexpected report (%1 rows)").arg(report.RecordCount()));
    const double ratio = double(ns) / double(qMax<qint64>(floor, 1));
    std::printf("BENCH analyser ratio=%.2f rows=%d cols=10 analyser_ms=%.0f floor_ms=%.0f target_ratio<=5\n", ratio,
                Rows(), ns / 1e6, floor / 1e6);
    return 0;
}
