#include "core/CatalogNoticeBoxes.h"

#include "db/CatalogNotices.h"
#include "platform/MsgBox.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace {
int BoxStyle(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::Exclamation:
        return vbExclamation;
    case NoticeKind::Critical:
        return vbCritical;
    case NoticeKind::Plain:
        break;
    }
    return vbOKOnly;
}

// The hourglass only where there is a screen to show it on.
bool HasScreen() { return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr; }
} // namespace

void InstallCatalogNotices() {
    CatalogNoticeSink sink;
    sink.notify = [](const QString &text, NoticeKind kind, const QString &title) {
        MsgBox(text, BoxStyle(kind), title);
    };
    sink.yield = [] { QCoreApplication::processEvents(); };
    if (HasScreen()) {
        sink.beginWait = [] { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); };
        sink.endWait = [] { QGuiApplication::restoreOverrideCursor(); };
    }
    SetCatalogNoticeSink(std::move(sink));
}
