// kinemo-cad: the CAD application whose active document tells Kinemo its data folder.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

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

    // The document's name and folder are known at once, so requests are answered from the
    // start; the scene loads on a thread of its own (a large model takes seconds) and the
    // window says so until it is there. Faults in the document or its models are shown in the
    // window and reported here; whatever could be read is drawn.
    QString noView;
    const bool withView = !document.isEmpty() && standin::openGlAvailable(noView);
    standin::CadService service(document.toStdString(), journal);
    standin::CadWindow window(
        document,
        QString::fromStdString(link::socketPath(link::runtimeFolder(), link::kSheetAppName)),
        service, withView, noView);
    service.onCommand = [&window](std::int32_t command) {
        QMetaObject::invokeMethod(
            &window, [&window, command] { window.showCommand(command); }, Qt::QueuedConnection);
    };
    standin::Server server(claim.fd, service);
    standin::placeWindow(window, options, standin::WindowRole::Cad);
    window.show();

    std::atomic<bool> loaded{false};
    std::thread loader;
    if (!document.isEmpty()) {
        loader = std::thread([&window, &loaded, path = document.toStdString()] {
            auto scene = std::make_shared<scene::LoadedDocument>(scene::readAssembly(path));
            for (const auto& problem : scene->assembly.problems)
                std::fprintf(stderr, "kinemo-cad: %s\n", problem.text().c_str());
            QMetaObject::invokeMethod(
                &window, [&window, scene] { window.showScene(std::move(*scene)); },
                Qt::QueuedConnection);
            loaded = true;
        });
    }
    const int rc = standin::serve(*app, server, claim, termination);
    if (loader.joinable()) {
        if (!loaded) {
            // Ended while loading: the registration is released; the load is not waited for.
            std::fflush(nullptr);
            std::_Exit(rc);
        }
        loader.join();
    }
    return rc;
}
