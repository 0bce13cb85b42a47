#include <QApplication>

#include "app/Kinemo.h"
#include "link/SocketLink.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Windows are hidden, not closed; only the shutdown ends the program.
    application.setQuitOnLastWindowClosed(false);

    kinemo::link::SocketRegistry registry;
    kinemo::platform::PreciseSleeper sleeper;
    kinemo::platform::X11EscapeKey escape;
    kinemo::app::Kinemo kinemo(registry, kinemo::ui::Host::real(), sleeper, escape);
    kinemo.start();
    return application.exec();
}
