/*
 * Builds the whole program and keeps it alive. The constructor makes the main window, the motion
 * window, and one teach and one settings window per robot. Each goes into owned_, and its raw
 * pointer goes into the Windows table that context_ hands to every window. start then shows the
 * main window through the manager.
 */
#include "app/Kinemo.h"

#include "app/MainWindow.h"
#include "motionwindow/MotionWindow.h"
#include "settings/SettingsWindow.h"
#include "teach/TeachWindow.h"

namespace kinemo::app {

Kinemo::Kinemo(link::Registry& registry, ui::Host host, platform::Sleeper& sleeper,
               platform::EscapeKey& escape)
    : manager_(std::move(host)), context_{state_, manager_, &windows_}, windows_(context_) {
    manager_.followSharedRect(state_.app);
    // Moves each new window into owned_ and hands back the raw pointer that the table keeps.
    auto own = [this](ui::Window* window) {
        owned_.emplace_back(window);
        return window;
    };
    Windows& w = windows_;
    w.main = own(new MainWindow(context_, registry));
    w.motion = own(new motionwindow::MotionWindow(context_, sleeper, escape));
    for (int r = 1; r <= kRobotCount; ++r) {
        // Robot r takes slot r - 1, so robot 1 is in slot 0 and robot 6 is in slot 5.
        const auto i = static_cast<std::size_t>(r - 1);
        w.teachWindows[i] = own(new teach::TeachWindow(context_, r));
        w.settingsWindows[i] = own(new settings::SettingsWindow(context_, r));
    }
}

Kinemo::~Kinemo() = default;

void Kinemo::start() {
    manager_.show(*windows_.main);
}

void Kinemo::onAttached(std::function<void(const std::string&)> attached) {
    // The cast holds because the constructor sets main only to a MainWindow.
    static_cast<MainWindow*>(windows_.main)->attached = std::move(attached);
}

void Kinemo::raiseActiveWindow() {
    // After the process has ended, or when no visible window is active, a raise request does
    // nothing.
    if (manager_.ended()) return;
    ui::Window* window = manager_.activeWindow();
    if (!window || !window->isVisible()) return;
    window->raise();
    window->activateWindow();
}

}  // namespace kinemo::app
