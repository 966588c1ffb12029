#pragma once
// RAII guards: the hourglass pointer while work runs, and busy flags that an exception can
// never leave set.

#include <QCursor>
#include <QGuiApplication>

// Shows the wait cursor for the guard's lifetime.
class HourglassGuard {
public:
    HourglassGuard() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~HourglassGuard() { release(); }
    HourglassGuard(const HourglassGuard &) = delete;
    HourglassGuard &operator=(const HourglassGuard &) = delete;
    // Restores the pointer before the guard ends.
    void release() {
        if (active_) {
            active_ = false;
            QGuiApplication::restoreOverrideCursor();
        }
    }

private:
    bool active_ = true;
};

// Sets a flag for the guard's lifetime and gives it back its previous value afterwards.
class BusyGuard {
public:
    explicit BusyGuard(bool &flag, bool value = true) : flag_(flag), previous_(flag) { flag_ = value; }
    ~BusyGuard() { flag_ = previous_; }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    bool &flag_;
    bool previous_;
};
