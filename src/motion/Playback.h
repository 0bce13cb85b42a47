#pragma once

// Playback of taught positions: segment planning and the interpolation loop that the motion
// window's Start button runs. Platform services come in through PlaybackPlatform so that tests
// run a whole playback in microseconds and check its timeline.

#include <cstdint>
#include <string>

#include "state/State.h"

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

// Parses a position box's text as a whole number in -32768..32767; throws InputError naming
// the box (boxName, e.g. "Startposition") and the text otherwise.
std::int16_t parsePositionText(const std::string& text, const std::string& boxName);

// The Start button: plays from the position in startText to the one in targetText.
// Throws InputError before anything is read or written when a text cannot be taken.
void playback(State& s, const std::string& startText, const std::string& targetText,
              PlaybackPlatform& platform);

}  // namespace kinemo::motion
