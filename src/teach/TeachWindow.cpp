#include "teach/TeachWindow.h"

#include <QPushButton>

namespace kinemo::teach {

TeachWindow::TeachWindow(app::Context& context, int robot)
    : Window(context.manager, "FormEinrichten" + app::letterOf(robot),
             "Einrichten " + app::letterOf(robot) + "1-" + app::letterOf(robot) + "10 - Kinemo", 0,
             0, 4100, 6000),
      context_(context),
      robot_(robot) {
    auto* bewegen = place(new QPushButton("Bewegen"), "cmdBewegen", 2040, 4800, 855, 255);
    auto* schliessen = place(new QPushButton("OK"), "cmdSchliessen", 3120, 4800, 735, 255);
    on(bewegen, &QPushButton::clicked, [this] { cmdBewegenClick(); });
    on(schliessen, &QPushButton::clicked, [this] { cmdSchliessenClick(); });
}

void TeachWindow::onLoad() {
    // Windows A to E stand on top from their load on, window F from each activation.
    if (robot_ != kRobotCount) app::SetTop(*this, true);
}

void TeachWindow::onActivate() {
    if (robot_ == kRobotCount) app::SetTop(*this, true);
}

void TeachWindow::onClose() {
    app::shutdown(context_);
}

void TeachWindow::cmdBewegenClick() {
    app::openMotionWindow(context_, *this);
}

void TeachWindow::cmdSchliessenClick() {
    context_.manager.hide(*this);
    context_.manager.show(*context_.windows.main);
}

}  // namespace kinemo::teach
