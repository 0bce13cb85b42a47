#include "ui/Controls.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>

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

// A box too narrow for its text shows the whole text as its tool tip.
void tipWhenCut(QLineEdit& box) {
    const int room = box.contentsRect().width() - box.textMargins().left() -
                     box.textMargins().right() - 4;  // QLineEdit's own inner margin, 2 a side
    const bool cut = box.fontMetrics().horizontalAdvance(box.text()) > room;
    box.setToolTip(cut ? box.text() : QString());
}

// A scroll bar that takes the keyboard focus by a click and by Tab, and shows that it has it
// with a dotted frame around its thumb (the styles here draw no focus on scroll bars). The
// keys step it as a click would, in both orientations: Right, Down and Page Down towards the
// maximum, Left, Up and Page Up towards the minimum, Home and End to the ends. (Qt's own
// scroll bar turns Left and Right round.)
class FocusScrollBar : public QScrollBar {
    static constexpr int kRepeatDelayMs = 500;  // Qt's own

public:
    explicit FocusScrollBar(Qt::Orientation orientation) : QScrollBar(orientation) {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    // A press on an arrow or in the trough steps at once and repeats while held, after a
    // delay. Qt counts the delay from the press, before the step's handler has run: a handler
    // slower than the delay (a busy spreadsheet) made one click two steps. The delay counts
    // from the end of the step instead.
    void mousePressEvent(QMouseEvent* event) override {
        QScrollBar::mousePressEvent(event);
        if (repeatAction() != SliderNoAction) setRepeatAction(repeatAction(), kRepeatDelayMs);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->modifiers() & ~Qt::KeypadModifier) {
            QScrollBar::keyPressEvent(event);
            return;
        }
        switch (event->key()) {
            case Qt::Key_Right:
            case Qt::Key_Down:
                triggerAction(SliderSingleStepAdd);
                break;
            case Qt::Key_Left:
            case Qt::Key_Up:
                triggerAction(SliderSingleStepSub);
                break;
            case Qt::Key_PageDown:
                triggerAction(SliderPageStepAdd);
                break;
            case Qt::Key_PageUp:
                triggerAction(SliderPageStepSub);
                break;
            case Qt::Key_Home:
                triggerAction(SliderToMinimum);
                break;
            case Qt::Key_End:
                triggerAction(SliderToMaximum);
                break;
            default:
                QScrollBar::keyPressEvent(event);
                return;
        }
        event->accept();
    }
    void paintEvent(QPaintEvent* event) override {
        QScrollBar::paintEvent(event);
        if (!hasFocus()) return;
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect thumb = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                    QStyle::SC_ScrollBarSlider, this);
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        painter.drawRect(thumb.adjusted(2, 2, -3, -3));
    }
};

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
            QObject::connect(box, &QLineEdit::textChanged, box, [box] { tipWhenCut(*box); });
            return box;
        }
        case Kind::Button:
            return new QPushButton(spec.text);
        case Kind::HScroll:
        case Kind::VScroll: {
            auto* bar =
                new FocusScrollBar(spec.kind == Kind::HScroll ? Qt::Horizontal : Qt::Vertical);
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
