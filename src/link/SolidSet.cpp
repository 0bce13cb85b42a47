#include "link/SolidSet.h"

namespace kinemo::link {

void modSolidSet(State& s, Registry& registry) {
    auto xlApp = registry.sheetApp();
    auto workbook = xlApp->workbook(kWorkbookName);
    auto sheet = workbook->worksheet(kSheetName);
    auto cadApp = registry.cadApp();
    auto cadDoc = cadApp->activeDocument();
    std::string folder = cadDoc->folder();
    // Every data path is DocPath + "/data/...": a trailing separator would double it.
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();

    s.app.XlApp = std::move(xlApp);
    s.app.XlWorkbook = std::move(workbook);
    s.app.XlSheet = std::move(sheet);
    s.app.CadApp = cadApp;
    s.app.CadDoc = std::move(cadDoc);
    s.app.DocPath = std::move(folder);
    cadApp->startCommand(kStartupCommand);
}

}  // namespace kinemo::link
