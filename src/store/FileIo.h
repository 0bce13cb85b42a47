#pragma once

// Whole-file reading and crash-safe replacing below the data folder. Every failure raises
// FileError with a German message naming the file and the cause.

#include <cstddef>
#include <string>

#include "state/Failure.h"

namespace kinemo {

// A data file that cannot be opened, read or written. The message names the full path and
// the cause.
class FileError : public Failure {
public:
    using Failure::Failure;
};

}  // namespace kinemo

namespace kinemo::store {

// Largest data file that is read. The biggest sane one, the label file, holds sixty short
// lines; anything far beyond is not a data file, and reading it whole could exhaust memory.
inline constexpr std::size_t kMaxDataFileBytes = 64 * 1024;

// What reading does when the file is missing.
enum class WhenMissing {
    CreateEmpty,  // create it empty (the folder must exist) and read nothing
    Fail,         // raise FileError
};

// The whole content of the file. A file that is not a regular one (a named pipe, a device,
// also behind a symbolic link) or is larger than kMaxDataFileBytes is refused.
std::string readWhole(const std::string& path, WhenMissing missing);

// The content the file holds now, or empty when it does not exist. Raises when it exists but
// cannot be read (a folder in its place, no permission).
std::string readExisting(const std::string& path);

// Replaces the file with content: temporary file in the same folder, written and synced,
// renamed over the old one, folder synced. A crash at any moment leaves the old or the new
// content; on failure nothing is left behind but the old file. Temporary files that killed
// writers left in the folder are removed on the way.
void replaceWhole(const std::string& path, const std::string& content);

// German text for an errno value, e.g. "Ordner fehlt", "keine Berechtigung".
std::string causeText(int err);

}  // namespace kinemo::store
