#pragma once

// Where the stand-ins' windows appear. Kinemo's windows keep the top-left corner of the
// screen, 4100 × 6000 twips, and stand above all others; the stand-ins go beside them, the CAD
// window to the right and the sheet below it, so that neither hides under Kinemo or under the
// other. The launcher asks them to remember where the user put them.

#include <QRect>

class QCommandLineParser;
class QWidget;

namespace kinemo::standin {

enum class WindowRole { Cad, Sheet };

// --remember-window.
void addWindowOption(QCommandLineParser& options);

// With --remember-window: the window takes the place and size it had when the program last
// ended (the program's QSettings), or on the first run its place beside Kinemo on the screen it
// opens on; it leaves them there when the program ends. A remembered place is kept inside the
// screen the window lands on. Without the option nothing changes, and nothing is stored.
void placeWindow(QWidget& window, const QCommandLineParser& options, WindowRole role);

// The first run's frame place (top-left) and inside size on a screen's available area.
struct FirstPlace {
    QPoint frame;
    QSize inside;
};
FirstPlace firstPlace(const QRect& available, WindowRole role);

// A window's frame rectangle moved inside a screen's available area, and shrunk to it first
// where it is wider or taller.
QRect keepInside(const QRect& frame, const QRect& available);

}  // namespace kinemo::standin
