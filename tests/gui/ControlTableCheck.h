/*
 * Checks with GoogleTest that a built Qt window matches the control table it was made from.
 * expectMatchesTable walks each spec and each index in it. It finds the child widget by the item's
 * name and compares its geometry, shown text, background and text colours and font, plus settings
 * specific to labels, text boxes and scroll bars. shownText reads the text from the three widget
 * types that carry one.
 */
#pragma once

// Checks a built window against the table it was built from: every control present by name,
// at its place, with its text, colours, font and the settings of its kind.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

#include "ui/Controls.h"

namespace kinemo::guitest {

// Any other widget type yields an empty string, so only an empty table text can match it.
inline QString shownText(const QWidget& w) {
    if (auto* label = qobject_cast<const QLabel*>(&w)) return label->text();
    if (auto* box = qobject_cast<const QLineEdit*>(&w)) return box->text();
    if (auto* button = qobject_cast<const QPushButton*>(&w)) return button->text();
    return {};
}

inline void expectMatchesTable(const QWidget& window, const ui::ControlTable& table) {
    for (const ui::ControlSpec& spec : table) {
        for (int index : spec.indexes()) {
            const QString name = spec.itemName(index);
            SCOPED_TRACE(name.toStdString());
            const auto* w = window.findChild<const QWidget*>(name);
            // ASSERT_NE returns from the whole function, so one missing control also skips the
            // checks of every later item.
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->geometry(), ui::pixelRect(spec.itemPlace(index)));
            // Scroll bars show no text, so their table text is not compared.
            if (spec.kind != ui::Kind::HScroll && spec.kind != ui::Kind::VScroll) {
                EXPECT_EQ(shownText(*w), spec.text);
            }

            // The palette role that holds the background depends on the kind: Base for text boxes,
            // Button for buttons, and Window for everything else.
            const QPalette::ColorRole backRole = spec.kind == ui::Kind::TextBox  ? QPalette::Base
                                                 : spec.kind == ui::Kind::Button ? QPalette::Button
                                                                                 : QPalette::Window;
            // A table background colour needs the widget to paint its own background. A label
            // without one must leave painting off.
            if (spec.back) {
                EXPECT_TRUE(w->autoFillBackground());
                EXPECT_EQ(w->palette().color(backRole), *spec.back);
            } else if (spec.kind == ui::Kind::Label) {
                EXPECT_FALSE(w->autoFillBackground()) << "on the window's own background";
            }
            if (spec.fore) {
                EXPECT_EQ(w->palette().color(QPalette::WindowText), *spec.fore);
            }
            // The expected text colour is read from the window's palette for that role, not from a
            // fixed colour.
            if (spec.foreRole) {
                EXPECT_EQ(w->palette().color(QPalette::WindowText),
                          window.palette().color(*spec.foreRole));
            }

            // A control with no font in the table is expected in the dialog font.
            const ui::Font font = spec.font.value_or(ui::kDialogFont);
            EXPECT_EQ(w->font().family(), QString::fromLatin1(font.family));
            EXPECT_DOUBLE_EQ(w->font().pointSizeF(), font.points);
            EXPECT_EQ(w->font().bold(), font.bold);

            if (auto* label = qobject_cast<const QLabel*>(w)) {
                // Alignment is compared only when the table gives one.
                if (spec.align) {
                    EXPECT_EQ(label->alignment(), spec.align);
                }
            }
            if (auto* box = qobject_cast<const QLineEdit*>(w)) {
                EXPECT_EQ(box->isReadOnly(), spec.readOnly);
                EXPECT_EQ(box->hasFrame(), spec.frame);
            }
            if (auto* bar = qobject_cast<const QScrollBar*>(w)) {
                EXPECT_EQ(bar->orientation(),
                          spec.kind == ui::Kind::HScroll ? Qt::Horizontal : Qt::Vertical);
                EXPECT_EQ(bar->minimum(), spec.minimum);
                EXPECT_EQ(bar->maximum(), spec.maximum);
                EXPECT_EQ(bar->singleStep(), spec.smallStep);
                EXPECT_EQ(bar->pageStep(), spec.largeStep);
            }
        }
    }
}

}  // namespace kinemo::guitest
