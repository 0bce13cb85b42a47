/*
 * Builds the motion window and wires its controls to the shared state in context_.state. The two
 * scroll bars set StepFactor and ZeitProSchritt, and Aktualisieren reloads a position into the
 * sheet. Start runs a playback through a WindowPlatform that lends it the window's label, repaint,
 * sleeper and Escape key. Einrichten and OK switch windows through context_.manager. onLoad has to
 * run before Start, so that the bars have put their settings into the state.
 */
#include "motion/ui/MotionWindow.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>

#include "link/Sheet.h"
#include "motion/Playback.h"
#include "store/Store.h"

namespace kinemo::motion::ui {

namespace {

// Writes plain digits. Callers pass int16 values, which widen to int.
QString decimal(int value) {
    return QString::number(value);
}

// The window as playback sees it: its label, an immediate repaint, the sleeps and the key.
class WindowPlatform : public PlaybackPlatform {
public:
    // Holds references only, so the window, label, sleeper and key must outlive it. StartClick
    // keeps it on the stack for the whole playback.
    WindowPlatform(QWidget& window, QLabel& label, Sleeper& sleeper, EscapeKey& escape)
        : window_(window), label_(label), sleeper_(sleeper), escape_(escape) {}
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
    Sleeper& sleeper_;
    EscapeKey& escape_;
};

}  // namespace

MotionWindow::MotionWindow(app::Context& context, Sleeper& sleeper, EscapeKey& escape)
    : Window(context.manager, "formBewegen2", " Bewegen - Kinemo", 1155, 1680, 4170, 6585),
      context_(context),
      sleeper_(sleeper),
      escape_(escape) {
    const QColor lightGreen(192, 255, 192);
    const QColor lightGrey(224, 224, 224);
    const QColor yellow(255, 255, 0);
    // Read once at construction, so the Label4 captions keep the palette colour of that moment.
    const QColor highlightedText = palette().color(QPalette::HighlightedText);

    Label1 = place(new QLabel("Startposition:"), "Label1", 480, 120, 1215, 255);
    // With these defaults a first Start plays one segment, from position 1 to 2, until onActivate
    // refills the boxes.
    txtStart = place(new QLineEdit("1"), "txtStart", 1800, 120, 735, 285);
    Label2 = place(new QLabel("Zielposition:"), "Label2", 480, 600, 1215, 255);
    txtZiel = place(new QLineEdit("2"), "txtZiel", 1800, 600, 735, 285);
    for (QLabel* label : {Label1, Label2}) {
        app::setTextColour(*label, Qt::white);
        label->setFont(app::designFont("MS Sans Serif", 9.75, false));
    }
    cmdAktualisieren =
        place(new QPushButton("Aktualisieren"), "cmdAktualisieren", 2760, 360, 1095, 375);

    E = place(new QLabel("Zwischenschritte"), "E", 360, 1080, 1335, 255);
    app::setBackground(*E, lightGreen);
    scrZwischnenschritte =
        place(new QScrollBar(Qt::Vertical), "scrZwischnenschritte", 600, 1440, 375, 2055);
    // Range 1..40 becomes StepFactor 0.2..8 in scrZwischnenschritteChange.
    scrZwischnenschritte->setRange(1, 40);
    Label4[0] = place(new QLabel("Viele"), "Label4(0)", 1080, 1680, 615, 255);
    Label4[1] = place(new QLabel("Wenige"), "Label4(1)", 1080, 3000, 615, 255);
    Text1 = place(new QLineEdit, "Text1", 1080, 2280, 615, 285);

    Label3 = place(new QLabel("Zeit pro Schritt"), "Label3", 2280, 1080, 1215, 255);
    app::setBackground(*Label3, lightGreen);
    scrZeitProSchritt =
        place(new QScrollBar(Qt::Vertical), "scrZeitProSchritt", 2160, 1440, 375, 2055);
    // The value is in milliseconds and becomes the interpolation loop's pause after each step.
    scrZeitProSchritt->setRange(300, 1500);
    Label4[2] = place(new QLabel("Schnell"), "Label4(2)", 2640, 1680, 615, 255);
    Label4[3] = place(new QLabel("Langsam"), "Label4(3)", 2640, 3000, 615, 255);
    Text2 = place(new QLineEdit, "Text2", 2640, 2280, 615, 285);

    for (QScrollBar* bar : {scrZwischnenschritte, scrZeitProSchritt}) {
        // A click on an arrow or on the track moves the bar by one unit.
        bar->setSingleStep(1);
        bar->setPageStep(1);
    }
    for (QLabel* label : Label4) app::setTextColour(*label, highlightedText);
    // Read-outs: they show the settings, nothing reads their text back.
    for (QLineEdit* box : {Text1, Text2}) {
        app::setBackground(*box, lightGrey, QPalette::Base);
        box->setReadOnly(true);
    }

    Label5 = place(new QLabel("Aktuelle Position:"), "Label5", 720, 4080, 1695, 255);
    Label5->setAlignment(Qt::AlignCenter);
    app::setBackground(*Label5, lightGreen);
    lblAktuellePos0 = place(new QLabel, "lblAktuellePos(0)", 720, 4440, 735, 375);
    lblSTRICH0 = place(new QLabel("/"), "lblSTRICH(0)", 1440, 4440, 255, 375);
    lblPosGesamt1 = place(new QLabel, "lblPosGesamt(1)", 1680, 4440, 735, 375);
    for (QLabel* label : {lblAktuellePos0, lblSTRICH0, lblPosGesamt1}) {
        label->setAlignment(Qt::AlignCenter);
        app::setBackground(*label, yellow);
        label->setFont(app::designFont("MS Sans Serif", 13.5, true));
    }

    Start = place(new QPushButton("Start"), "Start", 2760, 4080, 1095, 615);
    cmdEinrichten = place(new QPushButton("Einrichten"), "cmdEinrichten", 240, 5040, 975, 375);
    app::setBackground(*cmdEinrichten, lightGrey, QPalette::Button);
    cmdOK = place(new QPushButton("OK"), "cmdOK", 2760, 5040, 975, 375);

    on(scrZwischnenschritte, &QScrollBar::valueChanged, [this] { scrZwischnenschritteChange(); });
    on(scrZeitProSchritt, &QScrollBar::valueChanged, [this] { scrZeitProSchrittChange(); });
    on(cmdAktualisieren, &QPushButton::clicked, [this] { cmdAktualisierenClick(); });
    on(Start, &QPushButton::clicked, [this] { StartClick(); });
    on(cmdEinrichten, &QPushButton::clicked, [this] { cmdEinrichtenClick(); });
    on(cmdOK, &QPushButton::clicked, [this] { cmdOKClick(); });
}

void MotionWindow::onLoad() {
    ModEinlesenGesamt(context_.state);
    // Each setting runs the bar's change handler, which takes the value into the state.
    scrZwischnenschritte->setValue(20);
    scrZeitProSchritt->setValue(500);
    app::SetTop(*this, true);
}

void MotionWindow::onActivate() {
    const AppState& a = context_.state.app;
    // Example: AktuellePos 7 shows 7 and fills Start with 6 and Ziel with 7, so Start replays the
    // segment that ends at the current position. The subtraction is done in int.
    lblAktuellePos0->setText(decimal(a.AktuellePos));
    lblPosGesamt1->setText(decimal(a.PosGesamt));
    txtStart->setText(decimal(a.AktuellePos - 1));
    txtZiel->setText(decimal(a.AktuellePos));
}

void MotionWindow::onClose() {
    app::shutdown(context_);
}

void MotionWindow::scrZwischnenschritteChange() {
    // Dividing by 5.0 keeps the fraction: a bar value of 7 gives 1.4, shown with the locale's
    // decimal mark.
    context_.state.app.StepFactor = scrZwischnenschritte->value() / 5.0;
    Text1->setText(QLocale().toString(context_.state.app.StepFactor));
}

void MotionWindow::scrZeitProSchrittChange() {
    context_.state.app.ZeitProSchritt = static_cast<std::int16_t>(scrZeitProSchritt->value());
    Text2->setText(decimal(context_.state.app.ZeitProSchritt));
}

void MotionWindow::cmdAktualisierenClick() {
    State& s = context_.state;
    // parsePositionText throws InputError before the assignment, so a bad text leaves AktuellePos
    // unchanged and nothing is reloaded.
    s.app.AktuellePos = parsePositionText(txtStart->text().toStdString(), "Startposition");
    ModEinlesenAllePos(s);
    modUpdateExcel(s);
    lblAktuellePos0->setText(decimal(s.app.AktuellePos));
}

void MotionWindow::StartClick() {
    // playback blocks the event loop until it returns or throws, so meanwhile the window changes
    // only through repaint().
    WindowPlatform platform(*this, *lblAktuellePos0, sleeper_, escape_);
    playback(context_.state, txtStart->text().toStdString(), txtZiel->text().toStdString(),
             platform);
}

void MotionWindow::cmdEinrichtenClick() {
    State& s = context_.state;
    // Hides the main window, not this one. It then shows the first teach window and rereads
    // positions, settings and totals in this order.
    context_.manager.hide(*context_.windows.main);
    context_.manager.show(*context_.windows.teach[0]);
    ModEinlesenAllePos(s);
    ModEinlesenEinstellung1(s);
    ModEinlesenGesamt(s);
}

void MotionWindow::cmdOKClick() {
    context_.manager.hide(*this);
    context_.manager.show(*context_.windows.main);
}

}  // namespace kinemo::motion::ui
