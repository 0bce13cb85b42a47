#pragma once

// Windows are built from tables of controls: one row per control, or per control array, with
// its kind, name, text, place and size in twips, colours, font and the like. One call builds a
// window's controls from its table; the same table tells the tests what to expect.

#include <QColor>
#include <QPalette>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "ui/Look.h"

class QWidget;

namespace kinemo::ui {

enum class Kind { Label, TextBox, Button, HScroll, VScroll };

// A place and size in twips, from the inner top-left corner of the window.
struct Twips {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// One row of a table. A control array is one row with items first..last; item i stands at
// left + stepLeft × (i − first), top + stepTop × (i − first), and is named "name(i)".
struct ControlSpec {
    Kind kind = Kind::Label;
    QString name;
    QString text;
    Twips place;
    int first = 0;
    int last = -1;  // below first: a single control
    int stepLeft = 0;
    int stepTop = 0;
    std::optional<QColor> back;                   // filled background
    std::optional<QColor> fore;                   // text colour
    std::optional<QPalette::ColorRole> foreRole;  // text colour taken from the palette
    std::optional<Font> font;                     // else the window's dialog font
    Qt::Alignment align = {};
    bool readOnly = false;
    bool frame = true;
    // Scroll bars.
    int minimum = 0;
    int maximum = 0;
    int smallStep = 1;
    int largeStep = 1;
    int value = 0;

    ControlSpec& items(int from, int to, int dLeft, int dTop) {
        first = from;
        last = to;
        stepLeft = dLeft;
        stepTop = dTop;
        return *this;
    }
    ControlSpec& background(const QColor& colour) {
        back = colour;
        return *this;
    }
    ControlSpec& textColour(const QColor& colour) {
        fore = colour;
        return *this;
    }
    ControlSpec& textColour(QPalette::ColorRole role) {
        foreRole = role;
        return *this;
    }
    ControlSpec& withFont(const Font& f) {
        font = f;
        return *this;
    }
    ControlSpec& alignment(Qt::Alignment a) {
        align = a;
        return *this;
    }
    ControlSpec& readOnlyBox() {
        readOnly = true;
        return *this;
    }
    ControlSpec& noFrame() {
        frame = false;
        return *this;
    }
    ControlSpec& range(int min, int max, int small = 1, int large = 1) {
        minimum = min;
        maximum = max;
        smallStep = small;
        largeStep = large;
        return *this;
    }
    ControlSpec& startValue(int v) {
        value = v;
        return *this;
    }

    bool isArray() const { return last >= first; }
    // The indexes of the items: first..last, or just first for a single control.
    std::vector<int> indexes() const;
    QString itemName(int index) const;
    Twips itemPlace(int index) const;
};

using ControlTable = std::vector<ControlSpec>;

ControlSpec label(const QString& name, const QString& text, Twips place);
ControlSpec textBox(const QString& name, const QString& text, Twips place);
ControlSpec button(const QString& name, const QString& text, Twips place);
ControlSpec hScroll(const QString& name, Twips place);
ControlSpec vScroll(const QString& name, Twips place);

// A control array as the design addresses it: items[i] for i = first..last.
template <class T>
class ControlArray {
public:
    ControlArray() = default;
    ControlArray(int first, std::vector<T*> items) : first_(first), items_(std::move(items)) {}
    T* operator[](int index) const { return items_.at(static_cast<std::size_t>(index - first_)); }
    int first() const { return first_; }
    int last() const { return first_ + static_cast<int>(items_.size()) - 1; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    int first_ = 0;
    std::vector<T*> items_;
};

// The controls one table built, by row name.
class Controls {
public:
    template <class T>
    T* one(const QString& name) const {
        return static_cast<T*>(rows_.at(name).items.front());
    }
    template <class T>
    ControlArray<T> array(const QString& name) const {
        const Row& row = rows_.at(name);
        std::vector<T*> items;
        for (QWidget* w : row.items) items.push_back(static_cast<T*>(w));
        return ControlArray<T>(row.first, std::move(items));
    }

private:
    friend Controls build(QWidget& canvas, const ControlTable& table);
    struct Row {
        int first = 0;
        std::vector<QWidget*> items;
    };
    std::map<QString, Row> rows_;
};

// Creates the table's controls on canvas, in the table's order, which is also their stacking
// order: a later row lies over an earlier one.
Controls build(QWidget& canvas, const ControlTable& table);

// The widget's place in pixels for a place in twips.
QRect pixelRect(const Twips& place);

}  // namespace kinemo::ui
