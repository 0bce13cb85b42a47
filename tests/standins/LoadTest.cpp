// The sheet under load: a client that floods without reading, and a follower that joins a
// sheet of a million cells.

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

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
// while it catches up, before or behind the part already sent, end up in its view: each new
// value exactly once, none lost and none twice, at the boundary between the catch-up and the
// live events, also when every cell changes while the follower pauses in the middle.
TEST(Follower, JoiningAMillionCellSheetReceivesThemAllAndTheChangesMeanwhile) {
    RuntimeDir dir;
    Process sheet(dir, KINEMO_SHEET_BIN, {});
    const std::string socket = dir.socket(link::kSheetAppName);
    ASSERT_TRUE(sheet.waitListening(socket)) << sheet.errors();

    constexpr int kColumns = 16, kRows = 65536;  // A..P
    constexpr std::size_t kCells = std::size_t{kColumns} * kRows;
    const auto index = [](int row, int col) {
        return static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(col);
    };
    std::vector<int> state(kCells);  // what the sheet holds
    Raw writer(socket);
    const auto write = [&](const std::vector<std::pair<std::size_t, int>>& cells) {
        std::string requests;
        requests.reserve(cells.size() * 16);
        for (const auto& [at, value] : cells) {
            const int row = static_cast<int>(at / kColumns) + 1,
                      col = static_cast<int>(at % kColumns);
            requests +=
                "int " + link::formatCellAddress({col, row}) + " " + std::to_string(value) + "\n";
            state[at] = value;
        }
        return pipeline(writer, requests) == cells.size();
    };
    ASSERT_EQ(writer.ask("workbook Schnittstelle.xls"), "ok");
    ASSERT_EQ(writer.ask("sheet Tabelle1"), "ok");
    std::vector<std::pair<std::size_t, int>> all;
    for (std::size_t at = 0; at < kCells; ++at) all.emplace_back(at, static_cast<int>(at % 30000));
    ASSERT_TRUE(write(all));

    const struct {
        const char* what;
        std::function<std::vector<std::pair<std::size_t, int>>()> changes;
    } cases[] = {
        // A1 is behind the catch-up's front, P65536 ahead of it.
        {"zwei Zellen",
         [&] {
             return std::vector<std::pair<std::size_t, int>>{{index(1, 0), -1},
                                                             {index(kRows, kColumns - 1), -2}};
         }},
        {"jede Zelle",
         [&] {
             auto every = all;
             for (auto& [at, value] : every) value = -(state[at] % 30000) - 3;
             return every;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Raw follower(socket);
        follower.send("subscribe\n");
        ASSERT_EQ(follower.line(), "ok");
        std::vector<std::string> seen(kCells);
        std::vector<int> newSeen(kCells, -1);  // -1: not changed here
        std::size_t events = 0, seenCells = 0, newPending = 0;
        const auto take = [&](const std::string& line) {
            const auto e = link::protocol::parseEvent(line);
            ASSERT_TRUE(e) << line;
            ++events;
            const std::size_t at = index(e->cell.row, e->cell.column);
            if (seen[at].empty()) ++seenCells;
            seen[at] = std::string(e->text);
            if (newSeen[at] >= 0 && seen[at] == std::to_string(state[at]) && newSeen[at]++ == 0)
                --newPending;
        };
        // Part of the catch-up, then a pause in which the sheet changes.
        while (events < 100000) {
            const auto line = follower.line();
            ASSERT_TRUE(line) << "cut off after " << events << " events";
            take(*line);
        }
        const auto writes = c.changes();
        for (const auto& [at, value] : writes) {
            newSeen[at] = 0;
            ++newPending;
        }
        ASSERT_TRUE(write(writes));
        while (seenCells < kCells || newPending > 0) {
            const auto line = follower.line();
            ASSERT_TRUE(line) << "cut off after " << events << " events, " << newPending
                              << " new values missing";
            take(*line);
        }
        // Whatever else was on its way comes before the reply to a ping.
        follower.send("ping\n");
        for (auto line = follower.line(); line != "ok"; line = follower.line()) {
            ASSERT_TRUE(line) << "no reply to ping";
            take(*line);
        }
        std::size_t wrong = 0, twice = 0;
        for (std::size_t at = 0; at < kCells; ++at) {
            wrong += seen[at] != std::to_string(state[at]);
            twice += newSeen[at] > 1;
        }
        EXPECT_EQ(wrong, 0u) << "cells that do not show the sheet's value";
        EXPECT_EQ(twice, 0u) << "new values that came more than once";
    }
}

}  // namespace
}  // namespace kinemo::standin::test
