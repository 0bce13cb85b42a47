// The Escape key as playback sees it on a real X server: a private Xvfb, the key pressed and
// released through the XTEST extension, and the state read back the way playback reads it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <string>

#include "motion/ui/PlaybackServices.h"

// After Qt: Xlib's macros clash with names in Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// Starts Xvfb on a free display number; empty when no Xvfb can be started here.
class PrivateXServer {
public:
    PrivateXServer() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24",
                     "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char buf[16] = {};
        std::string number;
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) {
            number.append(buf, static_cast<std::size_t>(n));
            if (number.find('\n') != std::string::npos) break;
        }
        ::close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
            number.pop_back();
        if (!number.empty()) display_ = ":" + number;
    }
    ~PrivateXServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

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

    kinemo::motion::ui::X11EscapeKey escape;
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
