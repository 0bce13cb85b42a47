#pragma once

// The command line of kinemo-daten: zeigen, export, import, pruefen.

#include <iosfwd>
#include <string>
#include <vector>

namespace kinemo::daten {

// Exit codes: 0 done (pruefen: nothing found), 1 the data is at fault (findings, a CSV file
// that is no program, a Kinemo at work on the folder), 2 the call or the file system is.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kinemo::daten
