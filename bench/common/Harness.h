#pragma once

// What the benchmarks against a real kinemo-sheet share: medians and 99th percentiles of a
// timed operation, and a kinemo-sheet of their own, started offscreen in a private runtime
// folder and ended with the object.

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "link/Link.h"
#include "link/SocketLink.h"

namespace kinemo::bench {

using Clock = std::chrono::steady_clock;

struct Stats {
    double median = 0, p99 = 0;  // microseconds
};

inline Stats stats(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

// Runs op a tenth of rounds times to warm up, then rounds times timed.
inline Stats measure(int rounds, const std::function<void(int)>& op) {
    for (int i = 0; i < rounds / 10; ++i) op(i);
    std::vector<double> us(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        op(i);
        us[static_cast<std::size_t>(i)] =
            std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    }
    return stats(us);
}

class PrivateSheet {
public:
    explicit PrivateSheet(const std::string& binary, const std::vector<std::string>& args = {}) {
        char tmpl[] = "/tmp/kinemo-bench-XXXXXX";
        if (!::mkdtemp(tmpl)) throw std::runtime_error("kein temporärer Ordner");
        runtime_ = tmpl;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            std::freopen("/dev/null", "w", stderr);
            std::vector<char*> argv{const_cast<char*>(binary.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~PrivateSheet() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        std::error_code ec;
        std::filesystem::remove_all(runtime_, ec);
    }
    PrivateSheet(const PrivateSheet&) = delete;
    PrivateSheet& operator=(const PrivateSheet&) = delete;

    // The runtime folder; its "kinemo" folder holds the registration.
    const std::string& runtime() const { return runtime_; }
    link::SocketRegistryOptions registration() const {
        return {runtime_ + "/kinemo", std::chrono::milliseconds(5000)};
    }

    // The workbook's sheet once the stand-in answers; ends the benchmark when it never does.
    std::shared_ptr<link::Worksheet> worksheet(link::Registry& registry) const {
        for (int tries = 0;; ++tries) {
            try {
                return registry.sheetApp()
                    ->workbook(link::kWorkbookName)
                    ->worksheet(link::kSheetName);
            } catch (const link::LinkError& e) {
                if (tries > 300) {
                    std::fprintf(stderr, "kinemo-sheet kam nicht hoch: %s\n", e.what());
                    std::exit(1);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }

private:
    std::string runtime_;
    pid_t pid_ = -1;
};

}  // namespace kinemo::bench
