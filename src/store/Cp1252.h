#pragma once

// The label file holds one byte per character in Windows-1252; labels in memory are UTF-8.

#include <string>

namespace kinemo::store {

// UTF-8 -> Windows-1252. A character the code page cannot hold, and every byte of a broken
// UTF-8 sequence, becomes "?".
std::string toCp1252(const std::string& utf8);

// Windows-1252 -> UTF-8. Every byte has a character: the five bytes the code page leaves
// unassigned (81, 8D, 8F, 90, 9D) map to the control characters of the same number, so that
// any label file is read back and written again byte for byte.
std::string fromCp1252(const std::string& bytes);

}  // namespace kinemo::store
