#pragma once

#include "state/State.h"

namespace kinemo::link {

// Writes the Pose of robots A..F into A1..A10, ..., F1..F10 as integers (Cells::writePose),
// then waits until the sheet has taken them. Reads XlSheet and the six poses.
void modUpdateExcel(State& s);

// Drops the workbook and sheet references (shutdown).
void releaseSheet(State& s);

}  // namespace kinemo::link
