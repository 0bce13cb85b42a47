/*
 * Connects to the running spreadsheet and CAD applications through a Registry. attach gathers
 * every reference into a local Attachment, so modSolidSet writes into the state only after all
 * lookups have returned, and then starts a CAD command.
 */
#include "link/SolidSet.h"

namespace kinemo::link {

Attachment attach(Registry& registry) {
    Attachment a;
    a.xlApp = registry.sheetApp();
    a.workbook = a.xlApp->workbook(kWorkbookName);
    a.sheet = a.workbook->worksheet(kSheetName);
    a.cadApp = registry.cadApp();
    a.cadDoc = a.cadApp->activeDocument();
    // Example: "/work/doc//" becomes "/work/doc". A lone "/" is kept, because the size must stay
    // above 1.
    a.documentFolder = a.cadDoc->folder();
    // Every data path is the folder + "/data/...": a trailing separator would double it.
    while (a.documentFolder.size() > 1 && a.documentFolder.back() == '/')
        a.documentFolder.pop_back();
    return a;
}

void modSolidSet(State& s, Registry& registry) {
    Attachment a = attach(registry);
    s.app.XlApp = std::move(a.xlApp);
    s.app.XlWorkbook = std::move(a.workbook);
    s.app.XlSheet = std::move(a.sheet);
    s.app.CadApp = std::move(a.cadApp);
    s.app.CadDoc = std::move(a.cadDoc);
    s.app.DocPath = std::move(a.documentFolder);
    s.app.CadApp->startCommand(kStartupCommand);
}

}  // namespace kinemo::link
