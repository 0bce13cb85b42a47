#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QWindow>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "state/Failure.h"
#include "ui/WindowManager.h"

namespace kinemo::ui {
namespace {

using Log = std::vector<std::string>;

class RecordingWindow : public Window {
public:
    RecordingWindow(WindowManager& m, const QString& name, Log& log)
        : Window(m, name, name + " - Kinemo", 0, 0, 3000, 3000), log_(log) {}
    void handler(const std::string& what) { log_.push_back(objectName().toStdString() + what); }

protected:
    void onLoad() override { handler(" load"); }
    void onActivate() override { handler(" activate"); }
    void onDeactivate() override { handler(" deactivate"); }
    void onClose() override { handler(" close"); }

private:
    Log& log_;
};

class WindowManagerTest : public ::testing::Test {
protected:
    WindowManagerTest() : manager(recordingHost()), a(manager, "A", log), b(manager, "B", log) {}

    Host recordingHost() {
        Host h;
        h.showFailure = [this](const std::string& m) { log.push_back("failure: " + m); };
        h.showInputError = [this](const std::string& m) { log.push_back("input: " + m); };
        h.exitProcess = [this](int status) { log.push_back("exit " + std::to_string(status)); };
        return h;
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // Shows A, lets the window system agree, and forgets the log so far.
    void startWithA() {
        manager.show(a);
        settle();
        log.clear();
    }

    Log log;
    WindowManager manager;
    RecordingWindow a, b;
};

TEST_F(WindowManagerTest, LoadRunsInsideShowActivationAfterTheAskingHandler) {
    startWithA();
    manager.dispatch([&] {
        log.push_back("handler begins");
        manager.hide(a);
        manager.show(b);
        log.push_back("handler reads files");
        // A nested handler (a control set from code) does not settle anything either.
        manager.dispatch([&] { log.push_back("nested handler"); });
        log.push_back("handler ends");
    });
    EXPECT_EQ(log, (Log{"handler begins", "B load", "handler reads files", "nested handler",
                        "handler ends", "A deactivate", "B activate"}));
    EXPECT_EQ(manager.activeWindow(), &b);
    EXPECT_FALSE(a.isVisible());
    EXPECT_TRUE(b.isVisible());
}

TEST_F(WindowManagerTest, LoadRunsOnceUntilUnloaded) {
    startWithA();
    manager.dispatch([&] { manager.show(b); });
    manager.dispatch([&] { manager.hide(b); });
    manager.dispatch([&] { manager.show(b); });
    manager.dispatch([&] { manager.unload(b); });
    manager.dispatch([&] { manager.show(b); });
    EXPECT_EQ(std::count(log.begin(), log.end(), "B load"), 2);
    EXPECT_TRUE(b.isLoaded());
}

TEST_F(WindowManagerTest, OnlyChangesAmongOurOwnWindowsActivate) {
    startWithA();
    manager.dispatch([&] { manager.show(b); });
    settle();
    log.clear();

    // Another application takes the focus and gives it back: nothing happens.
    manager.systemActivated(nullptr);
    manager.systemActivated(b.windowHandle());
    QWindow stranger;
    manager.systemActivated(&stranger);
    EXPECT_EQ(log, Log{});

    // The user clicks A, which is still shown.
    a.activateWindow();
    settle();
    EXPECT_EQ(log, (Log{"B deactivate", "A activate"}));
    EXPECT_EQ(manager.activeWindow(), &a);

    // A hidden window cannot be clicked.
    log.clear();
    manager.dispatch([&] { manager.hide(b); });
    manager.systemActivated(b.windowHandle());
    EXPECT_EQ(log, Log{});
}

TEST_F(WindowManagerTest, ShowingTheActiveWindowAgainActivatesItOnlyAfterHidingIt) {
    startWithA();
    manager.dispatch([&] { manager.show(a); });
    EXPECT_EQ(log, Log{});
    manager.dispatch([&] {
        manager.hide(a);
        manager.show(a);
    });
    EXPECT_EQ(log, Log{"A activate"});
}

TEST_F(WindowManagerTest, FailureEndsTheProcessWithAMessageAndNothingRunsAfter) {
    startWithA();
    manager.dispatch([&] {
        manager.show(b);
        throw Failure("Datei kaputt");
    });
    manager.dispatch([&] { log.push_back("later handler"); });
    // B was loaded before the failure, but is never activated.
    EXPECT_EQ(log, (Log{"B load", "failure: Datei kaputt", "exit 1"}));
    EXPECT_TRUE(manager.ended());
}

// The message box runs an event loop of its own: a scroll bar's repeat, a timer or a click
// delivered under it must run no handler and open no second box.
TEST_F(WindowManagerTest, WhileTheFailureIsShownNoHandlerRunsAndNoSecondMessageComes) {
    WindowManager* boxedManager = nullptr;
    Host h = recordingHost();
    h.showFailure = [&](const std::string& m) {
        log.push_back("failure: " + m);
        boxedManager->dispatch([] { throw Failure("Tabelle weg"); });
        boxedManager->dispatch([this] { log.push_back("handler under the box"); });
    };
    WindowManager boxed(h);
    boxedManager = &boxed;
    boxed.dispatch([] { throw Failure("Tabelle antwortet nicht"); });
    EXPECT_EQ(log, (Log{"failure: Tabelle antwortet nicht", "exit 1"}));
}

// A fault of the program itself, not one of the failures with their own German message, still
// ends in German and names the handler it broke in.
TEST_F(WindowManagerTest, OtherExceptionsEndAsInternalErrorsNamingTheHandler) {
    const struct {
        std::function<void()> fault;
        std::string message;
    } cases[] = {
        {[] { throw std::out_of_range("vector::at"); },
         "failure: Interner Fehler in A: cmdX: vector::at"},
        {[] { throw std::bad_alloc(); },
         "failure: Interner Fehler in A: cmdX: Der Arbeitsspeicher reicht nicht aus."},
        {[] { throw 42; }, "failure: Interner Fehler in A: cmdX: unbekannte Ausnahme"},
    };
    for (const auto& c : cases) {
        log.clear();
        WindowManager m(recordingHost());
        RecordingWindow w(m, "A", log);
        auto* button = new QPushButton(&w);
        button->setObjectName("cmdX");
        w.on(button, &QPushButton::clicked, c.fault);
        button->click();
        EXPECT_EQ(log, (Log{c.message, "exit 1"}));
        EXPECT_TRUE(m.ended());
    }
}

TEST_F(WindowManagerTest, InputErrorStopsOnlyTheHandler) {
    startWithA();
    manager.dispatch([&] {
        throw InputError("Startposition: \"x\" ist keine Zahl");
        log.push_back("not reached");
    });
    manager.dispatch([&] { log.push_back("later handler"); });
    EXPECT_EQ(log, (Log{"input: Startposition: \"x\" ist keine Zahl", "later handler"}));
    EXPECT_FALSE(manager.ended());
}

TEST_F(WindowManagerTest, LeavesItsPlaceInTwipsAtTheNearestSixteenBitValue) {
    State s;
    manager.followSharedRect(s.app);
    struct Row {
        QPoint place;  // pixels
        int left, top;
    };
    // 2,184 pixels are 32,760 twips; one more lies beyond the fields' reach.
    const std::vector<Row> rows{{{300, 150}, 4500, 2250},
                                {{2184, 2185}, 32760, 32767},
                                {{2200, 5000}, 32767, 32767},
                                {{-2184, 0}, -32760, 0},
                                {{-2185, -5000}, -32768, -32768}};
    for (const Row& row : rows) {
        a.move(row.place);
        manager.storeSharedRect(a);
        EXPECT_EQ(s.app.FormLeft, row.left) << row.place.x();
        EXPECT_EQ(s.app.FormTop, row.top) << row.place.y();
    }
}

TEST_F(WindowManagerTest, ClosingByTheFrameRunsTheWindowsCloseHandlerOnly) {
    startWithA();
    a.close();
    EXPECT_EQ(log, Log{"A close"});
    // What closing means is the handler's business: the window itself stays.
    EXPECT_TRUE(a.isVisible());
}

}  // namespace
}  // namespace kinemo::ui
