/*
 * Tests cell addressing, number formatting, the Cells writer and the attach and update steps of
 * the sheet link. RecordingSheet turns each Worksheet call into one string, so the tests can check
 * both the order of calls and whether reads were batched. MemoryOffice keeps a journal of request
 * lines and a count of syncs that the tests read after the calls. modSolidSet must run first
 * because it attaches the sheet and document that modUpdateExcel and releaseSheet then use through
 * State.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "link/Cells.h"
#include "link/Link.h"
#include "link/Sheet.h"
#include "link/SolidSet.h"
#include "support/Memory.h"

namespace kinemo::link {
namespace {

// cellAddress takes the robot as the column and the axis as the row, both one-based. cellAddressAt
// takes a zero-based index with ten rows to a column, so index 10 gives column 2, row 1, which is
// "B1", and index 59 gives column 6, row 10, which is "F10".
TEST(CellAddress, SixtyCellsInWriteOrder) {
    EXPECT_EQ(cellAddress(1, 1), "A1");
    EXPECT_EQ(cellAddress(1, 10), "A10");
    EXPECT_EQ(cellAddress(6, 10), "F10");
    EXPECT_EQ(cellAddressAt(0), "A1");
    EXPECT_EQ(cellAddressAt(9), "A10");
    EXPECT_EQ(cellAddressAt(10), "B1");
    EXPECT_EQ(cellAddressAt(59), "F10");
}

// A parsed column is zero-based and a row one-based, so "AA1" is column 26 and letters carry on
// past Z. Rows stop at 65536. Lowercase letters, a leading zero, a trailing space, three letters
// and a sign are all refused.
TEST(CellAddress, ParsesA1StyleAndRejectsTheRest) {
    const struct {
        const char* text;
        bool ok;
        int column, row;
    } cases[] = {
        {"A1", true, 0, 1},    {"F10", true, 5, 10},       {"Z9", true, 25, 9},
        {"AA1", true, 26, 1},  {"B65536", true, 1, 65536}, {"", false, 0, 0},
        {"A", false, 0, 0},    {"1", false, 0, 0},         {"A0", false, 0, 0},
        {"a1", false, 0, 0},   {"A01", false, 0, 0},       {"A1 ", false, 0, 0},
        {"AAA1", false, 0, 0}, {"A65537", false, 0, 0},    {"A-1", false, 0, 0},
    };
    for (const auto& c : cases) {
        auto ref = parseCellAddress(c.text);
        ASSERT_EQ(ref.has_value(), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(ref->column, c.column) << c.text;
        EXPECT_EQ(ref->row, c.row) << c.text;
        // Only accepted cases reach this round trip, since refused ones continue above.
        EXPECT_EQ(formatCellAddress(*ref), c.text);
    }
}

// The fixed cases show that whole numbers and short fractions print without trailing zeros. The
// loop requires std::stod of the text to give back exactly the same double, including values that
// need seventeen digits and values at the edge of the range.
TEST(FormatReal, ShortestTextThatReadsBack) {
    EXPECT_EQ(formatReal(44.75), "44.75");
    EXPECT_EQ(formatReal(199.75), "199.75");
    EXPECT_EQ(formatReal(1), "1");
    EXPECT_EQ(formatReal(-3.5), "-3.5");
    for (double v : {0.1, 1.0 / 3.0, 2.1333333333333333, 1e-300, 32767.0, -32768.0,
                     std::numeric_limits<double>::max()}) {
        EXPECT_EQ(std::stod(formatReal(v)), v) << formatReal(v);
    }
}

// A sheet that records each call as it comes, batches as batches.
class RecordingSheet : public Worksheet {
public:
    // One entry per call, in call order.
    std::vector<std::string> calls;
    void writeInt(const std::string& cell, std::int16_t value) override {
        calls.push_back("int " + cell + " " + std::to_string(value));
    }
    void writeReal(const std::string& cell, double value) override {
        calls.push_back("real " + cell + " " + formatReal(value));
    }
    std::string readText(const std::string& cell) override {
        calls.push_back("read " + cell);
        return "t" + cell;
    }
    // A whole batch is logged as one "reads" line, so a test can tell one batched read from ten
    // single reads.
    std::vector<std::string> readTexts(const std::vector<std::string>& cells) override {
        std::string line = "reads";
        std::vector<std::string> texts;
        for (const auto& c : cells) {
            line += " " + c;
            texts.push_back("t" + c);
        }
        calls.push_back(line);
        return texts;
    }
    void sync() override { calls.push_back("sync"); }
};

// Axis a gets first - a, so poseFrom(100) holds 99 at axis 1 down to 90 at axis 10.
Pose poseFrom(int first) {
    Pose p;
    for (int a = 1; a <= kAxisCount; ++a) p[a] = static_cast<std::int16_t>(first - a);
    return p;
}

// A pose gives ten int writes plus one batched read, which makes eleven calls. Axes 3 and 10 are
// set to the int16 limits to show that they pass through unchanged. calls[2] is axis 3.
TEST(Cells, APoseIsItsRobotsTenIntegersAndItsTextsOneBatchedRead) {
    const struct {
        int robot;
        const char* letter;
    } cases[] = {{1, "A"}, {2, "B"}, {6, "F"}};
    for (const auto& c : cases) {
        RecordingSheet sheet;
        Cells cells(sheet);
        Pose pose = poseFrom(c.robot * 100);
        pose[3] = -32768;
        pose[10] = 32767;
        cells.writePose(c.robot, pose);
        const auto texts = cells.readAxisTexts(c.robot);

        const std::string l = c.letter;
        ASSERT_EQ(sheet.calls.size(), 11u) << l;
        EXPECT_EQ(sheet.calls[0], "int " + l + "1 " + std::to_string(c.robot * 100 - 1));
        EXPECT_EQ(sheet.calls[2], "int " + l + "3 -32768");
        EXPECT_EQ(sheet.calls[9], "int " + l + "10 32767");
        std::string reads = "reads";
        for (int a = 1; a <= kAxisCount; ++a) reads += " " + l + std::to_string(a);
        EXPECT_EQ(sheet.calls[10], reads) << "one round trip, no sync of its own";
        EXPECT_EQ(texts[0], "t" + l + "1");
        EXPECT_EQ(texts[9], "t" + l + "10");
    }
}

// The values are written column by column. Index 12 gives 12 / 10 = 1 (column B) and 12 % 10 = 2
// (row 3), so its line is "B3". Exactly one sync follows the sixty writes.
TEST(Cells, AnInterpolationStepIsSixtyRealsInOrderThenOneSync) {
    RecordingSheet sheet;
    Cells cells(sheet);
    std::array<double, kLabelCount> values{};
    // Adding 0.25 gives every value a fractional part, so the reals cannot pass for integers.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = 0.25 + static_cast<double>(i);
    values[12] = 199.75;
    cells.writeInterpolated(values);
    ASSERT_EQ(sheet.calls.size(), 61u);
    EXPECT_EQ(sheet.calls[0], "real A1 0.25");
    EXPECT_EQ(sheet.calls[9], "real A10 9.25");
    EXPECT_EQ(sheet.calls[10], "real B1 10.25");
    EXPECT_EQ(sheet.calls[12], "real B3 199.75");
    EXPECT_EQ(sheet.calls[59], "real F10 59.25");
    EXPECT_EQ(sheet.calls[60], "sync");
}

// The journal is cleared after attaching, so that only the update's own lines are counted. Robot
// r, axis a holds r*100 - a: robot 1, axis 1 gives 99, and robot 6, axis 10 gives 590. Robot 2,
// axis 3 sits at journal index 12, which is "B3".
TEST(UpdateExcel, WritesSixtyIntegersInOrderAndSyncsOnce) {
    MemoryOffice office;
    MemoryRegistry registry(office);
    State s;
    link::modSolidSet(s, registry);
    office.journal.clear();
    for (int r = 1; r <= kRobotCount; ++r)
        for (int a = 1; a <= kAxisCount; ++a)
            s.robot(r).Pose[a] = static_cast<std::int16_t>(r * 100 - a);
    s.robot(2).Pose[3] = -32768;

    link::modUpdateExcel(s);

    ASSERT_EQ(office.journal.size(), 60u);
    EXPECT_EQ(office.journal.front(), "int A1 99");
    EXPECT_EQ(office.journal[9], "int A10 90");
    EXPECT_EQ(office.journal[12], "int B3 -32768");
    EXPECT_EQ(office.journal.back(), "int F10 590");
    EXPECT_EQ(office.syncs, 1);
}

// DocPath is the document folder without its trailing slash. Attaching journals exactly one
// command line. releaseSheet drops the workbook and the sheet but keeps XlApp.
TEST(SolidSet, AttachesInOrderAndStartsTheCommand) {
    MemoryOffice office;
    office.documentFolder = "/home/u/robots/";
    MemoryRegistry registry(office);
    State s;
    link::modSolidSet(s, registry);
    EXPECT_TRUE(s.app.XlApp && s.app.XlWorkbook && s.app.XlSheet && s.app.CadApp && s.app.CadDoc);
    EXPECT_EQ(s.app.DocPath, "/home/u/robots");
    EXPECT_EQ(office.journal, std::vector<std::string>{"command 33068"});
    link::releaseSheet(s);
    EXPECT_FALSE(s.app.XlWorkbook);
    EXPECT_FALSE(s.app.XlSheet);
    EXPECT_TRUE(s.app.XlApp);
}

// Each case takes away one piece. The LinkError text must name that piece, and afterwards the
// State must still hold no sheet and no path, and no request may have been journaled.
TEST(SolidSet, EachMissingPieceNamesItselfAndAttachesNothing) {
    const struct {
        void (*breakIt)(MemoryOffice&);
        const char* mentions;
    } cases[] = {
        {[](MemoryOffice& o) { o.sheetRunning = false; }, "Excel.Application"},
        {[](MemoryOffice& o) { o.workbooks.clear(); }, "Schnittstelle.xls"},
        {[](MemoryOffice& o) { o.sheets.clear(); }, "Tabelle1"},
        {[](MemoryOffice& o) { o.cadRunning = false; }, "SolidEdge.Application"},
        {[](MemoryOffice& o) { o.hasDocument = false; }, "kein aktives Dokument"},
    };
    for (const auto& c : cases) {
        MemoryOffice office;
        c.breakIt(office);
        MemoryRegistry registry(office);
        State s;
        try {
            link::modSolidSet(s, registry);
            // This is reached only if modSolidSet returned without throwing.
            ADD_FAILURE() << "no error for " << c.mentions;
        } catch (const LinkError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
        EXPECT_FALSE(s.app.XlSheet);
        EXPECT_TRUE(s.app.DocPath.empty());
        EXPECT_TRUE(office.journal.empty());
    }
}

// The in-memory sheet takes and journals what a stand-in would, and refuses what it would.
TEST(MemorySheet, JournalsTheRequestLinesAndRefusesACellTheProtocolCannotCarry) {
    // The sheet is reached through the same workbook and sheet names that attaching uses. A
    // refused address throws LinkError and adds no journal line. The read returns the text of the
    // earlier real write.
    MemoryOffice office;
    MemoryRegistry registry(office);
    auto sheet = registry.sheetApp()->workbook(kWorkbookName)->worksheet(kSheetName);
    sheet->writeReal("AB12", 0.1);
    sheet->writeInt("F10", -7);
    EXPECT_EQ(sheet->readText("AB12"), "0.1");
    EXPECT_THROW(sheet->writeInt("A0", 1), LinkError);
    EXPECT_THROW(sheet->readText("a1"), LinkError);
    EXPECT_EQ(office.journal,
              (std::vector<std::string>{"real AB12 0.1", "int F10 -7", "read AB12"}));
}

}  // namespace
}  // namespace kinemo::link
