#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kinemo {

// A whole number from -32768 to 32767 as typed into a box: an optional sign, digits, blanks
// (spaces, tabs) around it. Nothing for anything else: empty text, letters, fractions, numbers
// out of range. Each box adds its own message.
std::optional<std::int16_t> wholeNumber16(std::string_view text);

}  // namespace kinemo
