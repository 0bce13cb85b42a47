#pragma once

// The workcell folder on disk: reading its data files without creating any, writing a program
// into it through the crash-safe file code, and whether a Kinemo works on it right now.

#include <string>

#include "Program.h"

namespace kinemo::daten {

// Every data file of the workcell that exists. Raises FileError (German, naming the file) when
// the data folder is missing or a file cannot be read, is not a regular file or is larger
// than the data-file cap. Creates nothing.
Files readFiles(const std::string& workcell);

// Makes the data folder hold exactly files: each file written whole (old or new content,
// never torn), data files that files lacks removed. Creates the data folder and the robot
// folders where missing. Copy files and presets stay as they are.
void writeFiles(const std::string& workcell, const Files& files);

// Empty when no Kinemo works on the workcell; otherwise the German reason to leave it alone.
std::string kinemoAtWork(const std::string& workcell);

// Names below the data folder, as messages give them: "A/Position3.dat", "Gesamt.dat".
std::string positionName(int robot, std::int16_t pos);
std::string totalsName();
std::string settingsName();
std::string labelsName();

}  // namespace kinemo::daten
