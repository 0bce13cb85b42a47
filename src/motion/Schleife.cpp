/*
 * Walks one segment in equal steps and writes each step's sixty axis values to the sheet.
 * modSchleife checks the state, wraps XlSheet in Cells and hands the robots to interpolationLoop.
 * That loop calls stepValues once per step, and stepValues calls interpolate for every axis
 * against the one GlobalMaxDelta.
 */
#include "motion/Schleife.h"

#include "link/Link.h"
#include "state/Failure.h"

namespace kinemo::motion {

namespace {

// StepFactor 0 (window never loaded) would leave Progress at 1 for ever.
void requireSteps(std::int32_t globalMaxDelta, double stepSize) {
    // A standing segment (globalMaxDelta 0) passes with any step size, since its loop never runs.
    if (globalMaxDelta >= 1 && !(stepSize > 0))
        throw Failure("Die Schrittweite " + link::formatReal(stepSize) +
                      " ist ungültig: die Zwischenschritte sind nicht eingestellt.");
}

}  // namespace

std::array<double, kLabelCount> stepValues(const std::array<RobotState, kRobotCount>& robots,
                                           double progress, std::int32_t globalMaxDelta) {
    std::array<double, kLabelCount> values{};
    for (int r = 1; r <= kRobotCount; ++r) {
        const RobotState& robot = robots[static_cast<std::size_t>(r - 1)];
        for (int i = 1; i <= kAxisCount; ++i)
            values[static_cast<std::size_t>(labelIndex(r, i) - 1)] = interpolate(
                robot.StartPose[i], robot.TargetPose[i], robot.Delta[i], progress, globalMaxDelta);
    }
    return values;
}

double interpolationLoop(link::Cells& cells, const std::array<RobotState, kRobotCount>& robots,
                         std::int32_t globalMaxDelta, double stepSize, int pauseMs,
                         PlaybackPlatform& platform) {
    requireSteps(globalMaxDelta, stepSize);
    const double end = static_cast<double>(globalMaxDelta);
    double progress = 1.0;
    // Example: globalMaxDelta 60 and stepSize 9.6 write at 1, 10.6, 20.2, 29.8, 39.4, 49 and 58.6,
    // then stop at 68.2, which is returned. With globalMaxDelta 0 nothing is written and 1.0 is
    // returned, so interpolate never divides by zero.
    while (progress <= end) {
        cells.writeInterpolated(stepValues(robots, progress, globalMaxDelta));
        platform.sleepMs(pauseMs);
        progress += stepSize;
    }
    return progress;
}

void modSchleife(State& s, PlaybackPlatform& platform) {
    requireSteps(s.app.GlobalMaxDelta, s.app.StepSize);
    if (s.app.GlobalMaxDelta >= 1 && !s.app.XlSheet)
        throw link::LinkError("Keine Verbindung zur Tabelle: die Bewegung wird nicht ausgeführt.");
    // Reached only when GlobalMaxDelta is below 1. Progress gets the 1.0 that the loop would have
    // returned.
    if (!s.app.XlSheet) {  // no step to make: nothing to write to
        s.app.Progress = 1.0;
        return;
    }
    link::Cells cells(*s.app.XlSheet);
    s.app.Progress = interpolationLoop(cells, s.robots, s.app.GlobalMaxDelta, s.app.StepSize,
                                       s.app.ZeitProSchritt, platform);
}

}  // namespace kinemo::motion
