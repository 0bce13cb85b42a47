// The link against a running kinemo-sheet: a jog event (ten integer writes, ten reads), a
// playback step (sixty real writes, sync) and sustained full updates, each beside the same
// work on the in-memory office, which is the floor no connection can beat. Then a ping's
// round trip while other clients flood a journalling sheet, beside the same ping at rest.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/Harness.h"
#include "link/Cells.h"
#include "link/Link.h"
#include "support/Memory.h"
#include "link/Socket.h"
#include "link/SocketLink.h"
#include "link/SocketPaths.h"

using namespace kinemo;
using bench::Clock;
using bench::measure;
using bench::Stats;

namespace {

// Each robot owns ten consecutive cells: robot 1 gets indices 0 to 9 and robot 2 gets 10 to 19, so
// robot must be at least 1.
std::vector<std::string> robotCells(int robot) {
    std::vector<std::string> cells;
    for (int a = 0; a < 10; ++a) cells.push_back(link::cellAddressAt((robot - 1) * 10 + a));
    return cells;
}

// The values stay within 0 to 1008, inside int16 range, and change with i so each round writes
// something new. Reading back and aborting on a wrong count or an empty first text makes sure the
// reads really came back.
void jog(link::Worksheet& sheet, const std::vector<std::string>& cells, int i) {
    for (int a = 0; a < 10; ++a)
        sheet.writeInt(cells[static_cast<std::size_t>(a)], static_cast<std::int16_t>(i % 1000 + a));
    const auto texts = sheet.readTexts(cells);
    if (texts.size() != 10 || texts[0].empty()) std::abort();
}

// Sixty real writes to cells 0 to 59; sync is part of the timed step, so its round trip is
// counted.
void step(link::Worksheet& sheet, int i) {
    for (int c = 0; c < 60; ++c) sheet.writeReal(link::cellAddressAt(c), i * 0.25 + c / 3.0);
    sheet.sync();
}

// The clock is read once per 100 steps, so the run can overshoot the span by up to 99 steps. The
// rate divides by the time actually elapsed, not by the span.
double updatesPerSecond(link::Worksheet& sheet, std::chrono::milliseconds span) {
    const auto end = Clock::now() + span;
    const auto t0 = Clock::now();
    long n = 0;
    while (Clock::now() < end)
        for (int k = 0; k < 100; ++k) step(sheet, static_cast<int>(n++));
    return static_cast<double>(n) / std::chrono::duration<double>(Clock::now() - t0).count();
}

// A bare protocol connection: one line out, one line back.
struct Raw {
    // Stays -1 until a connection succeeds.
    int fd = -1;
    // Received bytes not yet consumed; it may hold the start of a later reply.
    std::string in;
    // Retries up to 500 times, 20 ms apart, because the sheet may not be listening yet; after that
    // the whole process exits.
    explicit Raw(const std::string& path) {
        for (int tries = 0; tries < 500; ++tries) {
            if (link::net::connectUnix(path, std::chrono::seconds(5), fd) == link::net::Connect::Ok)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::fprintf(stderr, "keine Verbindung zu %s\n", path.c_str());
        std::exit(1);
    }
    ~Raw() { ::close(fd); }
    // Waits for exactly one newline-ended reply and throws it away unread. A line already buffered
    // counts as that reply. A poll timeout just loops again, and a closed peer (0 bytes) exits the
    // process.
    void ask(const std::string& line) {
        link::net::sendNow(fd, line);
        for (;;) {
            if (const auto nl = in.find('\n'); nl != std::string::npos) {
                in.erase(0, nl + 1);
                return;
            }
            pollfd p{fd, POLLIN, 0};
            link::net::pollRetry(&p, 1, 10000);
            char buf[4096];
            const ssize_t n = link::net::receiveNow(fd, buf, sizeof buf);
            if (n == 0) std::exit(1);
            if (n > 0) in.append(buf, static_cast<std::size_t>(n));
        }
    }
};

struct FloodStats {
    Stats quiet, flood;
    // Slowest single flood ping in microseconds, timed separately from measure.
    double worst = 0;
};

// Pings at rest, then while one client sends bad lines without ever reading its replies and
// two others write and read full 60-cell updates as fast as they can, on a sheet that journals
// every operation.
FloodStats pingsUnderFlood(const std::string& sheetBinary, int rounds) {
    // The journal is written into the temporary folder that the sheet's runtime folder is made in.
    const std::string journal = std::filesystem::temp_directory_path() /
                                ("kinemo-bench-journal-" + std::to_string(::getpid()));
    bench::PrivateSheet journalling(sheetBinary, {"--journal", journal});
    const std::string runtime = journalling.runtime();
    // The socket lives under the private sheet's runtime folder, not the default one.
    const std::string path = link::socketPath(runtime + "/kinemo", link::kSheetAppName);
    Raw pinger(path);
    FloodStats out;
    out.quiet = measure(rounds, [&](int) { pinger.ask("ping\n"); });

    // Shared by all three flood threads and set only after the flood measurement.
    std::atomic<bool> stop{false};
    std::vector<std::thread> flood;
    // The burst is 8192 "x\n" lines, 16384 bytes. Replies are never read, so the sheet's output to
    // this client backs up. When a send fails, a 20 ms wait for writability keeps the loop from
    // spinning.
    flood.emplace_back([&] {
        Raw hog(path);
        std::string burst;
        for (int i = 0; i < 8192; ++i) burst += "x\n";
        while (!stop) {
            if (link::net::sendNow(hog.fd, burst) <= 0) {
                pollfd p{hog.fd, POLLOUT, 0};
                link::net::pollRetry(&p, 1, 20);
            }
        }
    });
    // Each writer has its own registry and so its own connection, separate from the pinger's.
    for (int w = 0; w < 2; ++w)
        flood.emplace_back([&] {
            link::SocketRegistry registry(journalling.registration());
            auto sheet =
                registry.sheetApp()->workbook(link::kWorkbookName)->worksheet(link::kSheetName);
            for (int i = 0; !stop; ++i) step(*sheet, i);
        });
    // Gives the flood time to get going before the first timed ping.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<double> all;
    out.flood = measure(rounds, [&](int) {
        const auto t0 = Clock::now();
        pinger.ask("ping\n");
        out.worst = std::max(out.worst,
                             std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    });
    // Threads check stop only between bursts or steps, so joining waits for each one to finish its
    // current one.
    stop = true;
    for (auto& t : flood) t.join();
    std::error_code ec;
    // Any failure to remove the journal is ignored through ec.
    std::filesystem::remove(journal, ec);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string sheetBinary = argc > 1 ? argv[1] : KINEMO_SHEET_BIN;
    // At least 100 rounds; a non-numeric argument makes atoi return 0, which also gives 100.
    const int rounds = std::max(100, argc > 2 ? std::atoi(argv[2]) : 20000);

    bench::PrivateSheet running(sheetBinary);
    link::SocketRegistry registry(running.registration());
    const std::shared_ptr<link::Worksheet> remote = running.worksheet(registry);

    link::MemoryOffice office;
    link::MemoryRegistry memoryRegistry(office);
    auto memory =
        memoryRegistry.sheetApp()->workbook(link::kWorkbookName)->worksheet(link::kSheetName);
    const auto cellsA = robotCells(1);
    // The memory office journals every operation. It is cleared past 100000 entries so the floor
    // runs do not keep growing memory.
    auto keepSmall = [&office] {
        if (office.journal.size() > 100000) office.journal.clear();
    };

    const Stats jogMem = measure(rounds, [&](int i) { jog(*memory, cellsA, i), keepSmall(); });
    const Stats jogNet = measure(rounds, [&](int i) { jog(*remote, cellsA, i); });
    const Stats stepMem = measure(rounds, [&](int i) { step(*memory, i), keepSmall(); });
    const Stats stepNet = measure(rounds, [&](int i) { step(*remote, i); });
    // Sustained updates run for two seconds against the remote sheet only.
    const double rate = updatesPerSecond(*remote, std::chrono::milliseconds(2000));

    std::printf("%-44s %10s %10s %10s %8s\n", "link (kinemo-sheet)", "median us", "p99 us",
                "floor us", "ratio");
    // Ratio is remote median over memory median; for example 30 us against 0.3 us prints 100.0.
    std::printf("%-44s %10.2f %10.2f %10.3f %8.1f\n", "jog: 10 writeInt + readTexts(10)",
                jogNet.median, jogNet.p99, jogMem.median, jogNet.median / jogMem.median);
    std::printf("%-44s %10.2f %10.2f %10.3f %8.1f\n", "step: 60 writeReal + sync", stepNet.median,
                stepNet.p99, stepMem.median, stepNet.median / stepMem.median);
    // The floor rate is 1e6 divided by the memory step median in microseconds: a 2 us median gives
    // 500000 /s.
    std::printf("%-44s %10.0f /s (floor %.0f /s)\n", "sustained full 60-cell updates", rate,
                1e6 / stepMem.median);
    std::printf("targets: jog median <= 50 us, p99 <= 500 us; step <= 25 us; >= 40000 updates/s\n");

    // Flood rounds are a tenth of the main rounds, at least 100; 20000 rounds gives 2000.
    const FloodStats f = pingsUnderFlood(sheetBinary, std::max(100, rounds / 10));
    std::printf("%-44s %10.2f %10.2f %10s %8s\n", "ping at rest (journalling sheet)",
                f.quiet.median, f.quiet.p99, "", "");
    // The last column is how many times slower a ping is under the flood than at rest.
    std::printf("%-44s %10.2f %10.2f %10s %8.1f\n", "ping during a flood of three clients",
                f.flood.median, f.flood.p99, "", f.flood.median / f.quiet.median);
    std::printf("%-44s %10.0f us\n", "slowest ping during the flood", f.worst);
    std::printf("target: ping during a flood < 10 ms\n");

    return 0;
}
