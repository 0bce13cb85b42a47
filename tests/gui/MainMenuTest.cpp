#include "GuiFixture.h"

namespace kinemo::guitest {
namespace {

// The data folder as the menus find it after start-up: the totals file has meanwhile moved on
// to position 3 and position 2 has new poses, so what was read after showing, and in which
// order, shows in the state that the shown window's activation sees.
class MainMenuTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        writeTotals(4, 2);
        writePosition(2);
        std::vector<std::int16_t> settings(180);
        for (std::size_t i = 0; i < settings.size(); ++i) settings[i] = std::int16_t(i + 7);
        writeFile("Einstellen1.dat", settings);
        start();
        ASSERT_TRUE(failures.empty()) << failures.front();
        writeTotals(4, 3);
        writePosition(3);
        for (int r = 1; r <= kRobotCount; ++r) writePosition(r, 2, poseOf(r, 7));
        settingsFromFile.app.DocPath = root;
        store::ModEinlesenEinstellung1(settingsFromFile);
        journalAtStart = office.journal.size();
    }

    State settingsFromFile;
    std::size_t journalAtStart = 0;
};

struct MenuCase {
    const char* item;
    const char* window;
    int posePosition;  // the position whose poses the window's activation sees
    int aktuellePos;   // and the current position
    bool settingsRead;
    char cellsOf;  // the robot whose cells the window writes and reads as it opens, or 0
    friend void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.item; }
};

class MainMenuItemTest : public MainMenuTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MainMenuItemTest, HidesTheMainWindowShowsItsWindowAndReadsBeforeItsActivation) {
    const MenuCase& c = GetParam();
    triggerMenu(c.item);
    settle();

    ui::Window* shown = kinemo->manager().activeWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->objectName(), c.window);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(windows().main->isVisible());
    ASSERT_EQ(atActivation.count(c.window), 1u);
    const State& seen = atActivation.at(c.window);
    for (int r = 1; r <= kRobotCount; ++r)
        EXPECT_EQ(seen.robot(r).Pose, poseOf(r, c.posePosition)) << c.item << " robot " << r;
    EXPECT_EQ(seen.app.AktuellePos, c.aktuellePos);
    for (int r = 1; r <= kRobotCount; ++r)
        EXPECT_EQ(seen.robot(r).Settings == settingsFromFile.robot(r).Settings, c.settingsRead)
            << c.item;
    // Opening a window touches no cell, but a teach window's: its axis bars put its robot's
    // pose into its robot's cells.
    const std::vector<std::string> opened(office.journal.begin() + std::ptrdiff_t(journalAtStart),
                                          office.journal.end());
    if (!c.cellsOf) {
        EXPECT_TRUE(opened.empty());
    }
    for (const std::string& line : opened)
        EXPECT_EQ(line.substr(line.find(' ') + 1, 1), std::string(1, c.cellsOf)) << line;
}

INSTANTIATE_TEST_SUITE_P(
    , MainMenuItemTest,
    ::testing::Values(
        // A teach window's activation reads the totals file again (3) and, its position bar
        // moving there, the poses of that number.
        MenuCase{"mnuEinrichtenA", "FormEinrichtenA", 3, 3, true, 'A'},
        MenuCase{"mnuEinrichtenB", "FormEinrichtenB", 3, 3, true, 'B'},
        MenuCase{"mnuEinrichtenF", "FormEinrichtenF", 3, 3, true, 'F'},
        // The motion window reads the totals file as it loads; the poses follow for 3.
        MenuCase{"mnuBewegen2", "formBewegen2", 3, 3, true, 0},
        // A settings window reads the settings file itself, as it is activated.
        MenuCase{"mnuEinstellenA", "formEinstellen_A", 2, 2, true, 0},
        MenuCase{"mnuEinstellenE", "formEinstellen_E", 2, 2, true, 0}),
    [](const auto& info) { return std::string(info.param.item); });

TEST_F(MainMenuTest, WindowsCarryTheirCaptions) {
    const std::vector<std::pair<const char*, QString>> captions{
        {"mnuBewegen2", " Bewegen - Kinemo"},
        {"mnuEinrichtenC", "Einrichten C1-C10 - Kinemo"},
        {"mnuEinstellenD", "Einstellen  D1-D10 - Kinemo"},
    };
    for (const auto& [item, caption] : captions) {
        triggerMenu(item);
        ui::Window* shown = kinemo->manager().activeWindow();
        EXPECT_EQ(shown->windowTitle(), caption);
        EXPECT_EQ(shown->palette().color(QPalette::Window), QColor(128, 128, 255));
        EXPECT_TRUE(shown->windowFlags() & Qt::WindowStaysOnTopHint);
        kinemo->manager().dispatch([&] {
            kinemo->manager().hide(*shown);
            kinemo->manager().show(*windows().main);
        });
    }
}

TEST_F(MainMenuTest, MovedWindowHandsItsRectangleToTheNext) {
    ui::Window& main = *windows().main;
    main.move(300, 150);
    settle();
    triggerMenu("mnuEinrichtenC");
    settle();
    EXPECT_EQ(state().app.FormLeft, 4500);
    EXPECT_EQ(state().app.FormTop, 2250);
    EXPECT_EQ(state().app.FormWidth, 273 * 15);
    EXPECT_EQ(state().app.FormHeight, 400 * 15);
    EXPECT_EQ(teach('C').frameGeometry().topLeft(), QPoint(300, 150));
    EXPECT_EQ(teach('C').size(), QSize(273, 400));

    // On from the teach window to the motion window, which was designed elsewhere.
    teach('C').move(20, 40);
    click(teach('C'), "cmdBewegen");
    settle();
    EXPECT_EQ(windows().motion->frameGeometry().topLeft(), QPoint(20, 40));
    // The size designed for the motion window is gone.
    EXPECT_EQ(windows().motion->size(), QSize(273, 400));

    // From there to teach window A: the motion window stays shown beside it...
    click(*windows().motion, "cmdEinrichten");
    settle();
    EXPECT_EQ(kinemo->manager().activeWindow(), &teach('A'));
    EXPECT_TRUE(windows().motion->isVisible());
    // ...and a click on it makes it active again, at the place the teach window was moved to.
    teach('A').move(60, 10);
    settle();
    activations.clear();
    windows().motion->activateWindow();
    settle();
    EXPECT_EQ(activations, std::vector<std::string>{"formBewegen2"});
    EXPECT_EQ(windows().motion->frameGeometry().topLeft(), QPoint(60, 10));
}

}  // namespace
}  // namespace kinemo::guitest
