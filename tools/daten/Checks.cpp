/*
 * Checks a workcell's data files and renders them as German text. findings and overview both parse
 * the files with programOf and discard its notes. Byte lengths are checked against the raw files,
 * while values, ranges and labels come from the parsed program. The per-axis range from bereich
 * decides both the findings about pose values and the "*" marks in the overview.
 */
#include "Checks.h"

#include <cstdio>
#include <optional>

#include "Folder.h"
#include "store/Formats.h"

namespace kinemo::daten {
namespace {

// Each stored value takes two bytes, so a file's expected size is twice its value count.
constexpr std::size_t kTotalsBytes = 2 * kTotalsValues;
constexpr std::size_t kSettingsBytes = 2 * kSettingsValues;
constexpr std::size_t kPoseBytes = 2 * kPoseValues;

std::string axisName(int r, int a) {
    return std::string(1, robotLetter(r)) + std::to_string(a);
}

// The range of robot r's axis a, where the settings file holds a sane one; a negative range is
// a finding of its own and would otherwise put every value of the axis outside.
std::optional<std::int16_t> bereich(const Held& settings, int r, int a) {
    // The settings hold three values per axis: range, small step and large step. Robot r's axes
    // follow all earlier robots' axes, so for r = 2 and a = 3 the range sits at 3 * (kAxisCount +
    // 2).
    const auto at = static_cast<std::size_t>(3 * (kAxisCount * (r - 1) + a - 1));
    if (at >= settings.values.size() || settings.values[at] < 0) return std::nullopt;
    return settings.values[at];
}

// With no usable range (nullopt), no value counts as outside.
bool outside(std::int16_t v, std::optional<std::int16_t> top) {
    return top && (v < 0 || v > *top);
}

std::optional<std::string> lengthFault(const std::optional<std::string>& bytes,
                                       const std::string& name, std::size_t want) {
    // A missing file and a file of the wrong size are each reported as one line, and at most one
    // of the two appears.
    if (!bytes) return name + " fehlt.";
    if (bytes->size() != want)
        return name + " hat " + std::to_string(bytes->size()) + " statt " + std::to_string(want) +
               " Bytes.";
    return std::nullopt;
}

// The taught positions: 1 to the number of positions the totals file holds.
int positionCount(const Held& totals) {
    // A negative count becomes 0, so the position loops run zero times; findings reports the
    // negative count separately.
    return totals.values.empty() ? 0 : std::max<int>(0, totals.values[0]);
}

// "1-4, 7" for a sorted list of numbers.
std::string ranges(const std::vector<int>& numbers) {
    if (numbers.empty()) return "keine";
    std::string out;
    // j runs to the end of each run of consecutive numbers, so {2, 3, 5} gives "2-3, 5".
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (!out.empty()) out += ", ";
        out += std::to_string(numbers[i]);
        if (j > i) out += "-" + std::to_string(numbers[j]);
        i = j + 1;
    }
    return out;
}

std::string padded(const std::string& text, int width) {
    char buf[64];
    // Right-aligns text to width, so padded("A1", 3) gives " A1"; longer text is not cut to width.
    std::snprintf(buf, sizeof buf, "%*s", width, text.c_str());
    return buf;
}

}  // namespace

std::vector<std::string> findings(const Files& files) {
    std::vector<std::string> out;
    std::vector<std::string> ignored;
    const Program p = programOf(files, ignored);

    // The length is checked on the raw bytes; the values below come from whatever programOf could
    // parse.
    if (auto f = lengthFault(files.totals, totalsName(), kTotalsBytes)) out.push_back(*f);
    const int count = positionCount(p.totals);
    if (!p.totals.values.empty() && p.totals.values[0] < 0)
        out.push_back(totalsName() + ": die Zahl der Positionen " +
                      std::to_string(p.totals.values[0]) + " ist negativ.");
    // The current position is checked only when the totals file holds both values, and only when
    // some positions exist.
    if (p.totals.values.size() == 2) {
        // Kinemo reads a current position 0 as 1.
        const int current = p.totals.values[1] == 0 ? 1 : p.totals.values[1];
        if (count > 0 && (current < 1 || current > count))
            out.push_back(totalsName() + ": die aktuelle Position " + std::to_string(current) +
                          " liegt nicht zwischen 1 und " + std::to_string(count) + ".");
    }

    if (auto f = lengthFault(files.settings, settingsName(), kSettingsBytes)) out.push_back(*f);
    for (int r = 1; r <= kRobotCount; ++r) {
        for (int a = 1; a <= kAxisCount; ++a) {
            const auto at = static_cast<std::size_t>(3 * (kAxisCount * (r - 1) + a - 1));
            static const char* const names[3] = {"Bereich", "kleiner Schritt", "großer Schritt"};
            for (std::size_t k = 0; k < 3 && at + k < p.settings.values.size(); ++k) {
                const int v = p.settings.values[at + k];
                // A range may be 0, but a step must be at least 1.
                const int least = k == 0 ? 0 : 1;
                if (v < least)
                    out.push_back(settingsName() + ": " + axisName(r, a) + " " + names[k] + " " +
                                  std::to_string(v) + " ist kleiner als " + std::to_string(least) +
                                  ".");
            }
        }
    }

    if (!files.labels) {
        out.push_back(labelsName() + " fehlt.");
    } else if (store::encodeLabels(*p.labels) != *files.labels) {
        out.push_back(labelsName() + " hat nicht 60 Zeilen, jede mit CR LF beendet.");
    }

    for (const int r : files.missingRobotFolders)
        out.push_back("Der Ordner " + std::string(1, robotLetter(r)) + " fehlt.");
    for (int n = 1; n <= count; ++n) {
        const auto at = files.positions.find(static_cast<std::int16_t>(n));
        for (int r = 1; r <= kRobotCount; ++r) {
            // A missing robot folder was already reported once above, so its position files are
            // not reported one by one.
            if (files.missingRobotFolders.count(r)) continue;
            const std::string name = positionName(r, static_cast<std::int16_t>(n));
            const std::optional<std::string> none;
            const auto& bytes =
                at == files.positions.end() ? none : at->second[static_cast<std::size_t>(r - 1)];
            if (auto f = lengthFault(bytes, name, kPoseBytes)) out.push_back(*f);
            const Held pose = heldValues(bytes, kPoseValues);
            for (std::size_t a = 0; a < pose.values.size(); ++a) {
                const int axis = static_cast<int>(a) + 1;
                const auto top = bereich(p.settings, r, axis);
                // Dereferencing top in the message is sound because outside returns true only when
                // top holds a range.
                if (outside(pose.values[a], top))
                    out.push_back(name + ": " + axisName(r, axis) + " hat den Wert " +
                                  std::to_string(pose.values[a]) +
                                  " außerhalb des Bereichs 0 bis " + std::to_string(*top) + ".");
            }
        }
    }
    return out;
}

std::string overview(const std::string& workcell, const Files& files) {
    std::vector<std::string> ignored;
    const Program p = programOf(files, ignored);
    std::string out = "Arbeitszelle: " + workcell + "\n";
    const int count = positionCount(p.totals);
    // With no totals file, count is 0 and the position file section below is left out.
    if (!files.totals) {
        out += totalsName() + " fehlt: keine Positionen.\n";
    } else {
        out += "Positionen: " + std::to_string(count);
        if (p.totals.values.size() == 2)
            out += ", aktuelle Position: " + std::to_string(p.totals.values[1]);
        out += "\n";
    }

    if (count > 0)
        out += "\nPositionsdateien der Positionen 1 bis " + std::to_string(count) + ":\n";
    for (int r = 1; r <= kRobotCount && count > 0; ++r) {
        std::vector<int> present, missing, shortOnes;
        for (int n = 1; n <= count; ++n) {
            const auto at = files.positions.find(static_cast<std::int16_t>(n));
            // bytes is null when no robot has a file for position n. It points to an empty
            // optional when only this robot's file is missing.
            const auto* bytes = at == files.positions.end()
                                    ? nullptr
                                    : &at->second[static_cast<std::size_t>(r - 1)];
            if (!bytes || !*bytes) {
                missing.push_back(n);
            } else {
                present.push_back(n);
                // Only files shorter than a pose count as too short here; findings reports longer
                // ones.
                if ((*bytes)->size() < kPoseBytes) shortOnes.push_back(n);
            }
        }
        out += "  Roboter " + std::string(1, robotLetter(r)) + ": vorhanden " + ranges(present) +
               "; fehlen " + ranges(missing) + "; zu kurz " + ranges(shortOnes) + "\n";
    }

    out += "\nAchsen (Bereich, kleiner Schritt, großer Schritt, Beschriftung):\n";
    if (!files.settings) out += "  " + settingsName() + " fehlt.\n";
    if (!files.labels) out += "  " + labelsName() + " fehlt.\n";
    for (int r = 1; r <= kRobotCount; ++r) {
        for (int a = 1; a <= kAxisCount; ++a) {
            const auto at = static_cast<std::size_t>(3 * (kAxisCount * (r - 1) + a - 1));
            out += "  " + padded(axisName(r, a), 3);
            for (std::size_t k = 0; k < 3; ++k) {
                // Prints "-" for each value past the end of a short or missing settings file.
                out += at + k < p.settings.values.size()
                           ? padded(std::to_string(p.settings.values[at + k]), 7)
                           : padded("-", 7);
            }
            if (p.labels) out += "  " + (*p.labels)[static_cast<std::size_t>(labelIndex(r, a) - 1)];
            out += "\n";
        }
    }

    out +=
        "\nPosen (\"*\" hinter einem Wert: außerhalb des Bereichs; \"-\": nicht in der Datei):\n";
    for (int r = 1; r <= kRobotCount; ++r) {
        out += "  Roboter " + std::string(1, robotLetter(r)) + "\n  " + padded("Pos.", 6);
        for (int a = 1; a <= kAxisCount; ++a) out += padded(axisName(r, a) + " ", 8);
        out += "\n";
        // Rows follow the parsed positions, not the 1 to count range used above.
        for (const auto& [pos, robots] : p.positions) {
            const Held& h = robots[static_cast<std::size_t>(r - 1)];
            out += "  " + padded(std::to_string(pos), 6);
            if (!h.exists) {
                out += "  (keine Datei)\n";
                continue;
            }
            for (int a = 1; a <= kAxisCount; ++a) {
                const auto i = static_cast<std::size_t>(a - 1);
                if (i >= h.values.size()) {
                    out += padded("-", 8);
                    continue;
                }
                const bool bad = outside(h.values[i], bereich(p.settings, r, a));
                out += padded(std::to_string(h.values[i]) + (bad ? "*" : " "), 8);
            }
            out += "\n";
        }
    }
    return out;
}

}  // namespace kinemo::daten
