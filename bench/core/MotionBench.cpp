#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "link/Cells.h"
#include "support/Memory.h"
#include "link/SolidSet.h"
#include "motion/Planning.h"
#include "motion/Playback.h"
#include "motion/Schleife.h"
#include "store/Store.h"

namespace {

using namespace kinemo;
namespace fs = std::filesystem;

class NoWaitPlatform : public motion::PlaybackPlatform {
public:
    void sleepMs(int) override {}
    bool escapePressed() override { return false; }
    void setPositionLabel(const std::string&) override {}
    void repaint() override {}
};

// A sheet that only keeps the last value of each of the sixty cells: no text, no journal.
class StoreOnlySheet : public link::Worksheet {
public:
    void writeInt(const std::string& cell, std::int16_t value) override {
        values_[slot(cell)] = value;
    }
    void writeReal(const std::string& cell, double value) override { values_[slot(cell)] = value; }
    std::string readText(const std::string&) override { return {}; }

private:
    static std::size_t slot(const std::string& cell) {
        return static_cast<std::size_t>((cell[0] - 'A') * 10 + std::stoi(cell.substr(1)) - 1) % 60;
    }
    std::array<double, 60> values_{};
};

// Poses in which every axis moves, planned so that the loop makes exactly one step.
void oneStepSegment(State& s) {
    for (int r = 1; r <= kRobotCount; ++r)
        for (int a = 1; a <= kAxisCount; ++a) {
            s.robot(r).StartPose[a] = static_cast<std::int16_t>(100 * r + a);
            s.robot(r).TargetPose[a] = static_cast<std::int16_t>(100 * r + a + (a % 2 ? 1 : -1));
        }
    s.app.StepFactor = 4;
    motion::computeSegment(s);  // GlobalMaxDelta 1, StepSize 4
}

// One interpolation step: sixty real writes and the sync into the in-memory sheet. The journal
// is cleared each round so its growth does not count.
void BM_InterpolationStepMemory(benchmark::State& st) {
    link::MemoryOffice office;
    link::MemoryRegistry registry(office);
    State s;
    link::modSolidSet(s, registry);
    oneStepSegment(s);
    NoWaitPlatform platform;
    for (auto _ : st) {
        office.journal.clear();
        motion::modSchleife(s, platform);
    }
}
BENCHMARK(BM_InterpolationStepMemory);

// The same step into a sheet that only stores: the cost of the loop and the formula.
void BM_InterpolationStepStoreOnly(benchmark::State& st) {
    State s;
    s.app.XlSheet = std::make_shared<StoreOnlySheet>();
    oneStepSegment(s);
    NoWaitPlatform platform;
    for (auto _ : st) motion::modSchleife(s, platform);
}
BENCHMARK(BM_InterpolationStepStoreOnly);

// Planning one segment with its twelve position-file reads.
void BM_PlanSegmentWithFiles(benchmark::State& st) {
    std::string pattern = (fs::temp_directory_path() / "kinemo-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        st.SkipWithError("no temporary folder");
        return;
    }
    const fs::path dir = pattern;
    State s;
    s.app.DocPath = dir.string();
    s.app.StepFactor = 4;
    for (int r = 1; r <= kRobotCount; ++r) {
        fs::create_directories(dir / "data" / std::string(1, robotLetter(r)));
        for (std::int16_t pos = 1; pos <= 2; ++pos) {
            Pose v;
            for (int a = 1; a <= kAxisCount; ++a)
                v[a] = static_cast<std::int16_t>(pos * 500 * (a - 1));
            store::DataFolder(s.app.DocPath).setPose(r, pos, v);
        }
    }
    for (auto _ : st) {
        s.app.AktuellePos = 1;
        motion::planSegment(s);
        benchmark::DoNotOptimize(s.app.StepSize);
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_PlanSegmentWithFiles);

// The deltas of A..F and the global selection alone, on poses already in memory.
void BM_DeltaAndSelection(benchmark::State& st) {
    State s;
    oneStepSegment(s);
    for (auto _ : st) {
        motion::computeSegment(s);
        benchmark::DoNotOptimize(s.app.StepSize);
    }
}
BENCHMARK(BM_DeltaAndSelection);

}  // namespace
