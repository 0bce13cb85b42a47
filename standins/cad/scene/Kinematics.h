#pragma once

// Forward kinematics: from a robot's cells to the place of every link, and the bounds of what
// it draws.

#include <optional>
#include <string_view>
#include <vector>

#include "cad/scene/Scene.h"

namespace kinemo::scene {

// A cell's text as a number: decimal with a point, as the sheet shows it; nullopt for an empty
// cell or text that is no number.
std::optional<double> cellNumber(std::string_view text);

// The joints' values (radians, metres) the cells ask for: mapped joints from their cells
// (an empty cell leaves its joint at 0), mimic joints from the joints they follow, each held
// within its limits.
std::vector<double> jointValues(const PlacedRobot& robot);

// Every link's frame in the world, links[0] at the robot's base.
std::vector<Eigen::Isometry3d> linkFrames(const RobotModel& model, const Eigen::Isometry3d& base,
                                          const std::vector<double>& values);

// What the robot's visuals cover, in the world; empty when it draws nothing.
Eigen::AlignedBox3d robotBounds(const RobotModel& model,
                                const std::vector<Eigen::Isometry3d>& frames);

// The whole scene at its current cells: every robot and the floor.
Eigen::AlignedBox3d sceneBounds(const Assembly& assembly);

}  // namespace kinemo::scene
