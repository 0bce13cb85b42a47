#pragma once

// A fresh document folder for tests, with "data" and the six robot folders "data/A".."data/F",
// removed with everything in it when the test is done.

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace kinemo::testing {

class TempDocFolder {
public:
    explicit TempDocFolder(const std::string& prefix = "kinemo") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary folder: " + pattern);
        root_ = pattern;
        for (char l = 'A'; l <= 'F'; ++l)
            std::filesystem::create_directories(root_ + "/data/" + std::string(1, l));
    }
    TempDocFolder(const TempDocFolder&) = delete;
    TempDocFolder& operator=(const TempDocFolder&) = delete;
    ~TempDocFolder() {
        std::error_code ec;
        // A test may have taken permissions away; give them back so that all can go.
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec)) ::chmod(it->path().c_str(), 0700);
        }
        ::chmod(root_.c_str(), 0700);
        std::filesystem::remove_all(root_, ec);
    }

    // The document's folder: what the CAD application reports and Kinemo takes as DocPath.
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

}  // namespace kinemo::testing
