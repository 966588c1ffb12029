#pragma once
// What a replay of a saved comparison came to, for the exit code of an unattended run
// ("/RunSavedComp <Id> /Unattended"): 0 the comparison found no differences, 1 it found some
// (either way after its export or print), 2 no process has the Id or the run was refused, 3 a
// failure (a comparison, export or print that failed, an error report, nothing compared).
//
// The comparisons note what they found (NoteComparisonOutcome); the runner notes refusals; the
// error reporter, the export and the print note failures. ResetRunOutcome starts a new record.

#include <QString>

// Set by "/Unattended" on the command line: nothing waits for a person.
extern bool gblnUnattended;

enum RunExitCode : int {
    kRunNoDifferences = 0,
    kRunDifferences = 1,
    kRunRefused = 2,
    kRunFailed = 3,
};

struct RunOutcome {
    bool compared = false;  // a comparison ran to its end
    bool different = false; // one of them found differences
    bool refused = false;
    bool failed = false;
    QString firstProblem; // the first refusal or failure, in words
};

void ResetRunOutcome();
// A comparison ran to its end; `different` when it found any difference.
void NoteComparisonOutcome(bool different);
void NoteRunRefused(const QString &why);
void NoteRunFailed(const QString &why);
const RunOutcome &CurrentRunOutcome();
// The exit code of the outcome: refused, else failed (also when nothing was compared), else
// differences, else none.
int RunExitCodeOf(const RunOutcome &outcome);

// Unattended runs: appends "yyyy-MM-dd hh:mm:ss", a blank and the text (line breaks as " | ")
// to standard error and to "LogUnattended.txt" in the folder of the trace logs. False when the
// file could not be written (said as for the trace logs, TraceLog.h). Never throws: when the line
// cannot even be made (memory ran out), a line saying that one was lost is written instead
// (WriteUnattendedLogPlain).
bool WriteUnattendedLog(const QString &text) noexcept;
// The same for a plain ASCII text, without allocating anything: for the lines of a run whose
// memory has run out.
void WriteUnattendedLogPlain(const char *text) noexcept;
// The last line of an unattended run's log: "Finished with exit code N", then ": " and `why`
// when one is given; `before`, when given, is logged just before it. Written once: the first call
// fixes the run's outcome and returns its code; a later call (another thread's too) writes nothing
// and returns the code fixed then. ResetRunOutcome starts over. Never throws.
int WriteUnattendedFinish(int exitCode, const QString &why = QString(), const QString &before = QString()) noexcept;
// The code of the Finished line written, -1 while none has been.
int UnattendedFinishedCode();

// The program ran out of memory during the run: an allocation failed, whether or not what asked
// for it went on without it. Such a run fails: its Finished line (WriteUnattendedFinish) then has
// code 3 and says that memory ran out, whatever code it was given. Safe on any thread; allocates
// nothing. ResetRunOutcome forgets it with the rest of the record.
void NoteMemoryRanOut() noexcept;
bool MemoryRanOut() noexcept;
// For an unattended run, called first in main: an allocation by new that fails ends the run at once
// with 3 (EndUnattendedRunNow): the program ran out of memory. Nothing is unwound: a std::bad_alloc
// thrown through Qt's code would leave it broken (a window half built, its children deleted
// twice as it goes).
void EndUnattendedRunWhenMemoryRunsOut();

// For an unattended run, called first in main: a crash (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT;
// under a memory limit the libraries may crash where an allocation failed) ends the program with
// the code of the Finished line when one is written, else with 3 after writing "Finished with exit
// code 3: the program crashed (SIGSEGV)". Nothing else runs: the line is written without memory
// or locks. A handler installed before (a sanitizer's) still runs after the line.
void EndUnattendedRunOnCrash();

// Ends an unattended run at once, from any thread, where it cannot go on (a stop signal, a thread
// it cannot start, a failure that nothing may unwind through): removes the new files of the
// writes under way (AbandonSafeWrites; earlier files stay as they were), logs `event` and how
// many files it removed, writes "Finished with exit code 3: `why`" (WriteUnattendedFinish: a
// Finished line already written stands) and exits with the Finished line's code, running no exit
// handlers and no destructors. Texts that cannot be made for want of memory are left out.
[[noreturn]] void EndUnattendedRunNow(const QString &why, const QString &event) noexcept;
// EndUnattendedRunNow for a failure: the event logged is "The run cannot go on: `why`".
[[noreturn]] void EndFailedUnattendedRunNow(const QString &why) noexcept;
