#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <functional>

#include "DataFolder.h"
#include "store/Store.h"

namespace kinemo {
namespace {

using testing::Bytes;

struct Op {
    const char* name;
    void (*run)(State&);
    const char* rel;  // the file it touches, below the data folder
};

// With AktuellePos 1, RobotLetter "C", CopyMode 0.
const Op kReads[] = {
    {"ModEinlesenGesamt", ModEinlesenGesamt, "Gesamt.dat"},
    {"ModEinlesenPositionen", ModEinlesenPositionen, "C/Position1.dat"},
    {"ModEinlesenEinstellung1", ModEinlesenEinstellung1, "Einstellen1.dat"},
    {"ModEinlesenInfo", ModEinlesenInfo, "Info.dat"},
};
const Op kWrites[] = {
    {"ModAuslesenGesamt", ModAuslesenGesamt, "Gesamt.dat"},
    {"ModAuslesenPositionen", ModAuslesenPositionen, "C/Position1.dat"},
    {"ModAuslesenEinstellung1", ModAuslesenEinstellung1, "Einstellen1.dat"},
    {"ModAuslesenInfo", ModAuslesenInfo, "Info.dat"},
};

class FileErrors : public testing::DataFolder {
protected:
    void SetUp() override {
        DataFolder::SetUp();
        s.app.AktuellePos = 1;
        s.app.RobotLetter = "C";
        s.robot(3).Pose[1] = 77;
        s.Info[1] = "neu";
    }

    // The operation raises FileError naming the full path and the cause, and the data folder
    // is exactly as before: no temporary file, no changed or new file.
    void expectFailure(const Op& op, const std::string& cause) {
        SCOPED_TRACE(op.name);
        const auto before = snapshot();
        try {
            op.run(s);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("\"" + root + "/data/" + op.rel + "\""), std::string::npos) << msg;
            EXPECT_NE(msg.find(cause), std::string::npos) << msg;
        }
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
    s.app.AktuellePos = 4;
    expectFailure({"ModEinlesenAllePos", ModEinlesenAllePos, "A/Position4.dat"}, "Ordner fehlt");
    s.app.AktuellePos = 1;

    std::filesystem::remove_all(path(""));
    for (const Op& op : kReads) expectFailure(op, "Ordner fehlt");
    for (const Op& op : kWrites) expectFailure(op, "Ordner fehlt");
    EXPECT_FALSE(std::filesystem::exists(root + "/data"));
}

TEST_F(FileErrors, FolderInPlaceOfTheFile) {
    for (const Op* ops : {kReads, kWrites}) {
        for (int i = 0; i < 4; ++i) {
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
// file size limit lets the temporary file take only a few bytes.
TEST_F(FileErrors, WriteFailingMidwayLeavesTheOldContentAndNoTemporaryFile) {
    const Bytes old(360, 0x11);
    put("Einstellen1.dat", old);
    put("Info.dat", std::string("alt\r\n"));

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = saved;
    tight.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    expectFailure(kWrites[2], "zu groß");
    expectFailure(kWrites[3], "zu groß");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(bytes("Einstellen1.dat"), old);
}

}  // namespace
}  // namespace kinemo
