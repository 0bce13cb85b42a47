// Kinemo's link against the running stand-ins: attach, cell traffic, journals, failures.

#include <signal.h>

#include <functional>
#include <thread>

#include "Harness.h"
#include "link/Cells.h"
#include "link/Messages.h"
#include "link/Sheet.h"
#include "link/SolidSet.h"
#include "state/State.h"

namespace kinemo::standin::test {
namespace {

using Lines = std::vector<std::string>;

class Link : public OfficeTest {};

TEST_F(Link, AttachesWritesAndReadsAndJournalsEveryOperationInOrder) {
    startSheet();
    startCad();
    auto reg = registry();
    State s;
    modSolidSet(s, reg);
    EXPECT_EQ(s.app.DocPath, docFolder);
    EXPECT_EQ(readLines(cadJournal), Lines{"command 33068"});

    for (int r = 1; r <= kRobotCount; ++r)
        for (int a = 1; a <= kAxisCount; ++a)
            s.robot(r).Pose[a] = static_cast<std::int16_t>(r * 100 + a);
    s.robot(6).Pose[10] = -32768;
    modUpdateExcel(s);

    link::Worksheet& sheet = *s.app.XlSheet;
    sheet.writeReal("A1", 44.75);
    sheet.writeReal("A2", 0.1);
    sheet.writeReal("A3", 1.0 / 3.0);
    sheet.writeInt("B1", -5);
    EXPECT_EQ(sheet.readTexts({"A1", "A2", "A3", "B1", "F10", "C2", "G1"}),
              (Lines{"44.75", "0.1", link::formatReal(1.0 / 3.0), "-5", "-32768", "302", ""}));
    EXPECT_EQ(sheet.readText("A4"), "104");

    Lines expected;
    for (int i = 0; i < 60; ++i) {
        const int r = i / 10 + 1, a = i % 10 + 1;
        expected.push_back("int " + link::cellAddressAt(i) + " " +
                           std::to_string(i == 59 ? -32768 : r * 100 + a));
    }
    Lines tail{"real A1 44.75", "real A2 0.1", "real A3 " + link::formatReal(1.0 / 3.0),
               "int B1 -5",     "read A1",     "read A2",
               "read A3",       "read B1",     "read F10",
               "read C2",       "read G1",     "read A4"};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(readLines(sheetJournal), expected);
}

TEST_F(Link, QuitEndsTheSheetWithoutAskingAndRemovesItsSocket) {
    startSheet();
    auto reg = registry();
    auto app = reg.sheetApp();
    app->workbook(link::kWorkbookName)->worksheet(link::kSheetName)->writeInt("A1", 1);
    app->quit();
    EXPECT_EQ(sheet->waitExit(), 0);
    EXPECT_FALSE(exists(sheetSocket()));
    EXPECT_EQ(readLines(sheetJournal), (Lines{"int A1 1", "quit"}));
}

// Each missing piece stops the attach with its own message, and nothing is written anywhere.
TEST_F(Link, EachAttachFailureNamesWhatIsMissing) {
    const struct {
        const char* what;
        bool sheetRuns;
        std::vector<std::string> sheetArgs;
        bool cadRuns, cadHasDocument;
        std::string message;
    } cases[] = {
        {"Tabellenkalkulation fehlt", false, {}, true, true, link::notRunning(link::kSheetAppName)},
        {"andere Arbeitsmappe",
         true,
         {"--workbook", "Andere.xls"},
         true,
         true,
         link::noWorkbook(link::kWorkbookName)},
        {"anderes Blatt", true, {"--sheet", "Blatt1"}, true, true, link::noSheet(link::kSheetName)},
        {"CAD fehlt", true, {}, false, false, link::notRunning(link::kCadAppName)},
        {"kein Dokument", true, {}, true, false, link::noActiveDocument()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(sheetJournal.c_str());
        std::remove(cadJournal.c_str());
        if (c.sheetRuns) startSheet(c.sheetArgs);
        if (c.cadRuns) startCad(c.cadHasDocument);
        auto reg = registry();
        State s;
        try {
            modSolidSet(s, reg);
            ADD_FAILURE() << "attach succeeded";
        } catch (const link::LinkError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_FALSE(s.app.XlSheet);
        EXPECT_EQ(s.app.DocPath, "");
        EXPECT_EQ(readLines(sheetJournal), Lines{});
        EXPECT_EQ(readLines(cadJournal), Lines{});
        sheet.reset();
        cad.reset();
    }
}

TEST_F(Link, RefusedWritesSurfaceAtSyncNamingTheFirstOneWhileTheRestAreCarriedOut) {
    startSheet();
    auto reg = registry();
    auto sheet = reg.sheetApp()->workbook(link::kWorkbookName)->worksheet(link::kSheetName);
    sheet->writeInt("A1", 1);
    sheet->writeInt("A0", 2);
    sheet->writeReal("a3", 3);
    sheet->writeInt("A2", 4);
    try {
        sheet->sync();
        ADD_FAILURE() << "sync succeeded";
    } catch (const link::LinkError& e) {
        EXPECT_EQ(e.what(),
                  link::cellOperationFailed("Schreiben", "A0", "Ungültige Zelladresse: A0"));
    }
    // The connection is still good and the error was reported once.
    EXPECT_EQ(sheet->readText("A2"), "4");
    EXPECT_EQ(readLines(sheetJournal), (Lines{"int A1 1", "int A2 4", "read A2"}));
}

std::shared_ptr<link::Worksheet> attachSheet(link::Registry& reg) {
    return reg.sheetApp()->workbook(link::kWorkbookName)->worksheet(link::kSheetName);
}

std::string failureOf(const std::function<void()>& op) {
    try {
        op();
    } catch (const link::LinkError& e) {
        return e.what();
    }
    return "<kein Fehler>";
}

const std::string kGone = "Verbindung zu \"Excel.Application\" getrennt";

TEST_F(Link, ASheetKilledBetweenBatchesFailsTheNextCellOperationNamingIt) {
    startSheet();
    auto reg = registry();
    auto ws = attachSheet(reg);
    ws->writeInt("A1", 1);
    ws->sync();
    sheet->signal(SIGKILL);
    ASSERT_TRUE(sheet->waitExit());

    EXPECT_EQ(failureOf([&] { ws->writeInt("A3", 3); }),
              link::cellOperationFailed("Schreiben", "A3", kGone));
    EXPECT_EQ(failureOf([&] { ws->readText("B7"); }),
              link::cellOperationFailed("Lesen", "B7", kGone));
}

TEST_F(Link, ASheetKilledWithWritesQueuedFailsNamingTheFirstUnanswered) {
    startSheet();
    auto reg = registry();
    auto ws = attachSheet(reg);
    ws->writeReal("C4", 1.5);
    sheet->signal(SIGKILL);
    ASSERT_TRUE(sheet->waitExit());
    ws->writeReal("C5", 2.5);
    EXPECT_EQ(failureOf([&] { ws->sync(); }), link::cellOperationFailed("Schreiben", "C4", kGone));
}

TEST_F(Link, ASilentSheetFailsAfterTheTimeoutInsteadOfHanging) {
    startSheet();
    auto reg = registry(std::chrono::milliseconds(300));
    auto ws = attachSheet(reg);
    sheet->pause();
    EXPECT_EQ(failureOf([&] {
                  ws->readTexts({"A1", "A2"});
              }),
              link::cellOperationFailed("Lesen", "A1",
                                        "\"Excel.Application\" antwortet nicht (300 ms gewartet)"));
    sheet->signal(SIGCONT);
}

}  // namespace
}  // namespace kinemo::standin::test
