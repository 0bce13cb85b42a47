/*
 * Tests the six teach windows A to F, one per robot, which are all built from TeachWindow::table()
 * on TeachFixture's four taught positions. The groups cover layout, loading and activation and the
 * ways out, axis jogging (a change writes the robot's ten cells and then reads them back),
 * position navigation steered by AxisSync and PosSync, the position commands, and clamping of
 * values a scroll bar cannot hold. Most checks compare the journal from a mark, the cells, the
 * files and the poses in memory against poseOf(robot, position).
 */
#include <QFontMetrics>

#include "ControlTableCheck.h"
#include "TeachFixture.h"
#include "teach/TeachWindow.h"

namespace kinemo::guitest {
namespace {

using Action = QAbstractSlider::SliderAction;

// ---------------------------------------------------------------------------------------------
// The window

class TeachLayoutTest : public TeachFixture {};

TEST_F(TeachLayoutTest, SixWindowsFromOneTable) {
    construct();
    for (int r = 1; r <= kRobotCount; ++r) {
        const std::string l(1, robotLetter(r));
        SCOPED_TRACE(l);
        ui::Window& w = windows().teach(r);
        expectMatchesTable(w, teach::TeachWindow::table());
        // For r = 3 this gives "FormEinrichtenC" and the title "Einrichten C1-C10 - Kinemo".
        EXPECT_EQ(w.objectName().toStdString(), "FormEinrichten" + l);
        EXPECT_EQ(w.windowTitle().toStdString(), "Einrichten " + l + "1-" + l + "10 - Kinemo");
        EXPECT_EQ(w.size(), QSize(832, 524));  // 12480 x 7860 twips until the first activation
    }
}

TEST_F(TeachLayoutTest, ButtonsLieOverTheNumbersWhichStayVisible) {
    construct();
    ui::Window& w = teach('A');
    // Qt paints later children over earlier siblings, so a lower index among the parent's children
    // means lower in the stack.
    auto stackIndex = [&](const char* name) {
        QWidget* c = child<QWidget>(w, name);
        return c->parentWidget()->children().indexOf(c);
    };
    const std::vector<std::pair<const char*, const char*>> underOver{
        {"lblAktuellePos", "cmdSpeichern"},
        {"Label4", "cmdEinrichten"},
        {"Label3", "cmdSpeichern"},
        {"Label3", "cmdEinrichten"},
        {"Label3", "HScroll2"}};
    // Each pair has to stack under before over and also really overlap; without overlap the order
    // would show nothing.
    for (const auto& [under, over] : underOver) {
        EXPECT_LT(stackIndex(under), stackIndex(over)) << over << " lies over " << under;
        EXPECT_TRUE(
            child<QWidget>(w, under)->geometry().intersects(child<QWidget>(w, over)->geometry()))
            << over << " overlaps " << under;
    }
    // What the buttons leave of the number labels holds a two-digit number beside the "/".
    auto* current = child<QLabel>(w, "lblAktuellePos");
    auto* total = child<QLabel>(w, "Label4");
    // The width two digits take in the label's font.
    const int twoDigits = QFontMetrics(current->font()).horizontalAdvance("88");
    // The current-position label must reach past cmdSpeichern's right edge by at least two digits,
    // and the total label must start that far left of cmdEinrichten.
    EXPECT_GE(current->geometry().right() - child<QWidget>(w, "cmdSpeichern")->geometry().right(),
              twoDigits);
    EXPECT_GE(child<QWidget>(w, "cmdEinrichten")->geometry().left() - total->geometry().left(),
              twoDigits);
    // Right alignment for the current number and left alignment for the total put both numbers
    // into those uncovered strips.
    EXPECT_TRUE(current->alignment() & Qt::AlignRight);
    EXPECT_TRUE(total->alignment() & Qt::AlignLeft);
}

// ---------------------------------------------------------------------------------------------
// Load, activation, the ways out

class TeachLifecycleTest : public TeachFixture {};

TEST_F(TeachLifecycleTest, OpensWithItsRobotsPoseLabelsRangesAndPosition) {
    // Robot C's axis 1 gets range 9000, small step 3 and large step 30, which appear as the bar's
    // maximum, singleStep and pageStep.
    setAxis(3, 1, 9000, 3, 30);
    writeSettings();
    ui::Window& w = open('C', 4, 2);
    EXPECT_EQ(bars(w), poseOf(3, 2));
    EXPECT_EQ(cells(3), poseOf(3, 2));
    EXPECT_EQ(valueLabels(w), texts(poseOf(3, 2)));
    EXPECT_EQ(text(w, "txtInfo(0)"), "Achse C1");
    EXPECT_EQ(text(w, "txtInfo(9)"), "Achse C10");
    EXPECT_EQ(axis(w, 1)->maximum(), 9000);
    EXPECT_EQ(axis(w, 1)->singleStep(), 3);
    EXPECT_EQ(axis(w, 1)->pageStep(), 30);
    EXPECT_EQ(text(w, "lblAktuellePos"), "2");
    EXPECT_EQ(text(w, "Label4"), "4");
    EXPECT_EQ(position(w)->maximum(), 4);
    EXPECT_EQ(position(w)->value(), 2);
    // Opening leaves both flags at 0.
    EXPECT_EQ(state().app.AxisSync, 0);
    EXPECT_EQ(state().app.PosSync, 0);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
}

struct LoadCase {
    char letter;
    int barsPosition;   // the position whose pose load puts on the bars
    bool topAfterLoad;  // on top from the load on (A to E), else from the activation (F)
    friend void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.letter; }
};
class TeachLoadTest : public TeachFixture, public ::testing::WithParamInterface<LoadCase> {};

// The totals file has moved on to 3 since start-up and the poses in memory are none of the
// files': window A's load reads both again, the others take the poses as they are.
// Windows A to E go on top as they load, window F only when it is activated.
TEST_P(TeachLoadTest, OnlyWindowAReadsTheFilesAsItLoadsAndFGoesOnTopAtActivation) {
    const LoadCase& c = GetParam();
    // Start-up reads 2 of 4, then the file moves on to 3. The poses in memory become position 9's,
    // which no file holds, so reloaded and kept poses can be told apart.
    writeTotals(4, 2);
    start();
    writeTotals(4, 3);
    for (int r = 1; r <= kRobotCount; ++r) state().robot(r).Pose = poseOf(r, 9);
    // 'C' gives 3.
    const int robot = c.letter - 'A' + 1;
    std::vector<Pose> loaded;
    bool onTopAfterLoad = false;
    // The samples are taken inside the dispatched call, right after show, so they see what the
    // load left before the activation that the check after the call sees.
    kinemo->manager().dispatch([&] {
        kinemo->manager().show(teach(c.letter));
        loaded.push_back(bars(teach(c.letter)));
        loaded.push_back(state().robot(2).Pose);
        onTopAfterLoad = teach(c.letter).windowFlags() & Qt::WindowStaysOnTopHint;
    });
    EXPECT_EQ(onTopAfterLoad, c.topAfterLoad);
    EXPECT_TRUE(teach(c.letter).windowFlags() & Qt::WindowStaysOnTopHint);
    // Case A shows position 3 from the files just read; B and F show the 9 poses kept in memory.
    EXPECT_EQ(loaded[0], poseOf(robot, c.barsPosition));
    // Robot 2's pose follows the same number, so window A's load reread every robot's pose and not
    // only its own.
    EXPECT_EQ(loaded[1], poseOf(2, c.barsPosition));
}

INSTANTIATE_TEST_SUITE_P(, TeachLoadTest,
                         ::testing::Values(LoadCase{'A', 3, true}, LoadCase{'B', 9, true},
                                           LoadCase{'F', 9, false}),
                         [](const auto& info) { return std::string(1, info.param.letter); });

TEST_F(TeachLifecycleTest, RobotButtonOpensTheOtherWindowInTheSameRectangle) {
    // Robot E's axis 1 is changed, so window E shows that it loads its own robot's settings.
    setAxis(5, 1, 9000, 3, 30);
    writeSettings();
    ui::Window& c = open('C');
    // The window is moved away from its start, so the position the other window takes can only
    // come from this one.
    c.move(200, 100);
    settle();
    const QSize size = c.size();
    click(c, "cmdDirektE");
    settle();
    ui::Window& e = teach('E');
    EXPECT_EQ(kinemo->manager().activeWindow(), &e);
    EXPECT_FALSE(c.isVisible());
    EXPECT_EQ(e.frameGeometry().topLeft(), QPoint(200, 100));
    EXPECT_EQ(e.size(), size);
    EXPECT_EQ(text(e, "txtInfo(0)"), "Achse E1");
    EXPECT_EQ(axis(e, 1)->maximum(), 9000);
    EXPECT_EQ(axis(e, 1)->pageStep(), 30);
    EXPECT_EQ(bars(e), poseOf(5, 2));
}

TEST_F(TeachLifecycleTest, ActivationReturnsToTheSavedPositionNumber) {
    ui::Window& w = open('C', 4, 2);
    // Stepping moved every robot's cells to position 4, as the next check confirms.
    position(w)->setValue(4);  // stepped there, not saved
    ASSERT_EQ(state().app.AktuellePos, 4);
    ASSERT_EQ(cells(1), poseOf(1, 4));
    const std::size_t mark = office.journal.size();
    // Cleared so that only the activation caused by the click is recorded.
    activations.clear();

    click(w, "cmdDirektC");  // its own button: hidden and shown again
    settle();

    EXPECT_EQ(activations, std::vector<std::string>{"FormEinrichtenC"});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(state().app.AktuellePos, 2);
    EXPECT_EQ(text(w, "lblAktuellePos"), "2");
    EXPECT_EQ(position(w)->value(), 2);
    // The activation reread the poses of position 2 into memory.
    for (int r = 1; r <= kRobotCount; ++r) EXPECT_EQ(state().robot(r).Pose, poseOf(r, 2));
    // The bars and the cells keep what they showed.
    EXPECT_EQ(bars(w), poseOf(3, 4));
    // There is no cell traffic at all, which is why the bars and the cells still show position 4.
    EXPECT_EQ(since(mark), std::vector<std::string>{});
}

TEST_F(TeachLifecycleTest, OkWritesSettingsAndTotalsButNoPose) {
    ui::Window& w = open('C', 4, 2);
    position(w)->setValue(3);
    axis(w, 1)->setValue(5);  // jogged, not stored
    state().robot(6).Settings[10].ScrGrs = 99;
    click(w, "cmdSchliessen");
    settle();
    EXPECT_EQ(kinemo->manager().activeWindow(), windows().main);
    EXPECT_FALSE(w.isVisible());
    // The stepped position 3 is written to the totals file.
    EXPECT_EQ(totals(), (std::vector<std::int16_t>{4, 3}));
    // A fresh State with only DocPath set makes the settings reader take robot 6's value from the
    // file and not from memory.
    State fromFile;
    fromFile.app.DocPath = root;
    store::ModEinlesenEinstellung1(fromFile);
    EXPECT_EQ(fromFile.robot(6).Settings[10].ScrGrs, 99);
    // Position 3's file still holds its taught pose; the jog to 5 on axis 1 was not stored.
    EXPECT_EQ(stored(3, 3), poseOf(3, 3));
    EXPECT_EQ(bars(w)[1], 5);
}

TEST_F(TeachLifecycleTest, BewegenOpensTheMotionWindowAndReadsAfterShowingIt) {
    ui::Window& w = open('D', 4, 2);
    // Robot D's position 2 file changes after the window opened, so only a read made at or after
    // the motion window's showing can see position 8's pose.
    writePosition(4, 2, poseOf(4, 8));
    click(w, "cmdBewegen");
    settle();
    EXPECT_EQ(kinemo->manager().activeWindow(), windows().motion);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(atActivation.at("formBewegen2").robot(4).Pose, poseOf(4, 8));
}

// ---------------------------------------------------------------------------------------------
// Axis jogging

class TeachJogTest : public TeachFixture {};

TEST_F(TeachJogTest, ChangeWritesAllTenCellsThenReadsThemIntoTheLabels) {
    ui::Window& w = open('C');
    const std::size_t mark = office.journal.size();
    // Jogging axis 3 to 77 writes all ten cells with the new pose and then reads all ten back.
    axis(w, 3)->setValue(77);
    const Pose expected = with(poseOf(3, 2), 3, 77);
    EXPECT_EQ(since(mark), jogLines(3, expected));
    EXPECT_EQ(valueLabels(w), texts(expected));
    // Jogging leaves the pose in memory and the files alone.
    EXPECT_EQ(state().robot(3).Pose, poseOf(3, 2));
    EXPECT_EQ(stored(3, 2), poseOf(3, 2));
}

TEST_F(TeachJogTest, ArrowAndTroughMoveByTheirStepsAndStopAtTheRange) {
    setAxis(3, 3, 3030, 1, 10);
    writeSettings();
    ui::Window& w = open('C');  // axis 3 stands at 3023
    // Range 3030, steps 1 and 10, from 3023: +1 gives 3024, +10 is cut to 3030, +1 stays at 3030,
    // -10 gives 3020, -1 gives 3019.
    const std::vector<std::pair<Action, int>> clicks{{Action::SliderSingleStepAdd, 3024},
                                                     {Action::SliderPageStepAdd, 3030},
                                                     {Action::SliderSingleStepAdd, 3030},
                                                     {Action::SliderPageStepSub, 3020},
                                                     {Action::SliderSingleStepSub, 3019}};
    for (const auto& [action, value] : clicks) {
        axis(w, 3)->triggerAction(action);
        EXPECT_EQ(cells(3)[3], value);
        EXPECT_EQ(text(w, "Label2(2)").toInt(), value);
    }
}

TEST_F(TeachJogTest, DuringADragTheLabelsLagOneEventBehind) {
    ui::Window& w = open('C');
    QScrollBar* bar = axis(w, 3);
    const std::size_t mark = office.journal.size();
    // With the slider down, position changes behave as a drag.
    bar->setSliderDown(true);
    Pose shown = poseOf(3, 2);
    for (int v : {100, 200, 300}) {
        const std::size_t before = office.journal.size();
        bar->setSliderPosition(v);
        const Pose now = with(poseOf(3, 2), 3, std::int16_t(v));
        // During a drag each event reads the cells first and writes afterwards, so the labels take
        // the values from before that write.
        EXPECT_EQ(since(before), jogLines(3, now, /*readFirst=*/true));
        EXPECT_EQ(cells(3), now);
        EXPECT_EQ(valueLabels(w), texts(shown)) << "one event behind at " << v;
        shown = now;
    }
    // The release brings the labels to the last dragged value.
    bar->setSliderDown(false);
    EXPECT_EQ(valueLabels(w), texts(shown));
    // Three drag events of twenty lines each, plus twenty more at the release.
    EXPECT_EQ(since(mark).size(), 4u * 20u);
    // Only robot C's cells were touched.
    for (const std::string& line : since(mark)) EXPECT_EQ(line.substr(line.find(' ') + 1, 1), "C");
}

TEST_F(TeachJogTest, AFailingCellEndsTheProgramNamingIt) {
    ui::Window& w = open('C');
    // gone makes the office fail, so the next cell write fails.
    office.gone = true;
    axis(w, 1)->setValue(5);
    ASSERT_EQ(failures.size(), 1u);
    // The message names the cell that failed, C1 for robot C's axis 1.
    EXPECT_NE(failures[0].find("C1"), std::string::npos) << failures[0];
    EXPECT_EQ(exits, std::vector<int>{1});
}

// ---------------------------------------------------------------------------------------------
// Position navigation

struct FlagCase {
    std::int16_t axisSync, posSync;
    bool reloads;  // the poses in memory are read again
    bool shows;    // robot R's bars and the other robots' cells show the poses
    std::int16_t axisSyncAfter;
    friend void PrintTo(const FlagCase& c, std::ostream* os) {
        *os << "AxisSync " << c.axisSync << " PosSync " << c.posSync;
    }
};
class TeachFlagTest : public TeachFixture, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(TeachFlagTest, PositionChangeDoesWhatTheFlagsLeaveToDo) {
    const FlagCase& c = GetParam();
    ui::Window& w = open('C', 4, 2);
    // Poses of position 9 in memory tell a reload (3) apart from poses kept as they were (9).
    for (int r = 1; r <= kRobotCount; ++r) state().robot(r).Pose = poseOf(r, 9);
    const auto cellsBefore = office.cells;
    const std::size_t mark = office.journal.size();
    state().app.AxisSync = c.axisSync;
    state().app.PosSync = c.posSync;

    position(w)->setValue(3);

    EXPECT_EQ(state().app.AktuellePos, 3);
    EXPECT_EQ(text(w, "lblAktuellePos"), "3");
    // A reload gives position 3's poses; otherwise the 9 poses already set stay in memory.
    const int posesOf = c.reloads ? 3 : 9;
    for (int r = 1; r <= kRobotCount; ++r) EXPECT_EQ(state().robot(r).Pose, poseOf(r, posesOf));
    const auto ops = since(mark);
    if (c.shows) {
        EXPECT_EQ(bars(w), poseOf(3, posesOf));
        EXPECT_EQ(valueLabels(w), texts(poseOf(3, posesOf)));
        for (int r = 1; r <= kRobotCount; ++r) EXPECT_EQ(cells(r), poseOf(r, posesOf));
        // All ten axes move: ten jogs of ten writes and ten reads, the other robots' fifty
        // cells, the labels' ten reads. The first jog writes the mixed pose: axis 1 new, the
        // others still old.
        EXPECT_EQ(count(ops, "int"), 150u);
        // 110 reads are ten jogs of ten reads plus the ten reads for the labels.
        EXPECT_EQ(count(ops, "read"), 110u);
        // The first twenty lines form the first jog, that of axis 1.
        const std::vector<std::string> first(ops.begin(), ops.begin() + 20);
        EXPECT_EQ(first, jogLines(3, with(poseOf(3, 2), 1, poseOf(3, posesOf)[1])));
    } else {
        EXPECT_EQ(bars(w), poseOf(3, 2));
        EXPECT_EQ(ops, std::vector<std::string>{});
        EXPECT_EQ(office.cells, cellsBefore);
    }
    EXPECT_EQ(state().app.AxisSync, c.axisSyncAfter);
    EXPECT_EQ(state().app.PosSync, c.posSync);
}

// PosSync 1 alone reloads but shows nothing. AxisSync 1 alone shows the kept 9 poses and is reset
// to 0. Both at 1 do nothing and AxisSync stays 1.
INSTANTIATE_TEST_SUITE_P(, TeachFlagTest,
                         ::testing::Values(FlagCase{0, 0, true, true, 0},
                                           FlagCase{0, 1, true, false, 0},
                                           FlagCase{1, 0, false, true, 0},
                                           FlagCase{1, 1, false, false, 1}),
                         [](const auto& info) {
                             // For example "AxisSync1PosSync0".
                             return "AxisSync" + std::to_string(info.param.axisSync) + "PosSync" +
                                    std::to_string(info.param.posSync);
                         });

TEST_F(TeachFlagTest, DraggingThePositionMovesOnlyRobotRUntilTheRelease) {
    ui::Window& w = open('C', 4, 1);
    QScrollBar* bar = position(w);
    // While the position bar is dragged, only robot C follows, both on the bars and in its cells.
    bar->setSliderDown(true);
    for (int p : {2, 4}) {
        bar->setSliderPosition(p);
        EXPECT_EQ(state().app.AktuellePos, p);
        EXPECT_EQ(bars(w), poseOf(3, p));
        EXPECT_EQ(cells(3), poseOf(3, p));
        EXPECT_EQ(cells(1), poseOf(1, 1)) << "the others wait at " << p;
    }
    bar->setSliderDown(false);
    // At the release the other robots' cells catch up to position 4 as well.
    for (int r = 1; r <= kRobotCount; ++r) EXPECT_EQ(cells(r), poseOf(r, 4));
    EXPECT_EQ(valueLabels(w), texts(poseOf(3, 4)));
}

// ---------------------------------------------------------------------------------------------
// Position commands

struct EinrichtenCase {
    char letter;
    int pos, total;
    friend void PrintTo(const EinrichtenCase& c, std::ostream* os) {
        *os << c.letter << " at " << c.pos << " of " << c.total;
    }
};
class TeachEinrichtenTest : public TeachFixture,
                            public ::testing::WithParamInterface<EinrichtenCase> {};

TEST_P(TeachEinrichtenTest, StoresAdvancesAndInWindowsBToEMovesTheOthers) {
    const EinrichtenCase& c = GetParam();
    const int r = c.letter - 'A' + 1;
    // C at 3 of 4 gives next 4 and total 4. A at 4 of 4 gives next 5 and total 5, because the
    // total grows only when appending.
    const int next = c.pos + 1, total = std::max(c.total, next);
    const bool last = c.pos == c.total;
    const bool bToE = r >= 2 && r <= 5;
    ui::Window& w = open(c.letter, std::int16_t(c.total), std::int16_t(c.pos));
    // Axis 2 is jogged to 555 so that the stored pose differs from the taught one.
    axis(w, 2)->setValue(555);
    const Pose jogged = with(poseOf(r, c.pos), 2, 555);

    click(w, "cmdEinrichten");

    EXPECT_TRUE(failures.empty() && inputErrors.empty());
    EXPECT_EQ(stored(r, c.pos), jogged);
    EXPECT_EQ(totals(), (std::vector<std::int16_t>{std::int16_t(total), std::int16_t(next)}));
    EXPECT_EQ(state().app.AktuellePos, next);
    EXPECT_EQ(state().app.PosGesamt, total);
    EXPECT_EQ(text(w, "lblAktuellePos").toInt(), next);
    EXPECT_EQ(text(w, "Label4").toInt(), total);
    EXPECT_EQ(position(w)->maximum(), total);
    EXPECT_EQ(position(w)->value(), next);
    EXPECT_EQ(bars(w), jogged);
    EXPECT_EQ(cells(r), jogged);
    // The new number's file: when appending, the same pose in B to E, and in A and F none
    // (read then, and so created empty: the pose in memory keeps what the bars showed). A
    // position that exists already keeps its taught pose in every window.
    if (last && bToE)
        EXPECT_EQ(stored(r, next), jogged);
    else if (last)
        EXPECT_EQ(fs::file_size(data(std::string(1, c.letter) + "/Position5.dat")), 0u);
    else
        EXPECT_EQ(stored(r, next), poseOf(r, next));
    // When appending, memory keeps the jogged pose; otherwise it holds the next position's taught
    // pose.
    EXPECT_EQ(state().robot(r).Pose, last ? jogged : poseOf(r, next));
    for (int x = 1; x <= kRobotCount; ++x) {
        if (x == r) continue;
        // The other robots reload the next position if it exists, and otherwise the current one;
        // only windows B to E move their cells.
        const Pose reloaded = last ? poseOf(x, c.pos) : poseOf(x, next);
        EXPECT_EQ(state().robot(x).Pose, reloaded) << x;
        EXPECT_EQ(cells(x), bToE ? reloaded : poseOf(x, c.pos)) << x;
    }
    EXPECT_EQ(state().app.PosSync, 0);
    EXPECT_EQ(state().app.AxisSync, 0);
}

// The cases cover appending and moving within the motion, windows A and F against B to E, and the
// first position.
INSTANTIATE_TEST_SUITE_P(, TeachEinrichtenTest,
                         ::testing::Values(EinrichtenCase{'A', 4, 4}, EinrichtenCase{'B', 4, 4},
                                           EinrichtenCase{'A', 2, 4}, EinrichtenCase{'B', 2, 4},
                                           EinrichtenCase{'F', 2, 4}, EinrichtenCase{'E', 4, 4},
                                           EinrichtenCase{'C', 3, 4}, EinrichtenCase{'D', 1, 4}),
                         [](const auto& info) {
                             return std::string(1, info.param.letter) + "At" +
                                    std::to_string(info.param.pos) + "Of" +
                                    std::to_string(info.param.total);
                         });

class TeachCommandTest : public TeachFixture {};

TEST_F(TeachCommandTest, SpeichernRewritesOnlyItsRobotsFile) {
    ui::Window& w = open('C', 4, 3);
    axis(w, 10)->setValue(10);
    const auto before = files();
    const auto cellsBefore = office.cells;
    click(w, "cmdSpeichern");
    EXPECT_EQ(stored(3, 3), with(poseOf(3, 3), 10, 10));
    // Every file except C/Position3.dat has to stay as it was.
    auto after = files();
    after.erase(data("C/Position3.dat"));
    auto expected = before;
    expected.erase(data("C/Position3.dat"));
    EXPECT_EQ(after, expected);
    EXPECT_EQ(office.cells, cellsBefore);
    EXPECT_EQ(state().app.AktuellePos, 3);
}

TEST_F(TeachCommandTest, KopierenThenOneStepThenSpeichernStoresTheCopyThere) {
    ui::Window& w = open('D', 4, 2);
    axis(w, 1)->setValue(444);
    const Pose copied = with(poseOf(4, 2), 1, 444);
    click(w, "cmdKopieren");
    // The copy goes to robot D's own copy file, with AxisSync 1 and CopyMode 0.
    EXPECT_EQ(stored(4, "PositionCopyD.dat"), copied);
    EXPECT_EQ(state().app.AxisSync, 1);
    EXPECT_EQ(state().app.CopyMode, 0);

    position(w)->triggerAction(Action::SliderSingleStepAdd);
    EXPECT_EQ(state().app.AktuellePos, 3);
    EXPECT_EQ(bars(w), copied);
    EXPECT_EQ(cells(4), copied);
    // The step moves only robot D, which shows the copy, while the other cells stay at position 2;
    // AxisSync is used up and returns to 0.
    for (int x : {1, 2, 3, 5, 6}) EXPECT_EQ(cells(x), poseOf(x, 2)) << x;
    EXPECT_EQ(state().app.AxisSync, 0);

    click(w, "cmdSpeichern");
    EXPECT_EQ(stored(4, 3), copied);
    // Speichern leaves the totals file at 2 of 4.
    EXPECT_EQ(totals(), (std::vector<std::int16_t>{4, 2}));

    // The step after that reloads again.
    position(w)->triggerAction(Action::SliderSingleStepAdd);
    EXPECT_EQ(bars(w), poseOf(4, 4));
}

TEST_F(TeachCommandTest, KopierenMoveToFiveThenEinfuegenShowsAndStoresTheCopy) {
    // A fifth position file, so the motion runs to 5.
    writePosition(5);
    ui::Window& w = open('B', 5, 2);
    axis(w, 4)->setValue(4444);
    const Pose copied = with(poseOf(2, 2), 4, 4444);
    click(w, "cmdKopieren");
    position(w)->setValue(5);
    axis(w, 4)->setValue(1);  // jogged away from the copy before pasting
    axis(w, 7)->setValue(1);

    click(w, "cmdEinfügen");

    EXPECT_EQ(bars(w), copied);
    EXPECT_EQ(cells(2), copied);
    EXPECT_EQ(valueLabels(w), texts(copied));
    EXPECT_EQ(stored(2, 5), copied);
    EXPECT_EQ(state().app.AxisSync, 0);
    EXPECT_EQ(state().app.CopyMode, 0);
    // Every robot has its own copy file: D's window pastes D's.
    writeFile("D/PositionCopyD.dat", {7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
    click(w, "cmdDirektD");
    settle();
    click(teach('D'), "cmdEinfügen");
    EXPECT_EQ(bars(teach('D')), (Pose{7, 7, 7, 7, 7, 7, 7, 7, 7, 7}));
    // Robot B's copy file is unchanged after D's paste.
    EXPECT_EQ(stored(2, "PositionCopyB.dat"), copied);
}

TEST_F(TeachCommandTest, EinrichtenRightAfterKopierenKeepsTheCopyForTheNextStep) {
    ui::Window& w = open('B', 4, 2);
    axis(w, 1)->setValue(777);
    const Pose jogged = with(poseOf(2, 2), 1, 777);
    click(w, "cmdKopieren");
    click(w, "cmdEinrichten");

    // The position handler of step 8 did not reload; step 9 did, and AxisSync stays 1. In
    // the middle position 3 keeps robot B's taught pose, and memory holds it.
    EXPECT_EQ(state().app.AxisSync, 1);
    // The pose at position 3 comes from the file, not from the jogged bars.
    EXPECT_EQ(stored(2, 3), poseOf(2, 3));
    EXPECT_EQ(state().robot(2).Pose, poseOf(2, 3));
    EXPECT_EQ(bars(w), jogged);
    for (int x : {1, 3, 4, 5, 6}) {
        EXPECT_EQ(state().robot(x).Pose, poseOf(x, 3)) << x;
        EXPECT_EQ(cells(x), poseOf(x, 3)) << x;
    }
    // So the next step does not reload either: position 4 shows the poses held.
    position(w)->triggerAction(Action::SliderSingleStepAdd);
    EXPECT_EQ(state().app.AktuellePos, 4);
    EXPECT_EQ(bars(w), poseOf(2, 3));
    for (int x : {1, 3, 4, 5, 6}) EXPECT_EQ(cells(x), poseOf(x, 3)) << x;
    EXPECT_EQ(state().app.AxisSync, 0);
}

TEST_F(TeachCommandTest, EinrichtenAtTheHighestNumberIsRefusedWritingNothing) {
    // 32767 is the largest std::int16_t, so no next number can be stored.
    ui::Window& w = open('B', 32767, 32767);
    axis(w, 1)->setValue(5);
    const auto before = files();
    const std::size_t mark = office.journal.size();
    click(w, "cmdEinrichten");
    ASSERT_EQ(inputErrors.size(), 1u);
    // The refusal is an input error that names 32767, not a failure: nothing is written and the
    // program does not exit.
    EXPECT_NE(inputErrors[0].find("32767"), std::string::npos) << inputErrors[0];
    EXPECT_EQ(files(), before);
    EXPECT_EQ(since(mark), std::vector<std::string>{});
    EXPECT_EQ(state().app.AktuellePos, 32767);
    EXPECT_TRUE(exits.empty());
}

// ---------------------------------------------------------------------------------------------
// What a scroll bar cannot take

class TeachRangeTest : public TeachFixture {};

TEST_F(TeachRangeTest, SettingsAndPosesOutOfRangeAreClamped) {
    // A negative range gives a bar maximum of 0, and steps of 0 or below become 1.
    setAxis(4, 1, -5, 0, -3);   // no range, no steps
    // Robot D's position 2 pose holds 4022 on axis 2, which this range cuts to 720.
    setAxis(4, 2, 720, 1, 10);  // the pose's 4022 lies above
    writeSettings();
    writePosition(4, 2, with(poseOf(4, 2), 3, -7));  // below 0
    // Pasting this copy cuts axis 1's 1 to 0 (range 0) and axis 2's 30000 to 720.
    writeFile("D/PositionCopyD.dat", {1, 30000, 3, 4, 5, 6, 7, 8, 9, 10});
    ui::Window& w = open('D', 4, 2);

    EXPECT_EQ(axis(w, 1)->maximum(), 0);
    EXPECT_EQ(axis(w, 1)->singleStep(), 1);
    EXPECT_EQ(axis(w, 1)->pageStep(), 1);
    Pose clamped = with(with(with(poseOf(4, 2), 1, 0), 2, 720), 3, 0);
    EXPECT_EQ(bars(w), clamped);
    EXPECT_EQ(cells(4), clamped);
    // The settings themselves stay as stored.
    EXPECT_EQ(state().robot(4).Settings[1], (AxisSettings{-5, 0, -3}));
    click(w, "cmdSpeichern");
    // Speichern stores the clamped values that the bars show.
    EXPECT_EQ(stored(4, 2), clamped);

    click(w, "cmdEinfügen");
    const Pose pasted{0, 720, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(bars(w), pasted);
    EXPECT_EQ(cells(4), pasted);
    EXPECT_EQ(stored(4, 2), pasted);
}

struct PositionRangeCase {
    std::int16_t total, pos;
    int maximum, value;
    friend void PrintTo(const PositionRangeCase& c, std::ostream* os) {
        *os << c.pos << " of " << c.total;
    }
};
class TeachPositionRangeTest : public TeachFixture,
                               public ::testing::WithParamInterface<PositionRangeCase> {};

TEST_P(TeachPositionRangeTest, ThePositionBarTakesTheNearestNumberItCanHold) {
    const PositionRangeCase& c = GetParam();
    ui::Window& w = open('E', c.total, c.pos);
    EXPECT_EQ(position(w)->minimum(), 1);
    EXPECT_EQ(position(w)->maximum(), c.maximum);
    EXPECT_EQ(position(w)->value(), c.value);
    EXPECT_EQ(state().app.AktuellePos, c.value);
    EXPECT_EQ(text(w, "lblAktuellePos").toInt(), c.value);
    EXPECT_EQ(state().app.PosGesamt, c.total);
}

// 9 of 4 becomes 4, -3 becomes 1, a total of 0 still gives the bar a maximum of 1, and PosGesamt
// keeps the file's total unchanged.
INSTANTIATE_TEST_SUITE_P(, TeachPositionRangeTest,
                         ::testing::Values(PositionRangeCase{4, 9, 4, 4},
                                           PositionRangeCase{4, -3, 4, 1},
                                           PositionRangeCase{0, 0, 1, 1},
                                           PositionRangeCase{0, 2, 1, 1},
                                           PositionRangeCase{4, 4, 4, 4}));

}  // namespace
}  // namespace kinemo::guitest

namespace kinemo::guitest {
namespace {

// The bar stands at 4 of 4 when the totals file changes under it: the number the file holds is
// what the window shows after the next activation, as far as the bar can hold it; also when the
// bar does not move (9 of 4) or the new maximum moves it elsewhere first (1 of 2). The poses in
// memory are that number's, also when another window loaded another number's meanwhile (via).
struct ReturnCase {
    std::int16_t fileTotal, filePos;
    int shown;
    // When set, window D is shown at this number before the file changes and window E returns.
    std::int16_t via = 0;  // the number window D was shown at in between; 0: none
    friend void PrintTo(const ReturnCase& c, std::ostream* os) {
        *os << c.filePos << " of " << c.fileTotal;
        if (c.via) *os << " via D at " << c.via;
    }
};
class TeachReturnTest : public TeachFixture, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(TeachReturnTest, ActivationShowsTheFilesNumber) {
    const ReturnCase& c = GetParam();
    // Window E opens at 4 of 4, the top of its bar.
    ui::Window& w = open('E', 4, 4);
    if (c.via) {
        writeTotals(4, c.via);
        click(w, "cmdDirektD");
        settle();
        // Window D's load read position via's poses into memory, which E's activation has to
        // replace.
        ASSERT_EQ(state().robot(1).Pose, poseOf(1, c.via));
        writeTotals(c.fileTotal, c.filePos);
        click(teach('D'), "cmdDirektE");
    } else {
        writeTotals(c.fileTotal, c.filePos);
        click(w, "cmdDirektE");
    }
    settle();
    EXPECT_EQ(position(w)->value(), c.shown);
    EXPECT_EQ(state().app.AktuellePos, c.shown);
    EXPECT_EQ(text(w, "lblAktuellePos").toInt(), c.shown);
    for (int r = 1; r <= kRobotCount; ++r) EXPECT_EQ(state().robot(r).Pose, poseOf(r, c.shown));
}

// 9 of 4 shows 4; 1 of 2 shows 1 after the maximum shrinks; 3 of 4 shows 3; and 9 of 4 by way of D
// at 3 still shows 4 with position 4's poses.
INSTANTIATE_TEST_SUITE_P(, TeachReturnTest,
                         ::testing::Values(ReturnCase{4, 9, 4}, ReturnCase{2, 1, 1},
                                           ReturnCase{4, 3, 3}, ReturnCase{4, 9, 4, 3}));

}  // namespace
}  // namespace kinemo::guitest
