#pragma once

// The request loop of a stand-in application: accepts connections on the registration socket
// and answers their request lines on a thread of its own, so a busy window never delays a
// reply. Replies to one batch of pipelined lines go out in one write.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/Protocol.h"

namespace kinemo::standin {

// What one connection has chosen so far.
struct Session {
    bool workbook = false;
    bool sheet = false;
    bool subscribed = false;
};

class Service {
public:
    virtual ~Service() = default;
    // Carries out one request on the server thread and appends its reply line (without
    // newline) to out. Returns false when the application ends after this reply (quit).
    virtual bool handle(const link::protocol::Request& request, Session& session,
                        std::string& out) = 0;
    // Brings a new subscriber up to date, a part at a time as it reads: appends the event
    // lines (with newlines) of the cells from position from on, stopping once about budget
    // bytes are added. Returns the position to go on from, nullopt when all is sent.
    // Positions are the service's own order of its cells (see Server::broadcast).
    virtual std::optional<std::uint64_t> catchUp(std::uint64_t /*from*/, std::string& /*out*/,
                                                 std::size_t /*budget*/) {
        return std::nullopt;
    }
};

class Server {
public:
    Server(int listenFd, Service& service);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Called on the server thread after a quit request was answered; the loop has ended.
    std::function<void()> onQuit;

    void start();
    // Ends the loop and closes every connection (from any thread but the server's).
    void stop();
    // Runs fn on the server thread (from any thread).
    void post(std::function<void()> fn);
    // Sends an event line (without newline) about the cell at position (in the order of
    // Service::catchUp) to every subscriber; server thread only. A subscriber whose catch-up
    // has not reached that position yet gets the cell's value from the catch-up instead.
    void broadcast(std::uint64_t position, const std::string& line);
    bool hasSubscribers() const { return subscribers_ > 0; }

    // The most reply bytes that ever waited for one connection that is not a follower.
    std::size_t peakQueuedReplies() const { return peakQueued_.load(std::memory_order_relaxed); }

private:
    struct Client {
        int fd = -1;
        link::protocol::LineSplitter in;
        std::string out;
        Session session;
        bool closing = false;  // close once out is sent
        bool backlog = false;  // lines received may wait in `in`
        bool catchingUp = false;
        std::uint64_t catchUpFrom = 0;
    };

    void run();
    void accept();
    void receive(Client& c);
    // Carries out the lines received so far, as many as fit this round.
    void takeLines(Client& c);
    bool hasRoom(const Client& c) const;
    void flush(Client& c);
    void drop(std::size_t index);

    int listenFd_;
    int wake_[2] = {-1, -1};
    Service& service_;
    std::thread thread_;
    std::vector<Client> clients_;
    int subscribers_ = 0;
    bool running_ = true;
    bool quit_ = false;
    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;
    std::atomic<std::size_t> peakQueued_{0};
};

}  // namespace kinemo::standin
