#pragma once

// The interpolation loop of one segment: all sixty axes move from StartPose towards
// TargetPose against the one common GlobalMaxDelta, so that every axis arrives together.

#include "motion/Playback.h"
#include "state/State.h"

namespace kinemo::motion {

// The value of one axis at parameter progress, with the operands in this exact order:
// start +/- (progress / globalMaxDelta) * delta, all in double.
inline double interpolate(std::int16_t start, std::int16_t target, std::int32_t delta,
                          double progress, std::int32_t globalMaxDelta) {
    const double share = progress / static_cast<double>(globalMaxDelta);
    return start <= target ? static_cast<double>(start) + share * static_cast<double>(delta)
                           : static_cast<double>(start) - share * static_cast<double>(delta);
}

// One robot's part of a step: the ten cells of robot r (1..6) for the current Progress, axis 1
// first, as reals. Every axis is written, also one that does not move.
void schleifeRobot(State& s, int r);

// Progress runs from 1 while it does not exceed GlobalMaxDelta, in steps of StepSize (both
// taken on entry). Each step writes A1..A10, ..., F1..F10, waits for the sheet to take them,
// then sleeps ZeitProSchritt. Throws Failure when a moving segment has no positive StepSize,
// which would never end.
void modSchleife(State& s, PlaybackPlatform& platform);

}  // namespace kinemo::motion
