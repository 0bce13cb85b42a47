// Reads arbitrary bytes as a robot model through the CAD's own loader (its checks, then
// urdfdom, then the links, joints and meshes). It returns a model or reports why not; a model's
// joints name links it has, and a mimic joint follows a joint that exists.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzFiles.h"
#include "SceneSeeds.h"
#include "cad/scene/Urdf.h"

namespace scene = kinemo::scene;
namespace fuzz = kinemo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = fuzz::writeSceneNeighbours();
    (void)ready;
    const std::string path = fuzz::writeFuzzFile("modell.urdf", data, size);
    scene::MeshCache meshes;
    std::vector<scene::Problem> problems;
    const auto model = scene::readUrdf(path, meshes, problems);
    if (!model) {
        if (problems.empty()) std::abort();
        return 0;
    }
    const auto links = static_cast<int>(model->links.size());
    const auto joints = static_cast<int>(model->joints.size());
    for (const auto& joint : model->joints) {
        if (joint.parent < 0 || joint.parent >= links || joint.child < 0 || joint.child >= links)
            std::abort();
        if (joint.mimic >= joints) std::abort();
    }
    return 0;
}
