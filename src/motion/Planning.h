#pragma once

// Planning of one segment: the start and target poses of all six robots, the travel of every
// axis, and the common step size with which the interpolation loop walks the segment.

#include <array>
#include <cstdint>

#include "state/State.h"
#include "store/DataFolder.h"

namespace kinemo::motion {

// The poses of robots A..F, robot A first.
using RobotPoses = std::array<Pose, kRobotCount>;

// The poses of A..F stored under position, read in that order; what a file lacks comes from
// held.
RobotPoses readPositions(const store::DataFolder& data, std::int16_t position,
                         const RobotPoses& held);

// Reads StartPose of robots A..F from position AktuellePos, advances AktuellePos by one and
// reads TargetPose from the new position (below DocPath). Throws Failure when AktuellePos is
// already 32767.
void modEinlesenStartZiel(State& s);

// How far each axis of one robot travels, and the farthest of them. Travels are computed
// wide, so any pair of 16-bit axis values gives the right distance.
struct Travel {
    Array1<std::int32_t, kAxisCount> Delta;
    std::int32_t MaxDelta = 0;
};
Travel travel(const Pose& start, const Pose& target);

// travel() from the robot's StartPose and TargetPose into its Delta and MaxDelta.
void differenzermittlung(RobotState& robot);

// The delta operation of each robot, called in this order.
inline void modDifferrenzermittlung(State& s) {
    differenzermittlung(s.robot(1));
}
inline void modDifferrenzermittlung_B(State& s) {
    differenzermittlung(s.robot(2));
}
inline void modDifferrenzermittlung_C(State& s) {
    differenzermittlung(s.robot(3));
}
inline void modDifferrenzermittlung_D(State& s) {
    differenzermittlung(s.robot(4));
}
inline void modDifferrenzermittlung_e(State& s) {
    differenzermittlung(s.robot(5));
}
inline void modDifferrenzermittlung_F(State& s) {
    differenzermittlung(s.robot(6));
}

// Increment of Progress for a segment whose largest travel is globalMaxDelta:
// globalMaxDelta / d * stepFactor with d = 1 up to 5, 15 up to 10, 25 up to 1000, 30 above.
double stepSizeFor(std::int32_t globalMaxDelta, double stepFactor);

// The largest of the six robots' largest travels (0 when none moves).
std::int32_t globalMaxDeltaOf(const std::array<std::int32_t, kRobotCount>& maxDeltas);

// GlobalMaxDelta from MaxDelta of A..F; StepSize from it and StepFactor.
void selectGlobalMaxDelta(State& s);

// The deltas of A..F and the global selection, on poses already in StartPose/TargetPose.
void computeSegment(State& s);

// A whole segment's planning: modEinlesenStartZiel, then computeSegment.
void planSegment(State& s);

}  // namespace kinemo::motion
