#pragma once

// package://NAME/... addresses, as robot descriptions write their meshes: NAME is found in the
// folders of a search path.

#include <string>
#include <vector>

namespace kinemo::scene {

// The search path: the entries of the document's own list (separated by ':', relative to the
// document's folder), then those of ROS_PACKAGE_PATH.
std::vector<std::string> packageSearchPath(const std::string& documentList,
                                           const std::string& documentFolder);

// The folder of package NAME: in each entry in turn, the entry itself when it is the package
// (named NAME, or its package.xml names NAME), else a folder in it named NAME or whose
// package.xml names NAME. Empty, with why (German), when no entry holds it.
std::string findPackage(const std::string& name, const std::vector<std::string>& searchPath,
                        std::string& why);

}  // namespace kinemo::scene
