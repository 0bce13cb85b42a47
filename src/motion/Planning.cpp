#include "motion/Planning.h"

#include <limits>
#include <string>

#include "state/Failure.h"
#include "store/Store.h"

namespace kinemo::motion {

namespace {

void readPoses(State& s, Pose RobotState::*which) {
    const store::DataFolder data = store::dataFolder(s);
    for (int r = 1; r <= kRobotCount; ++r) {
        Pose& pose = s.robot(r).*which;
        pose = data.pose(r, s.app.AktuellePos, pose);
    }
}

}  // namespace

void modEinlesenStartZiel(State& s) {
    // The target position number must still be a 16-bit value; checked before any file is read.
    if (s.app.AktuellePos == std::numeric_limits<std::int16_t>::max())
        throw Failure("Die Position nach " + std::to_string(s.app.AktuellePos) +
                      " liegt außerhalb des Zahlenbereichs (höchstens 32767).");
    readPoses(s, &RobotState::StartPose);
    s.app.AktuellePos = static_cast<std::int16_t>(s.app.AktuellePos + 1);
    readPoses(s, &RobotState::TargetPose);
}

void differenzermittlung(RobotState& robot) {
    for (int i = 1; i <= kAxisCount; ++i) {
        const std::int32_t from = robot.StartPose[i];
        const std::int32_t to = robot.TargetPose[i];
        robot.Delta[i] = from > to ? from - to : to - from;
    }
    std::int32_t largest = 0;
    for (int i = 1; i <= kAxisCount; ++i)
        if (robot.Delta[i] > largest) largest = robot.Delta[i];
    robot.MaxDelta = largest;
}

double stepSizeFor(std::int32_t globalMaxDelta, double stepFactor) {
    // The nine tests in their order; the last one that passes decides the divisor.
    const double g = static_cast<double>(globalMaxDelta);
    double stepSize = 0;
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

void selectGlobalMaxDelta(State& s) {
    std::int32_t largest = 0;
    for (const RobotState& robot : s.robots)
        if (robot.MaxDelta > largest) largest = robot.MaxDelta;
    s.app.GlobalMaxDelta = largest;
    s.app.StepSize = stepSizeFor(largest, s.app.StepFactor);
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
