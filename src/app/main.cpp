#include "core/Startup.h"
#include "datacompare/CompareAllData.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainSavedRun.h"
#include "saved/DataDifferencesExport.h"
#include "saved/SavedComparisonHooks.h"
#include "state/RunOutcome.h"

#include <QApplication>

#include <cstdlib>
#include <strings.h>

namespace {

// An unattended run ("/Unattended") may start where there is no display (a scheduled job):
// without a platform chosen and without a display it uses the offscreen one.
void ChooseHeadlessPlatform(int argc, char **argv) {
    bool unattended = false;
    for (int i = 1; i < argc; ++i)
        unattended = unattended || strcasecmp(argv[i], "/Unattended") == 0;
    if (unattended && !std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

} // namespace

int main(int argc, char **argv) {
    ChooseHeadlessPlatform(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorbel"));
    RegisterCompareAllDataRun();
    InstallDataDifferencesExport();
    InstallSavedComparisonHooks();
    SavedRun::SetFinishedHandler([](int exitCode) {
        if (QWidget *window = MainWindow())
            window->close();
        QCoreApplication::exit(exitCode);
    });
    SetMainWindowFactory([]() -> QWidget * {
        auto *window = new frmMain;
        window->setAttribute(Qt::WA_DeleteOnClose);
        return window;
    });
    Main();
    // A failure before the main window was shown ends the program after its report.
    if (!MainWindow())
        return gblnUnattended ? 3 : 1;
    return QApplication::exec();
}
