#include "core/Startup.h"
#include "datacompare/CompareAllData.h"
#include "mainwindow/frmMain.h"
#include "saved/DataDifferencesExport.h"

#include <QApplication>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorbel"));
    RegisterCompareAllDataRun();
    InstallDataDifferencesExport();
    SetMainWindowFactory([]() -> QWidget * {
        auto *window = new frmMain;
        window->setAttribute(Qt::WA_DeleteOnClose);
        return window;
    });
    Main();
    // A failure before the main window was shown ends the program after its report.
    if (!MainWindow())
        return 1;
    return QApplication::exec();
}
