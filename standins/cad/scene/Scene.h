#pragma once

// The CAD stand-in's scene, without Qt: the robots an assembly document places, their URDF
// models as links and joints, and the triangle meshes their visuals draw.

#include <Eigen/Geometry>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kinemo::scene {

struct Color {
    float r = 0.7f, g = 0.7f, b = 0.7f, a = 1.0f;
};

// A triangle soup: three vertices per triangle, each with its own normal, so that flat faces
// keep sharp edges. Positions in metres, in the mesh's own frame.
struct TriangleMesh {
    std::vector<Eigen::Vector3f> positions;
    std::vector<Eigen::Vector3f> normals;
    Eigen::AlignedBox3f bounds;
    // Runs of vertices with the colour the file's own materials give them (COLLADA and the
    // like); empty for a file without materials (STL) and for the primitives.
    struct Part {
        std::size_t first = 0, count = 0;  // vertices
        Color color;
    };
    std::vector<Part> parts;

    std::size_t triangles() const { return positions.size() / 3; }
};

struct Visual {
    std::shared_ptr<const TriangleMesh> mesh;
    Eigen::Isometry3d origin = Eigen::Isometry3d::Identity();  // in its link's frame
    Eigen::Vector3d scale = Eigen::Vector3d::Ones();
    Color color;
    bool colorGiven = false;  // by the URDF; otherwise a mesh's own materials colour it
    std::string meshFile;     // the file the mesh came from; empty for a box, cylinder or sphere
};

// What a link collides with, placed in the link's frame: a primitive, kept as such so that the
// checks stay exact, or a triangle mesh.
struct Shape {
    enum class Kind { Box, Cylinder, Sphere, Mesh };
    Kind kind = Kind::Box;
    // Box: the edges; cylinder (along z, centred): radius, length; sphere: radius.
    Eigen::Vector3d size = Eigen::Vector3d::Zero();
    std::shared_ptr<const TriangleMesh> mesh;
    Eigen::Vector3d scale = Eigen::Vector3d::Ones();  // of the mesh
    Eigen::Isometry3d origin = Eigen::Isometry3d::Identity();
};

struct Link {
    std::string name;
    std::vector<Visual> visuals;
    // From the URDF's <collision> elements, or the visuals' geometry where it has none.
    std::vector<Shape> collisions;
};

enum class JointType { Fixed, Revolute, Continuous, Prismatic };

struct Joint {
    std::string name;
    JointType type = JointType::Fixed;
    int parent = 0;  // link indices
    int child = 0;
    Eigen::Isometry3d origin = Eigen::Isometry3d::Identity();  // child frame in parent frame
    Eigen::Vector3d axis = Eigen::Vector3d::UnitX();           // unit length
    bool limited = false;
    double lower = 0, upper = 0;  // radians or metres
    // Follows another joint: value = multiplier * that joint's value + offset.
    int mimic = -1;
    double multiplier = 1, offset = 0;
};

// A robot model as read from its URDF: the root link is links[0], and joints are ordered so
// that a joint's parent link is placed by an earlier joint (or is the root).
struct RobotModel {
    std::string name;
    std::vector<Link> links;
    std::vector<Joint> joints;

    int jointIndex(const std::string& name) const;
};

// How a cell's number becomes a joint value: value = cell * scale + offset, in degrees for a
// revolute joint and millimetres for a prismatic one (or in radians and metres).
enum class Unit { Degree, Millimetre, Radian, Metre };

struct AxisMapping {
    int axis = 1;  // 1..10: the cell's row
    int joint = -1;
    double scale = 1, offset = 0;
    Unit unit = Unit::Degree;
};

constexpr int kAxesPerRobot = 10;

struct PlacedRobot {
    char letter = 'A';
    std::string name;       // shown beside the letter
    std::string modelPath;  // absolute
    Eigen::Isometry3d base = Eigen::Isometry3d::Identity();
    std::shared_ptr<const RobotModel> model;  // null when the model could not be read
    std::vector<AxisMapping> axes;
    // Names the document gives links for display ("Unterarm" for "unterarm").
    std::map<std::string, std::string> linkLabels;
    // The cells' numbers as last seen, NaN while a cell is empty or not a number.
    std::array<double, kAxesPerRobot> cells;

    PlacedRobot();
};

// A fault in the document, a model or a mesh: which file, which element, what is wrong
// (German, for the window and standard error).
struct Problem {
    std::string file;
    std::string element;
    std::string message;

    std::string text() const;
};

struct Floor {
    double size = 4.0;  // metres, square, centred on the origin
    double spacing = 0.25;
};

// A pair of links the document allows to touch: a link is "A:name", or "A" for every link of
// robot A.
struct AllowedPair {
    char letterA = 'A', letterB = 'A';
    std::string linkA, linkB;  // empty: every link of the robot
};

struct Assembly {
    std::string path;
    std::vector<PlacedRobot> robots;
    Floor floor;
    std::vector<AllowedPair> allowed;
    std::vector<Problem> problems;

    PlacedRobot* robot(char letter);
};

}  // namespace kinemo::scene
