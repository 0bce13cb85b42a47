#include "Server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace kinemo::standin {

namespace {

namespace proto = link::protocol;

// A client that sends faster than it reads is not read from until its replies have drained.
constexpr std::size_t kMaxPendingReplies = 1 << 20;
// A subscriber that lags this far behind is dropped rather than grow without end.
constexpr std::size_t kMaxPendingEvents = 8 << 20;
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

void Server::broadcast(const std::string& line) {
    for (auto& c : clients_) {
        if (c.fd < 0 || !c.session.subscribed) continue;
        c.out += line;
        c.out += '\n';
    }
}

void Server::run() {
    std::vector<pollfd> fds;
    bool busy = false;  // a request was answered in the last round
    while (running_ && !quit_) {
        fds.clear();
        fds.push_back({wake_[0], POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        for (const auto& c : clients_) {
            short events = 0;
            if (!c.closing && c.out.size() < kMaxPendingReplies) events |= POLLIN;
            if (!c.out.empty()) events |= POLLOUT;
            fds.push_back({c.fd, events, 0});
        }
        // A client in a burst sends its next batch within microseconds: looking for it for a
        // moment saves the wake-up from a blocking wait, which costs far more on a virtual
        // machine.
        int ready = 0;
        const auto spinEnd = Clock::now() + std::chrono::microseconds(busy ? kSpinMicros : 0);
        do {
            ready = ::poll(fds.data(), fds.size(), 0);
        } while (ready == 0 && Clock::now() < spinEnd);
        if (ready == 0) ready = ::poll(fds.data(), fds.size(), -1);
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
            if (c.fd < 0) continue;
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                receive(c);
                busy = true;
            }
        }
        // Every reply and event of this round goes out in one write per client.
        for (auto& c : clients_) {
            if (c.fd >= 0 && !c.out.empty()) flush(c);
            if (c.fd >= 0 && c.session.subscribed && c.out.size() > kMaxPendingEvents) {
                c.closing = true;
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
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        ucred cred{};
        socklen_t len = sizeof cred;
        const char* refusal = nullptr;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid())
            refusal = "error Zugriff verweigert: die Verbindung kommt von einem anderen Benutzer\n";
        else if (clients_.size() >= kMaxClients)
            refusal = "error Zu viele Verbindungen\n";
        if (refusal) {
            ::send(fd, refusal, std::char_traits<char>::length(refusal),
                   MSG_NOSIGNAL | MSG_DONTWAIT);
            // Unread input would turn the close into a reset that may overtake the refusal.
            char sink[4096];
            while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
            }
            ::close(fd);
            continue;
        }
        Client c;
        c.fd = fd;
        clients_.push_back(std::move(c));
    }
}

void Server::receive(Client& c) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            c.in.append(buf, static_cast<std::size_t>(n));
            if (!takeLines(c)) return;
            if (static_cast<std::size_t>(n) < sizeof buf) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // Gone, perhaps in the middle of a line: that line is not carried out.
        c.closing = true;
        c.out.clear();
        c.in.clear();
        return;
    }
}

bool Server::takeLines(Client& c) {
    std::size_t start = 0;
    for (std::size_t nl; (nl = c.in.find('\n', c.scanned)) != std::string::npos;) {
        const std::string_view line = std::string_view(c.in).substr(start, nl - start);
        start = c.scanned = nl + 1;
        if (c.discarding) {
            c.discarding = false;  // the rest of a line that was answered as too long
            continue;
        }
        auto parsed = proto::parseRequest(line);
        if (!parsed.request) {
            c.out += "error ";
            c.out += parsed.error;
            c.out += '\n';
            continue;
        }
        const bool wasSubscribed = c.session.subscribed;
        const bool goOn = service_.handle(*parsed.request, c.session, c.out);
        c.out += '\n';
        if (!wasSubscribed && c.session.subscribed) {
            ++subscribers_;
            service_.snapshot(c.out);
        }
        if (!goOn) {
            quit_ = true;
            c.in.clear();
            c.scanned = 0;
            return false;
        }
    }
    c.in.erase(0, start);
    c.scanned = c.in.size();
    // A line may end in "\r\n", so one byte more than the limit is still no proof.
    if (!c.discarding && c.in.size() > proto::kMaxLineBytes + 1) {
        c.out += "error ";
        c.out += proto::parseRequest(c.in).error;
        c.out += '\n';
        c.discarding = true;
    }
    if (c.discarding) {
        c.in.clear();
        c.scanned = 0;
    }
    return true;
}

void Server::flush(Client& c) {
    std::size_t sent = 0;
    while (sent < c.out.size()) {
        const ssize_t n =
            ::send(c.fd, c.out.data() + sent, c.out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        c.closing = true;  // the peer is gone: nothing more to send
        c.out.clear();
        return;
    }
    c.out.erase(0, sent);
}

void Server::drop(std::size_t index) {
    if (clients_[index].session.subscribed) --subscribers_;
    clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace kinemo::standin
