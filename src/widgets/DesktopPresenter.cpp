#include "widgets/DesktopPresenter.h"

#include "platform/DesktopServices.h"

#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

namespace {
ScreenFacts PrimaryScreen() {
    ScreenFacts facts;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        facts.depth = screen->depth();
        facts.dpiX = qRound(screen->logicalDotsPerInchX());
        facts.workArea = screen->availableGeometry();
    }
    return facts;
}
} // namespace

void InstallDesktopServices() {
    DesktopPresenter p;
    p.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    p.beginWait = [] { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); };
    p.endWait = [] { QGuiApplication::restoreOverrideCursor(); };
    p.screen = PrimaryScreen;
    SetDesktopPresenter(std::move(p));
}
