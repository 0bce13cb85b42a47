#include "app/Frame.h"

#include <QWindow>
#include <algorithm>

#include "app/Twips.h"
#include "link/Sheet.h"
#include "store/Store.h"

namespace kinemo::app {

void applySharedRect(const State& s, Window& window) {
    WindowManager& manager = window.manager();
    manager.learnFrame(window);
    const QPoint place(twipsToPixels(s.app.FormLeft), twipsToPixels(s.app.FormTop));
    const QSize size(std::max(1, twipsToPixels(s.app.FormWidth)),
                     std::max(1, twipsToPixels(s.app.FormHeight)));
    window.setFixedSize(size);
    const QMargins& frame = manager.frameMargins();
    if (frame.isNull()) {
        // No frame seen yet (the first window, or none drawn): Qt places a window that was
        // never shown by its frame.
        window.move(place);
    } else {
        // Placed by its inside, which Qt does the same way whether the window is new, was
        // shown and hidden, or is on the screen.
        window.setGeometry(QRect(place + QPoint(frame.left(), frame.top()), size));
    }
}

void storeSharedRect(State& s, const Window& window) {
    WindowManager& manager = window.manager();
    manager.learnFrame(window);
    // The inside's place is what the window system keeps reliably; the frame's follows from
    // the margins.
    const QMargins& frame = manager.frameMargins();
    const QPoint place = window.geometry().topLeft() - QPoint(frame.left(), frame.top());
    s.app.FormLeft = pixelsToTwips16(place.x());
    s.app.FormTop = pixelsToTwips16(place.y());
    s.app.FormWidth = pixelsToTwips16(window.width());
    s.app.FormHeight = pixelsToTwips16(window.height());
}

void SetTop(QWidget& window, bool on) {
    Qt::WindowFlags flags = window.windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    if (flags == window.windowFlags()) return;
    if (QWindow* handle = window.windowHandle()) {
        // QWidget::setWindowFlags would hide and re-create a window that exists already.
        window.overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        window.setWindowFlags(flags);
    }
}

QFont designFont(const QString& family, double points, bool bold) {
    QFont font(family);
    font.setFamilies({family, "Liberation Sans", "Arimo", "Arial", "Helvetica"});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QString letterOf(int robot) {
    return QString(QChar(robotLetter(robot)));
}

void setBackground(QWidget& control, const QColor& colour, QPalette::ColorRole role) {
    QPalette pal = control.palette();
    pal.setColor(role, colour);
    control.setPalette(pal);
    control.setAutoFillBackground(true);
}

void setTextColour(QWidget& control, const QColor& colour) {
    QPalette pal = control.palette();
    pal.setColor(QPalette::WindowText, colour);
    control.setPalette(pal);
}

void openMotionWindow(Context& context, Window& from) {
    context.manager.hide(from);
    context.manager.show(*context.windows.motion);
    ModEinlesenAllePos(context.state);
    ModEinlesenEinstellung1(context.state);
}

void shutdown(Context& context) {
    releaseSheet(context.state);
    context.manager.endProcess(0);
}

}  // namespace kinemo::app
