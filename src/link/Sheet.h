#pragma once

#include "state/State.h"

namespace kinemo::link {

// Writes the ten Pose values of robots A..F into A1..A10, ..., F1..F10 as integers.
void modUpdateExcel(State& s);

// Drops the workbook and sheet references (shutdown).
void releaseSheet(State& s);

}  // namespace kinemo::link
