#include "common/Registration.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "link/Messages.h"
#include "link/SocketPaths.h"

namespace kinemo::standin {

namespace {

// True when some process listens on path. Never blocks: a full backlog (a live instance that is
// stopped or busy) counts as live.
bool someoneListens(const sockaddr_un& addr) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const bool live = r == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return live;
}

int bindPrivate(int fd, const sockaddr_un& addr) {
    // The socket file is born 0600: never reachable by others, not even for a moment.
    const mode_t old = ::umask(0177);
    const int r = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int err = errno;
    ::umask(old);
    errno = err;
    return r;
}

std::string running(const std::string& registration, const std::string& path) {
    return "\"" + registration + "\" läuft bereits (" + path +
           "). Eine zweite Instanz wird nicht gestartet.";
}

}  // namespace

Claim claimRegistration(const std::string& registration) {
    Claim c;
    const std::string folder = link::runtimeFolder();
    if (auto why = link::ensurePrivateFolder(folder); !why.empty()) {
        c.error = link::unsafeFolder(folder, why);
        return c;
    }
    c.path = link::socketPath(folder, registration);
    sockaddr_un addr;
    if (!link::fillSocketAddress(addr, c.path)) {
        c.error = "Der Pfad \"" + c.path + "\" ist für einen Socket zu lang.";
        return c;
    }
    auto fail = [&c, &registration](const std::string& cause) {
        c.error =
            "\"" + registration + "\" kann nicht registriert werden (" + c.path + "): " + cause;
        if (c.lockFd >= 0) ::close(c.lockFd);
        c.lockFd = -1;
        return c;
    };
    // The lock decides between instances starting at the same moment: without it, one could
    // take the other's fresh socket for a stale one and remove it.
    c.lockFd = ::open((c.path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (c.lockFd < 0) return fail(std::strerror(errno));
    if (::flock(c.lockFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return fail(std::strerror(errno));
        ::close(c.lockFd);
        c.lockFd = -1;
        c.error = running(registration, c.path);
        return c;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(std::strerror(errno));
    int r = bindPrivate(fd, addr);
    if (r != 0 && errno == EADDRINUSE) {
        // Holding the lock, a listener can only be an instance that does not take it.
        if (someoneListens(addr)) {
            ::close(fd);
            ::close(c.lockFd);
            c.lockFd = -1;
            c.error = running(registration, c.path);
            return c;
        }
        ::unlink(c.path.c_str());  // left behind by an instance that was killed
        r = bindPrivate(fd, addr);
    }
    struct stat st {};
    if (r != 0 || ::listen(fd, 64) != 0 || ::lstat(c.path.c_str(), &st) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(std::strerror(err));
    }
    c.inode = st.st_ino;
    c.fd = fd;
    return c;
}

void releaseRegistration(Claim& claim) {
    if (claim.fd < 0) return;
    struct stat st {};
    if (::lstat(claim.path.c_str(), &st) == 0 && st.st_ino == claim.inode)
        ::unlink(claim.path.c_str());
    ::close(claim.fd);
    claim.fd = -1;
    // Only now may the next instance take over; the lock file itself stays (removing it would
    // let two instances lock two different files).
    if (claim.lockFd >= 0) ::close(claim.lockFd);
    claim.lockFd = -1;
}

}  // namespace kinemo::standin
