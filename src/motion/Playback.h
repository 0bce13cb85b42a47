#pragma once

// Playback of taught positions: segment planning and the interpolation loop that the motion
// window's Start button runs.

#include <cstdint>
#include <string>

#include "motion/PlaybackPlatform.h"
#include "state/State.h"

namespace kinemo::motion {

// Parses a position box's text as a whole number in -32768..32767; throws InputError naming
// the box (boxName, e.g. "Startposition") and the text otherwise.
std::int16_t parsePositionText(const std::string& text, const std::string& boxName);

// The Start button: plays from the position in startText to the one in targetText.
// Throws InputError before anything is read or written when a text cannot be taken.
void playback(State& s, const std::string& startText, const std::string& targetText,
              PlaybackPlatform& platform);

}  // namespace kinemo::motion
