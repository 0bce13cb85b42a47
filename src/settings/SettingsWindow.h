#pragma once

#include "ui/Context.h"

namespace kinemo::settings {

// formEinstellen_A..F until the settings table is built: the window's frame only. Closing it
// unloads it and leads back to the main window.
class SettingsWindow : public ui::Window {
public:
    SettingsWindow(ui::Context& context, int robot);

protected:
    void onLoad() override;
    void onClose() override;

private:
    ui::Context& context_;
};

}  // namespace kinemo::settings
