#include "app/Kinemo.h"

#include "app/MainWindow.h"
#include "app/PendingSettingsWindow.h"
#include "motion/ui/MotionWindow.h"
#include "teach/TeachWindow.h"

namespace kinemo::app {

Kinemo::Kinemo(link::Registry& registry, Host host, motion::ui::Sleeper& sleeper,
               motion::ui::EscapeKey& escape)
    : manager_(std::move(host)), context_{state_, manager_, {}} {
    manager_.followSharedRect(state_);
    auto own = [this](Window* window) {
        owned_.emplace_back(window);
        return window;
    };
    Windows& w = context_.windows;
    w.main = own(new MainWindow(context_, registry));
    w.motion = own(new motion::ui::MotionWindow(context_, sleeper, escape));
    for (int r = 1; r <= kRobotCount; ++r) {
        const auto i = static_cast<std::size_t>(r - 1);
        w.teach[i] = own(new teach::TeachWindow(context_, r));
        w.settings[i] = own(new PendingSettingsWindow(context_, r));
    }
}

Kinemo::~Kinemo() = default;

void Kinemo::start() {
    manager_.show(*context_.windows.main);
}

}  // namespace kinemo::app
