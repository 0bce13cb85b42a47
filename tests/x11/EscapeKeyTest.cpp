// The Escape key as playback sees it on a real X server: a private Xvfb, the key pressed and
// released through the XTEST extension, and the state read back the way playback reads it.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PrivateXServer.h"
#include "platform/PlaybackServices.h"

// After Qt: Xlib's macros clash with names in Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using kinemo::testing::PrivateWeston;
using kinemo::testing::PrivateXServer;

// The key as playback asks for it, on the X server at display, while a second client plays
// the keyboard, as another program or the user would.
void followsTheKey(const std::string& display) {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "x11_tests";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    Display* keyboard = XOpenDisplay(display.c_str());
    ASSERT_NE(keyboard, nullptr);
    int event, error, major, minor;
    ASSERT_TRUE(XTestQueryExtension(keyboard, &event, &error, &major, &minor));
    const KeyCode escapeCode = XKeysymToKeycode(keyboard, XK_Escape);
    const KeyCode spaceCode = XKeysymToKeycode(keyboard, XK_space);
    auto key = [&](KeyCode code, bool down) {
        XTestFakeKeyEvent(keyboard, code, down ? True : False, CurrentTime);
        XSync(keyboard, False);
    };

    kinemo::platform::X11EscapeKey escape;
    // Each step does something to the keyboard or to the watch, then asks once.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool pressed;
    };
    auto tap = [&](KeyCode code) {
        key(code, true);
        key(code, false);
    };
    const std::vector<Step> steps{
        {"nothing", [] {}, false},
        {"Escape down", [&] { key(escapeCode, true); }, true},
        {"held", [] {}, true},
        {"let go", [&] { key(escapeCode, false); }, false},
        {"a tap while not watching: only the state counts", [&] { tap(escapeCode); }, false},
        {"a tap before watching begins",
         [&] {
             tap(escapeCode);
             escape.startWatching();
         },
         false},
        {"a tap while watching", [&] { tap(escapeCode); }, true},
        {"counted once", [] {}, false},
        {"two taps count once", [&] { tap(escapeCode), tap(escapeCode); }, true},
        {"after them", [] {}, false},
        {"another key", [&] { tap(spaceCode); }, false},
        {"held while watching", [&] { key(escapeCode, true); }, true},
        {"still held", [] {}, true},
        {"let go while watching", [&] { key(escapeCode, false); }, false},
        {"a tap after the watch ended, then a new watch",
         [&] {
             escape.stopWatching();
             tap(escapeCode);
             escape.startWatching();
         },
         false},
        {"a tap in the new watch", [&] { tap(escapeCode); }, true},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(escape.pressed(), step.pressed) << step.what;
    }
    escape.stopWatching();
    XCloseDisplay(keyboard);
}

TEST(X11EscapeKey, FollowsTheKeyOnTheServerTheApplicationShowsOn) {
    PrivateXServer server;
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb here";
    followsTheKey(server.display());
}

// A Wayland session: the windows go through XWayland, and so does the key. Weston without a
// screen, with XWayland; its pointer cannot be driven there (a warp ends XWayland), its
// keyboard can.
TEST(X11EscapeKey, FollowsTheKeyThroughXWaylandOnAWaylandSession) {
    PrivateWeston weston;
    if (weston.display().empty()) GTEST_SKIP() << "no headless Weston with XWayland here";
    followsTheKey(weston.display());
}

}  // namespace
