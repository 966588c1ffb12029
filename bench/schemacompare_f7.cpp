// Compare (F7) on two long procedures: the text rules, the line marking and the colouring of
// both panes, against GNU diff on the same two texts as the floor.

#include "controls/ScriptPane.h"
#include "db/ObjectTypes.h"
#include "schemacompare/modCompareSelected.h"
#include "schemacompare/modIgnoreColumnsOrder.h"
#include "schemacompare/modIgnoreComments.h"
#include "schemacompare/modMarkDifferences.h"
#include "state/Globals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The two scripts to compare: the target is the source with one line in a hundred altered.
struct Texts {
    QString source;
    QString target;
};

// A procedure of n lines; the target differs in 1% of its lines: changed, inserted and deleted.
Texts Generate(int n) {
    QStringList src;
    src.reserve(n);
    for (int i = 0; i < n; ++i) {
        switch (i % 7) {
        case 0:
            src << QStringLiteral("    SELECT o.OrderID, o.CustomerID, o.Amount%1 FROM dbo.Orders o").arg(i);
            break;
        case 1:
            src << QStringLiteral("    WHERE o.OrderDate > @from AND o.Status = %1 -- filter %1").arg(i % 13);
            break;
        case 2:
            src << QStringLiteral("    /* step %1 */ UPDATE dbo.Totals SET n = n + %1").arg(i);
            break;
        case 3:
            src << QStringLiteral("    IF @@ERROR <> 0 GOTO fail%1").arg(i);
            break;
        case 4:
            src << QString();
            break;
        case 5:
            src << QStringLiteral("    INSERT INTO #work (k, v) VALUES (%1, 'v%1')").arg(i);
            break;
        default:
            src << QStringLiteral("GO");
            break;
        }
    }
    QStringList tgt;
    // Room for n plus one extra line per hundred. Inserts and deletes come in equal numbers per
    // 400 lines, so the target usually ends with exactly n lines.
    tgt.reserve(n + n / 100);
    for (int i = 0; i < n; ++i) {
        // Only lines with i % 100 == 50 differ, one line in a hundred.
        if (i % 100 == 50) {
            // (i / 100) % 4 picks the change. For example, i=50 and i=150 get " -- changed"
            // appended, i=250 gets a PRINT line after it, and i=350 is dropped. For 20000 lines
            // that is 100 changed, 50 inserted and 50 deleted.
            switch ((i / 100) % 4) {
            case 0:
            case 1:
                tgt << src[i] + QStringLiteral(" -- changed");
                break;
            case 2:
                tgt << src[i] << QStringLiteral("    PRINT 'inserted %1'").arg(i);
                break;
            default:
                break; // deleted
            }
            continue;
        }
        tgt << src[i];
    }
    // Both texts are joined with CRLF line ends.
    return {src.join(QStringLiteral("\r\n")), tgt.join(QStringLiteral("\r\n"))};
}

struct Result {
    // Each field is in milliseconds. The first three are medians of three runs; the next two come
    // from one run each.
    double f7Ms = 0;
    double rulesMs = 0;
    double markMs = 0;
    double commentsMs = 0;
    double sortMs = 0;
    double diffMs = 0;
};

// Time for GNU diff on the same texts, or -1 if a temporary file cannot be opened. The files go
// away with the directory when this returns.
double TimeDiff(const Texts &t) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.sql"));
    const QString b = dir.filePath(QStringLiteral("b.sql"));
    for (const auto &[path, text] : {std::pair{a, t.source}, std::pair{b, t.target}}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return -1;
        // Texts are written as UTF-8 so diff compares the same bytes the generator produced.
        f.write(text.toUtf8());
    }
    std::vector<double> runs;
    for (int r = 0; r < 5; ++r) {
        QProcess p;
        QElapsedTimer tm;
        tm.start();
        p.start(QStringLiteral("/usr/bin/diff"), {a, b});
        // A timeout of -1 waits for as long as diff takes. Its exit code is ignored, since diff
        // reports differences through it.
        p.waitForFinished(-1);
        p.readAllStandardOutput();
        runs.push_back(tm.nsecsElapsed() / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    // The median of five runs, at index 2.
    return runs[runs.size() / 2];
}

Result Measure(int lines) {
    const Texts t = Generate(lines);
    Result r;
    std::vector<double> f7runs, rules, marks;
    for (int rep = 0; rep < 3; ++rep) {
        // Every repetition builds fresh panes, so no run starts from the marks left by the one
        // before.
        ScriptPane src;
        ScriptPane tgt;
        src.setText(t.source);
        tgt.setText(t.target);
        tSelectedObjectsInfo info = MakeSelectedObjectsInfo(otProcedure, "db1", "db2", "p", "p", 1, 2);
        tCompareSelHost host;
        host.sourcePane = &src;
        host.targetPane = &tgt;
        // The busy flag starts false so that the compare is free to run.
        std::atomic<bool> busy{false};
        host.busy = &busy;
        host.getSelectedObjectsInfo = [&] { return info; };
        QString report;
        host.showReport = [&](const QString &text, const tSelectedObjectsInfo &) { report = text; };
        QElapsedTimer tm;
        tm.start();
        // This single call is the full F7 compare, timed from end to end.
        CompareSelProcs(host, false, QString(), QString());
        f7runs.push_back(tm.nsecsElapsed() / 1e6);
        // Both texts differ, so any other verdict means the compare went wrong and the timings
        // would be meaningless.
        if (!report.endsWith(QStringLiteral("different."))) {
            std::printf("unexpected verdict: %s\n", qPrintable(report));
            std::exit(1);
        }
        // The parts on their own.
        tm.restart();
        SelectedTextsIdentical(otProcedure, t.source, t.target);
        rules.push_back(tm.nsecsElapsed() / 1e6);
        // Marking is timed on panes the full compare has not touched.
        ScriptPane s2, t2;
        s2.setText(t.source);
        t2.setText(t.target);
        tCompLines l1, l2;
        int err = 0;
        tm.restart();
        Mark_Differences(s2, t2, l1, l2, err);
        marks.push_back(tm.nsecsElapsed() / 1e6);
    }
    std::sort(f7runs.begin(), f7runs.end());
    std::sort(rules.begin(), rules.end());
    std::sort(marks.begin(), marks.end());
    // Index 1 of three sorted runs is the median.
    r.f7Ms = f7runs[1];
    r.rulesMs = rules[1];
    r.markMs = marks[1];
    QElapsedTimer tm;
    tm.start();
    // One pass only, and the time covers both texts together.
    StripCommentsFromProc(t.source);
    StripCommentsFromProc(t.target);
    r.commentsMs = tm.nsecsElapsed() / 1e6;
    tm.restart();
    CompareTexts_IgnoreColumnsOrder(t.source, t.target);
    r.sortMs = tm.nsecsElapsed() / 1e6;
    r.diffMs = TimeDiff(t);
    return r;
}

} // namespace

int main(int argc, char **argv) {
    // Only the measurements go to the output; the last line is the summary.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // The platform must be chosen before QApplication is built so that no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // These settings are fixed before any compare, so every run follows the same rules.
    gblnIgnoreWhitespace = true;
    gblnCaseSensitive = false;
    gblnIgnoreColSeq = true;

    const Result r20 = Measure(20000);
    const Result r40 = Measure(40000);
    // If diff could not be timed, its result is -1 or 0, and the ratio is reported as -1.
    const double ratio = r20.diffMs > 0 ? r20.f7Ms / r20.diffMs : -1;
    // If the time grew linearly, the 40000-line run would take about 2 times the 20000-line run.
    const double growth = r20.f7Ms > 0 ? r40.f7Ms / r20.f7Ms : -1;
    for (const auto &[n, r] : {std::pair{20000, r20}, std::pair{40000, r40}}) {
        std::printf("%d lines: F7 %.1f ms (rules %.1f, marking+colouring %.1f); comments pass %.1f ms, "
                    "column-order sort %.1f ms; GNU diff %.1f ms\n",
                    n, r.f7Ms, r.rulesMs, r.markMs, r.commentsMs, r.sortMs, r.diffMs);
    }
    // The goal is only printed here. The program exits with 0 whatever the ratio is.
    std::printf(
        "BENCH schemacompare_f7 ratio=%.2f f7_20k_ms=%.1f diff_20k_ms=%.1f f7_40k_ms=%.1f growth_40k_vs_20k=%.2f goal<=20\n",
        ratio, r20.f7Ms, r20.diffMs, r40.f7Ms, growth);
    std::fflush(stdout);
    return 0;
}
