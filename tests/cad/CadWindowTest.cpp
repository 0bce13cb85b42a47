// The CAD window without OpenGL (the offscreen platform): why there is no scene, the problems
// of a bad document, and how it keeps trying to reach the sheet.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>

#include "cad/CadService.h"
#include "cad/CadWindow.h"
#include "common/Journal.h"
#include "link/Protocol.h"

namespace kinemo::standin {
namespace {

int argc = 1;
char name[] = "cad_window_tests";
char* argv[] = {name, nullptr};

class Window : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Whoever runs the tests: no OpenGL here, whatever display there is.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (QApplication::instance() == nullptr) new QApplication(argc, argv);
    }
    QString statusText(CadWindow& w) const {
        QStringList parts;
        for (auto* label : w.statusBar()->findChildren<QLabel*>()) parts << label->text();
        return parts.join(" | ");
    }
    static void waitFor(const std::function<bool()>& done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QTemporaryDir dir;
    Journal journal;
};

TEST_F(Window, WithoutASceneItSaysWhyAndKeepsTheStatusBar) {
    struct Case {
        QString document;
        bool isAssembly;
        QString reason;  // what the view would have said
        QString expected;
    };
    const QString asm_ = dir.filePath("Roboterzelle.asm");
    for (const Case& c :
         {Case{asm_, false, {}, "kein Baugruppen-Dokument"},
          Case{dir.filePath("zelle.xml"), true,
               "Keine 3D-Ansicht: die Plattform \"offscreen\" bietet kein OpenGL.", "offscreen"},
          Case{{}, false, {}, "Kein aktives Dokument"}}) {
        SCOPED_TRACE(c.document.toStdString());
        scene::LoadedDocument loaded;
        loaded.isAssembly = c.isAssembly;
        if (!c.isAssembly && !c.document.isEmpty())
            loaded.why = "\"Roboterzelle.asm\" ist kein Baugruppen-Dokument";
        CadService service(c.document.toStdString(), journal);
        CadWindow window(c.document, loaded, dir.filePath("keine-tabelle"), service, false,
                         c.reason);
        auto* label = qobject_cast<QLabel*>(window.centralWidget());
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text().contains(c.expected)) << label->text().toStdString();
        EXPECT_EQ(window.view(), nullptr);
        window.showCommand(33068);
        const QString status = statusText(window);
        EXPECT_TRUE(status.contains("Befehl 33068 gestartet")) << status.toStdString();
        if (!c.document.isEmpty()) {
            EXPECT_TRUE(status.contains(QFileInfo(c.document).fileName())) << status.toStdString();
        }
    }
}

TEST_F(Window, ProblemsOfTheDocumentAreListed) {
    scene::LoadedDocument loaded;
    loaded.isAssembly = true;
    loaded.assembly.problems.push_back({"/zelle/robots/arm.urdf", "link \"hand\" visual",
                                        "Die Netzdatei \"hand.stl\" gibt es nicht."});
    CadService service("/zelle/Roboterzelle.xml", journal);
    CadWindow window("/zelle/Roboterzelle.xml", loaded, dir.filePath("keine-tabelle"), service,
                     false);
    auto lists = window.findChildren<QListWidget*>();
    lists.removeIf([](const QListWidget* l) { return l->objectName() == "collidedSteps"; });
    ASSERT_EQ(lists.size(), 1);
    ASSERT_EQ(lists[0]->count(), 1);
    EXPECT_TRUE(
        lists[0]->item(0)->text().contains("arm.urdf, link \"hand\" visual: Die Netzdatei"));
}

// The document loads elsewhere: the window says so, and shows the scene (here: its problems and
// why there is no view) once it is there.
TEST_F(Window, SaysTheDocumentLoadsUntilItsSceneIsShown) {
    CadService service("/zelle/Roboterzelle.xml", journal);
    CadWindow window("/zelle/Roboterzelle.xml", dir.filePath("keine-tabelle"), service, false,
                     "Keine 3D-Ansicht: die Plattform \"offscreen\" bietet kein OpenGL.");
    int shown = 0;
    QObject::connect(&window, &CadWindow::sceneShown, [&] { ++shown; });
    auto* label = qobject_cast<QLabel*>(window.centralWidget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "\"Roboterzelle.xml\" lädt …");
    EXPECT_TRUE(window.findChildren<QListWidget*>().isEmpty());
    EXPECT_TRUE(statusText(window).contains("Roboterzelle.xml"));

    scene::LoadedDocument loaded;
    loaded.isAssembly = true;
    loaded.assembly.problems.push_back(
        {"/zelle/robots/arm.urdf", "robot", "Die Modelldatei gibt es nicht."});
    window.showScene(loaded);
    EXPECT_EQ(shown, 1);
    label = qobject_cast<QLabel*>(window.centralWidget());
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains("offscreen")) << label->text().toStdString();
    auto lists = window.findChildren<QListWidget*>();
    lists.removeIf([](const QListWidget* l) { return l->objectName() == "collidedSteps"; });
    ASSERT_EQ(lists.size(), 1);
    EXPECT_TRUE(lists[0]->item(0)->text().contains("arm.urdf"));
    EXPECT_NE(window.collisions(), nullptr);  // the panel comes with the scene
}

// No sheet: tries after 1 s, then 2 s, ... A sheet that takes the connection and drops it at
// once is "lost", and the waits keep growing rather than hammering it every second.
TEST_F(Window, RetriesBackOffAndTheStatusBarSaysTheSheetWasLost) {
    const QString socket = dir.filePath("tabelle");
    CadService service("", journal);
    CadWindow window("", {}, socket, service, false);
    waitFor([&] { return window.retryDelay() == 1000; }, 2000);
    EXPECT_EQ(window.retryDelay(), 1000);
    EXPECT_TRUE(statusText(window).contains("läuft nicht; neuer Versuch in 1 s"))
        << statusText(window).toStdString();
    waitFor([&] { return window.retryDelay() == 2000; }, 3000);
    EXPECT_EQ(window.retryDelay(), 2000);

    // Now a sheet that hangs up on every follower.
    QLocalServer sheet;
    ASSERT_TRUE(sheet.listen(socket));
    int accepted = 0;
    QObject::connect(&sheet, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* c = sheet.nextPendingConnection()) {
            ++accepted;
            c->disconnectFromServer();
            c->deleteLater();
        }
    });
    waitFor([&] { return accepted == 1 && window.retryDelay() == 4000; }, 4000);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(window.retryDelay(), 4000);
    EXPECT_TRUE(
        statusText(window).contains("Verbindung zu \"Excel.Application\" verloren; "
                                    "neuer Versuch in 4 s"))
        << statusText(window).toStdString();
    // Nothing more within the next three seconds: the wait is four.
    waitFor([] { return false; }, 3000);
    EXPECT_EQ(accepted, 1);
}

// The cell panel rounds what the sheet says to two decimals, in columns that hold them; the
// exact text is the tool tip.
TEST_F(Window, TheCellPanelShowsNumbersAsPeopleReadThem) {
    const QString socket = dir.filePath("tabelle");
    QLocalServer sheet;
    ASSERT_TRUE(sheet.listen(socket));
    QObject::connect(&sheet, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* c = sheet.nextPendingConnection())
            c->write("ok\n* A1 126.72916666666667\n* F10 -32768\n* B2 0.5\n");
    });
    CadService service("", journal);
    CadWindow window("", {}, socket, service, false);
    auto* cells = window.findChild<QTableWidget*>();
    ASSERT_NE(cells, nullptr);
    waitFor([&] { return cells->item(9, 5)->text() == "-32768"; }, 10000);
    EXPECT_EQ(cells->item(0, 0)->text(), "126.73");
    EXPECT_EQ(cells->item(0, 0)->toolTip(), "126.72916666666667");
    EXPECT_EQ(cells->item(9, 5)->text(), "-32768");
    EXPECT_EQ(cells->item(1, 1)->text(), "0.5");
    const QFontMetrics metrics(cells->font());
    for (const char* widest : {"-32768.00", "126.73"})
        EXPECT_GE(cells->columnWidth(0), metrics.horizontalAdvance(widest) + 6) << widest;
}

// The scene is what the window is for: on a small screen (the first place beside Kinemo on
// 1024 x 768 is 702 wide) the side panels leave it more than half the width, also when the
// collision panel comes with a scene loaded after the window opened; where there is room, the
// cell panel shows all six columns without scrolling.
TEST_F(Window, TheSceneKeepsMostOfTheWidth) {
    const struct {
        QSize size;
        bool allColumns;
    } cases[] = {{{702, 428}, false}, {{1024, 720}, true}, {{1600, 900}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size.width());
        CadService service("/zelle/Roboterzelle.xml", journal);
        CadWindow window("/zelle/Roboterzelle.xml", dir.filePath("keine-tabelle"), service, false);
        window.resize(c.size);
        window.show();
        scene::LoadedDocument loaded;
        loaded.isAssembly = true;
        window.showScene(loaded);
        auto* cells = window.findChild<QTableWidget*>();
        const auto sceneShare = [&] {
            return window.centralWidget()->width() * 100 / c.size.width();
        };
        const auto allShown = [&] { return cells->horizontalScrollBar()->maximum() == 0; };
        // The scene beside the panels, not under them: the window's layout has been done.
        const auto laidOut = [&] {
            return window.centralWidget()->geometry().right() < cells->parentWidget()->x();
        };
        waitFor([&] { return laidOut() && sceneShare() > 50 && (!c.allColumns || allShown()); },
                5000);
        ASSERT_TRUE(laidOut());
        EXPECT_GT(sceneShare(), 50);
        const int cellPanel = cells->parentWidget()->width();
        EXPECT_GE(cellPanel, 200);  // still a panel, not a sliver
        if (c.allColumns) {
            EXPECT_TRUE(allShown()) << cellPanel;
        }
    }
}

// A sheet that sends one line of many MiB: it is dropped up to its end, the window holds no
// more than one event line of it at any time, and the events after it arrive. An event with the
// longest text a sheet sends still comes through whole.
TEST_F(Window, AnOverlongLineIsDroppedAndTheEventsAfterItArrive) {
    const QString socket = dir.filePath("tabelle");
    const QByteArray longest(4096, '7');
    QLocalServer sheet;
    ASSERT_TRUE(sheet.listen(socket));
    QObject::connect(&sheet, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* c = sheet.nextPendingConnection()) {
            c->write("ok\n* A1 ");
            for (int i = 0; i < 64; ++i) c->write(QByteArray(128 * 1024, '1'));  // 8 MiB
            c->write("\n* B1 5\n* C1 " + longest + "\n");
        }
    });
    CadService service("", journal);
    CadWindow window("", {}, socket, service, false);
    auto* cells = window.findChild<QTableWidget*>();
    ASSERT_NE(cells, nullptr);
    std::size_t held = 0;
    QObject::connect(window.findChild<QLocalSocket*>(), &QLocalSocket::readyRead,
                     [&] { held = std::max(held, window.heldBytes()); });
    waitFor([&] { return cells->item(0, 2)->toolTip() == longest; }, 20000);
    EXPECT_TRUE(cells->item(0, 0)->toolTip().isEmpty());  // the long line is no event
    EXPECT_EQ(cells->item(0, 1)->text(), "5");
    EXPECT_EQ(cells->item(0, 2)->toolTip(), longest);
    EXPECT_LE(held, link::protocol::kMaxEventBytes + 1);
    EXPECT_EQ(window.heldBytes(), 0u);
}

}  // namespace
}  // namespace kinemo::standin
