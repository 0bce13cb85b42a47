#include "common/WindowPlace.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>

namespace kinemo::standin {

namespace {

const char* const kOption = "remember-window";
const char* const kKey = "window/geometry";

// Kinemo's rectangle, 4100 × 6000 twips at 15 twips to the pixel, and room for the frame a
// window manager puts around a window (title bar and borders).
constexpr int kKinemoWidth = 274;
constexpr int kKinemoHeight = 400;
constexpr int kFrame = 32;
// That frame split over its sides: the title bar on top, thin borders elsewhere.
const QMargins kFrameMargins(8, 24, 8, 8);

}  // namespace

void addWindowOption(QCommandLineParser& options) {
    options.addOption({kOption,
                       "Fensterplatz und -größe vom letzten Lauf übernehmen und beim Beenden "
                       "behalten; beim ersten Lauf neben Kinemos Fenstern."});
}

FirstPlace firstPlace(const QRect& available, WindowRole role) {
    const int left = available.left() + kKinemoWidth + kFrame;
    const int width = std::max(320, available.right() + 1 - left - kFrame / 2);
    // The CAD window takes the upper three fifths, the sheet the rest below it.
    const int split = available.top() + available.height() * 3 / 5;
    if (role == WindowRole::Cad)
        return {{left, available.top()},
                {width, std::max(kKinemoHeight, split - available.top() - kFrame)}};
    return {{left, split},
            {std::min(width, 760), std::max(200, available.bottom() + 1 - split - kFrame)}};
}

QRect keepInside(const QRect& frame, const QRect& available) {
    QRect placed(frame.topLeft(), frame.size().boundedTo(available.size()));
    placed.moveLeft(
        std::clamp(placed.left(), available.left(), available.right() + 1 - placed.width()));
    placed.moveTop(
        std::clamp(placed.top(), available.top(), available.bottom() + 1 - placed.height()));
    return placed;
}

void placeWindow(QWidget& window, const QCommandLineParser& options, WindowRole role) {
    if (!options.isSet(kOption)) return;
    QSettings settings(QStringLiteral("Kinemo"), QCoreApplication::applicationName());
    const QByteArray saved = settings.value(kKey).toByteArray();
    if (!saved.isEmpty() && window.restoreGeometry(saved)) {
        // The screen may have shrunk or gone since: keep title bar, borders and status bar on
        // the screen the window lands on, or else on the first one.
        if (!(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            const QRect frame(window.pos(), window.size().grownBy(kFrameMargins));
            QScreen* screen = QGuiApplication::screenAt(frame.center());
            if (!screen) screen = QGuiApplication::primaryScreen();
            if (screen) {
                const QRect placed = keepInside(frame, screen->availableGeometry());
                window.resize(placed.size().shrunkBy(kFrameMargins));
                window.move(placed.topLeft());
            }
        }
    } else {
        QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const FirstPlace place = firstPlace(screen->availableGeometry(), role);
            window.resize(place.inside);
            window.move(place.frame);
        }
    }
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &window,
                     [&window] {
                         QSettings(QStringLiteral("Kinemo"), QCoreApplication::applicationName())
                             .setValue(kKey, window.saveGeometry());
                     });
}

}  // namespace kinemo::standin
