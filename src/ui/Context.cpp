#include "ui/Context.h"

#include "link/Sheet.h"
#include "store/Store.h"

namespace kinemo::ui {

QString letterOf(int robot) {
    return QString(QChar(robotLetter(robot)));
}

void openMotionWindow(Context& context, Window& from) {
    context.manager.hide(from);
    context.manager.show(*context.windows.motion);
    store::ModEinlesenAllePos(context.state);
    store::ModEinlesenEinstellung1(context.state);
}

void shutdown(Context& context) {
    link::releaseSheet(context.state);
    context.manager.endProcess(0);
}

}  // namespace kinemo::ui
