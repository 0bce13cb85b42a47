#pragma once

// Collision checking between the links of all robots of an assembly and its floor: which pairs
// touch or overlap, and how close the robots come to one another (clearance).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cad/scene/Scene.h"

namespace kinemo::scene {

// A link of a robot: robot is the index in Assembly::robots, or kFloor for the floor.
struct LinkId {
    static constexpr int kFloor = -1;
    int robot = kFloor;
    int link = 0;

    bool operator==(const LinkId& o) const { return robot == o.robot && link == o.link; }
    bool operator!=(const LinkId& o) const { return !(*this == o); }
    // Robots in order, the floor after them.
    bool operator<(const LinkId& o) const {
        const unsigned r = static_cast<unsigned>(robot), ro = static_cast<unsigned>(o.robot);
        return r != ro ? r < ro : link < o.link;
    }
};

// Two links that touch or overlap; a < b.
struct Contact {
    LinkId a, b;
    bool operator==(const Contact& o) const { return a == o.a && b == o.b; }
    bool operator<(const Contact& o) const { return a != o.a ? a < o.a : b < o.b; }
};

// The smallest distance between links of two different robots, and which they are.
struct Clearance {
    double distance = 0;  // metres
    LinkId a, b;
};

// Links closer than this count as touching.
constexpr double kTouching = 1e-5;  // metres

class CollisionWorld {
public:
    // Builds every link's shapes (a mesh's bounding-volume hierarchy once, however many links
    // use it) from the assembly's models; the robots stand at their bases until placed.
    explicit CollisionWorld(const Assembly& assembly);
    ~CollisionWorld();
    CollisionWorld(const CollisionWorld&) = delete;
    CollisionWorld& operator=(const CollisionWorld&) = delete;

    // Places robot's links at these frames (Kinematics' linkFrames).
    void place(std::size_t robot, const std::vector<Eigen::Isometry3d>& frames);
    // Places every robot as its cells ask.
    void placeAll(const Assembly& assembly);

    // The pairs that touch or overlap now, sorted, without the pairs that never count.
    std::vector<Contact> contacts();
    // The closest two links of different robots (pairs that never count left out); none when
    // fewer than two robots have shapes.
    std::optional<Clearance> clearance();

    // Pairs that never count: the same link, links joined by a joint (links joined by fixed
    // joints count as one), a robot's base with the floor, and pairs the document allows.
    bool ignored(LinkId a, LinkId b) const;

    // "A:unterarm", or "floor": for the journal and the document's <allow>.
    std::string key(LinkId id) const;
    // "A Unterarm" (the document's label for the link, else its name), or "Boden".
    std::string label(LinkId id) const;
    // "key key" and "label ↔ label" of a pair.
    std::string key(const Contact& c) const { return key(c.a) + " " + key(c.b); }
    std::string label(const Contact& c) const;

    std::size_t objectCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kinemo::scene
