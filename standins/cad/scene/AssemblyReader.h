#pragma once

// The assembly document kinemo-cad opens: which robots stand where, and which cell drives
// which joint.

#include <string>

#include "cad/scene/Meshes.h"
#include "cad/scene/Scene.h"

namespace kinemo::scene {

struct LoadedDocument {
    // False for a document that is not an assembly at all (another CAD file, an empty one):
    // there is no scene to show, and why says so. Faults inside an assembly keep it an
    // assembly, with the faults in assembly.problems.
    bool isAssembly = false;
    std::string why;
    Assembly assembly;
};

// Reads the document and every robot model it names. The cells start empty.
LoadedDocument readAssembly(const std::string& path);

// Same, with a cache shared with earlier reads (tests and benchmarks read the same meshes).
LoadedDocument readAssembly(const std::string& path, MeshCache& meshes);

}  // namespace kinemo::scene
