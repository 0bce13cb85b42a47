#include "teach/TeachWindow.h"

#include <QPushButton>

namespace kinemo::teach {

TeachWindow::TeachWindow(ui::Context& context, int robot)
    : Window(context.manager, "FormEinrichten" + ui::letterOf(robot),
             "Einrichten " + ui::letterOf(robot) + "1-" + ui::letterOf(robot) + "10 - Kinemo", 0, 0,
             4100, 6000),
      context_(context),
      robot_(robot) {
    const ui::Controls c = buildControls({
        ui::button("cmdBewegen", "Bewegen", {2040, 4800, 855, 255}),
        ui::button("cmdSchliessen", "OK", {3120, 4800, 735, 255}),
    });
    auto* bewegen = c.one<QPushButton>("cmdBewegen");
    auto* schliessen = c.one<QPushButton>("cmdSchliessen");
    on(bewegen, &QPushButton::clicked, [this] { cmdBewegenClick(); });
    on(schliessen, &QPushButton::clicked, [this] { cmdSchliessenClick(); });
}

void TeachWindow::onLoad() {
    // Windows A to E stand on top from their load on, window F from each activation.
    if (robot_ != kRobotCount) ui::SetTop(*this, true);
}

void TeachWindow::onActivate() {
    if (robot_ == kRobotCount) ui::SetTop(*this, true);
}

void TeachWindow::onClose() {
    ui::shutdown(context_);
}

void TeachWindow::cmdBewegenClick() {
    ui::openMotionWindow(context_, *this);
}

void TeachWindow::cmdSchliessenClick() {
    context_.manager.hide(*this);
    context_.manager.show(*context_.windows.main);
}

}  // namespace kinemo::teach
