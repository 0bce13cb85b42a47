/*
 * Turns a robot number into its letter as a QString.
 */
#include "ui/Context.h"

namespace kinemo::ui {

QString letterOf(int robot) {
    return QString(QChar(robotLetter(robot)));
}

}  // namespace kinemo::ui
