// Prints how the request parser takes each file of a corpus (one request line per file), for
// the add-on's parser to be held against: "FILE error HEX(MESSAGE)" or "FILE ok VERB COLUMN ROW
// INT REAL(%a) COMMAND HEX(NAME)". Files that hold a newline or more than a line's limit are
// left out: servers split and limit lines before they parse them.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "link/Protocol.h"

namespace proto = kinemo::link::protocol;

namespace {

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out = "x";  // never empty, so that fields stay separated
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    for (int a = 1; a < argc; ++a) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[a])) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string line(std::istreambuf_iterator<char>(in), {});
            if (line.find('\n') != std::string::npos || line.size() > proto::kMaxLineBytes)
                continue;
            const proto::Parsed parsed = proto::parseRequest(line);
            const std::string file = entry.path().string();
            if (!parsed.request) {
                std::printf("%s error %s\n", file.c_str(), hex(parsed.error).c_str());
                continue;
            }
            const proto::Request& r = *parsed.request;
            const std::string canonical = proto::formatRequest(r);
            const std::string verb = canonical.substr(0, canonical.find(' '));
            std::printf("%s ok %s %d %d %d %a %d %s\n", file.c_str(), verb.c_str(), r.cell.column,
                        r.cell.row, r.intValue, r.realValue, r.command, hex(r.name).c_str());
        }
    }
    return 0;
}
