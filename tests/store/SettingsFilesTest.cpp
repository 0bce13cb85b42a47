/*
 * Tests for three kinds of file in the data folder, all driven through the DataFiles fixture and
 * the store operations. The first is the settings file: six robots, ten axes and three 16-bit
 * fields (Bereich, ScrKln, ScrGrs) at offset 60*(r-1) + 6*(a-1) + 2*k, which makes 360 bytes. The
 * second is the single-robot preset files, which are 60-byte blocks in that same per-robot layout
 * and are chosen by a fixed key. The third is the label file, which holds kLabelCount lines
 * encoded in Windows-1252 with CRLF endings. Helpers build a distinct sample value per robot, axis
 * and field, so any misplaced value shows up.
 */
#include <gtest/gtest.h>

#include "DataFiles.h"
#include "store/Store.h"

namespace kinemo {
namespace {

using testing::Bytes;
using testing::le;
using SettingsFile = testing::DataFiles;
using LabelFile = testing::DataFiles;

// A different value for every robot, axis and field, with the extremes and negatives in it.
std::int16_t sample(int r, int a, int k) {
    // Two fixed corners carry the int16 extremes so both limits pass through the file.
    if (r == 1 && a == 1 && k == 0) return -32768;
    if (r == 6 && a == 10 && k == 2) return 32767;
    // For example, robot 2, axis 1, field 0 gives 2010. Odd axes are negated, which makes it
    // -2010.
    const int v = 1000 * r + 10 * a + k;
    return static_cast<std::int16_t>(a % 2 ? -v : v);
}

std::int16_t& field(AxisSettings& x, int k) {
    // k 0 is Bereich and k 1 is ScrKln, while any other k falls to ScrGrs.
    return k == 0 ? x.Bereich : k == 1 ? x.ScrKln : x.ScrGrs;
}

store::AllSettings sampleSettings() {
    store::AllSettings all;
    for (int r = 1; r <= kRobotCount; ++r)
        for (int a = 1; a <= kAxisCount; ++a)
            for (int k = 0; k < 3; ++k)
                field(all[static_cast<std::size_t>(r - 1)][a], k) = sample(r, a, k);
    return all;
}

void fillSample(State& s) {
    const store::AllSettings all = sampleSettings();
    for (int r = 1; r <= kRobotCount; ++r)
        s.robot(r).Settings = all[static_cast<std::size_t>(r - 1)];
}

store::RobotSettings allDefaults() {
    store::RobotSettings d;
    for (auto& a : d) a = store::kDefaultAxisSettings;
    return d;
}

int at(const Bytes& b, std::size_t offset) {
    // The high byte is shifted up and the sum is narrowed to int16 so the sign comes back. For
    // example, 26 F8 becomes 0xF826, which is -2010.
    return static_cast<std::int16_t>(b[offset] | (b[offset + 1] << 8));
}

TEST_F(SettingsFile, EveryValueLiesAtItsOffsetAndComesBack) {
    data.setSettings(sampleSettings());
    const Bytes b = bytes("Einstellen1.dat");
    // No file existed before, so the size is exactly the layout's 360 bytes.
    ASSERT_EQ(b.size(), 360u);
    for (int r = 1; r <= kRobotCount; ++r)
        for (int a = 1; a <= kAxisCount; ++a)
            for (int k = 0; k < 3; ++k) {
                // For example, robot 6, axis 10, field 2 sits at 300 + 54 + 4 = 358, which is the
                // 32767 checked below.
                const auto offset = static_cast<std::size_t>(60 * (r - 1) + 6 * (a - 1) + 2 * k);
                EXPECT_EQ(at(b, offset), sample(r, a, k)) << r << ' ' << a << ' ' << k;
            }
    // Robot B axis 1 Bereich, robot F axis 10 ScrGrs, as raw bytes.
    EXPECT_EQ(b[60], 0x26);  // -2010 = F826
    EXPECT_EQ(b[61], 0xF8);
    EXPECT_EQ(b[358], 0xFF);
    EXPECT_EQ(b[359], 0x7F);

    EXPECT_EQ(data.settings(), sampleSettings());
}

// RobotLetter C does not narrow the write, and a fresh State with letter A reads all six robots
// back. Its DocPath points at the same root so it finds the file.
TEST_F(SettingsFile, TheOperationsMoveAllSixRobotsWhicheverWindowCalls) {
    fillSample(s);
    s.app.RobotLetter = "C";
    store::ModAuslesenEinstellung1(s);
    EXPECT_EQ(data.settings(), sampleSettings());

    State back;
    back.app.DocPath = root;
    back.app.RobotLetter = "A";
    store::ModEinlesenEinstellung1(back);
    for (int r = 1; r <= kRobotCount; ++r) EXPECT_EQ(back.robot(r).Settings, s.robot(r).Settings);
}

// Only the first 360 bytes are rewritten, and the 40 bytes of 0x5A past the layout stay.
TEST_F(SettingsFile, WriteKeepsBytesBeyondTheLayout) {
    Bytes old(400, 0x5A);
    put("Einstellen1.dat", old);
    data.setSettings(sampleSettings());
    const Bytes b = bytes("Einstellen1.dat");
    ASSERT_EQ(b.size(), 400u);
    EXPECT_EQ(at(b, 0), -32768);
    EXPECT_EQ(Bytes(b.begin() + 360, b.end()), Bytes(40, 0x5A));
}

TEST_F(SettingsFile, MissingOrShortFileGivesDefaultsForWhatItLacks) {
    // A missing file gives defaults for every robot and axis, and the file is created.
    for (const auto& robot : data.settings()) EXPECT_EQ(robot, allDefaults());
    EXPECT_TRUE(exists("Einstellen1.dat"));

    // Robot A whole, robot B axis 1 Bereich and ScrKln, and a stray odd byte.
    Bytes b;
    // The values 0 to 29 are exactly robot A's 30 fields, so axis a holds 3(a-1), 3(a-1)+1 and
    // 3(a-1)+2. Axis 10 therefore reads 27, 28, 29.
    for (int i = 0; i < 30; ++i) {
        const Bytes v = le({i});
        b.insert(b.end(), v.begin(), v.end());
    }
    const Bytes bAxis1 = le({-5, 6});
    b.insert(b.end(), bAxis1.begin(), bAxis1.end());
    b.push_back(0x33);
    put("Einstellen1.dat", b);
    const store::AllSettings read = data.settings();
    EXPECT_EQ(read[0][1], (AxisSettings{0, 1, 2}));
    EXPECT_EQ(read[0][10], (AxisSettings{27, 28, 29}));
    // Only Bereich and ScrKln of robot B's axis 1 are complete, so its ScrGrs is the default 10,
    // and the odd byte 0x33 is ignored.
    EXPECT_EQ(read[1][1], (AxisSettings{-5, 6, 10}));
    EXPECT_EQ(read[1][2], (AxisSettings{720, 1, 10}));
    EXPECT_EQ(read[5][10], (AxisSettings{720, 1, 10}));
}

class PresetFiles : public testing::DataFiles {
protected:
    // Sample settings and the labels L1, L2, ... make any stray change to another robot or to Info
    // show.
    void SetUp() override {
        DataFiles::SetUp();
        fillSample(s);
        for (int i = 1; i <= kLabelCount; ++i) s.Info[i] = "L" + std::to_string(i);
    }
    // Robot r's 60-byte block of a written settings file.
    Bytes block(int r) {
        // The whole settings file is written first, so the block holds robot r's current settings.
        store::ModAuslesenEinstellung1(s);
        const Bytes all = bytes("Einstellen1.dat");
        return Bytes(all.begin() + 60 * (r - 1), all.begin() + 60 * r);
    }
};

TEST_F(PresetFiles, LoadsIntoExactlyTheNamedRobot) {
    Bytes geier;
    // Value i is -(i+1)*7 and lands at axis i/3 + 1, field i%3. Axis 1 therefore gets -7, -14,
    // -21.
    for (int i = 0; i < 30; ++i) {
        const Bytes v = le({-(i + 1) * 7});
        geier.insert(geier.end(), v.begin(), v.end());
    }
    put("Geier.dat", geier);
    s.app.PresetName = "Geier";
    s.app.RobotLetter = "C";
    const State before = s;
    store::ModEinlesenRobtyp(s);
    for (int a = 1; a <= kAxisCount; ++a) {
        const int base = -(3 * (a - 1) + 1) * 7;
        EXPECT_EQ(s.robot(3).Settings[a], (AxisSettings{static_cast<std::int16_t>(base),
                                                        static_cast<std::int16_t>(base - 7),
                                                        static_cast<std::int16_t>(base - 14)}))
            << a;
    }
    // Only robot C changes. The labels and the preset file's bytes must be as before.
    for (int r : {1, 2, 4, 5, 6}) EXPECT_EQ(s.robot(r).Settings, before.robot(r).Settings) << r;
    EXPECT_EQ(s.Info, before.Info);
    EXPECT_EQ(bytes("Geier.dat"), geier);
}

TEST_F(PresetFiles, BlockCutFromTheSettingsFileIsAPreset) {
    put("Dohle_S.dat", block(2));
    EXPECT_EQ(data.preset("Dohle_S"), s.robot(2).Settings);
    // Robot 2's axis 1 Bereich is -2010, which shows the block is read from its own start.
    EXPECT_EQ(data.preset("Dohle_S")[1].Bereich, sample(2, 1, 0));
}

// Amsel.dat and Dohle-S.dat exist, so only a failed match on the key or the letter can keep them
// from loading. Case, trailing space, hyphen, empty and non-ASCII keys match nothing, and neither
// do letters other than an exact A to F.
TEST_F(PresetFiles, KeysAndLettersThatMatchNothingTouchNothing) {
    put("Amsel.dat", block(1));
    put("Dohle-S.dat", block(1));
    const struct {
        const char* preset;
        const char* letter;
    } cases[] = {{"Dohle-S", "B"}, {"amsel", "B"}, {"Amsel ", "B"}, {"", "B"},
                 {"360°", "B"},    {"Amsel", ""},  {"Amsel", "b"},  {"Amsel", "G"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " / " + c.letter);
        s.app.PresetName = c.preset;
        s.app.RobotLetter = c.letter;
        const auto filesBefore = tree();
        const State before = s;
        store::ModEinlesenRobtyp(s);
        for (int r = 1; r <= kRobotCount; ++r)
            EXPECT_EQ(s.robot(r).Settings, before.robot(r).Settings);
        EXPECT_EQ(tree(), filesBefore);
    }
}

TEST_F(PresetFiles, ShortPresetFillsOnlyWhatItHolds) {
    // Four values fill axis 1 fully and only Bereich of axis 2. Everything after that is taken
    // from held.
    put("Sonstiges.dat", le({360, 2, 20, 180}));
    const store::RobotSettings held = s.robot(1).Settings;
    const store::RobotSettings read = data.preset("Sonstiges", held);
    EXPECT_EQ(read[1], (AxisSettings{360, 2, 20}));
    EXPECT_EQ(read[2].Bereich, 180);
    EXPECT_EQ(read[2].ScrKln, held[2].ScrKln);
    EXPECT_EQ(read[10], held[10]);
}

// Loading a missing preset throws a FileError that quotes its full path, creates nothing and
// leaves robot D as it was.
TEST_F(PresetFiles, MissingPresetIsReportedAndNotCreated) {
    s.app.PresetName = "Ibis";
    s.app.RobotLetter = "D";
    const State before = s;
    try {
        store::ModEinlesenRobtyp(s);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find(root + "/data/Ibis.dat"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("Datei fehlt"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(exists("Ibis.dat"));
    EXPECT_EQ(s.robot(4).Settings, before.robot(4).Settings);
}

// presetProblem returns an empty string when nothing is wrong. Otherwise it gives a message that
// quotes the file's path and says whether the file is absent or has fewer than 60 bytes. A file
// longer than 60 bytes, such as the 64-byte case, is fine.
TEST_F(PresetFiles, ProblemNamesAMissingOrShortFileAndNothingElse) {
    const struct {
        const char* key;
        int bytes;             // below 0: no file
        const char* expected;  // in the message; null: no problem
    } cases[] = {
        {"Ibis", -1, "wurde nicht gefunden"},
        {"Ibis", 0, "hat 0 statt 60 Bytes"},
        {"Dohle_S", 59, "hat 59 statt 60 Bytes"},
        {"Dohle_S", 60, nullptr},
        {"Sonstiges", 64, nullptr},
        {"Dohle-S", -1, nullptr},  // no preset's key: loading ignores it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.bytes));
        // The file is removed first so each case starts from its own size, or from no file at all.
        std::filesystem::remove(path(std::string(c.key) + ".dat"));
        if (c.bytes >= 0)
            put(std::string(c.key) + ".dat", Bytes(static_cast<std::size_t>(c.bytes), 7));
        const auto filesBefore = tree();
        const std::string problem = data.presetProblem(c.key);
        if (c.expected) {
            EXPECT_NE(problem.find("\"" + path(std::string(c.key) + ".dat") + "\""),
                      std::string::npos)
                << problem;
            EXPECT_NE(problem.find(c.expected), std::string::npos) << problem;
        } else {
            EXPECT_EQ(problem, "");
        }
        EXPECT_EQ(tree(), filesBefore) << "looking creates nothing";
    }
}

std::string lines(const std::vector<std::string>& v) {
    std::string out;
    // Every line, including the last, ends in CRLF, which is the form the label writer produces.
    for (const auto& l : v) out += l + "\r\n";
    return out;
}

TEST_F(LabelFile, LabelsAreWrittenInWindows1252LineByLine) {
    Info info;
    for (int i = 1; i <= kLabelCount; ++i) info[i] = std::to_string(i);
    info[1] = "  Drehachse ä ";
    info[2] = "";
    info[3] = "ÄÖÜß€ü°";
    info[4] = "a\r\nb\nc";
    info[5] = "日本 x";         // not in the code page
    info[6] = "\xC3\x28 \xFF";  // broken UTF-8
    data.setLabels(info);

    std::vector<std::string> want;
    for (int i = 1; i <= kLabelCount; ++i) want.push_back(std::to_string(i));
    want[0] = "  Drehachse \xE4 ";
    want[1] = "";
    want[2] = "\xC4\xD6\xDC\xDF\x80\xFC\xB0";
    want[3] = "a  b c";
    want[4] = "?? x";
    want[5] = "?( ?";
    const std::string file = lines(want);
    EXPECT_EQ(bytes("Info.dat"), Bytes(file.begin(), file.end()));
}

// Whitespace-only labels and typographic characters that Windows-1252 holds come back exactly. The
// stale label in the fresh State is overwritten.
TEST_F(LabelFile, LabelsComeBackExactly) {
    for (int i = 1; i <= kLabelCount; ++i)
        s.Info[i] = std::string(static_cast<std::size_t>(i % 4), ' ');
    s.Info[7] = " Greifer auf/zu ";
    s.Info[30] = "Höhe in mm";
    s.Info[60] = "‚Zange‘ – Š";
    store::ModAuslesenInfo(s);
    State back;
    back.app.DocPath = root;
    back.Info[3] = "stale";
    store::ModEinlesenInfo(back);
    EXPECT_EQ(back.Info, s.Info);
}

TEST_F(LabelFile, EveryByteOfTheCodePageSurvivesAReadAndAWrite) {
    Info info;
    std::string all;
    for (int c = 0; c < 256; ++c) {
        if (c != '\r' && c != '\n') all += static_cast<char>(c);
    }
    std::vector<std::string> v(60, "");
    v[9] = all;
    const std::string file = lines(v);
    put("Info.dat", file);
    info = data.labels();
    EXPECT_EQ(info[10].substr(0, 2), std::string("\0\x01", 2));
    EXPECT_NE(info[10].find("\x7F\u20AC\u0081\u201A"), std::string::npos);
    EXPECT_NE(info[10].find("\u009D\u017E"), std::string::npos);
    EXPECT_EQ(info[10].substr(info[10].size() - 2), "\u00FF");
    std::filesystem::remove(path("Info.dat"));
    data.setLabels(info);
    EXPECT_EQ(bytes("Info.dat"), Bytes(file.begin(), file.end()));
}

// Lines past the sixtieth are dropped on read, and the write emits exactly sixty lines.
TEST_F(LabelFile, SixtyLinesAreReadAndWrittenWhateverTheFileHeld) {
    Info info;
    std::vector<std::string> v;
    for (int i = 1; i <= 75; ++i) v.push_back("z" + std::to_string(i));
    put("Info.dat", lines(v));
    info = data.labels();
    EXPECT_EQ(info[1], "z1");
    EXPECT_EQ(info[60], "z60");
    data.setLabels(info);
    v.resize(60);
    const std::string sixty = lines(v);
    EXPECT_EQ(bytes("Info.dat"), Bytes(sixty.begin(), sixty.end()));

    // Fewer lines, some ending in LF alone, the last without an end: the rest are empty.
    put("Info.dat", std::string("eins\r\nzwei\ndrei\r\n\r\nf\xFC"
                                "nf"));
    info = data.labels();
    EXPECT_EQ(info[1], "eins");
    EXPECT_EQ(info[2], "zwei");
    EXPECT_EQ(info[3], "drei");
    EXPECT_EQ(info[4], "");
    EXPECT_EQ(info[5], "f\xC3\xBCnf") << "0xFC read as UTF-8 ü";
    for (int i = 6; i <= kLabelCount; ++i) EXPECT_EQ(info[i], "") << i;
}

// A missing label file gives kLabelCount empty labels and is created with no bytes.
TEST_F(LabelFile, MissingFileGivesEmptyLabelsAndIsCreatedEmpty) {
    Info info;
    info = data.labels();
    for (const auto& l : info) EXPECT_EQ(l, "");
    EXPECT_TRUE(exists("Info.dat"));
    EXPECT_TRUE(bytes("Info.dat").empty());
}

}  // namespace
}  // namespace kinemo
