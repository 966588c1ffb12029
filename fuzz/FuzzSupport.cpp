#include "FuzzSupport.h"

#include <QDir>
#include <QTemporaryDir>

namespace qblfuzz {

namespace {

// The program's console messages (refused writes, damaged files) are expected here by the
// thousand; they would only slow the run down.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

const bool quietInstalled = (qInstallMessageHandler(quiet), true);

} // namespace

QString ScratchFolder() {
    // In memory where the system offers it: the engine's database files sync on every commit.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/qblfuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/qblfuzz-XXXXXX"));
    return dir.path();
}

} // namespace qblfuzz
