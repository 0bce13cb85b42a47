#pragma once

// Robot models from URDF files, read with urdfdom.

#include <memory>
#include <string>
#include <vector>

#include "cad/scene/Meshes.h"
#include "cad/scene/Scene.h"

namespace kinemo::scene {

// Reads the model at path. Returns null when the file is missing or not a valid URDF; a visual
// whose mesh cannot be read is left out and reported, and the rest of the model stays. Every
// fault goes to problems, naming the file and the element. package:// addresses are looked
// up in packagePath (see Packages.h).
std::shared_ptr<const RobotModel> readUrdf(const std::string& path, MeshCache& meshes,
                                           std::vector<Problem>& problems,
                                           const std::vector<std::string>& packagePath = {});

}  // namespace kinemo::scene
