#include "link/SocketLink.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "link/Cells.h"
#include "link/Messages.h"
#include "link/Protocol.h"
#include "link/Socket.h"
#include "link/SocketPaths.h"

namespace kinemo::link {

namespace {

namespace proto = protocol;
using Clock = std::chrono::steady_clock;
using proto::Request;
using proto::Verb;

constexpr std::size_t kFlushBytes = 64 * 1024;
constexpr std::size_t kFlushPending = 8192;
constexpr int kSpinMicros = 50;

std::string silent(const std::string& registration, std::chrono::milliseconds timeout) {
    return "\"" + registration + "\" antwortet nicht (" + std::to_string(timeout.count()) +
           " ms gewartet)";
}

Request plain(Verb verb) {
    Request r;
    r.verb = verb;
    return r;
}

Request named(Verb verb, const std::string& name) {
    Request r = plain(verb);
    r.name = name;
    return r;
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
            net::sendNow(fd_, std::string_view(out_).substr(sent_));
        ::close(fd_);
    }

    const std::string& registration() const { return registration_; }

    // Queues a cell request; value receives the text of its ok reply (reads).
    void queueCell(const char* op, const std::string& cell, Request request, std::string* value) {
        if (!broken_.empty()) throw LinkError(cellOperationFailed(op, cell, broken_));
        // Before a new batch, notice an application that has gone away since the last one.
        if (pending_.empty() && out_.empty()) checkAlive(op, cell);
        const auto ref = parseCellAddress(cell);
        if (ref) {
            request.cell = *ref;
            proto::appendRequest(out_, request);
            out_ += '\n';
            pending_.push_back(Pending{op, cell, value, nullptr, {}});
        } else {
            // Refused here as the application would refuse it, and reported in its turn.
            pending_.push_back(Pending{op, cell, value, nullptr,
                                       "Ungültige Zelladresse: " + proto::quoteForReply(cell)});
        }
        if (out_.size() - sent_ >= kFlushBytes || pending_.size() - head_ >= kFlushPending) pump();
    }

    // Sends one request that is not a cell operation and waits for its reply. Returns the
    // error message of an error reply, nullopt for ok (the value goes into *value).
    std::optional<std::string> call(const Request& request, std::string* value = nullptr) {
        if (!broken_.empty()) throw LinkError(linkFailed(registration_, broken_));
        std::string error;
        bool failed = false;
        proto::appendRequest(out_, request);
        out_ += '\n';
        pending_.push_back(Pending{nullptr, {}, value, &error, {}});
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
    void post(const Request& request) {
        if (!broken_.empty()) return;
        proto::appendRequest(out_, request);
        out_ += '\n';
        pending_.push_back(Pending{nullptr, {}, nullptr, nullptr, {}});
        // Sent now if the socket takes it at once; its reply is collected with the next batch.
        const ssize_t n = net::sendNow(fd_, std::string_view(out_).substr(sent_));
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
        std::string* value;   // where an ok reply's text goes
        std::string* error;   // where an error reply's text goes (calls)
        std::string refused;  // why it was refused without being sent; it gets no reply
    };

    // Passes over requests refused before sending, which wait for no reply.
    void skipRefused() {
        for (; head_ < pending_.size() && !pending_[head_].refused.empty(); ++head_) {
            const Pending& p = pending_[head_];
            if (firstError_.empty()) firstError_ = cellOperationFailed(p.op, p.cell, p.refused);
        }
    }

    void checkAlive(const char* op, const std::string& cell) {
        if (net::stillConnected(fd_)) return;
        fail(errno == 0 ? disconnected() : std::string(std::strerror(errno)), op, cell);
    }

    // A server with every place taken says so before it closes: that is the cause to report,
    // whether its line arrives as a reply or is still unread when a send finds it closed.
    static bool refused(std::string_view line) {
        const auto reply = protocol::parseReply(line);
        return reply && !reply->ok && reply->text == protocol::kTooManyConnections;
    }
    static std::string refusal() {
        return "abgewiesen: " + std::string(protocol::kTooManyConnections);
    }
    std::string disconnected() const {
        char buf[128];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT | MSG_PEEK);
        if (n > 0) {
            const std::string_view unread(buf, static_cast<std::size_t>(n));
            if (refused(unread.substr(0, unread.find('\n')))) return refusal();
        }
        return "Verbindung zu \"" + registration_ + "\" getrennt";
    }

    // Marks the connection broken and throws for the oldest unanswered request (or the one
    // being issued).
    [[noreturn]] void fail(const std::string& cause, const char* op = nullptr,
                           const std::string& cell = {}) {
        broken_ = cause;
        skipRefused();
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
    // Replies are not limited in length: a cell may hold any text typed in by hand.
    proto::LineSplitter in_{std::numeric_limits<std::size_t>::max() / 2};
    std::vector<Pending> pending_;
    std::size_t head_ = 0;
    std::string firstError_;
    std::string broken_;
    bool* failed_ = nullptr;
};

void Connection::pump() {
    net::Deadline deadline(timeout_);
    for (skipRefused(); sent_ < out_.size() || head_ < pending_.size(); skipRefused()) {
        if (sent_ < out_.size()) {
            const ssize_t n = net::sendNow(fd_, std::string_view(out_).substr(sent_));
            if (n < 0) {
                if (errno == EPIPE || errno == ECONNRESET) fail(disconnected());
                fail(std::string("Senden fehlgeschlagen: ") + std::strerror(errno));
            }
            if (n > 0) {
                sent_ += static_cast<std::size_t>(n);
                if (sent_ == out_.size()) {
                    out_.clear();
                    sent_ = 0;
                }
                deadline.renew();
                continue;
            }
        }
        if (sent_ == out_.size() && spinFor(std::chrono::microseconds(kSpinMicros))) {
            deadline.renew();
            continue;
        }
        if (deadline.passed()) fail(silent(registration_, timeout_));
        pollfd p{fd_, static_cast<short>(POLLIN | (sent_ < out_.size() ? POLLOUT : 0)), 0};
        const int r = net::pollRetry(&p, 1, deadline.pollTimeout());
        if (r < 0) fail(std::string("poll: ") + std::strerror(errno));
        if (r == 0) continue;  // the deadline check above reports it
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            if (readAvailable()) deadline.renew();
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
        const ssize_t n = net::receiveNow(fd_, buf, sizeof buf);
        if (n > 0) {
            any = true;
            in_.append(std::string_view(buf, static_cast<std::size_t>(n)));
            if (static_cast<std::size_t>(n) < sizeof buf) break;
            continue;
        }
        if (n < 0 && errno == EAGAIN) break;
        // End of stream or a reset: whatever was read is still taken, then it fails.
        const int err = n == 0 ? 0 : errno;
        takeLines();
        if (head_ == pending_.size() && sent_ == out_.size()) return true;
        fail(err == 0 || err == ECONNRESET ? disconnected()
                                           : std::string("Empfang: ") + std::strerror(err));
    }
    takeLines();
    return any;
}

void Connection::takeLines() {
    while (const auto line = in_.next()) takeLine(line->text);
}

void Connection::takeLine(std::string_view line) {
    if (protocol::isEvent(line)) return;  // not subscribed; nothing to follow here
    if (refused(line)) fail(refusal());
    const auto reply = protocol::parseReply(line);
    skipRefused();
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
        if (--conn_->bindings == 0) conn_->post(plain(Verb::Release));
    }
    Connection& conn() { return *conn_; }

private:
    std::shared_ptr<Connection> conn_;
};

class SocketSheet : public Worksheet {
public:
    explicit SocketSheet(std::shared_ptr<Binding> b) : binding_(std::move(b)) {}

    void writeInt(const std::string& cell, std::int16_t value) override {
        Request r;
        r.verb = Verb::WriteInt;
        r.intValue = value;
        binding_->conn().queueCell("Schreiben", cell, r, nullptr);
    }
    void writeReal(const std::string& cell, double value) override {
        Request r;
        r.verb = Verb::WriteReal;
        r.realValue = value;
        binding_->conn().queueCell("Schreiben", cell, r, nullptr);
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
        Request r;
        r.verb = Verb::Read;
        binding_->conn().queueCell("Lesen", cell, r, value);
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
        if (binding_->conn().call(named(Verb::Sheet, name))) throw LinkError(noSheet(name));
        return std::make_shared<SocketSheet>(binding_);
    }

private:
    std::shared_ptr<Binding> binding_;
};

class SocketSheetApp : public SheetApp {
public:
    explicit SocketSheetApp(std::shared_ptr<Connection> c) : conn_(std::move(c)) {}
    std::shared_ptr<Workbook> workbook(const std::string& name) override {
        if (conn_->call(named(Verb::Workbook, name))) throw LinkError(noWorkbook(name));
        return std::make_shared<SocketBook>(std::make_shared<Binding>(conn_));
    }
    void quit() override {
        if (auto error = conn_->call(plain(Verb::Quit)))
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
        if (conn_->call(plain(Verb::DocPath), &folder)) throw LinkError(noActiveDocument());
        return std::make_shared<SocketDocument>(std::move(folder));
    }
    void startCommand(std::int32_t command) override {
        Request r;
        r.verb = Verb::Command;
        r.command = command;
        if (auto error = conn_->call(r)) throw LinkError(commandFailed(command, *error));
    }

private:
    std::shared_ptr<Connection> conn_;
};

std::shared_ptr<Connection> open(const SocketRegistryOptions& o, const char* registration) {
    const std::string folder = o.folder.empty() ? runtimeFolder() : o.folder;
    if (::access(folder.c_str(), F_OK) != 0) throw LinkError(notRunning(registration));
    if (auto why = checkPrivateFolder(folder); !why.empty())
        throw LinkError(unsafeFolder(folder, why));
    int fd = -1;
    switch (net::connectUnix(socketPath(folder, registration), o.timeout, fd)) {
        case net::Connect::Ok:
            break;
        case net::Connect::NoAnswer:
            throw LinkError(linkFailed(registration, silent(registration, o.timeout)));
        case net::Connect::NotListening:
            throw LinkError(notRunning(registration));
    }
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
