#include "link/SessionLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "link/SocketPaths.h"

namespace kinemo::link {

namespace {

bool writeAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n =
            ::pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // The content only grows after the first write (line 2 is added behind an equal line 1),
    // so a reader sees the old lines or the new ones; the cut is for anything longer before.
    return ::ftruncate(fd, static_cast<off_t>(content.size())) == 0;
}

}  // namespace

std::string sessionLockPath(const std::string& folder) {
    return folder + "/kinemo.lock";
}

SessionLock::SessionLock(const std::string& folder) : path_(sessionLockPath(folder)) {
    const std::string why = ensurePrivateFolder(folder);
    if (!why.empty()) {
        reason_ = "Der Ordner \"" + folder + "\" ist nicht nutzbar: " + why + ".";
        return;
    }
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        reason_ =
            "Die Datei \"" + path_ + "\" kann nicht geöffnet werden: " + std::strerror(errno) + ".";
        return;
    }
    int r;
    do r = ::flock(fd_, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        if (error == EWOULDBLOCK) {
            outcome_ = Outcome::Held;
        } else {
            reason_ = "Die Datei \"" + path_ +
                      "\" kann nicht gesperrt werden: " + std::strerror(error) + ".";
        }
        return;
    }
    // An earlier holder's lines go first: a reader sees nothing rather than a mix.
    if (::ftruncate(fd_, 0) != 0 || !writeAll(fd_, std::to_string(::getpid()) + "\n")) {
        reason_ = "In die Datei \"" + path_ +
                  "\" kann nicht geschrieben werden: " + std::strerror(errno) + ".";
        ::close(fd_);
        fd_ = -1;
        return;
    }
    outcome_ = Outcome::Taken;
}

SessionLock::~SessionLock() {
    // Closing lets the lock go; the file stays, so that no one can lock a file about to vanish.
    if (fd_ >= 0) ::close(fd_);
}

bool SessionLock::setDocumentFolder(const std::string& folder) {
    if (fd_ < 0) return false;
    return writeAll(fd_, std::to_string(::getpid()) + "\n" + folder + "\n");
}

SessionHolder readSessionHolder(const std::string& lockPath) {
    SessionHolder holder;
    std::ifstream in(lockPath, std::ios::binary);
    std::string pid;
    // A line counts only with its end: the holder may be writing it right now.
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    const std::size_t end1 = text.find('\n');
    if (end1 == std::string::npos) return holder;
    pid = text.substr(0, end1);
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9)
        return holder;
    holder.pid = std::stol(pid);
    const std::size_t end2 = text.find('\n', end1 + 1);
    if (end2 != std::string::npos) holder.documentFolder = text.substr(end1 + 1, end2 - end1 - 1);
    return holder;
}

}  // namespace kinemo::link
