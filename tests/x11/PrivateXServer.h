#pragma once

// A private Xvfb for tests that need a real X server, and optionally a window manager on it;
// a private Weston with XWayland for a Wayland session.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kinemo::testing {

// Starts a program with the given arguments and DISPLAY set; stops it with SIGTERM on
// destruction. pid() is -1 when it could not be forked.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { stop(); }

    void start(const std::string& display, const char* program) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("DISPLAY", display.c_str(), 1);
            ::execlp(program, program, static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // True while the child runs (it has not ended, for instance because the program is
    // missing).
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

// Starts Xvfb on a free display number; display() is empty when no Xvfb can be started here.
class PrivateXServer {
public:
    explicit PrivateXServer(const char* screen = "320x240x24") {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // A test that crashes must not leave its X server behind.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            // -noreset: a server that resets when its last client leaves drops the clients that
            // are still connecting, such as a window manager started beside the first client.
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten",
                     "tcp", "-noreset", static_cast<char*>(nullptr));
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
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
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

// Weston without a screen (its headless backend) with XWayland, in a runtime folder of its
// own; display() is XWayland's, empty where Weston or XWayland cannot start here.
class PrivateWeston {
public:
    PrivateWeston() {
        char folder[] = "/tmp/kinemo-weston-XXXXXX";
        if (!::mkdtemp(folder)) return;
        runtime_ = folder;
        const std::string log = "--log=" + runtime_ + "/weston.log";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
            ::unsetenv("WAYLAND_DISPLAY");
            ::unsetenv("DISPLAY");
            ::execlp("weston", "weston", "--backend=headless-backend.so", "--xwayland",
                     "--socket=kinemo-test", "--idle-time=0", log.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Weston names XWayland's display in its log once it listens there.
        const std::string mark = "xserver listening on display ";
        for (int i = 0; i < 200 && display_.empty(); ++i) {
            std::ifstream in(runtime_ + "/weston.log");
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            const auto at = text.find(mark);
            if (at != std::string::npos) {
                const auto end = text.find('\n', at);
                if (end != std::string::npos)
                    display_ = text.substr(at + mark.size(), end - at - mark.size());
            }
            int status = 0;
            if (display_.empty() && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            if (display_.empty()) ::usleep(50 * 1000);
        }
    }
    PrivateWeston(const PrivateWeston&) = delete;
    PrivateWeston& operator=(const PrivateWeston&) = delete;
    ~PrivateWeston() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (!runtime_.empty()) std::filesystem::remove_all(runtime_);
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string runtime_;
    std::string display_;
};

}  // namespace kinemo::testing
