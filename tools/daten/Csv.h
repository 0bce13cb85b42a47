#pragma once

// The taught program as a CSV table that spreadsheets open: one row per position, a column per
// robot axis ("A1" to "F10"), the labels as the second header row, the axis settings and the
// totals as named rows above the positions. An empty cell is a value its file does not hold;
// the last column names the files that do not exist.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Program.h"

namespace kinemo::daten {

struct CsvStyle {
    char separator = ',';  // ';' for spreadsheets set up for German
    bool byteOrderMark = false;
};

// A CSV file that is not a program: the German message names row, column and text.
class CsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Largest CSV file an import reads: 32767 positions of sixty values with room to spare.
inline constexpr std::size_t kMaxCsvBytes = 64u << 20;

std::string toCsv(const Program& program, const CsvStyle& style);

// The whole file checked before anything is made of it: the separator (',' or ';') is read
// from the header, a byte order mark is skipped. Raises CsvError at the first fault.
Program fromCsv(std::string_view text);

// The column's name as messages give it: "Spalte 5 (A4)".
std::string columnName(std::size_t column);

}  // namespace kinemo::daten
