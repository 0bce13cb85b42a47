/*
 * Wraps Unix domain socket calls so that none blocks or raises SIGPIPE. Sends and receives take
 * only what is ready now, and EINTR is retried. Polls wait out what is left of one Deadline rather
 * than restarting their full timeout. connectUnix bounds its wait with a send timeout and keeps
 * only a peer of this user. refuse sends a last line and drains input before closing.
 */
#include "link/Socket.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

#include "link/SocketPaths.h"

namespace kinemo::link::net {

int Deadline::pollTimeout() const {
    const auto left = end_ - Clock::now();
    // Once passed, 0 makes poll return at once, so callers see the expiry.
    if (left <= Clock::duration::zero()) return 0;
    // Rounding up keeps 0.3 ms left at 1 ms; truncating to 0 would spin on zero-timeout polls
    // until the end.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

ssize_t sendNow(int fd, std::string_view data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n =
            ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full socket stops the loop with the count sent so far, which may be 0.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n == 0) break;
        return -1;
    }
    return static_cast<ssize_t>(sent);
}

ssize_t receiveNow(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, size, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        // Callers then compare errno with EAGAIN alone.
        if (n < 0 && errno == EWOULDBLOCK) errno = EAGAIN;
        return n;
    }
}

int pollRetry(pollfd* fds, std::size_t count, int timeoutMs) {
    if (timeoutMs < 0) {
        for (;;) {
            const int r = ::poll(fds, static_cast<nfds_t>(count), -1);
            if (r >= 0 || errno != EINTR) return r;
        }
    }
    // The deadline is fixed once, so a poll interrupted after 400 of 1000 ms waits only about 600
    // ms more.
    const Deadline deadline{std::chrono::milliseconds(timeoutMs)};
    for (;;) {
        const int r = ::poll(fds, static_cast<nfds_t>(count), deadline.pollTimeout());
        if (r >= 0 || errno != EINTR) return r;
    }
}

bool peerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    // A failed getsockopt counts as another user.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
}

bool stillConnected(int fd) {
    char c;
    for (;;) {
        // MSG_PEEK leaves any waiting byte for the real read.
        const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) return true;
        if (n == 0) {
            errno = 0;  // closed by the peer
            return false;
        }
        if (errno == EINTR) continue;
        // Nothing to read yet still means up; any other errno is left set as the cause.
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

Connect connectUnix(const std::string& path, std::chrono::milliseconds timeout, int& fd) {
    fd = -1;
    sockaddr_un addr;
    if (!fillSocketAddress(addr, path)) return Connect::NotListening;
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return Connect::NotListening;
    // A stopped server whose backlog is full would keep connect waiting for ever; the send
    // timeout bounds that wait (the connection itself never blocks on sending).
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    // 1500 ms gives 1500000 us, split into 1 s and 500000 us.
    const timeval tv{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (::connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const int err = errno;
        ::close(s);
        // A timed-out wait reports NoAnswer; any other failure, such as a missing socket file,
        // reports NotListening.
        return err == EAGAIN || err == EINPROGRESS ? Connect::NoAnswer : Connect::NotListening;
    }
    // Only a server run by this user counts as the running instance.
    if (!peerIsSameUser(s)) {
        ::close(s);
        return Connect::NotListening;
    }
    fd = s;
    return Connect::Ok;
}

int acceptNow(int listenFd) {
    for (;;) {
        // Returns -1 with errno set when no connection waits or accept fails.
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

void refuse(int fd, std::string_view line) {
    // The result is ignored: the connection is closed anyway.
    sendNow(fd, line);
    // Unread input would turn the close into a reset that may overtake the refusal.
    char sink[4096];
    // MSG_DONTWAIT keeps this from blocking; it stops at end of stream, EAGAIN or an error.
    while (receiveNow(fd, sink, sizeof sink) > 0) {
    }
    ::close(fd);
}

}  // namespace kinemo::link::net
