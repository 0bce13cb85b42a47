#include "ui/Controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include "ui/Twips.h"

namespace kinemo::ui {

namespace {

ControlSpec row(Kind kind, const QString& name, const QString& text, Twips place) {
    ControlSpec spec;
    spec.kind = kind;
    spec.name = name;
    spec.text = text;
    spec.place = place;
    return spec;
}

QWidget* create(const ControlSpec& spec) {
    switch (spec.kind) {
        case Kind::Label: {
            auto* label = new QLabel(spec.text);
            if (spec.align) label->setAlignment(spec.align);
            return label;
        }
        case Kind::TextBox: {
            auto* box = new QLineEdit(spec.text);
            box->setReadOnly(spec.readOnly);
            box->setFrame(spec.frame);
            if (spec.align) box->setAlignment(spec.align);
            return box;
        }
        case Kind::Button:
            return new QPushButton(spec.text);
        case Kind::HScroll:
        case Kind::VScroll: {
            auto* bar = new QScrollBar(spec.kind == Kind::HScroll ? Qt::Horizontal : Qt::Vertical);
            bar->setRange(spec.minimum, spec.maximum);
            bar->setSingleStep(spec.smallStep);
            bar->setPageStep(spec.largeStep);
            bar->setValue(spec.value);
            return bar;
        }
    }
    return nullptr;
}

// Where a filled background goes for each kind of control.
QPalette::ColorRole backgroundRole(Kind kind) {
    switch (kind) {
        case Kind::TextBox:
            return QPalette::Base;
        case Kind::Button:
            return QPalette::Button;
        default:
            return QPalette::Window;
    }
}

}  // namespace

std::vector<int> ControlSpec::indexes() const {
    std::vector<int> result;
    if (!isArray()) return {first};
    for (int i = first; i <= last; ++i) result.push_back(i);
    return result;
}

QString ControlSpec::itemName(int index) const {
    return isArray() ? name + "(" + QString::number(index) + ")" : name;
}

Twips ControlSpec::itemPlace(int index) const {
    const int k = index - first;
    return {place.left + stepLeft * k, place.top + stepTop * k, place.width, place.height};
}

ControlSpec label(const QString& name, const QString& text, Twips place) {
    return row(Kind::Label, name, text, place);
}
ControlSpec textBox(const QString& name, const QString& text, Twips place) {
    return row(Kind::TextBox, name, text, place);
}
ControlSpec button(const QString& name, const QString& text, Twips place) {
    return row(Kind::Button, name, text, place);
}
ControlSpec hScroll(const QString& name, Twips place) {
    return row(Kind::HScroll, name, QString(), place);
}
ControlSpec vScroll(const QString& name, Twips place) {
    return row(Kind::VScroll, name, QString(), place);
}

QRect pixelRect(const Twips& place) {
    return twipsRect(place.left, place.top, place.width, place.height);
}

Controls build(QWidget& canvas, const ControlTable& table) {
    Controls controls;
    for (const ControlSpec& spec : table) {
        // A control array whose items differ in more than their place takes one row per item,
        // in index order, under the same name.
        const bool known = controls.rows_.count(spec.name) > 0;
        Controls::Row& built = controls.rows_[spec.name];
        if (!known) built.first = spec.first;
        for (int index : spec.indexes()) {
            QWidget* control = create(spec);
            control->setParent(&canvas);
            control->setObjectName(spec.itemName(index));
            control->setGeometry(pixelRect(spec.itemPlace(index)));
            if (spec.back) setBackground(*control, *spec.back, backgroundRole(spec.kind));
            if (spec.foreRole) setTextColour(*control, control->palette().color(*spec.foreRole));
            if (spec.fore) setTextColour(*control, *spec.fore);
            if (spec.font) control->setFont(designFont(*spec.font));
            built.items.push_back(control);
        }
    }
    return controls;
}

}  // namespace kinemo::ui
