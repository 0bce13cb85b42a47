#pragma once

#include <memory>
#include <string>

#include "link/Link.h"
#include "state/State.h"

namespace kinemo::link {

// What attaching finds: the spreadsheet's application, workbook and sheet, the CAD
// application and its active document, and that document's folder without a trailing
// separator.
struct Attachment {
    std::shared_ptr<SheetApp> xlApp;
    std::shared_ptr<Workbook> workbook;
    std::shared_ptr<Worksheet> sheet;
    std::shared_ptr<CadApp> cadApp;
    std::shared_ptr<CadDocument> cadDoc;
    std::string documentFolder;
};

// Finds the running applications, workbook "Schnittstelle.xls", its sheet "Tabelle1" and the
// CAD application's active document. Throws LinkError naming what is missing.
Attachment attach(Registry& registry);

// attach(), the references and the document's folder into XlApp, XlWorkbook, XlSheet, CadApp,
// CadDoc and DocPath, then CAD command 33068. The state is left untouched when attaching
// fails.
void modSolidSet(State& s, Registry& registry);

}  // namespace kinemo::link
