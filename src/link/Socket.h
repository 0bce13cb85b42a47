#pragma once

// The socket plumbing of the line protocol, shared by Kinemo's client and the stand-ins'
// server: calls that never block and never raise SIGPIPE, retried when a signal interrupts
// them, the peer's user check, and deadlines that count from the last progress.

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace kinemo::link::net {

using Clock = std::chrono::steady_clock;

// A span of silence allowed: renewed whenever something moves.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds span) : span_(span), end_(Clock::now() + span) {}
    void renew() { end_ = Clock::now() + span_; }
    bool passed() const { return Clock::now() >= end_; }
    // Milliseconds left, rounded up, for poll; 0 once passed.
    int pollTimeout() const;

private:
    std::chrono::milliseconds span_;
    Clock::time_point end_;
};

// Sends as much of data as the socket takes now. Returns the bytes sent (0 when it takes
// nothing now), or -1 with errno set when the connection failed (EPIPE: the peer is gone).
ssize_t sendNow(int fd, std::string_view data);

// Receives what is there now: the byte count, 0 at the end of the stream, or -1 with errno
// set (EAGAIN: nothing there yet).
ssize_t receiveNow(int fd, char* buffer, std::size_t size);

// poll(2) that goes on waiting when a signal interrupts it. timeoutMs -1 waits without end.
int pollRetry(pollfd* fds, std::size_t count, int timeoutMs);

// True when the process at the other end of the Unix domain socket runs as this user.
bool peerIsSameUser(int fd);

// True while the connection is up as far as can be told without reading. Otherwise errno
// tells why, 0 when the peer closed it.
bool stillConnected(int fd);

// Outcome of connectUnix.
enum class Connect { Ok, NotListening, NoAnswer };
// A stream socket connected to path, whose peer runs as this user. The wait for a server that
// takes no connection (a stopped one with a full backlog) is bounded by timeout.
Connect connectUnix(const std::string& path, std::chrono::milliseconds timeout, int& fd);

// Accepts one waiting connection, non-blocking and closed on exec; -1 when none waits.
int acceptNow(int listenFd);

// Sends a last line to a connection being turned away and closes it.
void refuse(int fd, std::string_view line);

}  // namespace kinemo::link::net
