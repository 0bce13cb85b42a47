#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <filesystem>
#include <string>

#include "app/Kinemo.h"
#include "app/ManualKey.h"
#include "app/SingleInstance.h"
#include "link/SessionLock.h"
#include "link/SocketLink.h"
#include "link/SocketPaths.h"
#include "platform/ProgramStart.h"

namespace {

// The shipped SVG drawn at the sizes window managers and docks ask for; drawn here rather than
// left to an image plugin that a bare session may lack.
QIcon programIcon() {
    QSvgRenderer svg(QStringLiteral(":/de.kinemo.Kinemo.svg"));
    QIcon icon;
    if (!svg.isValid()) return icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        svg.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

int main(int argc, char** argv) {
    auto application = kinemo::platform::application(argc, argv, "kinemo");
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral(
        "Kinemo fährt bis zu sechs Robotermodelle (A bis F, je zehn Achsen) im CAD-Modell ab: "
        "Es schreibt die Achswerte in die Zellen A1 bis F10 der Tabellenkalkulation "
        "(\"Excel.Application\"), der das CAD-Modell (\"SolidEdge.Application\") folgt. Beide "
        "müssen beim Start laufen; die Daten liegen im Ordner \"data\" neben dem aktiven "
        "CAD-Dokument. kinemo-workcell startet beide mit Kinemo."));
    options.addHelpOption();
    options.addVersionOption();
    options.process(*application);

    // Windows are hidden, not closed; only the shutdown ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Every window of ours, message boxes included, carries it.
    QApplication::setWindowIcon(programIcon());

    // One Kinemo per session, decided before any cell or file is touched. The lock is held
    // until the process ends, however it ends.
    const std::string folder = kinemo::link::runtimeFolder();
    kinemo::link::SessionLock lock(folder);
    switch (lock.outcome()) {
        case kinemo::link::SessionLock::Outcome::Held:
            return kinemo::app::secondStart(folder);
        case kinemo::link::SessionLock::Outcome::Failed:
            kinemo::ui::Host::real().showFailure(lock.reason());
            return 1;
        case kinemo::link::SessionLock::Outcome::Taken:
            break;
    }

    kinemo::app::DesktopOpener opener;
    kinemo::app::ManualKey manualKey(
        opener, kinemo::app::manualPath(QCoreApplication::applicationDirPath(),
                                        {QStringLiteral(KINEMO_BUILD_MANUAL),
                                         QStringLiteral(KINEMO_SOURCE_MANUAL)}));
    application->installEventFilter(&manualKey);

    kinemo::link::SocketRegistry registry;
    kinemo::platform::PreciseSleeper sleeper;
    kinemo::platform::X11EscapeKey escape;
    kinemo::app::Kinemo kinemo(registry, kinemo::ui::Host::real(), sleeper, escape);
    kinemo::app::RaiseRequests raise(folder, [&kinemo] { kinemo.raiseActiveWindow(); });
    kinemo.onAttached([&lock](const std::string& docPath) {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(docPath, ec);
        lock.setDocumentFolder(ec ? docPath : absolute.lexically_normal().string());
    });
    kinemo.start();
    return application->exec();
}
