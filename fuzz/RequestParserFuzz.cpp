// Feeds arbitrary bytes to the request parser. Besides crashes and sanitizer findings it checks
// what the server relies on: a refused line gets a one-line reason, and a taken request has a
// canonical line that parses back to the same canonical line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "link/Protocol.h"

namespace proto = kinemo::link::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const proto::Parsed parsed = proto::parseRequest(line);
    if (!parsed.request) {
        if (parsed.error.empty() || parsed.error.find('\n') != std::string::npos ||
            parsed.error.find('\r') != std::string::npos || parsed.error.size() > 200)
            std::abort();
        return 0;
    }
    const std::string canonical = proto::formatRequest(*parsed.request);
    const proto::Parsed again = proto::parseRequest(canonical);
    if (!again.request || proto::formatRequest(*again.request) != canonical) std::abort();
    return 0;
}
