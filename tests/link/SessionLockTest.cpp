#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "link/SessionLock.h"

namespace kinemo::link {
namespace {

namespace fs = std::filesystem;

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class SessionLockTest : public ::testing::Test {
protected:
    SessionLockTest() {
        char pattern[] = "/tmp/kinemo-lock-XXXXXX";
        base_ = ::mkdtemp(pattern);
        folder = base_ + "/kinemo";
    }
    ~SessionLockTest() override { fs::remove_all(base_); }

    std::string base_;
    std::string folder;
    const std::string pid = std::to_string(::getpid());
};

// Other tools read the file: line 1 the id, line 2 the document folder, each ended by "\n".
TEST_F(SessionLockTest, TheHolderWritesItsIdThenTheDocumentFolder) {
    SessionLock lock(folder);
    ASSERT_EQ(lock.outcome(), SessionLock::Outcome::Taken) << lock.reason();
    EXPECT_EQ(lock.path(), folder + "/kinemo.lock");
    EXPECT_EQ(bytesOf(lock.path()), pid + "\n");
    EXPECT_EQ(readSessionHolder(lock.path()).pid, ::getpid());
    EXPECT_EQ(readSessionHolder(lock.path()).documentFolder, "");

    ASSERT_TRUE(lock.setDocumentFolder("/home/anna/Zelle 1"));
    EXPECT_EQ(bytesOf(lock.path()), pid + "\n/home/anna/Zelle 1\n");
    EXPECT_EQ(readSessionHolder(lock.path()).documentFolder, "/home/anna/Zelle 1");
    // The folder is the one the stand-ins register in: created private where missing.
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// flock belongs to the open file, so a second try in the same process meets the first as
// another Kinemo would; the lock ends with its holder, and the file stays.
TEST_F(SessionLockTest, OneHolderAtATimeAndTheLockEndsWithIt) {
    {
        SessionLock first(folder);
        ASSERT_EQ(first.outcome(), SessionLock::Outcome::Taken);
        ASSERT_TRUE(first.setDocumentFolder("/a/much/longer/document/folder/than/the/next"));
        SessionLock second(folder);
        EXPECT_EQ(second.outcome(), SessionLock::Outcome::Held);
        // The one that did not get it changes nothing in the file.
        EXPECT_EQ(bytesOf(first.path()), pid + "\n/a/much/longer/document/folder/than/the/next\n");
    }
    EXPECT_TRUE(fs::exists(sessionLockPath(folder)));
    SessionLock next(folder);
    ASSERT_EQ(next.outcome(), SessionLock::Outcome::Taken);
    // Nothing of the earlier holder's lines is left behind.
    EXPECT_EQ(bytesOf(next.path()), pid + "\n");
}

TEST_F(SessionLockTest, AFolderOthersMayEnterOrALinkedFileIsRefusedNamingIt) {
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    SessionLock open(folder);
    EXPECT_EQ(open.outcome(), SessionLock::Outcome::Failed);
    EXPECT_NE(open.reason().find("\"" + folder + "\""), std::string::npos) << open.reason();

    ::chmod(folder.c_str(), 0700);
    fs::create_symlink(base_ + "/elsewhere", sessionLockPath(folder));
    SessionLock linked(folder);
    EXPECT_EQ(linked.outcome(), SessionLock::Outcome::Failed);
    EXPECT_NE(linked.reason().find("\"" + sessionLockPath(folder) + "\""), std::string::npos);
    EXPECT_FALSE(fs::exists(base_ + "/elsewhere"));
}

TEST(SessionHolder, ALineCountsOnlyWithItsEnd) {
    char pattern[] = "/tmp/kinemo-holder-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    const std::string path = dir + "/kinemo.lock";
    const struct {
        const char* bytes;
        long pid;
        const char* folder;
    } cases[] = {
        {"", 0, ""},
        {"123", 0, ""},  // still being written
        {"123\n", 123, ""},
        {"123\n/doc", 123, ""},
        {"123\n/doc\n", 123, "/doc"},
        {"12a\n/doc\n", 0, ""},
        {"-5\n", 0, ""},
        {"99999999999999\n", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        const SessionHolder holder = readSessionHolder(path);
        EXPECT_EQ(holder.pid, c.pid);
        EXPECT_EQ(holder.documentFolder, c.folder);
    }
    EXPECT_EQ(readSessionHolder(dir + "/missing").pid, 0);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kinemo::link
