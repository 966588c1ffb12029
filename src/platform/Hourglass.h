#pragma once
// RAII guards: the hourglass pointer while work runs, and busy flags that an exception can
// never leave set.

#include "platform/DesktopServices.h"

#include <atomic>

// Shows the wait cursor for the guard's lifetime (through the desktop presenter, see
// platform/DesktopServices.h).
class HourglassGuard {
public:
    HourglassGuard() { DesktopBeginWait(); }
    ~HourglassGuard() { release(); }
    HourglassGuard(const HourglassGuard &) = delete;
    HourglassGuard &operator=(const HourglassGuard &) = delete;
    // Restores the pointer before the guard ends.
    void release() {
        if (active_) {
            active_ = false;
            DesktopEndWait();
        }
    }

private:
    bool active_ = true;
};

// Sets a flag for the guard's lifetime and gives it back its previous value afterwards. The flag
// is a bool or, where a long run and its Stop / Cancel button share it, a std::atomic<bool>
// (`BusyGuard busy(mblnBusy);` deduces which).
template <typename Flag> class BusyGuard {
public:
    explicit BusyGuard(Flag &flag, bool value = true) : flag_(flag), previous_(flag) { flag_ = value; }
    ~BusyGuard() { flag_ = previous_; }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

private:
    Flag &flag_;
    bool previous_;
};
