// The demo scene drawn on a real X server (a private Xvfb, Mesa's software renderer): a cell
// change moves its robot's pixels and no others, and a burst of changes is one frame.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "cad/CadView.h"
#include "cad/CollisionPanel.h"
#include "cad/scene/AssemblyReader.h"
#include "x11/PrivateXServer.h"

namespace kinemo::standin {
namespace {

using kinemo::testing::PrivateXServer;

class Render : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new PrivateXServer("1280x800x24");
        if (server->display().empty()) return;
        ::setenv("DISPLAY", server->display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "cad_render_tests";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (app == nullptr) GTEST_SKIP() << "no Xvfb here";
        QString why;
        if (!openGlAvailable(why)) GTEST_SKIP() << why.toStdString();
        auto loaded = scene::readAssembly(KINEMO_DEMO_DIR "/Roboterzelle.xml");
        ASSERT_TRUE(loaded.isAssembly) << loaded.why;
        ASSERT_TRUE(loaded.assembly.problems.empty()) << loaded.assembly.problems[0].text();
        view = std::make_unique<CadView>(std::move(loaded.assembly));
        view->resize(800, 500);
        view->show();
        view->fitAll();
        QElapsedTimer t;
        t.start();
        while (view->framesDrawn() == 0 && t.elapsed() < 5000) QApplication::processEvents();
    }
    void TearDown() override { view.reset(); }

    // The next frame as the X server shows it.
    QImage frame() {
        const long before = view->framesDrawn();
        view->update();
        QElapsedTimer t;
        t.start();
        while (view->framesDrawn() == before && t.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::processEvents();
        return view->screen()->grabWindow(view->winId()).toImage();
    }

    // Pixels that differ between two frames, inside and outside a rectangle.
    static std::pair<int, int> differences(const QImage& a, const QImage& b, const QRect& inside) {
        int in = 0, out = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) (inside.contains(x, y) ? in : out)++;
        return {in, out};
    }

    static PrivateXServer* server;
    static QApplication* app;
    std::unique_ptr<CadView> view;
};

PrivateXServer* Render::server = nullptr;
QApplication* Render::app = nullptr;

TEST_F(Render, ACellMovesItsRobotsPixelsAndNoOthers) {
    struct Case {
        char robot;
        int row;
        const char* from;
        const char* to;
    };
    // The arm turns about its base, the gantry's bridge travels, the turntable turns.
    for (const Case& c : {Case{'A', 1, "170", "230"}, Case{'C', 1, "800", "200"},
                          Case{'D', 1, "360", "400"}, Case{'B', 2, "145", "60"}}) {
        SCOPED_TRACE(std::string(1, c.robot) + std::to_string(c.row));
        const int column = c.robot - 'A';
        view->setCell(column, c.row, c.from);
        const QImage before = frame();
        const QRect was = view->screenRect(view->robotBounds(c.robot));
        ASSERT_TRUE(view->setCell(column, c.row, c.to));
        const QImage after = frame();
        const QRect now = view->screenRect(view->robotBounds(c.robot));
        ASSERT_EQ(before.size(), after.size());
        const auto [in, out] = differences(before, after, was.united(now));
        EXPECT_GT(in, 100) << "the robot did not move on screen";
        EXPECT_EQ(out, 0) << "pixels changed away from the robot";
    }
}

// The mouse on the view: the scene is fitted to each new size until the user moves the camera;
// a drag turns or slides it, the wheel brings it closer, a double click fits it again. Each
// gesture draws a new frame.
TEST_F(Render, MouseGesturesDriveTheCamera) {
    auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    // Sends the event; true once the view has drawn a frame after it.
    auto send = [&](QEvent* event) {
        const long before = view->framesDrawn();
        QCoreApplication::sendEvent(view.get(), event);
        return waitFor([&] { return view->framesDrawn() > before; });
    };
    auto mouseEvent = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
                          Qt::KeyboardModifiers modifiers) {
        const Qt::MouseButton button = type == QEvent::MouseMove
                                           ? Qt::NoButton
                                           : static_cast<Qt::MouseButton>(buttons.toInt());
        return QMouseEvent(type, at, view->mapToGlobal(at), button, buttons, modifiers);
    };
    auto press = [&](QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        QMouseEvent event = mouseEvent(QEvent::MouseButtonPress, at, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(view.get(), &event);  // draws nothing
    };
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
                     Qt::KeyboardModifiers modifiers = {}) {
        QMouseEvent event = mouseEvent(type, at, buttons, modifiers);
        return send(&event);
    };

    const Camera wide = view->camera();
    view->resize(400, 600);
    ASSERT_TRUE(waitFor([&] { return view->camera().distance > wide.distance * 1.2f; }))
        << "a tall view is not fitted again";
    const Camera tall = view->camera();

    press({200, 300});
    EXPECT_TRUE(mouse(QEvent::MouseMove, {225, 300}, Qt::LeftButton)) << "no frame";
    EXPECT_NEAR(view->camera().yaw, tall.yaw - 0.2f, 1e-5);
    EXPECT_EQ(view->camera().target, tall.target);

    QWheelEvent wheel(QPointF(200, 300), view->mapToGlobal(QPointF(200, 300)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    EXPECT_TRUE(send(&wheel)) << "no frame";
    EXPECT_NEAR(view->camera().distance, tall.distance * 0.87f, 1e-4);

    press({200, 300}, Qt::ShiftModifier);
    EXPECT_TRUE(mouse(QEvent::MouseMove, {230, 280}, Qt::LeftButton, Qt::ShiftModifier));
    EXPECT_NE(view->camera().target, tall.target);
    EXPECT_NEAR(view->camera().yaw, tall.yaw - 0.2f, 1e-5);

    EXPECT_TRUE(mouse(QEvent::MouseButtonDblClick, {200, 300}, Qt::LeftButton)) << "no frame";
    EXPECT_EQ(view->camera().target, tall.target);
    EXPECT_NEAR(view->camera().distance, tall.distance, 1e-4);
    EXPECT_NEAR(view->camera().yaw, tall.yaw - 0.2f, 1e-5) << "a fit keeps the direction";

    // Moved by the user: a new size keeps the camera where it is.
    const long frames = view->framesDrawn();
    view->resize(800, 500);
    ASSERT_TRUE(
        waitFor([&] { return view->size() == QSize(800, 500) && view->framesDrawn() > frames; }));
    EXPECT_NEAR(view->camera().distance, tall.distance, 1e-4);
}

TEST_F(Render, CellsThatMoveNothingChangeNoPixel) {
    const QImage before = frame();
    EXPECT_FALSE(view->setCell(0, 9, "123")) << "A9 drives no joint of the arm";
    EXPECT_FALSE(view->setCell(3, 2, "50")) << "the turntable has one axis";
    EXPECT_FALSE(view->setCell(0, 1, "")) << "an empty cell that was empty";
    EXPECT_EQ(frame(), before);
}

TEST_F(Render, ABurstOfChangesIsDrawnAsOneFrame) {
    QApplication::processEvents();
    const long frames = view->framesDrawn();
    // A playback step: all sixty cells at once, some twice.
    for (int column = 0; column < 6; ++column)
        for (int row = 1; row <= 10; ++row) view->setCell(column, row, std::to_string(100 + row));
    for (int row = 1; row <= 10; ++row) view->setCell(0, row, std::to_string(150 + row));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(view->framesDrawn(), frames + 1);
}

// The red of a colliding link, whatever its shading; nothing else in the demo is red.
int collisionRedPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            n += qRed(p) > 120 && qGreen(p) * 100 < qRed(p) * 13 && qBlue(p) * 100 < qRed(p) * 13;
        }
    return n;
}

TEST_F(Render, ACollidingPoseTurnsItsLinksRedAndListsThePair) {
    auto loaded = scene::readAssembly(KINEMO_DEMO_DIR "/Roboterzelle.xml");
    CollisionPanel panel(loaded.assembly, KINEMO_DEMO_DIR, view.get());
    std::vector<std::string> journal;
    panel.journal = [&](const std::string& line) { journal.push_back(line); };
    auto* pairs = panel.findChild<QLabel*>("collisionPairs");
    ASSERT_NE(pairs, nullptr);
    // A playback step: all sixty cells of a taught position, as Kinemo writes them.
    auto playTo = [&](int position) {
        for (char r = 'A'; r <= 'F'; ++r) {
            std::ifstream in(std::string(KINEMO_DEMO_DIR "/data/") + r + "/Position" +
                                 std::to_string(position) + ".dat",
                             std::ios::binary);
            const std::string b((std::istreambuf_iterator<char>(in)), {});
            ASSERT_EQ(b.size(), 20u);
            for (int a = 0; a < 10; ++a) {
                const int v =
                    static_cast<std::int16_t>(static_cast<unsigned char>(b[2 * a]) |
                                              (static_cast<unsigned char>(b[2 * a + 1]) << 8));
                view->setCell(r - 'A', a + 1, std::to_string(v));
                panel.setCell(r - 'A', a + 1, std::to_string(v));
            }
        }
        panel.burstDone(60);
    };

    playTo(7);
    EXPECT_EQ(collisionRedPixels(frame()), 0);
    EXPECT_EQ(pairs->text().toStdString(), "Keine Kollision");

    // Position 8 sets the part down into the turntable's plate.
    playTo(8);
    const QImage hit = frame();
    const QRect where =
        view->screenRect(view->robotBounds('A')).united(view->screenRect(view->robotBounds('D')));
    EXPECT_GT(collisionRedPixels(hit), 200);
    EXPECT_EQ(collisionRedPixels(hit.copy(where)), collisionRedPixels(hit))
        << "red only where the arm and the turntable are";
    EXPECT_EQ(view->colliding(), (std::set<std::pair<int, int>>{{0, 6}, {0, 7}, {0, 8}, {3, 1}}));
    EXPECT_NE(
        pairs->text().indexOf(QStringLiteral("Kollision: A Flansch mit Teil \u2194 D Drehteller")),
        -1)
        << pairs->text().toStdString();
    ASSERT_GE(panel.playbackSteps()->count(), 1);
    EXPECT_TRUE(panel.playbackSteps()->item(0)->text().startsWith(
        QStringLiteral("Position 8: A Flansch mit Teil \u2194 D Drehteller")))
        << panel.playbackSteps()->item(0)->text().toStdString();

    playTo(8);  // the playback's next step stops there again: listed once
    EXPECT_EQ(panel.playbackSteps()->count(), 3);

    // Lifted again, the red is gone and the list keeps what happened.
    playTo(9);
    EXPECT_EQ(collisionRedPixels(frame()), 0);
    EXPECT_EQ(pairs->text().toStdString(), "Keine Kollision");
    EXPECT_EQ(panel.playbackSteps()->count(), 3);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"collision A:flansch D:teller; A:finger_links D:teller; "
                                        "A:finger_rechts D:teller",
                                        "collision none"}));
    playTo(10);  // still clear: nothing new for the journal
    EXPECT_EQ(journal.size(), 2u);
}

}  // namespace
}  // namespace kinemo::standin
