#pragma once

#include "link/Link.h"
#include "state/State.h"

namespace kinemo::link {

// Attaches to the running spreadsheet (application, workbook "Schnittstelle.xls", sheet
// "Tabelle1") and CAD application (its active document, whose folder becomes DocPath), then
// starts CAD command 33068. Throws LinkError naming what is missing; the state is left
// untouched then.
void modSolidSet(State& s, Registry& registry);

}  // namespace kinemo::link
