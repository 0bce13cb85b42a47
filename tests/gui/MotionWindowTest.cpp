/*
 * Tests the motion window: its controls, the segment it proposes, the two bars that set the step
 * factor and the time per step, the refresh, Einrichten and Start buttons, and playback. open()
 * writes the totals file, starts the program, opens the window from its menu and marks the journal
 * length, so journalSinceOpen() yields only the cell writes made after opening.
 * PlaybackFromStartTest adds recorders for paints of the position label, for sleeps, and for
 * whether a queued call has run. These let the tests check the playback's order against the event
 * loop.
 */
#include <QCoreApplication>
#include <QEvent>

#include "ControlTableCheck.h"
#include "GuiFixture.h"
#include "motionwindow/MotionWindow.h"

namespace kinemo::guitest {
namespace {

class MotionWindowTest : public GuiFixture {
protected:
    // Starts with the totals file given and opens the motion window from the menu.
    void open(std::int16_t posGesamt, std::int16_t aktuellePos) {
        // Written before start() so that the window's load finds these two numbers.
        writeTotals(posGesamt, aktuellePos);
        start();
        // The message is built only when the assertion fails, that is when failures holds at least
        // one entry.
        ASSERT_TRUE(failures.empty()) << failures.front();
        triggerMenu("mnuBewegen2");
        settle();
        ASSERT_EQ(kinemo->manager().activeWindow(), windows().motion);
        // Everything the journal holds up to here belongs to start-up and opening, not to the
        // test's own actions.
        journalAtOpen = office.journal.size();
    }
    ui::Window& motion() { return *windows().motion; }
    QString text(const char* name) {
        // A line edit of that name is looked for first; otherwise the name must belong to a label.
        if (auto* box = motion().findChild<QLineEdit*>(name)) return box->text();
        return child<QLabel>(motion(), name)->text();
    }
    void setText(const char* name, const QString& value) {
        child<QLineEdit>(motion(), name)->setText(value);
    }
    QScrollBar* bar(const char* name) { return child<QScrollBar>(motion(), name); }
    std::vector<std::string> journalSinceOpen() const {
        return {office.journal.begin() + std::ptrdiff_t(journalAtOpen), office.journal.end()};
    }

    std::size_t journalAtOpen = 0;
};

TEST_F(MotionWindowTest, ControlsAtTheirPlacesWithTheirLooks) {
    construct();
    expectMatchesTable(motion(), motionwindow::MotionWindow::table());
}

TEST_F(MotionWindowTest, FirstOpeningProposesTheSegmentToPositionOne) {
    // A totals file that holds 0 as the current position gives 1.
    open(0, 0);
    EXPECT_EQ(text("txtStart"), "0");
    EXPECT_EQ(text("txtZiel"), "1");
    EXPECT_EQ(text("lblAktuellePos(0)"), "1");
    EXPECT_EQ(text("lblPosGesamt(1)"), "0");
    // Neither bar has been moved, so these are the values the window starts with.
    EXPECT_EQ(state().app.StepFactor, 4.0);
    EXPECT_EQ(state().app.ZeitProSchritt, 500);
}

TEST_F(MotionWindowTest, ScrollBarsSetTheSettingsAndTheirReadOuts) {
    open(3, 1);
    struct Case {
        const char* bar;
        int value;
        QLocale locale;
        const char* shown;
        double stepFactor;
        int zeit;
    };
    // The cases run in order on one window, so each keeps what the one before set. The first bar's
    // read-out is one fifth of its value (1 gives 0.2, 39 gives 7.8), formatted in the default
    // locale, hence "7,8" in German. The time bar shows its value in Text2, sets ZeitProSchritt
    // and leaves the step factor at 7.8.
    const std::vector<Case> cases{
        {"scrZwischnenschritte", 1, QLocale::c(), "0.2", 0.2, 500},
        {"scrZwischnenschritte", 40, QLocale::c(), "8", 8, 500},
        {"scrZwischnenschritte", 39, QLocale(QLocale::German), "7,8", 7.8, 500},
        {"scrZeitProSchritt", 1500, QLocale::c(), "1500", 7.8, 1500},
        {"scrZeitProSchritt", 300, QLocale::c(), "300", 7.8, 300},
    };
    for (const Case& c : cases) {
        // The read-outs are formatted with whatever locale is made the default here.
        QLocale::setDefault(c.locale);
        bar(c.bar)->setValue(c.value);
        const char* readOut = std::string(c.bar) == "scrZeitProSchritt" ? "Text2" : "Text1";
        EXPECT_EQ(text(readOut), c.shown) << c.bar << " " << c.value;
        EXPECT_DOUBLE_EQ(state().app.StepFactor, c.stepFactor) << c.bar << " " << c.value;
        EXPECT_EQ(state().app.ZeitProSchritt, c.zeit) << c.bar << " " << c.value;
    }
}

TEST_F(MotionWindowTest, LoadsOnceAndProposesAnewOnEveryActivation) {
    open(6, 2);
    bar("scrZwischnenschritte")->setValue(10);
    click(motion(), "cmdOK");
    settle();
    EXPECT_FALSE(motion().isVisible());
    EXPECT_EQ(kinemo->manager().activeWindow(), windows().main);

    writeTotals(6, 5);
    triggerMenu("mnuBewegen2");
    settle();
    // No second load: the totals file is not read again and the bars keep the user's values.
    EXPECT_EQ(text("txtStart"), "1");
    // The proposal 1 to 2 follows from position 2, read at the first load, not from the 5 just
    // written. The step factor 2.0 is one fifth of the 10 set on the bar before closing.
    EXPECT_EQ(text("txtZiel"), "2");
    EXPECT_EQ(state().app.StepFactor, 2.0);
}

TEST_F(MotionWindowTest, AktualisierenPutsTheStartPositionIntoTheCells) {
    writePosition(3);
    open(5, 1);
    setText("txtStart", "3");
    click(motion(), "cmdAktualisieren");
    EXPECT_TRUE(inputErrors.empty());
    // The refresh writes exactly the cells that intLinesOf(3) lists for position 3, whose data
    // writePosition(3) put in place before opening.
    EXPECT_EQ(journalSinceOpen(), intLinesOf(3));
    EXPECT_EQ(state().app.AktuellePos, 3);
    EXPECT_EQ(text("lblAktuellePos(0)"), "3");
}

TEST_F(MotionWindowTest, TextThatIsNoPositionIsRefusedAndNothingHappens) {
    open(5, 2);
    struct Case {
        const char* button;
        const char* box;
        const char* boxName;
        QString text;
    };
    // Each text is something other than a whole number in the short range: letters, a fraction,
    // nothing, or 40000 and -40000, which lie beyond it.
    const std::vector<Case> cases{
        {"cmdAktualisieren", "txtStart", "Startposition", "abc"},
        {"cmdAktualisieren", "txtStart", "Startposition", "2.5"},
        {"cmdAktualisieren", "txtStart", "Startposition", ""},
        {"cmdAktualisieren", "txtStart", "Startposition", "40000"},
        {"Start", "txtStart", "Startposition", "x1"},
        {"Start", "txtZiel", "Zielposition", "-40000"},
    };
    const auto before = files();
    for (const Case& c : cases) {
        inputErrors.clear();
        // Both boxes are reset to valid numbers first, so only the box under test holds bad text.
        setText("txtStart", "1");
        setText("txtZiel", "2");
        setText(c.box, c.text);
        click(motion(), c.button);
        // Exactly one error per click, naming the box and quoting its text.
        ASSERT_EQ(inputErrors.size(), 1u) << c.button << " " << c.text.toStdString();
        EXPECT_NE(inputErrors[0].find(c.boxName), std::string::npos) << inputErrors[0];
        EXPECT_NE(inputErrors[0].find('"' + c.text.toStdString() + '"'), std::string::npos)
            << inputErrors[0];
    }
    // No refused click wrote a cell, changed a file, moved the current position from 2 or ended
    // the program.
    EXPECT_EQ(journalSinceOpen(), std::vector<std::string>{});
    EXPECT_EQ(files(), before);
    EXPECT_EQ(state().app.AktuellePos, 2);
    EXPECT_TRUE(exits.empty());
}

TEST_F(MotionWindowTest, CellFailureInAHandlerEndsTheProgram) {
    open(5, 2);
    // With office.gone set, the refresh's first cell write is expected to fail: one failure naming
    // A1 and an exit with code 1.
    office.gone = true;
    click(motion(), "cmdAktualisieren");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("A1"), std::string::npos) << failures[0];
    EXPECT_EQ(exits, std::vector<int>{1});
}

TEST_F(MotionWindowTest, EinrichtenOpensTeachWindowAAndReadsBeforeItsActivation) {
    writePosition(4);
    open(5, 2);
    // The totals file is rewritten after opening, so a reread shows the current position 4 while
    // the window still holds 2 from its load.
    writeTotals(5, 4);
    setText("txtStart", "4");
    click(motion(), "cmdAktualisieren");
    click(motion(), "cmdEinrichten");
    settle();
    EXPECT_EQ(kinemo->manager().activeWindow(), &teach('A'));
    EXPECT_TRUE(motion().isVisible());
    const State& seen = atActivation.at("FormEinrichtenA");
    // Teach window A's activation already sees position 4's pose, written before opening, and
    // current position 4, so both were read before it was activated.
    EXPECT_EQ(seen.robot(6).Pose, poseOf(6, 4));
    EXPECT_EQ(seen.app.AktuellePos, 4);
}

// Playback driven from the Start button, with a clock and a key that the test controls.
class PlaybackFromStartTest : public MotionWindowTest {
protected:
    void SetUp() override {
        MotionWindowTest::SetUp();
        // Every position from 1 to 4 has poses on disk before the window opens with totals 4 and
        // 1.
        for (int p = 1; p <= 4; ++p) writePosition(p);
        open(4, 1);
        // Everything the window shows is recorded as it is painted.
        label = child<QLabel>(motion(), "lblAktuellePos(0)");
        // Records the label's text each time it is painted, so the test sees what was on screen
        // after each segment.
        painter.onPaint = [this] { painted.push_back(label->text().toStdString()); };
        label->installEventFilter(&painter);
        // Queued on a member, so that a call the test leaves undelivered dies with the test.
        QMetaObject::invokeMethod(
            &painter, [this] { eventLoopRan = true; }, Qt::QueuedConnection);
        // An "event loop ran" entry after a sleep would mean the queued call was delivered during
        // playback, that is, that events were processed.
        sleeper.onSleep = [this](int ms) {
            timeline.push_back("sleep " + std::to_string(ms));
            if (eventLoopRan) timeline.push_back("event loop ran");
        };
    }

    struct PaintWatcher : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && onPaint) onPaint();
            // Returning false lets the paint go on to the label.
            return false;
        }
    } painter;
    QLabel* label = nullptr;
    std::vector<std::string> painted, timeline;
    bool eventLoopRan = false;
};

TEST_F(PlaybackFromStartTest, PlaysEverySegmentAndShowsItWhileTheEventLoopWaits) {
    setText("txtStart", "1");
    setText("txtZiel", "4");
    click(motion(), "Start");

    EXPECT_TRUE(failures.empty() && inputErrors.empty());
    EXPECT_EQ(text("lblAktuellePos(0)"), "4");
    EXPECT_EQ(state().app.AktuellePos, 4);
    // Three segments, each ending in 200 ms, a paint showing the position reached, 100 ms.
    std::vector<std::string> ends;
    for (std::size_t i = 0; i < sleeper.sleeps.size(); ++i)
        if (sleeper.sleeps[i] != 500) ends.push_back(std::to_string(sleeper.sleeps[i]));
    EXPECT_EQ(ends, (std::vector<std::string>{"200", "100", "200", "100", "200", "100"}));
    EXPECT_EQ(painted, (std::vector<std::string>{"2", "3", "4"}));
    EXPECT_EQ(std::count(timeline.begin(), timeline.end(), "event loop ran"), 0);
    // Escape is asked once per segment, three times for three segments.
    EXPECT_EQ(escape.queries, 3);
    // Every step writes all sixty cells as doubles and then sleeps ZeitProSchritt.
    const auto steps = std::count(sleeper.sleeps.begin(), sleeper.sleeps.end(), 500);
    EXPECT_GE(steps, 3);
    // Each step writes 60 cells, so the count of real writes is 60 times the number of 500 ms
    // sleeps.
    EXPECT_EQ(office.journalOf("real").size(), std::size_t(60 * steps));
    EXPECT_EQ(office.journalOf("real").front(), "real A1 1012");
}

TEST_F(PlaybackFromStartTest, EscapeStopsAfterTheSegmentItWasSeenIn) {
    // The first query says no and the second says yes, so playback ends after the second segment,
    // at position 3.
    escape.answers = {false, true};
    setText("txtStart", "1");
    setText("txtZiel", "4");
    click(motion(), "Start");
    EXPECT_EQ(escape.queries, 2);
    EXPECT_EQ(text("lblAktuellePos(0)"), "3");
    EXPECT_EQ(painted, (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(state().app.AktuellePos, 3);

    // Back to the window after another one: it proposes the segment just played.
    click(motion(), "cmdOK");
    triggerMenu("mnuBewegen2");
    settle();
    // The new proposal is the segment just played, from 2 to the current position 3.
    EXPECT_EQ(text("txtStart"), "2");
    EXPECT_EQ(text("txtZiel"), "3");
}

TEST_F(PlaybackFromStartTest, ATapCountsDuringThePlaybackOnly) {
    // A tap before Start is forgotten; one in the first segment's steps stops after it.
    escape.tap();
    // Watching starts and stops before Start, so this tap also comes before playback; clearing
    // calls leaves only the playback's own calls.
    escape.startWatching();
    escape.tap();
    escape.stopWatching();
    escape.calls.clear();
    std::size_t stepsSeen = 0;
    sleeper.onSleep = [&](int ms) {
        // Taps during the first 500 ms step of the first segment, so only that segment is played.
        if (ms == 500 && ++stepsSeen == 1) escape.tap();
    };
    setText("txtStart", "1");
    setText("txtZiel", "4");
    click(motion(), "Start");
    EXPECT_EQ(painted, (std::vector<std::string>{"2"}));
    EXPECT_EQ(state().app.AktuellePos, 2);
    const auto steps = std::count(sleeper.sleeps.begin(), sleeper.sleeps.end(), 500);
    EXPECT_EQ(office.journalOf("real").size(), std::size_t(60 * steps));
    // Watching brackets the playback, and the one query comes at the end of the first segment.
    EXPECT_EQ(escape.calls, (std::vector<std::string>{"start", "query", "stop"}));
    // A tap after the end does not stop the next playback.
    escape.tap();
    sleeper.onSleep = nullptr;
    setText("txtStart", "1");
    click(motion(), "Start");
    // The earlier tap is ignored: the playback from 1 runs to the target 4 still in its box.
    EXPECT_EQ(painted.back(), "4");
}

TEST_F(PlaybackFromStartTest, TargetBelowStartPlaysNothing) {
    setText("txtStart", "3");
    setText("txtZiel", "3");
    click(motion(), "Start");
    EXPECT_TRUE(office.journalOf("real").empty());
    EXPECT_TRUE(sleeper.sleeps.empty());
    EXPECT_EQ(state().app.AktuellePos, 3);
    // The current position takes the start, 3, while the label still shows the 1 from opening.
    EXPECT_EQ(text("lblAktuellePos(0)"), "1");
}

}  // namespace
}  // namespace kinemo::guitest
