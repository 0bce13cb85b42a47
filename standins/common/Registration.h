#pragma once

// Claims the registration of a running instance: a listening Unix domain socket named after it
// in the user's private registrations folder. One instance per registration.

#include <sys/types.h>

#include <string>

namespace kinemo::standin {

struct Claim {
    int fd = -1;        // listening socket, -1 on failure
    std::string path;   // socket path
    ino_t inode = 0;    // to remove only our own socket later
    std::string error;  // German reason when fd is -1
};

// Binds and listens on the registration's socket. A socket of a killed instance (nobody
// accepts on it any more) is replaced; a live one makes the claim fail.
Claim claimRegistration(const std::string& registration);

// Closes the socket and removes its file, unless another instance has replaced it since.
void releaseRegistration(Claim& claim);

}  // namespace kinemo::standin
