/*
 * Plans one playback segment: it reads the start and target poses of the six robots, measures each
 * axis's travel and derives the common step size. planSegment fixes the order of work.
 * modEinlesenStartZiel fills StartPose and TargetPose and advances AktuellePos. computeSegment
 * then fills each robot's Delta and MaxDelta. Last, selectGlobalMaxDelta reads those MaxDelta
 * values to set GlobalMaxDelta and StepSize.
 */
#include "motion/Planning.h"

#include <limits>
#include <string>

#include "state/Failure.h"
#include "store/Store.h"

namespace kinemo::motion {

namespace {

// The member pointer picks which pose to copy; robots 1..6 land in slots 0..5.
RobotPoses posesOf(const State& s, Pose RobotState::*which) {
    RobotPoses poses;
    for (int r = 1; r <= kRobotCount; ++r)
        poses[static_cast<std::size_t>(r - 1)] = s.robot(r).*which;
    return poses;
}

void putPoses(State& s, Pose RobotState::*which, const RobotPoses& poses) {
    for (int r = 1; r <= kRobotCount; ++r)
        s.robot(r).*which = poses[static_cast<std::size_t>(r - 1)];
}

}  // namespace

RobotPoses readPositions(const store::DataFolder& data, std::int16_t position,
                         const RobotPoses& held) {
    RobotPoses poses;
    for (int r = 1; r <= kRobotCount; ++r) {
        const auto i = static_cast<std::size_t>(r - 1);
        // held[i] is the robot's current pose, handed on so that data.pose can supply it wherever
        // the file gives nothing.
        poses[i] = data.pose(r, position, held[i]);
    }
    return poses;
}

void modEinlesenStartZiel(State& s) {
    // The target position number must still be a 16-bit value; checked before any file is read.
    if (s.app.AktuellePos == std::numeric_limits<std::int16_t>::max())
        throw Failure("Die Position nach " + std::to_string(s.app.AktuellePos) +
                      " liegt außerhalb des Zahlenbereichs (höchstens 32767).");
    const store::DataFolder data = store::dataFolder(s);
    putPoses(s, &RobotState::StartPose,
             readPositions(data, s.app.AktuellePos, posesOf(s, &RobotState::StartPose)));
    // This cannot overflow, because the check above excluded 32767. Example: AktuellePos 4 reads
    // the start from position 4 and the target from 5, and leaves AktuellePos at 5.
    s.app.AktuellePos = static_cast<std::int16_t>(s.app.AktuellePos + 1);
    putPoses(s, &RobotState::TargetPose,
             readPositions(data, s.app.AktuellePos, posesOf(s, &RobotState::TargetPose)));
}

Travel travel(const Pose& start, const Pose& target) {
    Travel t;
    for (int i = 1; i <= kAxisCount; ++i) {
        const std::int32_t from = start[i];
        const std::int32_t to = target[i];
        // The difference is computed in int32. Example: from -32768 to 32767 gives 65535, which
        // fits int32 but not int16.
        t.Delta[i] = from > to ? from - to : to - from;
        if (t.Delta[i] > t.MaxDelta) t.MaxDelta = t.Delta[i];
    }
    return t;
}

void differenzermittlung(RobotState& robot) {
    const Travel t = travel(robot.StartPose, robot.TargetPose);
    robot.Delta = t.Delta;
    robot.MaxDelta = t.MaxDelta;
}

double stepSizeFor(std::int32_t globalMaxDelta, double stepFactor) {
    // The nine tests in their order; the last one that passes decides the divisor.
    const double g = static_cast<double>(globalMaxDelta);
    double stepSize = 0;
    // Example: globalMaxDelta 60 with stepFactor 4 passes the tests up to "> 50" and fails ">
    // 100", so StepSize = 60 / 25 * 4 = 9.6. A globalMaxDelta of 0 gives 0.
    if (globalMaxDelta <= 1) stepSize = g / 1 * stepFactor;
    if (globalMaxDelta > 1) stepSize = g / 1 * stepFactor;
    if (globalMaxDelta > 5) stepSize = g / 15 * stepFactor;
    if (globalMaxDelta > 10) stepSize = g / 25 * stepFactor;
    if (globalMaxDelta > 30) stepSize = g / 25 * stepFactor;
    if (globalMaxDelta > 50) stepSize = g / 25 * stepFactor;
    if (globalMaxDelta > 100) stepSize = g / 25 * stepFactor;
    if (globalMaxDelta > 500) stepSize = g / 25 * stepFactor;
    if (globalMaxDelta > 1000) stepSize = g / 30 * stepFactor;
    return stepSize;
}

std::int32_t globalMaxDeltaOf(const std::array<std::int32_t, kRobotCount>& maxDeltas) {
    // Starting at 0 makes the result 0 when all six robots stand still.
    std::int32_t largest = 0;
    for (const std::int32_t m : maxDeltas)
        if (m > largest) largest = m;
    return largest;
}

void selectGlobalMaxDelta(State& s) {
    std::array<std::int32_t, kRobotCount> maxDeltas{};
    for (int r = 1; r <= kRobotCount; ++r)
        maxDeltas[static_cast<std::size_t>(r - 1)] = s.robot(r).MaxDelta;
    s.app.GlobalMaxDelta = globalMaxDeltaOf(maxDeltas);
    // StepFactor comes from the motion window's bar. With 0 the step size is 0, which modSchleife
    // rejects for a moving segment.
    s.app.StepSize = stepSizeFor(s.app.GlobalMaxDelta, s.app.StepFactor);
}

void computeSegment(State& s) {
    modDifferrenzermittlung(s);
    modDifferrenzermittlung_B(s);
    modDifferrenzermittlung_C(s);
    modDifferrenzermittlung_D(s);
    modDifferrenzermittlung_e(s);
    modDifferrenzermittlung_F(s);
    selectGlobalMaxDelta(s);
}

void planSegment(State& s) {
    modEinlesenStartZiel(s);
    computeSegment(s);
}

}  // namespace kinemo::motion
