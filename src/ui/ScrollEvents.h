#pragma once

// A scroll bar's two events as the windows' handlers expect them, on top of QScrollBar:
//   change: the value has changed by an arrow, the trough, a key, the wheel, a value or a range
//           set by code, or when a dragged thumb is let go at another value than it was taken;
//   scroll: the thumb is being dragged and the value already stands at its momentary place,
//           once for every move.
// Both are emitted at once, inside the call that changed the value, so handlers that code
// triggers run nested and have finished before that call returns.

#include <QObject>

class QScrollBar;

namespace kinemo::ui {

class ScrollEvents : public QObject {
    Q_OBJECT
public:
    // Becomes a child of bar and takes its name, for the messages of failing handlers.
    explicit ScrollEvents(QScrollBar& bar);
    QScrollBar& bar() const { return bar_; }

signals:
    void change();
    void scroll();

private:
    void valueChanged();
    void released();

    QScrollBar& bar_;
    int pressedAt_ = 0;  // the value when the thumb was taken
};

}  // namespace kinemo::ui
