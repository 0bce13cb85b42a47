#include "link/Sheet.h"

#include "link/Cells.h"
#include "link/Link.h"

namespace kinemo::link {

void modUpdateExcel(State& s) {
    link::Worksheet& sheet = *s.app.XlSheet;
    for (int r = 1; r <= kRobotCount; ++r)
        for (int a = 1; a <= kAxisCount; ++a)
            sheet.writeInt(link::cellAddressAt(labelIndex(r, a) - 1), s.robot(r).Pose[a]);
    sheet.sync();
}

void releaseSheet(State& s) {
    s.app.XlWorkbook.reset();
    s.app.XlSheet.reset();
}

}  // namespace kinemo::link
