#pragma once
// The program's application object.

#include "state/RunOutcome.h"

#include <QApplication>

#include <exception>

// Ends an unattended run at once with 3 (EndUnattendedRunNow): the exception `e` (nullptr: one
// that is no std::exception) escaped the handling of an event.
[[noreturn]] void EndRunOnEscapedException(const std::exception *e) noexcept;

// Calls `deliver` (the delivery of an event) and returns what it returns. In an unattended run an
// exception it throws never unwinds through Qt's event loops, which it would leave broken (a
// dialog's loop left behind on a stack that is gone): the run ends there (EndRunOnEscapedException).
// Otherwise the exception passes on.
template <typename Deliver> bool DeliverEvent(Deliver &&deliver) {
    if (!gblnUnattended)
        return deliver();
    try {
        return deliver();
    } catch (const std::exception &e) {
        EndRunOnEscapedException(&e);
    } catch (...) {
        EndRunOnEscapedException(nullptr);
    }
}

// Delivers every event through DeliverEvent.
class ProgramApplication : public QApplication {
public:
    ProgramApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
