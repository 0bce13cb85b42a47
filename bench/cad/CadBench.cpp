// How fast the CAD window draws the demo workcell, on its own private Xvfb with Mesa's
// software renderer:
//  - the frame time of the demo scene at 1280x800 (drawing finished, median and p99);
//  - the collision check per burst of cells (colliding pairs and the clearance);
//  - the time from a cell change reaching kinemo-cad to its frame being drawn, and from the
//    write to the sheet to the frame;
//  - whether drawing keeps up with a playback at 300 ms per step and with a dragged scroll
//    bar: frames drawn against bursts of cells received.
//
//   cad-bench KINEMO_SHEET DEMO_DOCUMENT [KINEMO_CAD [--shot PNG]]
//
// With --shot it only saves one frame of a fixed pose, with links in red, as the X server shows
// it: two builds' pictures can then be compared pixel by pixel.

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cad/CadService.h"
#include "cad/CadView.h"
#include "cad/CadWindow.h"
#include "cad/CollisionPanel.h"
#include "common/Journal.h"
#include "x11/PrivateXServer.h"

using namespace kinemo;
using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Stats {
    double median = 0, p99 = 0, max = 0;
};

Stats stats(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) {
        return v[std::min(v.size() - 1,
                          static_cast<std::size_t>(q * static_cast<double>(v.size())))];
    };
    return {at(0.5), at(0.99), v.back()};
}

void print(const char* what, const std::vector<double>& v) {
    const Stats s = stats(v);
    std::printf("%-58s median %7.2f ms  p99 %7.2f ms  max %7.2f ms  (n=%zu)\n", what, s.median,
                s.p99, s.max, v.size());
}

// Runs the event loop until done() or the time is up. It sleeps while no event comes, so that
// the renderer's threads have both cores to themselves.
bool spin(const std::function<bool()>& done, int timeoutMs) {
    bool timedOut = false;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, [&] { timedOut = true; });
    timeout.start(timeoutMs);
    while (!done()) {
        if (timedOut) return false;
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// CPU time a process has used so far (user and system), in milliseconds.
double cpuMs(pid_t pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (f == nullptr) return 0;
    char buf[4096];
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    const char* p = std::strrchr(buf, ')');  // the command may hold blanks
    unsigned long utime = 0, stime = 0;
    if (p == nullptr || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                                    &utime, &stime) != 2)
        return 0;
    return 1000.0 * static_cast<double>(utime + stime) /
           static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A raw client of the sheet that writes cells and never waits for the replies it gets.
class SheetClient {
public:
    explicit SheetClient(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        send("workbook Schnittstelle.xls\nsheet Tabelle1\n");
    }
    ~SheetClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    void send(const std::string& s) {
        for (std::size_t done = 0; done < s.size();) {
            const ssize_t n = ::write(fd_, s.data() + done, s.size() - done);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
        drain();
    }

private:
    void drain() {
        char buf[65536];
        while (::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) > 0) {
        }
    }
    int fd_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: cad-bench KINEMO_SHEET DEMO_DOCUMENT\n");
        return 2;
    }
    const std::string sheetBinary = argv[1], document = argv[2];
    kinemo::testing::PrivateXServer x("1280x1024x24");
    if (x.display().empty()) {
        std::printf("cad-bench: skipped, no Xvfb here\n");
        return 0;
    }
    // A private registrations folder, so that a running sheet of the user's is left alone.
    char runtime[] = "/tmp/kinemo-cad-bench-XXXXXX";
    if (::mkdtemp(runtime) == nullptr) return 1;
    ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    ::setenv("DISPLAY", x.display().c_str(), 1);
    const pid_t sheet = ::fork();
    if (sheet == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(sheetBinary.c_str(), sheetBinary.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string sheetSocket = std::string(runtime) + "/kinemo/Excel.Application";
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    QString why;
    if (!standin::openGlAvailable(why)) {
        std::printf("cad-bench: skipped, %s\n", qPrintable(why));
        ::kill(sheet, SIGTERM);
        return 0;
    }
    for (int i = 0; i < 200 && !std::filesystem::exists(sheetSocket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));

    auto loaded = scene::readAssembly(document);
    if (!loaded.isAssembly) {
        std::fprintf(stderr, "cad-bench: %s\n", loaded.why.c_str());
        return 1;
    }
    standin::Journal journal;
    standin::CadService service(document, journal);
    standin::CadWindow window(QString::fromStdString(document), std::move(loaded),
                              QString::fromStdString(sheetSocket), service, true);
    standin::CadView& view = *window.view();
    window.show();
    // The view itself at 1280x800, whatever the docks take.
    window.resize(window.size() + QSize(1280, 800) - view.size());
    spin([&] { return view.size() == QSize(1280, 800) && view.framesDrawn() > 0; }, 5000);
    std::printf("cad-bench: view %dx%d on %s (%s)\n", view.width(), view.height(),
                qPrintable(QApplication::platformName()), x.display().c_str());
    if (argc > 5 && std::string(argv[4]) == "--shot") {
        for (int c = 0; c < 6; ++c)
            for (int row = 1; row <= 7; ++row)
                view.setCell(c, row, std::to_string(60 + (row * 37 + c * 23) % 200));
        view.setColliding({{0, 3}, {0, 6}, {3, 1}});
        const long drawn = view.framesDrawn();
        spin([&] { return view.framesDrawn() > drawn; }, 5000);
        spin([] { return false; }, 300);  // the frame reaches the X server
        const bool saved = view.screen()->grabWindow(view.winId()).save(argv[5]);
        std::printf("cad-bench: %s %s\n", saved ? "saved" : "could not save", argv[5]);
        ::kill(sheet, SIGTERM);
        ::waitpid(sheet, nullptr, 0);
        std::filesystem::remove_all(runtime);
        return saved ? 0 : 1;
    }

    // Frames swapped, with the time each was seen.
    long swapped = 0;
    Clock::time_point lastSwap;
    QObject::connect(&view, &QOpenGLWindow::frameSwapped, [&] {
        ++swapped;
        lastSwap = Clock::now();
    });
    long bursts = 0;
    Clock::time_point lastBurst;
    QObject::connect(&window, &standin::CadWindow::cellsTaken, [&](int) {
        ++bursts;
        lastBurst = Clock::now();
    });

    standin::CollisionPanel& collisions = *window.collisions();
    // 1. Frame time: the whole demo moving, each frame drawn and finished, its collisions
    //    checked before it.
    {
        view.setFinishEachFrame(true);
        std::vector<double> paint, interval, check;
        for (int f = 0; f < 300; ++f) {
            for (int c = 0; c < 6; ++c)
                for (int row = 1; row <= 7; ++row) {
                    const std::string cell = std::to_string(60 + (f * 3 + row * 17 + c * 5) % 200);
                    view.setCell(c, row, cell);
                    collisions.setCell(c, row, cell);
                }
            collisions.burstDone(42);
            if (f >= 10) check.push_back(collisions.lastCheckSeconds() * 1000);
            const long before = swapped;
            const auto start = Clock::now();
            view.requestFrame();
            spin([&] { return swapped > before; }, 2000);
            if (f >= 10) {  // the first frames warm caches and the shader compiler
                paint.push_back(view.lastPaintSeconds() * 1000);
                interval.push_back(ms(lastSwap - start));
            }
        }
        print("demo frame at 1280x800, drawn and finished (paintGL)", paint);
        print("demo frame at 1280x800, request to frame on screen", interval);
        print("collision check per burst (pairs and clearance)", check);
        view.setFinishEachFrame(false);
    }

    SheetClient client(sheetSocket);
    if (!client.ok()) {
        std::fprintf(stderr, "cad-bench: the sheet does not answer at %s\n", sheetSocket.c_str());
        ::kill(sheet, SIGTERM);
        return 1;
    }
    // The window follows the sheet once it has found it (it may be waiting for a retry).
    client.send("int A10 1\n");
    if (!spin([&] { return bursts > 0; }, 8000)) {
        std::fprintf(stderr, "cad-bench: the window does not follow the sheet\n");
        ::kill(sheet, SIGTERM);
        return 1;
    }

    // 2. One cell changed in the sheet: to the frame that shows it.
    {
        std::vector<double> fromReceipt, fromWrite, withCheck;
        for (int i = 0; i < 100; ++i) {
            const long b = bursts;
            const auto start = Clock::now();
            client.send("int A1 " + std::to_string(150 + (i % 2) * 40) + "\n");
            spin([&] { return bursts > b; }, 2000);
            const long s = swapped;
            spin([&] { return swapped > s; }, 2000);
            fromReceipt.push_back(ms(lastSwap - lastBurst));
            // The check runs while the burst is taken in, before cellsTaken.
            withCheck.push_back(fromReceipt.back() + collisions.lastCheckSeconds() * 1000);
            fromWrite.push_back(ms(lastSwap - start));
        }
        print("cell change received by kinemo-cad -> frame drawn", fromReceipt);
        print("the same with the collision check before the frame", withCheck);
        print("cell written to the sheet -> frame drawn", fromWrite);
    }

    // 3. Keeping up: bursts as Kinemo sends them, at their own pace.
    auto run = [&](const char* what, int periodMs, int count, auto makeBurst) {
        spin([] { return false; }, 300);  // let the last frame settle
        const long b0 = bursts, s0 = swapped;
        std::vector<double> lag;  // write -> the next frame after it
        int sent = 0;
        QTimer timer;
        Clock::time_point pending{};
        bool waiting = false;
        QObject::connect(&view, &QOpenGLWindow::frameSwapped, &timer, [&] {
            if (waiting && lastSwap > pending) {
                lag.push_back(ms(lastSwap - pending));
                waiting = false;
            }
        });
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (sent == count) return;
            if (!waiting) {
                pending = Clock::now();
                waiting = true;
            }
            client.send(makeBurst(sent++));
        });
        timer.setTimerType(Qt::PreciseTimer);
        timer.start(periodMs);
        const auto start = Clock::now();
        spin([&] { return sent == count && !waiting; }, periodMs * count + 5000);
        const double seconds = ms(Clock::now() - start) / 1000;
        spin([] { return false; }, 200);
        const long got = bursts - b0, frames = swapped - s0;
        std::printf("%-58s sent %d, received %ld, frames %ld (%.2f frames per burst, %.1f fps)\n",
                    what, count, got, frames,
                    got ? static_cast<double>(frames) / static_cast<double>(got) : 0.0,
                    static_cast<double>(frames) / seconds);
        print("   write -> next frame", lag);
    };
    run("playback, 60 cells every 300 ms:", 300, 20, [](int step) {
        std::string burst;
        for (char r = 'A'; r <= 'F'; ++r)
            for (int a = 1; a <= 10; ++a)
                burst += "real " + std::string(1, r) + std::to_string(a) + " " +
                         std::to_string(100 + step * 4.25 + a) + "\n";
        return burst;
    });
    run("dragged scroll bar, 10 cells + 10 reads every 10 ms:", 10, 400, [](int step) {
        std::string burst;
        for (int a = 1; a <= 10; ++a)
            burst += "int A" + std::to_string(a) + " " + std::to_string(100 + step % 120) + "\n";
        for (int a = 1; a <= 10; ++a) burst += "read A" + std::to_string(a) + "\n";
        return burst;
    });

    // 4. Idle: kinemo-cad itself on the demo, following the sheet, with nothing changing.
    {
        const std::string cadBinary = argc > 3 ? argv[3] : "";
        const pid_t cad = cadBinary.empty() ? -1 : ::fork();
        if (cad == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::execl(cadBinary.c_str(), cadBinary.c_str(), document.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (cad > 0) {
            spin([] { return false; }, 4000);  // start, draw, follow the sheet
            const double before = cpuMs(cad);
            spin([] { return false; }, 5000);
            std::printf("%-58s %.0f ms of CPU in 5 s\n",
                        "idle kinemo-cad on the demo:", cpuMs(cad) - before);
            ::kill(cad, SIGTERM);
            ::waitpid(cad, nullptr, 0);
        }
    }
    ::kill(sheet, SIGTERM);
    ::waitpid(sheet, nullptr, 0);
    std::filesystem::remove_all(runtime);
    return 0;
}
