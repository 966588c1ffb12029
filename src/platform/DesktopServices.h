#pragma once
// The desktop's services that need Qt's GUI module: opening a web address or a document with the
// desktop's application, the wait cursor and the facts of the primary screen. This is the seam
// only, on Qt Core, as platform/MsgBox.h is for message boxes: the program installs the presenter
// that reaches the desktop at start-up (InstallDesktopServices, widgets/DesktopPresenter.h), so
// that the layers below the windows link Qt Core only. Without a presenter (a tool without
// windows) nothing opens, the cursor is left alone and the screen reads as unknown.

#include <QRect>

#include <functional>

class QUrl;

// The primary screen as the program asks about it; all zero when it is unknown.
struct ScreenFacts {
    int depth = 0;   // bits per pixel
    int dpiX = 0;    // logical dots per inch across, rounded
    QRect workArea;  // the available geometry: the screen less panels and docks
};

// What reaches the desktop; an empty function stands for a service the presenter does not give.
struct DesktopPresenter {
    std::function<bool(const QUrl &url)> openUrl; // true when the desktop took the address
    std::function<void()> beginWait;              // shows the wait cursor over the previous one
    std::function<void()> endWait;                // gives back the cursor beginWait replaced
    std::function<ScreenFacts()> screen;
};

// Installs the presenter (a default-constructed one removes it); returns the one it replaces.
DesktopPresenter SetDesktopPresenter(DesktopPresenter presenter);

// Hands the address to the desktop; false when it was refused or there is no presenter.
bool DesktopOpenUrl(const QUrl &url);
// Shows the wait cursor / gives back the cursor it replaced; calls pair up, nothing without a
// presenter.
void DesktopBeginWait();
void DesktopEndWait();
// The primary screen's facts (all zero without a presenter or a screen).
ScreenFacts DesktopScreen();
