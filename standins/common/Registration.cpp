#include "Registration.h"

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

bool fillAddress(sockaddr_un& addr, const std::string& path) {
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// True when some process accepts connections on path.
bool someoneListens(const sockaddr_un& addr) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool live = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return live;
}

int bindPrivate(int fd, const sockaddr_un& addr) {
    // The socket file must never be reachable by others, not even for a moment.
    const mode_t old = ::umask(077);
    const int r = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    const int err = errno;
    ::umask(old);
    errno = err;
    return r;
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
    if (!fillAddress(addr, c.path)) {
        c.error = "Der Pfad \"" + c.path + "\" ist für einen Socket zu lang.";
        return c;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        c.error = std::string("Socket kann nicht angelegt werden: ") + std::strerror(errno);
        return c;
    }
    int r = bindPrivate(fd, addr);
    if (r != 0 && errno == EADDRINUSE) {
        if (someoneListens(addr)) {
            ::close(fd);
            c.error = "\"" + registration + "\" läuft bereits (" + c.path +
                      "). Eine zweite Instanz wird nicht gestartet.";
            return c;
        }
        ::unlink(c.path.c_str());  // left behind by an instance that was killed
        r = bindPrivate(fd, addr);
    }
    struct stat st {};
    if (r != 0 || ::listen(fd, 64) != 0 || ::stat(c.path.c_str(), &st) != 0) {
        c.error = "\"" + registration + "\" kann nicht registriert werden (" + c.path +
                  "): " + std::strerror(errno);
        ::close(fd);
        return c;
    }
    ::chmod(c.path.c_str(), 0600);
    c.inode = st.st_ino;
    c.fd = fd;
    return c;
}

void releaseRegistration(Claim& claim) {
    if (claim.fd < 0) return;
    struct stat st {};
    if (::stat(claim.path.c_str(), &st) == 0 && st.st_ino == claim.inode)
        ::unlink(claim.path.c_str());
    ::close(claim.fd);
    claim.fd = -1;
}

}  // namespace kinemo::standin
