/*
 * Converts between the raw bytes of a workcell's data files and the Program of held 16-bit values,
 * in both directions. programOf decodes each file with heldValues, keeping no more values than its
 * layout allows, and adds a German note for each file with bytes it drops. filesOf encodes each
 * held file again. A missing file stays missing both ways, so missing and short files survive a
 * round trip.
 */
#include "Program.h"

#include "Folder.h"
#include "store/Formats.h"

namespace kinemo::daten {
namespace {

void noteExtraBytes(const std::optional<std::string>& bytes, std::size_t layoutCount,
                    const std::string& name, std::vector<std::string>& notes) {
    if (!bytes) return;
    const std::size_t size = bytes->size();
    // Each value takes two bytes. With the totals layout of 2 values, a 7-byte file gets a note
    // for 3 extra bytes, and a 3-byte file gets the single-byte note. A file that is both too long
    // and odd gets only the first note.
    if (size > 2 * layoutCount) {
        notes.push_back("\"" + name + "\" hat " + std::to_string(size) + " statt " +
                        std::to_string(2 * layoutCount) + " Bytes; die " +
                        std::to_string(size - 2 * layoutCount) +
                        " Bytes danach gehören zu keinem Wert und werden nicht übernommen.");
    } else if (size % 2 != 0) {
        notes.push_back("\"" + name +
                        "\" endet mit einem einzelnen Byte, das zu keinem Wert "
                        "gehört; es wird nicht übernommen.");
    }
}

std::optional<std::string> bytesOf(const Held& held) {
    // Only a missing file gives nothing; an existing Held gives a file even when it holds no
    // values.
    if (!held.exists) return std::nullopt;
    std::string bytes;
    store::encodeInt16s(bytes, held.values.data(), held.values.size());
    return bytes;
}

}  // namespace

Held heldValues(const std::optional<std::string>& bytes, std::size_t layoutCount) {
    Held held;
    if (!bytes) return held;
    held.exists = true;
    // The layout caps the count, rounded down to whole values: with layout 2, a 5-byte file gives
    // 2 values and a 3-byte file gives 1.
    held.values.resize(std::min(layoutCount, bytes->size() / 2));
    store::decodeInt16s(*bytes, held.values.data(), held.values.size());
    return held;
}

Program programOf(const Files& files, std::vector<std::string>& notes) {
    Program p;
    p.totals = heldValues(files.totals, kTotalsValues);
    noteExtraBytes(files.totals, kTotalsValues, totalsName(), notes);
    // The positions the totals count show as rows even where no robot has a file for them.
    if (!p.totals.values.empty()) {
        // The first totals value is the position count; a count of zero or less adds no rows.
        for (int n = 1; n <= p.totals.values[0]; ++n)
            p.positions.try_emplace(static_cast<std::int16_t>(n));
    }
    p.settings = heldValues(files.settings, kSettingsValues);
    noteExtraBytes(files.settings, kSettingsValues, settingsName(), notes);
    if (files.labels) {
        p.labels = store::decodeLabels(*files.labels);
        // Any label file whose bytes would not come back the same after re-encoding gets the note.
        if (store::encodeLabels(*p.labels) != *files.labels) {
            notes.push_back("\"" + labelsName() +
                            "\" ist nicht in Kinemos Form (60 Zeilen, jede mit CR LF beendet); "
                            "ein Import schreibt die Beschriftungen in dieser Form.");
        }
    }
    for (const auto& [pos, robots] : files.positions) {
        auto& row = p.positions[pos];
        for (int r = 1; r <= kRobotCount; ++r) {
            const auto& bytes = robots[static_cast<std::size_t>(r - 1)];
            row[static_cast<std::size_t>(r - 1)] = heldValues(bytes, kPoseValues);
            noteExtraBytes(bytes, kPoseValues, positionName(r, pos), notes);
        }
    }
    return p;
}

Files filesOf(const Program& program) {
    Files f;
    f.totals = bytesOf(program.totals);
    f.settings = bytesOf(program.settings);
    if (program.labels) f.labels = store::encodeLabels(*program.labels);
    for (const auto& [pos, robots] : program.positions) {
        std::array<std::optional<std::string>, kRobotCount> files;
        bool any = false;
        for (std::size_t r = 0; r < robots.size(); ++r) {
            files[r] = bytesOf(robots[r]);
            any = any || files[r].has_value();
        }
        // Rows without a file for any robot, such as those added only from the totals count, give
        // no entry.
        if (any) f.positions[pos] = files;
    }
    return f;
}

}  // namespace kinemo::daten
