// kinemo-cad: the CAD application whose active document tells Kinemo its data folder.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "../common/Journal.h"
#include "../common/Registration.h"
#include "../common/Server.h"
#include "../common/Signals.h"
#include "CadService.h"
#include "CadWindow.h"
#include "link/Link.h"
#include "link/SocketPaths.h"

using namespace kinemo;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("kinemo-cad");
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("CAD-Anwendung für Kinemo, registriert als \"%1\".").arg(link::kCadAppName));
    options.addHelpOption();
    options.addOption({"journal", "Jede Operation als Zeile an DATEI anhängen.", "DATEI"});
    options.addPositionalArgument("DOKUMENT", "Das aktive Dokument (optional).", "[DOKUMENT]");
    options.process(app);
    if (options.positionalArguments().size() > 1) {
        std::fprintf(stderr, "kinemo-cad: Nur ein Dokument kann aktiv sein.\n");
        return 2;
    }

    QString document;
    if (!options.positionalArguments().isEmpty()) {
        document =
            QDir::cleanPath(QFileInfo(options.positionalArguments().front()).absoluteFilePath());
        if (!QFileInfo(document).dir().exists()) {
            std::fprintf(stderr, "kinemo-cad: Der Ordner des Dokuments \"%s\" gibt es nicht.\n",
                         qPrintable(document));
            return 1;
        }
    }

    standin::Journal journal;
    if (options.isSet("journal") && !journal.open(options.value("journal").toStdString())) {
        std::fprintf(stderr, "kinemo-cad: Das Journal \"%s\" kann nicht geöffnet werden.\n",
                     qPrintable(options.value("journal")));
        return 1;
    }
    standin::Claim claim = standin::claimRegistration(link::kCadAppName);
    if (claim.fd < 0) {
        std::fprintf(stderr, "kinemo-cad: %s\n", claim.error.c_str());
        return 1;
    }

    standin::CadService service(document.toStdString(), journal);
    standin::CadWindow window(document, QString::fromStdString(link::socketPath(
                                            link::runtimeFolder(), link::kSheetAppName)));
    service.onCommand = [&window](std::int32_t command) {
        QMetaObject::invokeMethod(
            &window, [&window, command] { window.showCommand(command); }, Qt::QueuedConnection);
    };
    standin::Server server(claim.fd, service);
    server.onQuit = [] {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    };

    standin::TerminationSignals termination;
    QObject::connect(&termination, &standin::TerminationSignals::terminate, &app,
                     &QCoreApplication::quit);

    window.show();
    server.start();
    const int rc = app.exec();
    server.stop();
    standin::releaseRegistration(claim);
    return rc;
}
