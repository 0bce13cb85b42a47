#include "settings/SettingsWindow.h"

namespace kinemo::settings {

SettingsWindow::SettingsWindow(ui::Context& context, int robot)
    : Window(context.manager, "formEinstellen_" + ui::letterOf(robot),
             "Einstellen  " + ui::letterOf(robot) + "1-" + ui::letterOf(robot) + "10 - Kinemo", 0,
             0, 3960, 6390),
      context_(context) {}

void SettingsWindow::onLoad() {
    ui::SetTop(*this, true);
}

void SettingsWindow::onClose() {
    context_.manager.unload(*this);
    context_.manager.show(*context_.windows.main);
}

}  // namespace kinemo::settings
