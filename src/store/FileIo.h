#pragma once

// Whole-file reading and crash-safe replacing below the data folder. Every failure raises
// FileError with a German message naming the file and the cause.

#include <string>

namespace kinemo::store {

// What reading does when the file is missing.
enum class WhenMissing {
    CreateEmpty,  // create it empty (the folder must exist) and read nothing
    Fail,         // raise FileError
};

// The whole content of the file.
std::string readWhole(const std::string& path, WhenMissing missing);

// The content the file holds now, or empty when it does not exist. Raises when it exists but
// cannot be read (a folder in its place, no permission).
std::string readExisting(const std::string& path);

// Replaces the file with content: temporary file in the same folder, written and synced,
// renamed over the old one, folder synced. A crash at any moment leaves the old or the new
// content; on failure nothing is left behind but the old file.
void replaceWhole(const std::string& path, const std::string& content);

// German text for an errno value, e.g. "Ordner fehlt", "keine Berechtigung".
std::string causeText(int err);

}  // namespace kinemo::store
