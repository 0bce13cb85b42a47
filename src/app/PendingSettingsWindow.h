#pragma once

#include "app/Frame.h"

namespace kinemo::app {

// formEinstellen_A..F until the settings table is built: the window's frame only. Closing it
// unloads it and leads back to the main window.
class PendingSettingsWindow : public Window {
public:
    PendingSettingsWindow(Context& context, int robot);

protected:
    void onLoad() override;
    void onClose() override;

private:
    Context& context_;
};

}  // namespace kinemo::app
