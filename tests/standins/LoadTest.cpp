// The sheet under load: a client that floods without reading, and a follower that joins a
// sheet of a million cells.

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "Harness.h"
#include "common/Journal.h"
#include "common/Registration.h"
#include "common/Server.h"
#include "sheet/SheetService.h"

namespace kinemo::standin::test {
namespace {

// Pushes bytes into fd without blocking until the server takes nothing more for a while.
std::size_t pushUntilRefused(int fd, const std::string& burst) {
    std::size_t pushed = 0;
    for (;;) {
        const ssize_t n = ::send(fd, burst.data(), burst.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            pushed += static_cast<std::size_t>(n);
            continue;
        }
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 300) == 0 || pushed > (256u << 20)) return pushed;
    }
}

// The server in this process, so that what waits in its queues can be seen.
class InProcessSheet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(journal.open(dir.file("tabelle.journal")));
        claim = claimRegistration(link::kSheetAppName);
        ASSERT_GE(claim.fd, 0) << claim.error;
        server = std::make_unique<Server>(claim.fd, service);
        service.attach(*server);
        server->start();
    }
    void TearDown() override {
        server->stop();
        releaseRegistration(claim);
    }
    std::unique_ptr<Raw> attached() {
        auto raw = std::make_unique<Raw>(dir.socket(link::kSheetAppName));
        raw->send("workbook Schnittstelle.xls\nsheet Tabelle1\n");
        EXPECT_EQ(raw->line(), "ok");
        EXPECT_EQ(raw->line(), "ok");
        return raw;
    }

    RuntimeDir dir;
    Journal journal;
    SheetService service{link::kWorkbookName, link::kSheetName, journal};
    Claim claim;
    std::unique_ptr<Server> server;
};

// Short bad lines get long replies, so a few reads' worth of them would queue far beyond the
// cap if the server read on without looking at the queue.
TEST_F(InProcessSheet, ANonReadingClientsRepliesStayAtTheCapWhileOthersAreServed) {
    constexpr std::size_t kCap = 1 << 20;
    auto bystander = attached();
    auto hog = attached();
    std::string burst;
    for (int i = 0; i < 8192; ++i) burst += "x\n";
    const std::string reply = "error Unbekannte Anfrage: x";

    std::atomic<bool> flooding{true};
    std::size_t pushed = 0;
    std::thread flood([&] {
        // A server held up for a moment (a loaded machine) only looks as if it took no more.
        const auto end = std::chrono::steady_clock::now() + 30s;
        do pushed += pushUntilRefused(hog->fd(), burst);
        while (server->peakQueuedReplies() < kCap && std::chrono::steady_clock::now() < end);
        flooding = false;
    });
    // Others are answered all through the flood (the time it takes is measured in the link
    // benchmark, not here).
    int pings = 0;
    while (flooding) {
        ASSERT_EQ(bystander->ask("int A1 " + std::to_string(++pings % 1000)), "ok");
        ASSERT_EQ(bystander->ask("read A1"), "ok " + std::to_string(pings % 1000));
    }
    flood.join();
    EXPECT_GT(pings, 0);
    ASSERT_LT(pushed, 256u << 20) << "the server reads without end";
    const std::size_t peak = server->peakQueuedReplies();
    EXPECT_GE(peak, kCap) << "the flood never reached the cap";
    EXPECT_LE(peak, kCap + reply.size() + 1);

    // Reading at last, the hog gets a reply for every line it sent, in order.
    const std::size_t lines = pushed / 2;
    for (std::size_t i = 0; i < lines; ++i) ASSERT_EQ(hog->line(), reply) << "reply " << i;
    EXPECT_EQ(bystander->ask("ping"), "ok");
}

// Sends requests and reads their replies at the same time, as a client that reads must.
std::size_t pipeline(Raw& raw, const std::string& requests) {
    std::size_t sent = 0, oks = 0, expected = 0;
    for (char c : requests) expected += c == '\n';
    std::string in;
    while (oks < expected) {
        pollfd p{raw.fd(), static_cast<short>(POLLIN | (sent < requests.size() ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, 10000) <= 0) break;
        if ((p.revents & POLLOUT) && sent < requests.size()) {
            const ssize_t n = ::send(raw.fd(), requests.data() + sent,
                                     std::min<std::size_t>(requests.size() - sent, 1 << 16),
                                     MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) sent += static_cast<std::size_t>(n);
        }
        if (p.revents & (POLLIN | POLLHUP)) {
            char buf[65536];
            const ssize_t n = ::recv(raw.fd(), buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0) break;
            for (ssize_t i = 0; i < n; ++i) oks += buf[i] == '\n';
        }
    }
    return oks;
}

// A follower that joins a sheet of a million cells gets every one of them, and changes made
// while it catches up, before or behind the part already sent, end up in its view.
TEST(Follower, JoiningAMillionCellSheetReceivesThemAllAndTheChangesMeanwhile) {
    RuntimeDir dir;
    Process sheet(dir, KINEMO_SHEET_BIN, {});
    const std::string socket = dir.socket(link::kSheetAppName);
    ASSERT_TRUE(sheet.waitListening(socket)) << sheet.errors();

    constexpr int kColumns = 16, kRows = 65536;  // A..P
    Raw writer(socket);
    std::string requests = "workbook Schnittstelle.xls\nsheet Tabelle1\n";
    requests.reserve(16u << 20);
    for (int row = 1; row <= kRows; ++row)
        for (int col = 0; col < kColumns; ++col)
            requests += "int " + link::formatCellAddress({col, row}) + " " +
                        std::to_string((row * kColumns + col) % 30000) + "\n";
    ASSERT_EQ(pipeline(writer, requests), std::size_t{kColumns * kRows + 2});

    Raw follower(socket);
    follower.send("subscribe\n");
    ASSERT_EQ(follower.line(), "ok");
    std::map<std::pair<int, int>, std::string> seen;
    std::size_t events = 0;
    auto readEvents = [&](std::size_t count) {
        for (; events < count; ++events) {
            const auto line = follower.line();
            ASSERT_TRUE(line) << "cut off after " << events << " events";
            const auto e = link::protocol::parseEvent(*line);
            ASSERT_TRUE(e) << *line;
            seen[{e->cell.row, e->cell.column}] = std::string(e->text);
        }
    };
    readEvents(100000);
    // A1 is behind the catch-up's front, P65536 ahead of it.
    EXPECT_EQ(writer.ask("int A1 -1"), "ok");
    EXPECT_EQ(writer.ask("int P65536 -2"), "ok");
    readEvents(std::size_t{kColumns * kRows + 1});

    EXPECT_EQ(seen.size(), std::size_t{kColumns * kRows});
    EXPECT_EQ(seen[std::make_pair(1, 0)], "-1");
    EXPECT_EQ(seen[std::make_pair(kRows, kColumns - 1)], "-2");
    EXPECT_EQ(seen[std::make_pair(2, 3)], std::to_string((2 * kColumns + 3) % 30000));
    EXPECT_EQ(follower.ask("ping"), "ok") << "still connected";
}

}  // namespace
}  // namespace kinemo::standin::test
