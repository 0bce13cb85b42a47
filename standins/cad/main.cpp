// kinemo-cad: the CAD application whose active document tells Kinemo its data folder.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "common/Launch.h"
#include "common/WindowPlace.h"
#include "cad/CadService.h"
#include "cad/CadView.h"
#include "cad/CadWindow.h"
#include "link/Link.h"
#include "link/SocketPaths.h"
#include "platform/ProgramStart.h"

using namespace kinemo;

int main(int argc, char** argv) {
    auto app = platform::application(argc, argv, "kinemo-cad");
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("CAD-Anwendung für Kinemo, registriert als \"%1\".").arg(link::kCadAppName));
    options.addHelpOption();
    options.addVersionOption();
    standin::addJournalOption(options);
    standin::addWindowOption(options);
    options.addPositionalArgument("DOKUMENT", "Das aktive Dokument (optional).", "[DOKUMENT]");
    options.process(*app);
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

    standin::TerminationSignals termination;
    standin::Journal journal;
    standin::Claim claim;
    if (!standin::openJournal(options, "kinemo-cad", journal) ||
        !standin::claim("kinemo-cad", link::kCadAppName, claim))
        return 1;

    // The scene: faults in the document or its models are shown in the window and reported
    // here; whatever could be read is drawn.
    scene::LoadedDocument loaded;
    if (!document.isEmpty()) loaded = scene::readAssembly(document.toStdString());
    for (const auto& problem : loaded.assembly.problems)
        std::fprintf(stderr, "kinemo-cad: %s\n", problem.text().c_str());
    QString noView;
    const bool withView = loaded.isAssembly && standin::openGlAvailable(noView);

    standin::CadService service(document.toStdString(), journal);
    standin::CadWindow window(
        document, std::move(loaded),
        QString::fromStdString(link::socketPath(link::runtimeFolder(), link::kSheetAppName)),
        service, withView, noView);
    service.onCommand = [&window](std::int32_t command) {
        QMetaObject::invokeMethod(
            &window, [&window, command] { window.showCommand(command); }, Qt::QueuedConnection);
    };
    standin::Server server(claim.fd, service);
    standin::placeWindow(window, options, standin::WindowRole::Cad);
    window.show();
    return standin::serve(*app, server, claim, termination);
}
