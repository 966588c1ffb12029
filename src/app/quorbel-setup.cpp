// quorbel-setup: first-run set-up of the stored settings from the command line.
//
//   quorbel-setup --add-server NAME   adds a Windows-authentication server entry NAME to the
//                                     stored server list unless an entry of that name exists
//
// The check and the change are one step under the settings file's lock: several quorbel-setup
// (or Quorbel) programs running at once each add their entry, none overwrites another's. When
// the lock or the write fails, the reason is printed and the exit code is 1.

#include "core/ServerList.h"
#include "platform/RegistryStore.h"
#include "platform/UserFolders.h"
#include "state/Globals.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {
int usage() {
    std::fprintf(stderr, "usage: quorbel-setup --add-server NAME\n");
    return 2;
}
} // namespace

int main(int argc, char **argv) {
    UseHomeFromUserDatabase(); // the same folders as the program's under a bare scheduler
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorbel"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() != 2 || args.at(0) != QStringLiteral("--add-server"))
        return usage();
    const QString name = args.at(1).trimmed();
    if (name.isEmpty())
        return usage();

    RegistryBatch batch;
    if (ServerNameExists(name)) {
        std::printf("quorbel-setup: server %s is already in the list\n", qPrintable(name));
        return 0;
    }
    tServer entry;
    entry.strName = name;
    entry.blnSQLAuth = false;
    entry.strMRUDb = QStringLiteral("master");
    SaveServer(entry);
    if (!batch.commit() || !ServerNameExists(name)) {
        std::fprintf(stderr, "quorbel-setup: could not store server %s: %s\n", qPrintable(name),
                     qPrintable(RegLastWriteError()));
        return 1;
    }
    std::printf("quorbel-setup: server %s added\n", qPrintable(name));
    return 0;
}
