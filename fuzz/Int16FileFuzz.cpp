// Decodes arbitrary bytes, of any length odd ones included, as a file of 16-bit values, and
// writes values back into them. Values the bytes do not hold keep what was there, writing
// keeps every byte beyond the values, and what is written reads back.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "store/Store.h"

namespace store = kinemo::store;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The counts the data files use (totals, a pose, a preset, the settings), or any other.
    static const std::size_t kCounts[] = {2, 10, 30, 180};
    const std::size_t count = data[0] < 128 ? kCounts[data[0] % 4] : data[0] % 200;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::int16_t> values(count, 0x1234);
    store::decodeInt16s(bytes, values.data(), count);
    for (std::size_t i = 0; i < count; ++i) {
        if (2 * i + 1 >= bytes.size()) {
            if (values[i] != 0x1234) std::abort();
            continue;
        }
        const auto u =
            static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
        if (static_cast<std::uint16_t>(values[i]) != u) std::abort();
    }

    // Writing what was read changes nothing the file held.
    std::string written = bytes;
    store::encodeInt16s(written, values.data(), count);
    if (written.size() != std::max(bytes.size(), 2 * count)) std::abort();
    const std::size_t pairs = 2 * std::min(count, bytes.size() / 2);
    if (written.compare(0, pairs, bytes, 0, pairs) != 0) std::abort();
    if (written.compare(2 * count, std::string::npos, bytes, std::min(bytes.size(), 2 * count)) !=
        0)
        std::abort();
    std::vector<std::int16_t> back(count);
    store::decodeInt16s(written, back.data(), count);
    if (back != values) std::abort();
    return 0;
}
