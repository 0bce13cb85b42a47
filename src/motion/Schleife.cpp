#include "motion/Schleife.h"

#include "link/Cells.h"
#include "link/Link.h"
#include "state/Failure.h"

namespace kinemo::motion {

void schleifeRobot(State& s, int r) {
    link::Worksheet& sheet = *s.app.XlSheet;
    const RobotState& robot = s.robot(r);
    for (int i = 1; i <= kAxisCount; ++i)
        sheet.writeReal(link::cellAddressAt(labelIndex(r, i) - 1),
                        interpolate(robot.StartPose[i], robot.TargetPose[i], robot.Delta[i],
                                    s.app.Progress, s.app.GlobalMaxDelta));
}

void modSchleife(State& s, PlaybackPlatform& platform) {
    const double end = static_cast<double>(s.app.GlobalMaxDelta);
    const double stepSize = s.app.StepSize;
    // StepFactor 0 (window never loaded) would leave Progress at 1 for ever.
    if (end >= 1.0 && !(stepSize > 0))
        throw Failure("Die Schrittweite " + link::formatReal(stepSize) +
                      " ist ungültig: die Zwischenschritte sind nicht eingestellt.");
    if (end >= 1.0 && !s.app.XlSheet)
        throw link::LinkError("Keine Verbindung zur Tabelle: die Bewegung wird nicht ausgeführt.");
    s.app.Progress = 1.0;
    while (s.app.Progress <= end) {
        for (int r = 1; r <= kRobotCount; ++r) schleifeRobot(s, r);
        s.app.XlSheet->sync();
        platform.sleepMs(s.app.ZeitProSchritt);
        s.app.Progress += stepSize;
    }
}

}  // namespace kinemo::motion
