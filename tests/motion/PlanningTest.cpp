/*
 * Checks the segment arithmetic: how stepSizeFor turns the largest travel and StepFactor into a
 * step size, how travel measures per-axis distance between two poses, and how computeSegment fills
 * each robot's Delta and MaxDelta plus the global maximum and step size in State. computeSegment
 * must also clear values left over from an earlier segment.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "motion/Planning.h"
#include "motion/Playback.h"
#include "state/Failure.h"

namespace kinemo::motion {
namespace {

// Read from the table, the travel is divided by 1 up to 5, by 15 from 6 to 10, by 25 from 11 to
// 1000 and by 30 above, then multiplied by StepFactor; 100 gives 100 / 25 * 4 = 16, and zero
// travel gives zero.
TEST(StepSize, LastPassingTestChoosesTheDivisor) {
    const struct {
        std::int32_t globalMaxDelta;
        double stepFactor;
        double stepSize;
    } cases[] = {
        {0, 4, 0},
        {1, 4, 4},
        {5, 4, 20},
        {5, 0.2, 1},
        {6, 1, 6.0 / 15},
        {10, 1, 10.0 / 15},
        {11, 1, 11.0 / 25},
        {8, 4, 8.0 / 15 * 4},
        {25, 4, 4},
        {100, 4, 16},
        {1000, 1, 40},
        {1001, 1, 1001.0 / 30},
        {3000, 8, 800},
        {40000, 4, 40000.0 / 30 * 4},
        {65535, 1, 65535.0 / 30},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(stepSizeFor(c.globalMaxDelta, c.stepFactor), c.stepSize)
            << c.globalMaxDelta << " x " << c.stepFactor;
}

Pose poseOf(std::initializer_list<int> values) {
    Pose p;
    // Pose is indexed from 1, so the first value lands on axis 1; values are narrowed to 16 bits.
    int i = 1;
    for (int v : values) p[i++] = static_cast<std::int16_t>(v);
    return p;
}

TEST(Delta, AbsoluteTravelPerAxisAlsoBeyondSixteenBits) {
    const Pose a = poseOf({0, 200, -20000, -32768, 5, 0, 0, 0, 0, 32767});
    const Pose b = poseOf({100, 100, 20000, 32767, 5, 0, 0, 0, 0, -32768});
    const Travel up = travel(a, b);
    const Travel down = travel(b, a);
    // Travel is kept in 32 bits: from -32768 to 32767 is 65535, which no int16 holds, and it is
    // the same in both directions.
    const std::int32_t expected[] = {100, 100, 40000, 65535, 0, 0, 0, 0, 0, 65535};
    for (int i = 1; i <= kAxisCount; ++i) {
        EXPECT_EQ(up.Delta[i], expected[i - 1]) << "axis " << i;
        EXPECT_EQ(down.Delta[i], expected[i - 1]) << "axis " << i;
    }
    EXPECT_EQ(up.MaxDelta, 65535);
    EXPECT_EQ(down.MaxDelta, 65535);
}

TEST(GlobalSelection, TiesAcrossAxesAndRobotsGiveTheLargestTravel) {
    // Robot 2 has two axes at 300 and robot 4 one at 300; the tie still yields 300, giving step
    // size 300 / 25 * 4 = 48.
    State s;
    s.app.StepFactor = 4;
    s.robot(2).StartPose[3] = 500;
    s.robot(2).TargetPose[3] = 200;  // 300 down
    s.robot(2).TargetPose[7] = 300;  // 300 up
    s.robot(2).TargetPose[1] = 299;
    s.robot(4).TargetPose[10] = -300;
    s.robot(6).TargetPose[2] = 12;
    computeSegment(s);
    EXPECT_EQ(s.robot(1).MaxDelta, 0);
    EXPECT_EQ(s.robot(2).MaxDelta, 300);
    EXPECT_EQ(s.robot(4).MaxDelta, 300);
    EXPECT_EQ(s.robot(6).MaxDelta, 12);
    EXPECT_EQ(s.app.GlobalMaxDelta, 300);
    EXPECT_DOUBLE_EQ(s.app.StepSize, 300.0 / 25 * 4);
}

TEST(GlobalSelection, OneRobotMovingOrNoneAtAll) {
    for (int mover = 1; mover <= kRobotCount; ++mover) {
        State s;
        s.app.StepFactor = 4;
        for (auto& r : s.robots)
            r.StartPose = r.TargetPose = poseOf({7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
        s.robot(mover).TargetPose[5] = 9;
        computeSegment(s);
        for (int r = 1; r <= kRobotCount; ++r)
            EXPECT_EQ(s.robot(r).MaxDelta, r == mover ? 2 : 0) << mover << "/" << r;
        EXPECT_EQ(s.app.GlobalMaxDelta, 2);
        // Travel 2 falls in the divide-by-1 range, so the step size is 2 * 4 = 8.
        EXPECT_DOUBLE_EQ(s.app.StepSize, 8);
    }
    State still;
    still.app.StepFactor = 4;
    still.app.GlobalMaxDelta = 99;  // left over from an earlier segment
    still.app.StepSize = 3;
    still.robot(3).Delta[4] = 5;
    still.robot(3).MaxDelta = 5;
    computeSegment(still);
    EXPECT_EQ(still.robot(3).Delta[4], 0);
    EXPECT_EQ(still.robot(3).MaxDelta, 0);
    EXPECT_EQ(still.app.GlobalMaxDelta, 0);
    EXPECT_EQ(still.app.StepSize, 0);
}

}  // namespace
}  // namespace kinemo::motion
