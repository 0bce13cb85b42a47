/*
 * Writes every robot's pose into the chosen sheet through Cells, waits until it takes them, and
 * drops workbook and sheet references.
 */
#include "link/Sheet.h"

#include "link/Cells.h"
#include "link/Link.h"

namespace kinemo::link {

void modUpdateExcel(State& s) {
    Cells cells(*s.app.XlSheet);
    for (int r = 1; r <= kRobotCount; ++r) cells.writePose(r, s.robot(r).Pose);
    cells.sync();
}

void releaseSheet(State& s) {
    s.app.XlWorkbook.reset();
    s.app.XlSheet.reset();
}

}  // namespace kinemo::link
