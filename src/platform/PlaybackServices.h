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
    // From now on until stopWatching, a press of Escape counts even when the key is let go
    // before the next query; presses before this call are forgotten.
    virtual void startWatching() {}
    virtual void stopWatching() {}
    // True while Escape is held down, or when it was pressed since the previous query (while
    // watching).
    virtual bool pressed() = 0;
};

// Sleeps to an absolute deadline on the monotonic clock, so that a signal that interrupts the
// sleep does not lengthen or shorten it.
class PreciseSleeper : public Sleeper {
public:
    void sleepMs(int ms) override;
};

// Escape on the X server the application is shown on, whichever window has the focus: the
// key's state, and while watching the key's raw presses (X Input 2), which a second connection
// of our own collects, so that Qt's event queue is neither read nor filled. Without an X
// server (another platform plugin, no display) Escape is never pressed; without X Input 2
// only the key's state counts.
class X11EscapeKey : public EscapeKey {
public:
    X11EscapeKey();
    ~X11EscapeKey() override;
    void startWatching() override;
    void stopWatching() override;
    bool pressed() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kinemo::platform
