// The Escape key as playback sees it on a real X server: a private Xvfb, the key pressed and
// released through the XTEST extension, and the state read back the way playback reads it.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "PrivateXServer.h"
#include "platform/PlaybackServices.h"

// After Qt: Xlib's macros clash with names in Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using kinemo::testing::PrivateXServer;

void pressEscape(Display* d, bool down) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), down ? True : False, CurrentTime);
    XSync(d, False);
}

TEST(X11EscapeKey, FollowsTheKeyOnTheServerTheApplicationShowsOn) {
    PrivateXServer server;
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb here";
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "x11_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    // A second client plays the keyboard, as another program or the user would.
    Display* keyboard = XOpenDisplay(server.display().c_str());
    ASSERT_NE(keyboard, nullptr);
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(keyboard, &event, &error, &major, &minor));

    kinemo::platform::X11EscapeKey escape;
    EXPECT_FALSE(escape.pressed());
    pressEscape(keyboard, true);
    EXPECT_TRUE(escape.pressed());
    EXPECT_TRUE(escape.pressed()) << "held down, it stays pressed";
    pressEscape(keyboard, false);
    EXPECT_FALSE(escape.pressed());

    // Another key held down is not Escape.
    XTestFakeKeyEvent(keyboard, XKeysymToKeycode(keyboard, XK_space), True, CurrentTime);
    XSync(keyboard, False);
    EXPECT_FALSE(escape.pressed());
    XTestFakeKeyEvent(keyboard, XKeysymToKeycode(keyboard, XK_space), False, CurrentTime);
    XSync(keyboard, False);
    XCloseDisplay(keyboard);
}

}  // namespace
