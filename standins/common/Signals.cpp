/*
 * Installs handlers for SIGTERM, SIGINT and SIGHUP that each write one byte into a non-blocking
 * socket pair. A QSocketNotifier on the read end wakes the object's event loop, which drains the
 * pair and emits terminate() there, outside the signal handler.
 */
#include "common/Signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace kinemo::standin {

namespace {

int pipeFds[2] = {-1, -1};

void onSignal(int) {
    const char b = 1;
    // Only write() runs in the handler, since it may be called from a signal handler. On a full
    // pair the write fails instead of blocking, and the bytes already waiting still wake the
    // notifier.
    [[maybe_unused]] auto n = ::write(pipeFds[1], &b, 1);
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds);
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buf[16];
        // Reads until the non-blocking pair is empty, so that several signals close together end
        // in one terminate().
        while (::read(pipeFds[0], buf, sizeof buf) > 0) {
        }
        emit terminate();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace kinemo::standin
