#include "ui/ScrollEvents.h"

#include <QScrollBar>

namespace kinemo::ui {

ScrollEvents::ScrollEvents(QScrollBar& bar) : QObject(&bar), bar_(bar) {
    setObjectName(bar.objectName());
    // Tracking makes the value follow the thumb during a drag, which scroll reports.
    bar_.setTracking(true);
    connect(&bar_, &QScrollBar::valueChanged, this, [this] { valueChanged(); });
    connect(&bar_, &QScrollBar::sliderPressed, this, [this] { pressedAt_ = bar_.value(); });
    connect(&bar_, &QScrollBar::sliderReleased, this, [this] { released(); });
}

void ScrollEvents::valueChanged() {
    if (bar_.isSliderDown())
        emit scroll();
    else
        emit change();
}

void ScrollEvents::released() {
    // The drag's moves were reported as scroll; the value it ends at is the one change.
    if (bar_.value() != pressedAt_) emit change();
}

}  // namespace kinemo::ui
