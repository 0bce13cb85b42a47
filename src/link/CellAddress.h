#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kinemo::link {

// "A1".."F10": robot letter of robot number r (1..6) followed by the decimal axis number.
std::string cellAddress(int robotNumber, int axis);

// The sixty cell addresses in write order A1..A10, B1..B10, ..., F1..F10.
const std::string& cellAddressAt(int index0);

// A general A1-style address (column letters A..Z, one or two, row 1..65536), as the
// spreadsheet stand-in accepts; nullopt for anything else.
struct CellRef {
    int column = 0;  // 0 for "A"
    int row = 0;     // 1-based
};
std::optional<CellRef> parseCellAddress(std::string_view text);
std::string formatCellAddress(CellRef ref);

// Shortest decimal text that reads back to the same double ("44.75", "1e+20", "-0").
std::string formatReal(double value);

}  // namespace kinemo::link
