/*
 * Small lookups on the scene types: a joint by name (first match, else -1), a robot by letter
 * (first match, else null), and a problem's text.
 */
#include "cad/scene/Scene.h"

#include <limits>

namespace kinemo::scene {

int RobotModel::jointIndex(const std::string& jointName) const {
    for (std::size_t i = 0; i < joints.size(); ++i)
        if (joints[i].name == jointName) return static_cast<int>(i);
    return -1;
}

PlacedRobot::PlacedRobot() {
    // NaN marks every cell as empty until it is set.
    cells.fill(std::numeric_limits<double>::quiet_NaN());
}

std::string Problem::text() const {
    std::string t = file;
    if (!element.empty()) t += ", " + element;
    return t + ": " + message;
}

PlacedRobot* Assembly::robot(char letter) {
    for (auto& r : robots)
        if (r.letter == letter) return &r;
    return nullptr;
}

}  // namespace kinemo::scene
