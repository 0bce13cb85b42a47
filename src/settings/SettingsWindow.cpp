#include "settings/SettingsWindow.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QValidator>
#include <algorithm>
#include <string>

#include "link/Link.h"
#include "settings/Entries.h"
#include "state/Failure.h"
#include "state/WholeNumber.h"
#include "store/Store.h"
#include "ui/Twips.h"

namespace kinemo::settings {

namespace {

const char* const kColumns[3] = {"Bereich", "ScrKln", "ScrGrs"};

// The window's grid, drawn below the controls.
class Grid : public QWidget {
public:
    explicit Grid(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        int right = 0;
        int bottom = 0;
        for (const GridLine& l : SettingsWindow::gridLines()) {
            right = std::max({right, l.x1, l.x2});
            bottom = std::max({bottom, l.y1, l.y2});
        }
        setGeometry(0, 0, ui::twipsToPixels(right) + 1, ui::twipsToPixels(bottom) + 1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(Qt::black, 1));
        for (const GridLine& l : SettingsWindow::gridLines()) {
            painter.drawLine(ui::twipsToPixels(l.x1), ui::twipsToPixels(l.y1),
                             ui::twipsToPixels(l.x2), ui::twipsToPixels(l.y2));
        }
    }
};

// Keeps a label box to what the label file can hold: line breaks, which would split the
// file's lines, become blanks; a character Windows-1252 lacks is refused, and remembered for
// the message.
class LabelValidator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override {
        QString kept;
        kept.reserve(input.size());
        int cursor = pos;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input[i];
            if (c == u'\r' && i + 1 < input.size() && input[i + 1] == u'\n') {
                if (i + 1 < pos) --cursor;  // one blank for the pair
                ++i;
            }
            const bool lineBreak = c == u'\r' || c == u'\n' || c == QChar::LineSeparator ||
                                   c == QChar::ParagraphSeparator;
            kept += lineBreak ? QChar(u' ') : c;
        }
        input = kept;
        pos = cursor;
        if (const auto bad = firstUnstorable(input.toStdString())) {
            refused = QString::fromStdString(*bad);
            return Invalid;
        }
        return Acceptable;
    }

    mutable QString refused;
};

QString decimal(int value) {
    return QString::number(value);
}

std::int16_t& field(AxisSettings& axis, int k) {
    return k == 0 ? axis.Bereich : k == 1 ? axis.ScrKln : axis.ScrGrs;
}

}  // namespace

const ui::ControlTable& SettingsWindow::table() {
    static const ui::ControlTable rows = [] {
        const QColor lightYellow(255, 255, 192);
        const QColor lightGreen(192, 255, 192);
        ui::ControlTable t{
            ui::label("Label2", "Bereich", {1200, 240, 615, 255}).items(0, 0, 0, 0),
            ui::label("Label2", " ScrKln", {2040, 240, 615, 255}).items(1, 1, 0, 0),
            ui::label("Label2", "ScrGrs", {2880, 240, 615, 255}).items(2, 2, 0, 0),
            ui::label("Label2", "Info", {240, 240, 375, 255}).items(3, 3, 0, 0),
            ui::textBox("Text2", "Info", {240, 600, 735, 285})
                .items(0, 9, 0, 360)
                .background(lightYellow),
        };
        // Text1 (3i + k) is column k of axis i + 1: Bereich in white, the two steps in green.
        const int left[3] = {1200, 2040, 2880};
        const int width[3] = {615, 495, 495};
        const char* const texts[3] = {"720", "1", "10"};
        for (int i = 0; i < kAxisCount; ++i) {
            for (int k = 0; k < 3; ++k) {
                const int index = 3 * i + k;
                t.push_back(ui::textBox("Text1", texts[k], {left[k], 600 + 360 * i, width[k], 285})
                                .items(index, index, 0, 0)
                                .background(k == 0 ? QColor(Qt::white) : lightGreen));
            }
        }
        t.push_back(ui::button("butEinstellen1", "Speichern+Schließen", {1920, 4560, 1695, 375}));
        return t;
    }();
    return rows;
}

const std::array<PresetItem, 10>& SettingsWindow::presets() {
    // The presets' own table, each item named "mnu" and its key without the underscore.
    static const std::array<std::string, 10> names = [] {
        std::array<std::string, 10> n;
        for (std::size_t i = 0; i < n.size(); ++i) {
            n[i] = std::string("mnu") + store::kPresets[i].key;
            n[i].erase(std::remove(n[i].begin(), n[i].end(), '_'), n[i].end());
        }
        return n;
    }();
    static const std::array<PresetItem, 10> items = [] {
        std::array<PresetItem, 10> a{};
        for (std::size_t i = 0; i < a.size(); ++i)
            a[i] = {names[i].c_str(), store::kPresets[i].caption, store::kPresets[i].key};
        return a;
    }();
    return items;
}

const std::vector<GridLine>& SettingsWindow::gridLines() {
    static const std::vector<GridLine> lines{
        {240, 480, 3960, 480},    // under the headings
        {1080, 120, 1080, 4320},  // between the columns
        {1920, 120, 1920, 4320}, {2760, 120, 2760, 4320}, {3600, 120, 3600, 4320},
    };
    return lines;
}

SettingsWindow::SettingsWindow(ui::Context& context, int robot)
    : Window(context.manager, "formEinstellen_" + ui::letterOf(robot),
             "Einstellen  " + ui::letterOf(robot) + "1-" + ui::letterOf(robot) + "10 - Kinemo", 0,
             0, 3960, 6390),
      context_(context),
      robot_(robot) {
    new Grid(canvas());
    const ui::Controls c = buildControls(table());
    Label2 = c.array<QLabel>("Label2");
    Text2 = c.array<QLineEdit>("Text2");
    Text1 = c.array<QLineEdit>("Text1");
    butEinstellen1 = c.one<QPushButton>("butEinstellen1");

    // Row by row through the table, as it reads: label, Bereich, ScrKln, ScrGrs.
    QWidget* previous = nullptr;
    for (int i = 0; i < kAxisCount; ++i) {
        for (QWidget* box :
             {static_cast<QWidget*>(Text2[i]), static_cast<QWidget*>(Text1[3 * i]),
              static_cast<QWidget*>(Text1[3 * i + 1]), static_cast<QWidget*>(Text1[3 * i + 2])}) {
            if (previous) setTabOrder(previous, box);
            previous = box;
        }
    }
    setTabOrder(previous, butEinstellen1);

    // The boxes leave the right mouse button to the window: the preset menu opens anywhere.
    for (QLineEdit* box : Text1) box->setContextMenuPolicy(Qt::NoContextMenu);
    for (int i = Text2.first(); i <= Text2.last(); ++i) {
        QLineEdit* box = Text2[i];
        box->setContextMenuPolicy(Qt::NoContextMenu);
        box->setValidator(new LabelValidator(box));
        on(box, &QLineEdit::inputRejected, [this, i] { labelRefused(i); });
    }

    mnuVoreinstellung = new QMenu(QStringLiteral("Voreinstellung"), this);
    mnuVoreinstellung->setObjectName("mnuVoreinstellung");
    for (const PresetItem& item : presets()) {
        QAction* action = mnuVoreinstellung->addAction(QString::fromUtf8(item.caption));
        action->setObjectName(item.name);
        on(action, &QAction::triggered, [this, &item] { presetChosen(item); });
    }
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* shortcut = new QShortcut(keys, this);
        QObject::connect(shortcut, &QShortcut::activated, this, [this] { popUpAtFocus(); });
    }

    on(butEinstellen1, &QPushButton::clicked, [this] { butEinstellen1Click(); });
}

void SettingsWindow::onLoad() {
    ui::SetTop(*this, true);
}

void SettingsWindow::onActivate() {
    State& s = context_.state;
    s.app.RobotLetter = std::string(1, robotLetter(robot_));
    store::ModEinlesenEinstellung1(s);
    showSettings();
    store::ModEinlesenInfo(s);
    for (int a = 1; a <= kAxisCount; ++a) {
        Text2[a - 1]->setText(QString::fromStdString(s.Info[labelIndex(robot_, a)]));
        // A label longer than its box shows its beginning, where the axis is named.
        Text2[a - 1]->setCursorPosition(0);
    }
}

void SettingsWindow::onClose() {
    // All six alike: the spreadsheet is the user's, with workbooks of his own that a quit
    // without asking would throw away.
    context_.manager.unload(*this);
    // Back to the main window, or the user would be left without a window of the program.
    context_.manager.show(context_.windows->mainWindow());
}

void SettingsWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() == QContextMenuEvent::Mouse)
        mnuVoreinstellung->popup(event->globalPos());
    else
        popUpAtFocus();
    event->accept();
}

void SettingsWindow::popUpAtFocus() {
    // Below the box that has the focus, where the user is looking.
    QWidget* at = focusWidget() ? focusWidget() : canvas();
    mnuVoreinstellung->popup(at->mapToGlobal(QPoint(0, at->height())));
}

void SettingsWindow::showSettings() {
    const RobotState& robot = context_.state.robot(robot_);
    for (int a = 1; a <= kAxisCount; ++a) {
        Text1[3 * (a - 1)]->setText(decimal(robot.Settings[a].Bereich));
        Text1[3 * (a - 1) + 1]->setText(decimal(robot.Settings[a].ScrKln));
        Text1[3 * (a - 1) + 2]->setText(decimal(robot.Settings[a].ScrGrs));
    }
}

void SettingsWindow::butEinstellen1Click() {
    State& s = context_.state;
    const QMargins& frame = context_.manager.frameMargins();
    // The frame's place, as the shared rectangle holds it.
    const QPoint place = geometry().topLeft() - QPoint(frame.left(), frame.top());
    s.app.FormLeft = ui::pixelsToTwips16(place.x());
    s.app.FormTop = ui::pixelsToTwips16(place.y());
    Auslesen();
    context_.manager.hide(*this);
    context_.manager.show(context_.windows->mainWindow());
}

void SettingsWindow::Auslesen() {
    State& s = context_.state;
    // Every box is checked before anything is taken: a refused box leaves state and files
    // as they were, and the window keeps the user's edits.
    Array1<AxisSettings, kAxisCount> taken;
    for (int a = 1; a <= kAxisCount; ++a) {
        for (int k = 0; k < 3; ++k) {
            QLineEdit* box = Text1[3 * (a - 1) + k];
            const std::string text = box->text().toStdString();
            const auto value = wholeNumber16(text);
            if (!value) {
                box->setFocus();
                box->selectAll();
                throw InputError("Roboter " + std::string(1, robotLetter(robot_)) + ", Achse " +
                                 std::to_string(a) + ", Spalte \"" + kColumns[k] + "\": \"" + text +
                                 "\" ist keine ganze Zahl von -32768 bis 32767. Es wurde nichts "
                                 "gespeichert.");
            }
            field(taken[a], k) = *value;
        }
    }
    RobotState& robot = s.robot(robot_);
    for (int a = 1; a <= kAxisCount; ++a) {
        robot.Settings[a] = taken[a];
        s.Info[labelIndex(robot_, a)] = Text2[a - 1]->text().toStdString();
    }
    store::ModAuslesenEinstellung1(s);
    store::ModAuslesenInfo(s);
}

void SettingsWindow::presetChosen(const PresetItem& item) {
    State& s = context_.state;
    s.app.PresetName = item.key;
    // The preset goes to this window's robot, whichever window last set the letter.
    s.app.RobotLetter = std::string(1, robotLetter(robot_));
    const std::string problem = store::presetProblem(s);
    if (!problem.empty()) {
        throw InputError("Die Voreinstellung \"" + std::string(item.caption) +
                         "\" kann nicht geladen werden. " + problem +
                         " Die Einstellungen von Roboter " + std::string(1, robotLetter(robot_)) +
                         " bleiben unverändert.");
    }
    store::ModEinlesenRobtyp(s);
    showSettings();
}

void SettingsWindow::labelRefused(int index) {
    const auto* validator = static_cast<const LabelValidator*>(Text2[index]->validator());
    throw InputError("Roboter " + std::string(1, robotLetter(robot_)) + ", Achse " +
                     std::to_string(index + 1) + ", Spalte \"Info\": Das Zeichen \"" +
                     validator->refused.toStdString() +
                     "\" kann in der Datei \"Info.dat\" (Zeichensatz Windows-1252) nicht "
                     "gespeichert werden und wurde nicht übernommen.");
}

}  // namespace kinemo::settings
