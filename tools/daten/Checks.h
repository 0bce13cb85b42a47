#pragma once

// What the data tool tells about a workcell: the findings of a check and the overview.

#include <string>
#include <vector>

#include "Program.h"

namespace kinemo::daten {

// One German line per fault: a data file missing or not of its length, a current position
// outside the taught ones, a setting no scroll bar can take, a pose value outside its axis
// range. Position files are looked at for positions 1 to the number of positions.
std::vector<std::string> findings(const Files& files);

// The workcell at a glance: totals, which position files exist, are missing or short, the
// axis settings with their labels, and every pose with values outside their range marked.
std::string overview(const std::string& workcell, const Files& files);

}  // namespace kinemo::daten
