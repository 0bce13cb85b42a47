/*
 * Parses typed text into a 16-bit whole number: it trims blanks, takes one optional sign, then
 * adds up the digits in 32 bits.
 */
#include "state/WholeNumber.h"

namespace kinemo {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::optional<std::int16_t> wholeNumber16(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A lone sign, or text that was only blanks, gives nothing.
    if (text.empty()) return std::nullopt;
    std::int32_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > 32768) return std::nullopt;  // before a long run of digits overflows
    }
    const std::int32_t value = negative ? -magnitude : magnitude;
    // The magnitude may reach 32768 so that "-32768" passes as -32768, while "32768" is refused
    // here.
    if (value > 32767) return std::nullopt;
    return static_cast<std::int16_t>(value);
}

}  // namespace kinemo
