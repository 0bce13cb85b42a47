// Feeds a byte stream to the line splitter twice: whole, and cut into pieces as reads might
// bring it, taking lines after each piece as the server does. Both must give the same lines
// and the same too-long reports, and what waits between reads must stay within one line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/Protocol.h"

namespace proto = kinemo::link::protocol;

namespace {

using Lines = std::vector<std::pair<bool, std::string>>;

void drain(proto::LineSplitter& s, std::size_t max, Lines& out) {
    while (const auto line = s.next()) {
        if (!line->tooLong) {
            const std::string_view t = line->text;
            const std::size_t cr = !t.empty() && t.back() == '\r' ? 1 : 0;
            if (t.find('\n') != std::string_view::npos || t.size() - cr > max) std::abort();
        }
        out.emplace_back(line->tooLong, std::string(line->text));
    }
    // Everything left is the start of one line that may still fit.
    if (s.buffered() > max + 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // A small limit reaches the too-long paths quickly; the code is the same for 4096.
    const std::size_t max = 1 + data[0] % 32;
    const std::size_t cutSeed = data[1];
    const std::string_view stream(reinterpret_cast<const char*>(data + 2), size - 2);

    proto::LineSplitter whole(max);
    Lines expected;
    whole.append(stream);
    drain(whole, max, expected);

    proto::LineSplitter pieces(max);
    Lines got;
    std::size_t at = 0;
    for (std::size_t i = 0; at < stream.size(); ++i) {
        // Piece lengths 1..16, drawn from the stream's own bytes and the seed.
        const auto mix = static_cast<unsigned char>(stream[(i * 7) % stream.size()]);
        const std::size_t len = 1 + ((mix ^ cutSeed) + i) % 16;
        pieces.append(stream.substr(at, len));
        at += len;
        drain(pieces, max, got);
    }
    if (got != expected) std::abort();
    return 0;
}
