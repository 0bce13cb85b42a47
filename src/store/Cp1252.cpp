/*
 * Converts labels between UTF-8 and single-byte Windows-1252. Bytes 00..7F and A0..FF stand for
 * the code point of the same number, and bytes 80..9F go through a 32-entry table, which charOf
 * reads forwards and byteOf searches backwards. Encoding checks each UTF-8 sequence before looking
 * up its byte.
 */
#include "store/Cp1252.h"

#include <cstdint>

namespace kinemo::store {
namespace {

// Characters of bytes 80..9F; the unassigned ones carry their own number.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

// Any byte outside 80..9F is its own code point, so it needs no table lookup.
char32_t charOf(unsigned char b) {
    return (b >= 0x80 && b <= 0x9F) ? kHigh[b - 0x80] : b;
}

// A linear search of the 32 entries; it returns -1 when no byte holds the character, and toCp1252
// then writes "?".
int byteOf(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == c) return 0x80 + i;
    }
    return -1;
}

// Three bytes are enough for every code point charOf returns; for example U+00E4 becomes C3 A4.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string toCp1252(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        int len;
        char32_t c;
        char32_t min;
        // The lead byte fixes the length and the smallest value that length may encode; a
        // continuation byte or F8..FF in lead position falls to the else.
        if (b0 < 0x80) {
            len = 1, c = b0, min = 0;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2, c = b0 & 0x1F, min = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3, c = b0 & 0x0F, min = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4, c = b0 & 0x07, min = 0x10000;
        } else {
            out += '?';
            ++i;
            continue;
        }
        // A sequence cut short by the end of the text or by a non-continuation byte replaces only
        // its lead byte; the next byte is then read as a new lead.
        bool ok = i + static_cast<std::size_t>(len) <= n;
        for (int k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((b & 0xC0) != 0x80) {
                ok = false;
            } else {
                c = (c << 6) | (b & 0x3F);
            }
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += '?';
            ++i;
            continue;
        }
        const int b = byteOf(c);
        out += b < 0 ? '?' : static_cast<char>(static_cast<unsigned char>(b));
        i += static_cast<std::size_t>(len);
    }
    return out;
}

std::string fromCp1252(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char ch : bytes) appendUtf8(out, charOf(static_cast<unsigned char>(ch)));
    return out;
}

}  // namespace kinemo::store
