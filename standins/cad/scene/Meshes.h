#pragma once

// Triangle meshes: the URDF primitives tessellated, and mesh files read with assimp.

#include <map>
#include <memory>
#include <string>

#include "cad/scene/Scene.h"

namespace kinemo::scene {

std::shared_ptr<const TriangleMesh> makeBox(const Eigen::Vector3d& size);
// Along z, centred on the origin, as URDF places a cylinder.
std::shared_ptr<const TriangleMesh> makeCylinder(double radius, double length);
std::shared_ptr<const TriangleMesh> makeSphere(double radius);

// Reads every triangle of a mesh file (STL and the other formats assimp knows), with flat
// normals. Returns null and sets error (German) when the file cannot be read or holds no
// triangle.
std::shared_ptr<const TriangleMesh> readMeshFile(const std::string& path, std::string& error);

// One mesh per file, however many visuals use it; a file that failed is not tried again.
class MeshCache {
public:
    std::shared_ptr<const TriangleMesh> get(const std::string& path, std::string& error);

private:
    struct Entry {
        std::shared_ptr<const TriangleMesh> mesh;
        std::string error;
    };
    std::map<std::string, Entry> entries_;
};

}  // namespace kinemo::scene
