// The assembly document, URDF and mesh readers on good and bad files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "cad/scene/AssemblyReader.h"
#include "cad/scene/InputFiles.h"
#include "cad/scene/Meshes.h"
#include "SceneFiles.h"

namespace kinemo::scene::test {
namespace {

// Three links that cover each colour source: the named material rot on the base, an inline
// material on the arm's cylinder, and none on the sphere. The hand's mesh is scaled by 2; j1 is
// revolute within ±3 and j2 is prismatic from 0 to 0.5.
const char* kGoodUrdf = R"(<?xml version="1.0"?>
<robot name="probe">
  <material name="rot"><color rgba="1 0 0 1"/></material>
  <link name="base">
    <visual><geometry><box size="0.2 0.4 0.1"/></geometry><material name="rot"/></visual>
  </link>
  <link name="arm">
    <visual><geometry><cylinder radius="0.05" length="0.3"/></geometry>
      <material name="blau"><color rgba="0 0 1 1"/></material></visual>
    <visual><geometry><sphere radius="0.04"/></geometry></visual>
  </link>
  <link name="hand">
    <visual><geometry><mesh filename="meshes/hand.stl" scale="2 2 2"/></geometry></visual>
  </link>
  <joint name="j1" type="revolute"><parent link="base"/><child link="arm"/>
    <axis xyz="0 0 1"/><limit lower="-3" upper="3" effort="1" velocity="1"/></joint>
  <joint name="j2" type="prismatic"><parent link="arm"/><child link="hand"/>
    <axis xyz="1 0 0"/><limit lower="0" upper="0.5" effort="1" velocity="1"/></joint>
</robot>
)";

// Concatenates s n times; an n of zero or less gives an empty string. Used here to build nesting
// that is tens of thousands of levels deep.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Wraps robot elements, and anything else put there, in the assembly root after an XML
// declaration.
std::string assembly(const std::string& robots) {
    return "<?xml version=\"1.0\"?>\n<assembly>\n" + robots + "</assembly>\n";
}

// Cell A1 drives j1 with scale 1 and offset -180, so cell 180 is zero. A2 gives no unit, scale or
// offset, so the reader's defaults for a prismatic joint apply.
const std::string kGoodRobot =
    "  <robot letter=\"A\" name=\"Probe\" model=\"probe.urdf\">\n"
    "    <base xyz=\"1 2 0\" rpy=\"0 0 90\"/>\n"
    "    <axis cell=\"A1\" joint=\"j1\" scale=\"1\" offset=\"-180\"/>\n"
    "    <axis cell=\"A2\" joint=\"j2\"/>\n"
    "  </robot>\n";

TEST(Readers, AGoodAssemblyReadsEveryRobotVisualAndMapping) {
    Files files;
    files.write("probe.urdf", kGoodUrdf);
    // The hand's mesh must exist beside the model, or the reader would record a problem and the
    // loop below would fail.
    files.write("meshes/hand.stl", binaryStl());
    const auto doc = readAssembly(files.write("zelle.xml", assembly(kGoodRobot)));
    ASSERT_TRUE(doc.isAssembly) << doc.why;
    for (const auto& p : doc.assembly.problems) ADD_FAILURE() << p.text();
    ASSERT_EQ(doc.assembly.robots.size(), 1u);
    const PlacedRobot& r = doc.assembly.robots[0];
    EXPECT_EQ(r.letter, 'A');
    EXPECT_EQ(r.name, "Probe");
    ASSERT_TRUE(r.model);
    // Links keep the URDF's order: base, arm, hand.
    ASSERT_EQ(r.model->links.size(), 3u);
    EXPECT_EQ(r.model->links[0].visuals.size(), 1u);
    EXPECT_EQ(r.model->links[1].visuals.size(), 2u);
    ASSERT_EQ(r.model->links[2].visuals.size(), 1u);
    // Colours: a named material of the robot, one given inline, and none (grey).
    EXPECT_EQ(r.model->links[0].visuals[0].color.r, 1.0f);
    EXPECT_EQ(r.model->links[1].visuals[0].color.b, 1.0f);
    // A visual without a material gets the default Color, compared here by its red part.
    EXPECT_EQ(r.model->links[1].visuals[1].color.r, Color{}.r);
    const Visual& hand = r.model->links[2].visuals[0];
    // binaryStl holds a single triangle, and the visual keeps the scale attribute as it was given.
    EXPECT_EQ(hand.mesh->triangles(), 1u);
    EXPECT_EQ(hand.scale, Eigen::Vector3d(2, 2, 2));
    // The base box of size 0.2 × 0.4 × 0.1 becomes a mesh centred on its origin, so its highest y
    // is half of 0.4.
    EXPECT_NEAR(r.model->links[0].visuals[0].mesh->bounds.max().y(), 0.2f, 1e-6);
    // The document's pose and mappings; a prismatic joint defaults to millimetres.
    EXPECT_TRUE(r.base.translation().isApprox(Eigen::Vector3d(1, 2, 0)));
    // The document's rpy is in degrees: a yaw of 90 turns the robot's x axis onto world y.
    EXPECT_TRUE((r.base.linear() * Eigen::Vector3d::UnitX()).isApprox(Eigen::Vector3d::UnitY()));
    ASSERT_EQ(r.axes.size(), 2u);
    // A1 names no unit either, so a revolute joint defaults to degrees.
    EXPECT_EQ(r.axes[0].unit, Unit::Degree);
    EXPECT_EQ(r.axes[0].offset, -180);
    EXPECT_EQ(r.axes[1].unit, Unit::Millimetre);
    // An axis holds its joint as an index into the model's joints.
    EXPECT_EQ(r.model->joints[static_cast<std::size_t>(r.axes[1].joint)].name, "j2");
}

// Each bad case names the file and the element at fault, and keeps the rest of the scene:
// robot B below is always good.
TEST(Readers, BadFilesAreReportedByFileAndElementAndTheRestStays) {
    // Robot B uses the good model and one axis. Every case must leave it loaded, which shows that
    // a fault in robot A does not end the reading.
    const std::string robotB =
        "  <robot letter=\"B\" model=\"probe.urdf\"><axis cell=\"B1\" joint=\"j1\"/></robot>\n";
    struct Case {
        const char* name;
        std::string robotA;  // the robot element under test
        std::string extraFile, extraContent;
        bool robotAPresent, modelLoaded;
        // Each fragment must occur somewhere in the single problem's text, in any order.
        std::vector<std::string> expected;  // all in one problem's text
    };
    // Each case tells whether its fault leaves robot A placed at all, and whether it discards A's
    // whole model or only one element such as an axis, mesh, link label or pair.
    const std::vector<Case> cases = {
        {"Modell fehlt",
         "<robot letter=\"A\" model=\"fehlt.urdf\"/>",
         "",
         "",
         true,
         false,
         {"fehlt.urdf", "gibt es nicht"}},
        {"kein URDF",
         "<robot letter=\"A\" model=\"kaputt.urdf\"/>",
         "kaputt.urdf",
         "<robot name=\"x\"><link name=\"a\"/><joint name=\"j\" type=\"revolute\">",
         true,
         false,
         {"kaputt.urdf", "Kein gültiges URDF-Modell"}},
        {"URDF ohne Gelenkgrenzen",
         "<robot letter=\"A\" model=\"grenzen.urdf\"/>",
         "grenzen.urdf",
         "<robot name=\"x\"><link name=\"a\"/><link name=\"b\"/><joint name=\"j\" "
         "type=\"revolute\"><parent link=\"a\"/><child link=\"b\"/></joint></robot>",
         true,
         false,
         {"grenzen.urdf", "Kein gültiges URDF-Modell"}},
        {"Gelenk fehlt im Modell",
         "<robot letter=\"A\" model=\"probe.urdf\"><axis cell=\"A3\" joint=\"j9\"/></robot>",
         "",
         "",
         true,
         true,
         {"zelle.xml", "Zeile", "<axis cell=\"A3\">", "\"j9\"", "probe.urdf"}},
        {"Netz unlesbar",
         "<robot letter=\"A\" model=\"netz.urdf\"/>",
         "netz.urdf",
         "<robot name=\"n\"><link name=\"a\"><visual><geometry><mesh filename=\"m.stl\"/>"
         "</geometry></visual><visual><geometry><box size=\"1 1 1\"/></geometry></visual>"
         "</link></robot>",
         true,
         true,
         {"netz.urdf", "link \"a\"", "m.stl", "nicht lesbar"}},
        {"Netz fehlt",
         "<robot letter=\"A\" model=\"netz2.urdf\"/>",
         "netz2.urdf",
         "<robot name=\"n\"><link name=\"a\"><visual><geometry><mesh filename=\"weg.stl\"/>"
         "</geometry></visual></link></robot>",
         true,
         true,
         {"netz2.urdf", "weg.stl", "gibt es nicht"}},
        // urdfdom's parser once overflowed its stack, or read past the end of the text.
        {"URDF zu tief",
         "<robot letter=\"A\" model=\"tief.urdf\"/>",
         "tief.urdf",
         "<robot name=\"x\">" + repeat("<link>", 40000) + repeat("</link>", 40000) + "</robot>",
         true,
         false,
         {"tief.urdf", "zu tief verschachtelt"}},
        {"URDF endet mitten in einem Zeichen",
         "<robot letter=\"A\" model=\"ende.urdf\"/>",
         "ende.urdf",
         "<robot name=\"x\">x\xd4",
         true,
         false,
         {"ende.urdf", "kein gültiges UTF-8"}},
        // A link that is the child of two joints once kept the reader walking for ever.
        {"URDF mit Kreis",
         "<robot letter=\"A\" model=\"kreis.urdf\"/>",
         "kreis.urdf",
         "<robot name=\"k\"><link name=\"a\"/><link name=\"b\"/><link name=\"c\"/>"
         "<joint name=\"j1\" type=\"fixed\"><parent link=\"a\"/><child link=\"b\"/></joint>"
         "<joint name=\"j2\" type=\"fixed\"><parent link=\"b\"/><child link=\"c\"/></joint>"
         "<joint name=\"j3\" type=\"fixed\"><parent link=\"c\"/><child link=\"b\"/></joint>"
         "</robot>",
         true,
         false,
         {"kreis.urdf", "link \"b\"", "Kreis"}},
        {"Buchstabe G",
         "<robot letter=\"G\" model=\"probe.urdf\"/>",
         "",
         "",
         false,
         false,
         {"zelle.xml", "<robot>", "A bis F", "\"G\""}},
        {"Zelle eines anderen Roboters",
         "<robot letter=\"A\" model=\"probe.urdf\"><axis cell=\"B3\" joint=\"j1\"/></robot>",
         "",
         "",
         true,
         true,
         {"<axis cell=\"B3\">", "A1 bis A10"}},
        {"Einheit passt nicht",
         "<robot letter=\"A\" model=\"probe.urdf\"><axis cell=\"A1\" joint=\"j2\" unit=\"deg\"/>"
         "</robot>",
         "",
         "",
         true,
         true,
         {"\"deg\"", "\"j2\""}},
        {"Zahl unlesbar",
         "<robot letter=\"A\" model=\"probe.urdf\"><axis cell=\"A1\" joint=\"j1\" "
         "scale=\"1,5\"/></robot>",
         "",
         "",
         true,
         true,
         {"scale=\"1,5\"", "keine Zahl"}},
        {"Paar mit unbekanntem Glied",
         "<robot letter=\"A\" model=\"probe.urdf\"/><allow a=\"A:gibtsnicht\" b=\"B\"/>",
         "",
         "",
         true,
         true,
         {"zelle.xml", "<allow>", "\"gibtsnicht\"", "probe.urdf", "weiter geprüft"}},
        {"Paar mit unbekanntem Roboter",
         "<robot letter=\"A\" model=\"probe.urdf\"/><allow a=\"A:base\" b=\"E:arm\"/>",
         "",
         "",
         true,
         true,
         {"<allow>", "b=\"E:arm\"", "keinen Roboter"}},
        {"Name für ein fehlendes Glied",
         "<robot letter=\"A\" model=\"probe.urdf\"><link name=\"fehlt\" label=\"X\"/></robot>",
         "",
         "",
         true,
         true,
         {"<link name=\"fehlt\">", "probe.urdf", "gibt es im Modell"}},
        {"Paket nicht im Suchpfad",
         "<robot letter=\"A\" model=\"paket.urdf\"/>",
         "paket.urdf",
         "<robot name=\"n\"><link name=\"a\"><visual><geometry>"
         "<mesh filename=\"package://fehlt/m.stl\"/></geometry></visual></link></robot>",
         true,
         true,
         {"paket.urdf", "link \"a\"", "package://fehlt/m.stl", "Das Paket \"fehlt\""}},
        {"SRDF fehlt",
         "<robot letter=\"A\" model=\"probe.urdf\" srdf=\"fehlt.srdf\"/>",
         "",
         "",
         true,
         true,
         {"<robot letter=\"A\" srdf>", "fehlt.srdf", "kein SRDF"}},
        {"Basis unlesbar",
         "<robot letter=\"A\" model=\"probe.urdf\"><base xyz=\"1 2\"/></robot>",
         "",
         "",
         true,
         true,
         {"<base xyz>", "\"1 2\""}},
    };
    // Each case gets a fresh directory, so files written for one case cannot satisfy another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files files;
        files.write("probe.urdf", kGoodUrdf);
        files.write("meshes/hand.stl", binaryStl());
        // m.stl is written for every case, but only a model that names it reads it; its content is
        // not a readable STL.
        files.write("m.stl", "solid kaputt\n facet nonsense\n");
        if (!c.extraFile.empty()) files.write(c.extraFile, c.extraContent);
        // Robot A's element comes first, so its fault is met before robot B is read.
        const auto doc = readAssembly(files.write("zelle.xml", assembly(c.robotA + "\n" + robotB)));
        ASSERT_TRUE(doc.isAssembly);
        // Exactly one problem per case: the fault must be neither lost nor spread into further
        // reports.
        ASSERT_EQ(doc.assembly.problems.size(), 1u);
        const std::string text = doc.assembly.problems[0].text();
        for (const auto& part : c.expected) EXPECT_NE(text.find(part), std::string::npos) << text;
        // robot(letter) gives null when no robot has that letter, as the G case checks.
        Assembly a = doc.assembly;
        ASSERT_NE(a.robot('B'), nullptr);
        EXPECT_TRUE(a.robot('B')->model);
        EXPECT_EQ(a.robot('B')->axes.size(), 1u);
        // Only the letter G case drops robot A entirely; every other fault keeps it placed.
        EXPECT_EQ(a.robot('A') != nullptr, c.robotAPresent);
        if (a.robot('A')) {
            // Faults in the model file itself leave robot A without a model. Faults in an axis,
            // link label, mesh, pair, SRDF or base keep the model loaded.
            EXPECT_EQ(a.robot('A')->model != nullptr, c.modelLoaded);
        }
    }
    // The unreadable mesh left its sibling box in place.
    Files files;
    files.write("netz.urdf",
                "<robot name=\"n\"><link name=\"a\"><visual><geometry><mesh filename=\"m.stl\"/>"
                "</geometry></visual><visual><geometry><box size=\"1 1 1\"/></geometry>"
                "</visual></link></robot>");
    files.write("m.stl", "solid kaputt\n facet nonsense\n");
    auto doc = readAssembly(
        files.write("zelle.xml", assembly("<robot letter=\"A\" model=\"netz.urdf\"/>")));
    ASSERT_TRUE(doc.assembly.robot('A')->model);
    // Only the box remains: the mesh visual that failed is dropped, while its link and the model
    // stay.
    EXPECT_EQ(doc.assembly.robot('A')->model->links[0].visuals.size(), 1u);
}

TEST(Readers, DocumentsThatAreNoAssemblyShowNoScene) {
    struct Case {
        const char* file;
        std::string content;
        bool reported;  // meant as an assembly (XML), so its fault goes to the problems
        const char* why;
    };
    // An empty .asm and a binary .par are refused through why alone. A broken or empty zelle.xml,
    // and an .asm that begins with an XML declaration, are also reported as problems; a foreign
    // root element is named in why.
    const std::vector<Case> cases = {
        {"Roboterzelle.asm", "", false, "kein Baugruppen-Dokument"},
        {"Teil.par", "\x01\x02binär", false, "kein Baugruppen-Dokument"},
        {"zelle.xml", "<assembly><robot>", true, "kein gültiges XML"},
        {"zelle.xml", "", true, "kein gültiges XML"},
        {"fremd.asm", "<?xml version=\"1.0\"?><drawing/>", true, "\"drawing\""},
        // The parser's faults in German, never its own English text.
        {"zelle.xml", "<assembly><robot letter=A/></assembly>", true, "Attribut"},
        {"zelle.xml", "<assembly><robot></floor></assembly>", true, "anderen Namen"},
        // Deep nesting once overflowed the stack; a lead byte at the end was read past.
        {"zelle.xml", "<assembly>" + repeat("<a>", 40000) + repeat("</a>", 40000) + "</assembly>",
         true, "zu tief verschachtelt"},
        {"zelle.xml", "<assembly>x\xd4", true, "kein gültiges XML"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + std::string(" ") + c.content);
        Files files;
        const auto doc = readAssembly(files.write(c.file, c.content));
        EXPECT_FALSE(doc.isAssembly);
        EXPECT_NE(doc.why.find(c.why), std::string::npos) << doc.why;
        // reported decides whether the fault also reaches the problems list.
        EXPECT_EQ(!doc.assembly.problems.empty(), c.reported);
        for (const auto& p : doc.assembly.problems) {
            // Every reported problem names the file it came from.
            EXPECT_NE(p.text().find(c.file), std::string::npos) << p.text();
            // None of the parser's own English wording may leak into the text.
            for (const char* english : {"Error", "error", "XML_", "parsing"})
                EXPECT_EQ(p.text().find(english), std::string::npos) << p.text();
        }
    }
    Files files;
    // This path is never written, so the reader meets a missing file.
    const auto missing = readAssembly(files.root() + "/weg.xml");
    EXPECT_FALSE(missing.isAssembly);
    EXPECT_NE(missing.why.find("gibt es nicht"), std::string::npos);
}

// Files the readers must not take in: each is named with its cause, in the window's list and
// so on standard error, and nothing of it is parsed.
TEST(Readers, FilesThatCannotBeTakenInAreNamedWithTheirCause) {
    // Selects which reader gets the file that was made: the assembly document itself, the URDF it
    // names, or a mesh read directly.
    enum class Kind { Document, Model, Mesh };
    struct Case {
        const char* name;
        Kind kind;
        // Creates the faulty file at the given path before anything reads it.
        std::function<void(const std::string& path)> make;
        const char* cause;
    };
    // Two symbolic links that point at each other: path leads to path.b and path.b leads back to
    // path, so resolving either never reaches a file.
    const auto loop = [](const std::string& path) {
        std::filesystem::create_symlink(path + ".b", path);
        std::filesystem::create_symlink(path, path + ".b");
    };
    // mkfifo with mode 0600 makes a named pipe, which is not a regular file.
    const auto fifo = [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
    // Sparse: one byte over the limit costs no disk.
    const auto larger = [](std::uintmax_t limit) {
        // Writes one byte, then extends the file to limit + 1 bytes, just past the reader's
        // maximum. Since the file starts with <, only its size can cause the refusal.
        return [limit](const std::string& path) {
            std::ofstream(path) << "<";
            std::filesystem::resize_file(path, limit + 1);
        };
    };
    const std::vector<Case> cases = {
        {"Dokument im Kreis", Kind::Document, loop, "im Kreis"},
        {"Dokument als FIFO", Kind::Document, fifo, "keine gewöhnliche Datei"},
        {"Dokument zu groß", Kind::Document, larger(kDocumentMaxBytes), "größer als 4 MiB"},
        {"Modell im Kreis", Kind::Model, loop, "im Kreis"},
        {"Modell als FIFO", Kind::Model, fifo, "keine gewöhnliche Datei"},
        {"Modell zu groß", Kind::Model, larger(kModelMaxBytes), "größer als 16 MiB"},
        {"Netz im Kreis", Kind::Mesh, loop, "im Kreis"},
        {"Netz als FIFO", Kind::Mesh, fifo, "keine gewöhnliche Datei"},
        {"Netz zu groß", Kind::Mesh, larger(kMeshMaxBytes), "größer als 256 MiB"},
        {"Netz als zu tiefes COLLADA", Kind::Mesh,
         [](const std::string& path) {
             // 5000 unclosed node elements must already count as too deep for the mesh reader.
             std::ofstream(path) << "<COLLADA>" << repeat("<node>", 5000) << "</COLLADA>";
         },
         "zu tief verschachtelt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files files;
        std::string text;
        // For the document, both why and the single problem are checked.
        if (c.kind == Kind::Document) {
            const std::string path = files.root() + "/zelle.xml";
            c.make(path);
            const auto doc = readAssembly(path);
            EXPECT_FALSE(doc.isAssembly);
            EXPECT_NE(doc.why.find("zelle.xml"), std::string::npos) << doc.why;
            ASSERT_EQ(doc.assembly.problems.size(), 1u);
            text = doc.assembly.problems[0].text();
        } else if (c.kind == Kind::Model) {
            // The model is made at the path the assembly names, arm.urdf beside zelle.xml.
            c.make(files.root() + "/arm.urdf");
            const auto doc = readAssembly(
                files.write("zelle.xml", assembly("<robot letter=\"A\" model=\"arm.urdf\"/>")));
            ASSERT_EQ(doc.assembly.problems.size(), 1u);
            text = doc.assembly.problems[0].text();
            EXPECT_NE(text.find("arm.urdf"), std::string::npos) << text;
        } else {
            // Meshes are read directly: readMeshFile returns no mesh and leaves its message in
            // text.
            c.make(files.root() + "/teil.dae");
            EXPECT_FALSE(readMeshFile(files.root() + "/teil.dae", text));
            EXPECT_NE(text.find("teil.dae"), std::string::npos) << text;
        }
        EXPECT_NE(text.find(c.cause), std::string::npos) << text;
        // Each of these files exists on disk, so none of them may be reported as missing.
        EXPECT_EQ(text.find("gibt es nicht"), std::string::npos) << text;
    }
}

TEST(Readers, MeshFilesBinaryAsciiAndBroken) {
    Files files;
    struct Case {
        const char* name;
        std::string content;
        std::size_t triangles;  // 0: refused
        const char* error;
    };
    // An empty error fragment matches any text, so for those cases only the file's name is
    // checked.
    const std::vector<Case> cases = {
        {"bin.stl", binaryStl(), 1, ""},
        {"ascii.stl", kAsciiStl, 2, ""},
        {"leer.stl", "", 0, "nicht lesbar"},
        {"kaputt.stl", "solid x\n facet normal 0 0 1\n  outer loop\n   vertex 0 0", 0, ""},
        {"nichts.stl", "solid leer\nendsolid leer\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto mesh = readMeshFile(files.write(c.name, c.content), error);
        // A refused file gives no mesh, and its error names the file.
        if (c.triangles == 0) {
            EXPECT_FALSE(mesh);
            EXPECT_NE(error.find(c.name), std::string::npos) << error;
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            ASSERT_TRUE(mesh) << error;
            EXPECT_EQ(mesh->triangles(), c.triangles);
            // Normals are stored one per vertex position, so the two arrays have equal length.
            EXPECT_EQ(mesh->normals.size(), mesh->positions.size());
        }
    }
    // The ASCII wedge's bounds and a face's normal, computed from its corners.
    std::string error;
    // Reads ascii.stl again, from where the loop above wrote it in the same directory.
    const auto wedge = readMeshFile(files.root() + "/ascii.stl", error);
    ASSERT_TRUE(wedge);
    // The wedge's highest corner is (1, 1, 2), and its first face points along +z.
    EXPECT_TRUE(wedge->bounds.max().isApprox(Eigen::Vector3f(1, 1, 2)));
    EXPECT_TRUE(wedge->normals[0].isApprox(Eigen::Vector3f(0, 0, 1)));
    // The directory itself is not a regular file and is refused for that cause.
    EXPECT_FALSE(readMeshFile(files.root(), error));
    EXPECT_NE(error.find("keine gewöhnliche Datei"), std::string::npos);
    // A name that was never written is reported as missing, the one cause the file cases above
    // must not give.
    EXPECT_FALSE(readMeshFile(files.root() + "/weg.stl", error));
    EXPECT_NE(error.find("gibt es nicht"), std::string::npos);
}

}  // namespace
}  // namespace kinemo::scene::test
