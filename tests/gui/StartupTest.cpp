/*
 * Tests start-up through GuiFixture. start() attaches to the in-memory office, reads the totals
 * and the current position's poses, writes the sixty cells, and shows the main window with its
 * fixed rectangle and menus. The parameterised failure suite breaks one folder or office part
 * before start(). It then checks that the run ends with exit code 1 and exactly one message naming
 * what was missing, and that no file was written and no cell was touched.
 */
#include <QAction>
#include <QFont>
#include <QFontInfo>
#include <QMenu>

#include "ControlTableCheck.h"
#include "GuiFixture.h"
#include "app/MainWindow.h"
#include "link/Messages.h"

namespace kinemo::guitest {
namespace {

using StartupTest = GuiFixture;

TEST_F(StartupTest, AttachesReadsAndWritesTheSixtyCellsInOrder) {
    // Total 5 with current position 3; position 1's file also exists, so the journal shows which
    // file was actually read.
    writeTotals(5, 3);
    writePosition(3);
    writePosition(1);  // not the current position: must not be shown
    start();

    ASSERT_TRUE(failures.empty()) << failures.front();
    // The journal starts with the one command entry, followed by the cell writes of position 3 in
    // the order intLinesOf gives them.
    std::vector<std::string> expected{"command 33068"};
    for (const std::string& line : intLinesOf(3)) expected.push_back(line);
    EXPECT_EQ(office.journal, expected);
    EXPECT_EQ(state().app.DocPath, root);
    EXPECT_EQ(state().app.PosGesamt, 5);
    EXPECT_EQ(state().app.AktuellePos, 3);
    // Settings are read only by the windows that need them.
    EXPECT_EQ(state().robot(1).Settings[1].Bereich, 0);
}

TEST_F(StartupTest, MainWindowAtTheSharedRectangleOnTopWithItsMenus) {
    start();
    ui::Window& main = *windows().main;
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(kinemo->manager().activeWindow(), &main);
    EXPECT_EQ(main.windowTitle(), "Kinemo");
    // 4100 x 6000 twips at 15 twips to the pixel.
    EXPECT_EQ(main.frameGeometry().topLeft(), QPoint(0, 0));
    // 273 is 4100 / 15 = 273.3 rounded down; 400 is 6000 / 15 exactly.
    EXPECT_EQ(main.size(), QSize(273, 400));
    EXPECT_TRUE(main.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(main.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes make the size fixed.
    EXPECT_EQ(main.minimumSize(), main.maximumSize());
    EXPECT_EQ(main.palette().color(QPalette::Window), QColor(128, 128, 255));
    // atActivation holds a record under the main window's name, so its activation was recorded.
    EXPECT_EQ(atActivation.count("formStartmenue"), 1u);

    const std::vector<std::pair<const char*, std::vector<std::pair<QString, QString>>>> menus{
        {"mnuEinstellen0",
         {{"A1-A10", "mnuEinstellenA"},
          {"B1-B10", "mnuEinstellenB"},
          {"C1-C10", "mnuEinstellenC"},
          {"D1-D10", "mnuEinstellenD"},
          {"E1-E10", "mnuEinstellenE"},
          {"F1-F10", "mnuEinstellenF"}}},
        {"mnuEinrichten0",
         {{"A1-A10", "mnuEinrichtenA"},
          {"B1-B10", "mnuEinrichtenB"},
          {"C1-C10", "mnuEinrichtenC"},
          {"D1-D10", "mnuEinrichtenD"},
          {"E1-E10", "mnuEinrichtenE"},
          {"F1-F10", "mnuEinrichtenF"}}},
        {"mnuBewegen0", {{"Bewegen", "mnuBewegen2"}}},
    };
    // For each menu, the number of actions is asserted first so the loop never indexes past the
    // end; then text and object name are compared in order.
    for (const auto& [menuName, items] : menus) {
        QMenu* menu = child<QMenu>(main, menuName);
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), qsizetype(items.size())) << menuName;
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(actions[qsizetype(i)]->text(), items[i].first);
            EXPECT_EQ(actions[qsizetype(i)]->objectName(), items[i].second);
        }
    }
}

TEST_F(StartupTest, MainWindowControlsAtTheirPlacesWithTheirLooks) {
    construct();
    // Each control of the main window is checked against MainWindow's own control table.
    expectMatchesTable(*windows().main, app::MainWindow::table());
}

TEST_F(StartupTest, EmptyDataFolderGivesEmptyFilesAndPositionOne) {
    start();
    ASSERT_TRUE(failures.empty()) << failures.front();
    // With no data files, start-up creates Gesamt.dat and each robot's Position1.dat, all of size
    // zero.
    EXPECT_EQ(fs::file_size(data("Gesamt.dat")), 0u);
    for (char l = 'A'; l <= 'F'; ++l)
        EXPECT_EQ(fs::file_size(data(std::string(1, l) + "/Position1.dat")), 0u) << l;
    EXPECT_EQ(state().app.AktuellePos, 1);
    // Sixty writes: ten axes for each of the six robots A to F.
    EXPECT_EQ(office.journalOf("int").size(), 60u);
}

// what names the case. arrange breaks the office or the folder tree before start(). named builds
// the text that the single failure message must contain.
struct StartupFailure {
    const char* what;
    std::function<void(link::MemoryOffice&, const std::string& root)> arrange;
    std::function<std::string(const std::string& root)> named;  // what the message must name
    friend void PrintTo(const StartupFailure& c, std::ostream* os) { *os << c.what; }
};

class StartupFailureTest : public GuiFixture,
                           public ::testing::WithParamInterface<StartupFailure> {};

TEST_P(StartupFailureTest, EndsWithAMessageBeforeAnyFileOrCell) {
    // Arranged after the fixture's set-up and before start(), so start-up meets the broken state.
    GetParam().arrange(office, root);
    start();
    ASSERT_EQ(failures.size(), 1u);
    const std::string named = GetParam().named(root);
    // Only containment is checked; on failure both the message and the expected part are printed.
    EXPECT_NE(failures[0].find(named), std::string::npos) << failures[0] << " / " << named;
    EXPECT_EQ(exits, std::vector<int>{1});
    // None of the cells received a write.
    EXPECT_TRUE(office.journalOf("int").empty());
    EXPECT_TRUE(files().empty());
    EXPECT_FALSE(windows().main->isVisible());
}

using Office = link::MemoryOffice;
using Root = const std::string&;

// Cases: one robot folder missing, the data folder missing, two robot folders missing, the
// spreadsheet application not running, its workbook missing, and no active document.
INSTANTIATE_TEST_SUITE_P(
    , StartupFailureTest,
    ::testing::Values(
        StartupFailure{"NoRobotFolder", [](Office&, Root r) { fs::remove(r + "/data/C"); },
                       [](Root r) { return "\"" + r + "/data/C\""; }},
        StartupFailure{"NoDataFolder", [](Office&, Root r) { fs::remove_all(r + "/data"); },
                       [](Root r) {
                           // Without data, the folder and all six robot folders are named together
                           // in one sentence.
                           return "Die Ordner \"" + r + "/data\", \"" + r + "/data/A\", \"" + r +
                                  "/data/B\", \"" + r + "/data/C\", \"" + r + "/data/D\", \"" + r +
                                  "/data/E\" und \"" + r + "/data/F\" wurden nicht gefunden.";
                       }},
        StartupFailure{"TwoRobotFolders",
                       [](Office&, Root r) {
                           // Only B and F go, so the message names exactly those two, joined by
                           // "und".
                           fs::remove(r + "/data/B");
                           fs::remove(r + "/data/F");
                       },
                       [](Root r) {
                           return "Die Ordner \"" + r + "/data/B\" und \"" + r +
                                  "/data/F\" wurden nicht gefunden.";
                       }},
        StartupFailure{"NoSpreadsheet", [](Office& o, Root) { o.sheetRunning = false; },
                       [](Root) { return link::notRunning("Excel.Application"); }},
        StartupFailure{"NoWorkbook", [](Office& o, Root) { o.workbooks.clear(); },
                       [](Root) { return link::noWorkbook("Schnittstelle.xls"); }},
        StartupFailure{"NoDocument", [](Office& o, Root) { o.hasDocument = false; },
                       [](Root) { return link::noActiveDocument(); }}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace kinemo::guitest
