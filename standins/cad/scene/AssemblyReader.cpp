/*
 * Reads an assembly document (XML with an <assembly> root) into a LoadedDocument. The result holds
 * the floor, the robots A..F with their URDF models, bases, cell-to-joint axes and link labels,
 * and the link pairs allowed to touch. Reader::read checks the file in stages (readable, XML-like,
 * well formed, rooted in <assembly>); on the first failure it sets why and returns. Past that
 * stage, each fault becomes a problem with the file, "Zeile N, <element>" and a message, and only
 * the faulty part is left out. <allow> pairs are resolved last, once every robot is known, and the
 * MeshCache is handed to each URDF read.
 */
#include "cad/scene/AssemblyReader.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <sstream>

#include "cad/scene/InputFiles.h"
#include "cad/scene/Kinematics.h"
#include "cad/scene/Packages.h"
#include "cad/scene/Urdf.h"

namespace kinemo::scene {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Everything before the last slash, or "." when there is none. "/doc.xml" gives "", so paths
// joined with "/" still start at the root.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The test ignores case: "Zelle.XML" counts.
bool endsWithXml(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".xml";
}

// "1 2 3" as three numbers; false for anything else.
bool parseTriple(const char* text, Eigen::Vector3d& out) {
    // The classic locale reads "1.5" with a point, whatever the user's locale.
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double x, y, z;
    std::string rest;
    // A fourth token, as in "1 2 3 4", or a non-finite value rejects the whole triple.
    if (!(in >> x >> y >> z) || (in >> rest) || !std::isfinite(x) || !std::isfinite(y) ||
        !std::isfinite(z))
        return false;
    out = {x, y, z};
    return true;
}

// Copied into a std::string so that names compare with ==.
std::string nameOf(const tinyxml2::XMLElement& e) {
    return e.Name();
}

// The parser's fault in the user's language; its own texts are English.
std::string xmlErrorText(tinyxml2::XMLError error) {
    using namespace tinyxml2;
    // Any error not listed falls through to the general message.
    switch (error) {
        case XML_ERROR_EMPTY_DOCUMENT:
            return "Die Datei enthält kein Element.";
        case XML_ERROR_PARSING_ELEMENT:
            return "Ein Element ist unvollständig oder falsch geschrieben.";
        case XML_ERROR_PARSING_ATTRIBUTE:
            return "Ein Attribut ist falsch geschrieben.";
        case XML_ERROR_PARSING_TEXT:
            return "Ein Text zwischen den Elementen ist nicht lesbar.";
        case XML_ERROR_PARSING_CDATA:
            return "Ein CDATA-Abschnitt ist nicht abgeschlossen.";
        case XML_ERROR_PARSING_COMMENT:
            return "Ein Kommentar ist nicht abgeschlossen.";
        case XML_ERROR_PARSING_DECLARATION:
            return "Die XML-Deklaration ist nicht abgeschlossen.";
        case XML_ERROR_PARSING_UNKNOWN:
            return "Eine Anweisung ist nicht abgeschlossen.";
        case XML_ERROR_MISMATCHED_ELEMENT:
            return "Ein Element wird mit einem anderen Namen geschlossen, als es geöffnet wurde.";
        case XML_ELEMENT_DEPTH_EXCEEDED:
            return "Die Elemente sind zu tief verschachtelt (mehr als " +
                   std::to_string(TINYXML2_MAX_ELEMENT_DEPTH) + " Ebenen).";
        default:
            return "Die Datei ist nicht lesbar.";
    }
}

// Numbers are read the way cellNumber reads a sheet cell's text.
bool parseNumber(const char* text, double& out) {
    const auto value = cellNumber(text);
    if (!value) return false;
    out = *value;
    return true;
}

// Reads one document. An instance is used once, through read, which fills doc_.
class Reader {
public:
    Reader(const std::string& path, MeshCache& meshes) : path_(path), meshes_(meshes) {}

    LoadedDocument read();

private:
    std::string where(const tinyxml2::XMLElement& e, const std::string& what) const {
        return "Zeile " + std::to_string(e.GetLineNum()) + ", " + what;
    }
    void problem(const tinyxml2::XMLElement& e, const std::string& what,
                 const std::string& message) {
        doc_.assembly.problems.push_back({path_, where(e, what), message});
    }
    void readFloor(const tinyxml2::XMLElement& e);
    void readRobot(const tinyxml2::XMLElement& e);
    void readBase(const tinyxml2::XMLElement& e, PlacedRobot& robot, const std::string& what);
    void readAxis(const tinyxml2::XMLElement& e, PlacedRobot& robot, std::set<int>& axes,
                  std::set<int>& joints);
    void readLinkLabel(const tinyxml2::XMLElement& e, PlacedRobot& robot, const std::string& what);
    void checkAllowed();
    void readSrdf(const tinyxml2::XMLElement& e, const PlacedRobot& robot, const std::string& file);

    std::string path_;
    std::vector<std::string> packagePath_;
    // Each <allow> element with the pair it yields. The pointers point into the XMLDocument inside
    // read, and they are resolved before read returns.
    std::vector<std::pair<const tinyxml2::XMLElement*, AllowedPair>> allows_;
    MeshCache& meshes_;
    LoadedDocument doc_;
};

LoadedDocument Reader::read() {
    doc_.assembly.path = path_;
    // With no slash, rfind's npos plus one is 0, and the whole path is the name.
    const std::string name = path_.substr(path_.rfind('/') + 1);
    std::string text, fault;
    if (!readWholeFile(path_, kDocumentMaxBytes, text, fault)) {
        // fault completes the sentence that begins with the document's name.
        doc_.why = "Das Dokument \"" + name + "\" " + fault + ".";
        // Reported too: a document that cannot be read is a fault whatever it was meant to be.
        doc_.assembly.problems.push_back({path_, "", "Das Dokument " + fault + "."});
        return doc_;
    }
    const auto first = text.find_first_not_of(" \t\r\n");
    const bool looksXml = first != std::string::npos && text[first] == '<';
    // A file that neither starts with '<' nor is named .xml is not taken for an assembly. Such a
    // file, for example a plain notes.txt, gets a why but no problem.
    if (!looksXml && !endsWithXml(path_)) {
        doc_.why = "\"" + name + "\" ist kein Baugruppen-Dokument (XML mit <assembly>); " +
                   "es gibt keine Szene zu zeigen.";
        return doc_;
    }
    // Faults at the text level are caught before tinyxml2 parses the text.
    if (const auto textFault = xmlTextFault(text)) {
        doc_.why = "\"" + name + "\" ist kein gültiges XML: " + *textFault;
        doc_.assembly.problems.push_back({path_, "", "Kein gültiges XML: " + *textFault});
        return doc_;
    }

    tinyxml2::XMLDocument xml;
    xml.Parse(text.data(), text.size());
    if (xml.Error()) {
        // Without a known line number, the message has no "Zeile" part.
        const std::string row =
            xml.ErrorLineNum() > 0 ? "Zeile " + std::to_string(xml.ErrorLineNum()) : std::string();
        const std::string cause = xmlErrorText(xml.ErrorID());
        doc_.why = "\"" + name + "\" ist kein gültiges XML (" + (row.empty() ? "" : row + ": ") +
                   cause + ").";
        // Meant as an assembly, since it is XML by name or content: a fault to report.
        doc_.assembly.problems.push_back({path_, row, "Kein gültiges XML: " + cause});
        return doc_;
    }
    const tinyxml2::XMLElement* root = xml.RootElement();
    if (root == nullptr || nameOf(*root) != "assembly") {
        doc_.why = "\"" + name + "\" ist kein Baugruppen-Dokument: das äußerste Element heißt \"" +
                   (root ? nameOf(*root) : std::string()) + "\", nicht \"assembly\".";
        doc_.assembly.problems.push_back({path_, "Zeile 1", doc_.why});
        return doc_;
    }
    doc_.isAssembly = true;
    const char* packages = root->Attribute("packages");
    // The package search path is fixed before any robot's model is read.
    packagePath_ = packageSearchPath(packages ? packages : "", folderOf(path_));
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e;
         e = e->NextSiblingElement()) {
        if (nameOf(*e) == "robot") {
            readRobot(*e);
        } else if (nameOf(*e) == "floor") {
            readFloor(*e);
        } else if (nameOf(*e) == "allow") {
            // Only remembered here, because a pair may name a robot that comes after it.
            allows_.push_back({e, {}});
        } else {
            // Unknown elements are reported and skipped, and reading goes on.
            problem(*e, "<" + nameOf(*e) + ">",
                    "Unbekanntes Element; erwartet werden <robot>, <floor> und <allow>.");
        }
    }
    checkAllowed();  // after the robots, which may come later in the document
    return doc_;
}

void Reader::readFloor(const tinyxml2::XMLElement& e) {
    Floor floor;
    for (const auto& [attribute, target] :
         {std::pair{"size", &floor.size}, std::pair{"spacing", &floor.spacing}}) {
        const char* text = e.Attribute(attribute);
        if (text == nullptr) continue;
        double value = 0;
        // Each attribute is checked on its own: a bad one keeps its default, while the other can
        // still apply. Accepted values lie above 0 and at most 1000 metres.
        if (!parseNumber(text, value) || value <= 0 || value > 1000) {
            problem(e, std::string("<floor ") + attribute + ">",
                    std::string("\"") + text + "\" ist keine Länge in Metern (größer als 0).");
            continue;
        }
        *target = value;
    }
    // The floor has at most 400 grid spacings across. A size of 100 with spacing 0.1 would give
    // 1000, so the spacing becomes 0.25.
    if (floor.size / floor.spacing > 400) floor.spacing = floor.size / 400;  // keep it drawable
    doc_.assembly.floor = floor;
}

void Reader::readRobot(const tinyxml2::XMLElement& e) {
    const char* letterText = e.Attribute("letter");
    const std::string letter = letterText ? letterText : "";
    // A missing, empty, lower-case or longer letter drops the robot and records a problem.
    if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'F') {
        problem(e, "<robot>",
                "Das Attribut letter muss einer der Buchstaben A bis F sein, nicht \"" + letter +
                    "\"; der Roboter fehlt in der Szene.");
        return;
    }
    const std::string what = "<robot letter=\"" + letter + "\">";
    // The first robot with a letter wins; later ones with the same letter are dropped.
    if (doc_.assembly.robot(letter[0]) != nullptr) {
        problem(e, what, "Den Roboter " + letter + " gibt es schon; dieser fehlt in der Szene.");
        return;
    }
    PlacedRobot robot;
    robot.letter = letter[0];
    if (const char* name = e.Attribute("name")) robot.name = name;
    const char* model = e.Attribute("model");
    // A robot without a model is still added, with its base and labels, but its axes are then
    // dropped.
    if (model == nullptr || *model == '\0') {
        problem(e, what, "Das Attribut model (die URDF-Datei) fehlt.");
    } else {
        // A relative model path is taken from the document's folder.
        robot.modelPath = model[0] == '/' ? std::string(model) : folderOf(path_) + "/" + model;
        robot.model = readUrdf(robot.modelPath, meshes_, doc_.assembly.problems, packagePath_);
        // The SRDF is read only once the model has loaded, since its pairs are checked against the
        // model's links.
        if (const char* srdf = e.Attribute("srdf"); srdf && robot.model) readSrdf(e, robot, srdf);
    }
    std::set<int> axes, joints;
    bool hadBase = false;
    for (const tinyxml2::XMLElement* c = e.FirstChildElement(); c; c = c->NextSiblingElement()) {
        // Only the first <base> is read; a second falls through to the unknown-or-duplicate
        // problem.
        if (nameOf(*c) == "base" && !hadBase) {
            hadBase = true;
            readBase(*c, robot, what);
        } else if (nameOf(*c) == "axis") {
            readAxis(*c, robot, axes, joints);
        } else if (nameOf(*c) == "link") {
            readLinkLabel(*c, robot, what);
        } else {
            problem(*c, what + " <" + nameOf(*c) + ">",
                    "Unbekanntes oder doppeltes Element; erwartet werden ein <base>, bis zu "
                    "zehn <axis> und <link>.");
        }
    }
    // Added whatever its faults, so its letter counts as taken.
    doc_.assembly.robots.push_back(std::move(robot));
}

void Reader::readBase(const tinyxml2::XMLElement& e, PlacedRobot& robot, const std::string& what) {
    Eigen::Vector3d xyz = Eigen::Vector3d::Zero(), rpy = Eigen::Vector3d::Zero();
    // A bad triple is reported and reset to zero, so the robot stands at the origin or is left
    // unrotated.
    if (const char* t = e.Attribute("xyz"); t && !parseTriple(t, xyz)) {
        problem(e, what + " <base xyz>",
                std::string("\"") + t +
                    "\" sind nicht drei Zahlen (Meter); der Roboter steht im "
                    "Ursprung.");
        xyz.setZero();
    }
    if (const char* t = e.Attribute("rpy"); t && !parseTriple(t, rpy)) {
        problem(e, what + " <base rpy>",
                std::string("\"") + t +
                    "\" sind nicht drei Zahlen (Grad); der Roboter ist nicht "
                    "gedreht.");
        rpy.setZero();
    }
    // Converts the angles from degrees to radians.
    rpy *= kPi / 180.0;
    // Fixed-axis roll, pitch and yaw: the rotation about x applies first, then y, then z, then the
    // translation. For example, "0 0 90" turns the robot a quarter turn about z.
    robot.base = Eigen::Translation3d(xyz) * Eigen::AngleAxisd(rpy.z(), Eigen::Vector3d::UnitZ()) *
                 Eigen::AngleAxisd(rpy.y(), Eigen::Vector3d::UnitY()) *
                 Eigen::AngleAxisd(rpy.x(), Eigen::Vector3d::UnitX());
}

void Reader::readAxis(const tinyxml2::XMLElement& e, PlacedRobot& robot, std::set<int>& axes,
                      std::set<int>& joints) {
    const char* cellText = e.Attribute("cell");
    const std::string cell = cellText ? cellText : "";
    const std::string what = "<axis cell=\"" + cell + "\">";
    int row = 0;
    // The cell must be the robot's own letter followed by one or two digits: "B7" gives row 7 and
    // "B10" gives row 10. For robot B, "B07", "C7" and "B" are rejected, as is any row beyond
    // kAxesPerRobot.
    bool cellOk = cell.size() >= 2 && cell.size() <= 3 && cell[0] == robot.letter;
    for (std::size_t i = 1; cellOk && i < cell.size(); ++i) {
        cellOk = std::isdigit(static_cast<unsigned char>(cell[i])) && !(i == 1 && cell[i] == '0');
        row = row * 10 + (cell[i] - '0');
    }
    if (!cellOk || row < 1 || row > kAxesPerRobot) {
        problem(e, what,
                std::string("Die Zelle muss eine von ") + robot.letter + "1 bis " + robot.letter +
                    "10 sein; die Achse fehlt.");
        return;
    }
    // Each row may be mapped only once per robot; a second use is dropped.
    if (!axes.insert(row).second) {
        problem(e, what,
                "Die Zelle " + cell + " ist schon einem Gelenk zugeordnet; diese Zuordnung fehlt.");
        return;
    }
    AxisMapping axis;
    axis.axis = row;
    // scale and offset keep their defaults when absent; either one that is not a number drops the
    // axis.
    for (const auto& [attribute, target] :
         {std::pair{"scale", &axis.scale}, std::pair{"offset", &axis.offset}}) {
        const char* text = e.Attribute(attribute);
        if (text != nullptr && !parseNumber(text, *target)) {
            problem(e, what,
                    std::string("Das Attribut ") + attribute + "=\"" + text +
                        "\" ist keine Zahl; die Achse fehlt.");
            return;
        }
    }
    const char* jointText = e.Attribute("joint");
    const std::string jointName = jointText ? jointText : "";
    if (!robot.model) return;  // reported with the model
    // Negative when the model has no such joint.
    axis.joint = robot.model->jointIndex(jointName);
    if (axis.joint < 0) {
        problem(e, what,
                "Das Gelenk \"" + jointName + "\" gibt es im Modell \"" + robot.modelPath +
                    "\" nicht; die Zelle bewegt nichts.");
        return;
    }
    const Joint& joint = robot.model->joints[static_cast<std::size_t>(axis.joint)];
    if (joint.type == JointType::Fixed) {
        problem(e, what, "Das Gelenk \"" + jointName + "\" ist fest; die Zelle bewegt nichts.");
        return;
    }
    if (joint.mimic >= 0) {
        problem(e, what,
                "Das Gelenk \"" + jointName +
                    "\" folgt einem anderen (mimic); die Zelle bewegt nichts.");
        return;
    }
    // Each joint takes only one cell; a second mapping to the same joint is dropped.
    if (!joints.insert(axis.joint).second) {
        problem(e, what,
                "Das Gelenk \"" + jointName +
                    "\" folgt schon einer anderen Zelle; diese Zuordnung fehlt.");
        return;
    }
    const bool linear = joint.type == JointType::Prismatic;
    // The default unit is millimetres for a prismatic joint and degrees otherwise.
    axis.unit = linear ? Unit::Millimetre : Unit::Degree;
    if (const char* unit = e.Attribute("unit")) {
        const std::string u = unit;
        // The unit must match the joint's kind: for example, "m" on a revolute joint drops the
        // axis.
        const bool fits = linear ? (u == "mm" || u == "m") : (u == "deg" || u == "rad");
        if (!fits) {
            problem(e, what,
                    "Die Einheit \"" + u + "\" passt nicht zum Gelenk \"" + jointName + "\" (" +
                        (linear ? "mm oder m" : "deg oder rad") + "); die Achse fehlt.");
            return;
        }
        axis.unit = u == "mm"    ? Unit::Millimetre
                    : u == "m"   ? Unit::Metre
                    : u == "deg" ? Unit::Degree
                                 : Unit::Radian;
    }
    // Only an axis that passed every check is stored.
    robot.axes.push_back(axis);
}

// <link name="unterarm" label="Unterarm"/>: the name the window shows for a link.
void Reader::readLinkLabel(const tinyxml2::XMLElement& e, PlacedRobot& robot,
                           const std::string& what) {
    const char* name = e.Attribute("name");
    const char* label = e.Attribute("label");
    const std::string element = what + " <link name=\"" + (name ? name : "") + "\">";
    // Both attributes are required, and the label may not be empty.
    if (name == nullptr || label == nullptr || *label == '\0') {
        problem(e, element, "<link> braucht die Attribute name und label.");
        return;
    }
    // The name is checked against the model's links only when the model loaded; otherwise the
    // label is kept unchecked.
    if (robot.model && std::none_of(robot.model->links.begin(), robot.model->links.end(),
                                    [&](const Link& l) { return l.name == name; })) {
        problem(e, element,
                std::string("Das Glied \"") + name + "\" gibt es im Modell \"" + robot.modelPath +
                    "\" nicht.");
        return;
    }
    // A later label for the same link replaces the earlier one.
    robot.linkLabels[name] = label;
}

// The robot's semantic description: its <disable_collisions link1= link2=/> pairs are allowed
// like the document's own <allow>.
void Reader::readSrdf(const tinyxml2::XMLElement& e, const PlacedRobot& robot,
                      const std::string& file) {
    // A relative path is taken from the document's folder, like the model's.
    const std::string path = file.front() == '/' ? file : folderOf(path_) + "/" + file;
    const std::string what = std::string("<robot letter=\"") + robot.letter + "\" srdf>";
    // Through the same checks as a model: a FIFO would block the read, a huge file fill memory.
    std::string text, fault;
    tinyxml2::XMLDocument xml;
    // Any failure (unreadable file, bad text, bad XML, or a root other than <robot>) drops every
    // pair of the file and records one problem.
    if (!readWholeFile(path, kModelMaxBytes, text, fault) || xmlTextFault(text) ||
        xml.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS ||
        xml.RootElement() == nullptr || nameOf(*xml.RootElement()) != "robot") {
        problem(
            e, what,
            "Die semantische Beschreibung \"" + path +
                "\" fehlt oder ist kein SRDF (XML mit <robot>); keine Paare werden ausgenommen.");
        return;
    }
    // True only for a named link that is present in the robot's model.
    auto known = [&](const char* link) {
        return link != nullptr && std::any_of(robot.model->links.begin(), robot.model->links.end(),
                                              [&](const Link& l) { return l.name == link; });
    };
    for (const tinyxml2::XMLElement* d = xml.RootElement()->FirstChildElement("disable_collisions");
         d; d = d->NextSiblingElement("disable_collisions")) {
        const char* a = d->Attribute("link1");
        const char* b = d->Attribute("link2");
        // A pair naming an unknown link is reported against the SRDF file and skipped, so that
        // pair stays checked.
        if (!known(a) || !known(b)) {
            doc_.assembly.problems.push_back(
                {path, "Zeile " + std::to_string(d->GetLineNum()) + ", <disable_collisions>",
                 std::string("Das Paar \"") + (a ? a : "") + "\" / \"" + (b ? b : "") +
                     "\" nennt ein Glied, das es im Modell \"" + robot.modelPath +
                     "\" nicht gibt; es wird geprüft."});
            continue;
        }
        // SRDF pairs lie within one robot, so both sides carry its letter.
        doc_.assembly.allowed.push_back({robot.letter, robot.letter, a, b});
    }
}

// <allow a="A:unterarm" b="D:teller"/>, or a="A" for every link of A: a pair that may touch.
void Reader::checkAllowed() {
    for (auto& allow : allows_) {
        // Named, not bound: C++17 lets no lambda capture a structured binding (clang says so).
        const tinyxml2::XMLElement* e = allow.first;
        auto& pair = allow.second;
        std::string fault;
        // Reads one side of the pair into letter and link. fault keeps only the first message for
        // the pair.
        auto side = [&](const char* attribute, char& letter, std::string& link) {
            const char* text = e->Attribute(attribute);
            const std::string value = text ? text : "";
            const PlacedRobot* robot = value.empty() ? nullptr : doc_.assembly.robot(value[0]);
            // The value must start with the letter of a robot in the assembly, followed by nothing
            // or by ':'.
            if (robot == nullptr || (value.size() > 1 && value[1] != ':')) {
                if (fault.empty())
                    fault = std::string("Das Attribut ") + attribute + "=\"" + value +
                            "\" nennt keinen Roboter der Baugruppe (erwartet: \"A:glied\" oder "
                            "\"A\").";
                return;
            }
            letter = value[0];
            // "D:teller" gives D and "teller". "A" or "A:" leaves the link empty, which stands for
            // every link of A.
            link = value.size() > 2 ? value.substr(2) : std::string();
            // The link name is checked only when the robot's model loaded.
            if (!link.empty() && robot->model &&
                std::none_of(robot->model->links.begin(), robot->model->links.end(),
                             [&](const Link& l) { return l.name == link; }) &&
                fault.empty())
                fault = "Das Glied \"" + link + "\" gibt es im Modell \"" + robot->modelPath +
                        "\" nicht.";
        };
        side("a", pair.letterA, pair.linkA);
        side("b", pair.letterB, pair.linkB);
        // A faulty pair is reported and not added.
        if (!fault.empty()) {
            problem(*e, "<allow>", fault + " Das Paar wird weiter geprüft.");
            continue;
        }
        doc_.assembly.allowed.push_back(pair);
    }
}

}  // namespace

LoadedDocument readAssembly(const std::string& path, MeshCache& meshes) {
    // Uses the caller's cache, which outlives this read.
    return Reader(path, meshes).read();
}

LoadedDocument readAssembly(const std::string& path) {
    // The cache lives only for this one call.
    MeshCache meshes;
    return readAssembly(path, meshes);
}

}  // namespace kinemo::scene
