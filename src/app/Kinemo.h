#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/Link.h"
#include "platform/PlaybackServices.h"
#include "app/Windows.h"
#include "ui/Context.h"

namespace kinemo::app {

// The whole program: the one state, the window manager and the fourteen windows.
class Kinemo {
public:
    Kinemo(link::Registry& registry, ui::Host host, platform::Sleeper& sleeper,
           platform::EscapeKey& escape);
    ~Kinemo();
    Kinemo(const Kinemo&) = delete;
    Kinemo& operator=(const Kinemo&) = delete;

    // Shows the main window; its load handler is the start-up.
    void start();
    // Called with the document folder as soon as start-up has attached.
    void onAttached(std::function<void(const std::string& docPath)> attached);
    // Brings the window the user works in to the front (a second start asks for it).
    void raiseActiveWindow();

    State& state() { return state_; }
    ui::WindowManager& manager() { return manager_; }
    const Windows& windows() const { return windows_; }

private:
    State state_;
    ui::WindowManager manager_;
    ui::Context context_;
    Windows windows_;
    std::vector<std::unique_ptr<ui::Window>> owned_;
};

}  // namespace kinemo::app
