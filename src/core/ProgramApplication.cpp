/*
 * Sends every event through DeliverEvent, so in an unattended run an exception that escapes event
 * handling ends the run with a described reason.
 */
#include "core/ProgramApplication.h"

#include "state/ErrorReport.h"

void EndRunOnEscapedException(const std::exception *e) noexcept {
    QString why = QStringLiteral("an unknown error");
    try {
        if (e)
            why = ErrDescriptionOf(*e);
    } catch (...) {
        why = QStringLiteral("an error the program could not describe");
    }
    EndFailedUnattendedRunNow(why);
}

ProgramApplication::ProgramApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool ProgramApplication::notify(QObject *receiver, QEvent *event) {
    return DeliverEvent([&] { return QApplication::notify(receiver, event); });
}
