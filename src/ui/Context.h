#pragma once

// What a window's handlers work on: the one state, the window manager, and the way to the
// other windows; with the two steps every window shares, the way to the motion window and
// the shutdown.

#include <QString>
#include <array>
#include <cstddef>

#include "state/State.h"
#include "ui/WindowManager.h"

namespace kinemo::ui {

// The fourteen windows, for the handlers that hide one and show another. Robots are numbered
// from 1, as the state numbers them.
struct Windows {
    Window* main = nullptr;
    Window* motion = nullptr;
    std::array<Window*, kRobotCount> teachWindows{};     // A..F
    std::array<Window*, kRobotCount> settingsWindows{};  // A..F

    Window& teach(int robot) const { return *teachWindows[index(robot)]; }
    Window& settings(int robot) const { return *settingsWindows[index(robot)]; }

private:
    static std::size_t index(int robot) { return static_cast<std::size_t>(robot - 1); }
};

struct Context {
    State& state;
    WindowManager& manager;
    Windows windows;
};

// The robot's letter, "A" for robot 1 to "F" for robot 6, as window names and captions use it.
QString letterOf(int robot);

// The way to the motion window from the main menu and from a teach window: hide the window the
// user leaves, show the motion window, then read the poses and the settings, which its
// activation sees.
void openMotionWindow(Context& context, Window& from);

// Drops the workbook and the sheet and ends the process at once; nothing is written.
void shutdown(Context& context);

}  // namespace kinemo::ui
