#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "DataFiles.h"
#include "store/Store.h"

namespace kinemo {
namespace {

using testing::Bytes;
using KilledWriter = testing::DataFiles;

// Two clearly different states of everything a save writes. The label files differ in
// length, so a file cut short or stitched from both shows.
void makeContent(State& s, int which) {
    s.app.PosGesamt = static_cast<std::int16_t>(which ? 300 : 2);
    s.app.AktuellePos = 5;
    s.app.RobotLetter = "D";
    s.app.CopyMode = 0;
    for (int a = 1; a <= kAxisCount; ++a) {
        s.robot(4).Pose[a] = static_cast<std::int16_t>(which ? -a * 1000 : a);
        for (int r = 1; r <= kRobotCount; ++r) {
            const auto v = static_cast<std::int16_t>(which ? -(r * 100 + a) : r * 100 + a);
            s.robot(r).Settings[a] = {v, static_cast<std::int16_t>(v + 1),
                                      static_cast<std::int16_t>(v + 2)};
        }
    }
    for (int i = 1; i <= kLabelCount; ++i) {
        s.Info[i] = which ? "Achse " + std::to_string(i) + " Drehung über Grund" : "x";
    }
}

void saveAll(State& s) {
    store::ModAuslesenGesamt(s);
    store::ModAuslesenPositionen(s);
    store::ModAuslesenEinstellung1(s);
    store::ModAuslesenInfo(s);
}

// A child process saves the two contents in turn, starting with first, until it is killed
// after the given microseconds. Returns its wait status, or -1 when it could not be run.
int killSavingWriter(State (&content)[2], int first, int afterUs) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        try {
            for (int i = first;; i ^= 1) saveAll(content[i]);
        } catch (...) {
            ::_exit(3);
        }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(afterUs));
    ::kill(child, SIGKILL);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return status;
}

const char* const kFiles[] = {"Gesamt.dat", "D/Position5.dat", "Einstellen1.dat", "Info.dat"};

// A writer killed at any moment leaves every file with its old or its new content, never a
// mix, never empty. Temporary files that a kill leaves behind are counted and removed.
TEST_F(KilledWriter, EveryFileIsOldOrNewAfterEachKill) {
    // Bytes after the layout of the position file must survive every replacement too.
    put("D/Position5.dat", Bytes(24, 0xEE));

    State content[2];
    Bytes image[2][4];
    for (int which : {0, 1}) {
        content[which].app.DocPath = root;
        makeContent(content[which], which);
        saveAll(content[which]);
        for (int f = 0; f < 4; ++f) image[which][f] = bytes(kFiles[f]);
    }
    for (int f = 0; f < 4; ++f) ASSERT_NE(image[0][f], image[1][f]) << kFiles[f];

    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    SCOPED_TRACE("seed " + std::to_string(seed));

    constexpr int kKills = 1000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    int kills = 0;
    int caughtMidway = 0;  // kills that left a temporary file: the writer was inside a save
    int changed = 0;       // kills after which some file had switched content
    int last[4] = {1, 1, 1, 1};
    for (; kills < kKills && std::chrono::steady_clock::now() < deadline; ++kills) {
        const int first = kills % 2;
        const int status = killSavingWriter(content, first, delayUs(rng));
        ASSERT_NE(status, -1) << "no writer process";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer stopped by itself, status " << status;

        bool anyChanged = false;
        for (int f = 0; f < 4; ++f) {
            const Bytes now = bytes(kFiles[f]);
            const int which = now == image[0][f] ? 0 : now == image[1][f] ? 1 : -1;
            ASSERT_NE(which, -1) << kFiles[f] << " torn after kill " << kills << ", " << now.size()
                                 << " bytes";
            anyChanged |= which != last[f];
            last[f] = which;
        }
        changed += anyChanged;

        bool leftover = false;
        for (const auto& name : tree()) {
            const auto leaf = std::filesystem::path(name).filename().string();
            if (leaf[0] == '.') {
                std::filesystem::remove(path(name));
                leftover = true;
            }
        }
        caughtMidway += leftover;
    }
    RecordProperty("kills", kills);
    RecordProperty("caught_midway", caughtMidway);
    RecordProperty("changed", changed);
    std::printf("%d kills, %d inside a file replacement, %d after a change of content\n", kills,
                caughtMidway, changed);
    // Without kills inside a replacement the test would have proven nothing.
    EXPECT_GT(caughtMidway, 0);
    EXPECT_GT(changed, 0);
    EXPECT_EQ(tree(), (std::set<std::string>{"A", "B", "C", "D", "E", "F", "Gesamt.dat",
                                             "D/Position5.dat", "Einstellen1.dat", "Info.dat"}));
}

// Temporary files below the data folder: names that begin with a dot.
std::set<std::string> leftovers(const std::set<std::string>& tree) {
    std::set<std::string> out;
    for (const auto& name : tree)
        if (std::filesystem::path(name).filename().string()[0] == '.') out.insert(name);
    return out;
}

// Saves everything in a process of its own; its exit status (0: saved).
int saveInChild(State& s) {
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            saveAll(s);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// What writers killed mid-save leave behind does not pile up: a writer's first save in a
// folder removes what is stale there, and stale names, however many and whoever they seem
// to belong to, never keep a save from going through.
TEST_F(KilledWriter, LeftoverTemporaryFilesStayFewAndNeverBlockASave) {
    State content[2];
    Bytes image[2][4];
    for (int which : {0, 1}) {
        content[which].app.DocPath = root;
        makeContent(content[which], which);
        saveAll(content[which]);
        for (int f = 0; f < 4; ++f) image[which][f] = bytes(kFiles[f]);
    }

    // Stale names as earlier writers left them: this very process id (ids recur), a minute
    // and more ago, and a process that has ended, just now.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const timeval longAgo[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
    for (int i = 0; i < 150; ++i) {
        const std::string own =
            ".Gesamt.dat.tmp-" + std::to_string(::getpid()) + "-" + std::to_string(i);
        put(own, std::string("alt"));
        ::utimes(path(own).c_str(), longAgo);
        put("D/.Position5.dat.tmp-" + std::to_string(ended) + "-" + std::to_string(i),
            std::string("alt"));
    }
    ASSERT_EQ(leftovers(tree()).size(), 300u);
    ASSERT_NO_THROW(saveAll(content[0]));
    // A writer starting afresh, as Kinemo does after a crash, clears them out.
    EXPECT_EQ(saveInChild(content[0]), 0);
    EXPECT_EQ(leftovers(tree()), std::set<std::string>{});

    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(0, 2000);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int kills = 0;
    std::size_t most = 0;
    for (; kills < 2000 && std::chrono::steady_clock::now() < deadline; ++kills) {
        const int status = killSavingWriter(content, kills % 2, delayUs(rng));
        ASSERT_NE(status, -1) << "no writer process";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;
        most = std::max(most, leftovers(tree()).size());
    }
    std::printf("%d kills, at most %zu temporary files at once\n", kills, most);
    ASSERT_GE(kills, 200) << "too few kills to show anything";
    // One save in flight at a time, and each removes what the last one left in its folder.
    EXPECT_LE(most, 2u);
    EXPECT_GE(most, 1u) << "no kill fell inside a save";
    for (int f = 0; f < 4; ++f) {
        const Bytes now = bytes(kFiles[f]);
        EXPECT_TRUE(now == image[0][f] || now == image[1][f]) << kFiles[f];
    }
    ASSERT_NO_THROW(saveAll(content[0]));
    EXPECT_EQ(saveInChild(content[1]), 0);
    EXPECT_EQ(leftovers(tree()), std::set<std::string>{});
    for (int f = 0; f < 4; ++f) EXPECT_EQ(bytes(kFiles[f]), image[1][f]) << kFiles[f];
}

}  // namespace
}  // namespace kinemo
