#include "link/SocketLink.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#include "link/Cells.h"
#include "link/Messages.h"
#include "link/Protocol.h"
#include "link/SocketPaths.h"

namespace kinemo::link {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kFlushBytes = 64 * 1024;
constexpr std::size_t kFlushPending = 8192;
constexpr int kSpinMicros = 50;

std::string silent(const std::string& registration, std::chrono::milliseconds timeout) {
    return "\"" + registration + "\" antwortet nicht (" + std::to_string(timeout.count()) +
           " ms gewartet)";
}

// One connection to a running application: an output queue of request lines and the list of
// requests whose replies are still to come, matched in order.
class Connection {
public:
    Connection(int fd, std::string registration, std::chrono::milliseconds timeout)
        : fd_(fd), registration_(std::move(registration)), timeout_(timeout) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        // Queued writes still reach the application; their replies are no longer awaited.
        if (broken_.empty() && sent_ < out_.size())
            ::send(fd_, out_.data() + sent_, out_.size() - sent_, MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(fd_);
    }

    const std::string& registration() const { return registration_; }

    // Appends the start of a cell request; the caller completes the line and calls endCell().
    std::string& beginCell(const char* op, const std::string& cell) {
        if (!broken_.empty()) throw LinkError(cellOperationFailed(op, cell, broken_));
        // Before a new batch, notice an application that has gone away since the last one.
        if (pending_.empty() && out_.empty()) checkAlive(op, cell);
        return out_;
    }
    void endCell(const char* op, const std::string& cell, std::string* value) {
        out_ += '\n';
        pending_.push_back(Pending{op, cell, value, nullptr});
        if (out_.size() - sent_ >= kFlushBytes || pending_.size() - head_ >= kFlushPending) pump();
    }

    // Sends one request that is not a cell operation and waits for its reply. Returns the
    // error message of an error reply, nullopt for ok (the value goes into *value).
    std::optional<std::string> call(const std::string& line, std::string* value = nullptr) {
        if (!broken_.empty()) throw LinkError(linkFailed(registration_, broken_));
        std::string error;
        bool failed = false;
        out_ += line;
        out_ += '\n';
        pending_.push_back(Pending{nullptr, {}, value, &error});
        failed_ = &failed;
        try {
            pump();
        } catch (...) {
            failed_ = nullptr;
            throw;
        }
        failed_ = nullptr;
        if (failed) return error;
        return std::nullopt;
    }

    // Queues a request whose reply is not awaited now (release).
    void post(const std::string& line) {
        if (!broken_.empty()) return;
        out_ += line;
        out_ += '\n';
        pending_.push_back(Pending{nullptr, {}, nullptr, nullptr});
        // Sent now if the socket takes it at once; its reply is collected with the next batch.
        const ssize_t n =
            ::send(fd_, out_.data() + sent_, out_.size() - sent_, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent_ += static_cast<std::size_t>(n);
        if (sent_ == out_.size()) {
            out_.clear();
            sent_ = 0;
        }
    }

    // Sends everything queued and waits for every outstanding reply.
    void pump();

    // Throws the first failed cell operation since the last call.
    void throwFirstError() {
        if (firstError_.empty()) return;
        std::string message = std::move(firstError_);
        firstError_.clear();
        throw LinkError(message);
    }

    // The application is gone on purpose (quit): later operations say so.
    void markEnded(const std::string& cause) {
        if (broken_.empty()) broken_ = cause;
    }

    int bindings = 0;

private:
    struct Pending {
        const char* op;  // "Schreiben", "Lesen"; nullptr for a request that is no cell op
        std::string cell;
        std::string* value;  // where an ok reply's text goes
        std::string* error;  // where an error reply's text goes (calls)
    };

    void checkAlive(const char* op, const std::string& cell) {
        char c;
        const ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0) fail(disconnected(), op, cell);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            fail(std::strerror(errno), op, cell);
    }

    std::string disconnected() const { return "Verbindung zu \"" + registration_ + "\" getrennt"; }

    // Marks the connection broken and throws for the oldest unanswered request (or the one
    // being issued).
    [[noreturn]] void fail(const std::string& cause, const char* op = nullptr,
                           const std::string& cell = {}) {
        broken_ = cause;
        std::string message;
        if (head_ < pending_.size()) {
            const Pending& p = pending_[head_];
            message =
                p.op ? cellOperationFailed(p.op, p.cell, cause) : linkFailed(registration_, cause);
        } else {
            message = op ? cellOperationFailed(op, cell, cause) : linkFailed(registration_, cause);
        }
        // An earlier write that the application refused is the first fault to name.
        if (!firstError_.empty()) message = std::move(firstError_);
        firstError_.clear();
        pending_.clear();
        head_ = 0;
        out_.clear();
        sent_ = 0;
        in_.clear();
        throw LinkError(message);
    }

    bool readAvailable();
    // Replies to a batch usually come within microseconds: looking for them for a moment
    // saves the wake-up from a blocking wait, which costs far more on a virtual machine.
    bool spinFor(std::chrono::microseconds span);
    // Takes every complete line received so far.
    void takeLines();
    void takeLine(std::string_view line);

    int fd_;
    std::string registration_;
    std::chrono::milliseconds timeout_;
    std::string out_;
    std::size_t sent_ = 0;
    std::string in_;
    std::vector<Pending> pending_;
    std::size_t head_ = 0;
    std::string firstError_;
    std::string broken_;
    bool* failed_ = nullptr;
};

void Connection::pump() {
    auto deadline = Clock::now() + timeout_;
    while (sent_ < out_.size() || head_ < pending_.size()) {
        if (sent_ < out_.size()) {
            const ssize_t n =
                ::send(fd_, out_.data() + sent_, out_.size() - sent_, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent_ += static_cast<std::size_t>(n);
                if (sent_ == out_.size()) {
                    out_.clear();
                    sent_ = 0;
                }
                deadline = Clock::now() + timeout_;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                if (errno == EPIPE || errno == ECONNRESET) fail(disconnected());
                fail(std::string("Senden fehlgeschlagen: ") + std::strerror(errno));
            }
        }
        if (sent_ == out_.size() && spinFor(std::chrono::microseconds(kSpinMicros))) {
            deadline = Clock::now() + timeout_;
            continue;
        }
        pollfd p{fd_, static_cast<short>(POLLIN | (sent_ < out_.size() ? POLLOUT : 0)), 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            fail(silent(registration_, timeout_));
        }
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) fail(std::string("poll: ") + std::strerror(errno));
        if (r == 0) continue;  // the deadline check above reports it
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            if (readAvailable()) deadline = Clock::now() + timeout_;
        }
    }
    pending_.clear();
    head_ = 0;
}

bool Connection::spinFor(std::chrono::microseconds span) {
    const auto end = Clock::now() + span;
    do {
        if (readAvailable()) return true;
    } while (Clock::now() < end);
    return false;
}

bool Connection::readAvailable() {
    bool any = false;
    for (;;) {
        char buf[16384];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            any = true;
            in_.append(buf, static_cast<std::size_t>(n));
            if (static_cast<std::size_t>(n) < sizeof buf) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // End of stream or a reset: whatever was read is still taken, then it fails.
        takeLines();
        if (head_ == pending_.size() && sent_ == out_.size()) return true;
        fail(n == 0 || errno == ECONNRESET ? disconnected()
                                           : std::string("Empfang: ") + std::strerror(errno));
    }
    takeLines();
    return any;
}

void Connection::takeLines() {
    std::size_t start = 0;
    for (std::size_t nl; (nl = in_.find('\n', start)) != std::string::npos; start = nl + 1)
        takeLine(std::string_view(in_).substr(start, nl - start));
    in_.erase(0, start);
}

void Connection::takeLine(std::string_view line) {
    if (protocol::isEvent(line)) return;  // not subscribed; nothing to follow here
    const auto reply = protocol::parseReply(line);
    if (!reply || head_ == pending_.size()) return;
    Pending& p = pending_[head_++];
    if (reply->ok) {
        if (p.value) p.value->assign(reply->text);
    } else if (p.error) {
        p.error->assign(reply->text);
        if (failed_) *failed_ = true;
    } else if (p.op && firstError_.empty()) {
        firstError_ = cellOperationFailed(p.op, p.cell, std::string(reply->text));
    }
}

// Holds a workbook or sheet chosen on the connection; the last one gone sends "release".
class Binding {
public:
    explicit Binding(std::shared_ptr<Connection> c) : conn_(std::move(c)) { ++conn_->bindings; }
    ~Binding() {
        if (--conn_->bindings == 0) conn_->post("release");
    }
    Connection& conn() { return *conn_; }

private:
    std::shared_ptr<Connection> conn_;
};

class SocketSheet : public Worksheet {
public:
    explicit SocketSheet(std::shared_ptr<Binding> b) : binding_(std::move(b)) {}

    void writeInt(const std::string& cell, std::int16_t value) override {
        Connection& c = binding_->conn();
        std::string& out = c.beginCell("Schreiben", cell);
        out += "int ";
        out += cell;
        out += ' ';
        out += std::to_string(value);
        c.endCell("Schreiben", cell, nullptr);
    }
    void writeReal(const std::string& cell, double value) override {
        Connection& c = binding_->conn();
        std::string& out = c.beginCell("Schreiben", cell);
        out += "real ";
        out += cell;
        out += ' ';
        // The same shortest form as formatReal, without a string of its own per value.
        char text[32];
        out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
        c.endCell("Schreiben", cell, nullptr);
    }
    std::string readText(const std::string& cell) override {
        std::string value;
        queueRead(cell, &value);
        finish();
        return value;
    }
    std::vector<std::string> readTexts(const std::vector<std::string>& cells) override {
        std::vector<std::string> values(cells.size());
        for (std::size_t i = 0; i < cells.size(); ++i) queueRead(cells[i], &values[i]);
        finish();
        return values;
    }
    void sync() override { finish(); }

private:
    void queueRead(const std::string& cell, std::string* value) {
        Connection& c = binding_->conn();
        std::string& out = c.beginCell("Lesen", cell);
        out += "read ";
        out += cell;
        c.endCell("Lesen", cell, value);
    }
    void finish() {
        Connection& c = binding_->conn();
        c.pump();
        c.throwFirstError();
    }

    std::shared_ptr<Binding> binding_;
};

class SocketBook : public Workbook {
public:
    explicit SocketBook(std::shared_ptr<Binding> b) : binding_(std::move(b)) {}
    std::shared_ptr<Worksheet> worksheet(const std::string& name) override {
        if (binding_->conn().call("sheet " + name)) throw LinkError(noSheet(name));
        return std::make_shared<SocketSheet>(binding_);
    }

private:
    std::shared_ptr<Binding> binding_;
};

class SocketSheetApp : public SheetApp {
public:
    explicit SocketSheetApp(std::shared_ptr<Connection> c) : conn_(std::move(c)) {}
    std::shared_ptr<Workbook> workbook(const std::string& name) override {
        if (conn_->call("workbook " + name)) throw LinkError(noWorkbook(name));
        return std::make_shared<SocketBook>(std::make_shared<Binding>(conn_));
    }
    void quit() override {
        if (auto error = conn_->call("quit"))
            throw LinkError(linkFailed(conn_->registration(), *error));
        conn_->markEnded("\"" + conn_->registration() + "\" wurde beendet");
    }

private:
    std::shared_ptr<Connection> conn_;
};

class SocketDocument : public CadDocument {
public:
    explicit SocketDocument(std::string folder) : folder_(std::move(folder)) {}
    std::string folder() override { return folder_; }

private:
    std::string folder_;
};

class SocketCadApp : public CadApp {
public:
    explicit SocketCadApp(std::shared_ptr<Connection> c) : conn_(std::move(c)) {}
    std::shared_ptr<CadDocument> activeDocument() override {
        std::string folder;
        if (conn_->call("docpath", &folder)) throw LinkError(noActiveDocument());
        return std::make_shared<SocketDocument>(std::move(folder));
    }
    void startCommand(std::int32_t command) override {
        if (auto error = conn_->call("command " + std::to_string(command)))
            throw LinkError(commandFailed(command, *error));
    }

private:
    std::shared_ptr<Connection> conn_;
};

// A connected socket to the registration; -1 when no instance of ours listens there, -2 when
// one does but takes no connection within the timeout.
int connectTo(const std::string& path, std::chrono::milliseconds timeout) {
    sockaddr_un addr;
    if (!fillSocketAddress(addr, path)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // A stopped instance whose backlog is full would keep connect waiting for ever; the send
    // timeout bounds that wait (the connection itself never blocks on sending).
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    const timeval tv{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const int err = errno;
        ::close(fd);
        return err == EAGAIN || err == EINPROGRESS ? -2 : -1;
    }
    // Only a server run by this user counts as the running instance.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::shared_ptr<Connection> open(const SocketRegistryOptions& o, const char* registration) {
    const std::string folder = o.folder.empty() ? runtimeFolder() : o.folder;
    if (::access(folder.c_str(), F_OK) != 0) throw LinkError(notRunning(registration));
    if (auto why = checkPrivateFolder(folder); !why.empty())
        throw LinkError(unsafeFolder(folder, why));
    const int fd = connectTo(socketPath(folder, registration), o.timeout);
    if (fd == -2) throw LinkError(linkFailed(registration, silent(registration, o.timeout)));
    if (fd < 0) throw LinkError(notRunning(registration));
    return std::make_shared<Connection>(fd, registration, o.timeout);
}

}  // namespace

SocketRegistry::SocketRegistry() = default;

SocketRegistry::SocketRegistry(SocketRegistryOptions options) : options_(std::move(options)) {}

std::shared_ptr<SheetApp> SocketRegistry::sheetApp() {
    return std::make_shared<SocketSheetApp>(open(options_, kSheetAppName));
}

std::shared_ptr<CadApp> SocketRegistry::cadApp() {
    return std::make_shared<SocketCadApp>(open(options_, kCadAppName));
}

}  // namespace kinemo::link
