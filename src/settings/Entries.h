#pragma once

// What the settings window takes from its boxes: whole 16-bit numbers, and labels that the
// label file can hold.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kinemo::settings {

// A whole number from -32768 to 32767, with an optional sign and blanks around it; nothing
// for anything else (empty text, letters, fractions, numbers out of range).
std::optional<std::int16_t> wholeNumber(std::string_view text);

// The first character of a UTF-8 label that the label file's code page (Windows-1252) cannot
// hold, as UTF-8; nothing when every character survives the file.
std::optional<std::string> firstUnstorable(const std::string& utf8);

}  // namespace kinemo::settings
