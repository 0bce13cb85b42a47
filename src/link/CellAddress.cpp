/*
 * Converts robot and axis numbers to the fixed names A1..F10, parses and formats general one- or
 * two-letter addresses as zero-based column and one-based row, and writes reals as shortest
 * round-trip text.
 */
#include "link/CellAddress.h"

#include <array>
#include <charconv>

#include "state/State.h"

namespace kinemo::link {

std::string cellAddress(int robotNumber, int axis) {
    return std::string(1, robotLetter(robotNumber)) + std::to_string(axis);
}

const std::string& cellAddressAt(int index0) {
    // Built once on first use, with each name stored at labelIndex - 1; at() throws
    // std::out_of_range for an index outside the array.
    static const std::array<std::string, kLabelCount> all = [] {
        std::array<std::string, kLabelCount> a;
        for (int r = 1; r <= kRobotCount; ++r)
            for (int ax = 1; ax <= kAxisCount; ++ax)
                a[static_cast<std::size_t>(labelIndex(r, ax) - 1)] = cellAddress(r, ax);
        return a;
    }();
    return all.at(static_cast<std::size_t>(index0));
}

std::optional<CellRef> parseCellAddress(std::string_view text) {
    std::size_t i = 0;
    int column = 0;
    while (i < text.size() && text[i] >= 'A' && text[i] <= 'Z' && i < 2) {
        // Letters count from 1, so "AB7" gives 1*26+2 = 28 and column 27.
        column = column * 26 + (text[i] - 'A' + 1);
        ++i;
    }
    // No letter, no digit, a third letter or a leading zero ends here: "ABC1" and "A01" both fail.
    if (i == 0 || i == text.size() || text[i] < '1' || text[i] > '9') return std::nullopt;
    const std::string_view digits = text.substr(i);
    if (digits.size() > 5) return std::nullopt;
    int row = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        row = row * 10 + (c - '0');
    }
    if (row > 65536) return std::nullopt;
    return CellRef{column - 1, row};
}

std::string formatCellAddress(CellRef ref) {
    std::string s;
    const int c = ref.column + 1;
    // Example: column 26 gives c = 27, so the first letter is 'A' + 1 - 1 and the second is 'A' +
    // 0, making "AA".
    if (c > 26) s += static_cast<char>('A' + (c - 1) / 26 - 1);
    s += static_cast<char>('A' + (c - 1) % 26);
    return s + std::to_string(ref.row);
}

std::string formatReal(double value) {
    std::array<char, 64> buf{};
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return std::string(buf.data(), res.ptr);
}

}  // namespace kinemo::link
