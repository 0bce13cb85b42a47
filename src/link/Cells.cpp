/*
 * Maps robot and axis to the fixed cell names and passes each batch to the worksheet: integer
 * writes and text reads per robot, and sixty real writes closed by one sync.
 */
#include "link/Cells.h"

#include <vector>

#include "link/Link.h"

namespace kinemo::link {

void Cells::writePose(int robot, const Pose& pose) {
    for (int a = 1; a <= kAxisCount; ++a)
        sheet_.writeInt(cellAddressAt(labelIndex(robot, a) - 1), pose[a]);
}

std::array<std::string, kAxisCount> Cells::readAxisTexts(int robot) {
    std::vector<std::string> cells;
    // All ten addresses are gathered first so readTexts can answer them in one batch.
    for (int a = 1; a <= kAxisCount; ++a) cells.push_back(cellAddressAt(labelIndex(robot, a) - 1));
    const std::vector<std::string> texts = sheet_.readTexts(cells);
    std::array<std::string, kAxisCount> out;
    // Copies only as many texts as came back; any missing ones stay empty.
    for (std::size_t i = 0; i < out.size() && i < texts.size(); ++i) out[i] = texts[i];
    return out;
}

void Cells::writeInterpolated(const std::array<double, kLabelCount>& values) {
    for (std::size_t i = 0; i < values.size(); ++i)
        sheet_.writeReal(cellAddressAt(static_cast<int>(i)), values[i]);
    sheet_.sync();
}

void Cells::sync() {
    sheet_.sync();
}

// Sheets without a batch of their own read one cell after the other.
std::vector<std::string> Worksheet::readTexts(const std::vector<std::string>& cells) {
    std::vector<std::string> out;
    out.reserve(cells.size());
    for (const auto& c : cells) out.push_back(readText(c));
    return out;
}

}  // namespace kinemo::link
