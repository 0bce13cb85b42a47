#pragma once

// The fourteen windows of the program, and the ways between them that read data files or end
// the program.

#include <array>
#include <cstddef>

#include "ui/Context.h"

namespace kinemo::app {

class Windows : public ui::Navigation {
public:
    explicit Windows(ui::Context& context) : context_(context) {}

    ui::Window* main = nullptr;
    ui::Window* motion = nullptr;
    std::array<ui::Window*, kRobotCount> teachWindows{};     // A..F
    std::array<ui::Window*, kRobotCount> settingsWindows{};  // A..F

    ui::Window& teach(int robot) const { return *teachWindows[index(robot)]; }
    ui::Window& settings(int robot) const { return *settingsWindows[index(robot)]; }

    ui::Window& mainWindow() override { return *main; }
    ui::Window& motionWindow() override { return *motion; }
    ui::Window& teachWindow(int robot) override { return teach(robot); }
    ui::Window& settingsWindow(int robot) override { return settings(robot); }
    void openMotionWindow(ui::Window& from) override;
    void shutdown() override;

private:
    static std::size_t index(int robot) { return static_cast<std::size_t>(robot - 1); }
    ui::Context& context_;
};

}  // namespace kinemo::app
