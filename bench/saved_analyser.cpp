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
// the time from Start to the end of the run.
Span Analyse(const QString &db, int rows) {
    int argc = 1;
    char arg0[] = "bench";
    char *argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    UseInstance();
    Span span;
    frmDataAnalyze analyser;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!analyser.activated())
            return;
        poll.stop();
        const SpanTimer t;
        analyser.cmdStart->click();
        span = t.Elapsed();
        analyser.cmdExit->click();
    });
    poll.start(5);
    analyser.ShowUp(QStringLiteral("[dbo].[T]"), QStringLiteral("T"), db, 0, 0);
    const ReportControl &report = *analyser.rpcReport;
    if (report.RecordCount() != 10 || report.ItemText(0, 2) != QLocale().toString(rows) ||
        report.ItemText(1, 2) != QStringLiteral("10"))
        Fail("analyser", QStringLiteral("unexpected report (%1 rows)").arg(report.RecordCount()));
    return span;
}

// The figures of one run.
struct Figures {
    Span span;
};

} // namespace

int main() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir tmp;
    const QString home = Prepare("analyser", tmp);
    const Runs<Figures> runs = RunTurns<Figures>("analyser", home, [](bool big) {
        return Figures{big ? Analyse(QStringLiteral("Bench2"), BigRows()) : Analyse(QStringLiteral("Bench"), Rows())};
    });
    std::printf("BENCH analyser %s cols=10 goal<=5\n", qPrintable(Summary(runs)));
    return 0;
}
