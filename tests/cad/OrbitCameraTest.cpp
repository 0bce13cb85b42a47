// The CAD view's orbit camera without a window: what each mouse gesture does to it, where a
// fit puts it, and when the view stops following its size.

#include <gtest/gtest.h>

#include <QLineF>
#include <cmath>
#include <string>
#include <vector>

#include "cad/OrbitCamera.h"

namespace kinemo::standin {
namespace {

// Where a world point lands in the viewport, in pixels from the top left.
QPointF onScreen(const OrbitCamera& camera, QSize viewport, QVector3D point) {
    const QVector3D ndc = camera.viewProjection(viewport).map(point);
    return {(ndc.x() + 1) / 2 * viewport.width(), (1 - ndc.y()) / 2 * viewport.height()};
}

const QSize kWide(800, 500);
const QSize kTall(400, 900);
constexpr float kYaw = -0.9f, kPitch = 0.55f, kDistance = 6.0f;

// A drag by so many pixels with buttons (and modifiers) held, or a turn of the wheel.
struct Input {
    Qt::MouseButtons buttons;
    QPoint by;
    Qt::KeyboardModifiers modifiers;
    QSize viewport = kWide;
    float wheel = 0;  // notches
};
Input drag(Qt::MouseButtons buttons, QPoint by, Qt::KeyboardModifiers modifiers = {},
           QSize viewport = kWide) {
    return {buttons, by, modifiers, viewport};
}
Input wheel(float notches) {
    return {Qt::NoButton, {}, {}, kWide, notches};
}

// The pose afterwards, and where the point that was in the middle of the view went.
struct After {
    float yaw, pitch, distance;
    QPointF shift = {};  // pixels
    bool moved = true;
};

struct Gesture {
    std::string name;
    Input input;
    After after;
};

// From the starting pose (target at the origin, 6 m away): 0.008 rad per pixel, pitch held
// within ±1.5 rad, 0.87 of the distance per notch within 0.05..500 m, and a pan that keeps the
// grabbed point under the mouse.
const std::vector<Gesture> kGestures = {
    {"left drag across orbits", drag(Qt::LeftButton, {25, 0}), {kYaw - 0.2f, kPitch, kDistance}},
    {"left drag down looks from higher", drag(Qt::LeftButton, {0, 50}), {kYaw, 0.95f, kDistance}},
    {"pitch stops short of straight down", drag(Qt::LeftButton, {0, 200}), {kYaw, 1.5f, kDistance}},
    {"pitch stops short of straight up",
     drag(Qt::LeftButton, {-10, -300}),
     {kYaw + 0.08f, -1.5f, kDistance}},
    {"Ctrl with the left button still orbits",
     drag(Qt::LeftButton, {10, 0}, Qt::ControlModifier),
     {kYaw - 0.08f, kPitch, kDistance}},
    {"right drag pans", drag(Qt::RightButton, {30, -20}), {kYaw, kPitch, kDistance, {30, -20}}},
    {"middle drag pans", drag(Qt::MiddleButton, {-15, 40}), {kYaw, kPitch, kDistance, {-15, 40}}},
    {"Shift with the left button pans",
     drag(Qt::LeftButton, {12, 7}, Qt::ShiftModifier),
     {kYaw, kPitch, kDistance, {12, 7}}},
    {"pan in a tall view",
     drag(Qt::RightButton, {-40, 25}, {}, kTall),
     {kYaw, kPitch, kDistance, {-40, 25}}},
    {"left and right together pan",
     drag(Qt::LeftButton | Qt::RightButton, {5, 5}),
     {kYaw, kPitch, kDistance, {5, 5}}},
    {"a move without buttons leaves it",
     drag(Qt::NoButton, {50, 50}),
     {kYaw, kPitch, kDistance, {}, false}},
    {"a notch away comes closer", wheel(1), {kYaw, kPitch, 5.22f}},
    {"two notches back go farther", wheel(-2), {kYaw, kPitch, 7.927071f}},
    {"half a notch of a fine wheel", wheel(0.5f), {kYaw, kPitch, 5.596427f}},
    {"no closer than 5 cm", wheel(100), {kYaw, kPitch, 0.05f}},
    {"no farther than 500 m", wheel(-100), {kYaw, kPitch, 500}},
};

TEST(OrbitCamera, Gestures) {
    for (const auto& [name, input, after] : kGestures) {
        SCOPED_TRACE(name);
        OrbitCamera camera;
        const QPoint middle(input.viewport.width() / 2, input.viewport.height() / 2);
        ASSERT_LT(QLineF(onScreen(camera, input.viewport, {}), middle).length(), 0.01);
        const QVector3D forward = (camera.pose().target - camera.eye()).normalized();
        if (input.wheel != 0) {
            camera.zoom(input.wheel);
        } else {
            camera.press(middle);
            EXPECT_EQ(
                camera.drag(middle + input.by, input.buttons, input.modifiers, input.viewport),
                after.moved);
        }
        EXPECT_NEAR(camera.pose().yaw, after.yaw, 1e-5);
        EXPECT_NEAR(camera.pose().pitch, after.pitch, 1e-5);
        EXPECT_NEAR(camera.pose().distance, after.distance, 1e-4);
        EXPECT_EQ(camera.moved(), after.moved);
        const QPointF seen = onScreen(camera, input.viewport, {});
        EXPECT_NEAR(seen.x() - middle.x(), after.shift.x(), 0.01);
        EXPECT_NEAR(seen.y() - middle.y(), after.shift.y(), 0.01);
        // A pan slides the target across the view, never towards or away from the eye.
        EXPECT_NEAR(QVector3D::dotProduct(camera.pose().target, forward), 0, 1e-5);
    }
}

// Each move of a drag counts from the one before, not from where the button went down.
TEST(OrbitCamera, DragCountsFromTheLastMove) {
    OrbitCamera camera;
    camera.press({100, 100});
    camera.drag({110, 100}, Qt::LeftButton, {}, kWide);
    camera.drag({120, 105}, Qt::LeftButton, {}, kWide);
    EXPECT_NEAR(camera.pose().yaw, kYaw - 20 * 0.008f, 1e-6);
    EXPECT_NEAR(camera.pose().pitch, kPitch + 5 * 0.008f, 1e-6);
    // A move without buttons still sets where the next drag counts from.
    camera.drag({300, 300}, Qt::NoButton, {}, kWide);
    camera.drag({301, 300}, Qt::LeftButton, {}, kWide);
    EXPECT_NEAR(camera.pose().yaw, kYaw - 21 * 0.008f, 1e-6);
}

// The box's sphere fills the narrower of the two view angles, a tenth overfilled; the camera
// keeps its direction.
TEST(OrbitCamera, FitsABox) {
    const Eigen::AlignedBox3d box(Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(2, 2, 1));
    const Eigen::AlignedBox3d point(Eigen::Vector3d(3, -1, 0), Eigen::Vector3d(3, -1, 0));
    struct Case {
        std::string name;
        Eigen::AlignedBox3d box;
        QSize viewport;
        QVector3D target;
        float distance;
    };
    const std::vector<Case> cases = {
        {"wide view: the height limits", box, kWide, {1, 1, 0.5f}, 4.489438f},
        {"tall view: the width limits", box, QSize(500, 800), {1, 1, 0.5f}, 6.982395f},
        {"taller still", box, kTall, {1, 1, 0.5f}, 9.727849f},
        {"before the view has a size: as if wide", box, QSize(0, 0), {1, 1, 0.5f}, 4.489438f},
        {"a point still gets half a metre around it", point, kWide, {3, -1, 0}, 1.496479f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OrbitCamera camera;
        camera.press({0, 0});
        camera.drag({30, 40}, Qt::LeftButton, {}, kWide);
        const Camera before = camera.pose();
        camera.fit(c.box, c.viewport);
        EXPECT_NEAR((camera.pose().target - c.target).length(), 0, 1e-6);
        EXPECT_NEAR(camera.pose().distance, c.distance, 1e-4);
        EXPECT_EQ(camera.pose().yaw, before.yaw);
        EXPECT_EQ(camera.pose().pitch, before.pitch);
    }
}

// The view fits the scene to its size until the user moves the camera; fitting again on
// request (a double click) does not bring that back.
TEST(OrbitCamera, FollowsTheViewSizeUntilMoved) {
    const Eigen::AlignedBox3d box(Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(1, 1, 1));
    OrbitCamera camera;
    EXPECT_FALSE(camera.moved());
    camera.fit(box, kWide);
    camera.press({10, 10});
    camera.drag({20, 20}, Qt::NoButton, {}, kWide);
    EXPECT_FALSE(camera.moved());
    camera.zoom(1);
    EXPECT_TRUE(camera.moved());
    camera.fit(box, kWide);
    EXPECT_TRUE(camera.moved());

    OrbitCamera placed;
    placed.setPose(Camera{{1, 2, 3}, 0.1f, 0.2f, 4, 35});
    EXPECT_TRUE(placed.moved());
    EXPECT_EQ(placed.pose().target, QVector3D(1, 2, 3));
    EXPECT_EQ(placed.pose().distance, 4);
}

// The frustum keeps the target in front and its depth range follows the distance, so that
// zooming far in or out never clips the scene at the target.
TEST(OrbitCamera, ProjectionKeepsTheTargetInDepth) {
    for (const float distance : {0.05f, 6.0f, 500.0f}) {
        for (const QSize viewport : {kWide, kTall, QSize(0, 0)}) {
            OrbitCamera camera;
            Camera pose;
            pose.distance = distance;
            camera.setPose(pose);
            const QVector3D ndc = camera.viewProjection(viewport).map(QVector3D());
            EXPECT_GT(ndc.z(), -1) << distance;
            EXPECT_LT(ndc.z(), 1) << distance;
            EXPECT_NEAR((camera.eye() - pose.target).length(), distance, distance * 1e-5);
        }
    }
}

}  // namespace
}  // namespace kinemo::standin
