// Reads arbitrary bytes as an assembly document whose folder holds a good model and mesh, so
// that robots, axes and bases are reached. Whatever the bytes, the reader returns: a document
// that is no assembly says why, and every problem names the document or a file it names.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cad/scene/AssemblyReader.h"
#include "FuzzFiles.h"
#include "SceneSeeds.h"

namespace scene = kinemo::scene;
namespace fuzz = kinemo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = fuzz::writeSceneNeighbours();
    (void)ready;
    const std::string path = fuzz::writeFuzzFile("zelle.xml", data, size);
    scene::MeshCache meshes;
    const scene::LoadedDocument doc = scene::readAssembly(path, meshes);
    if (!doc.isAssembly && doc.why.empty()) std::abort();
    for (const auto& problem : doc.assembly.problems)
        if (problem.file.empty() || problem.message.empty()) std::abort();
    for (const auto& robot : doc.assembly.robots) {
        if (robot.letter < 'A' || robot.letter > 'F') std::abort();
        for (const auto& axis : robot.axes)
            if (axis.axis < 1 || axis.axis > scene::kAxesPerRobot) std::abort();
    }
    return 0;
}
