#pragma once

// What the settings window takes from its label boxes: labels that the label file can hold.
// Its number boxes take whole 16-bit numbers (state/WholeNumber.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kinemo::settings {

// The first character of a UTF-8 label that the label file's code page (Windows-1252) cannot
// hold, as UTF-8; nothing when every character survives the file.
std::optional<std::string> firstUnstorable(const std::string& utf8);

}  // namespace kinemo::settings
