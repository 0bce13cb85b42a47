// kinemo-sheet: the spreadsheet application Kinemo writes its sixty axis cells into.

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "../common/Journal.h"
#include "../common/Registration.h"
#include "../common/Server.h"
#include "../common/Signals.h"
#include "SheetService.h"
#include "SheetWindow.h"
#include "link/Link.h"

using namespace kinemo;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("kinemo-sheet");
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Tabellenkalkulation für Kinemo: eine Arbeitsmappe mit einem Blatt, "
                       "registriert als \"%1\".")
            .arg(link::kSheetAppName));
    options.addHelpOption();
    options.addOption(
        {"workbook", "Name der geöffneten Arbeitsmappe.", "NAME", link::kWorkbookName});
    options.addOption({"sheet", "Name ihres Tabellenblatts.", "NAME", link::kSheetName});
    options.addOption({"journal", "Jede Operation als Zeile an DATEI anhängen.", "DATEI"});
    options.process(app);

    standin::Journal journal;
    if (options.isSet("journal") && !journal.open(options.value("journal").toStdString())) {
        std::fprintf(stderr, "kinemo-sheet: Das Journal \"%s\" kann nicht geöffnet werden.\n",
                     qPrintable(options.value("journal")));
        return 1;
    }
    standin::Claim claim = standin::claimRegistration(link::kSheetAppName);
    if (claim.fd < 0) {
        std::fprintf(stderr, "kinemo-sheet: %s\n", claim.error.c_str());
        return 1;
    }

    standin::SheetService service(options.value("workbook").toStdString(),
                                  options.value("sheet").toStdString(), journal);
    standin::Server server(claim.fd, service);
    service.attach(server);
    server.onQuit = [] {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    };

    standin::TerminationSignals termination;
    QObject::connect(&termination, &standin::TerminationSignals::terminate, &app,
                     &QCoreApplication::quit);

    standin::SheetWindow window(service, server, link::kSheetAppName);
    window.show();
    server.start();
    const int rc = app.exec();
    server.stop();
    standin::releaseRegistration(claim);
    return rc;
}
