// The keyboard on every kind of scroll bar: the axis bars and the position bar of the teach
// windows, the two bars of the motion window. A bar takes the focus by Tab in its window's
// order and by a click, and a key step is one change with everything a click does.

#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QThread>

#include "TeachFixture.h"
#include "motionwindow/MotionWindow.h"
#include "teach/TeachWindow.h"

namespace kinemo::guitest {
namespace {

using Action = QAbstractSlider::SliderAction;

// What a step leaves behind: the journal's new lines, the bar's value and every read-out.
struct Trace {
    std::vector<std::string> journal;
    int value = 0;
    std::vector<std::string> shown;
    bool operator==(const Trace& o) const {
        return journal == o.journal && value == o.value && shown == o.shown;
    }
    friend void PrintTo(const Trace& t, std::ostream* os) {
        *os << "value " << t.value << ", " << t.journal.size() << " journal lines";
        for (const auto& l : t.journal) *os << "\n  " << l;
        for (const auto& s : t.shown) *os << "\n  shown " << s;
    }
};

class ScrollKeysTest : public TeachFixture {
protected:
    // The bars under test, opened in their windows: window A's axis 3 and position bar, the
    // motion window's two bars.
    void openAll() {
        ui::Window& a = open('A', 4, 2);
        bars = {{"HScroll1(3)", &a, axis(a, 3)}, {"HScroll2", &a, position(a)}};
        click(a, "cmdBewegen");
        settle();
        ui::Window& m = *windows().motion;
        bars.push_back({"scrZwischnenschritte", &m, child<QScrollBar>(m, "scrZwischnenschritte")});
        bars.push_back({"scrZeitProSchritt", &m, child<QScrollBar>(m, "scrZeitProSchritt")});
    }
    struct Bar {
        const char* name;
        ui::Window* window;
        QScrollBar* bar;
    };

    Trace record(const Bar& b, const std::function<void()>& step) {
        const std::size_t mark = office.journal.size();
        step();
        Trace t{since(mark), b.bar->value(), {}};
        for (const char* name : {"Label2(0)", "Label2(2)", "Label2(9)", "lblAktuellePos", "Text1",
                                 "Text2", "lblAktuellePos(0)"})
            if (b.window->findChild<QWidget*>(name))
                t.shown.push_back(text(*b.window, name).toStdString());
        return t;
    }

    // A click where the window system puts it: on an arrow or in the trough beside the thumb.
    static void clickOn(QScrollBar& bar, QStyle::SubControl part) {
        QStyleOptionSlider option;
        option.initFrom(&bar);
        option.subControls = QStyle::SC_All;
        option.orientation = bar.orientation();
        option.minimum = bar.minimum();
        option.maximum = bar.maximum();
        option.sliderPosition = bar.sliderPosition();
        option.sliderValue = bar.value();
        option.singleStep = bar.singleStep();
        option.pageStep = bar.pageStep();
        if (bar.orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
        const QRect r = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &bar);
        ASSERT_FALSE(r.isEmpty());
        QTest::mouseClick(&bar, Qt::LeftButton, {}, r.center());
    }

    std::vector<Bar> bars;
};

TEST_F(ScrollKeysTest, EveryBarTakesTheFocusByTabInTableOrderAndByAClick) {
    openAll();
    for (const Bar& b : bars) EXPECT_EQ(b.bar->focusPolicy(), Qt::StrongFocus) << b.name;

    // Tab walks the window's controls in the order of its table; the bars stand among them.
    auto barsByTab = [](QWidget& window) {
        std::vector<std::string> order;
        QWidget* w = &window;
        do {
            w = w->nextInFocusChain();
            if (qobject_cast<QScrollBar*>(w) && (w->focusPolicy() & Qt::TabFocus))
                order.push_back(w->objectName().toStdString());
        } while (w != &window);
        return order;
    };
    auto barsOfTable = [](const ui::ControlTable& table) {
        std::vector<std::string> order;
        for (const ui::ControlSpec& spec : table)
            if (spec.kind == ui::Kind::HScroll || spec.kind == ui::Kind::VScroll)
                for (int i : spec.indexes()) order.push_back(spec.itemName(i).toStdString());
        return order;
    };
    EXPECT_EQ(barsByTab(teach('A')), barsOfTable(teach::TeachWindow::table()));
    EXPECT_EQ(barsByTab(*windows().motion), barsOfTable(motionwindow::MotionWindow::table()));

    ui::Window& m = *windows().motion;
    m.activateWindow();
    QApplication::setActiveWindow(&m);
    QScrollBar* zeit = child<QScrollBar>(m, "scrZeitProSchritt");
    clickOn(*zeit, QStyle::SC_ScrollBarAddLine);
    EXPECT_TRUE(zeit->hasFocus());
    QTest::keyClick(&m, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(m, "Text2"));
    QTest::keyClick(&m, Qt::Key_Backtab);
    EXPECT_TRUE(zeit->hasFocus());
}

// Each key against the click (or, for Home and End, the action) that makes the same step.
struct KeyCase {
    Qt::Key key;
    QStyle::SubControl click;  // SC_None: no click does it, compare with the action
    Action action;
};

TEST_F(ScrollKeysTest, AKeyStepIsOneChangeWithEverythingAClickDoes) {
    openAll();
    const std::vector<KeyCase> keys{
        {Qt::Key_Right, QStyle::SC_ScrollBarAddLine, Action::SliderSingleStepAdd},
        {Qt::Key_Down, QStyle::SC_ScrollBarAddLine, Action::SliderSingleStepAdd},
        {Qt::Key_Left, QStyle::SC_ScrollBarSubLine, Action::SliderSingleStepSub},
        {Qt::Key_Up, QStyle::SC_ScrollBarSubLine, Action::SliderSingleStepSub},
        {Qt::Key_PageDown, QStyle::SC_ScrollBarAddPage, Action::SliderPageStepAdd},
        {Qt::Key_PageUp, QStyle::SC_ScrollBarSubPage, Action::SliderPageStepSub},
        {Qt::Key_Home, QStyle::SC_None, Action::SliderToMinimum},
        {Qt::Key_End, QStyle::SC_None, Action::SliderToMaximum},
    };
    for (const Bar& b : bars) {
        // A start inside the range, away from both ends, so that every step moves.
        const int start = b.bar->minimum() + (b.bar->maximum() - b.bar->minimum()) / 2;
        for (const KeyCase& k : keys) {
            SCOPED_TRACE(std::string(b.name) + ", key " + QTest::toString(k.key));
            kinemo->manager().show(*b.window);
            settle();
            // From the same state each time: a move to the bar's start runs its change, which
            // for the position bar also puts that position's pose on the axis bars.
            auto reset = [&] {
                b.bar->setValue(b.bar->minimum());
                b.bar->setValue(start);
            };
            reset();
            const Trace byKey = record(b, [&] { QTest::keyClick(b.bar, k.key); });
            reset();
            const Trace byClick = record(b, [&] {
                if (k.click == QStyle::SC_None)
                    b.bar->triggerAction(k.action);
                else
                    clickOn(*b.bar, k.click);
            });
            EXPECT_NE(byKey.value, start);
            EXPECT_EQ(byKey, byClick);
            EXPECT_TRUE(failures.empty());
        }
    }
    // Spot checks of what the steps are: the axis of robot A with its steps 1 and 10.
    const Bar& axis3 = bars[0];
    axis3.bar->setValue(500);
    QTest::keyClick(axis3.bar, Qt::Key_PageDown);
    EXPECT_EQ(cells(1)[3], 510);
    QTest::keyClick(axis3.bar, Qt::Key_Left);
    EXPECT_EQ(cells(1)[3], 509);
    QTest::keyClick(axis3.bar, Qt::Key_End);
    EXPECT_EQ(cells(1)[3], kBereich);
}

TEST_F(ScrollKeysTest, AHeldKeyStepsAsOftenAsTheKeyRepeats) {
    ui::Window& w = open('C');
    QScrollBar* bar = axis(w, 3);
    const std::size_t mark = office.journal.size();
    for (int i = 0; i < 3; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), i > 0);
        QApplication::sendEvent(bar, &press);
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
    const Pose p = poseOf(3, 2);
    std::vector<std::string> expected;
    for (int i = 1; i <= 3; ++i) {
        const auto lines = jogLines(3, with(p, 3, std::int16_t(p[3] + i)));
        expected.insert(expected.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(since(mark), expected);
}

// A click on an arrow is one step, also when the step's handler takes nearly as long as the
// delay after which a held button repeats (a slow spreadsheet), and the button comes up a
// moment after the step.
TEST(ScrollBarClick, IsOneStepHoweverLongItsHandlerTakes) {
    QWidget canvas;
    const ui::Controls built =
        ui::build(canvas, {ui::hScroll("bar", {0, 0, 2295, 255}).range(0, 100).startValue(50)});
    QScrollBar* bar = built.one<QScrollBar>("bar");
    std::vector<int> steps;
    QObject::connect(bar, &QScrollBar::valueChanged, [&](int value) {
        steps.push_back(value);
        QThread::msleep(450);  // the slow handler
    });
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Horizontal;
    option.state |= QStyle::State_Horizontal;
    option.minimum = 0;
    option.maximum = 100;
    option.sliderPosition = option.sliderValue = 50;
    const QPoint arrow =
        bar->style()
            ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar)
            .center();
    QTest::mousePress(bar, Qt::LeftButton, {}, arrow);
    // The release comes 100 ms after the step, behind whatever is due by then.
    QThread::msleep(100);
    QApplication::processEvents();
    QTest::mouseRelease(bar, Qt::LeftButton, {}, arrow);
    EXPECT_EQ(steps, std::vector<int>{51});
}

// A box too narrow for its label shows the whole label as its tool tip; one that holds it
// shows none.
TEST_F(ScrollKeysTest, ACutLabelShowsItselfAsToolTip) {
    ui::Window& w = open('B');
    click(w, "cmdSchliessen");
    triggerMenu("mnuEinstellenB");
    settle();
    for (auto [window, name] :
         {std::pair{&w, "txtInfo(0)"}, {&windows().settings(2), "Text2(0)"}}) {
        SCOPED_TRACE(name);
        auto* box = child<QLineEdit>(*window, name);
        EXPECT_EQ(box->text(), "Achse B1");
        EXPECT_EQ(box->toolTip(), "");
        box->setText("Drehachse des Greifers links");
        EXPECT_EQ(box->toolTip(), "Drehachse des Greifers links");
        box->setText("A1");
        EXPECT_EQ(box->toolTip(), "");
    }
}

// A label longer than its box opens showing its beginning, where its axis is named, in the
// teach window and in the settings window alike.
TEST_F(ScrollKeysTest, ALongLabelOpensAtItsBeginning) {
    const std::string label = "B1 Drehachse des Greifers links";
    {
        std::ofstream info(data("Info.dat"), std::ios::binary);
        for (int i = 1; i <= 60; ++i) info << (i == 11 ? label : "") << "\r\n";
    }
    ui::Window& teachB = open('B');
    const auto expectBeginning = [&](ui::Window& window, const char* name) {
        SCOPED_TRACE(name);
        auto* box = child<QLineEdit>(window, name);
        EXPECT_EQ(box->text().toStdString(), label);
        EXPECT_EQ(box->cursorPosition(), 0);
    };
    expectBeginning(teachB, "txtInfo(0)");
    click(teachB, "cmdSchliessen");
    triggerMenu("mnuEinstellenB");
    settle();
    expectBeginning(windows().settings(2), "Text2(0)");
}

}  // namespace
}  // namespace kinemo::guitest
