// Teach window C driven through its scroll bars against a running kinemo-sheet, each beside
// the same work on the in-memory sheet (the floor no connection can beat):
//   jog:    one axis bar changes; its handler writes ten cells and reads them into the labels;
//   step:   the position bar moves one position and all ten axes with it (150 writes, 110
//           reads, six position files read);
//   drag:   1,000 Scroll events of a dragged axis thumb, as events per second.
// Prints medians and 99th percentiles in microseconds and the ratios to the floor.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/Kinemo.h"
#include "common/Harness.h"
#include "common/TempDocFolder.h"
#include "support/Memory.h"
#include "link/SocketLink.h"
#include "store/Store.h"

using namespace kinemo;
using bench::Clock;
using bench::measure;
using bench::stats;
using bench::Stats;

namespace {

// The spreadsheet from the given registry, the CAD application from memory: the benchmark
// needs the CAD side only for the data folder.
class MixedRegistry : public link::Registry {
public:
    MixedRegistry(link::Registry& sheet, link::MemoryOffice& cad) : sheet_(sheet), cad_(cad) {}
    std::shared_ptr<link::SheetApp> sheetApp() override { return sheet_.sheetApp(); }
    std::shared_ptr<link::CadApp> cadApp() override { return cad_.cadApp(); }

private:
    link::Registry& sheet_;
    link::MemoryRegistry cad_;
};

struct NoSleep : platform::Sleeper {
    void sleepMs(int) override {}
};
struct NoEscape : platform::EscapeKey {
    bool pressed() override { return false; }
};

// Two positions in which every axis of every robot differs.
void writeData(const std::string& root) {
    auto write = [&](const std::string& rel, const std::vector<std::int16_t>& v) {
        store::writeInt16s(root + "/data/" + rel, v.data(), v.size());
    };
    write("Gesamt.dat", {2, 1});
    std::vector<std::int16_t> settings;
    for (int i = 0; i < 60; ++i) settings.insert(settings.end(), {20000, 1, 10});
    write("Einstellen1.dat", settings);
    for (int r = 1; r <= kRobotCount; ++r)
        for (int p = 1; p <= 2; ++p) {
            std::vector<std::int16_t> pose;
            for (int a = 1; a <= kAxisCount; ++a)
                pose.push_back(static_cast<std::int16_t>(1000 * r + 100 * p + a));
            write(std::string(1, robotLetter(r)) + "/Position" + std::to_string(p) + ".dat", pose);
        }
}

struct Result {
    Stats jog, step;
    double dragRate = 0;  // Scroll events per second, median of the drags
    Stats dragEvent;
};

// memory: the in-memory office whose journal is kept short, or null for a remote sheet.
Result run(link::Registry& sheets, link::MemoryOffice* memory, int rounds) {
    kinemo::testing::TempDocFolder folder("kinemo-teach-bench");
    writeData(folder.root());
    link::MemoryOffice cad;
    cad.documentFolder = folder.root();
    MixedRegistry registry(sheets, cad);
    NoSleep sleeper;
    NoEscape escape;
    ui::Host host;
    host.showFailure = [](const std::string& m) {
        std::fprintf(stderr, "Fehler: %s\n", m.c_str());
        std::abort();
    };
    host.showInputError = host.showFailure;
    host.exitProcess = [](int status) { std::exit(status); };
    app::Kinemo kinemo(registry, host, sleeper, escape);
    kinemo.start();
    kinemo.windows().main->findChild<QAction*>("mnuEinrichtenC")->trigger();
    QApplication::processEvents();
    ui::Window& teach = kinemo.windows().teach(3);
    auto* axis = teach.findChild<QScrollBar*>("HScroll1(3)");
    auto* position = teach.findChild<QScrollBar*>("HScroll2");
    auto keepSmall = [memory] {
        if (memory && memory->journal.size() > 100000) memory->journal.clear();
    };

    if (memory) {
        // The step's operations, counted once.
        memory->journal.clear();
        position->setValue(2);
        std::size_t writes = 0, reads = 0;
        for (const auto& line : memory->journal) {
            writes += line.rfind("int ", 0) == 0;
            reads += line.rfind("read ", 0) == 0;
        }
        std::printf("one position step: %zu cell writes, %zu cell reads\n", writes, reads);
        position->setValue(1);
    }

    Result result;
    result.jog = measure(rounds, [&](int i) {
        axis->setValue(100 + i % 2);
        keepSmall();
    });
    result.step = measure(rounds / 5, [&](int i) {
        position->setValue(1 + (i + 1) % 2);
        keepSmall();
    });
    std::vector<double> rates, events;
    for (int drag = 0; drag < 9; ++drag) {
        axis->setValue(0);
        axis->setSliderDown(true);
        const auto t0 = Clock::now();
        for (int e = 1; e <= 1000; ++e) {
            const auto e0 = Clock::now();
            axis->setSliderPosition(e);
            events.push_back(std::chrono::duration<double, std::micro>(Clock::now() - e0).count());
            keepSmall();
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        axis->setSliderDown(false);
        rates.push_back(1000 / s);
    }
    std::sort(rates.begin(), rates.end());
    result.dragRate = rates[rates.size() / 2];
    result.dragEvent = stats(events);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string sheetBinary = argc > 1 ? argv[1] : "kinemo-sheet";
    const int rounds = std::max(100, argc > 2 ? std::atoi(argv[2]) : 5000);

    bench::PrivateSheet running(sheetBinary);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);

    link::SocketRegistry sockets(running.registration());
    running.worksheet(sockets);
    link::MemoryOffice office;
    link::MemoryRegistry memory(office);

    const Result floor = run(memory, &office, rounds);
    const Result net = run(sockets, nullptr, rounds);

    std::printf("%-46s %10s %10s %10s %8s\n", "teach window C (kinemo-sheet)", "median us",
                "p99 us", "floor us", "ratio");
    std::printf("%-46s %10.2f %10.2f %10.2f %8.1f\n", "jog: axis change to labels refreshed",
                net.jog.median, net.jog.p99, floor.jog.median, net.jog.median / floor.jog.median);
    std::printf("%-46s %10.2f %10.2f %10.2f %8.1f\n", "position step, all ten axes",
                net.step.median, net.step.p99, floor.step.median,
                net.step.median / floor.step.median);
    std::printf("%-46s %10.2f %10.2f %10.2f %8.1f\n", "drag: one Scroll event",
                net.dragEvent.median, net.dragEvent.p99, floor.dragEvent.median,
                net.dragEvent.median / floor.dragEvent.median);
    std::printf("%-46s %10.0f /s (floor %.0f /s, ratio %.1f)\n", "drag of 1,000 Scroll events",
                net.dragRate, floor.dragRate, floor.dragRate / net.dragRate);
    std::printf("targets: jog median <= 100 us, p99 <= 1000 us; position step median <= 1000 us\n");

    return 0;
}
