// The shared window rectangle handed between windows on a real X server with a window manager
// that draws frames (Openbox on a private Xvfb): a window shown again takes exactly the place
// another left, however often the place is handed on.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <functional>

#include "PrivateXServer.h"
#include "app/Frame.h"
#include "state/State.h"

namespace {

using kinemo::testing::ChildProcess;
using kinemo::testing::PrivateXServer;

bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done()) return true;
    }
    return false;
}

// Shows the window and waits until the window manager has framed and placed it.
bool showFramed(QWidget& window, const QPoint& framePlace) {
    window.show();
    return waitFor([&] {
        return window.isVisible() && window.geometry().topLeft() != window.pos() &&
               window.frameGeometry().topLeft() == framePlace;
    });
}

TEST(X11WindowPlacement, HandedOnPlaceStaysPutThroughHidingAndShowing) {
    PrivateXServer server("800x600x24");
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb here";
    ChildProcess openbox;
    openbox.start(server.display(), "openbox");
    ::usleep(300 * 1000);
    if (!openbox.running()) GTEST_SKIP() << "no Openbox here";
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "x11_window_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    kinemo::State state;
    state.app.FormLeft = 1500;  // 100, 60 pixels
    state.app.FormTop = 900;
    state.app.FormWidth = 4100;
    state.app.FormHeight = 6000;
    // Made like the application's windows: a fixed single border with a close button only.
    const Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    QWidget first(nullptr, flags);
    QWidget second(nullptr, flags);
    kinemo::app::applySharedRect(state, first);
    // Nothing is known of the frame until the window manager has had the window once; give
    // it time to come up before the first window is shown.
    ASSERT_TRUE(showFramed(first, QPoint(100, 60)))
        << "frame at " << first.x() << ", " << first.y();

    // Back and forth between two windows, each shown and hidden several times: the place
    // the user gave the first window must reach every later showing unchanged.
    first.move(240, 150);
    ASSERT_TRUE(waitFor([&] { return first.frameGeometry().topLeft() == QPoint(240, 150); }));
    for (int round = 0; round < 3; ++round) {
        for (QWidget* from : {&first, &second}) {
            QWidget* to = from == &first ? &second : &first;
            kinemo::app::storeSharedRect(state, *from);
            EXPECT_EQ(state.app.FormLeft, 240 * 15) << "round " << round;
            EXPECT_EQ(state.app.FormTop, 150 * 15) << "round " << round;
            from->hide();
            kinemo::app::applySharedRect(state, *to);
            EXPECT_TRUE(showFramed(*to, QPoint(240, 150)))
                << "round " << round << ": frame at " << to->x() << ", " << to->y();
            EXPECT_EQ(to->size(), QSize(273, 400));
        }
    }
}

}  // namespace
