// Reads arbitrary bytes as a label file. Whatever it held, the sixty labels it gives have no
// line break in them, are written as exactly sixty CR LF lines, and come back unchanged from
// that file. The code page conversion itself turns any bytes into text and back byte for byte.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "store/Cp1252.h"
#include "store/Store.h"

namespace store = kinemo::store;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (store::toCp1252(store::fromCp1252(bytes)) != bytes) std::abort();
    // Any text, broken UTF-8 included, becomes at most one byte per byte.
    if (store::toCp1252(bytes).size() > bytes.size()) std::abort();

    const auto labels = store::decodeLabels(bytes);
    for (const auto& label : labels)
        if (label.find_first_of("\r\n") != std::string::npos) std::abort();
    const std::string file = store::encodeLabels(labels);
    std::size_t lines = 0;
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') {
            ++lines;
            ++i;
        } else if (file[i] == '\r' || file[i] == '\n') {
            std::abort();
        }
    }
    if (lines != labels.size() || file.size() < 2 || file.compare(file.size() - 2, 2, "\r\n"))
        std::abort();
    if (store::decodeLabels(file) != labels) std::abort();
    return 0;
}
