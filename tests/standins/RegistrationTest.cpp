// One running instance per registration, in a folder only the user can enter.

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "Harness.h"
#include "common/Registration.h"
#include "link/Messages.h"
#include "link/SocketPaths.h"

namespace kinemo::standin::test {
namespace {

class Registration : public OfficeTest {};

TEST_F(Registration, ASecondInstanceRefusesToStartAndTheFirstGoesOn) {
    startSheet();
    Process second(dir, KINEMO_SHEET_BIN, {});
    EXPECT_EQ(second.waitExit(), 1);
    EXPECT_NE(second.errors().find("\"Excel.Application\" läuft bereits"), std::string::npos)
        << second.errors();
    EXPECT_EQ(Raw(sheetSocket()).ask("ping"), "ok");
}

TEST_F(Registration, TheSocketOfAKilledInstanceIsReplaced) {
    startCad();
    cad->signal(SIGKILL);
    ASSERT_TRUE(cad->waitExit());
    ASSERT_TRUE(exists(cadSocket()));  // left behind
    startCad();
    EXPECT_EQ(Raw(cadSocket()).ask("docpath"), "ok " + docFolder);
}

TEST_F(Registration, TerminationRemovesTheSocketAndLeavesItPrivateBefore) {
    startSheet();
    struct stat st {};
    ASSERT_EQ(::stat(sheetSocket().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir.registrations().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    sheet->signal(SIGTERM);
    EXPECT_EQ(sheet->waitExit(), 0);
    EXPECT_FALSE(exists(sheetSocket()));
}

TEST_F(Registration, AFolderOthersCanEnterIsRefusedByBothSides) {
    ::mkdir(dir.registrations().c_str(), 0700);
    ::chmod(dir.registrations().c_str(), 0755);
    Process refused(dir, KINEMO_SHEET_BIN, {});
    EXPECT_EQ(refused.waitExit(), 1);
    EXPECT_NE(refused.errors().find("nicht sicher: andere Benutzer haben Zugriff"),
              std::string::npos)
        << refused.errors();
    try {
        registry().sheetApp();
        ADD_FAILURE() << "attached through an open folder";
    } catch (const link::LinkError& e) {
        EXPECT_EQ(e.what(),
                  link::unsafeFolder(dir.registrations(),
                                     "andere Benutzer haben Zugriff (Modus muss 0700 sein)"));
    }
}

TEST_F(Registration, AFolderOwnedByAnotherUserIsRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
    ::mkdir(dir.registrations().c_str(), 0700);
    ASSERT_EQ(::chown(dir.registrations().c_str(), 65534, 65534), 0);
    Process refused(dir, KINEMO_CAD_BIN, {});
    EXPECT_EQ(refused.waitExit(), 1);
    EXPECT_NE(refused.errors().find("gehört einem anderen Benutzer"), std::string::npos)
        << refused.errors();
}

// Leaves a socket file nobody listens on, as a killed instance does.
void leaveStaleSocket(const std::string& path) {
    sockaddr_un addr;
    ASSERT_TRUE(link::fillSocketAddress(addr, path));
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

// Instances starting at the same moment over a stale socket: exactly one wins, and the socket
// file that stays is the winner's (no one removes a live instance's fresh socket).
TEST_F(Registration, InstancesStartingTogetherOverAStaleSocketLeaveExactlyOneRunning) {
    ASSERT_EQ(link::ensurePrivateFolder(dir.registrations()), "");
    const std::string path = dir.socket(link::kSheetAppName);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        leaveStaleSocket(path);
        constexpr int kStarters = 6;
        std::vector<Claim> claims(kStarters);
        std::atomic<int> ready{0};
        std::vector<std::thread> starters;
        for (int i = 0; i < kStarters; ++i)
            starters.emplace_back([&, i] {
                ++ready;
                while (ready < kStarters) {
                }
                claims[static_cast<std::size_t>(i)] = claimRegistration(link::kSheetAppName);
            });
        for (auto& t : starters) t.join();
        int winners = 0;
        for (auto& c : claims) {
            if (c.fd < 0) {
                EXPECT_NE(c.error.find("läuft bereits"), std::string::npos) << c.error;
                continue;
            }
            ++winners;
            struct stat st {};
            ASSERT_EQ(::lstat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_ino, c.inode);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_TRUE(Raw(path).connected());
        }
        EXPECT_EQ(winners, 1);
        // The winner ends as a SIGKILL would leave it: socket file still there.
        for (auto& c : claims) {
            if (c.fd >= 0) ::close(c.fd);
            if (c.lockFd >= 0) ::close(c.lockFd);
        }
    }
}

// The lock is let go only after the socket is gone: a successor never finds ours.
TEST_F(Registration, ReleaseRemovesOnlyOurOwnSocketAndHandsOver) {
    Claim first = claimRegistration(link::kCadAppName);
    ASSERT_GE(first.fd, 0) << first.error;
    EXPECT_EQ(claimRegistration(link::kCadAppName).fd, -1);
    releaseRegistration(first);
    EXPECT_FALSE(exists(dir.socket(link::kCadAppName)));
    Claim second = claimRegistration(link::kCadAppName);
    ASSERT_GE(second.fd, 0) << second.error;
    // A socket file that is no longer ours (replaced behind our back) stays.
    leaveStaleSocket(second.path);
    releaseRegistration(second);
    EXPECT_TRUE(exists(dir.socket(link::kCadAppName)));
}

TEST_F(Registration, TheFolderIsCreatedPrivateWhateverTheUmask) {
    for (mode_t mask : {0000, 0022, 0277}) {
        SCOPED_TRACE(mask);
        const std::string folder = dir.file("reg-" + std::to_string(mask));
        const mode_t old = ::umask(mask);
        const std::string why = link::ensurePrivateFolder(folder);
        ::umask(old);
        EXPECT_EQ(why, "");
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // A symbolic link in the folder's place is refused, even to a private folder of ours.
    const std::string link = dir.file("reg-link");
    ASSERT_EQ(::symlink(dir.file("reg-0").c_str(), link.c_str()), 0);
    EXPECT_EQ(link::ensurePrivateFolder(link), "kein Ordner");
}

}  // namespace
}  // namespace kinemo::standin::test
