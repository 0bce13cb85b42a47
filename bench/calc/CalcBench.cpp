// Kinemo's link through LibreOffice Calc (kinemo-calc, headless) beside the same work through
// kinemo-sheet: a jog event (ten integer writes, ten reads) and a playback step (sixty real
// writes, sync), each once with nobody following the sheet and once with a follower, as when
// the CAD application follows it.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/Harness.h"
#include "link/Cells.h"
#include "link/Link.h"
#include "link/SocketLink.h"

using namespace kinemo;
using bench::measure;
using bench::Stats;

namespace {

// Writes ten 16-bit integers and reads the same ten cells back; with i = 1234 the values are 234
// to 243. A reply of any other size aborts, so a broken link stops the run instead of being timed.
void jog(link::Worksheet& sheet, const std::vector<std::string>& cells, int i) {
    for (int a = 0; a < 10; ++a)
        sheet.writeInt(cells[static_cast<std::size_t>(a)], static_cast<std::int16_t>(i % 1000 + a));
    if (sheet.readTexts(cells).size() != 10) std::abort();
}

// Sixty real writes valued i * 0.25 + c / 3.0 over the first sixty cell addresses; the closing
// sync is part of each timed step.
void step(link::Worksheet& sheet, int i) {
    for (int c = 0; c < 60; ++c) sheet.writeReal(link::cellAddressAt(c), i * 0.25 + c / 3.0);
    sheet.sync();
}

// The sheet once its server answers: LibreOffice takes seconds to start.
std::shared_ptr<link::Worksheet> attach(link::Registry& registry, const char* what) {
    // Retries every 20 ms and gives up after 3001 failed tries, about a minute, because Calc
    // starts far more slowly than kinemo-sheet.
    for (int tries = 0;; ++tries) {
        try {
            return registry.sheetApp()->workbook(link::kWorkbookName)->worksheet(link::kSheetName);
        } catch (const link::LinkError& e) {
            if (tries > 3000) {
                std::fprintf(stderr, "%s kam nicht hoch: %s\n", what, e.what());
                std::exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

// A follower that reads whatever the sheet sends, on a thread of its own.
class Follower {
public:
    // Connects to the sheet's socket, subscribes with a ten-byte line and exits the whole
    // benchmark if either fails. The thread reads and throws away everything the sheet sends until
    // the socket ends.
    explicit Follower(const std::string& socketPath) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        socketPath.copy(addr.sun_path, sizeof addr.sun_path - 1);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::exit(1);
        if (::write(fd_, "subscribe\n", 10) != 10) std::exit(1);
        thread_ = std::thread([this] {
            char buf[65536];
            while (::read(fd_, buf, sizeof buf) > 0) {
            }
        });
    }
    // Shutting the socket down first ends the thread's blocking read, so join returns; the
    // descriptor is closed only after the thread is done with it.
    ~Follower() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }

private:
    int fd_ = -1;
    std::thread thread_;
};

struct Row {
    Stats jog, step;
};

// The ten addresses are built once, outside the timed operations, and each measure first runs
// rounds / 10 untimed warm-up rounds.
Row run(link::Worksheet& sheet, int rounds) {
    std::vector<std::string> cellsA;
    for (int a = 0; a < 10; ++a) cellsA.push_back(link::cellAddressAt(a));
    return {measure(rounds, [&](int i) { jog(sheet, cellsA, i); }),
            measure(rounds, [&](int i) { step(sheet, i); })};
}

void print(const char* name, const Row& r) {
    std::printf("%-34s %10.0f %10.0f %10.0f %10.0f\n", name, r.jog.median, r.jog.p99, r.step.median,
                r.step.p99);
}

// The follower subscribes only after attach has reached the sheet, and it stays subscribed for the
// whole run.
Row measureServer(bench::PrivateSheet& server, const char* what, int rounds, bool follow) {
    link::SocketRegistry registry(server.registration());
    auto sheet = attach(registry, what);
    if (!follow) return run(*sheet, rounds);
    Follower follower(server.runtime() + "/kinemo/" + link::kSheetAppName);
    return run(*sheet, rounds);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "Aufruf: calc_bench KINEMO-SHEET KINEMO-CALC [RUNDEN]\n");
        return 2;
    }
    // At least 100 rounds, 2000 by default; a count that atoi cannot read gives 0 and is raised to
    // 100.
    const int rounds = std::max(100, argc > 3 ? std::atoi(argv[3]) : 2000);
    char tmpl[] = "/tmp/kinemo-calc-bench-XXXXXX";
    const std::string work = ::mkdtemp(tmpl);

    std::printf("%-34s %10s %10s %10s %10s\n", "link, us", "jog med", "jog p99", "step med",
                "step p99");
    // Each mode starts its own servers, and Calc gets a folder per mode, work/0 or work/1, with
    // its own profile and workbook.
    for (const bool follow : {false, true}) {
        bench::PrivateSheet standIn(argv[1]);
        print(follow ? "kinemo-sheet, followed" : "kinemo-sheet",
              measureServer(standIn, "kinemo-sheet", rounds, follow));
        const std::string folder = work + "/" + std::to_string(follow);
        std::filesystem::create_directories(folder);
        bench::PrivateSheet calc(argv[2], {"--headless", "--create", "--profile",
                                           folder + "/profil", folder + "/" + link::kWorkbookName});
        print(follow ? "LibreOffice Calc, followed" : "LibreOffice Calc",
              measureServer(calc, "kinemo-calc", rounds, follow));
    }
    std::printf("goal through Calc: jog <= 2000 us, step <= 5000 us (medians)\n");
    // The error_code overload keeps a failed cleanup from throwing at exit.
    std::error_code ec;
    std::filesystem::remove_all(work, ec);
    return 0;
}
