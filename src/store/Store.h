#pragma once

// The data files below DocPath: totals file, position and copy files, settings and label
// files, robot-type presets. Every operation builds its path from the state at the moment of
// the call and reads or writes the whole file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/Failure.h"
#include "state/State.h"

namespace kinemo {

// A data file that cannot be opened, read or written. The message names the full path and
// the cause.
class FileError : public Failure {
public:
    using Failure::Failure;
};

namespace store {

void ModEinlesenGesamt(State& s);   // "data/Gesamt.dat" -> PosGesamt, AktuellePos (0 -> 1)
void ModAuslesenGesamt(State& s);   // PosGesamt, AktuellePos -> "data/Gesamt.dat"
void ModEinlesenAllePos(State& s);  // position files of A..F for AktuellePos -> Pose
// Robot RobotLetter: its copy file (CopyMode 1) or its position file for AktuellePos.
void ModEinlesenPositionen(State& s);    // file -> Pose
void ModAuslesenPositionen(State& s);    // the same, Pose -> file
void ModEinlesenEinstellung1(State& s);  // "data/Einstellen1.dat" -> Settings of A..F
void ModAuslesenEinstellung1(State& s);  // Settings of A..F -> "data/Einstellen1.dat"
void ModEinlesenInfo(State& s);          // "data/Info.dat" -> Info[1..60]
void ModAuslesenInfo(State& s);          // Info[1..60] -> "data/Info.dat"
void ModEinlesenRobtyp(State& s);        // "data/<PresetName>.dat" -> Settings of robot RobotLetter

// DocPath + "/data/" + relative ("Gesamt.dat", "A/Position12.dat", ...).
std::string dataPath(const State& s, const std::string& relative);
// DocPath + "/data/<L>/Position<pos>.dat" for robot number 1..6.
std::string positionPath(const State& s, int robotNumber, std::int16_t pos);
// DocPath + "/data/<L>/PositionCopy<L>.dat".
std::string copyPath(const State& s, int robotNumber);

// Values from the start of bytes (little-endian signed 16-bit); those it does not hold, a
// last odd byte included, keep what out held.
void decodeInt16s(std::string_view bytes, std::int16_t* out, std::size_t count);
// Puts count values at the start of bytes, keeping the bytes beyond them.
void encodeInt16s(std::string& bytes, const std::int16_t* values, std::size_t count);

// The label file's bytes (Windows-1252) as sixty labels (UTF-8): one a line, lines ended by
// CR LF, a lone LF or a lone CR; labels the file lacks are empty, lines beyond sixty ignored.
std::array<std::string, kLabelCount> decodeLabels(std::string_view bytes);
// Sixty labels as the label file's bytes: each on its line ended by CR LF, a line break
// inside a label turned into a blank, characters the code page lacks into "?".
std::string encodeLabels(const std::array<std::string, kLabelCount>& labels);

// Reads up to count little-endian signed 16-bit values from the start of the file into out.
// A missing file is created empty; values the file does not hold keep what out held.
void readInt16s(const std::string& path, std::int16_t* out, std::size_t count);
// Writes count values from the start of the file, keeping any bytes beyond them. The file is
// replaced whole (temporary file, sync, rename): a crash leaves the old or the new content.
void writeInt16s(const std::string& path, const std::int16_t* values, std::size_t count);

// Why the preset PresetName cannot be loaded whole: its file is missing or holds fewer than
// its 60 bytes. A German sentence naming the file, or empty when the preset can be loaded (or
// when PresetName names no preset, which ModEinlesenRobtyp ignores).
std::string presetProblem(const State& s);

}  // namespace store
}  // namespace kinemo
