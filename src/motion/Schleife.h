#pragma once

// The interpolation loop of one segment: all sixty axes move from StartPose towards
// TargetPose against the one common GlobalMaxDelta, so that every axis arrives together.

#include <array>
#include <cstdint>

#include "link/Cells.h"
#include "motion/PlaybackPlatform.h"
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

// The sixty values of one step at progress, robot A axis 1 first, from each robot's
// StartPose, TargetPose and Delta. Every axis has its value, also one that does not move.
std::array<double, kLabelCount> stepValues(const std::array<RobotState, kRobotCount>& robots,
                                           double progress, std::int32_t globalMaxDelta);

// Progress runs from 1 while it does not exceed globalMaxDelta, in steps of stepSize. Each
// step writes the sixty values (Cells::writeInterpolated), then sleeps pauseMs. Returns the
// Progress that ended the loop. Throws Failure when a moving segment has no positive
// stepSize, which would never end.
double interpolationLoop(link::Cells& cells, const std::array<RobotState, kRobotCount>& robots,
                         std::int32_t globalMaxDelta, double stepSize, int pauseMs,
                         PlaybackPlatform& platform);

// interpolationLoop on XlSheet with GlobalMaxDelta, StepSize, ZeitProSchritt and the six
// robots' segments; its end into Progress.
void modSchleife(State& s, PlaybackPlatform& platform);

}  // namespace kinemo::motion
