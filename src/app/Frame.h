#pragma once

// What every window shares: the one screen rectangle, keeping a window on top, the way
// windows reach each other, and the shutdown.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>
#include <array>

#include "app/WindowManager.h"
#include "state/State.h"

namespace kinemo::app {

// The fourteen windows, for the handlers that hide one and show another.
struct Windows {
    Window* main = nullptr;
    Window* motion = nullptr;
    std::array<Window*, kRobotCount> teach{};     // A..F
    std::array<Window*, kRobotCount> settings{};  // A..F
};

// What a window's handlers work on.
struct Context {
    State& state;
    WindowManager& manager;
    Windows windows;
};

// The window takes the shared rectangle: left, top, width, height, in this order. Left and top
// place the window's frame; width and height are the size inside it. Window managers report
// frames late and differently, and a size that counted them would grow by a frame whenever
// one was not yet known; the inside size passes from window to window unchanged. The frame's
// place is converted with the frame margins the window manager last showed (see
// WindowManager::learnFrame), so it does not creep when windows are hidden and shown again.
void applySharedRect(const State& s, Window& window);
// The window leaves its own place (of its frame) and its inside size in the shared rectangle,
// in whole twips.
void storeSharedRect(State& s, const Window& window);

// Keeps the window above the windows of all applications (on) or lets it go (off), without
// moving or resizing it.
void SetTop(QWidget& window, bool on);

// The font a control was designed with, or the nearest sans-serif font with the same
// metrics where it is missing: wider fallbacks would cut the captions off at the design sizes.
QFont designFont(const QString& family, double points, bool bold = false);

// The robot's letter, "A" for robot 1 to "F" for robot 6, as window names and captions use it.
QString letterOf(int robot);

// A control's own colours: its background in the given role (filled, not left to the style)
// and the colour of its text.
void setBackground(QWidget& control, const QColor& colour,
                   QPalette::ColorRole role = QPalette::Window);
void setTextColour(QWidget& control, const QColor& colour);

// The way to the motion window from the main menu and from a teach window: hide the window the
// user leaves, show the motion window, then read the poses and the settings, which its
// activation sees.
void openMotionWindow(Context& context, Window& from);

// Drops the workbook and the sheet and ends the process at once; nothing is written.
void shutdown(Context& context);

}  // namespace kinemo::app
