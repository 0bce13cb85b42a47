// kinemo-sheet: the spreadsheet application Kinemo writes its sixty axis cells into.

#include <QApplication>
#include <QCommandLineParser>

#include "common/Launch.h"
#include "common/WindowPlace.h"
#include "sheet/SheetService.h"
#include "sheet/SheetWindow.h"
#include "link/Link.h"
#include "platform/ProgramStart.h"

using namespace kinemo;

int main(int argc, char** argv) {
    auto app = platform::application(argc, argv, "kinemo-sheet");
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Tabellenkalkulation für Kinemo: eine Arbeitsmappe mit einem Blatt, "
                       "registriert als \"%1\".")
            .arg(link::kSheetAppName));
    options.addHelpOption();
    options.addVersionOption();
    // The workbook and sheet names default to the link's constants, so a caller that gives neither
    // matches what Kinemo asks for.
    options.addOption(
        {"workbook", "Name der geöffneten Arbeitsmappe.", "NAME", link::kWorkbookName});
    options.addOption({"sheet", "Name ihres Tabellenblatts.", "NAME", link::kSheetName});
    standin::addJournalOption(options);
    standin::addWindowOption(options);
    options.process(*app);

    // Set up before the socket is claimed, so a termination signal from then on reaches the Qt
    // signal given to serve instead of ending the process directly.
    standin::TerminationSignals termination;
    standin::Journal journal;
    standin::Claim claim;
    // If the journal can't be opened or the name can't be claimed, the program exits with status 1
    // before any server or window exists.
    if (!standin::openJournal(options, "kinemo-sheet", journal) ||
        !standin::claim("kinemo-sheet", link::kSheetAppName, claim))
        return 1;

    standin::SheetService service(options.value("workbook").toStdString(),
                                  options.value("sheet").toStdString(), journal);
    standin::Server server(claim.fd, service);
    // Without attach, set has no server to broadcast through, and subscribers would hear of no
    // write.
    service.attach(server);
    standin::SheetWindow window(service, server, link::kSheetAppName);
    // Runs before show, so the window first appears in its remembered or first-run place.
    standin::placeWindow(window, options, standin::WindowRole::Sheet);
    window.show();
    return standin::serve(*app, server, claim, termination);
}
