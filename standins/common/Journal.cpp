/*
 * Appends lines to a file opened for appending, flushing after each one; write does nothing while
 * no file is open.
 */
#include "common/Journal.h"

namespace kinemo::standin {

Journal::~Journal() {
    if (file_) std::fclose(file_);
}

bool Journal::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "a");
    return file_ != nullptr;
}

void Journal::write(const std::string& line) {
    if (!file_) return;
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

}  // namespace kinemo::standin
