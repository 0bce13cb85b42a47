// Feeds arbitrary bytes to the request parser. Besides crashes and sanitizer findings it checks
// what the server relies on: a refused line gets a one-line reason, and a taken request has a
// canonical line that parses back to the same canonical line. The same bytes go through the
// reply and event parsers that clients and followers use: an event line rebuilt from its parts
// names the same cell.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "link/Protocol.h"

namespace proto = kinemo::link::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    if (const auto reply = proto::parseReply(line); reply && proto::isEvent(line)) std::abort();
    if (const auto event = proto::parseEvent(line)) {
        const std::string again = proto::formatEvent(event->cell, event->text);
        const auto back = proto::parseEvent(again);
        if (!back || back->cell.row != event->cell.row || back->cell.column != event->cell.column ||
            again.find('\n') != std::string::npos)
            std::abort();
    }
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
