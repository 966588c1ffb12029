#include "state/RunOutcome.h"

#include "state/TraceLog.h"

#include <QDateTime>

#include <cstdio>

bool gblnUnattended = false;

namespace {
RunOutcome &Outcome() {
    static RunOutcome outcome;
    return outcome;
}

void NoteProblem(const QString &why) {
    if (Outcome().firstProblem.isEmpty())
        Outcome().firstProblem = why;
}
} // namespace

void ResetRunOutcome() { Outcome() = RunOutcome{}; }

void NoteComparisonOutcome(bool different) {
    Outcome().compared = true;
    Outcome().different = Outcome().different || different;
}

void NoteRunRefused(const QString &why) {
    Outcome().refused = true;
    NoteProblem(why);
}

void NoteRunFailed(const QString &why) {
    Outcome().failed = true;
    NoteProblem(why);
}

const RunOutcome &CurrentRunOutcome() { return Outcome(); }

int RunExitCodeOf(const RunOutcome &outcome) {
    if (outcome.refused)
        return kRunRefused;
    if (outcome.failed || !outcome.compared)
        return kRunFailed;
    return outcome.different ? kRunDifferences : kRunNoDifferences;
}

bool WriteUnattendedLog(const QString &text) {
    QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') +
                   QString(text)
                       .replace(QStringLiteral("\r\n"), QStringLiteral(" | "))
                       .replace(QLatin1Char('\n'), QStringLiteral(" | "));
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    return AppendToTraceFile(QStringLiteral("LogUnattended.txt"), line + QStringLiteral("\r\n"));
}

void WriteUnattendedFinish(int exitCode, const QString &why) {
    WriteUnattendedLog(QStringLiteral("Finished with exit code ") + QString::number(exitCode) +
                       (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
}
