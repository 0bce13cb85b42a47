#pragma once

// The file operations by the names the windows call them. Each reads its inputs from the
// state (DocPath, and for some RobotLetter, CopyMode, AktuellePos or PresetName), does its
// work through DataFolder and puts what it read back into the state.

#include <string>

#include "state/State.h"
#include "store/DataFolder.h"
#include "store/FileIo.h"
#include "store/Formats.h"

namespace kinemo::store {

// The data folder below DocPath.
DataFolder dataFolder(const State& s);

void ModEinlesenGesamt(State& s);   // totals file -> PosGesamt, AktuellePos (0 -> 1)
void ModAuslesenGesamt(State& s);   // PosGesamt, AktuellePos -> totals file
void ModEinlesenAllePos(State& s);  // position files of A..F for AktuellePos -> Pose
// Robot RobotLetter: its copy file (CopyMode 1) or its position file for AktuellePos. A letter
// that names no robot touches no file.
void ModEinlesenPositionen(State& s);    // file -> Pose
void ModAuslesenPositionen(State& s);    // the same, Pose -> file
void ModEinlesenEinstellung1(State& s);  // settings file -> Settings of A..F
void ModAuslesenEinstellung1(State& s);  // Settings of A..F -> settings file
void ModEinlesenInfo(State& s);          // label file -> Info[1..60]
void ModAuslesenInfo(State& s);          // Info[1..60] -> label file
void ModEinlesenRobtyp(State& s);        // preset PresetName -> Settings of robot RobotLetter

// DataFolder::presetProblem for PresetName.
std::string presetProblem(const State& s);

}  // namespace kinemo::store
