/*
 * Builds the motion window from a table of control descriptions and wires it to the shared state
 * in context_.state. table() describes every control, and the constructor builds them with
 * buildControls and fetches each one by the name its row gives. The scroll bars set StepFactor and
 * ZeitProSchritt, and Aktualisieren reloads a position. Start runs a playback through a
 * WindowPlatform that watches Escape only for its own lifetime. Einrichten and OK switch windows
 * through context_.manager and context_.windows.
 */
#include "motionwindow/MotionWindow.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>

#include "link/Sheet.h"
#include "motion/Playback.h"
#include "store/Store.h"

namespace kinemo::motionwindow {

namespace {

// Writes plain digits. Callers pass int16 values, which widen to int.
QString decimal(int value) {
    return QString::number(value);
}

// The window as playback sees it: its label, an immediate repaint, the sleeps and the key.
class WindowPlatform : public motion::PlaybackPlatform {
public:
    // Escape counts from here, while the playback runs: a press before Start does not, and
    // neither does one after the end in the next playback.
    WindowPlatform(QWidget& window, QLabel& label, platform::Sleeper& sleeper,
                   platform::EscapeKey& escape)
        : window_(window), label_(label), sleeper_(sleeper), escape_(escape) {
        // Paired with stopWatching in the destructor. The destructor also runs when playback
        // throws, so watching ends with the playback either way.
        escape_.startWatching();
    }
    ~WindowPlatform() override { escape_.stopWatching(); }
    // A copy would call stopWatching a second time for a single startWatching.
    WindowPlatform(const WindowPlatform&) = delete;
    WindowPlatform& operator=(const WindowPlatform&) = delete;
    void sleepMs(int ms) override { sleeper_.sleepMs(ms); }
    bool escapePressed() override { return escape_.pressed(); }
    void setPositionLabel(const std::string& text) override {
        label_.setText(QString::fromStdString(text));
    }
    // Paints now, without the event loop, which stays blocked for the whole playback.
    void repaint() override { window_.repaint(); }

private:
    QWidget& window_;
    QLabel& label_;
    platform::Sleeper& sleeper_;
    platform::EscapeKey& escape_;
};

}  // namespace

// The table is static: its rows are built on the first call, and later calls return the same
// table. The colour and font locals matter only to that first call.
const kinemo::ui::ControlTable& MotionWindow::table() {
    const QColor lightGreen(192, 255, 192);
    const QColor lightGrey(224, 224, 224);
    const QColor yellow(255, 255, 0);
    const kinemo::ui::Font caption{"MS Sans Serif", 9.75};
    const kinemo::ui::Font position{"MS Sans Serif", 13.5, true};
    // Four rows share the name Label4 and are fetched together by c.array. startValue 1 and 300
    // equal the range minimums, so onLoad's setValue(20) and setValue(500) are real changes that
    // fire the handlers.
    static const kinemo::ui::ControlTable rows{
        kinemo::ui::label("Label1", "Startposition:", {480, 120, 1215, 255})
            .textColour(Qt::white)
            .withFont(caption),
        kinemo::ui::textBox("txtStart", "1", {1800, 120, 735, 285}),
        kinemo::ui::label("Label2", "Zielposition:", {480, 600, 1215, 255})
            .textColour(Qt::white)
            .withFont(caption),
        kinemo::ui::textBox("txtZiel", "2", {1800, 600, 735, 285}),
        kinemo::ui::button("cmdAktualisieren", "Aktualisieren", {2760, 360, 1095, 375}),
        kinemo::ui::label("E", "Zwischenschritte", {360, 1080, 1335, 255}).background(lightGreen),
        kinemo::ui::vScroll("scrZwischnenschritte", {600, 1440, 375, 2055})
            .range(1, 40)
            .startValue(1),
        kinemo::ui::label("Label4", "Viele", {1080, 1680, 615, 255})
            .items(0, 0, 0, 0)
            .textColour(QPalette::HighlightedText),
        kinemo::ui::label("Label4", "Wenige", {1080, 3000, 615, 255})
            .items(1, 1, 0, 0)
            .textColour(QPalette::HighlightedText),
        // Read-outs: they show the settings, nothing reads their text back.
        kinemo::ui::textBox("Text1", "", {1080, 2280, 615, 285})
            .background(lightGrey)
            .readOnlyBox(),
        kinemo::ui::label("Label3", "Zeit pro Schritt", {2280, 1080, 1215, 255})
            .background(lightGreen),
        kinemo::ui::vScroll("scrZeitProSchritt", {2160, 1440, 375, 2055})
            .range(300, 1500)
            .startValue(300),
        kinemo::ui::label("Label4", "Schnell", {2640, 1680, 615, 255})
            .items(2, 2, 0, 0)
            .textColour(QPalette::HighlightedText),
        kinemo::ui::label("Label4", "Langsam", {2640, 3000, 615, 255})
            .items(3, 3, 0, 0)
            .textColour(QPalette::HighlightedText),
        kinemo::ui::textBox("Text2", "", {2640, 2280, 615, 285})
            .background(lightGrey)
            .readOnlyBox(),
        kinemo::ui::label("Label5", "Aktuelle Position:", {720, 4080, 1695, 255})
            .alignment(Qt::AlignCenter)
            .background(lightGreen),
        kinemo::ui::label("lblAktuellePos", "", {720, 4440, 735, 375})
            .items(0, 0, 0, 0)
            .alignment(Qt::AlignCenter)
            .background(yellow)
            .withFont(position),
        kinemo::ui::label("lblSTRICH", "/", {1440, 4440, 255, 375})
            .items(0, 0, 0, 0)
            .alignment(Qt::AlignCenter)
            .background(yellow)
            .withFont(position),
        kinemo::ui::label("lblPosGesamt", "", {1680, 4440, 735, 375})
            .items(1, 1, 0, 0)
            .alignment(Qt::AlignCenter)
            .background(yellow)
            .withFont(position),
        kinemo::ui::button("Start", "Start", {2760, 4080, 1095, 615}),
        kinemo::ui::button("cmdEinrichten", "Einrichten", {240, 5040, 975, 375})
            .background(lightGrey),
        kinemo::ui::button("cmdOK", "OK", {2760, 5040, 975, 375}),
    };
    return rows;
}

MotionWindow::MotionWindow(kinemo::ui::Context& context, platform::Sleeper& sleeper,
                           platform::EscapeKey& escape)
    : Window(context.manager, "formBewegen2", " Bewegen - Kinemo", 1155, 1680, 4170, 6585),
      context_(context),
      sleeper_(sleeper),
      escape_(escape) {
    // Each name below must match a row name in table(), including "lblAktuellePos" for the field
    // lblAktuellePos0.
    const kinemo::ui::Controls c = buildControls(table());
    Label1 = c.one<QLabel>("Label1");
    txtStart = c.one<QLineEdit>("txtStart");
    Label2 = c.one<QLabel>("Label2");
    txtZiel = c.one<QLineEdit>("txtZiel");
    cmdAktualisieren = c.one<QPushButton>("cmdAktualisieren");
    E = c.one<QLabel>("E");
    scrZwischnenschritte = c.one<QScrollBar>("scrZwischnenschritte");
    Label4 = c.array<QLabel>("Label4");
    Text1 = c.one<QLineEdit>("Text1");
    Label3 = c.one<QLabel>("Label3");
    scrZeitProSchritt = c.one<QScrollBar>("scrZeitProSchritt");
    Text2 = c.one<QLineEdit>("Text2");
    Label5 = c.one<QLabel>("Label5");
    lblAktuellePos0 = c.one<QLabel>("lblAktuellePos");
    lblSTRICH0 = c.one<QLabel>("lblSTRICH");
    lblPosGesamt1 = c.one<QLabel>("lblPosGesamt");
    Start = c.one<QPushButton>("Start");
    cmdEinrichten = c.one<QPushButton>("cmdEinrichten");
    cmdOK = c.one<QPushButton>("cmdOK");

    on(scrZwischnenschritte, &QScrollBar::valueChanged, [this] { scrZwischnenschritteChange(); });
    on(scrZeitProSchritt, &QScrollBar::valueChanged, [this] { scrZeitProSchrittChange(); });
    on(cmdAktualisieren, &QPushButton::clicked, [this] { cmdAktualisierenClick(); });
    on(Start, &QPushButton::clicked, [this] { StartClick(); });
    on(cmdEinrichten, &QPushButton::clicked, [this] { cmdEinrichtenClick(); });
    on(cmdOK, &QPushButton::clicked, [this] { cmdOKClick(); });
}

void MotionWindow::onLoad() {
    store::ModEinlesenGesamt(context_.state);
    // Each setting runs the bar's change handler, which takes the value into the state.
    scrZwischnenschritte->setValue(20);
    // 500 differs from the start value 300, as 20 does from 1, so both handlers run: StepFactor
    // becomes 20 / 5.0 = 4 and ZeitProSchritt 500.
    scrZeitProSchritt->setValue(500);
    kinemo::ui::SetTop(*this, true);
}

void MotionWindow::onActivate() {
    const AppState& a = context_.state.app;
    // Example: AktuellePos 7 shows 7 and puts 6 into Start and 7 into Ziel, so Start replays the
    // segment that ends at the current position. AktuellePos - 1 is computed in int.
    lblAktuellePos0->setText(decimal(a.AktuellePos));
    lblPosGesamt1->setText(decimal(a.PosGesamt));
    txtStart->setText(decimal(a.AktuellePos - 1));
    txtZiel->setText(decimal(a.AktuellePos));
}

void MotionWindow::onClose() {
    context_.windows->shutdown();
}

void MotionWindow::scrZwischnenschritteChange() {
    // Bar values 1..40 give StepFactor 0.2..8; a value of 7 gives 1.4, shown with the locale's
    // decimal mark.
    context_.state.app.StepFactor = scrZwischnenschritte->value() / 5.0;
    Text1->setText(QLocale().toString(context_.state.app.StepFactor));
}

void MotionWindow::scrZeitProSchrittChange() {
    // The bar's range 300..1500 fits int16. The value is the pause in milliseconds after each
    // interpolation step.
    context_.state.app.ZeitProSchritt = static_cast<std::int16_t>(scrZeitProSchritt->value());
    Text2->setText(decimal(context_.state.app.ZeitProSchritt));
}

void MotionWindow::cmdAktualisierenClick() {
    State& s = context_.state;
    // parsePositionText throws InputError before the assignment, so a bad text leaves AktuellePos
    // unchanged and nothing is reloaded.
    s.app.AktuellePos = motion::parsePositionText(txtStart->text().toStdString(), "Startposition");
    store::ModEinlesenAllePos(s);
    link::modUpdateExcel(s);
    // Shows AktuellePos as it stands after the reload and the sheet update.
    lblAktuellePos0->setText(decimal(s.app.AktuellePos));
}

void MotionWindow::StartClick() {
    // Escape watching starts here and stops when platform goes out of scope, after playback
    // returns or throws. The event loop stays blocked meanwhile, so the window changes only
    // through repaint().
    WindowPlatform platform(*this, *lblAktuellePos0, sleeper_, escape_);
    motion::playback(context_.state, txtStart->text().toStdString(), txtZiel->text().toStdString(),
             platform);
}

void MotionWindow::cmdEinrichtenClick() {
    State& s = context_.state;
    // Hides the main window, not this one. It then shows teach window 1 and rereads positions,
    // settings and totals in this order.
    context_.manager.hide(context_.windows->mainWindow());
    context_.manager.show(context_.windows->teachWindow(1));
    store::ModEinlesenAllePos(s);
    store::ModEinlesenEinstellung1(s);
    store::ModEinlesenGesamt(s);
}

void MotionWindow::cmdOKClick() {
    context_.manager.hide(*this);
    context_.manager.show(context_.windows->mainWindow());
}

}  // namespace kinemo::motionwindow
