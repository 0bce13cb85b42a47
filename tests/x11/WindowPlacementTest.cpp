// The shared window rectangle handed between windows on a real X server with a window manager
// that draws frames (Openbox on a private Xvfb): a window takes exactly the place another left,
// whether it is new, was shown and hidden before, or is on the screen, however often the place
// is handed on.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <functional>
#include <memory>

#include "PrivateXServer.h"
#include "state/State.h"
#include "ui/Context.h"
#include "ui/WindowManager.h"

// After Qt: Xlib's macros clash with names in Qt's headers.
#include <X11/Xlib.h>

namespace {

using kinemo::testing::ChildProcess;
using kinemo::testing::PrivateXServer;
using kinemo::ui::Window;
using kinemo::ui::WindowManager;

class PlainWindow : public Window {
public:
    PlainWindow(WindowManager& manager, const char* name)
        : Window(manager, name, QString(name) + " - Kinemo", 0, 0, 4100, 6000) {}

protected:
    void onClose() override {}
};

bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
    }
    return false;
}

// Where the X server has the window's inside, in root coordinates: what the user sees, not
// what Qt believes.
QPoint insideOnScreen(QWidget& window) {
    Display* display = XOpenDisplay(nullptr);
    int x = 0, y = 0;
    ::Window child;
    XTranslateCoordinates(display, static_cast<::Window>(window.winId()),
                          DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XCloseDisplay(display);
    return QPoint(x, y);
}

// The window's inside is at place on the screen, and Qt has taken in every report of the
// window manager that put it there. The server is ahead of Qt: while it frames the window the
// manager moves it several times, and Qt's geometry passes through those places as their
// reports come in; a click of the user's comes after them, a read of the test's need not.
bool settledAt(QWidget& window, const QPoint& place) {
    return waitFor([&] {
        return window.isVisible() && insideOnScreen(window) == place &&
               window.geometry().topLeft() == place;
    });
}

// Shows the window and waits until the window manager has framed it with its inside at place.
bool showAt(QWidget& window, const QPoint& place) {
    window.show();
    return settledAt(window, place);
}

TEST(X11WindowPlacement, HandedOnPlaceStaysPutThroughHidingAndShowing) {
    PrivateXServer server("800x600x24");
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb here";
    ChildProcess openbox;
    openbox.start(server.display(), "openbox");
    ::usleep(500 * 1000);
    if (!openbox.running()) GTEST_SKIP() << "no Openbox here";
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "x11_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    kinemo::ui::Host host{[](const std::string&) {}, [](const std::string&) {}, [](int) {}};
    WindowManager manager(host);
    PlainWindow first(manager, "first");
    PlainWindow second(manager, "second");
    kinemo::State state;
    state.app.FormLeft = 1500;  // 100, 60 pixels
    state.app.FormTop = 900;
    state.app.FormWidth = 4100;
    state.app.FormHeight = 6000;
    manager.followSharedRect(state.app);

    // The first window is placed by its frame; once the window manager has framed it, the
    // frame's size is known.
    manager.applySharedRect(first);
    first.show();
    ASSERT_TRUE(waitFor([&] { return first.frameGeometry() != first.geometry(); }));
    const QPoint frame = first.geometry().topLeft() - first.frameGeometry().topLeft();
    ASSERT_NE(frame, QPoint(0, 0));
    EXPECT_TRUE(waitFor([&] { return insideOnScreen(first) == QPoint(100, 60) + frame; }));

    // The user moves the first window; from then on every window, new or shown before, must
    // open exactly there, and leave exactly that place behind.
    first.move(240, 150);
    ASSERT_TRUE(settledAt(first, QPoint(240, 150) + frame));
    for (int round = 0; round < 3; ++round) {
        for (PlainWindow* from : {&first, &second}) {
            PlainWindow* to = from == &first ? &second : &first;
            from->hide();
            manager.storeSharedRect(*from);
            EXPECT_EQ(state.app.FormLeft, 240 * 15) << "round " << round;
            EXPECT_EQ(state.app.FormTop, 150 * 15) << "round " << round;
            manager.applySharedRect(*to);
            EXPECT_TRUE(showAt(*to, QPoint(240, 150) + frame))
                << "round " << round << ", " << to->objectName().toStdString() << " inside at "
                << insideOnScreen(*to).x() << ", " << insideOnScreen(*to).y();
            EXPECT_EQ(to->size(), QSize(273, 400));
        }
    }

    // A window on the screen takes a place handed to it as well (a click from one visible
    // window of ours to another).
    second.hide();
    state.app.FormLeft = 300 * 15;
    state.app.FormTop = 100 * 15;
    ASSERT_TRUE(first.isVisible());
    manager.applySharedRect(first);
    EXPECT_TRUE(waitFor([&] { return insideOnScreen(first) == QPoint(300, 100) + frame; }))
        << "inside at " << insideOnScreen(first).x() << ", " << insideOnScreen(first).y();
}

}  // namespace
