#pragma once

// The folder "data" beside a CAD document, and every file in it: the one place that knows
// their paths and their formats. Each call builds its path, reads or writes the whole file and
// closes it; nothing stays open and nothing is cached between calls.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "state/State.h"

namespace kinemo::store {

// The totals file "Gesamt.dat": the number of positions taught and the current one.
struct Totals {
    std::int16_t PosGesamt = 0;
    std::int16_t AktuellePos = 0;
    friend bool operator==(const Totals& a, const Totals& b) {
        return a.PosGesamt == b.PosGesamt && a.AktuellePos == b.AktuellePos;
    }
};

// One robot's axis settings, axes 1..10, and those of all six robots, A..F.
using RobotSettings = Array1<AxisSettings, kAxisCount>;
using AllSettings = std::array<RobotSettings, kRobotCount>;

// The robot-type presets: the key names the file "<key>.dat", the caption its menu item.
struct Preset {
    const char* key;
    const char* caption;
};
inline constexpr std::array<Preset, 10> kPresets{{
    {"Amsel", "Amsel"},
    {"Bussard", "Bussard"},
    {"Condor", "Condor"},
    {"Dohle_S", "Dohle-S"},
    {"Elster", "Elster"},
    {"Falke", "Falke"},
    {"Geier", "Geier"},
    {"Habicht", "Habicht"},
    {"Ibis", "Ibis"},
    {"Sonstiges", "360°"},
}};
// True when key is exactly (case and every character) one of the preset keys.
bool isPresetKey(std::string_view key);

// Settings a file does not hold: range 720, small step 1, large step 10.
inline constexpr AxisSettings kDefaultAxisSettings{720, 1, 10};

class DataFolder {
public:
    // documentFolder: the folder of the CAD document, without a trailing separator.
    explicit DataFolder(std::string documentFolder);

    const std::string& documentFolder() const { return doc_; }

    // Paths. Robots are numbered 1 (A) to 6 (F); a position number is written in decimal,
    // with a minus sign when negative ("Position-2.dat").
    std::string folder() const;                                        // <doc>/data
    std::string robotFolder(int robot) const;                          // <doc>/data/<L>
    std::string totalsPath() const;                                    // <doc>/data/Gesamt.dat
    std::string positionPath(int robot, std::int16_t position) const;  // <L>/Position<n>.dat
    std::string copyPath(int robot) const;  // <doc>/data/<L>/PositionCopy<L>.dat
    std::string settingsPath() const;       // <doc>/data/Einstellen1.dat
    std::string labelsPath() const;         // <doc>/data/Info.dat
    // <doc>/data/<key>.dat; throws Failure for a key that names no preset.
    std::string presetPath(std::string_view key) const;

    // The data folder and the six robot folders that are not there as folders, in the order
    // data, A..F: nothing creates them, and every file operation needs them. Empty when all
    // seven are there.
    std::vector<std::string> missingFolders() const;

    // Reads create a missing file empty (the folder must exist). A value a file does not
    // hold, because it is missing or short, comes from held. Writes replace the file whole
    // and keep any bytes beyond the values written. Failures throw FileError.
    Totals totals(Totals held = {}) const;
    void setTotals(const Totals& totals) const;
    Pose pose(int robot, std::int16_t position, const Pose& held = {}) const;
    void setPose(int robot, std::int16_t position, const Pose& pose) const;
    Pose copy(int robot, const Pose& held = {}) const;
    void setCopy(int robot, const Pose& pose) const;

    // All 180 settings; what the file lacks is kDefaultAxisSettings.
    AllSettings settings() const;
    void setSettings(const AllSettings& settings) const;
    // The sixty labels; what the file lacks is empty. The file is Windows-1252 with CR LF.
    Info labels() const;
    // Replaces the label file by sixty lines; a line break inside a label becomes a blank, a
    // character the code page cannot hold "?".
    void setLabels(const Info& labels) const;

    // A preset's thirty values; values a short file lacks come from held. Presets are read
    // only and never created: a missing one throws FileError.
    RobotSettings preset(std::string_view key, const RobotSettings& held = {}) const;
    // Why the preset cannot be loaded whole (its file is missing or shorter than 60 bytes):
    // a German sentence naming the file, or empty when it can (or when key names no preset).
    std::string presetProblem(std::string_view key) const;

private:
    std::string doc_;
};

}  // namespace kinemo::store
