/*
 * Holds an orbiting camera pose (target, yaw, pitch and distance, with z up) and changes it from
 * mouse drags, wheel steps and a fitted box. The eye point and the view and projection matrices
 * are derived from that pose. press records the point from which the next drag's pixel delta is
 * measured, and each drag moves that point on. setPose, drag and zoom mark the camera as moved;
 * fit does not.
 */
#include "cad/OrbitCamera.h"

#include <algorithm>
#include <cmath>

namespace kinemo::standin {

namespace {

constexpr float kPi = 3.14159265f;
// A drag of 100 pixels turns the camera by 0.8 radians.
constexpr float kRadiansPerPixel = 0.008f;
constexpr float kPitchLimit = 1.5f;  // just short of straight down or up, where z-up flips
// Each notch multiplies the distance by 0.87; a notch back divides by it.
constexpr float kZoomPerStep = 0.87f;
constexpr float kNearest = 0.05f;
constexpr float kFarthest = 500.0f;

}  // namespace

void OrbitCamera::setPose(const Camera& pose) {
    pose_ = pose;
    moved_ = true;
}

void OrbitCamera::fit(const Eigen::AlignedBox3d& box, QSize viewport) {
    const Eigen::Vector3d centre = box.center();
    pose_.target = QVector3D(static_cast<float>(centre.x()), static_cast<float>(centre.y()),
                             static_cast<float>(centre.z()));
    // At least 0.5, so a tiny box still gives a usable distance.
    const float radius = std::max(0.5f, static_cast<float>(box.diagonal().norm() / 2));
    // Before the view has a size, assume a common wide window.
    const float aspect = viewport.height() > 0 ? static_cast<float>(viewport.width()) /
                                                     static_cast<float>(viewport.height())
                                               : 1.6f;
    // Converts degrees to a half angle in radians: 35° gives about 0.305.
    const float halfY = pose_.fovY * kPi / 360.0f;
    const float halfX = std::atan(std::tan(halfY) * aspect);
    // The box's sphere in the narrower angle, a little overfilled: boxes are rarely spheres.
    pose_.distance = radius / std::sin(std::min(halfX, halfY)) * 0.9f;
}

void OrbitCamera::press(QPoint at) {
    last_ = at;
}

bool OrbitCamera::drag(QPoint to, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                       QSize viewport) {
    const QPoint d = to - last_;
    // Updated even when no button moves the camera, so the next delta starts from here.
    last_ = to;
    const bool pan = (buttons & (Qt::RightButton | Qt::MiddleButton)) ||
                     ((buttons & Qt::LeftButton) && (modifiers & Qt::ShiftModifier));
    if (pan) {
        // The point at the target's depth stays under the mouse.
        const QVector3D forward = (pose_.target - eye()).normalized();
        // Right is the cross product of forward and z. The pitch limit keeps forward from being
        // vertical, where this product would vanish.
        const QVector3D right = QVector3D::crossProduct(forward, QVector3D(0, 0, 1)).normalized();
        const QVector3D up = QVector3D::crossProduct(right, forward);
        // World height per pixel at the target's depth: a distance of 6, fovY 35 and a 600-pixel
        // height give about 0.0063.
        const float perPixel = 2 * pose_.distance * std::tan(pose_.fovY * kPi / 360.0f) /
                               static_cast<float>(std::max(1, viewport.height()));
        // Dragging right moves the target left, so the scene follows the mouse.
        pose_.target +=
            (-static_cast<float>(d.x()) * right + static_cast<float>(d.y()) * up) * perPixel;
    } else if (buttons & Qt::LeftButton) {
        pose_.yaw -= static_cast<float>(d.x()) * kRadiansPerPixel;
        // Dragging down raises the eye, since screen y grows downward.
        pose_.pitch = std::clamp(pose_.pitch + static_cast<float>(d.y()) * kRadiansPerPixel,
                                 -kPitchLimit, kPitchLimit);
    } else {
        return false;
    }
    moved_ = true;
    return true;
}

void OrbitCamera::zoom(float steps) {
    pose_.distance =
        std::clamp(pose_.distance * std::pow(kZoomPerStep, steps), kNearest, kFarthest);
    moved_ = true;
}

QVector3D OrbitCamera::eye() const {
    const float cp = std::cos(pose_.pitch);
    // Spherical coordinates about the target: pitch 0 puts the eye level with it, and yaw 0 puts
    // it on the target's +x side.
    return pose_.target + pose_.distance * QVector3D(cp * std::cos(pose_.yaw),
                                                     cp * std::sin(pose_.yaw),
                                                     std::sin(pose_.pitch));
}

QMatrix4x4 OrbitCamera::view() const {
    QMatrix4x4 v;
    v.lookAt(eye(), pose_.target, QVector3D(0, 0, 1));
    return v;
}

QMatrix4x4 OrbitCamera::projection(QSize viewport) const {
    QMatrix4x4 p;
    const float aspect = viewport.height() > 0 ? static_cast<float>(viewport.width()) /
                                                     static_cast<float>(viewport.height())
                                               : 1.0f;
    // The near and far planes scale with the distance: at 6 they are 0.12 and 60.
    p.perspective(pose_.fovY, aspect, pose_.distance * 0.02f, pose_.distance * 10.0f);
    return p;
}

}  // namespace kinemo::standin
