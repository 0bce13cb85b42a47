#include "common/Server.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "link/Socket.h"

namespace kinemo::standin {

namespace {

namespace proto = link::protocol;
namespace net = link::net;

// A client that sends faster than it reads is not read from, nor are its lines carried out,
// while this much of its replies waits.
constexpr std::size_t kMaxPendingReplies = 1 << 20;
// A subscriber that lags this far behind is dropped rather than grow without end.
constexpr std::size_t kMaxPendingEvents = 8 << 20;
// A new subscriber's catch-up is made in parts of this size, the next once it has read.
constexpr std::size_t kCatchUpPart = 64 << 10;
// Lines carried out for one client in a round, so that a flood of one keeps nobody waiting.
constexpr int kLinesPerRound = 256;
constexpr std::size_t kReceiveBytes = 64 << 10;
constexpr std::size_t kMaxClients = 64;
using Clock = std::chrono::steady_clock;
constexpr int kSpinMicros = 50;

}  // namespace

Server::Server(int listenFd, Service& service) : listenFd_(listenFd), service_(service) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    ::fcntl(listenFd_, F_SETFL, ::fcntl(listenFd_, F_GETFL) | O_NONBLOCK);
}

Server::~Server() {
    stop();
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

void Server::start() {
    thread_ = std::thread([this] { run(); });
}

void Server::stop() {
    if (!thread_.joinable()) return;
    post([this] { running_ = false; });
    thread_.join();
}

void Server::post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        posted_.push_back(std::move(fn));
    }
    const char b = 1;
    [[maybe_unused]] auto n = ::write(wake_[1], &b, 1);
}

void Server::broadcast(std::uint64_t position, const std::string& line) {
    for (auto& c : clients_) {
        if (c.fd < 0 || c.closing || !c.session.subscribed) continue;
        if (c.catchingUp && position >= c.catchUpFrom) continue;
        c.out += line;
        c.out += '\n';
    }
}

bool Server::hasRoom(const Client& c) const {
    return c.out.size() < kMaxPendingReplies;
}

void Server::run() {
    std::vector<pollfd> fds;
    bool busy = false;  // a request was answered in the last round
    while (running_ && !quit_) {
        fds.clear();
        fds.push_back({wake_[0], POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        bool waiting = false;  // lines received wait to be carried out: no sleeping in poll
        for (const auto& c : clients_) {
            short events = 0;
            const bool open = !c.closing && hasRoom(c);
            if (open && !c.backlog) events |= POLLIN;
            waiting |= open && c.backlog;
            if (!c.out.empty() || c.catchingUp) events |= POLLOUT;
            fds.push_back({c.fd, events, 0});
        }
        // A client in a burst sends its next batch within microseconds: looking for it for a
        // moment saves the wake-up from a blocking wait, which costs far more on a virtual
        // machine.
        int ready = 0;
        const auto spinEnd = Clock::now() + std::chrono::microseconds(busy ? kSpinMicros : 0);
        do {
            ready = net::pollRetry(fds.data(), fds.size(), 0);
        } while (ready == 0 && !waiting && Clock::now() < spinEnd);
        if (ready == 0 && !waiting) ready = net::pollRetry(fds.data(), fds.size(), -1);
        if (ready < 0) continue;
        busy = false;

        if (fds[0].revents & POLLIN) {
            char buf[256];
            while (::read(wake_[0], buf, sizeof buf) > 0) {
            }
            std::vector<std::function<void()>> work;
            {
                std::lock_guard<std::mutex> lock(postMutex_);
                work.swap(posted_);
            }
            for (auto& fn : work) fn();
        }
        if (fds[1].revents & POLLIN) accept();
        // Clients accepted just now are polled next round; the others are in order.
        for (std::size_t i = 2; i < fds.size() && !quit_; ++i) {
            Client& c = clients_[i - 2];
            if (c.fd < 0 || c.closing) continue;
            if ((fds[i].events & POLLIN) && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                receive(c);
            if (!c.closing && c.backlog && hasRoom(c)) {
                takeLines(c);
                busy = true;
            }
        }
        // Every reply and event of this round goes out in one write per client.
        for (auto& c : clients_) {
            if (c.fd >= 0 && c.catchingUp && !c.closing && c.out.size() < kCatchUpPart) {
                const auto next = service_.catchUp(c.catchUpFrom, c.out, kCatchUpPart);
                c.catchingUp = next.has_value();
                if (next) c.catchUpFrom = *next;
            }
            if (c.fd >= 0 && !c.out.empty()) flush(c);
            if (c.fd >= 0 && c.session.subscribed && c.out.size() > kMaxPendingEvents) {
                c.closing = true;
                c.catchingUp = false;
                c.out.clear();
            }
            if (c.fd >= 0 && c.closing && c.out.empty()) {
                ::close(c.fd);
                c.fd = -1;
            }
        }
        for (std::size_t i = clients_.size(); i-- > 0;)
            if (clients_[i].fd < 0) drop(i);
    }
    for (auto& c : clients_) {
        if (c.fd < 0) continue;
        if (!c.out.empty()) flush(c);
        ::close(c.fd);
    }
    clients_.clear();
    subscribers_ = 0;
    if (quit_ && onQuit) onQuit();
}

void Server::accept() {
    for (int fd; (fd = net::acceptNow(listenFd_)) >= 0;) {
        if (!net::peerIsSameUser(fd)) {
            net::refuse(fd, proto::errorReply("Zugriff verweigert: die Verbindung kommt von "
                                              "einem anderen Benutzer") +
                                "\n");
            continue;
        }
        if (clients_.size() >= kMaxClients) {
            net::refuse(fd, proto::errorReply(proto::kTooManyConnections) + "\n");
            continue;
        }
        Client c;
        c.fd = fd;
        clients_.push_back(std::move(c));
    }
}

// One read per round: what it brings is carried out before the next, so a client that keeps
// sending is taken in turn with the others.
void Server::receive(Client& c) {
    static thread_local char buf[kReceiveBytes];
    const ssize_t n = net::receiveNow(c.fd, buf, sizeof buf);
    if (n > 0) {
        c.in.append(std::string_view(buf, static_cast<std::size_t>(n)));
        c.backlog = true;
        return;
    }
    if (n < 0 && errno == EAGAIN) return;
    // Gone, perhaps in the middle of a line: that line is not carried out.
    c.closing = true;
    c.catchingUp = false;
    c.out.clear();
    c.in.clear();
}

void Server::takeLines(Client& c) {
    for (int budget = kLinesPerRound; budget > 0 && hasRoom(c); --budget) {
        const auto line = c.in.next();
        if (!line) {
            c.backlog = false;
            break;
        }
        if (line->tooLong) {
            c.out += proto::errorReply(proto::lineTooLong());
            c.out += '\n';
            continue;
        }
        const auto parsed = proto::parseRequest(line->text);
        if (!parsed.request) {
            c.out += proto::errorReply(parsed.error);
            c.out += '\n';
            continue;
        }
        const bool wasSubscribed = c.session.subscribed;
        const bool goOn = service_.handle(*parsed.request, c.session, c.out);
        c.out += '\n';
        if (!wasSubscribed && c.session.subscribed) {
            ++subscribers_;
            c.catchingUp = true;
            c.catchUpFrom = 0;
        }
        if (!goOn) {
            quit_ = true;
            c.in.clear();
            c.backlog = false;
            break;
        }
    }
    if (!c.session.subscribed && c.out.size() > peakQueued_.load(std::memory_order_relaxed))
        peakQueued_.store(c.out.size(), std::memory_order_relaxed);
}

void Server::flush(Client& c) {
    const ssize_t n = net::sendNow(c.fd, c.out);
    if (n < 0) {
        c.closing = true;  // the peer is gone: nothing more to send
        c.catchingUp = false;
        c.out.clear();
        return;
    }
    c.out.erase(0, static_cast<std::size_t>(n));
}

void Server::drop(std::size_t index) {
    if (clients_[index].session.subscribed) --subscribers_;
    clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace kinemo::standin
