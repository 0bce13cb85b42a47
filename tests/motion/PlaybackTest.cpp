/*
 * Drives playback against an in-memory office and a temporary document folder: poses are stored
 * through store::DataFolder, playback or one of its parts runs, and the office journal is
 * compared, where cell writes and the fake platform's pauses, labels, repaints and Escape queries
 * land in one ordered list. step and segmentEnd build the expected journal: each step is sixty
 * cell writes then its pause, and each segment ends with its label, two pauses, a repaint and an
 * Escape query. The tests fix that Progress runs from 1 upward by StepSize while it stays within
 * GlobalMaxDelta.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/TempDocFolder.h"
#include "link/Cells.h"
#include "link/SolidSet.h"
#include "motion/Planning.h"
#include "motion/Playback.h"
#include "motion/Schleife.h"
#include "state/Failure.h"
#include "store/Store.h"
#include "support/Memory.h"

namespace kinemo::motion {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Records the platform services into the sheet's journal, so one timeline shows cell writes,
// sleeps, label, repaint and Escape queries in their order. Escape is down at query escapeAt.
class FakePlatform : public PlaybackPlatform {
public:
    explicit FakePlatform(link::MemoryOffice& office) : office_(office) {}
    void sleepMs(int ms) override {
        office_.journal.push_back("sleep " + std::to_string(ms));
        // Notes the office's sync count at each pause, so tests can see it rise once per step and
        // hold through a segment's end pauses.
        syncsAtSleep.push_back(office_.syncs);
    }
    bool escapePressed() override {
        office_.journal.push_back("escape");
        // Queries count from 1, so escapeAt 0 never fires and escapeAt 1 fires only at the first
        // query.
        return ++queries == escapeAt;
    }
    void setPositionLabel(const std::string& text) override {
        office_.journal.push_back("label " + text);
    }
    void repaint() override { office_.journal.push_back("repaint"); }

    int escapeAt = 0;
    int queries = 0;
    std::vector<int> syncsAtSleep;

private:
    link::MemoryOffice& office_;
};

// The end of every segment, after its steps.
Lines segmentEnd(const std::string& label) {
    return {"label " + label, "sleep 200", "repaint", "sleep 100", "escape"};
}

// One interpolation step: sixty writes in order with the value text of each cell, then the
// step's sleep.
Lines step(const std::function<std::string(int r, int a)>& value, int sleepMs = 500) {
    Lines out;
    for (int r = 1; r <= kRobotCount; ++r)
        for (int a = 1; a <= kAxisCount; ++a)
            out.push_back("real " + link::cellAddress(r, a) + " " + value(r, a));
    // The default pause matches the ZeitProSchritt that SetUp sets.
    out.push_back("sleep " + std::to_string(sleepMs));
    return out;
}

void append(Lines& to, const Lines& more) {
    to.insert(to.end(), more.begin(), more.end());
}

class Playback : public ::testing::Test {
protected:
    void SetUp() override {
        office.documentFolder = dir_.string();
        link::modSolidSet(s, registry);
        // modSolidSet runs before the journal is cleared, so its office traffic never shows in a
        // test's expectations.
        office.journal.clear();
        // StepFactor 4 and a 500 ms step pause are the values every expected journal assumes.
        s.app.StepFactor = 4;
        s.app.ZeitProSchritt = 500;
    }

    // Reads the stored pose, changes one axis and writes it back, so the other axes keep what
    // putAll wrote.
    void putAxis(std::int16_t pos, int robot, int axis, std::int16_t value) {
        const store::DataFolder data(dir_.string());
        Pose p = data.pose(robot, pos);
        p[axis] = value;
        data.setPose(robot, pos, p);
    }
    void putAll(std::int16_t pos, const std::function<int(int r, int a)>& value) {
        for (int r = 1; r <= kRobotCount; ++r) {
            Pose p;
            for (int a = 1; a <= kAxisCount; ++a) p[a] = static_cast<std::int16_t>(value(r, a));
            store::DataFolder(dir_.string()).setPose(r, pos, p);
        }
    }
    void putTotals(std::int16_t posGesamt, std::int16_t aktuellePos) {
        store::DataFolder(dir_.string()).setTotals({posGesamt, aktuellePos});
    }
    // Counts regular files under data/, used to prove a refused input stored nothing.
    std::size_t filesBelowData() const {
        std::size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(dir_ / "data"))
            n += e.is_regular_file() ? 1 : 0;
        return n;
    }

    // folder_ must be declared before dir_, which is initialised from its root; office likewise
    // precedes registry and platform, which hold references to it.
    kinemo::testing::TempDocFolder folder_{"kinemo-motion"};
    fs::path dir_ = folder_.root();
    link::MemoryOffice office;
    link::MemoryRegistry registry{office};
    State s;
    FakePlatform platform{office};
};

TEST_F(Playback, ReadsStartAndTargetOfEveryRobotAndAdvancesThePosition) {
    putAll(3, [](int r, int a) { return 300 + 10 * r + a; });
    putAll(4, [](int r, int a) { return -(400 + 10 * r + a); });
    s.app.AktuellePos = 3;
    // Takes position AktuellePos as start and the next position as target, then advances
    // AktuellePos by one.
    modEinlesenStartZiel(s);
    EXPECT_EQ(s.app.AktuellePos, 4);
    for (int r = 1; r <= kRobotCount; ++r)
        for (int a = 1; a <= kAxisCount; ++a) {
            EXPECT_EQ(s.robot(r).StartPose[a], 300 + 10 * r + a);
            EXPECT_EQ(s.robot(r).TargetPose[a], -(400 + 10 * r + a));
        }

    // 32767 has no next 16-bit position: the read throws and leaves AktuellePos unchanged.
    s.app.AktuellePos = 32767;
    EXPECT_THROW(modEinlesenStartZiel(s), Failure);
    EXPECT_EQ(s.app.AktuellePos, 32767);
}

TEST_F(Playback, SegmentsChainFromStartToTargetWithPausesThenEscapeQuery) {
    // The totals are stored only to show that playback loads PosGesamt from them.
    putTotals(12, 9);
    // Every axis moves by one per position: one step per segment, landing on the target.
    for (std::int16_t pos = 3; pos <= 6; ++pos)
        putAll(pos, [pos](int r, int a) { return 1000 * r + 10 * a + pos; });

    playback(s, "3", "6", platform);

    Lines expected;
    for (int to = 4; to <= 6; ++to) {
        // Travel 1 gives StepSize 4, so Progress 1 is the only step and writes the target value
        // itself.
        append(expected,
               step([to](int r, int a) { return std::to_string(1000 * r + 10 * a + to); }));
        append(expected, segmentEnd(std::to_string(to)));
    }
    EXPECT_EQ(office.journal, expected);
    EXPECT_EQ(s.app.AktuellePos, 6);
    EXPECT_EQ(s.app.PosGesamt, 12);
    EXPECT_EQ(s.app.SegmentIndex, 6);
    EXPECT_EQ(platform.syncsAtSleep, (std::vector<int>{1, 1, 1, 2, 2, 2, 3, 3, 3}));
}

TEST_F(Playback, EscapeAfterASegmentStopsBeforeTheNext) {
    for (std::int16_t pos = 3; pos <= 6; ++pos) putAll(pos, [pos](int, int) { return pos; });
    // The first Escape query, after segment 3 to 4, returns true, so segment 4 to 5 never starts.
    platform.escapeAt = 1;

    playback(s, "3", "6", platform);

    Lines expected = step([](int, int) { return "4"; });
    append(expected, segmentEnd("4"));
    EXPECT_EQ(office.journal, expected);
    EXPECT_EQ(s.app.AktuellePos, 4);
}

TEST_F(Playback, StepsOfSixteenStopShortOfTheTarget) {
    putAll(1, [](int, int) { return 0; });
    putAll(2, [](int r, int a) { return r == 1 && a == 1 ? 100 : 0; });

    // Travel 100 gives StepSize 100 / 25 * 4 = 16, so Progress runs 1, 17, ..., 97; 113 would pass
    // 100, so the target itself is never written.
    playback(s, "1", "2", platform);

    Lines expected;
    for (int p : {1, 17, 33, 49, 65, 81, 97})
        append(expected, step([p](int r, int a) {
                   return r == 1 && a == 1 ? std::to_string(p) : std::string("0");
               }));
    append(expected, segmentEnd("2"));
    EXPECT_EQ(office.journal, expected);
    EXPECT_EQ(office.cells["A1"], "97");
    EXPECT_EQ(platform.syncsAtSleep, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 7, 7}));
}

TEST_F(Playback, EachAxisInterpolatesAgainstTheCommonLargestTravel) {
    putAll(1, [](int r, int a) { return r == 2 && a == 5 ? 7 : 0; });
    putAll(2, [](int r, int a) { return r == 2 && a == 5 ? 7 : 0; });
    putAxis(1, 1, 1, 200);
    putAxis(2, 1, 1, 100);  // down by 100
    putAxis(2, 1, 2, 400);  // up by 400: GlobalMaxDelta 400, StepSize 64
    putAxis(1, 3, 4, -10);
    putAxis(2, 3, 4, 30);  // up by 40

    // Each axis goes from its start by Delta * Progress / 400: A1 at Progress 65 is 200 - 100 * 65
    // / 400 = 183.75, C4 at 385 is -10 + 40 * 385 / 400 = 28.5.
    playback(s, "1", "2", platform);

    ASSERT_EQ(s.app.GlobalMaxDelta, 400);
    const Lines a1 = office.journalOf("real A1");
    ASSERT_EQ(a1.size(), 7u);  // Progress 1, 65, ..., 385
    EXPECT_EQ(a1[0], "real A1 199.75");
    EXPECT_EQ(a1[1], "real A1 183.75");
    EXPECT_EQ(a1[6], "real A1 103.75");
    EXPECT_EQ(office.journalOf("real A2").front(), "real A2 1");
    EXPECT_EQ(office.journalOf("real C4").front(), "real C4 -9.9");
    EXPECT_EQ(office.journalOf("real C4").back(), "real C4 28.5");
    EXPECT_EQ(office.journalOf("real B5"), Lines(7, "real B5 7"));
}

TEST_F(Playback, StepCountsFollowTheStepSize) {
    const struct {
        int globalMaxDelta;
        double stepFactor;
        int steps;
    } cases[] = {{1, 4, 1},   {5, 4, 1},     {5, 0.2, 5},   {8, 4, 4},    {25, 4, 7},
                 {100, 4, 7}, {1000, 1, 25}, {1001, 1, 30}, {3000, 8, 4}, {0, 4, 0}};
    // Steps are the Progress values 1, 1 + StepSize, ... within GlobalMaxDelta: 1001 with StepSize
    // 1001 / 30 takes 30, 8 with StepSize 8 / 15 * 4 takes 4, and travel 0 takes none.
    for (const auto& c : cases) {
        office.journal.clear();
        s.robot(4).StartPose = Pose{};
        s.robot(4).TargetPose = Pose{};
        // Robot 4, axis 2 is cell D2.
        s.robot(4).TargetPose[2] = static_cast<std::int16_t>(c.globalMaxDelta);
        s.app.StepFactor = c.stepFactor;
        computeSegment(s);
        modSchleife(s, platform);
        EXPECT_EQ(office.journalOf("sleep").size(), static_cast<std::size_t>(c.steps))
            << c.globalMaxDelta << " x " << c.stepFactor;
        // modSchleife logs only the steps, sixty writes and one pause each, with no segment end.
        EXPECT_EQ(office.journal.size(), static_cast<std::size_t>(61 * c.steps));
    }
    // GlobalMaxDelta 25 in steps of 4 lands on the target exactly.
    s.robot(4).TargetPose[2] = 25;
    s.app.StepFactor = 4;
    computeSegment(s);
    office.journal.clear();
    modSchleife(s, platform);
    EXPECT_EQ(office.journalOf("real D2").back(), "real D2 25");
}

TEST_F(Playback, TheLoopTakesItsSegmentAndCellsAsArgumentsAndReturnsWhereProgressEnded) {
    std::array<RobotState, kRobotCount> robots{};
    // robots is indexed from 0, so robots[0] is the robot whose axis 1 is cell A1.
    robots[0].TargetPose[1] = 100;
    robots[0].Delta[1] = 100;
    auto sheet = registry.sheetApp()->workbook(link::kWorkbookName)->worksheet(link::kSheetName);
    link::Cells cells(*sheet);
    // GlobalMaxDelta 100, StepSize 16, 300 ms pauses; the return is the Progress after the last
    // step, 97 + 16 = 113.
    const double end = interpolationLoop(cells, robots, 100, 16, 300, platform);
    EXPECT_EQ(end, 113);
    EXPECT_EQ(office.journalOf("real A1"),
              (Lines{"real A1 1", "real A1 17", "real A1 33", "real A1 49", "real A1 65",
                     "real A1 81", "real A1 97"}));
    EXPECT_EQ(office.journalOf("sleep"), Lines(7, "sleep 300"));
    EXPECT_EQ(platform.syncsAtSleep, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    // With no travel no step runs and the starting Progress 1 comes back.
    EXPECT_EQ(interpolationLoop(cells, robots, 0, 0, 300, platform), 1) << "no step at all";
    // Travel with a zero step size throws before any pause, as the unchanged seven sleeps show.
    EXPECT_THROW(interpolationLoop(cells, robots, 1, 0, 300, platform), Failure);
    EXPECT_EQ(office.journalOf("sleep").size(), 7u);
}

TEST_F(Playback, UnmovingSegmentWritesNothingButStillPauses) {
    putAll(3, [](int r, int a) { return r * a; });
    putAll(4, [](int r, int a) { return r * a; });

    playback(s, "3", "4", platform);

    EXPECT_EQ(office.journal, segmentEnd("4"));
    EXPECT_EQ(s.app.GlobalMaxDelta, 0);
    EXPECT_EQ(s.app.StepSize, 0);
}

TEST_F(Playback, TargetNotAboveStartPlaysNoSegmentButReadsTheTotals) {
    for (const char* target : {"5", "2", "-32768"}) {
        office.journal.clear();
        putTotals(12, 9);
        s.app.PosGesamt = 0;
        // Start 5 still reaches AktuellePos and the totals are still read, but target 5, 2 or
        // -32768 plays nothing.
        playback(s, "5", target, platform);
        EXPECT_TRUE(office.journal.empty()) << target;
        EXPECT_EQ(s.app.AktuellePos, 5);
        EXPECT_EQ(s.app.PosGesamt, 12);
    }
}

TEST_F(Playback, TravelOfFortyThousandMovesAllTheWay) {
    putAll(1, [](int, int) { return 0; });
    putAll(2, [](int, int) { return 0; });
    putAxis(1, 1, 1, -20000);
    putAxis(2, 1, 1, 20000);
    putAxis(1, 6, 10, 20000);
    putAxis(2, 6, 10, -20000);

    playback(s, "1", "2", platform);

    ASSERT_EQ(s.app.GlobalMaxDelta, 40000);
    const Lines up = office.journalOf("real A1");
    const Lines down = office.journalOf("real F10");
    // StepSize is about 5333.3; Progress 1 + 7 * 5333.3 is about 37334, the eighth and last step.
    ASSERT_EQ(up.size(), 8u);  // StepSize 40000 / 30 * 4
    ASSERT_EQ(down.size(), 8u);
    // Progress 1 of 40000 moves one unit from each start, upward and downward alike.
    EXPECT_EQ(up.front(), "real A1 -19999");
    EXPECT_EQ(down.front(), "real F10 19999");
    // Evenly spaced by the step size, ending within one step below the target.
    std::vector<double> values;
    for (const auto& line : up) values.push_back(std::stod(line.substr(line.rfind(' ') + 1)));
    for (std::size_t i = 1; i < values.size(); ++i)
        EXPECT_NEAR(values[i] - values[i - 1], 40000.0 / 30 * 4, 1e-6) << up[i];
    EXPECT_GT(values.back(), 20000 - 40000.0 / 30 * 4);
    EXPECT_LT(values.back(), 20000);
}

TEST_F(Playback, TextsThatCannotBeTakenStopEverythingBeforeItStarts) {
    const struct {
        const char* start;
        const char* target;
        const char* box;
    } cases[] = {{"", "2", "Startposition"},       {"1.5", "2", "Startposition"},
                 {"1", "+", "Zielposition"},       {"1", "1e3", "Zielposition"},
                 {"abc", "x", "Startposition"},    {"1", "32768", "Zielposition"},
                 {"-32769", "2", "Startposition"}, {"1", " ", "Zielposition"}};
    // Empty, fractional, exponent, sign-only, blank and out-of-int16 texts are each refused,
    // naming the box that held them.
    for (const auto& c : cases) {
        s.app.AktuellePos = 77;
        try {
            playback(s, c.start, c.target, platform);
            ADD_FAILURE() << c.start << " -> " << c.target;
        } catch (const InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.box), std::string::npos) << e.what();
        }
        // Parsing comes before anything else: no journal entry, no data file and no change to
        // AktuellePos.
        EXPECT_TRUE(office.journal.empty());
        EXPECT_EQ(filesBelowData(), 0u) << "a file was opened";
        EXPECT_EQ(s.app.AktuellePos, 77);
    }
}

TEST_F(Playback, EndsAtTheLastSixteenBitPosition) {
    for (int pos = 32765; pos <= 32767; ++pos)
        putAll(static_cast<std::int16_t>(pos), [pos](int, int) { return pos - 32765; });

    // Two segments end at 32767 without reading any position beyond it.
    playback(s, "32765", "32767", platform);

    Lines expected = step([](int, int) { return "1"; });
    append(expected, segmentEnd("32766"));
    append(expected, step([](int, int) { return "2"; }));
    append(expected, segmentEnd("32767"));
    EXPECT_EQ(office.journal, expected);
    EXPECT_EQ(s.app.AktuellePos, 32767);

    office.journal.clear();
    // A start equal to the target plays nothing.
    playback(s, "32767", "32767", platform);
    EXPECT_TRUE(office.journal.empty());
}

TEST_F(Playback, MovingSegmentWithoutStepSizeIsRefused) {
    s.robot(1).TargetPose[1] = 10;
    // StepFactor 0 makes StepSize 0 while travel is 10, which modSchleife refuses before any
    // write.
    s.app.StepFactor = 0;
    computeSegment(s);
    EXPECT_THROW(modSchleife(s, platform), Failure);
    EXPECT_TRUE(office.journal.empty());
}

TEST(PositionText, TakesWholeNumbersAndNamesBoxAndTextOfAnythingElse) {
    // Spaces around a whole number are accepted.
    EXPECT_EQ(parsePositionText(" -12 ", "Startposition"), -12);
    for (const char* text : {"", "1.5", "abc", "32768", "٣"}) {
        try {
            parsePositionText(text, "Zielposition");
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const InputError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("Zielposition"), std::string::npos) << message;
            // The message quotes the rejected text, empty text included.
            EXPECT_NE(message.find(std::string("\"") + text + "\""), std::string::npos) << message;
        }
    }
}

}  // namespace
}  // namespace kinemo::motion
