#include "settings/Entries.h"

#include "store/Cp1252.h"

namespace kinemo::settings {

namespace {

// The length of the UTF-8 sequence that starts with byte b; 1 for a stray byte.
std::size_t sequenceLength(unsigned char b) {
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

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
