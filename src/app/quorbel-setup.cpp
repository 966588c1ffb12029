// quorbel-setup: first-run set-up of the stored settings from the command line.
//
//   quorbel-setup --add-server NAME   adds a Windows-authentication server entry NAME to the
//                                     stored server list unless an entry of that name exists

#include "core/modServers.h"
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
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorbel"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() != 2 || args.at(0) != QStringLiteral("--add-server"))
        return usage();
    const QString name = args.at(1).trimmed();
    if (name.isEmpty())
        return usage();

    if (ServerNameExists(name)) {
        std::printf("quorbel-setup: server %s is already in the list\n", qPrintable(name));
        return 0;
    }
    tServer entry;
    entry.strName = name;
    entry.blnSQLAuth = false;
    entry.strMRUDb = QStringLiteral("master");
    SaveServer(entry);
    if (!ServerNameExists(name)) {
        std::fprintf(stderr, "quorbel-setup: could not store server %s\n", qPrintable(name));
        return 1;
    }
    std::printf("quorbel-setup: server %s added\n", qPrintable(name));
    return 0;
}
