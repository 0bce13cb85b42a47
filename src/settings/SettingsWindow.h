#pragma once

#include <array>
#include <vector>

#include "ui/Context.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace kinemo::settings {

// One item of the preset menu: its name, its caption and the preset key it loads.
struct PresetItem {
    const char* name;
    const char* caption;
    const char* key;
};

// A line drawn on the window, from (x1, y1) to (x2, y2) in twips.
struct GridLine {
    int x1, y1, x2, y2;
};

// formEinstellen_A..F: the ten axes of one robot as a table of label, Bereich, ScrKln and
// ScrGrs, all editable; "Speichern+Schließen" saves both files and returns to the main window.
// The preset menu mnuVoreinstellung opens as a context menu (right mouse button, menu key,
// Shift+F10); the window has no menu bar.
class SettingsWindow : public ui::Window {
public:
    SettingsWindow(ui::Context& context, int robot);

    static const ui::ControlTable& table();
    static const std::array<PresetItem, 10>& presets();
    static const std::vector<GridLine>& gridLines();

    int robot() const { return robot_; }
    QMenu* presetMenu() const { return mnuVoreinstellung; }

protected:
    void onLoad() override;
    void onActivate() override;
    void onClose() override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void butEinstellen1Click();
    void Auslesen();
    void presetChosen(const PresetItem& item);
    void labelRefused(int index);
    // Text1 (0..29) from the robot's settings in memory.
    void showSettings();
    // The preset menu opened from the keyboard.
    void popUpAtFocus();

    ui::Context& context_;
    int robot_;

    ui::ControlArray<QLabel> Label2;
    ui::ControlArray<QLineEdit> Text2;
    ui::ControlArray<QLineEdit> Text1;
    QPushButton* butEinstellen1;
    QMenu* mnuVoreinstellung;
};

}  // namespace kinemo::settings
