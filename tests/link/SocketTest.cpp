/*
 * Exercises the non-blocking socket helpers on a connected AF_UNIX socket pair: partial sends once
 * the buffers fill, reads on an empty or closed stream, the same-user peer check, a failed connect
 * and the Deadline timer. Each test builds its own Pair, whose destructor closes whatever ends are
 * still open.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "link/Socket.h"

namespace kinemo::link::net {
namespace {

// A connected pair of non-blocking stream sockets, closed at the end.
struct Pair {
    // -1 marks an end as already closed; the destructor and closeB both rely on it.
    int a = -1, b = -1;
    Pair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
        a = fds[0];
        b = fds[1];
    }
    ~Pair() {
        if (a >= 0) ::close(a);
        if (b >= 0) ::close(b);
    }
    void closeB() {
        ::close(b);
        // Resetting b keeps the destructor from closing the same descriptor a second time.
        b = -1;
    }
};

TEST(Socket, SendsWhatFitsAndNeverBlocks) {
    Pair p;
    // Eight MiB is more than the pair's buffers hold, so the first send can only be partial.
    const std::string big(8 << 20, 'x');
    const ssize_t n = sendNow(p.a, big);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, static_cast<ssize_t>(big.size()));  // the buffers are full, not the wait
    // With the buffers already full, sendNow reports 0 bytes instead of waiting.
    EXPECT_EQ(sendNow(p.a, big), 0);
    char buf[1024];
    EXPECT_EQ(receiveNow(p.b, buf, sizeof buf), static_cast<ssize_t>(sizeof buf));
    EXPECT_TRUE(stillConnected(p.a));
}

TEST(Socket, APeerGoneIsAnErrorNotASignal) {
    Pair p;
    char buf[16];
    EXPECT_EQ(receiveNow(p.a, buf, sizeof buf), -1);
    EXPECT_EQ(errno, EAGAIN);
    p.closeB();
    EXPECT_FALSE(stillConnected(p.a));
    // A peer that closed in order is reported with errno left at 0.
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(receiveNow(p.a, buf, sizeof buf), 0);
    // Without MSG_NOSIGNAL this would end the test process with SIGPIPE.
    EXPECT_EQ(sendNow(p.a, "ping\n"), -1);
    EXPECT_EQ(errno, EPIPE);
}

TEST(Socket, ThePeerOfASocketPairIsThisUser) {
    Pair p;
    EXPECT_TRUE(peerIsSameUser(p.a));
    EXPECT_FALSE(peerIsSameUser(-1));
}

TEST(Socket, AMissingServerIsNotListening) {
    // fd starts non-negative so the test can see connectUnix reset it to -1 on failure.
    int fd = 7;
    EXPECT_EQ(connectUnix("/nonexistent/kinemo/Excel.Application", std::chrono::seconds(1), fd),
              Connect::NotListening);
    EXPECT_EQ(fd, -1);
}

TEST(Deadline, CountsFromTheLastRenewal) {
    Deadline d(std::chrono::milliseconds(0));
    EXPECT_TRUE(d.passed());
    EXPECT_EQ(d.pollTimeout(), 0);
    Deadline later(std::chrono::hours(1));
    EXPECT_FALSE(later.passed());
    // pollTimeout counts milliseconds, so an hour gives more than 3590 seconds' worth.
    EXPECT_GT(later.pollTimeout(), 3590 * 1000);
}

}  // namespace
}  // namespace kinemo::link::net
