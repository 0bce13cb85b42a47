#include "settings/Entries.h"

#include "store/Cp1252.h"

namespace kinemo::settings {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The length of the UTF-8 sequence that starts with byte b; 1 for a stray byte.
std::size_t sequenceLength(unsigned char b) {
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

std::optional<std::int16_t> wholeNumber(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int32_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > 32768) return std::nullopt;  // before a long run of digits overflows
    }
    const std::int32_t value = negative ? -magnitude : magnitude;
    if (value > 32767) return std::nullopt;
    return static_cast<std::int16_t>(value);
}

std::optional<std::string> firstUnstorable(const std::string& utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t n = sequenceLength(static_cast<unsigned char>(utf8[i]));
        const std::string one = utf8.substr(i, n);
        // A character survives when the file gives back what was written.
        if (store::fromCp1252(store::toCp1252(one)) != one) return one;
        i += n;
    }
    return std::nullopt;
}

}  // namespace kinemo::settings
