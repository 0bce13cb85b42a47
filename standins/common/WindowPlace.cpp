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

void placeWindow(QWidget& window, const QCommandLineParser& options, WindowRole role) {
    if (!options.isSet(kOption)) return;
    QSettings settings(QStringLiteral("Kinemo"), QCoreApplication::applicationName());
    const QByteArray saved = settings.value(kKey).toByteArray();
    if (saved.isEmpty() || !window.restoreGeometry(saved)) {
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
