// The data analyser on every column of a 1,000,000-row, 10-column embedded table (one unique
// column, one of 10 distinct values), the window shown offscreen, from Start to the end of the
// run, against the floor of the sqlite3 shell writing the same rows as CSV; and the time at
// 2,000,000 rows.
//
// Ends with: BENCH analyser ratio=<analyser time / floor time> <details>

#include "saved_bench.h"

#include "controls/ReportControl.h"
#include "saved/frmDataAnalyze.h"

#include <QPushButton>
#include <QTimer>

using namespace savedbench;

namespace {

// Runs the analyser over database `db`'s table of `rows` rows (in a child process of its own);
// nanoseconds from Start to the end of the run.
qint64 Analyse(const QString &db, int rows) {
    int argc = 1;
    char arg0[] = "bench";
    char *argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    UseInstance();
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
    analyser.ShowUp(QStringLiteral("[dbo].[T]"), QStringLiteral("T"), db, 0, 0);
    const ReportControl &report = *analyser.rpcReport;
    if (report.RecordCount() != 10 || report.ItemText(0, 2) != QLocale().toString(rows) ||
        report.ItemText(1, 2) != QStringLiteral("10"))
        Fail("analyser", QStringLiteral("unexpected report (%1 rows)").arg(report.RecordCount()));
    return ns;
}

} // namespace

int main() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    const QString home = Prepare("analyser", tmp);
    const qint64 floor = FloorCsvNs("analyser", home);
    const qint64 ns = RunInChild<qint64>("analyser", [] { return Analyse(QStringLiteral("Bench"), Rows()); });
    QString big = QStringLiteral("big=off");
    if (BigRows() > 0) {
        const qint64 ns2 = RunInChild<qint64>("analyser", [] { return Analyse(QStringLiteral("Bench2"), BigRows()); });
        big = QStringLiteral("rows_big=%1 analyser_big_ms=%2 time_big_over_1=%3 target_time_big<=2.2")
                  .arg(BigRows())
                  .arg(ns2 / 1e6, 0, 'f', 0)
                  .arg(double(ns2) / double(qMax<qint64>(ns, 1)), 0, 'f', 2);
    }
    const double ratio = double(ns) / double(qMax<qint64>(floor, 1));
    std::printf("BENCH analyser ratio=%.2f rows=%d cols=10 analyser_ms=%.0f floor_ms=%.0f %s target_ratio<=5\n", ratio,
                Rows(), ns / 1e6, floor / 1e6, qPrintable(big));
    return 0;
}
