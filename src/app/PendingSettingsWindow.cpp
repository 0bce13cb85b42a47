/*
 * Frame-only settings window for one robot, named and captioned by its letter and kept on top once
 * loaded. Closing it unloads it and shows the main window.
 */
#include "app/PendingSettingsWindow.h"

namespace kinemo::app {

PendingSettingsWindow::PendingSettingsWindow(Context& context, int robot)
    : Window(context.manager, "formEinstellen_" + letterOf(robot),
             "Einstellen  " + letterOf(robot) + "1-" + letterOf(robot) + "10 - Kinemo", 0, 0, 3960,
             6390),
      context_(context) {}

void PendingSettingsWindow::onLoad() {
    SetTop(*this, true);
}

void PendingSettingsWindow::onClose() {
    context_.manager.unload(*this);
    context_.manager.show(*context_.windows.main);
}

}  // namespace kinemo::app
