#pragma once

#include "ui/Context.h"

namespace kinemo::teach {

// FormEinrichtenA..F: the window's frame and its way in and out. The axes, the positions and
// the pose commands come later; until then the window shows its robot and two buttons.
class TeachWindow : public ui::Window {
public:
    TeachWindow(ui::Context& context, int robot);
    int robot() const { return robot_; }

protected:
    void onLoad() override;
    void onActivate() override;
    void onClose() override;

private:
    void cmdBewegenClick();
    void cmdSchliessenClick();

    ui::Context& context_;
    int robot_;
};

}  // namespace kinemo::teach
