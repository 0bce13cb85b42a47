// Robot descriptions as they are published: meshes addressed package://NAME/..., found through
// the document's search path or ROS_PACKAGE_PATH, and COLLADA meshes with their own units, axes
// and colours. The public description is a reduced copy (tests/scene/data/ros, see ORIGIN.md).

#include <gtest/gtest.h>

#include <cstdlib>

#include "cad/scene/AssemblyReader.h"
#include "cad/scene/Meshes.h"
#include "cad/scene/Packages.h"
#include "SceneFiles.h"

namespace kinemo::scene::test {
namespace {

const std::string kRos = KINEMO_SCENE_DATA "/ros";
const std::string kModel = kRos + "/kuka_agilus_support/urdf/kr4_r600_base.urdf";

// Sets ROS_PACKAGE_PATH (or clears it) for one scope.
class PackagePathVariable {
public:
    explicit PackagePathVariable(const char* value) {
        if (const char* old = std::getenv("ROS_PACKAGE_PATH")) old_ = old, had_ = true;
        value ? ::setenv("ROS_PACKAGE_PATH", value, 1) : ::unsetenv("ROS_PACKAGE_PATH");
    }
    ~PackagePathVariable() {
        had_ ? ::setenv("ROS_PACKAGE_PATH", old_.c_str(), 1) : ::unsetenv("ROS_PACKAGE_PATH");
    }

private:
    std::string old_;
    bool had_ = false;
};

TEST(RobotDescription, PackageMeshesAreFoundThroughTheSearchPath) {
    struct Case {
        const char* name;
        std::string packages;  // the document's attribute
        const char* variable;  // ROS_PACKAGE_PATH
        bool found;
    };
    const std::vector<Case> cases = {
        {"folder of packages in the document", kRos, nullptr, true},
        {"the package itself in the document", kRos + "/kuka_agilus_support", nullptr, true},
        {"later entry of the document", "/gibt/es/nicht:" + kRos, nullptr, true},
        {"relative to the document", "ros", nullptr, true},
        {"ROS_PACKAGE_PATH", "", kRos.c_str(), true},
        {"wrong folder", "/gibt/es/nicht", nullptr, false},
        {"no search path", "", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackagePathVariable variable(c.variable);
        Files files;
        std::filesystem::create_directory_symlink(kRos, files.root() + "/ros");
        const std::string attribute = c.packages.empty() ? "" : " packages=\"" + c.packages + "\"";
        const auto doc = readAssembly(files.write(
            "zelle.xml", "<assembly" + attribute + "><robot letter=\"A\" model=\"" + kModel +
                             "\"><axis cell=\"A1\" joint=\"joint_1\"/></robot></assembly>"));
        ASSERT_TRUE(doc.isAssembly);
        const PlacedRobot& robot = doc.assembly.robots.at(0);
        ASSERT_TRUE(robot.model) << "the model stays, with or without its meshes";
        ASSERT_EQ(robot.model->links.size(), 2u);
        const Link& arm = robot.model->links[1];
        if (c.found) {
            for (const auto& p : doc.assembly.problems) ADD_FAILURE() << p.text();
            ASSERT_EQ(arm.visuals.size(), 1u);
            EXPECT_NE(arm.visuals[0].meshFile.find("/visual/link_1.dae"), std::string::npos);
            // The collision mesh is the STL of its own, not the visual's COLLADA.
            ASSERT_EQ(arm.collisions.size(), 1u);
            EXPECT_NE(arm.collisions[0].mesh, arm.visuals[0].mesh);
            EXPECT_GT(arm.collisions[0].mesh->triangles(), 100u);
            // The COLLADA file's two materials colour it: a near black and a white.
            ASSERT_GE(arm.visuals[0].mesh->parts.size(), 2u);
            EXPECT_FALSE(arm.visuals[0].colorGiven);
        } else {
            // Each of the four meshes is reported by the package it asks for; none is drawn.
            ASSERT_EQ(doc.assembly.problems.size(), 4u);
            const std::string text = doc.assembly.problems[0].text();
            for (const std::string& part :
                 {std::string("kr4_r600_base.urdf"), std::string("link \"base_link\""),
                  std::string("Das Paket \"kuka_agilus_support\""),
                  std::string("in keinem Ordner des Paketpfads"),
                  c.packages.empty() ? std::string("leer") : c.packages})
                EXPECT_NE(text.find(part), std::string::npos) << text;
            EXPECT_TRUE(arm.visuals.empty());
        }
    }
}

TEST(RobotDescription, PackageAddressesAndManifestNames) {
    Files files;
    files.write(
        "pakete/anders/package.xml",
        "<?xml version=\"1.0\"?>\n<package format=\"3\">\n  <name> greifer_support </name>\n"
        "</package>\n");
    files.write("pakete/greifer/leer.txt", "");
    std::string why;
    const std::vector<std::string> path{files.root() + "/pakete"};
    // A package.xml's name wins over a folder's name only where the folder's name differs.
    EXPECT_EQ(findPackage("greifer_support", path, why), files.root() + "/pakete/anders");
    EXPECT_EQ(findPackage("greifer", path, why), files.root() + "/pakete/greifer");
    EXPECT_EQ(findPackage("pakete", path, why), files.root() + "/pakete");
    // An entry may be the package itself, known by its manifest.
    EXPECT_EQ(findPackage("greifer_support", {files.root() + "/pakete/anders"}, why),
              files.root() + "/pakete/anders");
    EXPECT_EQ(findPackage("fehlt", path, why), "");
    EXPECT_NE(why.find("\"fehlt\""), std::string::npos) << why;

    // An address without a file in its package is refused with the address.
    files.write("r.urdf",
                "<robot name=\"r\"><link name=\"a\"><visual><geometry>"
                "<mesh filename=\"package://greifer\"/></geometry></visual></link></robot>");
    const auto doc = readAssembly(
        files.write("zelle.xml",
                    "<assembly packages=\"pakete\"><robot letter=\"A\" model=\"r.urdf\"/>"
                    "</assembly>"));
    ASSERT_EQ(doc.assembly.problems.size(), 1u);
    EXPECT_NE(doc.assembly.problems[0].text().find("\"package://greifer\" nennt kein Paket"),
              std::string::npos)
        << doc.assembly.problems[0].text();
}

// One red triangle, 100 units long, in millimetres with z up.
const char* kMillimetreDae = R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit name="millimeter" meter="0.001"/><up_axis>Z_UP</up_axis></asset>
  <library_effects><effect id="rot-fx"><profile_COMMON><technique sid="common"><lambert>
    <diffuse><color>1 0 0 1</color></diffuse></lambert></technique></profile_COMMON></effect>
  </library_effects>
  <library_materials><material id="rot" name="rot"><instance_effect url="#rot-fx"/></material>
  </library_materials>
  <library_geometries><geometry id="tri"><mesh>
    <source id="tri-pos"><float_array id="tri-pos-array" count="9">0 0 0 100 0 0 0 0 100</float_array>
      <technique_common><accessor source="#tri-pos-array" count="3" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
      </accessor></technique_common></source>
    <vertices id="tri-vtx"><input semantic="POSITION" source="#tri-pos"/></vertices>
    <triangles material="rot" count="1"><input semantic="VERTEX" source="#tri-vtx" offset="0"/>
      <p>0 1 2</p></triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="s"><node id="n"><instance_geometry url="#tri">
    <bind_material><technique_common><instance_material symbol="rot" target="#rot"/>
    </technique_common></bind_material></instance_geometry></node></visual_scene>
  </library_visual_scenes>
  <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";

TEST(RobotDescription, ColladaKeepsItsUnitsAxesAndColours) {
    Files files;
    std::string error;
    const auto mesh = readMeshFile(files.write("dreieck.dae", kMillimetreDae), error);
    ASSERT_TRUE(mesh) << error;
    ASSERT_EQ(mesh->triangles(), 1u);
    // 100 mm is 0.1 m, and what points up in the file points up here.
    EXPECT_TRUE(mesh->bounds.max().isApprox(Eigen::Vector3f(0.1f, 0, 0.1f), 1e-5f))
        << mesh->bounds.max().transpose();
    ASSERT_EQ(mesh->parts.size(), 1u);
    EXPECT_EQ(mesh->parts[0].count, 3u);
    EXPECT_FLOAT_EQ(mesh->parts[0].color.r, 1);
    EXPECT_FLOAT_EQ(mesh->parts[0].color.g, 0);
    // STL has no colours of its own: the URDF's or the grey are used.
    EXPECT_TRUE(readMeshFile(files.write("k.stl", kAsciiStl), error)->parts.empty());
}

}  // namespace
}  // namespace kinemo::scene::test
