/*
 * Turns a placed robot's cells into joint values, the joint values into a world frame per link,
 * and the frames into bounding boxes of the visuals. jointValues converts and clamps the values.
 * linkFrames chains each joint's origin and motion outward from the base. robotBounds moves each
 * mesh's box into the world, and sceneBounds runs all three for every robot on top of the floor
 * square.
 */
#include "cad/scene/Kinematics.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kinemo::scene {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Converts to radians or metres: 90 degrees gives π/2 and 250 millimetres gives 0.25, while
// radians and metres pass through unchanged.
double toSi(double value, Unit unit) {
    switch (unit) {
        case Unit::Degree:
            return value * kPi / 180.0;
        case Unit::Millimetre:
            return value / 1000.0;
        case Unit::Radian:
        case Unit::Metre:
            break;
    }
    return value;
}

// Only a limited joint is clamped; any other joint keeps any value.
double limited(const Joint& j, double value) {
    return j.limited ? std::clamp(value, j.lower, j.upper) : value;
}

}  // namespace

std::optional<double> cellNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be consumed and the result must be finite, so "1.5" passes but "1.5 "
    // and "inf" do not. from_chars also rejects a leading '+' or leading spaces.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::vector<double> jointValues(const PlacedRobot& robot) {
    if (!robot.model) return {};
    const auto& joints = robot.model->joints;
    std::vector<double> values(joints.size(), 0.0);
    for (const auto& axis : robot.axes) {
        // Mappings to no joint, or to an axis outside 1..kAxesPerRobot, are skipped. Axes are
        // numbered from 1 and cells from 0.
        if (axis.joint < 0 || axis.axis < 1 || axis.axis > kAxesPerRobot) continue;
        const double cell = robot.cells[static_cast<std::size_t>(axis.axis - 1)];
        // NaN marks an empty cell, which leaves its joint at 0.
        if (std::isnan(cell)) continue;
        values[static_cast<std::size_t>(axis.joint)] =
            toSi(cell * axis.scale + axis.offset, axis.unit);
    }
    // A mimic joint may follow another mimic joint: follow each chain to its driven joint
    // (a cycle, which URDF does not forbid, ends after as many steps as there are joints).
    std::vector<double> result = values;
    for (std::size_t i = 0; i < joints.size(); ++i) {
        if (joints[i].mimic < 0) continue;
        double multiplier = 1, offset = 0;
        std::size_t at = i;
        // Composes the chain. If i follows j with (m1, o1) and j follows k with (m2, o2), the
        // result is m1·m2·vk + m1·o2 + o1.
        for (std::size_t steps = 0; joints[at].mimic >= 0 && steps < joints.size(); ++steps) {
            offset += multiplier * joints[at].offset;
            multiplier *= joints[at].multiplier;
            at = static_cast<std::size_t>(joints[at].mimic);
        }
        // The driven joint's value is clamped before it is scaled. A chain that is still on a
        // mimic joint after the step cap is a cycle, and it gives 0.
        result[i] =
            joints[at].mimic >= 0 ? 0.0 : multiplier * limited(joints[at], values[at]) + offset;
    }
    // Every joint, mimic joints included, is clamped once more at the end.
    for (std::size_t i = 0; i < joints.size(); ++i) result[i] = limited(joints[i], result[i]);
    return result;
}

std::vector<Eigen::Isometry3d> linkFrames(const RobotModel& model, const Eigen::Isometry3d& base,
                                          const std::vector<double>& values) {
    // Every link starts at base, so a link that no joint reaches stays there. Joints are applied
    // in list order, so a parent link's frame must be set by an earlier joint than its child's.
    std::vector<Eigen::Isometry3d> frames(model.links.size(), base);
    for (std::size_t i = 0; i < model.joints.size(); ++i) {
        const Joint& j = model.joints[i];
        // A joint without a value counts as 0.
        const double v = i < values.size() ? values[i] : 0.0;
        Eigen::Isometry3d motion = Eigen::Isometry3d::Identity();
        switch (j.type) {
            case JointType::Revolute:
            case JointType::Continuous:
                motion.rotate(Eigen::AngleAxisd(v, j.axis));
                break;
            case JointType::Prismatic:
                motion.translate(j.axis * v);
                break;
            case JointType::Fixed:
                break;
        }
        frames[static_cast<std::size_t>(j.child)] =
            frames[static_cast<std::size_t>(j.parent)] * j.origin * motion;
    }
    return frames;
}

Eigen::AlignedBox3d robotBounds(const RobotModel& model,
                                const std::vector<Eigen::Isometry3d>& frames) {
    Eigen::AlignedBox3d box;
    for (std::size_t l = 0; l < model.links.size() && l < frames.size(); ++l) {
        for (const Visual& v : model.links[l].visuals) {
            if (!v.mesh || v.mesh->bounds.isEmpty()) continue;
            const Eigen::AlignedBox3d local = v.mesh->bounds.cast<double>();
            const Eigen::Isometry3d t = frames[l] * v.origin;
            // All eight corners of the scaled local box are moved into the world, so a rotated box
            // is still fully covered by the box around its corners.
            for (int c = 0; c < 8; ++c) {
                const Eigen::Vector3d corner =
                    local.corner(static_cast<Eigen::AlignedBox3d::CornerType>(c));
                box.extend(t * corner.cwiseProduct(v.scale));
            }
        }
    }
    return box;
}

Eigen::AlignedBox3d sceneBounds(const Assembly& assembly) {
    const double h = assembly.floor.size / 2;
    // The floor is a square of side floor.size, centred on the origin at z = 0. For example, size
    // 4 spans −2 to 2 in x and y.
    Eigen::AlignedBox3d box(Eigen::Vector3d(-h, -h, 0), Eigen::Vector3d(h, h, 0));
    for (const auto& robot : assembly.robots) {
        if (!robot.model) continue;
        box.extend(
            robotBounds(*robot.model, linkFrames(*robot.model, robot.base, jointValues(robot))));
    }
    return box;
}

}  // namespace kinemo::scene
