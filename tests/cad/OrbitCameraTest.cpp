// The CAD view's orbit camera without a window: what each mouse gesture does to it, where a
// fit puts it, and when the view stops following its size.

#include <gtest/gtest.h>

#include <QLineF>
#include <cmath>
#include <string>
#include <vector>

#include "OrbitCamera.h"

namespace kinemo::standin {
namespace {

// Where a world point lands in the viewport, in pixels from the top left.
QPointF onScreen(const OrbitCamera& camera, QSize viewport, QVector3D point) {
    const QVector3D ndc = camera.viewProjection(viewport).map(point);
    return {(ndc.x() + 1) / 2 * viewport.width(), (1 - ndc.y()) / 2 * viewport.height()};
}

struct Gesture {
    std::string name;
    Qt::MouseButtons buttons;  // held while the mouse moves by `by`; none with `wheel`
    Qt::KeyboardModifiers modifiers;
    QPoint by;
    float wheel;  // notches, when the gesture is a turn of the wheel
    QSize viewport;
    // The pose afterwards; and where the point that was in the middle of the view went.
    float yaw, pitch, distance;
    QPointF shift;
    bool moved;
};

const QSize kWide(800, 500);
const QSize kTall(400, 900);
constexpr float kYaw = -0.9f, kPitch = 0.55f, kDistance = 6.0f;

// From the starting pose (target at the origin, 6 m away): 0.008 rad per pixel, pitch held
// within ±1.5 rad, 0.87 of the distance per notch within 0.05..500 m, and a pan that keeps the
// grabbed point under the mouse.
const std::vector<Gesture> kGestures = {
    {"left drag across orbits",
     Qt::LeftButton,
     {},
     {25, 0},
     0,
     kWide,
     kYaw - 0.2f,
     kPitch,
     kDistance,
     {0, 0},
     true},
    {"left drag down looks from higher",
     Qt::LeftButton,
     {},
     {0, 50},
     0,
     kWide,
     kYaw,
     0.95f,
     kDistance,
     {0, 0},
     true},
    {"pitch stops short of straight down",
     Qt::LeftButton,
     {},
     {0, 200},
     0,
     kWide,
     kYaw,
     1.5f,
     kDistance,
     {0, 0},
     true},
    {"pitch stops short of straight up",
     Qt::LeftButton,
     {},
     {-10, -300},
     0,
     kWide,
     kYaw + 0.08f,
     -1.5f,
     kDistance,
     {0, 0},
     true},
    {"Ctrl with the left button still orbits",
     Qt::LeftButton,
     Qt::ControlModifier,
     {10, 0},
     0,
     kWide,
     kYaw - 0.08f,
     kPitch,
     kDistance,
     {0, 0},
     true},
    {"right drag pans",
     Qt::RightButton,
     {},
     {30, -20},
     0,
     kWide,
     kYaw,
     kPitch,
     kDistance,
     {30, -20},
     true},
    {"middle drag pans",
     Qt::MiddleButton,
     {},
     {-15, 40},
     0,
     kWide,
     kYaw,
     kPitch,
     kDistance,
     {-15, 40},
     true},
    {"Shift with the left button pans",
     Qt::LeftButton,
     Qt::ShiftModifier,
     {12, 7},
     0,
     kWide,
     kYaw,
     kPitch,
     kDistance,
     {12, 7},
     true},
    {"pan in a tall view",
     Qt::RightButton,
     {},
     {-40, 25},
     0,
     kTall,
     kYaw,
     kPitch,
     kDistance,
     {-40, 25},
     true},
    {"left and right together pan",
     Qt::LeftButton | Qt::RightButton,
     {},
     {5, 5},
     0,
     kWide,
     kYaw,
     kPitch,
     kDistance,
     {5, 5},
     true},
    {"a move without buttons leaves it",
     Qt::NoButton,
     {},
     {50, 50},
     0,
     kWide,
     kYaw,
     kPitch,
     kDistance,
     {0, 0},
     false},
    {"a notch away comes closer",
     Qt::NoButton,
     {},
     {},
     1,
     kWide,
     kYaw,
     kPitch,
     5.22f,
     {0, 0},
     true},
    {"two notches back go farther",
     Qt::NoButton,
     {},
     {},
     -2,
     kWide,
     kYaw,
     kPitch,
     7.927071f,
     {0, 0},
     true},
    {"half a notch of a fine wheel",
     Qt::NoButton,
     {},
     {},
     0.5f,
     kWide,
     kYaw,
     kPitch,
     5.596427f,
     {0, 0},
     true},
    {"no closer than 5 cm", Qt::NoButton, {}, {}, 100, kWide, kYaw, kPitch, 0.05f, {0, 0}, true},
    {"no farther than 500 m", Qt::NoButton, {}, {}, -100, kWide, kYaw, kPitch, 500, {0, 0}, true},
};

TEST(OrbitCamera, Gestures) {
    for (const auto& g : kGestures) {
        SCOPED_TRACE(g.name);
        OrbitCamera camera;
        const QPoint middle(g.viewport.width() / 2, g.viewport.height() / 2);
        ASSERT_LT(QLineF(onScreen(camera, g.viewport, {}), middle).length(), 0.01);
        const QVector3D forward = (camera.pose().target - camera.eye()).normalized();
        if (g.wheel != 0) {
            camera.zoom(g.wheel);
        } else {
            camera.press(middle);
            EXPECT_EQ(camera.drag(middle + g.by, g.buttons, g.modifiers, g.viewport), g.moved);
        }
        EXPECT_NEAR(camera.pose().yaw, g.yaw, 1e-5);
        EXPECT_NEAR(camera.pose().pitch, g.pitch, 1e-5);
        EXPECT_NEAR(camera.pose().distance, g.distance, 1e-4);
        EXPECT_EQ(camera.moved(), g.moved);
        const QPointF seen = onScreen(camera, g.viewport, {});
        EXPECT_NEAR(seen.x() - middle.x(), g.shift.x(), 0.01);
        EXPECT_NEAR(seen.y() - middle.y(), g.shift.y(), 0.01);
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
