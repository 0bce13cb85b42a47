// One running instance per registration, in a folder only the user can enter.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Harness.h"
#include "link/Messages.h"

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

}  // namespace
}  // namespace kinemo::standin::test
