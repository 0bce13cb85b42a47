#pragma once

// A private folder for fuzz targets whose code under test reads files by name: created once
// per process, removed when it ends.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kinemo::fuzz {

inline const std::string& fuzzFolder() {
    // Never destroyed: the removal at exit runs after the destructors of function statics.
    static const std::string* folder = [] {
        const auto base = std::filesystem::temp_directory_path() / "kinemo-fuzz-XXXXXX";
        auto* name = new std::string(base.string());
        if (::mkdtemp(name->data()) == nullptr) std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(*folder, ec);
        });
        return name;
    }();
    return *folder;
}

// Writes the bytes as the file NAME in the folder, replacing it; returns its path.
inline std::string writeFuzzFile(const std::string& name, const void* data, std::size_t size) {
    const std::string path = fuzzFolder() + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

inline std::string writeFuzzFile(const std::string& name, const std::string& text) {
    return writeFuzzFile(name, text.data(), text.size());
}

}  // namespace kinemo::fuzz
