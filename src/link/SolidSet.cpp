#include "link/SolidSet.h"

namespace kinemo {

void modSolidSet(State& s, link::Registry& registry) {
    auto xlApp = registry.sheetApp();
    auto workbook = xlApp->workbook(link::kWorkbookName);
    auto sheet = workbook->worksheet(link::kSheetName);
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
    cadApp->startCommand(link::kStartupCommand);
}

}  // namespace kinemo
