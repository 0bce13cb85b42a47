/*
 * Runs the start menu window. Its load handler resets the shared rectangle to the window's design
 * size, sets up the CAD link and reports the document folder. It then checks the data folders and
 * reads the stored data. Its menus hide it and show a robot's settings or teach window, or the
 * motion window. checkDataFolders collects every missing folder into one Failure.
 */
#include "app/MainWindow.h"

#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include "link/Sheet.h"
#include "link/SolidSet.h"
#include "state/Failure.h"
#include "store/Store.h"

namespace kinemo::app {

void checkDataFolders(const State& s) {
    const std::vector<std::string> missing = store::dataFolder(s).missingFolders();
    if (missing.empty()) return;
    // All at once: a new workcell lacks seven, and one restart per folder teaches nobody.
    std::string names;
    // Separators: with the folders x, y and z the text is "x", "y" und "z". The last pair is
    // joined by und, and every earlier pair by a comma.
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) names += i + 1 == missing.size() ? " und " : ", ";
        names += "\"" + missing[i] + "\"";
    }
    // The sentence is chosen by count: one folder takes the singular wording, two or more take the
    // plural.
    throw Failure((missing.size() == 1 ? "Der Ordner " + names + " wurde nicht gefunden."
                                       : "Die Ordner " + names + " wurden nicht gefunden.") +
                  " Kinemo legt keine Ordner an; \"kinemo-workcell --neu ORDNER\" legt eine "
                  "neue Roboterzelle mit allen Ordnern an.");
}

const ui::ControlTable& MainWindow::table() {
    // A single label, built on the first call and shared by every later call.
    static const ui::ControlTable rows{
        ui::label("Label1", "Kinemo", {1320, 2040, 1695, 495})
            .withFont({"Arial", 24})
            .textColour(QPalette::Light),
    };
    return rows;
}

MainWindow::MainWindow(ui::Context& context, link::Registry& registry)
    : Window(context.manager, "formStartmenue", "Kinemo", 0, 0, 4100, 6000),
      context_(context),
      registry_(registry) {
    setWindowIcon(QIcon::fromTheme("applications-engineering"));

    // The label is found by the name the table gave it.
    const ui::Controls controls = buildControls(table());
    Label1 = controls.one<QLabel>("Label1");

    QMenuBar* bar = addMenuBar();
    // The name is set on both the menu and its action, so either can be found by object name.
    auto addMenu = [&](const QString& title, const QString& name) {
        QMenu* menu = bar->addMenu(title);
        menu->setObjectName(name);
        menu->menuAction()->setObjectName(name);
        return menu;
    };
    auto addItem = [&](QMenu* menu, const QString& title, const QString& name, auto handler) {
        QAction* item = menu->addAction(title);
        item->setObjectName(name);
        on(item, &QAction::triggered, handler);
    };

    QMenu* einstellen = addMenu("Einstellen", "mnuEinstellen0");
    QMenu* einrichten = addMenu("Einrichten", "mnuEinrichten0");
    QMenu* bewegen = addMenu("Bewegen", "mnuBewegen0");
    // Each robot gets one item under Einstellen and one under Einrichten. For robot 3 the title is
    // "C1-C10" and the names are mnuEinstellenC and mnuEinrichtenC. r is captured by value, so
    // each item keeps its own robot.
    for (int r = 1; r <= kRobotCount; ++r) {
        const QString letter = ui::letterOf(r);
        const QString title = letter + "1-" + letter + "10";
        addItem(einstellen, title, "mnuEinstellen" + letter, [this, r] { openSettings(r); });
        addItem(einrichten, title, "mnuEinrichten" + letter, [this, r] { openTeach(r); });
    }
    addItem(bewegen, "Bewegen", "mnuBewegen2", [this] { openMotion(); });
}

void MainWindow::onLoad() {
    State& s = context_.state;
    // The shared rectangle starts as the main window's design rectangle (0, 0, 4100, 6000 twips),
    // and the window is then placed from it.
    s.app.FormLeft = 0;
    s.app.FormTop = 0;
    s.app.FormWidth = 4100;
    s.app.FormHeight = 6000;
    context_.manager.applySharedRect(*this);
    // attached learns DocPath only after modSolidSet. The folder check comes before any read, so a
    // missing folder stops start-up before any file is touched.
    link::modSolidSet(s, registry_);
    if (attached) attached(s.app.DocPath);
    checkDataFolders(s);
    store::ModEinlesenGesamt(s);
    store::ModEinlesenAllePos(s);
    link::modUpdateExcel(s);
    // Both load and every later activation set the window to stay on top.
    ui::SetTop(*this, true);
}

void MainWindow::onActivate() {
    ui::SetTop(*this, true);
}

void MainWindow::onClose() {
    // Closing the start menu ends the program.
    context_.windows->shutdown();
}

void MainWindow::openSettings(int robot) {
    // The start menu is hidden before the chosen window is shown, so only one of them is on the
    // screen.
    context_.manager.hide(*this);
    context_.manager.show(context_.windows->settingsWindow(robot));
}

void MainWindow::openTeach(int robot) {
    State& s = context_.state;
    context_.manager.hide(*this);
    context_.manager.show(context_.windows->teachWindow(robot));
    // Robot A's item leaves the poses in memory as they are.
    if (robot != 1) store::ModEinlesenAllePos(s);
    store::ModEinlesenEinstellung1(s);
    store::ModEinlesenGesamt(s);
}

void MainWindow::openMotion() {
    context_.windows->openMotionWindow(*this);
}

}  // namespace kinemo::app
