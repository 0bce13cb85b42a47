/*
 * Drives the per-robot settings windows through the GUI fixture and checks them against the data
 * files they read and write. SetUp writes a settings file of generated int16 values and a
 * Windows-1252 label file, then starts the application. The helpers open a robot's window from the
 * main menu, read its Text1 number boxes and Text2 label boxes, and build the expected texts from
 * the same generators. The tests cover layout, reloading on activation, saving both files,
 * refusing bad numbers, loading preset files, the preset context menu, label character checks and
 * closing by the title bar.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <fstream>
#include <iterator>

#include "ControlTableCheck.h"
#include "GuiFixture.h"
#include "settings/Entries.h"
#include "settings/SettingsWindow.h"
#include "store/Cp1252.h"

namespace kinemo::guitest {
namespace {

using settings::SettingsWindow;
using Bytes = std::string;

// A value for every robot, axis and field, negative on every fourth axis.
std::int16_t fileValue(int r, int a, int k) {
    // For robot 3, axis 4, field 0 this gives 340; since 4 % 4 == 0 the stored value is -340,
    // which the activation test reads back in box Text1(9).
    const int v = 100 * r + 10 * a + k;
    return static_cast<std::int16_t>(a % 4 == 0 ? -v : v);
}

// Preset number p (1..10), axis a, field k.
std::int16_t presetValue(int p, int a, int k) {
    // Every preset value is negative and at least 1010 in size, e.g. preset 6, axis 1, field 0
    // gives -6010, so a loaded preset is easy to tell from the file's own values.
    return static_cast<std::int16_t>(-(1000 * p + 10 * a + k));
}

// Label i of the label file, with blanks and umlauts in some.
std::string fileLabel(int i) {
    if (i == 22) return " Drehgelenk \xC3\xA4u\xC3\x9F ";  // " Drehgelenk äuß "
    // Label 25 is empty, so its line in the file is only the line break; robot C shows it in its
    // fifth label box.
    if (i == 25) return "";
    return "Achse " + std::to_string(i);
}

// Maps field index k to the struct member in the file's order per axis: 0 Bereich, 1 ScrKln, any
// other k ScrGrs. It returns a reference so tests can read loaded settings by index.
std::int16_t& field(AxisSettings& x, int k) {
    return k == 0 ? x.Bereich : k == 1 ? x.ScrKln : x.ScrGrs;
}

class SettingsWindowTest : public GuiFixture {
protected:
    // start() comes after both writes so the application starts with these files on disk; a
    // failure recorded during start-up stops the test here.
    void SetUp() override {
        GuiFixture::SetUp();
        writeSettings(fileValue);
        std::vector<std::string> labels;
        for (int i = 1; i <= kLabelCount; ++i) labels.push_back(fileLabel(i));
        writeLabels(labels);
        start();
        ASSERT_TRUE(failures.empty()) << failures.front();
    }

    // Writes values robot by robot, axis by axis, three fields each, so with ten axes robot r's
    // block starts at value 30 * (r - 1); the save test relies on robot B starting at index 30.
    void writeSettings(std::int16_t (*value)(int, int, int)) {
        std::vector<std::int16_t> v;
        for (int r = 1; r <= kRobotCount; ++r)
            for (int a = 1; a <= kAxisCount; ++a)
                for (int k = 0; k < 3; ++k) v.push_back(value(r, a, k));
        writeFile("Einstellen1.dat", v);
    }
    // Each label is converted from UTF-8 to Windows-1252 and ends with CR LF, the byte layout the
    // save test expects back from Info.dat.
    void writeLabels(const std::vector<std::string>& utf8) {
        std::string bytes;
        for (const std::string& l : utf8) bytes += store::toCp1252(l) + "\r\n";
        writeBytes("Info.dat", bytes);
    }
    // Truncates and writes raw bytes, used both for whole label files and for preset files of a
    // chosen wrong length.
    void writeBytes(const std::string& relative, const Bytes& bytes) {
        std::ofstream out(data(relative), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Reads the whole file in binary mode so CR LF and Windows-1252 bytes compare exactly.
    Bytes bytesOf(const std::string& relative) const {
        std::ifstream in(data(relative), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // A preset file of preset number p, as presetValue gives it.
    void writePreset(const std::string& key, int p) {
        std::vector<std::int16_t> v;
        for (int a = 1; a <= kAxisCount; ++a)
            for (int k = 0; k < 3; ++k) v.push_back(presetValue(p, a, k));
        writeFile(key + ".dat", v);
    }

    // Looks a robot's window up without showing it; open() is the path that activates it and fills
    // its boxes.
    SettingsWindow& settingsWindow(int r) {
        return static_cast<SettingsWindow&>(windows().settings(r));
    }
    // Opens robot r's window from the main menu, as the user does.
    SettingsWindow& open(int r) {
        triggerMenu(("mnuEinstellen" + std::string(1, robotLetter(r))).c_str());
        settle();
        return settingsWindow(r);
    }
    // Back to the main window without saving.
    void leave(SettingsWindow& w) {
        // Both steps run through the manager's dispatch, then settle() lets them take effect, so
        // the next open() starts from the main window.
        kinemo->manager().dispatch([&] {
            kinemo->manager().hide(w);
            kinemo->manager().show(*windows().main);
        });
        settle();
    }
    // Boxes are found by object name with the index in parentheses, e.g. "Text1(4)".
    QLineEdit* text1(ui::Window& w, int i) {
        return child<QLineEdit>(w, ("Text1(" + std::to_string(i) + ")").c_str());
    }
    QLineEdit* text2(ui::Window& w, int i) {
        return child<QLineEdit>(w, ("Text2(" + std::to_string(i) + ")").c_str());
    }
    // Triggers a preset item by its object name directly, without opening the menu.
    void choose(ui::Window& w, const char* item) { child<QAction>(w, item)->trigger(); }

    // What the thirty number boxes and the ten label boxes show.
    std::vector<QString> numbersShown(ui::Window& w) {
        std::vector<QString> shown;
        for (int i = 0; i < 30; ++i) shown.push_back(text1(w, i)->text());
        return shown;
    }
    std::vector<QString> labelsShown(ui::Window& w) {
        std::vector<QString> shown;
        for (int i = 0; i < 10; ++i) shown.push_back(text2(w, i)->text());
        return shown;
    }
    // Builds expected box texts in the same axis-then-field order as numbersShown; first is the
    // robot number for fileValue or the preset number for presetValue.
    static std::vector<QString> numbersOf(std::int16_t (*value)(int, int, int), int first) {
        std::vector<QString> v;
        for (int a = 1; a <= kAxisCount; ++a)
            for (int k = 0; k < 3; ++k) v.push_back(QString::number(value(first, a, k)));
        return v;
    }
    // Uses labelIndex to pick the robot's ten labels from the label file, e.g. robot 3 gets labels
    // 21 to 30.
    static std::vector<QString> labelsOf(int r) {
        std::vector<QString> v;
        for (int a = 1; a <= kAxisCount; ++a)
            v.push_back(QString::fromStdString(fileLabel(labelIndex(r, a))));
        return v;
    }
};

// --- Layout ---------------------------------------------------------------------------------

TEST_F(SettingsWindowTest, EveryWindowIsBuiltFromTheTableWithItsCaptionAndNoMenuBar) {
    // Dropping the running application and only constructing the windows checks texts and geometry
    // as built, before activation overwrites the boxes from the files.
    kinemo.reset();
    construct();  // the initial texts, before any activation replaces them
    for (int r = 1; r <= kRobotCount; ++r) {
        SettingsWindow& w = settingsWindow(r);
        const std::string letter(1, robotLetter(r));
        SCOPED_TRACE(letter);
        expectMatchesTable(w, SettingsWindow::table());
        EXPECT_EQ(w.objectName().toStdString(), "formEinstellen_" + letter);
        // The title has two blanks before the range, e.g. robot B gives "Einstellen  B1-B10 -
        // Kinemo".
        EXPECT_EQ(w.windowTitle().toStdString(),
                  "Einstellen  " + letter + "1-" + letter + "10 - Kinemo");
        // The index formulas: row i holds Text2 (i) and Text1 (3i) to (3i + 2).
        for (int i = 0; i < kAxisCount; ++i) {
            // Rows are 360 twips apart starting at 600, so row 1 sits at 960; pixelRect converts
            // each design rectangle before it is compared.
            const int top = 600 + 360 * i;
            EXPECT_EQ(text2(w, i)->geometry(), ui::pixelRect({240, top, 735, 285})) << i;
            EXPECT_EQ(text1(w, 3 * i)->geometry(), ui::pixelRect({1200, top, 615, 285})) << i;
            EXPECT_EQ(text1(w, 3 * i + 1)->geometry(), ui::pixelRect({2040, top, 495, 285})) << i;
            EXPECT_EQ(text1(w, 3 * i + 2)->geometry(), ui::pixelRect({2880, top, 495, 285})) << i;
            // The columns are told apart by background: white for Bereich, light green for ScrKln,
            // light yellow for the label boxes; ScrGrs is not checked here.
            EXPECT_EQ(text1(w, 3 * i)->palette().color(QPalette::Base), QColor(Qt::white));
            EXPECT_EQ(text1(w, 3 * i + 1)->palette().color(QPalette::Base), QColor(192, 255, 192));
            EXPECT_EQ(text2(w, i)->palette().color(QPalette::Base), QColor(255, 255, 192));
        }
        EXPECT_EQ(w.findChild<QMenuBar*>(), nullptr);
        // The controls stand at their design places in the window itself, not below a bar.
        QWidget* heading = w.findChild<QWidget*>("Label2(3)");
        EXPECT_EQ(heading->mapTo(&w, QPoint(0, 0)), QPoint(16, 16));
    }
}

TEST_F(SettingsWindowTest, PresetMenuHoldsTheTenItemsInOrderWithoutShortcuts) {
    const std::vector<std::pair<std::string, QString>> expected{
        {"mnuAmsel", "Amsel"},   {"mnuBussard", "Bussard"},
        {"mnuCondor", "Condor"}, {"mnuDohleS", "Dohle-S"},
        {"mnuElster", "Elster"}, {"mnuFalke", "Falke"},
        {"mnuGeier", "Geier"},   {"mnuHabicht", "Habicht"},
        {"mnuIbis", "Ibis"},     {"mnuSonstiges", QString::fromUtf8("360°")}};
    for (int r = 1; r <= kRobotCount; ++r) {
        // The menu is reached through presetMenu() because the window has no menu bar to hold it.
        QMenu* menu = settingsWindow(r).presetMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), "mnuVoreinstellung");
        EXPECT_EQ(menu->title(), "Voreinstellung");
        ASSERT_EQ(menu->actions().size(), 10);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            QAction* item = menu->actions()[static_cast<qsizetype>(i)];
            EXPECT_EQ(item->objectName().toStdString(), expected[i].first);
            EXPECT_EQ(item->text(), expected[i].second);
            EXPECT_TRUE(item->shortcut().isEmpty());
        }
    }
}

TEST_F(SettingsWindowTest, GridLinesAreDrawnBetweenTheColumnsAndUnderTheHeadings) {
    SettingsWindow& w = open(3);
    // grab() renders the window into an image, so the drawn lines are checked pixel by pixel.
    const QImage image = w.grab().toImage();
    const QColor black(Qt::black);
    // Pixels in twips / 15: the vertical lines at 72, 128, 184 and 240 run from 8 to 288, the
    // horizontal one at 32 from 16 to 264.
    for (int x : {72, 128, 184, 240}) {
        // y 295 lies past the lines' end at 288 and must not be black, and two pixels left of each
        // line must still be the window background.
        for (int y : {8, 20, 100, 288}) EXPECT_EQ(image.pixelColor(x, y), black) << x << ',' << y;
        EXPECT_NE(image.pixelColor(x, 295), black) << x << " below the table";
        EXPECT_EQ(image.pixelColor(x - 2, 20), ui::kWindowBack) << x;
    }
    // The horizontal line at y 32 runs from 16 to 264, so x 10 before its start must show the
    // background.
    for (int x : {16, 100, 263}) EXPECT_EQ(image.pixelColor(x, 32), black) << x;
    EXPECT_EQ(image.pixelColor(10, 32), ui::kWindowBack);
}

// --- Activation -----------------------------------------------------------------------------

TEST_F(SettingsWindowTest, OpeningShowsTheRobotsOwnValuesAndLabelsFromTheFiles) {
    for (int r = 1; r <= kRobotCount; ++r) {
        SCOPED_TRACE(r);
        SettingsWindow& w = open(r);
        // Opening makes the window the active one and sets the app state's RobotLetter to the
        // robot's letter.
        EXPECT_EQ(kinemo->manager().activeWindow(), &w);
        EXPECT_EQ(state().app.RobotLetter, std::string(1, robotLetter(r)));
        EXPECT_EQ(numbersShown(w), numbersOf(fileValue, r));
        EXPECT_EQ(labelsShown(w), labelsOf(r));
        // Leaving between robots makes each open() a fresh activation from the main window.
        leave(w);
    }
    // Robot C: labels 21..30, with the blanks and umlauts of label 22 and the empty label 25.
    SettingsWindow& c = open(3);
    EXPECT_EQ(text2(c, 1)->text(), QString::fromUtf8(" Drehgelenk äuß "));
    EXPECT_EQ(text2(c, 4)->text(), "");
    EXPECT_EQ(text2(c, 9)->text(), "Achse 30");
    // Box 9 is axis 4, field 0: 100 * 3 + 10 * 4 + 0 = 340, negated because axis 4 is a multiple
    // of four.
    EXPECT_EQ(text1(c, 9)->text(), "-340");  // axis 4's Bereich, negative
}

TEST_F(SettingsWindowTest, AnEditIsLostBySwitchingToAnotherWindowAndBack) {
    SettingsWindow& w = open(3);
    // These edits are never saved; they only show whether reactivation replaces them.
    text1(w, 4)->setText("999");
    text2(w, 0)->setText("nicht gespeichert");
    // The motion window is shown beside it, becomes active, and the user clicks back.
    kinemo->manager().show(*windows().motion);
    settle();
    ASSERT_EQ(kinemo->manager().activeWindow(), windows().motion);
    ASSERT_TRUE(w.isVisible());
    w.activateWindow();
    settle();
    ASSERT_EQ(kinemo->manager().activeWindow(), &w);
    // Both edited boxes are back at the file values, so reactivation reloads from the files and
    // discards unsaved typing.
    EXPECT_EQ(numbersShown(w), numbersOf(fileValue, 3));
    EXPECT_EQ(labelsShown(w), labelsOf(3));
}

// --- Speichern+Schließen --------------------------------------------------------------------

TEST_F(SettingsWindowTest, SaveRewritesBothFilesWithTheOtherRobotsAsReadAtActivation) {
    // It opens where the main window was, with its size, not at its own design size.
    windows().main->move(120, 60);
    settle();
    SettingsWindow& w = open(2);
    // The window takes the main window's place and a size of 273 by 400 on opening.
    EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(120, 60));
    EXPECT_EQ(w.size(), QSize(273, 400));
    // Meanwhile the files change on disk: the save must not take the other robots from there.
    writeSettings([](int, int, int) { return std::int16_t{5}; });
    writeLabels(std::vector<std::string>(kLabelCount, "von anderswo"));

    text1(w, 0)->setText("-5");
    // The blanks around 32767 must be accepted; the reopened box later shows it without them.
    // 32767 and -32768 are the int16 limits.
    text1(w, 16)->setText(" 32767 ");
    text1(w, 29)->setText("-32768");
    text2(w, 0)->setText("  Greifer \xC3\xB6\xE2\x82\xAC  ");  // "  Greifer ö€  "
    text2(w, 9)->setText("");
    // Moving the window before saving checks that the main window later takes the settings
    // window's last position.
    w.move(w.pos() + QPoint(30, 20));
    const QPoint frame = w.frameGeometry().topLeft();
    click(w, "butEinstellen1");
    settle();

    std::vector<std::int16_t> expected;
    for (int r = 1; r <= kRobotCount; ++r)
        for (int a = 1; a <= kAxisCount; ++a)
            for (int k = 0; k < 3; ++k) expected.push_back(fileValue(r, a, k));
    // Robot B's block starts at 30; box 16 is axis 6 (16 / 3 = 5, plus one) field 1, box 29 is
    // axis 10 field 2.
    expected[30] = -5;           // robot B axis 1 Bereich
    expected[30 + 16] = 32767;   // axis 6 ScrKln
    expected[30 + 29] = -32768;  // axis 10 ScrGrs
    std::vector<std::int16_t> written(180);
    // 180 values of two bytes each give the 360 bytes checked next, so the file neither grows nor
    // shrinks.
    store::readInt16s(data("Einstellen1.dat"), written.data(), written.size());
    EXPECT_EQ(written, expected);
    EXPECT_EQ(bytesOf("Einstellen1.dat").size(), 360u);

    std::string labels;
    for (int i = 1; i <= kLabelCount; ++i) {
        std::string l = fileLabel(i);
        // Label 11 is robot B's first label and label 20 its last, the two boxes edited above; all
        // others keep the labels read at activation, not "von anderswo".
        if (i == 11)
            l = "  Greifer \xF6\x80  ";  // in Windows-1252
        else if (i == 20)
            l = "";
        else
            l = store::toCp1252(l);
        labels += l + "\r\n";
    }
    EXPECT_EQ(bytesOf("Info.dat"), labels);

    // Hidden, back at the main window, and its place left in the shared rectangle.
    EXPECT_FALSE(w.isVisible());
    // Save hides the window but keeps it loaded, unlike closing by the title bar, which unloads
    // it.
    EXPECT_TRUE(w.isLoaded());
    EXPECT_EQ(kinemo->manager().activeWindow(), windows().main);
    EXPECT_TRUE(windows().main->isVisible());
    // frame was taken after the move, so the main window reappears where the settings window was.
    EXPECT_EQ(windows().main->frameGeometry().topLeft(), frame);
    EXPECT_TRUE(inputErrors.empty());

    // The next opening shows what was saved, blanks, umlauts and signs included.
    open(2);
    // The reopened window shows the saved values: the number without its blanks, the label with
    // its blanks and characters kept through Windows-1252.
    EXPECT_EQ(text1(w, 0)->text(), "-5");
    EXPECT_EQ(text1(w, 16)->text(), "32767");
    EXPECT_EQ(text1(w, 29)->text(), "-32768");
    EXPECT_EQ(text2(w, 0)->text(), QString::fromUtf8("  Greifer ö€  "));
    EXPECT_EQ(text2(w, 9)->text(), "");
}

// One refused input: the Text1 box, the text typed, and how the message names its place. Box 13,
// for example, is axis 13 / 3 + 1 = 5, column 13 % 3 = 1, ScrKln.
struct BadBox {
    int box;  // Text1 index
    const char* text;
    const char* names;  // axis and column as the message names them
};

TEST_F(SettingsWindowTest, ABoxThatIsNoWhole16BitNumberIsRefusedAndNothingIsSaved) {
    // Cases cover empty, blank-only, letters, a decimal point and comma, one past each int16
    // limit, a trailing letter, a number beyond 64-bit range and a sign split from its digits.
    const BadBox cases[] = {
        {0, "", "Achse 1, Spalte \"Bereich\""},
        {1, "   ", "Achse 1, Spalte \"ScrKln\""},
        {5, "abc", "Achse 2, Spalte \"ScrGrs\""},
        {9, "1.5", "Achse 4, Spalte \"Bereich\""},
        {13, "1,5", "Achse 5, Spalte \"ScrKln\""},
        {20, "32768", "Achse 7, Spalte \"ScrGrs\""},
        {24, "-32769", "Achse 9, Spalte \"Bereich\""},
        {28, "12a", "Achse 10, Spalte \"ScrKln\""},
        {29, "99999999999999999999", "Achse 10, Spalte \"ScrGrs\""},
        {3, "- 5", "Achse 2, Spalte \"Bereich\""},
    };
    SettingsWindow& w = open(5);
    // Snapshots of state and every file, to prove a refused save changes neither.
    const State before = state();
    const auto filesBefore = files();
    // Other edits that must survive the refusal, in the boxes and nowhere else.
    text1(w, 2)->setText("77");
    text2(w, 3)->setText("neu");
    for (const BadBox& c : cases) {
        SCOPED_TRACE(c.text);
        const QString old = text1(w, c.box)->text();
        text1(w, c.box)->setText(c.text);
        // Cleared before each click so exactly one message per refused save can be counted.
        inputErrors.clear();
        click(w, "butEinstellen1");
        settle();
        ASSERT_EQ(inputErrors.size(), 1u);
        const std::string& m = inputErrors.front();
        EXPECT_NE(m.find(std::string("Roboter E, ") + c.names), std::string::npos) << m;
        EXPECT_NE(m.find(std::string("\"") + c.text + "\""), std::string::npos) << m;
        EXPECT_NE(m.find("nichts gespeichert"), std::string::npos) << m;
        EXPECT_EQ(files(), filesBefore);
        // Robot E's settings and all labels in state stay as before, so the valid edits in box 2
        // and label box 3 were not committed either.
        EXPECT_EQ(state().robot(5).Settings, before.robot(5).Settings);
        EXPECT_EQ(state().Info, before.Info);
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(kinemo->manager().activeWindow(), &w);
        EXPECT_EQ(text1(w, c.box)->text(), c.text);
        EXPECT_EQ(text1(w, 2)->text(), "77");
        EXPECT_EQ(text2(w, 3)->text(), "neu");
        // Restoring the box leaves only the next case's box invalid, so each click reports its own
        // box.
        text1(w, c.box)->setText(old);
    }
    // A refused entry yields only an input message, with no recorded failure and no exit.
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(exits.empty());
}

// --- Presets --------------------------------------------------------------------------------

TEST_F(SettingsWindowTest, EveryPresetInEveryWindowLandsInThatWindowsRobotOnly) {
    const auto& presets = SettingsWindow::presets();
    // Preset number p + 1 goes into the file of presets[p], so the loaded values show which file
    // was read.
    for (std::size_t p = 0; p < presets.size(); ++p) writePreset(presets[p].key, int(p) + 1);
    const auto filesBefore = files();
    for (int r = 1; r <= kRobotCount; ++r) {
        SettingsWindow& w = open(r);
        // A typed, unsaved label checks that loading a preset rewrites only the number boxes.
        text2(w, 0)->setText("getippt");
        for (std::size_t p = 0; p < presets.size(); ++p) {
            SCOPED_TRACE(std::to_string(r) + " " + presets[p].name);
            const State before = state();
            // Choosing loads the preset into state at once and records its key as PresetName,
            // leaving Info, the other robots and all files alone.
            choose(w, presets[p].name);
            EXPECT_EQ(state().app.PresetName, presets[p].key);
            for (int a = 1; a <= kAxisCount; ++a)
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(field(state().robot(r).Settings[a], k),
                              presetValue(int(p) + 1, a, k));
            for (int other = 1; other <= kRobotCount; ++other) {
                if (other != r) {
                    EXPECT_EQ(state().robot(other).Settings, before.robot(other).Settings) << other;
                }
            }
            EXPECT_EQ(state().Info, before.Info);
            EXPECT_EQ(numbersShown(w), numbersOf(presetValue, int(p) + 1));
            // The labels, even one typed and not saved, stay as they were.
            EXPECT_EQ(text2(w, 0)->text(), "getippt");
            EXPECT_EQ(text2(w, 1)->text(), labelsOf(r)[1]);
        }
        leave(w);
    }
    // A preset changes state and boxes only; it reaches the files through a later save, as
    // PresetThenSave shows.
    EXPECT_EQ(files(), filesBefore) << "a preset alone writes nothing";
    EXPECT_TRUE(inputErrors.empty());
}

TEST_F(SettingsWindowTest, The360ItemLoadsSonstigesIntoRobotD) {
    // The 360° item has object name mnuSonstiges and reads the file keyed "Sonstiges".
    writePreset("Sonstiges", 4);
    SettingsWindow& w = open(4);
    choose(w, "mnuSonstiges");
    EXPECT_EQ(state().app.PresetName, "Sonstiges");
    EXPECT_EQ(numbersShown(w), numbersOf(presetValue, 4));
    // Settings is indexed by axis number, so [10] is the last axis and ScrGrs its third value.
    EXPECT_EQ(state().robot(4).Settings[10].ScrGrs, presetValue(4, 10, 2));
}

TEST_F(SettingsWindowTest, PresetThenSaveChangesOnlyThatRobotsBlock) {
    writePreset("Geier", 7);
    // Snapshots taken before the window opens, to compare block by block after the save.
    const Bytes before = bytesOf("Einstellen1.dat");
    const Bytes labels = bytesOf("Info.dat");
    SettingsWindow& w = open(5);
    choose(w, "mnuGeier");
    click(w, "butEinstellen1");
    settle();
    const Bytes after = bytesOf("Einstellen1.dat");
    ASSERT_EQ(after.size(), 360u);
    // Robot E's block is bytes 240 to 299, from 4 * 60; the save puts the preset file's bytes
    // there unchanged and keeps the blocks before and after byte for byte.
    EXPECT_EQ(after.substr(0, 240), before.substr(0, 240));
    EXPECT_EQ(after.substr(240, 60), bytesOf("Geier.dat"));
    EXPECT_EQ(after.substr(300), before.substr(300));
    // The labels were not edited, so Info.dat keeps its bytes.
    EXPECT_EQ(bytesOf("Info.dat"), labels);
}

TEST_F(SettingsWindowTest, AMissingOrShortPresetIsReportedAndChangesNothing) {
    // Each case names the menu item, its file, the file's length in bytes or -1 for no file, and
    // the reason the message must give.
    const struct {
        const char* item;
        const char* file;
        int bytes;  // below 0: missing
        const char* why;
    } cases[] = {
        {"mnuIbis", "Ibis.dat", -1, "wurde nicht gefunden"},
        {"mnuDohleS", "Dohle_S.dat", 59, "hat 59 statt 60 Bytes"},
        {"mnuSonstiges", "Sonstiges.dat", 0, "hat 0 statt 60 Bytes"},
    };
    SettingsWindow& w = open(3);
    // A typed, unsaved value that every failed preset load must leave in its box.
    text1(w, 0)->setText("4711");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // The byte values don't matter; only the length is wrong, one byte short or empty, against
        // the 60 a preset needs.
        if (c.bytes >= 0) writeBytes(c.file, Bytes(static_cast<std::size_t>(c.bytes), '\x11'));
        const State before = state();
        const auto shown = numbersShown(w);
        const auto filesBefore = files();
        inputErrors.clear();
        choose(w, c.item);
        ASSERT_EQ(inputErrors.size(), 1u);
        const std::string& m = inputErrors.front();
        // The message quotes the full path from data(), so the user sees which file is missing or
        // short.
        EXPECT_NE(m.find("\"" + data(c.file) + "\""), std::string::npos) << m;
        EXPECT_NE(m.find(c.why), std::string::npos) << m;
        EXPECT_NE(m.find("Roboter C"), std::string::npos) << m;
        EXPECT_EQ(state().robot(3).Settings, before.robot(3).Settings);
        EXPECT_EQ(numbersShown(w), shown);
        // A missing preset file is not created by the attempt, and a short one is left as it is.
        EXPECT_EQ(files(), filesBefore) << "nothing created";
    }
    EXPECT_EQ(text1(w, 0)->text(), "4711");
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(exits.empty());
}

// --- The preset menu as a context menu ------------------------------------------------------

TEST_F(SettingsWindowTest, RightClickAnywhereOpensThePresetMenu) {
    writePreset("Falke", 6);
    SettingsWindow& w = open(2);
    QMenu* menu = w.presetMenu();
    // Points in the window: a heading, a label box, the three kinds of number box, the button,
    // the bare window between the lines and below the table.
    for (const char* name :
         std::initializer_list<const char*>{"Label2(0)", "Text2(4)", "Text1(12)", "Text1(13)",
                                            "Text1(29)", "butEinstellen1", nullptr}) {
        SCOPED_TRACE(name ? name : "window");
        // nullptr stands for the bare window at (100, 350), between grid lines and below the
        // table.
        QPoint at(100, 350);
        if (name) {
            QWidget* target = child<QWidget>(w, name);
            // Each control's centre in window coordinates, so the click goes through the window
            // handle like a real one.
            at = target->mapTo(&w, target->rect().center());
        }
        QTest::mouseClick(w.windowHandle(), Qt::RightButton, {}, at);
        settle();
        EXPECT_TRUE(menu->isVisible());
        // The menu must be the active popup, opened as a context menu, not merely shown.
        EXPECT_EQ(QApplication::activePopupWidget(), menu);
        menu->hide();
        settle();
    }
    // Its items work from there like from anywhere else.
    QTest::mouseClick(w.windowHandle(), Qt::RightButton, {}, QPoint(100, 350));
    settle();
    // Action 5 is the sixth item, Falke, whose file holds preset number 6.
    menu->actions()[5]->trigger();
    menu->hide();
    settle();
    EXPECT_EQ(numbersShown(w), numbersOf(presetValue, 6));
}

TEST_F(SettingsWindowTest, MenuKeyAndShiftF10OpenThePresetMenu) {
    SettingsWindow& w = open(2);
    QMenu* menu = w.presetMenu();
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        // Focus sits in a number box, so the keys must reach the preset menu even from inside an
        // editor.
        text1(w, 7)->setFocus();
        settle();
        QTest::keyClick(text1(w, 7), key, modifiers);
        settle();
        EXPECT_TRUE(menu->isVisible()) << key;
        menu->hide();
        settle();
    }
    // F10 alone is not the menu's key.
    QTest::keyClick(text1(w, 7), Qt::Key_F10);
    settle();
    EXPECT_FALSE(menu->isVisible());
}

// --- Labels ---------------------------------------------------------------------------------

TEST_F(SettingsWindowTest, PastedLineBreaksBecomeBlanksAndReturnAddsNone) {
    SettingsWindow& w = open(1);
    QLineEdit* box = text2(w, 2);
    box->clear();
    // Three kinds of line break, CR LF, LF and CR, each become one blank, as the expected text
    // shows.
    QGuiApplication::clipboard()->setText(QStringLiteral("Arm\r\noben\nunten\rZange"));
    box->paste();
    EXPECT_EQ(box->text(), "Arm oben unten Zange");
    // Return in the box neither inserts a break nor raises a message.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), "Arm oben unten Zange");
    EXPECT_TRUE(inputErrors.empty());
}

struct Typed {
    const char* utf8;
    bool taken;
};

TEST_F(SettingsWindowTest, CharactersTheLabelFileCannotHoldAreRefusedWithAMessage) {
    // Characters that Windows-1252 holds are taken, others refused; the emoji needs two UTF-16
    // units, and neither may remain in the box.
    const Typed cases[] = {
        {"\xC3\xA4", true},           // ä
        {"\xE2\x82\xAC", true},       // €, byte 80 of the code page
        {"\xC2\xB0", true},           // °
        {"\xCE\xA9", false},          // Ω
        {"\xE2\x86\x92", false},      // →
        {"\xF0\x9F\x98\x80", false},  // an emoji, two UTF-16 units
    };
    SettingsWindow& w = open(4);
    QLineEdit* box = text2(w, 6);
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.utf8);
        box->setText("Achse");
        box->setFocus();
        // Cursor at the end so an accepted character appends after "Achse".
        box->end(false);
        inputErrors.clear();
        // One key event carrying the character, as the keyboard or an input method sends it.
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString::fromUtf8(c.utf8),
                            Qt::NoModifier);
        settle();
        if (c.taken) {
            EXPECT_EQ(box->text(), QString::fromUtf8("Achse") + QString::fromUtf8(c.utf8));
            EXPECT_TRUE(inputErrors.empty());
        } else {
            EXPECT_EQ(box->text(), "Achse");
            ASSERT_EQ(inputErrors.size(), 1u);
            const std::string& m = inputErrors.front();
            // The message quotes the refused character and names the robot, the axis of box 6
            // (axis 7) and the label file.
            EXPECT_NE(m.find(std::string("\"") + c.utf8 + "\""), std::string::npos) << m;
            EXPECT_NE(m.find("Roboter D, Achse 7"), std::string::npos) << m;
            EXPECT_NE(m.find("Info.dat"), std::string::npos) << m;
        }
    }
    // Pasted text with such a character is refused whole.
    box->setText("Achse");
    inputErrors.clear();
    // The arrow in the middle refuses the whole paste, so even "7 " and " 8" are not inserted.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("7 \xE2\x86\x92 8"));
    box->paste();
    EXPECT_EQ(box->text(), "Achse");
    EXPECT_EQ(inputErrors.size(), 1u);
}

// --- Closing by the title bar ---------------------------------------------------------------

TEST_F(SettingsWindowTest, ClosingByTheTitleBarGoesBackToTheMainWindow) {
    // Window A too: the spreadsheet and the user's other workbooks in it stay.
    for (const int robot : {2, 6, 1}) {
        SCOPED_TRACE(robot);
        SettingsWindow& w = open(robot);
        text1(w, 0)->setText("1234");  // not saved
        const auto filesBefore = files();
        const auto journal = office.journal.size();
        // close() is the title-bar path; unlike save it unloads the window and writes nothing.
        w.close();
        settle();
        EXPECT_FALSE(w.isLoaded());
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(kinemo->manager().activeWindow(), windows().main);
        EXPECT_TRUE(windows().main->isVisible());
        EXPECT_EQ(files(), filesBefore);
        // Only journal entries added after the snapshot are compared, and there must be none.
        EXPECT_EQ(std::vector<std::string>(office.journal.begin() + static_cast<long>(journal),
                                           office.journal.end()),
                  std::vector<std::string>{});
        EXPECT_TRUE(exits.empty());
        EXPECT_TRUE(failures.empty());
    }
    // Opened again, the window loads anew and shows the files.
    SettingsWindow& b = open(2);
    EXPECT_TRUE(b.isLoaded());
    // The reloaded window has the stay-on-top flag again, and its box shows the file value, not
    // the unsaved 1234.
    EXPECT_TRUE(b.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(text1(b, 0)->text(), QString::number(fileValue(2, 1, 0)));
}

TEST(SettingsEntries, LabelCharactersTheLabelFileCannotHold) {
    // Umlauts, the euro sign and a tilde all fit Windows-1252, so nothing is reported.
    EXPECT_EQ(settings::firstUnstorable("Greifer \xC3\xA4\xE2\x82\xAC ~"), std::nullopt);
    EXPECT_EQ(settings::firstUnstorable(""), std::nullopt);
    // With two unstorable characters the first one is returned, as its UTF-8 bytes.
    EXPECT_EQ(settings::firstUnstorable("a\xCE\xA9"
                                        "b\xE2\x98\xBA"),
              "\xCE\xA9");  // Ω first
    // A character outside the basic plane is returned whole, all four bytes.
    EXPECT_EQ(settings::firstUnstorable("x\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
    // A literal question mark counts as storable.
    EXPECT_EQ(settings::firstUnstorable("?"), std::nullopt);
}

}  // namespace
}  // namespace kinemo::guitest
