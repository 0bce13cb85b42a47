#include "app/Frame.h"

#include <QWindow>
#include <algorithm>

#include "app/Twips.h"
#include "link/Sheet.h"

namespace kinemo::app {

void applySharedRect(const State& s, QWidget& window) {
    window.move(twipsToPixels(s.app.FormLeft), twipsToPixels(s.app.FormTop));
    window.setFixedSize(std::max(1, twipsToPixels(s.app.FormWidth)),
                        std::max(1, twipsToPixels(s.app.FormHeight)));
}

void storeSharedRect(State& s, const QWidget& window) {
    const QPoint place = window.frameGeometry().topLeft();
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

void shutdown(Context& context) {
    releaseSheet(context.state);
    context.manager.endProcess(0);
}

}  // namespace kinemo::app
