#pragma once

#include <memory>

#include "app/Frame.h"
#include "link/Link.h"
#include "motion/ui/PlaybackServices.h"

namespace kinemo::app {

class MainWindow;

// The whole program: the one state, the window manager and the fourteen windows.
class Kinemo {
public:
    Kinemo(link::Registry& registry, Host host, motion::ui::Sleeper& sleeper,
           motion::ui::EscapeKey& escape);
    ~Kinemo();
    Kinemo(const Kinemo&) = delete;
    Kinemo& operator=(const Kinemo&) = delete;

    // Shows the main window; its load handler is the start-up.
    void start();

    State& state() { return state_; }
    WindowManager& manager() { return manager_; }
    const Windows& windows() const { return context_.windows; }

private:
    State state_;
    WindowManager manager_;
    Context context_;
    std::vector<std::unique_ptr<Window>> owned_;
};

}  // namespace kinemo::app
