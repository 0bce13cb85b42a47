#pragma once

// The request loop of a stand-in application: accepts connections on the registration socket
// and answers their request lines on a thread of its own, so a busy window never delays a
// reply. Replies to one batch of pipelined lines go out in one write.

#include <functional>
#include <mutex>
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
    // Event lines (with newlines) that bring a new subscriber up to date.
    virtual void snapshot(std::string& /*out*/) {}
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
    // Sends an event line (without newline) to every subscriber; server thread only.
    void broadcast(const std::string& line);
    bool hasSubscribers() const { return subscribers_ > 0; }

private:
    struct Client {
        int fd = -1;
        std::string in;
        std::size_t scanned = 0;
        std::string out;
        Session session;
        bool discarding = false;  // inside a line that is already too long
        bool closing = false;     // close once out is sent
    };

    void run();
    void accept();
    void receive(Client& c);
    bool takeLines(Client& c);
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
};

}  // namespace kinemo::standin
