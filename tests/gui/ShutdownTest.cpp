#include "GuiFixture.h"

namespace kinemo::guitest {
namespace {

struct CloseCase {
    const char* name;
    const char* menuItem;  // opens the window to close; null: the main window itself
    bool ends;
    friend void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }
};

class ShutdownTest : public GuiFixture, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ShutdownTest, ClosingByTheFrame) {
    const CloseCase& c = GetParam();
    writeTotals(3, 2);
    start();
    if (c.menuItem) triggerMenu(c.menuItem);
    settle();
    ui::Window* window = kinemo->manager().activeWindow();
    ASSERT_NE(window, nullptr);
    // The user has changed the position in memory: nothing may save it.
    state().app.AktuellePos = 3;
    const auto before = files();
    const auto journal = office.journal.size();

    window->close();

    EXPECT_EQ(files(), before);
    EXPECT_EQ(office.journal.size(), journal);
    if (c.ends) {
        EXPECT_EQ(exits, std::vector<int>{0});
        EXPECT_EQ(state().app.XlWorkbook, nullptr);
        EXPECT_EQ(state().app.XlSheet, nullptr);
        // The applications keep running: Kinemo only lets go of the workbook and sheet.
        EXPECT_NE(state().app.XlApp, nullptr);
        EXPECT_EQ(office.journalOf("quit"), std::vector<std::string>{});
    } else {
        EXPECT_TRUE(exits.empty());
        EXPECT_FALSE(window->isLoaded());
        EXPECT_EQ(kinemo->manager().activeWindow(), windows().main);
    }
    EXPECT_TRUE(failures.empty());
}

INSTANTIATE_TEST_SUITE_P(, ShutdownTest,
                         ::testing::Values(CloseCase{"Main", nullptr, true},
                                           CloseCase{"Motion", "mnuBewegen2", true},
                                           CloseCase{"TeachC", "mnuEinrichtenC", true},
                                           CloseCase{"Settings", "mnuEinstellenB", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kinemo::guitest
