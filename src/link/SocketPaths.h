#pragma once

// Where the running stand-in applications are found: one Unix domain socket per registration
// name ("Excel.Application") in a folder that only the user can enter.

#include <sys/un.h>

#include <string>

namespace kinemo::link {

// $XDG_RUNTIME_DIR/kinemo, or /tmp/kinemo-UID where XDG_RUNTIME_DIR is unset or empty.
std::string runtimeFolder();

// folder + "/" + registration.
std::string socketPath(const std::string& folder, const std::string& registration);

// Fills addr with path; false when path does not fit a socket address.
bool fillSocketAddress(sockaddr_un& addr, const std::string& path);

// Empty when folder is a real directory (no symbolic link) owned by this user that no one else
// may enter; otherwise the German reason.
std::string checkPrivateFolder(const std::string& folder);

// Creates folder with mode 0700 (whatever the umask) where it is missing, then checks it as
// above.
std::string ensurePrivateFolder(const std::string& folder);

}  // namespace kinemo::link
