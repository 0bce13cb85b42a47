/*
 * Turns the data files' bytes into values and back: signed 16-bit numbers, two bytes each with the
 * low byte first, and label lines in Windows-1252. The read and write functions join these codecs
 * to FileIo. Reading creates a missing file empty. Writing first reads the existing bytes, so that
 * only the leading values are overwritten and any tail survives the whole-file replace.
 */
#include "store/Formats.h"

#include "store/Cp1252.h"
#include "store/FileIo.h"

namespace kinemo::store {

void decodeInt16s(std::string_view bytes, std::int16_t* out, std::size_t count) {
    // The loop stops at count or at the first value without a full byte pair. With 5 bytes and
    // count 3, out[0] and out[1] are decoded and out[2] keeps its old value.
    for (std::size_t i = 0; i < count && 2 * i + 1 < bytes.size(); ++i) {
        const auto lo = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i]));
        const auto hi = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i + 1]));
        const auto u = static_cast<std::uint16_t>(lo | (hi << 8));
        // Bytes FE FF give u = 0xFFFE = 65534, which is at least 0x8000, so the value is 65534 -
        // 65536 = -2.
        out[i] = static_cast<std::int16_t>(u >= 0x8000 ? static_cast<int>(u) - 0x10000 : u);
    }
}

void encodeInt16s(std::string& bytes, const std::int16_t* values, std::size_t count) {
    // The buffer only grows: a longer buffer keeps its tail, and the added bytes start as zero.
    if (bytes.size() < 2 * count) bytes.resize(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto u = static_cast<std::uint16_t>(values[i]);
        bytes[2 * i] = static_cast<char>(u & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(u >> 8);
    }
}

std::array<std::string, kLabelCount> decodeLabels(std::string_view bytes) {
    const std::string text = fromCp1252(std::string(bytes));
    std::array<std::string, kLabelCount> labels;
    // A line ends at CR LF; a lone LF or CR (a file edited elsewhere) ends it as well.
    std::size_t pos = 0;
    for (auto& label : labels) {
        // Text that ends before sixty lines leaves the remaining labels empty.
        if (pos >= text.size()) break;
        const std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            label = text.substr(pos);
            break;
        }
        label = text.substr(pos, end - pos);
        // CR LF counts as one break, and a lone CR or LF as one each. "a\n\rb" gives "a", "" and
        // "b".
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return labels;
}

std::string encodeLabels(const std::array<std::string, kLabelCount>& labels) {
    std::string bytes;
    // Taken by value, so blanking the breaks leaves the caller's labels untouched.
    for (std::string label : labels) {
        // One label per line, whatever was typed or pasted into it.
        for (char& c : label) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        bytes += toCp1252(label);
        bytes += "\r\n";
    }
    return bytes;
}

void readInt16s(const std::string& path, std::int16_t* out, std::size_t count) {
    decodeInt16s(readWhole(path, WhenMissing::CreateEmpty), out, count);
}

void writeInt16s(const std::string& path, const std::int16_t* values, std::size_t count) {
    // Empty when the file is missing, so only the count values are written.
    std::string bytes = readExisting(path);
    encodeInt16s(bytes, values, count);
    replaceWhole(path, bytes);
}

}  // namespace kinemo::store
