#pragma once

// The CAD view's camera: it orbits a target point, z up. Mouse gestures come in as plain values
// (buttons, modifiers, pixel positions, wheel steps) and the viewport size as an argument, so
// that the camera can be driven and checked without a window or an OpenGL context.

#include <Eigen/Geometry>
#include <QMatrix4x4>
#include <QPoint>
#include <QSize>
#include <QVector3D>

namespace kinemo::standin {

// Where the camera looks from.
struct Camera {
    QVector3D target;
    float yaw = -0.9f;    // radians about z, from the x axis
    float pitch = 0.55f;  // radians above the floor
    float distance = 6.0f;
    float fovY = 35.0f;  // degrees
};

class OrbitCamera {
public:
    const Camera& pose() const { return pose_; }
    // Puts the camera where the caller says; it counts as the user's choice (see moved()).
    void setPose(const Camera& pose);

    // Looks at the box's centre from far enough that the box fills the viewport; keeps the
    // direction. Not a move of the user's.
    void fit(const Eigen::AlignedBox3d& box, QSize viewport);
    // True once the user (or setPose) has moved the camera: until then the view fits the scene
    // again whenever its size changes.
    bool moved() const { return moved_; }

    // A button went down at this position.
    void press(QPoint at);
    // The mouse moved to this position with these buttons held: the left button orbits; the
    // right or middle button, or Shift with the left, pans. True when the camera moved.
    bool drag(QPoint to, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QSize viewport);
    // Wheel notches, positive away from the user: closer.
    void zoom(float steps);

    QVector3D eye() const;
    QMatrix4x4 view() const;
    QMatrix4x4 projection(QSize viewport) const;
    QMatrix4x4 viewProjection(QSize viewport) const { return projection(viewport) * view(); }

private:
    Camera pose_;
    bool moved_ = false;
    QPoint last_;
};

}  // namespace kinemo::standin
