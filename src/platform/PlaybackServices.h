#pragma once

// The two platform services playback needs besides the window: an exact sleep and the
// asynchronous state of the Escape key. Tests put in fakes.

#include <memory>

namespace kinemo::platform {

class Sleeper {
public:
    virtual ~Sleeper() = default;
    // Suspends the thread for ms milliseconds; the event loop does not run meanwhile.
    virtual void sleepMs(int ms) = 0;
};

class EscapeKey {
public:
    virtual ~EscapeKey() = default;
    // True while Escape is held down.
    virtual bool pressed() = 0;
};

// Sleeps to an absolute deadline on the monotonic clock, so that a signal that interrupts the
// sleep does not lengthen or shorten it.
class PreciseSleeper : public Sleeper {
public:
    void sleepMs(int ms) override;
};

// Reads the keyboard's state from the X server the application is shown on. Without one
// (another platform plugin, no display) Escape is never pressed.
class X11EscapeKey : public EscapeKey {
public:
    X11EscapeKey();
    ~X11EscapeKey() override;
    bool pressed() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kinemo::platform
