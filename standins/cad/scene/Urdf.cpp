/*
 * Turns a URDF file into a RobotModel. The text is first screened for size, XML text faults and a
 * link with two parent joints, then urdfdom parses it while console_bridge's output is collected
 * under a process-wide lock, so that parser errors end up in problems. The parsed tree is walked
 * breadth first from the root: each link becomes a Link with visuals and collision shapes, and
 * each child's parent joint becomes a Joint, which gives the order RobotModel promises. Mesh names
 * are resolved against the model's folder or the package path and loaded through the shared
 * MeshCache. Mimic references are tied up by name only once every joint exists.
 */
#include "cad/scene/Urdf.h"

#include <console_bridge/console.h>
#include <tinyxml2.h>
#include <urdf_parser/urdf_parser.h>

#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "cad/scene/InputFiles.h"
#include "cad/scene/Packages.h"

namespace kinemo::scene {

namespace {

// urdfdom reports through console_bridge, on standard error by default; collect the messages
// instead, so the window can show them with the file they belong to.
class Collector : public console_bridge::OutputHandler {
public:
    // Only messages at error level and above are kept, joined by "; ", so that warnings stay out
    // of the problem text.
    void log(const std::string& text, console_bridge::LogLevel level, const char*, int) override {
        if (level >= console_bridge::CONSOLE_BRIDGE_LOG_ERROR) {
            if (!messages.empty()) messages += "; ";
            messages += text;
        }
    }
    std::string messages;
};

// useOutputHandler swaps a single global handler, so two parses on different threads could send
// messages into each other's collector; the lock covers the swap, the parse and the restore
// together.
std::mutex gParserMutex;  // console_bridge's handler is process-wide

// Translation first, then rotation, so a point p maps to position + R·p. Normalizing keeps a
// non-unit quaternion from scaling the frame.
Eigen::Isometry3d toIsometry(const urdf::Pose& p) {
    Eigen::Isometry3d t = Eigen::Isometry3d::Identity();
    t.translate(Eigen::Vector3d(p.position.x, p.position.y, p.position.z));
    t.rotate(
        Eigen::Quaterniond(p.rotation.w, p.rotation.x, p.rotation.y, p.rotation.z).normalized());
    return t;
}

// "/models/arm.urdf" gives "/models", and a bare "arm.urdf" gives ".".
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A mesh's file name as URDF writes it: relative to the model's folder, absolute, a file://
// address or a package://NAME/... address. Returns empty (and why) for what cannot be found on
// this machine.
std::string resolveMesh(const std::string& name, const std::string& modelFolder,
                        const std::vector<std::string>& packagePath, std::string& why) {
    std::string path = name;
    if (path.rfind("file://", 0) == 0) {
        path = path.substr(7);
    } else if (path.rfind("package://", 0) == 0) {
        const std::string rest = path.substr(10);
        const auto slash = rest.find('/');
        const std::string package = rest.substr(0, slash);
        if (package.empty() || slash == std::string::npos || slash + 1 == rest.size()) {
            why = "Die Adresse \"" + name + "\" nennt kein Paket und keine Datei darin.";
            return {};
        }
        // When the package cannot be found, the result is empty, and why carries whatever
        // findPackage wrote into it.
        const std::string folder = findPackage(package, packagePath, why);
        return folder.empty() ? std::string() : folder + "/" + rest.substr(slash + 1);
    } else if (path.find("://") != std::string::npos) {
        why = "Adressen wie \"" + name +
              "\" werden nicht aufgelöst; bitte einen Pfad relativ "
              "zum Modell, file:// oder package:// angeben.";
        return {};
    }
    if (path.empty()) {
        why = "Der Dateiname des Netzes fehlt.";
        return {};
    }
    // Relative names are joined to the model's folder, not to the working directory.
    return path.front() == '/' ? path : modelFolder + "/" + path;
}

const char* const kTwoParents =
    "Kein gültiges URDF-Modell: das Glied hängt an mehr als einem Gelenk (die Gelenke bilden "
    "einen Kreis).";

// urdfdom links the tree before it checks the rest: a link that is the child of two joints
// closes a circle, which it leaks when it then gives up. Such a model never reaches it.
std::optional<std::string> linkWithTwoParents(const std::string& text) {
    // The text is parsed a second time only to collect <child link="..."> names, and the first
    // name seen twice is returned. When the text is not XML or has no <robot>, the result is
    // nullopt, so that urdfdom reports the fault itself.
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return std::nullopt;
    const auto* robot = doc.FirstChildElement("robot");
    if (robot == nullptr) return std::nullopt;
    std::set<std::string> children;
    for (const auto* j = robot->FirstChildElement("joint"); j != nullptr;
         j = j->NextSiblingElement("joint")) {
        const auto* child = j->FirstChildElement("child");
        const char* name = child != nullptr ? child->Attribute("link") : nullptr;
        if (name != nullptr && !children.insert(name).second) return std::string(name);
    }
    return std::nullopt;
}

}  // namespace

std::shared_ptr<const RobotModel> readUrdf(const std::string& path, MeshCache& meshes,
                                           std::vector<Problem>& problems,
                                           const std::vector<std::string>& packagePath) {
    std::string text, fault;
    // The fault text completes the sentence that begins "Die Modelldatei".
    if (!readWholeFile(path, kModelMaxBytes, text, fault)) {
        problems.push_back({path, "robot", "Die Modelldatei " + fault + "."});
        return nullptr;
    }
    // urdfdom's parser recurses per element and trusts its input to be UTF-8.
    if (const auto textFault = xmlTextFault(text)) {
        problems.push_back({path, "robot", "Kein gültiges URDF-Modell: " + *textFault});
        return nullptr;
    }

    // This check must come before parseURDF, since urdfdom never returns from such a model without
    // leaking it.
    if (const auto twice = linkWithTwoParents(text)) {
        problems.push_back({path, "link \"" + *twice + "\"", kTwoParents});
        return nullptr;
    }

    urdf::ModelInterfaceSharedPtr urdf;
    std::string parserMessages;
    {
        std::lock_guard<std::mutex> lock(gParserMutex);
        Collector collector;
        // The collector is a local, so the previous handler is restored before the scope ends; a
        // later log must not reach a destroyed object.
        console_bridge::useOutputHandler(&collector);
        try {
            urdf = urdf::parseURDF(text);
        } catch (const std::exception& e) {
            // A thrown message joins the logged ones so that it appears in the problem reported
            // below.
            collector.messages += e.what();
        }
        console_bridge::restorePreviousOutputHandler();
        parserMessages = collector.messages;
    }
    // Links hold their children: a circle among them would never be freed.
    struct Untangle {
        urdf::ModelInterfaceSharedPtr model;
        // This destructor runs on every return from here on, including the failures. The
        // RobotModel copies what it needs, so emptying urdfdom's child lists takes nothing from it
        // and breaks the shared-pointer circle.
        ~Untangle() {
            if (!model) return;
            for (auto& link : model->links_) {
                link.second->child_links.clear();
                link.second->child_joints.clear();
            }
        }
    } untangle{urdf};
    // A null model or a null root both count as a failed parse; the parser's messages follow the
    // colon when there are any.
    if (!urdf || !urdf->getRoot()) {
        problems.push_back(
            {path, "robot",
             "Kein gültiges URDF-Modell" +
                 (parserMessages.empty() ? std::string(".") : ": " + parserMessages)});
        return nullptr;
    }

    auto model = std::make_shared<RobotModel>();
    model->name = urdf->getName();
    const std::string folder = folderOf(path);
    // Maps link names to their positions in model->links. addLink fills it, and the walk reads it
    // for joint ends and to spot a link reached twice.
    std::map<std::string, int> linkIndex;

    // A box, cylinder, sphere or mesh; false, reported, where a mesh cannot be read.
    auto readGeometry = [&](const urdf::Geometry& g, const std::string& element, Shape& shape,
                            std::string& file) {
        switch (g.type) {
            case urdf::Geometry::BOX: {
                const auto& d = static_cast<const urdf::Box&>(g).dim;
                shape.kind = Shape::Kind::Box;
                shape.size = {d.x, d.y, d.z};
                return true;
            }
            case urdf::Geometry::CYLINDER: {
                const auto& c = static_cast<const urdf::Cylinder&>(g);
                shape.kind = Shape::Kind::Cylinder;
                shape.size = {c.radius, c.length, 0};
                return true;
            }
            case urdf::Geometry::SPHERE:
                shape.kind = Shape::Kind::Sphere;
                shape.size = {static_cast<const urdf::Sphere&>(g).radius, 0, 0};
                return true;
            case urdf::Geometry::MESH:
                break;
        }
        const auto& m = static_cast<const urdf::Mesh&>(g);
        std::string error;
        // An unresolved name leaves file empty and resolveMesh's reason in error; otherwise a
        // failed load takes its reason from the cache.
        file = resolveMesh(m.filename, folder, packagePath, error);
        if (!file.empty()) shape.mesh = meshes.get(file, error);
        if (!shape.mesh) {
            problems.push_back({path, element + " mesh \"" + m.filename + "\"", error});
            return false;
        }
        shape.kind = Shape::Kind::Mesh;
        shape.scale = {m.scale.x, m.scale.y, m.scale.z};
        return true;
    };

    // Each readable visual yields a drawable mesh and, in parallel, its Shape. The parallel Shape
    // lets a link without collision elements collide with the exact primitives of its visuals
    // rather than with their triangles.
    auto addLink = [&](const urdf::LinkConstSharedPtr& l) {
        Link link;
        link.name = l->name;
        std::vector<Shape> visualShapes;
        for (const auto& v : l->visual_array) {
            if (!v || !v->geometry) continue;
            Shape shape;
            std::string file;
            if (!readGeometry(*v->geometry, "link \"" + l->name + "\" visual", shape, file))
                continue;
            shape.origin = toIsometry(v->origin);
            Visual visual;
            visual.origin = shape.origin;
            visual.meshFile = file;
            // A URDF material sets the colour and marks it as given; without one, a mesh's own
            // parts colour it.
            if (v->material) {
                const auto& c = v->material->color;
                visual.color = {c.r, c.g, c.b, c.a};
                visual.colorGiven = true;
            }
            switch (shape.kind) {
                case Shape::Kind::Box:
                    visual.mesh = makeBox(shape.size);
                    break;
                case Shape::Kind::Cylinder:
                    // size.x() is the radius and size.y() the length, as readGeometry stores a
                    // cylinder.
                    visual.mesh = makeCylinder(shape.size.x(), shape.size.y());
                    break;
                case Shape::Kind::Sphere:
                    visual.mesh = makeSphere(shape.size.x());
                    break;
                case Shape::Kind::Mesh:
                    visual.mesh = shape.mesh;
                    visual.scale = shape.scale;
                    break;
            }
            link.visuals.push_back(std::move(visual));
            visualShapes.push_back(std::move(shape));
        }
        for (const auto& c : l->collision_array) {
            if (!c || !c->geometry) continue;
            Shape shape;
            std::string file;
            if (!readGeometry(*c->geometry, "link \"" + l->name + "\" collision", shape, file))
                continue;
            shape.origin = toIsometry(c->origin);
            link.collisions.push_back(std::move(shape));
        }
        // Only a link with no collision elements at all borrows its visuals. One whose collision
        // elements all failed to read has no collision shapes.
        if (l->collision_array.empty()) link.collisions = std::move(visualShapes);
        // The index is taken before push_back, so it equals the position the link takes.
        linkIndex[l->name] = static_cast<int>(model->links.size());
        model->links.push_back(std::move(link));
    };

    // Breadth first from the root: every joint comes after the one that places its parent.
    std::vector<urdf::LinkConstSharedPtr> queue{urdf->getRoot()};
    // queue lists links in the order they were added, and i walks it. For example, root r with
    // children a and b, and a with child c, gives links r,a,b,c and joints r→a, r→b, a→c.
    addLink(urdf->getRoot());
    std::map<std::string, std::string> mimicOf;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const auto parent = queue[i];
        for (const auto& child : parent->child_links) {
            const auto& j = child->parent_joint;
            if (!j) continue;
            // urdfdom keeps a link that is the child of two joints: the tree has a circle,
            // which the walk would follow for ever.
            if (linkIndex.count(child->name) != 0) {
                problems.push_back({path, "link \"" + child->name + "\"", kTwoParents});
                return nullptr;
            }
            addLink(child);
            queue.push_back(child);
            Joint joint;
            joint.name = j->name;
            // The parent came out of the queue, so it has already been indexed.
            joint.parent = linkIndex[parent->name];
            joint.child = linkIndex[child->name];
            joint.origin = toIsometry(j->parent_to_joint_origin_transform);
            Eigen::Vector3d axis(j->axis.x, j->axis.y, j->axis.z);
            // A zero axis falls back to x instead of being divided by zero.
            joint.axis = axis.norm() > 0 ? axis.normalized() : Eigen::Vector3d::UnitX();
            switch (j->type) {
                case urdf::Joint::REVOLUTE:
                    joint.type = JointType::Revolute;
                    break;
                case urdf::Joint::CONTINUOUS:
                    joint.type = JointType::Continuous;
                    break;
                case urdf::Joint::PRISMATIC:
                    joint.type = JointType::Prismatic;
                    break;
                case urdf::Joint::FIXED:
                    joint.type = JointType::Fixed;
                    break;
                // Other kinds of joint are reported and kept as fixed, and the rest of the model
                // stays.
                default:
                    problems.push_back({path, "joint \"" + j->name + "\"",
                                        "Diese Gelenkart wird nicht unterstützt (nur revolute, "
                                        "continuous, prismatic und fixed); es bleibt fest."});
                    joint.type = JointType::Fixed;
            }
            // Only revolute and prismatic joints with upper > lower get limits. Equal bounds, such
            // as 0 and 0, leave the joint unlimited.
            if (j->limits && joint.type != JointType::Continuous &&
                joint.type != JointType::Fixed && j->limits->upper > j->limits->lower) {
                joint.limited = true;
                joint.lower = j->limits->lower;
                joint.upper = j->limits->upper;
            }
            if (j->mimic) {
                // The mimic target is kept by name because, in breadth-first order, it may come
                // after this joint.
                mimicOf[j->name] = j->mimic->joint_name;
                joint.multiplier = j->mimic->multiplier;
                joint.offset = j->mimic->offset;
            }
            model->joints.push_back(std::move(joint));
        }
    }
    for (auto& joint : model->joints) {
        const auto it = mimicOf.find(joint.name);
        if (it == mimicOf.end()) continue;
        // Resolved only now, when every joint has its index. A target that is missing, or the
        // joint itself, leaves the joint unlinked with multiplier 0.
        joint.mimic = model->jointIndex(it->second);
        if (joint.mimic < 0 || joint.mimic == model->jointIndex(joint.name)) {
            problems.push_back({path, "joint \"" + joint.name + "\" mimic",
                                "Das Gelenk \"" + it->second +
                                    "\", dem es folgen soll, gibt es nicht; es bleibt in Ruhe."});
            joint.mimic = -1;
            joint.multiplier = 0;
        }
    }
    return model;
}

}  // namespace kinemo::scene
