/*
 * Checks that ui::ScrollEvents turns a QScrollBar's activity into two signals, change and scroll.
 * Each case starts from a value of 50 in 0 to 100, acts on the bar, and compares the sequence of
 * signals, each with the value the bar held at that moment. A value set in code, clamped or moved
 * by the range gives one change, and an unchanged value gives none. Each drag position gives a
 * scroll, and the release adds a change only when the value differs from where the drag began.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <functional>
#include <string>
#include <vector>

#include "ui/ScrollEvents.h"

namespace kinemo::guitest {
namespace {

struct ScrollCase {
    const char* name;
    std::function<void(QScrollBar&)> act;
    std::vector<std::string> events;  // "change 7", "scroll 3": the event and the value it saw
};

class ScrollEventsTest : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ScrollEventsTest, ReportsChangeAndScrollAsTheHandlersExpect) {
    QScrollBar bar(Qt::Horizontal);
    bar.setRange(0, 100);
    bar.setValue(50);
    // Connected only after the value is set to 50, so nothing from setting up is recorded.
    ui::ScrollEvents events(bar);
    std::vector<std::string> seen;
    QObject::connect(&events, &ui::ScrollEvents::change,
                     [&] { seen.push_back("change " + std::to_string(bar.value())); });
    QObject::connect(&events, &ui::ScrollEvents::scroll,
                     [&] { seen.push_back("scroll " + std::to_string(bar.value())); });
    GetParam().act(bar);
    EXPECT_EQ(seen, GetParam().events);
}

using V = std::vector<std::string>;
INSTANTIATE_TEST_SUITE_P(
    , ScrollEventsTest,
    ::testing::Values(
        ScrollCase{"ValueSetByCode", [](QScrollBar& b) { b.setValue(70); }, V{"change 70"}},
        ScrollCase{"SameValueSetAgain", [](QScrollBar& b) { b.setValue(50); }, V{}},
        ScrollCase{"ValueBeyondTheRange", [](QScrollBar& b) { b.setValue(500); }, V{"change 100"}},
        ScrollCase{"RangeThatMovesTheValue", [](QScrollBar& b) { b.setMaximum(20); },
                   V{"change 20"}},
        ScrollCase{"RangeThatKeepsIt", [](QScrollBar& b) { b.setMaximum(80); }, V{}},
        ScrollCase{"ArrowAndTrough",
                   [](QScrollBar& b) {
                       b.setPageStep(10);
                       // A single step of 1 takes 50 to 51, then a page step of 10 takes 51 to 41.
                       b.triggerAction(QAbstractSlider::SliderSingleStepAdd);
                       b.triggerAction(QAbstractSlider::SliderPageStepSub);
                   },
                   V{"change 51", "change 41"}},
        ScrollCase{"Drag",
                   [](QScrollBar& b) {
                       b.setSliderDown(true);
                       b.setSliderPosition(55);
                       b.setSliderPosition(60);
                       // The release reports one change, with the value the drag ended at.
                       b.setSliderDown(false);
                   },
                   V{"scroll 55", "scroll 60", "change 60"}},
        ScrollCase{"DragBackToWhereItStarted",
                   [](QScrollBar& b) {
                       b.setSliderDown(true);
                       b.setSliderPosition(55);
                       b.setSliderPosition(50);
                       // The drag ends at 50, where it began, so the release reports no change.
                       b.setSliderDown(false);
                   },
                   V{"scroll 55", "scroll 50"}},
        ScrollCase{"ThumbTakenAndLetGo",
                   [](QScrollBar& b) {
                       b.setSliderDown(true);
                       // Pressing and releasing the thumb without moving it reports nothing.
                       b.setSliderDown(false);
                   },
                   V{}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kinemo::guitest
