#pragma once

// Claims the registration of a running instance: a listening Unix domain socket named after it
// in the user's private registrations folder. One instance per registration.

#include <sys/types.h>

#include <string>

namespace kinemo::standin {

struct Claim {
    int fd = -1;        // listening socket, -1 on failure
    int lockFd = -1;    // held locked for the life of the instance
    std::string path;   // socket path
    ino_t inode = 0;    // to remove only our own socket later
    std::string error;  // German reason when fd is -1
};

// Binds and listens on the registration's socket. Whoever holds the lock file beside the socket
// ("NAME.lock") is the running instance; a socket left without a lock holder belongs to a killed
// instance and is replaced. A live one makes the claim fail.
Claim claimRegistration(const std::string& registration);

// Removes the socket file, unless another instance has replaced it since, then lets go of the
// socket and the lock.
void releaseRegistration(Claim& claim);

}  // namespace kinemo::standin
