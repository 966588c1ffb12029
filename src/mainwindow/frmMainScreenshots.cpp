#include "mainwindow/frmMainScreenshots.h"

#include "controls/PvListBox.h"
#include "controls/ScriptPane.h"
#include "core/frmAddServer.h"
#include "core/frmDeleteServer.h"
#include "core/frmTip.h"
#include "db/ObjectTypes.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmMainServices.h"
#include "platform/SafeFile.h"
#include "schemacompare/modCompareSelected.h"
#include "widgets/modCombo.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

QString shotDir() { return qEnvironmentVariable("QBL_SCREENSHOT_DIR"); }

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool save(QWidget *w, const QString &name) {
    const QString path = QDir(shotDir()).filePath(name);
    // Written as every file of the program is (WriteFileSafely), never through a planted link.
    QByteArray png;
    QBuffer buffer(&png);
    const bool ok =
        buffer.open(QIODevice::WriteOnly) && w->grab().save(&buffer, "PNG") && WriteFileSafely(path, png).ok;
    std::fprintf(stderr, "screenshots: %s %s (%dx%d)\n", ok ? "saved" : "could not save", qPrintable(path), w->width(),
                 w->height());
    return ok;
}

int selectNamed(PvListBox *list, const QString &name) {
    for (int r = 0; r < list->Count(); ++r) {
        if (list->CellText(r, 0) == name) {
            list->SetSelectedIndex(r);
            return r;
        }
    }
    return -1;
}

} // namespace

bool ScreenshotRunRequested() { return !shotDir().isEmpty(); }

void RunScreenshotScript(frmMain *w) {
    QDir().mkpath(shotDir());
    QString report;
    MainServices::SetCompareReportOverride(
        [&report](const QString &text, const tSelectedObjectsInfo &) { report = text; });

    w->cmdConnect_Click();
    selectNamed(w->Panel(0).pvlDb, QStringLiteral("Shop"));
    selectNamed(w->Panel(1).pvlDb, QStringLiteral("ShopNext"));
    ComboSelectByItemData(w->cmbType, otProcedure);

    // The object to compare: the one named, else the first whose two scripts differ.
    const QString wanted = qEnvironmentVariable("QBL_SCREENSHOT_OBJECT");
    PvListBox *src = w->Panel(0).pvlSqlObj;
    for (int r = 0; r < src->Count(); ++r) {
        const QString name = src->CellText(r, 0);
        if (!wanted.isEmpty() && name != wanted)
            continue;
        src->SetSelectedIndex(r);
        if (selectNamed(w->Panel(1).pvlSqlObj, name) < 0)
            continue;
        if (!wanted.isEmpty() || w->Panel(0).txtTXProc->text() != w->Panel(1).txtTXProc->text())
            break;
    }
    w->cmdCompare_Click();
    MainServices::SetCompareReportOverride(nullptr);
    if (!report.isEmpty())
        WriteFileSafely(QDir(shotDir()).filePath(QStringLiteral("report.txt")), report.toUtf8());

    settle(300);
    save(w, QStringLiteral("main-min.png"));

    const QSize before = w->size();
    w->showMaximized();
    settle(500);
    if (w->size() == before && w->screen()) {
        // No window manager to maximise the window: give it the whole screen instead.
        w->setGeometry(w->screen()->availableGeometry());
        settle(300);
    }
    save(w, QStringLiteral("main-max.png"));

    // The dialogs of the main window, as they open.
    auto shootDialog = [](QDialog *dlg, const QString &name) {
        dlg->show();
        settle(300);
        save(dlg, name);
        dlg->reject();
        delete dlg;
    };
    shootDialog(new frmTip(w), QStringLiteral("tip.png"));
    shootDialog(new frmAddServer(w), QStringLiteral("add-server.png"));
    shootDialog(new frmDeleteServer(w), QStringLiteral("remove-server.png"));
    QApplication::quit();
}
