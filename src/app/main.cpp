#include "core/ProgramApplication.h"
#include "core/Startup.h"
#include "datacompare/CompareAllData.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainSavedRun.h"
#include "platform/UserFolders.h"
#include "saved/DataDifferencesExport.h"
#include "saved/SavedComparisonHooks.h"
#include "state/RunOutcome.h"
#include "state/TraceLog.h"
#include "widgets/DesktopPresenter.h"
#include "widgets/MessageBoxPresenter.h"
#include "widgets/PlainLabels.h"

#include <QStringList>

#include <cstdlib>

namespace {

// An unattended run ("/Unattended") may start where there is no display (a scheduled job), or
// where the display named in the environment does not answer: without a platform chosen it
// uses the display when one answers and the offscreen platform otherwise, never stopping for
// want of one.
void ChooseHeadlessPlatform(bool unattended) {
    if (!unattended || std::getenv("QT_QPA_PLATFORM"))
        return;
    const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    const bool x11 = std::getenv("DISPLAY") != nullptr;
    const char *platforms = wayland ? "wayland;xcb;offscreen" : x11 ? "xcb;offscreen" : "offscreen";
    setenv("QT_QPA_PLATFORM", platforms, 1);
}

QString ArgumentsText(int argc, char **argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args.join(QLatin1Char(' '));
}

} // namespace

int main(int argc, char **argv) {
    // A scheduler may start the program without HOME: the user's folders are still the user's.
    UseHomeFromUserDatabase();
    const bool unattended = CommandLineAsksUnattended(ArgumentsText(argc, argv));
    if (unattended) {
        EndUnattendedRunWhenMemoryRunsOut();
        EndUnattendedRunOnCrash();
        EndUnattendedRunOnTerminate();
        StopUnattendedRunOnSignals();
        RouteQtMessagesToTraceLog();
        KeepQtThreadsFromHangingTheRun();
    }
    ChooseHeadlessPlatform(unattended);
    ProgramApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorbel"));
    InstallMessageBoxes();
    InstallDesktopServices();
    ShowLabelsAsPlainText();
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
    // A failure before the main window was shown ends the program after its report, with the code
    // of its Finished line when it wrote one.
    if (!MainWindow()) {
        const int finished = gblnUnattended ? UnattendedFinishedCode() : -1;
        return finished >= 0 ? finished : gblnUnattended ? RunExitCodeOf(CurrentRunOutcome()) : 1;
    }
    const int exitCode = QApplication::exec();
    // An unattended run ends with the code of its Finished line, whatever happened after it.
    const int finished = gblnUnattended ? UnattendedFinishedCode() : -1;
    return finished >= 0 ? finished : exitCode;
}
