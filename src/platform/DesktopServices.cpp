#include "platform/DesktopServices.h"

#include <QUrl>

#include <utility>

namespace {
DesktopPresenter &presenter() {
    static DesktopPresenter p;
    return p;
}
} // namespace

DesktopPresenter SetDesktopPresenter(DesktopPresenter next) { return std::exchange(presenter(), std::move(next)); }

bool DesktopOpenUrl(const QUrl &url) { return presenter().openUrl && presenter().openUrl(url); }

void DesktopBeginWait() {
    if (presenter().beginWait)
        presenter().beginWait();
}

void DesktopEndWait() {
    if (presenter().endWait)
        presenter().endWait();
}

ScreenFacts DesktopScreen() { return presenter().screen ? presenter().screen() : ScreenFacts{}; }
