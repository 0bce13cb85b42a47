// The sheet's grid and the numbers both stand-ins' windows show: rounded for reading, exact in
// the cell, the journal and the tool tip.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cstdlib>

#include "common/Journal.h"
#include "common/NumberText.h"
#include "common/Server.h"
#include "common/WindowPlace.h"
#include "link/Protocol.h"
#include "sheet/SheetService.h"
#include "sheet/SheetWindow.h"

namespace kinemo::standin {
namespace {

TEST(NumberText, RoundsForReadingAndLeavesEverythingElse) {
    const struct {
        const char* text;
        int decimals;
        const char* shown;
    } cases[] = {
        {"275.84000000000003", 6, "275.84"},
        {"1299.5833333333333", 6, "1299.583333"},
        {"-0.30000000000000004", 6, "-0.3"},
        {"44.75", 6, "44.75"},         // short already
        {"45", 6, "45"},               // integers as written
        {"0.1234567", 6, "0.123457"},  // rounded, not cut
        {"1e-07", 6, "0"},             // no exponent, and no "-0"
        {"-1e-07", 6, "0"},
        {"2.5e+20", 6, "250000000000000000000"},
        {"126.72916666666667", 2, "126.73"},
        {"-32768", 2, "-32768"},
        {"", 6, ""},
        {"Achse 1", 6, "Achse 1"},
        {" 1.23456789", 6, " 1.23456789"},  // typed text stays as typed
        {"nan", 6, "nan"},
        {"inf", 6, "inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(readableNumber(c.text, c.decimals), c.shown) << c.text;
}

// Kinemo keeps the screen's top-left 4100 x 6000 twips (274 x 400 pixels) above everything:
// the CAD window goes to its right, the sheet below the CAD window, neither under Kinemo nor
// under the other, and both on the screen.
TEST(WindowPlace, BesideKinemoOnEveryScreen) {
    const QRect kinemo(0, 0, 274 + 8, 400 + 30);  // with a frame around it
    for (const QRect& screen : {QRect(0, 0, 1024, 768), QRect(0, 0, 1280, 1024),
                                QRect(0, 0, 1920, 1040), QRect(0, 27, 1600, 873)}) {
        SCOPED_TRACE(screen.width());
        const FirstPlace cad = firstPlace(screen, WindowRole::Cad);
        const FirstPlace sheet = firstPlace(screen, WindowRole::Sheet);
        const QRect cadFrame(cad.frame, cad.inside + QSize(8, 30));
        const QRect sheetFrame(sheet.frame, sheet.inside + QSize(8, 30));
        EXPECT_FALSE(cadFrame.intersects(kinemo));
        EXPECT_FALSE(sheetFrame.intersects(kinemo));
        EXPECT_FALSE(sheetFrame.intersects(cadFrame));
        EXPECT_TRUE(screen.contains(cadFrame)) << cadFrame.right() << "," << cadFrame.bottom();
        EXPECT_TRUE(screen.contains(sheetFrame))
            << sheetFrame.right() << "," << sheetFrame.bottom();
        EXPECT_GE(sheet.inside.height(), 200);
        EXPECT_GE(cad.inside.height(), 400);
    }
}

// A remembered place on a screen that has since shrunk or gone: the frame is moved back inside
// the available area, and shrunk to it where it is larger, so that the title bar with its close
// button and the status bar stay reachable.
TEST(WindowPlace, ARememberedPlaceIsKeptOnTheScreen) {
    const QRect small(0, 0, 1024, 768);
    const QRect panel(0, 27, 1600, 873);     // a panel along the top
    const QRect second(1280, 0, 1024, 768);  // right of a first screen
    const struct {
        QRect frame, available, placed;
    } cases[] = {
        {{500, 500, 776, 410}, {0, 0, 1280, 1024}, {500, 500, 776, 410}},  // fits: untouched
        {{500, 500, 776, 410}, small, {248, 358, 776, 410}},  // from 1280x1024 to 1024x768
        {{-120, -40, 400, 300}, small, {0, 0, 400, 300}},     // over the top-left edges
        {{300, 0, 400, 300}, panel, {300, 27, 400, 300}},     // under the panel
        {{100, 50, 1196, 752}, small, {0, 16, 1024, 752}},    // wider than the screen
        {{200, 100, 1300, 1000}, small, {0, 0, 1024, 768}},   // larger every way
        {{2000, 600, 776, 410}, second, {1528, 358, 776, 410}},
        {{3000, 2000, 776, 410}, small, {248, 358, 776, 410}},  // far off: the nearest corner
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1,%2 %3x%4")
                         .arg(c.frame.x())
                         .arg(c.frame.y())
                         .arg(c.frame.width())
                         .arg(c.frame.height())
                         .toStdString());
        const QRect placed = keepInside(c.frame, c.available);
        EXPECT_EQ(placed, c.placed)
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
    }
}

class SheetGrid : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Set up here, not by the caller: ctest may run this from any folder and environment.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "sheet_window_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }
    void write(const std::string& line) {
        Session session;
        session.workbook = session.sheet = true;
        std::string out;
        ASSERT_TRUE(service.handle(*link::protocol::parseRequest(line).request, session, out));
        ASSERT_EQ(out, "ok");
    }
    QTableWidgetItem* await(QTableWidget& grid, int row, int column, const QString& text) {
        QElapsedTimer t;
        t.start();
        while (grid.item(row, column)->text() != text && t.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return grid.item(row, column);
    }

    Journal journal;
    SheetService service{"Schnittstelle.xls", "Tabelle1", journal};
};

TEST_F(SheetGrid, ShowsNumbersRoundedWithTheExactValueAsToolTip) {
    Server server(-1, service);
    SheetWindow window(service, server, "Excel.Application");
    auto* grid = window.findChild<QTableWidget*>();
    ASSERT_NE(grid, nullptr);
    write("real A1 275.84000000000003");
    write("real B1 1299.5833333333333");
    write("int C2 -32768");

    QTableWidgetItem* a1 = await(*grid, 0, 0, "275.84");
    EXPECT_EQ(a1->text(), "275.84");
    EXPECT_EQ(a1->toolTip(), "275.84000000000003");
    EXPECT_EQ(await(*grid, 0, 1, "1299.583333")->text(), "1299.583333");
    EXPECT_EQ(await(*grid, 1, 2, "-32768")->text(), "-32768");
    // The widest text a cell shows fits its column.
    EXPECT_GE(grid->columnWidth(0), grid->fontMetrics().horizontalAdvance("-32768.000000"));
}

// The whole path: a place stored on a larger screen comes back inside this one (offscreen:
// 800 x 600), in its remembered size where that fits.
TEST_F(SheetGrid, ARestoredWindowLandsInsideTheScreen) {
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    {
        QWidget before;
        before.move(500, 500);
        before.resize(560, 300);
        QSettings(QStringLiteral("Kinemo"), QCoreApplication::applicationName())
            .setValue("window/geometry", before.saveGeometry());
    }
    QCommandLineParser options;
    addWindowOption(options);
    ASSERT_TRUE(options.parse({"kinemo-sheet", "--remember-window"}));
    QWidget window;
    placeWindow(window, options, WindowRole::Sheet);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LT(screen.width(), 500 + 560);
    const QRect frame(window.pos(), window.size() + QSize(16, 32));
    EXPECT_TRUE(screen.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_EQ(window.size(), QSize(560, 300));
}

}  // namespace
}  // namespace kinemo::standin
