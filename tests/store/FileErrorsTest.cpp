#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>

#include "DataFiles.h"
#include "store/Store.h"

#if defined(__SANITIZE_ADDRESS__)
#define KINEMO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KINEMO_TEST_ASAN 1
#endif
#endif

#ifdef KINEMO_TEST_ASAN
// A child that reads without end is ended by the sanitizer once it holds this much.
extern "C" const char* __asan_default_options() {
    return "hard_rss_limit_mb=1024";
}
#endif

// Syncs that fail on demand: defined in the test program, this fsync is the one the store
// calls. 0 passes every call on to the system.
static std::atomic<int> gFailingSync{0};
extern "C" int fsync(int fd) {
    if (const int err = gFailingSync.load()) {
        errno = err;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace kinemo {
namespace {

using testing::Bytes;

struct Op {
    const char* name;
    void (*run)(const store::DataFolder&);
    const char* rel;  // the file it touches, below the data folder
};

Pose changedPose() {
    Pose p;
    p[1] = 77;
    return p;
}

Info changedLabels() {
    Info labels;
    labels[1] = "neu";
    return labels;
}

const Op kReads[] = {
    {"totals", [](const store::DataFolder& d) { d.totals(); }, "Gesamt.dat"},
    {"pose", [](const store::DataFolder& d) { d.pose(3, 1); }, "C/Position1.dat"},
    {"settings", [](const store::DataFolder& d) { d.settings(); }, "Einstellen1.dat"},
    {"labels", [](const store::DataFolder& d) { d.labels(); }, "Info.dat"},
    {"copy", [](const store::DataFolder& d) { d.copy(3); }, "C/PositionCopyC.dat"},
};
const Op kWrites[] = {
    {"setTotals",
     [](const store::DataFolder& d) {
         d.setTotals({1, 1});
     },
     "Gesamt.dat"},
    {"setPose", [](const store::DataFolder& d) { d.setPose(3, 1, changedPose()); },
     "C/Position1.dat"},
    {"setSettings", [](const store::DataFolder& d) { d.setSettings({}); }, "Einstellen1.dat"},
    {"setLabels", [](const store::DataFolder& d) { d.setLabels(changedLabels()); }, "Info.dat"},
    {"setCopy", [](const store::DataFolder& d) { d.setCopy(3, changedPose()); },
     "C/PositionCopyC.dat"},
};

class FileErrors : public testing::DataFiles {
protected:
    void SetUp() override { DataFiles::SetUp(); }

    // The operation raises FileError naming the full path and the cause, and the data folder
    // is exactly as before: no temporary file, no changed or new file.
    void expectFailure(const Op& op, const std::string& cause) {
        SCOPED_TRACE(op.name);
        const auto before = snapshot();
        try {
            op.run(data);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("\"" + root + "/data/" + op.rel + "\""), std::string::npos) << msg;
            EXPECT_NE(msg.find(cause), std::string::npos) << msg;
        }
        EXPECT_EQ(snapshot(), before);
    }

    // As expectFailure, with the operation run in a child process: one that blocks or reads
    // without end must fail the test, not hang it or eat the machine's memory.
    void expectFailureInChild(const Op& op, const std::string& cause) {
        SCOPED_TRACE(op.name);
        const auto before = snapshot();
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
#ifndef KINEMO_TEST_ASAN
            // Under the address sanitizer the address space holds its shadow (terabytes): the
            // resident-set limit below bounds such a child instead.
            const rlimit memory{512u << 20, 512u << 20};
            ::setrlimit(RLIMIT_AS, &memory);
#endif
            std::string result;
            try {
                op.run(data);
                result = "no error";
            } catch (const FileError& e) {
                result = e.what();
            } catch (const std::exception& e) {
                result = std::string("not a FileError: ") + e.what();
            }
            [[maybe_unused]] auto n = ::write(fds[1], result.data(), result.size());
            ::_exit(0);
        }
        ::close(fds[1]);
        std::string msg;
        pollfd p{fds[0], POLLIN, 0};
        // Five seconds is ages for a failure that needs no more than a look at the file.
        while (::poll(&p, 1, 5000) > 0) {
            char buf[1024];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            msg.append(buf, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ASSERT_FALSE(msg.empty()) << "blocked, or ended without a word";
        EXPECT_NE(msg.find("\"" + root + "/data/" + op.rel + "\""), std::string::npos) << msg;
        EXPECT_NE(msg.find(cause), std::string::npos) << msg;
        EXPECT_EQ(snapshot(), before);
    }

    std::map<std::string, Bytes> snapshot() const {
        std::map<std::string, Bytes> m;
        if (!std::filesystem::exists(root + "/data")) return m;
        for (const auto& name : tree()) {
            m[name] = std::filesystem::is_regular_file(path(name)) ? bytes(name) : Bytes{};
        }
        return m;
    }
};

TEST_F(FileErrors, MissingFolderIsNamedAndNeverCreated) {
    std::filesystem::remove(path("C"));
    expectFailure(kReads[1], "Ordner fehlt");
    expectFailure(kWrites[1], "Ordner fehlt");
    // Robot A comes first, so nothing is read or created before the failure.
    std::filesystem::remove(path("A"));
    expectFailure({"ModEinlesenAllePos",
                   [](const store::DataFolder& d) {
                       State s;
                       s.app.DocPath = d.documentFolder();
                       s.app.AktuellePos = 4;
                       store::ModEinlesenAllePos(s);
                   },
                   "A/Position4.dat"},
                  "Ordner fehlt");

    std::filesystem::remove_all(path(""));
    for (const Op& op : kReads) expectFailure(op, "Ordner fehlt");
    for (const Op& op : kWrites) expectFailure(op, "Ordner fehlt");
    EXPECT_FALSE(std::filesystem::exists(root + "/data"));
}

TEST_F(FileErrors, FolderInPlaceOfTheFile) {
    for (const Op* ops : {kReads, kWrites}) {
        for (int i = 0; i < 5; ++i) {
            std::filesystem::create_directory(path(ops[i].rel));
            expectFailure(ops[i], "Ordner");
            std::filesystem::remove(path(ops[i].rel));
        }
    }
}

TEST_F(FileErrors, FileInPlaceOfTheRobotFolder) {
    std::filesystem::remove(path("C"));
    put("C", std::string("kein Ordner"));
    expectFailure(kReads[1], "kein Ordner");
    expectFailure(kWrites[1], "kein Ordner");
}

TEST_F(FileErrors, ReadOnlyFolderKeepsTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    put("Gesamt.dat", Bytes{1, 0, 1, 0});
    put("Info.dat", std::string("alt\r\n"));
    ::chmod(path("").c_str(), 0500);
    expectFailure(kWrites[0], "keine Berechtigung");
    expectFailure(kWrites[3], "keine Berechtigung");
    expectFailure(kReads[2], "keine Berechtigung");  // cannot create the missing file

    // A write-protected file in a writable folder stays as it is.
    ::chmod(path("").c_str(), 0700);
    ::chmod(path("Gesamt.dat").c_str(), 0400);
    expectFailure(kWrites[0], "keine Berechtigung");
}

// A write that fails half-way through the new content, which also binds the superuser: the
// file size limit lets the temporary file take only a few bytes. And a write whose sync fails:
// the new content may never reach the disk, so it must not replace the old (a killed process
// keeps the page cache, so only a failing sync shows a rename done before it).
TEST_F(FileErrors, AWriteFailingMidwayOrAtItsSyncLeavesTheOldContentAndNoTemporaryFile) {
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const struct {
        const char* what;
        std::function<void()> fail, restore;
        const char* cause;
    } cases[] = {
        {"Dateigrößengrenze",
         [&] {
             ::signal(SIGXFSZ, SIG_IGN);
             struct rlimit tight = saved;
             tight.rlim_cur = 16;
             ::setrlimit(RLIMIT_FSIZE, &tight);
         },
         [&] {
             ::setrlimit(RLIMIT_FSIZE, &saved);
             ::signal(SIGXFSZ, SIG_DFL);
         },
         "zu groß"},
        {"Sync", [] { gFailingSync = EIO; }, [] { gFailingSync = 0; }, "Ein-/Ausgabefehler"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes old(360, 0x11);
        put("Einstellen1.dat", old);
        put("Info.dat", std::string("alt\r\n"));
        c.fail();
        expectFailure(kWrites[2], c.cause);
        expectFailure(kWrites[3], c.cause);
        c.restore();
        EXPECT_EQ(bytes("Einstellen1.dat"), old);
    }
}

// A named pipe, a device or anything else that is not a regular file is refused at once,
// also behind a symbolic link, and never replaced by a regular file.
TEST_F(FileErrors, APipeOrDeviceInPlaceOfTheFileIsRefusedWithoutWaiting) {
    const std::string pipe = root + "/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        const char* what;
        std::function<void(const std::string&)> plant;
        bool forWrites;
    } kinds[] = {
        {"named pipe", [](const std::string& at) { ::mkfifo(at.c_str(), 0600); }, true},
        {"link to a named pipe",
         [&pipe](const std::string& at) { std::filesystem::create_symlink(pipe, at); }, true},
        // Never written through: replacing it would replace the device.
        {"link to /dev/zero",
         [](const std::string& at) { std::filesystem::create_symlink("/dev/zero", at); }, false},
    };
    const Op preset{"preset", [](const store::DataFolder& d) { d.preset("Geier"); }, "Geier.dat"};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        std::vector<Op> ops(std::begin(kReads), std::end(kReads));
        ops.push_back(preset);
        if (kind.forWrites) ops.insert(ops.end(), std::begin(kWrites), std::end(kWrites));
        for (const Op& op : ops) {
            kind.plant(path(op.rel));
            expectFailureInChild(op, "keine gewöhnliche Datei");
            std::filesystem::remove(path(op.rel));
        }
    }
}

// Every data file is small; a file far beyond any of them is refused whole rather than read
// into memory, for reading and for the writes that keep the bytes beyond their layout. (The
// label file is written whole and simply replaced.)
TEST_F(FileErrors, AFileLargerThanAnyDataFileIsRefused) {
    constexpr std::size_t kLimit = 64 * 1024;
    for (const Op& op : kReads) {
        put(op.rel, Bytes(kLimit + 1, '\n'));
        expectFailure(op, "zu groß");
    }
    for (const Op& op : kWrites) {
        if (op.rel == std::string("Info.dat")) continue;
        put(op.rel, Bytes(kLimit + 1, '\n'));
        expectFailure(op, "zu groß");
    }
    // The largest file still taken: labels from the first lines, positions from the start.
    put("Info.dat", std::string("Greifer\r\n") + std::string(kLimit - 9, 'x'));
    put("C/Position1.dat", Bytes(kLimit, 0));
    EXPECT_EQ(data.labels()[1], "Greifer");
    Pose held;
    held[1] = 5;
    EXPECT_EQ(data.pose(3, 1, held)[1], 0);
}

}  // namespace
}  // namespace kinemo
