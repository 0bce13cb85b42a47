#pragma once

#include <cstdio>
#include <string>

namespace kinemo::standin {

// The record of what the application carried out, one line per operation, each on disk (in
// the kernel's hands) before the reply to it goes out.
class Journal {
public:
    Journal() = default;
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;
    // Appends to path; false when it cannot be opened.
    bool open(const std::string& path);
    void write(const std::string& line);
    bool active() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
};

}  // namespace kinemo::standin
