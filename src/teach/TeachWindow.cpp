#include "teach/TeachWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <limits>

#include "link/Cells.h"
#include "link/Link.h"
#include "state/Failure.h"
#include "store/Store.h"
#include "ui/ScrollEvents.h"

namespace kinemo::teach {

namespace {

QString decimal(int value) {
    return QString::number(value);
}

std::int16_t int16(int value) {
    return static_cast<std::int16_t>(value);
}

link::Worksheet& sheetOf(State& s) {
    if (!s.app.XlSheet)
        throw link::LinkError(std::string("Keine Verbindung zur Tabelle \"") + link::kSheetName +
                              "\": die Zellen können nicht geschrieben werden.");
    return *s.app.XlSheet;
}

}  // namespace

const ui::ControlTable& TeachWindow::table() {
    static const ui::ControlTable rows = [] {
        const QColor lightGrey(224, 224, 224);
        const QColor lightOrange(255, 224, 192);
        const ui::Font number{"MS Sans Serif", 13.5, true};
        const ui::Font robotButton{"MS Sans Serif", 12, true};
        const Qt::Alignment top = Qt::AlignTop;
        // The rows' order is the stacking order: labels lie under the controls that stand on
        // them, the orange band under the position bar and the two numbers under the buttons.
        ui::ControlTable t{
            ui::textBox("txtInfo", "Info", {120, 120, 735, 285})
                .items(0, 9, 0, 360)
                .background(lightGrey)
                .noFrame(),
            ui::hScroll("HScroll1", {960, 120, 2295, 255})
                .items(1, 10, 0, 360)
                .range(0, 32767)
                .startValue(1),
            ui::label("Label2", "0", {3360, 120, 495, 255})
                .items(0, 9, 0, 360)
                .background(lightGrey),
            ui::label("Label3", "", {0, 4200, 4095, 495}).background(lightOrange),
            // Right- and left-aligned, so that the numbers stay visible beside the "/" where
            // the buttons cover the labels' outer parts.
            ui::label("lblAktuellePos", "1", {0, 3720, 1935, 495})
                .alignment(Qt::AlignRight | top)
                .background(lightOrange)
                .withFont(number),
            ui::label("Label5", "/", {1920, 3720, 255, 495})
                .alignment(Qt::AlignHCenter | top)
                .background(lightOrange)
                .withFont(number),
            ui::label("Label4", "5", {2160, 3720, 1935, 495})
                .alignment(Qt::AlignLeft | top)
                .background(lightOrange)
                .withFont(number),
            ui::button("cmdSpeichern", "Speichern", {120, 3840, 1215, 375}),
            ui::button("cmdEinrichten", "Einrichten", {2640, 3840, 1215, 375}),
            ui::hScroll("HScroll2", {240, 4320, 3375, 255}).range(1, 32767).startValue(1),
            ui::button("cmdKopieren", "Kopieren", {120, 4800, 855, 255}).background(lightGrey),
            ui::button("cmdEinfügen", "Einfügen", {1080, 4800, 855, 255}).background(lightGrey),
            ui::button("cmdBewegen", "Bewegen", {2040, 4800, 855, 255}).background(lightGrey),
            ui::button("cmdSchliessen", "OK", {3120, 4800, 735, 255}),
        };
        for (int k = 0; k < kRobotCount; ++k) {
            const QString letter = ui::letterOf(k + 1);
            t.push_back(ui::button("cmdDirekt" + letter, letter, {240 + 600 * k, 5160, 495, 300})
                            .withFont(robotButton));
        }
        return t;
    }();
    return rows;
}

TeachWindow::TeachWindow(ui::Context& context, int robot)
    : Window(context.manager, "FormEinrichten" + ui::letterOf(robot),
             "Einrichten " + ui::letterOf(robot) + "1-" + ui::letterOf(robot) + "10 - Kinemo", 0, 0,
             12480, 7860),
      context_(context),
      robot_(robot) {

    const ui::Controls c = buildControls(table());
    txtInfo = c.array<QLineEdit>("txtInfo");
    HScroll1 = c.array<QScrollBar>("HScroll1");
    Label2 = c.array<QLabel>("Label2");
    Label3 = c.one<QLabel>("Label3");
    lblAktuellePos = c.one<QLabel>("lblAktuellePos");
    Label5 = c.one<QLabel>("Label5");
    Label4 = c.one<QLabel>("Label4");
    cmdSpeichern = c.one<QPushButton>("cmdSpeichern");
    cmdEinrichten = c.one<QPushButton>("cmdEinrichten");
    HScroll2 = c.one<QScrollBar>("HScroll2");
    cmdKopieren = c.one<QPushButton>("cmdKopieren");
    cmdEinfuegen = c.one<QPushButton>("cmdEinfügen");
    cmdBewegen = c.one<QPushButton>("cmdBewegen");
    cmdSchliessen = c.one<QPushButton>("cmdSchliessen");

    for (int a = HScroll1.first(); a <= HScroll1.last(); ++a) {
        auto* events = new ui::ScrollEvents(*HScroll1[a]);
        on(events, &ui::ScrollEvents::change, [this, a] { HScroll1Change(a); });
        on(events, &ui::ScrollEvents::scroll, [this, a] { HScroll1Scroll(a); });
    }
    auto* position = new ui::ScrollEvents(*HScroll2);
    on(position, &ui::ScrollEvents::change, [this] { HScroll2Change(); });
    on(position, &ui::ScrollEvents::scroll, [this] { HScroll2Scroll(); });

    on(cmdSpeichern, &QPushButton::clicked, [this] { cmdSpeichernClick(); });
    on(cmdEinrichten, &QPushButton::clicked, [this] { cmdEinrichtenClick(); });
    on(cmdKopieren, &QPushButton::clicked, [this] { cmdKopierenClick(); });
    on(cmdEinfuegen, &QPushButton::clicked, [this] { cmdEinfuegenClick(); });
    on(cmdBewegen, &QPushButton::clicked, [this] { cmdBewegenClick(); });
    on(cmdSchliessen, &QPushButton::clicked, [this] { cmdSchliessenClick(); });
    for (int x = 1; x <= kRobotCount; ++x) {
        auto* direkt = c.one<QPushButton>("cmdDirekt" + ui::letterOf(x));
        on(direkt, &QPushButton::clicked, [this, x] { cmdDirektClick(x); });
    }
}

// ---------------------------------------------------------------------------------------------
// Load, activation, unload

void TeachWindow::onLoad() {
    State& s = context_.state;
    if (robot_ == 1) {
        store::ModEinlesenGesamt(s);
        store::ModEinlesenAllePos(s);
    }
    showPositionNumbers();
    s.app.AxisSync = 1;
    setAxisBars(own().Pose);
    s.app.AxisSync = 0;
    showAxisValuesFromBars();
    // Windows A to E stand on top from their load on, window F from each activation.
    if (robot_ != kRobotCount) ui::SetTop(*this, true);
}

void TeachWindow::onActivate() {
    // The shared rectangle was applied by the manager before this handler.
    State& s = context_.state;
    s.app.AxisSync = 1;
    for (int a = 1; a <= kAxisCount; ++a) {
        // A range below 0 or a step below 1 is more than a scroll bar can take: it gets the
        // nearest it can. The settings stay as they are.
        const AxisSettings& settings = own().Settings[a];
        HScroll1[a]->setMaximum(std::max<int>(0, settings.Bereich));
        HScroll1[a]->setSingleStep(std::max<int>(1, settings.ScrKln));
        HScroll1[a]->setPageStep(std::max<int>(1, settings.ScrGrs));
    }
    store::ModEinlesenInfo(s);
    for (int a = 1; a <= kAxisCount; ++a) {
        QLineEdit* box = txtInfo[a - 1];
        box->setText(QString::fromStdString(s.Info[labelIndex(robot_, a)]));
        // A label longer than its box shows its beginning, not its end.
        box->setCursorPosition(0);
    }
    s.app.AxisSync = 0;
    showPositionNumbers();
    s.app.PosSync = 1;
    store::ModEinlesenGesamt(s);
    setPositionBar();
    s.app.PosSync = 0;
    if (robot_ == kRobotCount) ui::SetTop(*this, true);
}

void TeachWindow::onClose() {
    context_.windows->shutdown();
}

// ---------------------------------------------------------------------------------------------
// Axis jogging. Writes are pipelined; a read or a sync carries them out, so an event costs one
// round trip to the spreadsheet (Change) or two (Scroll, which reads before it writes).

void TeachWindow::HScroll1Change(int /*index*/) {
    writeAxisCells();
    readAxisLabels();
}

void TeachWindow::HScroll1Scroll(int /*index*/) {
    readAxisLabels();
    writeAxisCells();
    sheetOf(context_.state).sync();
}

void TeachWindow::writeAxisCells() {
    Pose bars;
    for (int a = 1; a <= kAxisCount; ++a) bars[a] = int16(HScroll1[a]->value());
    link::Cells(sheetOf(context_.state)).writePose(robot_, bars);
}

void TeachWindow::readAxisLabels() {
    const auto texts = link::Cells(sheetOf(context_.state)).readAxisTexts(robot_);
    for (int a = 1; a <= kAxisCount; ++a)
        Label2[a - 1]->setText(QString::fromStdString(texts[static_cast<std::size_t>(a - 1)]));
}

// ---------------------------------------------------------------------------------------------
// Position navigation

void TeachWindow::HScroll2Change() {
    positionStep(true);
}

void TeachWindow::HScroll2Scroll() {
    // While the thumb is dragged only robot R follows; the others wait for the release.
    positionStep(false);
}

void TeachWindow::positionStep(bool writeOtherRobots) {
    State& s = context_.state;
    s.app.AktuellePos = int16(HScroll2->value());
    lblAktuellePos->setText(decimal(s.app.AktuellePos));
    if (s.app.AxisSync == 0) store::ModEinlesenAllePos(s);
    if (s.app.PosSync == 1) return;
    s.app.AxisSync = 1;
    setAxisBars(own().Pose);
    if (writeOtherRobots) writeOtherRobotsCells();
    s.app.AxisSync = 0;
    readAxisLabels();
}

// ---------------------------------------------------------------------------------------------
// Position commands

void TeachWindow::cmdSpeichernClick() {
    State& s = context_.state;
    takePoseFromBars();
    s.app.RobotLetter = std::string(1, robotLetter(robot_));
    store::ModAuslesenPositionen(s);
}

void TeachWindow::cmdEinrichtenClick() {
    State& s = context_.state;
    if (s.app.AktuellePos == std::numeric_limits<std::int16_t>::max())
        throw InputError("Position " + std::to_string(s.app.AktuellePos) +
                         " ist die höchste mögliche Positionsnummer: \"Einrichten\" kann keine "
                         "weitere Position anlegen. Es wurde nichts gespeichert.");
    takePoseFromBars();
    s.app.RobotLetter = std::string(1, robotLetter(robot_));
    store::ModAuslesenPositionen(s);
    // Only a new position takes the pose as its start; one taught already keeps its own.
    const bool appends = s.app.AktuellePos >= s.app.PosGesamt;
    s.app.AktuellePos = int16(s.app.AktuellePos + 1);
    lblAktuellePos->setText(decimal(s.app.AktuellePos));
    if (s.app.AktuellePos >= s.app.PosGesamt) {
        s.app.PosGesamt = s.app.AktuellePos;
        Label4->setText(decimal(s.app.PosGesamt));
    }
    store::ModAuslesenGesamt(s);
    if (movesOthersOnEinrichten() && appends) store::ModAuslesenPositionen(s);
    s.app.PosSync = 1;
    store::ModEinlesenGesamt(s);
    setPositionBar();
    s.app.PosSync = 0;
    store::ModEinlesenAllePos(s);
    if (movesOthersOnEinrichten()) {
        writeOtherRobotsCells();
        sheetOf(s).sync();
    }
}

void TeachWindow::cmdKopierenClick() {
    State& s = context_.state;
    // Left at 1: the next step to another position keeps the copied pose on the bars.
    s.app.AxisSync = 1;
    takePoseFromBars();
    s.app.CopyMode = 1;
    s.app.RobotLetter = std::string(1, robotLetter(robot_));
    store::ModAuslesenPositionen(s);
    s.app.CopyMode = 0;
}

void TeachWindow::cmdEinfuegenClick() {
    State& s = context_.state;
    s.app.RobotLetter = std::string(1, robotLetter(robot_));
    s.app.CopyMode = 1;
    store::ModEinlesenPositionen(s);
    s.app.CopyMode = 0;
    s.app.AxisSync = 1;
    setAxisBars(own().Pose);
    // A copied value outside the axis's range stands on the bar at the range's end; that is
    // what the cells got and what is stored.
    takePoseFromBars();
    s.app.AxisSync = 0;
    store::ModAuslesenPositionen(s);
}

// ---------------------------------------------------------------------------------------------
// Ways to the other windows

void TeachWindow::cmdBewegenClick() {
    context_.windows->openMotionWindow(*this);
}

void TeachWindow::cmdSchliessenClick() {
    State& s = context_.state;
    context_.manager.hide(*this);
    context_.manager.show(context_.windows->mainWindow());
    store::ModAuslesenEinstellung1(s);
    store::ModAuslesenGesamt(s);
}

void TeachWindow::cmdDirektClick(int robot) {
    context_.manager.hide(*this);
    context_.manager.show(context_.windows->teachWindow(robot));
}

// ---------------------------------------------------------------------------------------------
// Shared steps

RobotState& TeachWindow::own() {
    return context_.state.robot(robot_);
}

void TeachWindow::setAxisBars(const Pose& pose) {
    // Each setting that changes a value runs HScroll1's change at once, which writes all ten
    // cells from the bars as they stand: the cells pass through the mixed poses on the way. A
    // value outside the range is put at the range's nearer end.
    for (int a = 1; a <= kAxisCount; ++a) HScroll1[a]->setValue(pose[a]);
}

void TeachWindow::writeOtherRobotsCells() {
    State& s = context_.state;
    link::Cells cells(sheetOf(s));
    for (int x = 1; x <= kRobotCount; ++x)
        if (x != robot_) cells.writePose(x, s.robot(x).Pose);
}

void TeachWindow::takePoseFromBars() {
    for (int a = 1; a <= kAxisCount; ++a) own().Pose[a] = int16(HScroll1[a]->value());
}

void TeachWindow::showAxisValuesFromBars() {
    for (int a = 1; a <= kAxisCount; ++a) Label2[a - 1]->setText(decimal(HScroll1[a]->value()));
}

void TeachWindow::showPositionNumbers() {
    const AppState& a = context_.state.app;
    lblAktuellePos->setText(decimal(a.AktuellePos));
    Label4->setText(decimal(a.PosGesamt));
}

void TeachWindow::setPositionBar() {
    // The bar runs from 1 to PosGesamt, and to 1 when fewer positions are known. The number
    // read from the totals file is set after the maximum, also when the new maximum has moved
    // the bar and its handler taken that place as the number meanwhile.
    State& s = context_.state;
    const int wanted = s.app.AktuellePos;
    HScroll2->setMaximum(std::max<int>(1, s.app.PosGesamt));
    HScroll2->setValue(wanted);
    // A number outside the bar's range is taken as the bar shows it, also when the bar
    // already stood there and no change ran: then the change's steps run here, so that the
    // poses in memory are that number's too.
    if (s.app.AktuellePos != HScroll2->value()) positionStep(true);
}

}  // namespace kinemo::teach
