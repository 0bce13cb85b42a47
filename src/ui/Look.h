#pragma once

// The looks the windows were designed with: fonts, colours, and how a control takes them.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QWidget;

namespace kinemo::ui {

// The windows' own background: red 128, green 128, blue 255.
inline const QColor kWindowBack(128, 128, 255);

// A design font: its family, size and weight.
struct Font {
    const char* family = nullptr;
    double points = 0;
    bool bold = false;
};

// The dialog font, for every control that names none of its own. Its stand-ins run about a
// tenth wider than the narrow bitmap face the places were laid out for, so it is set a tenth
// smaller: "Langsam" then fits its 41-pixel label.
inline constexpr Font kDialogFont{"MS Sans Serif", 7.5};

// The font a control was designed with, or the nearest sans-serif font with the same
// metrics where it is missing: wider fallbacks would cut the captions off at the design sizes.
QFont designFont(const QString& family, double points, bool bold = false);
QFont designFont(const Font& font);

// A control's own colours: its background in the given role (filled, not left to the style)
// and the colour of its text.
void setBackground(QWidget& control, const QColor& colour,
                   QPalette::ColorRole role = QPalette::Window);
void setTextColour(QWidget& control, const QColor& colour);

}  // namespace kinemo::ui
