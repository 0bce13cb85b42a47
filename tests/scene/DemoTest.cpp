// The demo workcell as shipped: every model reads without a fault, and the taught motion and
// the settings keep every joint within its limits.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "cad/scene/AssemblyReader.h"
#include "cad/scene/Collision.h"
#include "cad/scene/Kinematics.h"

namespace kinemo::scene::test {
namespace {

// Directory of the demo workcell, taken from a preprocessor definition the build must supply;
// every demo path below is built by appending to it.
const std::string kDemo = KINEMO_DEMO_DIR;

// Reads a whole file as little-endian signed 16-bit values, low byte first: bytes 0x08 0x00 give
// 8, and 0xFF 0xFF give -1. A file that cannot be opened reads as no values.
std::vector<int> int16s(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int> values;
    // Stops before a lone final byte, so an odd-sized file loses its last byte; the check below
    // reports that instead of letting it pass silently.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        values.push_back(
            static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    EXPECT_EQ(bytes.size() % 2, 0u) << path;
    return values;
}

// The joint value (radians, metres) a cell asks for, before any limit holds it.
double requested(const AxisMapping& axis, double cell) {
    // Scale first, then offset, then the unit: a degree axis with scale 1 and offset -180 turns
    // cell 270 into 90 degrees, which is π/2 rad; a millimetre axis with scale 1 and offset 0
    // turns cell 100 into 0.1 m.
    const double v = cell * axis.scale + axis.offset;
    switch (axis.unit) {
        case Unit::Degree:
            return v * M_PI / 180;
        case Unit::Millimetre:
            return v / 1000;
        // Any other unit is taken as already in radians or metres.
        default:
            return v;
    }
}

TEST(DemoWorkcell, ReadsWithoutAFaultAndPlacesSixRobots) {
    const auto doc = readAssembly(kDemo + "/Roboterzelle.xml");
    ASSERT_TRUE(doc.isAssembly) << doc.why;
    // Each recorded problem fails the test with its own text, but the test goes on so that all of
    // them are shown.
    for (const auto& p : doc.assembly.problems) ADD_FAILURE() << p.text();
    ASSERT_EQ(doc.assembly.robots.size(), 6u);
    for (const auto& robot : doc.assembly.robots) {
        SCOPED_TRACE(robot.letter);
        ASSERT_TRUE(robot.model);
        EXPECT_FALSE(robot.axes.empty());
        bool hasMesh = false;
        for (const auto& link : robot.model->links)
            for (const auto& v : link.visuals) hasMesh |= !v.meshFile.empty() && v.mesh;
        EXPECT_TRUE(hasMesh) << "each robot has a mesh of its own besides the primitives";
    }
}

TEST(DemoWorkcell, DataFilesHaveTheirSizesAndTheMotionStaysWithinLimits) {
    const auto doc = readAssembly(kDemo + "/Roboterzelle.xml");
    const std::string data = kDemo + "/data/";
    const auto totals = int16s(data + "Gesamt.dat");
    ASSERT_EQ(totals.size(), 2u);
    // Gesamt.dat holds the number of taught positions and a second value that must be 1; at least
    // 8 positions are needed because the collision test below looks at position 8.
    const int positions = totals[0];
    EXPECT_GE(positions, 8);
    EXPECT_EQ(totals[1], 1);
    const auto settings = int16s(data + "Einstellen1.dat");
    // 180 values are 30 per robot for robots A to F; inside a robot's block each axis has three
    // values, and the first of them is the scroll bar's range.
    ASSERT_EQ(settings.size(), 180u);
    for (const char* preset : {"Amsel", "Bussard", "Condor", "Dohle_S", "Elster", "Falke", "Geier",
                               "Habicht", "Ibis", "Sonstiges"})
        EXPECT_EQ(int16s(data + preset + ".dat").size(), 30u) << preset;
    std::ifstream info(data + "Info.dat", std::ios::binary);
    const std::string labels((std::istreambuf_iterator<char>(info)), {});
    std::size_t lines = 0;
    // Counts CRLF pairs only, so a bare newline is not counted as a line.
    for (std::size_t at = 0; (at = labels.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 60u);

    for (const auto& robot : doc.assembly.robots) {
        const int r = robot.letter - 'A';
        for (const auto& axis : robot.axes) {
            SCOPED_TRACE(std::string(1, robot.letter) + std::to_string(axis.axis));
            const Joint& joint = robot.model->joints[static_cast<std::size_t>(axis.joint)];
            // Example: robot C (r = 2), axis 3 reads setting 30·2 + 3·2 = 66.
            const int range = settings[static_cast<std::size_t>(30 * r + 3 * (axis.axis - 1))];
            ASSERT_GT(range, 0);
            // The scroll bar's ends, 0 and the range, are the joint's ends (within a degree).
            if (joint.limited) {
                // The 0.018 slack is a little over one degree in radians (π/180 ≈ 0.01745), or 18
                // mm on a millimetre axis.
                EXPECT_GE(requested(axis, 0), joint.lower - 0.018);
                EXPECT_LE(requested(axis, range), joint.upper + 0.018);
            }
            for (int p = 1; p <= positions; ++p) {
                const auto pose = int16s(data + std::string(1, robot.letter) + "/Position" +
                                         std::to_string(p) + ".dat");
                ASSERT_EQ(pose.size(), 10u);
                const int cell = pose[static_cast<std::size_t>(axis.axis - 1)];
                EXPECT_GE(cell, 0) << "position " << p;
                EXPECT_LE(cell, range) << "position " << p;
                if (joint.limited) {
                    // Here the slack is only for rounding: each taught cell must fall inside the
                    // joint's limits on its own terms.
                    EXPECT_GE(requested(axis, cell), joint.lower - 1e-9) << "position " << p;
                    EXPECT_LE(requested(axis, cell), joint.upper + 1e-9) << "position " << p;
                }
            }
        }
    }
}

// The demo shows collision checking on its first playback: setting the part down, arm A pushes
// it and its fingers into the turntable's plate at position 8, and only there.
TEST(DemoWorkcell, OnePositionCollidesAndTheOthersStayClear) {
    auto doc = readAssembly(kDemo + "/Roboterzelle.xml");
    Assembly& a = doc.assembly;
    CollisionWorld world(a);
    world.placeAll(a);
    EXPECT_TRUE(world.contacts().empty()) << "with empty cells";
    const int positions = int16s(kDemo + "/data/Gesamt.dat")[0];
    for (int p = 1; p <= positions; ++p) {
        SCOPED_TRACE("position " + std::to_string(p));
        for (auto& robot : a.robots) {
            const auto pose = int16s(kDemo + "/data/" + std::string(1, robot.letter) + "/Position" +
                                     std::to_string(p) + ".dat");
            // Copies only as many values as both the cells and the file hold, so any cells left
            // over keep their previous position's values.
            for (std::size_t i = 0; i < robot.cells.size() && i < pose.size(); ++i)
                robot.cells[i] = pose[i];
        }
        // Placing once after every robot has its new cells makes the contacts describe one
        // position across the whole cell.
        world.placeAll(a);
        std::vector<std::string> got;
        // The comparison below depends on order, so the expected keys must be listed in the order
        // contacts() reports them.
        for (const auto& c : world.contacts()) got.push_back(world.key(c));
        const std::vector<std::string> expected =
            p == 8 ? std::vector<std::string>{"A:flansch D:teller", "A:finger_links D:teller",
                                              "A:finger_rechts D:teller"}
                   : std::vector<std::string>{};
        EXPECT_EQ(got, expected);
        if (p != 8) {
            // Positions without contact must also keep more than 0.005 of clearance, so a near
            // miss fails as well.
            EXPECT_GT(world.clearance()->distance, 0.005);
        }
    }
}

}  // namespace
}  // namespace kinemo::scene::test
