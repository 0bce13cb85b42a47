/*
 * Turns design fonts into Qt fonts whose family list tries the design face before its sans-serif
 * fallbacks, and gives a control its own background and text colour by editing a copy of its
 * palette and setting it back.
 */
#include "ui/Look.h"

#include <QWidget>

namespace kinemo::ui {

QFont designFont(const QString& family, double points, bool bold) {
    QFont font(family);
    font.setFamilies({family, "Liberation Sans", "Arimo", "Arial", "Helvetica"});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont designFont(const Font& font) {
    return designFont(QString::fromLatin1(font.family), font.points, font.bold);
}

void setBackground(QWidget& control, const QColor& colour, QPalette::ColorRole role) {
    QPalette pal = control.palette();
    pal.setColor(role, colour);
    control.setPalette(pal);
    // Without auto-fill, a child widget would not paint the new background colour itself.
    control.setAutoFillBackground(true);
}

void setTextColour(QWidget& control, const QColor& colour) {
    QPalette pal = control.palette();
    pal.setColor(QPalette::WindowText, colour);
    control.setPalette(pal);
}

}  // namespace kinemo::ui
