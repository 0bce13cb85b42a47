#pragma once

// A fresh document folder with the data folder and the six robot folders, removed after each
// test; the files are reached through data, or through the operations on s.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/TempDocFolder.h"
#include "state/State.h"
#include "store/DataFolder.h"

namespace kinemo::testing {

using Bytes = std::vector<unsigned char>;

class DataFiles : public ::testing::Test {
protected:
    void SetUp() override { s.app.DocPath = root; }

    std::string path(const std::string& rel) const { return root + "/data/" + rel; }
    bool exists(const std::string& rel) const { return std::filesystem::exists(path(rel)); }

    Bytes bytes(const std::string& rel) const {
        std::ifstream in(path(rel), std::ios::binary);
        EXPECT_TRUE(in) << rel;
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    void put(const std::string& rel, const Bytes& b) const {
        std::ofstream out(path(rel), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    void put(const std::string& rel, const std::string& text) const {
        put(rel, Bytes(text.begin(), text.end()));
    }

    // Every file and folder below the data folder, relative to it.
    std::set<std::string> tree() const {
        std::set<std::string> names;
        for (auto& e : std::filesystem::recursive_directory_iterator(root + "/data")) {
            names.insert(std::filesystem::relative(e.path(), root + "/data").string());
        }
        return names;
    }

    TempDocFolder folder{"kinemo-store"};
    const std::string root = folder.root();
    const store::DataFolder data{root};
    State s;
};

// Little-endian bytes of 16-bit values.
inline Bytes le(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) {
        const auto u = static_cast<unsigned>(static_cast<std::uint16_t>(v));
        b.push_back(static_cast<unsigned char>(u & 0xFF));
        b.push_back(static_cast<unsigned char>(u >> 8));
    }
    return b;
}

}  // namespace kinemo::testing
