// Forward kinematics of a small chain, against positions computed by hand.

#include <gtest/gtest.h>

#include <cmath>

#include "cad/scene/AssemblyReader.h"
#include "cad/scene/Kinematics.h"
#include "SceneFiles.h"

namespace kinemo::scene::test {
namespace {

// A carriage sliding along x, an arm turning endlessly about z on it, a fixed tip 0.3 m along
// the arm, and a finger sliding along the arm's y as half the carriage's travel plus 1 cm.
const char* kChain = R"(<robot name="kette">
  <link name="base"/><link name="carriage"/><link name="arm"/><link name="tip"/>
  <link name="finger"/>
  <joint name="slide" type="prismatic"><parent link="base"/><child link="carriage"/>
    <origin xyz="0 0 0.5"/><axis xyz="1 0 0"/>
    <limit lower="0" upper="0.5" effort="1" velocity="1"/></joint>
  <joint name="turn" type="continuous"><parent link="carriage"/><child link="arm"/>
    <origin xyz="0.2 0 0"/><axis xyz="0 0 1"/></joint>
  <joint name="tip" type="fixed"><parent link="arm"/><child link="tip"/>
    <origin xyz="0.3 0 0"/></joint>
  <joint name="finger" type="prismatic"><parent link="arm"/><child link="finger"/>
    <axis xyz="0 1 0"/><limit lower="-1" upper="1" effort="1" velocity="1"/>
    <mimic joint="slide" multiplier="0.5" offset="0.01"/></joint>
</robot>
)";

// The robot stands at (1, 0, 0), turned 90 degrees about z: robot (x, y, z) is world
// (1 - y, x, z). The two axes' attributes besides cell and joint are given.
const char* kSlide = "";                            // millimetres, as they come
const char* kTurn = "scale=\"1\" offset=\"-180\"";  // cell 180 is 0 degrees
std::string document(const std::string& slide, const std::string& turn) {
    return "<assembly>\n  <robot letter=\"C\" model=\"kette.urdf\">\n"
           "    <base xyz=\"1 0 0\" rpy=\"0 0 90\"/>\n"
           "    <axis cell=\"C1\" joint=\"slide\" " +
           slide +
           "/>\n"
           "    <axis cell=\"C2\" joint=\"turn\" " +
           turn +
           "/>\n"
           "  </robot>\n</assembly>\n";
}

class Chain : public ::testing::Test {
protected:
    void SetUp() override { load(kSlide, kTurn); }
    void load(const std::string& slide, const std::string& turn) {
        files.write("kette.urdf", kChain);
        doc = readAssembly(files.write("zelle.xml", document(slide, turn)));
        ASSERT_TRUE(doc.isAssembly);
        ASSERT_TRUE(doc.assembly.problems.empty()) << doc.assembly.problems[0].text();
        robot = doc.assembly.robot('C');
        ASSERT_NE(robot, nullptr);
    }
    Eigen::Vector3d at(const char* link) {
        const auto frames = linkFrames(*robot->model, robot->base, jointValues(*robot));
        for (std::size_t i = 0; i < robot->model->links.size(); ++i)
            if (robot->model->links[i].name == link) return frames[i].translation();
        ADD_FAILURE() << link;
        return {};
    }
    Files files;
    LoadedDocument doc;
    PlacedRobot* robot = nullptr;
};

TEST_F(Chain, LinksLandWhereTheCellsPutThem) {
    struct Case {
        double c1, c2;  // as the axes below take them; by default millimetres, degrees + 180
        Eigen::Vector3d tip, finger;
        const char* slide = kSlide;
        const char* turn = kTurn;
    };
    const std::vector<Case> cases = {
        // Carriage 0.1 m out, arm straight: robot tip (0.6, 0, 0.5), finger (0.3, 0.06, 0.5).
        {100, 180, {1, 0.6, 0.5}, {1 - 0.06, 0.3, 0.5}},
        // Arm turned 90 degrees: robot tip (0.3, 0.3, 0.5), finger along robot -x.
        {100, 270, {0.7, 0.3, 0.5}, {1, 0.24, 0.5}},
        // A continuous joint has no end: 450 degrees is 90.
        {100, 630, {0.7, 0.3, 0.5}, {1, 0.24, 0.5}},
        // Travel beyond the limit stops at 0.5 m; the finger follows the held value.
        {900, 180, {1, 1.0, 0.5}, {1 - 0.26, 0.7, 0.5}},
        // Travel below the lower limit stops at 0; the finger keeps only its offset.
        {-300, 180, {1, 0.5, 0.5}, {1 - 0.01, 0.2, 0.5}},
        // Metres and radians, each cell scaled before the offset is added: 40 × 0.002 + 0.02
        // is 0.1 m, 2π × 0.5 − π/2 is 90 degrees, as the second row.
        {40,
         2 * M_PI,
         {0.7, 0.3, 0.5},
         {1, 0.24, 0.5},
         "unit=\"m\" scale=\"0.002\" offset=\"0.02\"",
         "unit=\"rad\" scale=\"0.5\" offset=\"-1.5707963267948966\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.c1 << " " << c.c2 << " " << c.slide);
        load(c.slide, c.turn);
        robot->cells[0] = c.c1;
        robot->cells[1] = c.c2;
        EXPECT_TRUE(at("tip").isApprox(c.tip, 1e-9)) << at("tip").transpose();
        EXPECT_TRUE(at("finger").isApprox(c.finger, 1e-9)) << at("finger").transpose();
    }
}

TEST_F(Chain, EmptyCellsLeaveTheJointsAtZero) {
    // Nothing seen yet: slide 0, turn 0 (not cell 0, which would be -180 degrees).
    EXPECT_TRUE(at("tip").isApprox(Eigen::Vector3d(1, 0.5, 0.5), 1e-9));
    const auto values = jointValues(*robot);
    EXPECT_DOUBLE_EQ(values[static_cast<std::size_t>(robot->model->jointIndex("finger"))],
                     0.01);  // the mimic's offset alone
}

TEST(CellNumber, ReadsTheSheetsTextsOnly) {
    EXPECT_EQ(cellNumber("45"), 45.0);
    EXPECT_EQ(cellNumber("-7"), -7.0);
    EXPECT_EQ(cellNumber("44.75"), 44.75);
    EXPECT_EQ(cellNumber("1e+20"), 1e20);
    for (const char* bad : {"", "abc", "1,5", "12 ", " 12", "inf", "nan"})
        EXPECT_FALSE(cellNumber(bad)) << bad;
}

// Meshes are single precision: bounds agree to a micrometre.
bool near(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
    return (a - b).norm() < 1e-6;
}

TEST_F(Chain, BoundsFollowTheLinks) {
    // The chain has no visuals: nothing to bound but the floor.
    const auto frames = linkFrames(*robot->model, robot->base, jointValues(*robot));
    EXPECT_TRUE(robotBounds(*robot->model, frames).isEmpty());
    // A one-box model at a known place.
    files.write("kiste.urdf",
                "<robot name=\"k\"><link name=\"a\"><visual><origin xyz=\"0 0 0.5\"/><geometry>"
                "<box size=\"0.2 0.4 1\"/></geometry></visual></link></robot>");
    auto box = readAssembly(
        files.write("kiste.xml",
                    "<assembly><floor size=\"2\"/><robot letter=\"A\" model=\"kiste.urdf\">"
                    "<base xyz=\"3 0 0\" rpy=\"0 0 90\"/></robot></assembly>"));
    ASSERT_TRUE(box.assembly.problems.empty()) << box.assembly.problems[0].text();
    const PlacedRobot& a = box.assembly.robots[0];
    const auto b = robotBounds(*a.model, linkFrames(*a.model, a.base, jointValues(a)));
    EXPECT_TRUE(near(b.min(), {2.8, -0.1, 0})) << b.min().transpose();
    EXPECT_TRUE(near(b.max(), {3.2, 0.1, 1})) << b.max().transpose();
    const auto all = sceneBounds(box.assembly);
    EXPECT_TRUE(near(all.min(), {-1, -1, 0}));
    EXPECT_TRUE(near(all.max(), {3.2, 1, 1}));
}

}  // namespace
}  // namespace kinemo::scene::test
