#include "app/Frame.h"

#include <QWindow>
#include <algorithm>

#include "app/Twips.h"
#include "link/Sheet.h"

namespace kinemo::app {

void applySharedRect(const State& s, QWidget& window) {
    // The frame, when the window system has put one around the window, is part of the size.
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    window.move(twipsToPixels(s.app.FormLeft), twipsToPixels(s.app.FormTop));
    window.setFixedSize(std::max(1, twipsToPixels(s.app.FormWidth) - frame.width()),
                        std::max(1, twipsToPixels(s.app.FormHeight) - frame.height()));
}

void storeSharedRect(State& s, const QWidget& window) {
    const QRect outer = window.frameGeometry();
    s.app.FormLeft = pixelsToTwips16(outer.x());
    s.app.FormTop = pixelsToTwips16(outer.y());
    s.app.FormWidth = pixelsToTwips16(outer.width());
    s.app.FormHeight = pixelsToTwips16(outer.height());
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

void shutdown(Context& context) {
    releaseSheet(context.state);
    context.manager.endProcess(0);
}

}  // namespace kinemo::app
