#pragma once

// The two encodings beneath the data files: signed 16-bit values, two bytes each, least
// significant byte first, and the label file's lines.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/State.h"

namespace kinemo::store {

// Values from the start of bytes (little-endian signed 16-bit); those it does not hold, a
// last odd byte included, keep what out held.
void decodeInt16s(std::string_view bytes, std::int16_t* out, std::size_t count);
// Puts count values at the start of bytes, keeping the bytes beyond them.
void encodeInt16s(std::string& bytes, const std::int16_t* values, std::size_t count);

// The label file's bytes (Windows-1252) as sixty labels (UTF-8): one a line, lines ended by
// CR LF, a lone LF or a lone CR; labels the file lacks are empty, lines beyond sixty ignored.
std::array<std::string, kLabelCount> decodeLabels(std::string_view bytes);
// Sixty labels as the label file's bytes: each on its line ended by CR LF, a line break
// inside a label turned into a blank, characters the code page lacks into "?".
std::string encodeLabels(const std::array<std::string, kLabelCount>& labels);

// Reads up to count little-endian signed 16-bit values from the start of the file into out.
// A missing file is created empty; values the file does not hold keep what out held.
void readInt16s(const std::string& path, std::int16_t* out, std::size_t count);
// Writes count values from the start of the file, keeping any bytes beyond them. The file is
// replaced whole (temporary file, sync, rename): a crash leaves the old or the new content.
void writeInt16s(const std::string& path, const std::int16_t* values, std::size_t count);

}  // namespace kinemo::store
