#include "link/SocketPaths.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kinemo::link {

std::string runtimeFolder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg) return std::string(xdg) + "/kinemo";
    return "/tmp/kinemo-" + std::to_string(::getuid());
}

std::string socketPath(const std::string& folder, const std::string& registration) {
    return folder + "/" + registration;
}

bool fillSocketAddress(sockaddr_un& addr, const std::string& path) {
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string checkPrivateFolder(const std::string& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "kein Ordner";
    if (st.st_uid != ::getuid())
        return "er gehört einem anderen Benutzer (UID " + std::to_string(st.st_uid) + ")";
    // Another user who may enter the folder could put a socket of his own in our place.
    if ((st.st_mode & 077) != 0) return "andere Benutzer haben Zugriff (Modus muss 0700 sein)";
    return {};
}

std::string ensurePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // A umask that takes the owner's bits would leave a folder no socket can be put in.
        // Nobody else can have replaced it yet: its parent is ours or sticky.
        ::chmod(folder.c_str(), 0700);
    } else if (errno != EEXIST) {
        return std::string("kann nicht angelegt werden: ") + std::strerror(errno);
    }
    return checkPrivateFolder(folder);
}

}  // namespace kinemo::link
