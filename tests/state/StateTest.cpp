/*
 * Checks how robot letters map to robot numbers and to the robots held in a State, how a robot and
 * axis give a label index, and that a fresh State is zeroed and empty.
 */
#include <gtest/gtest.h>

#include "state/State.h"

namespace kinemo {
namespace {

TEST(RobotLetter, MapsExactUpperCaseLettersOnly) {
    const struct {
        const char* letter;
        int number;
    } cases[] = {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}, {"E", 5},  {"F", 6},
                 {"", 0},  {"a", 0}, {"c", 0}, {"G", 0}, {"AA", 0}, {" A", 0}};
    State s;
    for (const auto& c : cases) {
        EXPECT_EQ(robotNumber(c.letter), c.number) << '"' << c.letter << '"';
        RobotState* r = robotByLetter(s, c.letter);
        // Compared by address: a known letter must give the very robot that s.robot(number)
        // returns, not a copy.
        EXPECT_EQ(r, c.number ? &s.robot(c.number) : nullptr) << '"' << c.letter << '"';
    }
}

// The cases fit (robot - 1) * 10 + axis; robot 4, axis 1 gives 30 + 1 = 31.
TEST(LabelIndex, RobotAndAxisGiveOneBasedIndex) {
    EXPECT_EQ(labelIndex(1, 1), 1);
    EXPECT_EQ(labelIndex(3, 10), 30);
    EXPECT_EQ(labelIndex(4, 1), 31);
    EXPECT_EQ(labelIndex(6, 10), 60);
}

TEST(State, StartsAllZeroAndEmpty) {
    State s;
    EXPECT_EQ(s.app.AktuellePos, 0);
    EXPECT_TRUE(s.app.RobotLetter.empty());
    EXPECT_FALSE(s.app.XlSheet);
    for (const auto& r : s.robots) {
        // Axes are counted from 1 up to kAxisCount.
        for (int a = 1; a <= kAxisCount; ++a) {
            EXPECT_EQ(r.Pose[a], 0);
            EXPECT_EQ(r.Settings[a], AxisSettings{});
        }
    }
    for (const auto& label : s.Info) EXPECT_TRUE(label.empty());
}

}  // namespace
}  // namespace kinemo
