#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "state/State.h"
#include "store/Store.h"

namespace {

// A data folder with the six robot folders, removed when the benchmark ends.
struct Folder {
    std::string root;
    Folder() {
        // TMPDIR=/dev/shm takes the disk's sync out of the figures, leaving the program's own work.
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kinemo-bench-XXXXXX").string();
        root = ::mkdtemp(tmpl.data());
        std::filesystem::create_directory(root + "/data");
        for (char l = 'A'; l <= 'F'; ++l) std::filesystem::create_directory(root + "/data/" + l);
    }
    ~Folder() { std::filesystem::remove_all(root); }
};

// Storing one pose: read the old file, write a temporary one, sync, rename, sync the folder.
void BM_StorePose(benchmark::State& st) {
    Folder f;
    kinemo::State s;
    s.app.DocPath = f.root;
    s.app.RobotLetter = "C";
    s.app.AktuellePos = 1;
    for (auto _ : st) {
        ++s.robot(3).Pose[1];
        kinemo::store::ModAuslesenPositionen(s);
    }
}
BENCHMARK(BM_StorePose)->Unit(benchmark::kMicrosecond);

// The same beside 500 other position files: each save looks through its folder for
// temporary files that killed writers left behind.
void BM_StorePoseBeside500Positions(benchmark::State& st) {
    Folder f;
    kinemo::State s;
    s.app.DocPath = f.root;
    s.app.RobotLetter = "C";
    for (int p = 1; p <= 500; ++p) {
        s.app.AktuellePos = static_cast<std::int16_t>(p);
        kinemo::store::ModAuslesenPositionen(s);
    }
    s.app.AktuellePos = 250;
    for (auto _ : st) {
        ++s.robot(3).Pose[1];
        kinemo::store::ModAuslesenPositionen(s);
    }
}
BENCHMARK(BM_StorePoseBeside500Positions)->Unit(benchmark::kMicrosecond);

// Stepping to a position: six position files read, the path of each built anew.
void BM_ReadAllPoses(benchmark::State& st) {
    Folder f;
    kinemo::State s;
    s.app.DocPath = f.root;
    s.app.AktuellePos = 1;
    for (int r = 1; r <= kinemo::kRobotCount; ++r) {
        s.app.RobotLetter = std::string(1, kinemo::robotLetter(r));
        kinemo::store::ModAuslesenPositionen(s);
    }
    for (auto _ : st) kinemo::store::ModEinlesenAllePos(s);
}
BENCHMARK(BM_ReadAllPoses)->Unit(benchmark::kMicrosecond);

// Saving the settings window: settings and labels, two files replaced.
void BM_SaveSettingsAndLabels(benchmark::State& st) {
    Folder f;
    kinemo::State s;
    s.app.DocPath = f.root;
    for (int i = 1; i <= kinemo::kLabelCount; ++i) s.Info[i] = "Achse " + std::to_string(i);
    for (auto _ : st) {
        kinemo::store::ModAuslesenEinstellung1(s);
        kinemo::store::ModAuslesenInfo(s);
    }
}
BENCHMARK(BM_SaveSettingsAndLabels)->Unit(benchmark::kMicrosecond);

}  // namespace
