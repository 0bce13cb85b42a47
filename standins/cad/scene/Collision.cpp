/*
 * Keeps one FCL collision object for each collision shape of every robot link, plus a floor plate,
 * all registered once in a dynamic AABB tree. Each object's user data is its index in objects, and
 * the broad-phase callbacks use that index to find the object's LinkId. place and placeAll move a
 * robot's objects to its link frames and mark the tree stale; contacts and clearance refresh the
 * tree only then, and pass every candidate pair through ignored before the narrow phase.
 * Fixed-joint chains are folded into bodies, so links that cannot move apart, or that are joined
 * by one joint, are not reported.
 */
#include "cad/scene/Collision.h"

#include <fcl/broadphase/broadphase_dynamic_AABB_tree.h>
#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/geometry/shape/box.h>
#include <fcl/geometry/shape/cylinder.h>
#include <fcl/geometry/shape/sphere.h>
#include <fcl/narrowphase/collision.h>
#include <fcl/narrowphase/distance.h>

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <tuple>

#include "cad/scene/Kinematics.h"

namespace kinemo::scene {

namespace {

using Bvh = fcl::BVHModel<fcl::OBBRSSd>;

// Links joined by fixed joints move as one body: each link's body, the root's being 0.
std::vector<int> bodies(const RobotModel& model) {
    // body[i] starts as i, and a fixed joint's child takes its parent's body. For example, links
    // 0,1,2 with joint 0-1 fixed and joint 1-2 revolute give bodies 0,0,2.
    std::vector<int> body(model.links.size());
    std::iota(body.begin(), body.end(), 0);
    // Joints come parent first, so one pass carries the body down each fixed chain.
    for (const auto& j : model.joints)
        if (j.type == JointType::Fixed)
            body[static_cast<std::size_t>(j.child)] = body[static_cast<std::size_t>(j.parent)];
    return body;
}

}  // namespace

// objects holds the shapes of all robots, robot by robot, then the floor as its last entry.
struct CollisionWorld::Impl {
    struct Object {
        LinkId id;
        Eigen::Isometry3d origin;  // in the link's frame
        std::unique_ptr<fcl::CollisionObjectd> object;
    };
    struct Robot {
        char letter = 'A';
        const RobotModel* model = nullptr;
        std::map<std::string, std::string> labels;
        std::vector<int> body;
        std::set<std::pair<int, int>> joinedBodies;  // (smaller, larger)
        // Indices into objects, one list per link; a link whose shapes built no geometry has an
        // empty list.
        std::vector<std::vector<std::size_t>> objectsOfLink;
    };

    std::vector<Robot> robots;
    std::vector<Object> objects;
    std::vector<AllowedPair> allowed;
    // Built hierarchies keyed by mesh address and per-axis scale, so a mesh used by several links
    // at the same scale is built once.
    std::map<std::tuple<const TriangleMesh*, double, double, double>, std::shared_ptr<Bvh>> bvhs;
    fcl::DynamicAABBTreeCollisionManagerd manager;
    // Starts true, so the first query refreshes the tree after the constructor's placement.
    bool moved = true;

    // Box takes the three side lengths, cylinder radius then length, and sphere a radius. A mesh
    // shape with no mesh or no positions gives null, and its link gets no object for it.
    std::shared_ptr<fcl::CollisionGeometryd> geometry(const Shape& s) {
        switch (s.kind) {
            case Shape::Kind::Box:
                return std::make_shared<fcl::Boxd>(s.size.x(), s.size.y(), s.size.z());
            case Shape::Kind::Cylinder:
                return std::make_shared<fcl::Cylinderd>(s.size.x(), s.size.y());
            case Shape::Kind::Sphere:
                return std::make_shared<fcl::Sphered>(s.size.x());
            case Shape::Kind::Mesh:
                break;
        }
        if (!s.mesh || s.mesh->positions.empty()) return nullptr;
        auto& bvh = bvhs[{s.mesh.get(), s.scale.x(), s.scale.y(), s.scale.z()}];
        if (!bvh) {
            std::vector<fcl::Vector3d> points;
            points.reserve(s.mesh->positions.size());
            for (const auto& p : s.mesh->positions)
                points.emplace_back(p.cast<double>().cwiseProduct(s.scale));
            std::vector<fcl::Triangle> triangles;
            triangles.reserve(points.size() / 3);
            // Positions are read as separate triangles of three consecutive vertices. For example,
            // 7 positions give (0,1,2) and (3,4,5), and the seventh vertex is in no triangle.
            for (std::size_t i = 0; i + 2 < points.size(); i += 3)
                triangles.emplace_back(i, i + 1, i + 2);
            bvh = std::make_shared<Bvh>();
            bvh->beginModel(static_cast<int>(triangles.size()), static_cast<int>(points.size()));
            bvh->addSubModel(points, triangles);
            bvh->endModel();
        }
        return bvh;
    }

    // An empty link name in the pair stands for any link of the robot with that letter. Both
    // orders are tried, and the floor matches nothing.
    bool matches(const AllowedPair& p, LinkId a, LinkId b) const {
        auto is = [&](char letter, const std::string& link, LinkId id) {
            if (id.robot == LinkId::kFloor) return false;
            const Robot& r = robots[static_cast<std::size_t>(id.robot)];
            return r.letter == letter &&
                   (link.empty() || r.model->links[static_cast<std::size_t>(id.link)].name == link);
        };
        return (is(p.letterA, p.linkA, a) && is(p.letterB, p.linkB, b)) ||
               (is(p.letterA, p.linkA, b) && is(p.letterB, p.linkB, a));
    }

    void update() {
        // The tree's bounding volumes are rebuilt only after a place; repeated queries on an
        // unchanged scene skip it.
        if (!moved) return;
        manager.update();
        moved = false;
    }
};

CollisionWorld::CollisionWorld(const Assembly& assembly) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.allowed = assembly.allowed;
    d.robots.resize(assembly.robots.size());
    for (std::size_t r = 0; r < assembly.robots.size(); ++r) {
        const PlacedRobot& placed = assembly.robots[r];
        Impl::Robot& robot = d.robots[r];
        robot.letter = placed.letter;
        robot.model = placed.model.get();
        robot.labels = placed.linkLabels;
        // A robot without a model keeps empty body and objectsOfLink, so place and ignored have
        // nothing to look up for it.
        if (!robot.model) continue;
        robot.body = bodies(*robot.model);
        // Fixed joints add a (b,b) entry, which changes nothing, since links of one body are
        // ignored anyway.
        for (const auto& j : robot.model->joints) {
            const int a = robot.body[static_cast<std::size_t>(j.parent)];
            const int b = robot.body[static_cast<std::size_t>(j.child)];
            robot.joinedBodies.insert({std::min(a, b), std::max(a, b)});
        }
        robot.objectsOfLink.resize(robot.model->links.size());
        for (std::size_t l = 0; l < robot.model->links.size(); ++l) {
            for (const Shape& shape : robot.model->links[l].collisions) {
                auto geometry = d.geometry(shape);
                if (!geometry) continue;
                // The index is taken before the push, so it is the new object's slot.
                robot.objectsOfLink[l].push_back(d.objects.size());
                d.objects.push_back({LinkId{static_cast<int>(r), static_cast<int>(l)}, shape.origin,
                                     std::make_unique<fcl::CollisionObjectd>(geometry)});
            }
        }
    }
    // The floor: a plate whose top is the plane z = 0.
    const double size = assembly.floor.size;
    // 0.02 thick and centred 0.01 below zero. Its pose is set once here, because no robot's
    // objectsOfLink refers to it.
    auto floor =
        std::make_unique<fcl::CollisionObjectd>(std::make_shared<fcl::Boxd>(size, size, 0.02));
    Eigen::Isometry3d below = Eigen::Isometry3d::Identity();
    below.translation().z() = -0.01;
    // A default LinkId is the floor.
    d.objects.push_back({LinkId{}, below, std::move(floor)});

    std::vector<fcl::CollisionObjectd*> all;
    for (std::size_t i = 0; i < d.objects.size(); ++i) {
        auto& o = d.objects[i];
        // The index stored here is what idOf reads back. contacts and clearance build ids in this
        // same order.
        o.object->setUserData(reinterpret_cast<void*>(i));
        o.object->setTransform(o.origin);
        o.object->computeAABB();
        all.push_back(o.object.get());
    }
    // Objects must be registered and the tree set up before placeAll moves them and marks the tree
    // stale.
    d.manager.registerObjects(all);
    d.manager.setup();
    placeAll(assembly);
}

CollisionWorld::~CollisionWorld() = default;

std::size_t CollisionWorld::objectCount() const {
    return impl_->objects.size();
}

void CollisionWorld::place(std::size_t robot, const std::vector<Eigen::Isometry3d>& frames) {
    Impl& d = *impl_;
    if (robot >= d.robots.size()) return;
    const auto& links = d.robots[robot].objectsOfLink;
    // Extra frames are ignored. With too few frames, the remaining links keep their previous
    // poses.
    for (std::size_t l = 0; l < links.size() && l < frames.size(); ++l) {
        for (std::size_t i : links[l]) {
            auto& o = d.objects[i];
            // A shape's origin is given in its link's frame, so the world pose is the link frame
            // followed by that origin.
            o.object->setTransform(frames[l] * o.origin);
            o.object->computeAABB();
        }
    }
    d.moved = true;
}

void CollisionWorld::placeAll(const Assembly& assembly) {
    for (std::size_t r = 0; r < assembly.robots.size(); ++r) {
        const auto& robot = assembly.robots[r];
        // Robots without a model are skipped; the others are placed at their base with the joint
        // values their cells give.
        if (robot.model) place(r, linkFrames(*robot.model, robot.base, jointValues(robot)));
    }
}

bool CollisionWorld::ignored(LinkId a, LinkId b) const {
    const Impl& d = *impl_;
    if (a == b) return true;
    // Floor with floor is ignored. Floor with a link is ignored only when that link is on body 0,
    // i.e. fixed to the root.
    if (a.robot == LinkId::kFloor || b.robot == LinkId::kFloor) {
        const LinkId link = a.robot == LinkId::kFloor ? b : a;
        if (link.robot == LinkId::kFloor) return true;
        // A robot stands on the floor with its base.
        const auto& robot = d.robots[static_cast<std::size_t>(link.robot)];
        return robot.body[static_cast<std::size_t>(link.link)] == 0;
    }
    if (a.robot == b.robot) {
        const auto& robot = d.robots[static_cast<std::size_t>(a.robot)];
        const int ba = robot.body[static_cast<std::size_t>(a.link)];
        const int bb = robot.body[static_cast<std::size_t>(b.link)];
        // The same body, or two bodies joined directly by any joint, on one robot.
        if (ba == bb || robot.joinedBodies.count({std::min(ba, bb), std::max(ba, bb)})) return true;
    }
    // Otherwise only a pair that the document allows is ignored.
    return std::any_of(d.allowed.begin(), d.allowed.end(),
                       [&](const AllowedPair& p) { return d.matches(p, a, b); });
}

namespace {

struct ContactSearch {
    const CollisionWorld* world;
    const std::vector<LinkId>* ids;
    std::set<Contact> found;
};

LinkId idOf(const fcl::CollisionObjectd* o, const std::vector<LinkId>& ids) {
    // The user data holds an index, not a pointer, and is cast back to one.
    return ids[reinterpret_cast<std::size_t>(o->getUserData())];
}

bool onCandidate(fcl::CollisionObjectd* o1, fcl::CollisionObjectd* o2, void* data) {
    auto& search = *static_cast<ContactSearch*>(data);
    LinkId a = idOf(o1, *search.ids), b = idOf(o2, *search.ids);
    // After the swap a < b. Since LinkId compares robot as unsigned, the floor is always b.
    if (b < a) std::swap(a, b);
    // A link pair can meet through several shape pairs; found keeps each link pair only once and
    // avoids repeated narrow-phase calls.
    if (search.found.count({a, b}) || search.world->ignored(a, b)) return false;
    fcl::CollisionRequestd request;
    fcl::CollisionResultd result;
    bool touch = fcl::collide(o1, o2, request, result) > 0;
    if (!touch) {
        // Faces that just meet are no overlap to the narrow phase, but they touch.
        fcl::DistanceRequestd near;
        fcl::DistanceResultd distance;
        touch = fcl::distance(o1, o2, near, distance) <= kTouching;
    }
    if (touch) search.found.insert({a, b});
    // Returning false lets the broad phase go on to every candidate.
    return false;
}

struct ClearanceSearch {
    const CollisionWorld* world;
    const std::vector<LinkId>* ids;
    std::optional<Clearance> best;
};

bool onDistance(fcl::CollisionObjectd* o1, fcl::CollisionObjectd* o2, void* data, double& dist) {
    auto& search = *static_cast<ClearanceSearch*>(data);
    LinkId a = idOf(o1, *search.ids), b = idOf(o2, *search.ids);
    if (b < a) std::swap(a, b);
    // Clearance is only between different robots, so floor pairs and pairs within one robot are
    // left out here.
    if (a.robot == LinkId::kFloor || b.robot == LinkId::kFloor || a.robot == b.robot ||
        search.world->ignored(a, b))
        return false;
    fcl::DistanceRequestd request;
    fcl::DistanceResultd result;
    // Overlapping shapes count as distance 0.
    const double d = std::max(0.0, fcl::distance(o1, o2, request, result));
    if (!search.best || d < search.best->distance) {
        search.best = Clearance{d, a, b};
        // Lowering dist lets the broad phase skip pairs whose bounding volumes are already farther
        // than the best found.
        dist = d;
    }
    // Returning true stops the search, since nothing can beat zero.
    return d <= 0;  // nothing comes closer than touching
}

}  // namespace

std::vector<Contact> CollisionWorld::contacts() {
    Impl& d = *impl_;
    d.update();
    // ids[i] is the LinkId of objects[i], the index the callbacks read from user data.
    std::vector<LinkId> ids;
    ids.reserve(d.objects.size());
    for (const auto& o : d.objects) ids.push_back(o.id);
    ContactSearch search{this, &ids, {}};
    d.manager.collide(&search, onCandidate);
    // The set is ordered by Contact's operator<, so the vector comes out sorted and without
    // duplicates.
    return {search.found.begin(), search.found.end()};
}

std::optional<Clearance> CollisionWorld::clearance() {
    Impl& d = *impl_;
    d.update();
    std::vector<LinkId> ids;
    ids.reserve(d.objects.size());
    for (const auto& o : d.objects) ids.push_back(o.id);
    ClearanceSearch search{this, &ids, std::nullopt};
    d.manager.distance(&search, onDistance);
    // Empty when no pair passed the filter, e.g. with a single robot.
    return search.best;
}

std::string CollisionWorld::key(LinkId id) const {
    if (id.robot == LinkId::kFloor) return "floor";
    const auto& robot = impl_->robots[static_cast<std::size_t>(id.robot)];
    // The letter, a colon, then the link's name from the model.
    return std::string(1, robot.letter) + ":" +
           robot.model->links[static_cast<std::size_t>(id.link)].name;
}

std::string CollisionWorld::label(LinkId id) const {
    if (id.robot == LinkId::kFloor) return "Boden";
    const auto& robot = impl_->robots[static_cast<std::size_t>(id.robot)];
    const std::string& name = robot.model->links[static_cast<std::size_t>(id.link)].name;
    const auto it = robot.labels.find(name);
    // The document's label is looked up by the link's name; without one, the name itself is used.
    return std::string(1, robot.letter) + " " + (it != robot.labels.end() ? it->second : name);
}

std::string CollisionWorld::label(const Contact& c) const {
    return label(c.a) + " \u2194 " + label(c.b);
}

}  // namespace kinemo::scene
