/*
 * Tests for the little-endian 16-bit data files under root/data. They cover the totals file (two
 * fields, PosGesamt then AktuellePos), the per-robot position files in folders A to F, and the
 * path rules that map robot numbers, position numbers and preset keys to files. Each test prepares
 * bytes with the fixture's put, calls either the DataFiles accessors or the store::Mod operations
 * on the shared State s, and then inspects the bytes or the folder tree. The cases pin down short,
 * long, missing and linked files: a read fills only the fields a file holds, and a write replaces
 * only its own bytes.
 */
#include <gtest/gtest.h>

#include "DataFiles.h"
#include "state/Failure.h"
#include "store/Store.h"

namespace kinemo {
namespace {

using testing::Bytes;
using testing::le;
using TotalsFile = testing::DataFiles;
using PositionFiles = testing::DataFiles;

// Axis numbers start at 1, so the first value goes to axis 1 and any axes not listed keep what a
// fresh Pose holds. For example, poseOf({7, -7, 70}) sets only axes 1 to 3.
Pose poseOf(std::initializer_list<int> v) {
    Pose p;
    int a = 1;
    for (int x : v) p[a++] = static_cast<std::int16_t>(x);
    return p;
}

// Each field is two bytes, low byte first, so 05 00 03 00 is PosGesamt 5 and AktuellePos 3.
// Writing into an emptied file gives back the same four bytes.
TEST_F(TotalsFile, ReadsBothFieldsAndWritesTheSameBytesBack) {
    put("Gesamt.dat", Bytes{0x05, 0x00, 0x03, 0x00});
    EXPECT_EQ(data.totals(), (store::Totals{5, 3}));

    put("Gesamt.dat", Bytes{});
    data.setTotals({5, 3});
    EXPECT_EQ(bytes("Gesamt.dat"), (Bytes{0x05, 0x00, 0x03, 0x00}));
}

// totals(held) takes each field from the file only when both of its bytes are there, and otherwise
// from held. With "three bytes" (03 00 08), PosGesamt is 3, while the lone 08 is too short for
// AktuellePos, which stays 4. Bytes past the fourth are ignored.
TEST_F(TotalsFile, FileValuesAsTheyStandWhatItLacksFromMemory) {
    // Held before the read: PosGesamt 9, AktuellePos 4.
    const struct {
        const char* what;
        Bytes file;
        int posGesamt, aktuellePos;
    } cases[] = {
        {"zero", {0x07, 0x00, 0x00, 0x00}, 7, 0},
        {"negative", {0x02, 0x00, 0xFE, 0xFF}, 2, -2},
        {"extremes", {0x00, 0x80, 0xFF, 0x7F}, -32768, 32767},
        {"two bytes", {0x03, 0x00}, 3, 4},
        {"three bytes", {0x03, 0x00, 0x08}, 3, 4},
        {"empty", {}, 9, 4},
        {"longer", {0x01, 0x00, 0x02, 0x00, 0x63, 0x00}, 1, 2},
    };
    for (const auto& c : cases) {
        put("Gesamt.dat", c.file);
        const store::Totals t = data.totals({9, 4});
        EXPECT_EQ(t.PosGesamt, c.posGesamt) << c.what;
        EXPECT_EQ(t.AktuellePos, c.aktuellePos) << c.what;
    }
}

// Unlike the plain accessor, ModEinlesenGesamt turns an AktuellePos of exactly 0 into 1, while -2
// is kept as read. The write then packs -1 as FF FF and 258 (0x0102) as 02 01.
TEST_F(TotalsFile, ReadingTheTotalsMakesOnlyCurrentPositionZeroOne) {
    const struct {
        Bytes file;
        int posGesamt, aktuellePos;
    } cases[] = {
        {{0x07, 0x00, 0x00, 0x00}, 7, 1},
        {{0x00, 0x00, 0x06, 0x00}, 0, 6},
        {{0x02, 0x00, 0xFE, 0xFF}, 2, -2},
        {{0x03, 0x00}, 3, 4},
    };
    for (const auto& c : cases) {
        put("Gesamt.dat", c.file);
        s.app.PosGesamt = 9;
        s.app.AktuellePos = 4;
        store::ModEinlesenGesamt(s);
        EXPECT_EQ(s.app.PosGesamt, c.posGesamt);
        EXPECT_EQ(s.app.AktuellePos, c.aktuellePos);
    }
    s.app.PosGesamt = -1;
    s.app.AktuellePos = 258;
    store::ModAuslesenGesamt(s);
    EXPECT_EQ(bytes("Gesamt.dat"), (Bytes{0xFF, 0xFF, 0x02, 0x01}));
}

// The missing file gets created with no bytes, so neither field comes from disk, and the current
// position still ends at 1.
TEST_F(TotalsFile, MissingFileIsCreatedEmptyAndGivesPositionOne) {
    store::ModEinlesenGesamt(s);
    EXPECT_EQ(s.app.PosGesamt, 0);
    EXPECT_EQ(s.app.AktuellePos, 1);
    EXPECT_TRUE(exists("Gesamt.dat"));
    EXPECT_TRUE(bytes("Gesamt.dat").empty());
}

// Only the first four bytes are rewritten, and the three trailing bytes survive unchanged.
TEST_F(TotalsFile, WriteKeepsBytesBeyondTheLayout) {
    put("Gesamt.dat", Bytes{1, 2, 3, 4, 0xAA, 0xBB, 0xCC});
    data.setTotals({-1, 258});
    EXPECT_EQ(bytes("Gesamt.dat"), (Bytes{0xFF, 0xFF, 0x02, 0x01, 0xAA, 0xBB, 0xCC}));
}

// Axis 3's 720 is 0x02D0, stored as D0 02, and axis 10's 32767 is FF 7F. All ten axes are in the
// file, so the held pose of nines is fully overwritten on read. The tree check shows that the
// write leaves no extra file behind.
TEST_F(PositionFiles, PoseIsStoredAsLittleEndianBytesAndReadBack) {
    const Pose pose = poseOf({1, -1, 720, 0, 0, 0, 0, 0, 0, 32767});
    data.setPose(2, 12, pose);
    EXPECT_EQ(bytes("B/Position12.dat"),
              (Bytes{0x01, 0x00, 0xFF, 0xFF, 0xD0, 0x02, 0x00, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x7F}));
    EXPECT_EQ(data.pose(2, 12, poseOf({9, 9, 9, 9, 9, 9, 9, 9, 9, 9})), pose);
    EXPECT_EQ(tree(), (std::set<std::string>{"A", "B", "C", "D", "E", "F", "B/Position12.dat"}));
}

// Robot 1 to 6 selects folder A to F. The position number is printed as a signed decimal, so 0 and
// -3 give Position0 and Position-3.
TEST_F(PositionFiles, PathsFollowTheNumberAndTheRobot) {
    const struct {
        int robot;
        int pos;
        const char* rel;
    } cases[] = {{1, 1, "A/Position1.dat"},
                 {6, 32767, "F/Position32767.dat"},
                 {3, 0, "C/Position0.dat"},
                 {4, -3, "D/Position-3.dat"}};
    for (const auto& c : cases) {
        EXPECT_EQ(data.positionPath(c.robot, static_cast<std::int16_t>(c.pos)),
                  root + "/data/" + c.rel);
    }
    EXPECT_EQ(data.copyPath(3), root + "/data/C/PositionCopyC.dat");
    EXPECT_EQ(data.totalsPath(), root + "/data/Gesamt.dat");
    EXPECT_EQ(data.settingsPath(), root + "/data/Einstellen1.dat");
    EXPECT_EQ(data.labelsPath(), root + "/data/Info.dat");
    EXPECT_EQ(data.presetPath("Dohle_S"), root + "/data/Dohle_S.dat");
    // Only the ten keys name a file: nothing else may lead out of the data folder.
    for (const char* key : {"Dohle-S", "amsel", "../Gesamt", ""})
        EXPECT_THROW(data.presetPath(key), Failure) << key;
}

// Entries are reported in a fixed order: the data folder first, then A to F. A plain file standing
// where a folder belongs counts as missing. With the data folder gone, all seven are listed.
TEST_F(PositionFiles, MissingFoldersAreAllNamedInOrder) {
    EXPECT_TRUE(data.missingFolders().empty());
    std::filesystem::remove_all(path("B"));
    std::filesystem::remove_all(path("E"));
    put("E", "a file in place of the folder");
    EXPECT_EQ(data.missingFolders(),
              (std::vector<std::string>{root + "/data/B", root + "/data/E"}));
    std::filesystem::remove_all(root + "/data");
    const auto all = data.missingFolders();
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0], root + "/data");
    EXPECT_EQ(all[6], root + "/data/F");
    EXPECT_FALSE(std::filesystem::exists(root + "/data")) << "the check creates nothing";
}

// The 26-byte file holds 0xA0 to 0xB9. Only the first 20 bytes (ten axes) are replaced, and bytes
// 20 to 25 keep their old values.
TEST_F(PositionFiles, WriteChangesOnlyTheFirstTwentyBytes) {
    Bytes old(26);
    for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<unsigned char>(0xA0 + i);
    put("E/Position3.dat", old);
    data.setPose(5, 3, poseOf({-2, 0, 0, 0, 0, 0, 0, 0, 0, 256}));

    Bytes want = le({-2, 0, 0, 0, 0, 0, 0, 0, 0, 256});
    want.insert(want.end(), old.begin() + 20, old.end());
    EXPECT_EQ(bytes("E/Position3.dat"), want);
}

// The six-byte position file fills axes 1 to 3. The copy file's 05 00 gives axis 1 the value 5,
// and its odd trailing 06 is ignored, so axis 2 keeps the held 2.
TEST_F(PositionFiles, ShortFileFillsOnlyTheAxesItHolds) {
    put("A/Position2.dat", le({7, -7, 70}));
    put("A/PositionCopyA.dat", Bytes{0x05, 0x00, 0x06});
    const Pose held = poseOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    EXPECT_EQ(data.pose(1, 2, held), poseOf({7, -7, 70, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(data.copy(1, held), poseOf({5, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// Axis 1 holds the copy mode, so each case writes distinct bytes. Both files are deleted first, so
// the tree shows exactly which file the mode chose. The read back must fill robot 3 (letter C)
// alone.
TEST_F(PositionFiles, CopyModeOneUsesTheCopyFileAnyOtherThePositionFile) {
    const struct {
        int copyMode;
        const char* rel;
    } cases[] = {{1, "C/PositionCopyC.dat"},
                 {2, "C/Position7.dat"},
                 {0, "C/Position7.dat"},
                 {-1, "C/Position7.dat"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copyMode);
        std::filesystem::remove(path("C/PositionCopyC.dat"));
        std::filesystem::remove(path("C/Position7.dat"));
        s.app.RobotLetter = "C";
        s.app.AktuellePos = 7;
        s.app.CopyMode = static_cast<std::int16_t>(c.copyMode);
        s.robot(3).Pose = poseOf({c.copyMode, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        store::ModAuslesenPositionen(s);
        EXPECT_EQ(tree(), (std::set<std::string>{"A", "B", "C", "D", "E", "F", c.rel}));
        EXPECT_EQ(bytes(c.rel), le({c.copyMode, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

        s.robot(3).Pose = Pose{};
        store::ModEinlesenPositionen(s);
        EXPECT_EQ(s.robot(3).Pose, poseOf({c.copyMode, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        for (int r : {1, 2, 4, 5, 6}) EXPECT_EQ(s.robot(r).Pose, Pose{}) << r;
    }
}

// Only an exact single capital A to F counts: case, padding, doubling and G all fail. Under both
// copy modes, neither the read nor the write changes any pose or creates any file.
TEST_F(PositionFiles, LetterThatNamesNoRobotTouchesNothing) {
    for (const char* letter : {"", "c", "a", "G", "AA", " C", "C "}) {
        SCOPED_TRACE(std::string("\"") + letter + "\"");
        s.app.RobotLetter = letter;
        for (const std::int16_t copyMode : {std::int16_t{0}, std::int16_t{1}}) {
            s.app.CopyMode = copyMode;
            for (int r = 1; r <= kRobotCount; ++r)
                s.robot(r).Pose[1] = static_cast<std::int16_t>(r);
            const State before = s;
            store::ModEinlesenPositionen(s);
            store::ModAuslesenPositionen(s);
            for (int r = 1; r <= kRobotCount; ++r) EXPECT_EQ(s.robot(r).Pose, before.robot(r).Pose);
            EXPECT_EQ(tree(), (std::set<std::string>{"A", "B", "C", "D", "E", "F"}));
        }
    }
}

// The Position5 files are decoys. The read uses AktuellePos 4 for every robot, each from its own
// folder. The three stored axes replace the held ones.
TEST_F(PositionFiles, ReadingAllPosesTakesEachRobotsOwnFile) {
    s.app.AktuellePos = 4;
    for (int r = 1; r <= kRobotCount; ++r) {
        put(std::string(1, robotLetter(r)) + "/Position4.dat", le({r, -r, 100 * r}));
        put(std::string(1, robotLetter(r)) + "/Position5.dat", le({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    }
    store::ModEinlesenAllePos(s);
    for (int r = 1; r <= kRobotCount; ++r) {
        EXPECT_EQ(s.robot(r).Pose, poseOf({r, -r, 100 * r, 0, 0, 0, 0, 0, 0, 0})) << r;
    }
}

// RobotLetter plays no part here. Each robot's file for number 31 is created with no bytes, the
// poses stay as they were, and the tree then holds six folders plus six files.
TEST_F(PositionFiles, ReadingAllPosesForANewNumberLeavesSixEmptyFiles) {
    s.app.AktuellePos = 31;
    s.app.RobotLetter = "Q";  // not looked at
    for (int r = 1; r <= kRobotCount; ++r) s.robot(r).Pose[10] = static_cast<std::int16_t>(r);
    const State before = s;
    store::ModEinlesenAllePos(s);
    for (int r = 1; r <= kRobotCount; ++r) {
        const std::string rel = std::string(1, robotLetter(r)) + "/Position31.dat";
        ASSERT_TRUE(exists(rel)) << rel;
        EXPECT_TRUE(bytes(rel).empty()) << rel;
        EXPECT_EQ(s.robot(r).Pose, before.robot(r).Pose) << r;
    }
    EXPECT_EQ(tree().size(), 12u);
}

// The write goes through the link into its 22-byte target. The link itself stays, the target's
// first 20 bytes change, and its last two 0x01 bytes survive.
TEST_F(PositionFiles, FileThatIsALinkIsReplacedWhereItPoints) {
    std::filesystem::create_directory(root + "/elsewhere");
    std::ofstream(root + "/elsewhere/pos.dat", std::ios::binary) << std::string(22, '\x01');
    std::filesystem::create_symlink(root + "/elsewhere/pos.dat", path("F/Position2.dat"));
    Pose pose;
    pose[10] = -1;
    data.setPose(6, 2, pose);
    EXPECT_TRUE(std::filesystem::is_symlink(path("F/Position2.dat")));
    Bytes want = le({0, 0, 0, 0, 0, 0, 0, 0, 0, -1});
    want.insert(want.end(), {0x01, 0x01});
    EXPECT_EQ(bytes("F/Position2.dat"), want);
    // No temporary file left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root + "/elsewhere"),
                            std::filesystem::directory_iterator()),
              1);
}

// Reading a missing file creates it and leaves the caller's array as it was. Reading four values
// from a six-byte file fills out[0] to out[2] and leaves out[3] at 44.
TEST_F(PositionFiles, RawValueAccessKeepsItsContract) {
    // Tools and tests read and write 16-bit files through readInt16s with their own arrays.
    std::int16_t out[4] = {11, 22, 33, 44};
    store::readInt16s(path("B/Position9.dat"), out, 4);
    EXPECT_TRUE(exists("B/Position9.dat"));
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(out[3], 44);

    const std::int16_t values[3] = {-32768, 32767, -1};
    store::writeInt16s(path("B/Position9.dat"), values, 3);
    EXPECT_EQ(bytes("B/Position9.dat"), (Bytes{0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF}));
    store::readInt16s(path("B/Position9.dat"), out, 4);
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[1], 32767);
    EXPECT_EQ(out[2], -1);
    EXPECT_EQ(out[3], 44);
}

}  // namespace
}  // namespace kinemo
