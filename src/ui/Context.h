#pragma once

// What a window's handlers work on: the one state, the window manager, and the ways to the
// other windows, which the program's top provides.

#include <QString>

#include "state/State.h"
#include "ui/WindowManager.h"

namespace kinemo::ui {

// The ways between the fourteen windows. Robots are numbered from 1, as the state numbers
// them.
class Navigation {
public:
    virtual ~Navigation() = default;
    virtual Window& mainWindow() = 0;
    virtual Window& motionWindow() = 0;
    virtual Window& teachWindow(int robot) = 0;
    virtual Window& settingsWindow(int robot) = 0;
    // The way to the motion window from the main menu and from a teach window: hide the
    // window the user leaves, show the motion window, then read the poses and the settings,
    // which its activation sees.
    virtual void openMotionWindow(Window& from) = 0;
    // Drops the workbook and the sheet and ends the process at once; nothing is written.
    virtual void shutdown() = 0;
};

struct Context {
    State& state;
    WindowManager& manager;
    Navigation* windows = nullptr;  // set by the program's top before a window is shown
};

// The robot's letter, "A" for robot 1 to "F" for robot 6, as window names and captions use it.
QString letterOf(int robot);

}  // namespace kinemo::ui
