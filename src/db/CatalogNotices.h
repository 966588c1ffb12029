#pragma once
// How the catalog layer reaches the user without knowing any window: a notice (the text, kind
// and title of what the program shows as a message box), a yield that lets the window layer
// process its events during long reads, and a wait cursor while a command runs.
//
// The window layer installs a sink that shows boxes and the hourglass (InstallCatalogNotices,
// core/CatalogNoticeBoxes.h). Without a sink a notice goes to the warning output, and yields and
// the wait cursor do nothing: what a headless run (compare-all, unattended runs, tools) wants.
// A headless caller that wants the notices installs its own sink with CatalogNoticeScope.

#include <QString>

#include <functional>

enum class NoticeKind { Plain, Exclamation, Critical };

struct CatalogNoticeSink {
    std::function<void(const QString &text, NoticeKind kind, const QString &title)> notify;
    std::function<void()> yield;
    std::function<void()> beginWait; // the wait cursor on; each call is paired with endWait
    std::function<void()> endWait;
};

// Replaces the sink (an empty member disables that part) and returns the previous one.
CatalogNoticeSink SetCatalogNoticeSink(CatalogNoticeSink sink);

// Shows a notice through the sink.
void CatalogNotify(const QString &text, NoticeKind kind = NoticeKind::Plain, const QString &title = QString());
// Lets the window layer process its events.
void CatalogYield();

// The wait cursor for the guard's lifetime (or until release).
class CatalogWait {
public:
    CatalogWait();
    ~CatalogWait() { release(); }
    CatalogWait(const CatalogWait &) = delete;
    CatalogWait &operator=(const CatalogWait &) = delete;
    void release();

private:
    bool active_ = false;
};

// Installs a sink for its lifetime and puts the previous one back.
class CatalogNoticeScope {
public:
    explicit CatalogNoticeScope(CatalogNoticeSink sink) : previous_(SetCatalogNoticeSink(std::move(sink))) {}
    ~CatalogNoticeScope() { SetCatalogNoticeSink(std::move(previous_)); }
    CatalogNoticeScope(const CatalogNoticeScope &) = delete;
    CatalogNoticeScope &operator=(const CatalogNoticeScope &) = delete;

private:
    CatalogNoticeSink previous_;
};
