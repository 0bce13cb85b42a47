#pragma once

// The taught program of a workcell as the data tool sees it: the values each data file holds,
// and which files are missing. It is what an export writes and an import restores, so it
// keeps everything that tells one workcell from another, short and missing files included.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "state/State.h"

namespace kinemo::daten {

inline constexpr std::size_t kTotalsValues = 2;
inline constexpr std::size_t kSettingsValues = 3 * kRobotCount * kAxisCount;  // 180
inline constexpr std::size_t kPoseValues = kAxisCount;

// The 16-bit values at the start of one binary file, as many as it holds (up to its layout's
// count), or no file at all.
struct Held {
    bool exists = false;
    std::vector<std::int16_t> values;

    friend bool operator==(const Held& a, const Held& b) {
        return a.exists == b.exists && a.values == b.values;
    }
};

using Labels = std::array<std::string, kLabelCount>;  // UTF-8, robot A axis 1 first

struct Program {
    Held totals;                   // positions in all, current position
    Held settings;                 // Bereich, ScrKln, ScrGrs of A1..F10, in file order
    std::optional<Labels> labels;  // nothing: no label file
    std::map<std::int16_t, std::array<Held, kRobotCount>> positions;  // by position number
};

// The raw bytes of the data files, each missing one as nothing.
struct Files {
    std::optional<std::string> totals;
    std::optional<std::string> settings;
    std::optional<std::string> labels;
    std::map<std::int16_t, std::array<std::optional<std::string>, kRobotCount>> positions;
    // Robot folders (1 for A to 6 for F) that are not there; what reads the files tells them.
    std::set<int> missingRobotFolders;
};

// The program the files hold. What a file holds beyond its layout (a last odd byte, bytes
// after the last value, a label file not in Kinemo's own form) cannot be carried; each such
// case adds a German sentence to notes.
Program programOf(const Files& files, std::vector<std::string>& notes);

// The files that hold the program; positions whose files are all missing give no entry.
Files filesOf(const Program& program);

// The values a binary file of the given layout holds, and the bytes it holds beyond them.
Held heldValues(const std::optional<std::string>& bytes, std::size_t layoutCount);

}  // namespace kinemo::daten
