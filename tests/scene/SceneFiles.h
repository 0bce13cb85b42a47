/*
 * Writes small test files by relative name into a fresh temporary folder, creating any folders the
 * name contains, and supplies two small STL meshes: a binary one with one triangle and an ASCII
 * one with two facets.
 */
#pragma once

// Small files for the scene tests: written into a fresh folder by name.

#include <fstream>
#include <string>

#include "common/TempDocFolder.h"

namespace kinemo::scene::test {

class Files : public kinemo::testing::TempDocFolder {
public:
    Files() : TempDocFolder("kinemo-scene") {}
    // Returns the full path, so the call can be passed straight to a reader. Binary mode lets STL
    // bytes pass unchanged, and an existing file of that name is overwritten.
    std::string write(const std::string& name, const std::string& content) const {
        const std::string path = root() + "/" + name;
        const auto slash = path.rfind('/');
        std::filesystem::create_directories(path.substr(0, slash));
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
};

// A one-triangle binary STL.
inline std::string binaryStl() {
    // The 80-byte header is spaces. The count and the floats are pushed low byte first, so the
    // file is little-endian whatever the host order.
    std::string s(80, ' ');
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto f32 = [&](float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    };
    u32(1);
    // Twelve floats: the normal (0,0,1), then the corners (0,0,0), (0.1,0,0) and (0,0.2,0). A
    // two-byte attribute field follows, giving 80 + 4 + 48 + 2 = 134 bytes.
    for (float f : {0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.1f, 0.f, 0.f, 0.f, 0.2f, 0.f}) f32(f);
    s += std::string(2, '\0');
    return s;
}

// Two facets share the edge from (0,0,0) to (1,0,0): one lies in z = 0 and one in y = 0, reaching
// z = 2.
inline const char* kAsciiStl =
    "solid wedge\n"
    " facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n   vertex 0 1 0\n"
    "  endloop\n endfacet\n"
    " facet normal 0 -1 0\n  outer loop\n   vertex 0 0 0\n   vertex 0 0 2\n   vertex 1 0 0\n"
    "  endloop\n endfacet\n"
    "endsolid wedge\n";

}  // namespace kinemo::scene::test
