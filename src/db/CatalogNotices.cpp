/*
 * Holds one process-wide notice sink in a function-local static and routes notices, yields and the
 * wait cursor through it. Without a sink, a notice falls back to the warning output.
 */
#include "db/CatalogNotices.h"

#include <QtGlobal>

#include <utility>

namespace {
CatalogNoticeSink &sinkSlot() {
    static CatalogNoticeSink sink;
    return sink;
}
} // namespace

CatalogNoticeSink SetCatalogNoticeSink(CatalogNoticeSink sink) { return std::exchange(sinkSlot(), std::move(sink)); }

void CatalogNotify(const QString &text, NoticeKind kind, const QString &title) {
    // A copy: the sink may replace itself.
    const auto notify = sinkSlot().notify;
    if (notify)
        notify(text, kind, title);
    else
        qWarning("%s", qUtf8Printable(text));
}

void CatalogYield() {
    const auto yield = sinkSlot().yield;
    if (yield)
        yield();
}

CatalogWait::CatalogWait() {
    // The wait only starts when both halves are set, so every beginWait is matched by one endWait
    // from release.
    if (sinkSlot().beginWait && sinkSlot().endWait) {
        sinkSlot().beginWait();
        active_ = true;
    }
}

void CatalogWait::release() {
    if (!active_)
        return;
    active_ = false;
    if (sinkSlot().endWait)
        sinkSlot().endWait();
}
