// Collision checking on small robots whose distances are worked out by hand: which pairs touch,
// which are a millimetre apart, which never count, and the clearance between robots.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "cad/scene/AssemblyReader.h"
#include "cad/scene/Collision.h"
#include "cad/scene/Kinematics.h"
#include "SceneFiles.h"

namespace kinemo::scene::test {
namespace {

// Robot A: a base block standing on the floor (z 0..0.2), a carriage sliding along x
// (cell A1, mm; a 0.2 cube at z 0.4..0.6), a sphere of radius 0.1 fixed to the carriage 0.15
// ahead of its centre (so its front is at x = v + 0.25), and a post of radius 0.05 and length
// 0.6 that turns about y on the carriage (cell A2, deg): upright it reaches down to z = 0.2,
// the top of the base, and lying it reaches 0.3 to either side.
const char* kSlider = R"(<?xml version="1.0"?>
<robot name="schieber">
  <link name="sockel"><collision><origin xyz="0 0 0.1"/><geometry><box size="0.2 0.2 0.2"/></geometry></collision></link>
  <link name="wagen"><collision><geometry><box size="0.2 0.2 0.2"/></geometry></collision></link>
  <link name="spitze"><visual><origin xyz="0.15 0 0"/><geometry><sphere radius="0.1"/></geometry></visual></link>
  <link name="pfahl"><collision><geometry><cylinder radius="0.05" length="0.6"/></geometry></collision></link>
  <joint name="fahren" type="prismatic"><parent link="sockel"/><child link="wagen"/>
    <origin xyz="0 0 0.5"/><axis xyz="1 0 0"/><limit lower="-1" upper="1" effort="1" velocity="1"/></joint>
  <joint name="fest" type="fixed"><parent link="wagen"/><child link="spitze"/></joint>
  <joint name="kippen" type="revolute"><parent link="wagen"/><child link="pfahl"/>
    <axis xyz="0 1 0"/><limit lower="-2" upper="2" effort="1" velocity="1"/></joint>
</robot>
)";

// Robot B: a block given as a mesh (a 0.2 cube around its origin), raised to z 0.4..0.6.
const char* kMeshBlock = R"(<?xml version="1.0"?>
<robot name="klotz">
  <link name="block"><collision><origin xyz="0 0 0.5"/><geometry><mesh filename="wuerfel.stl"/></geometry></collision></link>
</robot>
)";

// Robot C: a box post at z 0.4..0.6.
const char* kBoxPost = R"(<?xml version="1.0"?>
<robot name="pfosten">
  <link name="pfosten"><collision><origin xyz="0 0 0.5"/><geometry><box size="0.2 0.2 0.2"/></geometry></collision></link>
</robot>
)";

// A cube of edge 0.2 around the origin, as twelve triangles.
std::string cubeStl() {
    std::string s = "solid wuerfel\n";
    auto tri = [&](const double* a, const double* b, const double* c) {
        s += " facet normal 0 0 0\n  outer loop\n";
        for (const double* p : {a, b, c})
            s += "   vertex " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                 std::to_string(p[2]) + "\n";
        s += "  endloop\n endfacet\n";
    };
    const double h = 0.1;
    double v[8][3];
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) v[i][k] = (i >> k & 1) ? h : -h;
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& f : faces) {
        tri(v[f[0]], v[f[1]], v[f[2]]);
        tri(v[f[0]], v[f[2]], v[f[3]]);
    }
    return s + "endsolid wuerfel\n";
}

// A at the origin, B one metre along x (its block's face at x = 0.9), C half a metre back
// (its face at x = -0.4).
LoadedDocument workcell(const Files& files, const std::string& allow) {
    files.write("schieber.urdf", kSlider);
    files.write("klotz.urdf", kMeshBlock);
    files.write("pfosten.urdf", kBoxPost);
    files.write("wuerfel.stl", cubeStl());
    return readAssembly(files.write(
        "zelle.xml",
        "<assembly>\n"
        "  <robot letter=\"A\" model=\"schieber.urdf\">\n"
        "    <axis cell=\"A1\" joint=\"fahren\"/><axis cell=\"A2\" joint=\"kippen\"/>\n"
        "    <link name=\"spitze\" label=\"Kugel\"/>\n"
        "  </robot>\n"
        "  <robot letter=\"B\" name=\"Klotz\" model=\"klotz.urdf\"><base xyz=\"1 0 0\"/></robot>\n"
        "  <robot letter=\"C\" model=\"pfosten.urdf\"><base xyz=\"-0.5 0 0\"/></robot>\n" +
            allow + "</assembly>\n"));
}

TEST(Collision, PosesGiveThePairsAndDistancesWorkedOutByHand) {
    struct Case {
        const char* name;
        double slide;  // A1, mm
        double tilt;   // A2, degrees
        std::string allow;
        std::set<std::string> pairs;
        double clearance;  // metres, between robots
    };
    const std::vector<Case> cases = {
        // The post stands on the base's top: links of one robot that no joint joins count.
        // Closest between robots: the carriage's back (-0.1) and C's face (-0.4).
        {"post touches the base", 0, 0, "", {"A:sockel A:pfahl"}, 0.3},
        // Lying, the post's end is 0.1 from C; the sphere 0.65 from B, the carriage 0.3 from C.
        {"all apart", 0, 90, "", {}, 0.1},
        // Sphere (primitive) against the mesh block: its front at 0.65 + 0.25 = 0.9.
        {"sphere touches mesh", 650, 0, "", {"A:spitze B:block"}, 0},
        {"sphere 1 mm from mesh", 649, 0, "", {}, 0.001},
        {"sphere into mesh", 700, 0, "", {"A:spitze B:block"}, 0},
        // Allowed, the sphere no longer counts for the clearance either: next come the
        // carriage's front (0.8) and B's face (0.9).
        {"allowed pair", 700, 0, "<allow a=\"B:block\" b=\"A:spitze\"/>", {}, 0.1},
        // With all of A and B allowed, A's base edge (-0.1, 0.2) is closest to C's (-0.4, 0.4).
        {"allowed robots", 700, 0, "<allow a=\"A\" b=\"B\"/>", {}, std::hypot(0.3, 0.2)},
        // Box against box: the carriage's back at -0.3 - 0.1 = -0.4, C's face.
        {"box touches box", -300, 0, "", {"A:wagen C:pfosten"}, 0},
        {"box 1 mm from box", -299, 0, "", {}, 0.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files files;
        auto doc = workcell(files, c.allow);
        ASSERT_TRUE(doc.isAssembly) << doc.why;
        for (const auto& p : doc.assembly.problems) ADD_FAILURE() << p.text();
        Assembly& a = doc.assembly;
        a.robot('A')->cells[0] = c.slide;
        a.robot('A')->cells[1] = c.tilt;
        CollisionWorld world(a);
        world.placeAll(a);
        std::set<std::string> got;
        for (const auto& contact : world.contacts()) got.insert(world.key(contact));
        EXPECT_EQ(got, c.pairs);
        const auto clearance = world.clearance();
        ASSERT_TRUE(clearance);
        EXPECT_NEAR(clearance->distance, c.clearance, 2e-6);
    }
}

TEST(Collision, MovingApartClearsAndNamesUseTheDocumentsLabels) {
    Files files;
    auto doc = workcell(files, "");
    Assembly& a = doc.assembly;
    CollisionWorld world(a);  // built once, placed again for every pose
    a.robot('A')->cells[0] = 700;
    world.placeAll(a);
    const auto contacts = world.contacts();
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(world.key(contacts[0]), "A:spitze B:block");
    EXPECT_EQ(world.label(contacts[0]), "A Kugel \u2194 B block");
    const auto near = world.clearance();
    ASSERT_TRUE(near);
    EXPECT_EQ(world.key(Contact{near->a, near->b}), "A:spitze B:block");
    a.robot('A')->cells[0] = 300;
    world.placeAll(a);
    EXPECT_TRUE(world.contacts().empty());
    EXPECT_NEAR(world.clearance()->distance, 0.35, 2e-6);
}

// A robot's semantic description (SRDF) may free pairs of its own links, as <allow> does.
TEST(Collision, TheRobotsSemanticDescriptionDisablesItsPairs) {
    Files files;
    workcell(files, "");
    files.write("schieber.srdf",
                "<?xml version=\"1.0\"?>\n<robot name=\"schieber\">\n"
                "  <disable_collisions link1=\"pfahl\" link2=\"sockel\" reason=\"Never\"/>\n"
                "  <disable_collisions link1=\"pfahl\" link2=\"gibtsnicht\"/>\n</robot>\n");
    auto doc = readAssembly(
        files.write("zelle.xml",
                    "<assembly><robot letter=\"A\" model=\"schieber.urdf\" srdf=\"schieber.srdf\">"
                    "<axis cell=\"A2\" joint=\"kippen\"/></robot></assembly>"));
    ASSERT_EQ(doc.assembly.problems.size(), 1u);
    EXPECT_NE(doc.assembly.problems[0].text().find("\"gibtsnicht\""), std::string::npos)
        << doc.assembly.problems[0].text();
    CollisionWorld world(doc.assembly);
    world.placeAll(doc.assembly);
    EXPECT_TRUE(world.contacts().empty()) << "the upright post on the base is freed";
}

TEST(Collision, TheFloorCountsForAllButARobotsBase) {
    Files files;
    auto doc = workcell(files, "");
    Assembly& a = doc.assembly;
    CollisionWorld world(a);
    // Lowered by 0.2, A's base sinks into the floor (which does not count), and the upright
    // post, slid away from the base, reaches down to z = 0.
    PlacedRobot& slider = *a.robot('A');
    slider.base = Eigen::Translation3d(0, 0, -0.2) * Eigen::Isometry3d::Identity();
    slider.cells[0] = 500;
    slider.cells[1] = 0;
    world.placeAll(a);
    const auto contacts = world.contacts();
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(world.key(contacts[0]), "A:pfahl floor");
    EXPECT_EQ(world.label(contacts[0]), "A pfahl \u2194 Boden");
    slider.cells[1] = 90;  // lying, 0.15 above the floor
    world.placeAll(a);
    EXPECT_TRUE(world.contacts().empty());
}

}  // namespace
}  // namespace kinemo::scene::test
