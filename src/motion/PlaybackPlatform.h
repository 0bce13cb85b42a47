#pragma once

// What playback needs of the platform besides the cells. Tests run a whole playback through a
// stand-in of their own in microseconds and check its timeline.

#include <string>

namespace kinemo::motion {

class PlaybackPlatform {
public:
    virtual ~PlaybackPlatform() = default;
    // Suspends the thread for ms milliseconds, without running the event loop.
    virtual void sleepMs(int ms) = 0;
    // Nonzero key state: Escape is down, or was pressed since the previous query.
    virtual bool escapePressed() = 0;
    // Sets the caption of the current-position label (lblAktuellePos(0)).
    virtual void setPositionLabel(const std::string& text) = 0;
    // Repaints the motion window at once.
    virtual void repaint() = 0;
};

}  // namespace kinemo::motion
