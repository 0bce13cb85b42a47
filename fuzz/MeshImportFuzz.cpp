// Reads arbitrary bytes as a mesh file; the first byte chooses the format by file name (STL,
// OBJ, COLLADA), as a URDF's mesh names it. A mesh that is read has as many normals as
// corners, whole triangles, and bounds around every corner; one that is not says why.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzFiles.h"
#include "cad/scene/Meshes.h"

namespace scene = kinemo::scene;
namespace fuzz = kinemo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const kNames[] = {"teil.stl", "teil.obj", "teil.dae"};
    const std::string path = fuzz::writeFuzzFile(kNames[data[0] % 3], data + 1, size - 1);
    std::string error;
    const auto mesh = scene::readMeshFile(path, error);
    if (!mesh) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (mesh->positions.empty() || mesh->positions.size() % 3 != 0 ||
        mesh->normals.size() != mesh->positions.size())
        std::abort();
    for (const auto& p : mesh->positions)
        if (p.allFinite() && !mesh->bounds.contains(p)) std::abort();
    return 0;
}
