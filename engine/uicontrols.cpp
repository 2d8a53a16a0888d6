// Controls: creation and discarding, values and their coercion, attributes,
// list items, text boxes, timers, and the widgets that show them.
#include "userint.h"
#include "internal/services.h"
#include "internal/ui.h"
#include "internal/uirparse.h"

#include <QAbstractSlider>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine::ui {

// Keeps each control's state in a Control record held by its Panel, and mirrors that record into a
// Qt widget, a caption label and, for timers, a QTimer. Calls from the program change the record
// first, coerce numbers to the control's data type and range, and then push the state out through
// SyncWidget, SyncLabel, PlaceControl and SyncTimer, with widget signals blocked. User input runs
// the other way: widget signals call UserNumber or UserChoseIndex, which update the record and
// then fire EVENT_VAL_CHANGED and EVENT_COMMIT through CallControl. Any callback may discard the
// control, so handlers capture only the panel and id, and they look the record up again after each
// CallControl instead of keeping a pointer. List items and text-box lines live in the record, and
// the widget is rebuilt from them on each sync.
QString DisplayText(const std::string &text)
{
    QString out;
    QString in = QString::fromStdString(text);
    for (int i = 0; i < in.size(); ++i) {
        // A literal '&' is doubled so that Qt shows it instead of treating it as a mnemonic
        // marker. A pair "__" becomes a single '&', which marks the next character. For example,
        // "Save__As & Close" becomes "Save&As && Close", which shows as "SaveAs & Close" with A as
        // the mnemonic.
        if (in[i] == '&') {
            out += "&&";
        } else if (in[i] == '_' && i + 1 < in.size() && in[i + 1] == '_') {
            out += '&';
            // This skips the second underscore of the pair, so "___x" turns into "&_x".
            ++i;
        } else {
            out += in[i];
        }
    }
    return out;
}

namespace {

bool IsNumericKind(int kind)
{
    return kind == CTRL_NUMERIC || kind == CTRL_NUMERIC_SLIDE || kind == CTRL_NUMERIC_KNOB;
}
bool IsListKind(int kind) { return kind == CTRL_RING || kind == CTRL_RADIO_GROUP; }
bool IsBinaryKind(int kind) { return kind == CTRL_CHECK_BOX || kind == CTRL_TOGGLE_BUTTON; }
bool IsButtonKind(int kind)
{
    return kind == CTRL_COMMAND_BUTTON || kind == CTRL_PICTURE_BUTTON || kind == CTRL_TOGGLE_BUTTON;
}
bool IsTextKind(int kind)
{
    return kind == CTRL_STRING || kind == CTRL_TEXT_MSG || kind == CTRL_TEXT_BOX;
}
// Kinds that show their label as a caption of their own.
bool HasCaption(int kind)
{
    return IsNumericKind(kind) || IsListKind(kind) || kind == CTRL_STRING || kind == CTRL_CANVAS ||
           kind == CTRL_TEXT_BOX;
}
bool IsIntegerType(int type)
{
    return type == VAL_CHAR || type == VAL_INTEGER || type == VAL_SHORT_INTEGER ||
           type == VAL_UNSIGNED_SHORT_INTEGER || type == VAL_UNSIGNED_INTEGER ||
           type == VAL_UNSIGNED_CHAR;
}

// The limits are kept as doubles so that Coerce can compare them directly with control values. The
// float and double entries allow the full finite range.
void TypeRange(int type, double *lo, double *hi)
{
    switch (type) {
    case VAL_CHAR: *lo = -128; *hi = 127; return;
    case VAL_UNSIGNED_CHAR: *lo = 0; *hi = 255; return;
    case VAL_SHORT_INTEGER: *lo = -32768; *hi = 32767; return;
    case VAL_UNSIGNED_SHORT_INTEGER: *lo = 0; *hi = 65535; return;
    case VAL_UNSIGNED_INTEGER: *lo = 0; *hi = 4294967295.0; return;
    case VAL_FLOAT: *lo = -FLT_MAX; *hi = FLT_MAX; return;
    case VAL_DOUBLE: *lo = -DBL_MAX; *hi = DBL_MAX; return;
    // VAL_INTEGER has no case of its own and lands here, as does any unlisted type, so both get
    // the 32-bit signed range.
    default: *lo = -2147483648.0; *hi = 2147483647.0; return;
    }
}

// A value as the control's data type holds it: integers truncate toward
// zero, floats round to single precision; then the control's range.
double Coerce(const Control &c, double v)
{
    double lo = 0, hi = 0;
    TypeRange(c.dataType, &lo, &hi);
    // The value is clamped to the overlap of the type's limits and the control's minimum and
    // maximum. It is clamped before truncation. Example: VAL_UNSIGNED_CHAR with minimum -10 and
    // maximum 1000 gives the window 0..255, so 300.7 becomes 255 and 12.9 becomes 12.
    v = std::min(std::max(v, std::max(lo, c.minimum)), std::min(hi, c.maximum));
    if (IsIntegerType(c.dataType)) {
        v = std::trunc(v);
    } else if (c.dataType == VAL_FLOAT) {
        // The value is stored back as a double, but it carries only single precision. This keeps
        // later equality checks against the stored value consistent.
        v = static_cast<float>(v);
    }
    return v;
}


// ---------------------------------------------------------------------------
// Widgets with behaviour of their own

class RingBox : public QComboBox {
public:
    RingBox(int panel, int control, QWidget *parent) : QComboBox(parent), panel_(panel), control_(control) {}

protected:
    // Overrides the press so that the program sees LEFT_CLICK before the combo box handles the
    // click.
    void mousePressEvent(QMouseEvent *event) override
    {
        // LEFT_CLICK comes before the selection can change.
        if (event->button() == Qt::LeftButton) {
            CallControl(panel_, control_, EVENT_LEFT_CLICK, 0, 0);
            // If the LEFT_CLICK callback discarded the control, the press is not passed on, so no
            // popup opens for a control that is going away.
            if (!FindControl(panel_, control_)) {
                return;
            }
        }
        QComboBox::mousePressEvent(event);
    }

private:
    int panel_, control_;
};

class RadioGroup : public QFrame {
public:
    // Each button's id in the group is its item index. idPressed gives the program LEFT_CLICK
    // first, and idClicked then reports the choice through Chosen and UserChoseIndex.
    RadioGroup(int panel, int control, QWidget *parent) : QFrame(parent), panel_(panel), control_(control)
    {
        group_ = new QButtonGroup(this);
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(2, 2, 2, 2);
        layout_->setSpacing(0);
        QObject::connect(group_, &QButtonGroup::idPressed, this,
                         [this](int) { CallControl(panel_, control_, EVENT_LEFT_CLICK, 0, 0); });
        QObject::connect(group_, &QButtonGroup::idClicked, this, [this](int id) { Chosen(id); });
    }
    void SetItems(const std::vector<ListItem> &items, int index)
    {
        // Old buttons leave the group at once but are deleted later by the event loop. This
        // matters when the rebuild runs from inside one of their own signals.
        for (QAbstractButton *b : group_->buttons()) {
            group_->removeButton(b);
            b->deleteLater();
        }
        for (size_t i = 0; i < items.size(); ++i) {
            auto *b = new QRadioButton(QString::fromStdString(items[i].label), this);
            // Buttons made here come after CreateControl has tagged the widget's children, so each
            // one is tagged with the panel and control itself.
            Tag(b, panel_, control_);
            group_->addButton(b, static_cast<int>(i));
            layout_->addWidget(b);
        }
        // The index may be -1 or past the end, for example after ClearListCtrl. Select then leaves
        // no button checked.
        Select(index);
    }
    // Checks the button for the index if there is one; otherwise it clears the current check. An
    // exclusive group will not let its checked button be unchecked, so exclusivity is switched off
    // just for that step.
    void Select(int index)
    {
        if (QAbstractButton *b = group_->button(index)) {
            b->setChecked(true);
        } else if (QAbstractButton *c = group_->checkedButton()) {
            group_->setExclusive(false);
            c->setChecked(false);
            group_->setExclusive(true);
        }
    }
    QAbstractButton *Button(int index) const { return group_->button(index); }

private:
    void Chosen(int id);
    int panel_, control_;
    QButtonGroup *group_;
    QVBoxLayout *layout_;
};

// Applies a choice the user made in a ring or radio group. VAL_CHANGED fires only when the index
// actually moves, while COMMIT fires on every choice, including a reselection of the same item. An
// index outside the items is ignored.
void UserChoseIndex(int panel, int control, int index)
{
    Control *c = FindControl(panel, control);
    if (!c || index < 0 || index >= static_cast<int>(c->items.size())) {
        return;
    }
    bool changed = c->index != index;
    c->index = index;
    // The record's value always follows the chosen item's value, so GetCtrlVal and the item list
    // agree.
    c->value = c->items[index].value;
    if (changed) {
        CallControl(panel, control, EVENT_VAL_CHANGED, 0, 0);
    }
    // The VAL_CHANGED callback may have discarded the control, so it is looked up again before
    // COMMIT is fired.
    if (FindControl(panel, control)) {
        CallControl(panel, control, EVENT_COMMIT, 0, 0);
    }
}

void RadioGroup::Chosen(int id) { UserChoseIndex(panel_, control_, id); }

// The user changed a number (spin box, slider, knob, check box).
void UserNumber(int panel, int control, double v, bool commit)
{
    Control *c = FindControl(panel, control);
    if (!c) {
        return;
    }
    // Check boxes and toggles collapse any nonzero value to 1. Other kinds go through Coerce, so a
    // widget can never store a value outside the type and range.
    double coerced = IsBinaryKind(c->kind) ? (v != 0 ? 1 : 0) : Coerce(*c, v);
    // The change test compares the coerced value. A drag that only moves within one truncated
    // integer therefore fires no VAL_CHANGED.
    bool changed = coerced != c->value;
    c->value = coerced;
    if (changed) {
        CallControl(panel, control, EVENT_VAL_CHANGED, 0, 0);
    }
    // When commit is false, as during a slider drag, only VAL_CHANGED is sent; the sliderReleased
    // handler commits later.
    if (commit && FindControl(panel, control)) {
        CallControl(panel, control, EVENT_COMMIT, 0, 0);
    }
}

// Slider positions step by the increment from the minimum; the last
// position is the maximum.
int SliderSteps(const Control &c)
{
    double inc = c.increment > 0 ? c.increment : 1;
    // The small epsilon keeps an exact quotient that carries floating-point error from rounding up
    // by a whole step. Example: minimum 0, maximum 10 and increment 3 give ceil(3.33) = 4 steps,
    // that is positions 0..4 for the values 0, 3, 6, 9 and 10.
    double steps = std::ceil((c.maximum - c.minimum) / inc - 1e-9);
    // A maximum below the minimum, or a NaN bound, gives a negative or NaN step count. Both become
    // 0, which is a slider with a single position.
    if (!(steps >= 0)) {
        return 0;
    }
    // The count is capped at one million so that a tiny increment cannot overflow the int range
    // the slider needs.
    return static_cast<int>(std::min(steps, 1000000.0));
}

double SliderValue(const Control &c, int pos)
{
    int steps = SliderSteps(c);
    double inc = c.increment > 0 ? c.increment : 1;
    // The last position maps exactly to the maximum rather than to minimum + steps * increment.
    // With 0..10 by 3, position 4 gives 10 and not 12.
    return pos >= steps ? c.maximum : c.minimum + pos * inc;
}

int SliderPos(const Control &c, double v)
{
    int steps = SliderSteps(c);
    double inc = c.increment > 0 ? c.increment : 1;
    // A value at or below the minimum, or NaN (which fails the "greater than" test), maps to
    // position 0.
    if (steps <= 0 || !(v > c.minimum)) {
        return 0;
    }
    if (v >= c.maximum) {
        return steps;
    }
    // This rounds to the nearest step. With 0..10 by 3, the value 7.4 gives floor(2.47 + 0.5) = 2,
    // which is the value 6, and 9.8 gives position 3, which is 9.
    double pos = std::floor((v - c.minimum) / inc + 0.5);
    return static_cast<int>(std::min(pos, static_cast<double>(steps)));
}

// Creates the Qt widget for a control's kind and wires its signals. Handlers capture the panel and
// id by value, never the Control pointer, so each event looks the record up again and does nothing
// if it is gone. It returns nullptr for kinds with no widget, such as the timer.
QWidget *MakeWidget(Control &c, QWidget *parent)
{
    const int panel = c.panel;
    const int id = c.id;
    switch (c.kind) {
    case CTRL_COMMAND_BUTTON: {
        auto *b = new QPushButton(parent);
        // Without this the push button could become an auto-default button, and Return would press
        // it while another control has focus.
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, b,
                         [panel, id] { CallControl(panel, id, EVENT_COMMIT, 0, 0); });
        return b;
    }
    case CTRL_PICTURE_BUTTON: {
        auto *b = new QToolButton(parent);
        b->setIconSize(QSize(24, 24));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);  // the label until it has an image
        QObject::connect(b, &QToolButton::clicked, b,
                         [panel, id] { CallControl(panel, id, EVENT_COMMIT, 0, 0); });
        return b;
    }
    case CTRL_TOGGLE_BUTTON:
    case CTRL_CHECK_BOX: {
        QAbstractButton *b = nullptr;
        if (c.kind == CTRL_CHECK_BOX) {
            b = new QCheckBox(parent);
        } else {
            b = new QPushButton(parent);
            b->setCheckable(true);
        }
        // QAbstractButton::clicked passes the new checked state. A user toggle therefore reports 0
        // or 1 and commits at once.
        QObject::connect(b, &QAbstractButton::clicked, b,
                         [panel, id](bool on) { UserNumber(panel, id, on ? 1 : 0, true); });
        return b;
    }
    case CTRL_STRING: {
        auto *e = new QLineEdit(parent);
        // textEdited fires only for user edits, not for setText. The record follows typing without
        // events, and commits come only from Return or from finishing a modified edit.
        QObject::connect(e, &QLineEdit::textEdited, e, [panel, id](const QString &t) {
            if (Control *c = FindControl(panel, id)) {
                c->text = t.toStdString();
            }
        });
        QObject::connect(e, &QLineEdit::returnPressed, e, [e, panel, id] {
            // Qt also emits editingFinished after returnPressed. Clearing the modified flag here
            // keeps that second signal from committing again.
            e->setModified(false);
            CallControl(panel, id, EVENT_COMMIT, 0, 0);
        });
        QObject::connect(e, &QLineEdit::editingFinished, e, [e, panel, id] {
            if (e->isModified()) {
                e->setModified(false);
                CallControl(panel, id, EVENT_COMMIT, 0, 0);
            }
        });
        return e;
    }
    case CTRL_NUMERIC: {
        auto *s = new QDoubleSpinBox(parent);
        // With keyboard tracking off, valueChanged fires on arrow steps, Enter or loss of focus
        // rather than on each keystroke. That is why every value it reports can be a commit.
        s->setKeyboardTracking(false);
        QObject::connect(s, &QDoubleSpinBox::valueChanged, s,
                         [panel, id](double v) { UserNumber(panel, id, v, true); });
        return s;
    }
    case CTRL_NUMERIC_SLIDE:
    case CTRL_NUMERIC_KNOB: {
        QAbstractSlider *s = nullptr;
        if (c.kind == CTRL_NUMERIC_SLIDE) {
            s = new QSlider(Qt::Horizontal, parent);
        } else {
            auto *dial = new QDial(parent);
            dial->setNotchesVisible(true);
            s = dial;
        }
        // Every movement is a value change; the end of a drag (or a step
        // that is not a drag) commits.
        QObject::connect(s, &QAbstractSlider::valueChanged, s, [s, panel, id](int pos) {
            Control *c = FindControl(panel, id);
            if (c) {
                // isSliderDown is true during a mouse drag. Drag movements send VAL_CHANGED only,
                // while keyboard or wheel steps also commit.
                UserNumber(panel, id, SliderValue(*c, pos), !s->isSliderDown());
            }
        });
        QObject::connect(s, &QAbstractSlider::sliderReleased, s,
                         [panel, id] { CallControl(panel, id, EVENT_COMMIT, 0, 0); });
        return s;
    }
    case CTRL_RING: {
        auto *r = new RingBox(panel, id, parent);
        // activated fires only for user choices, not for setCurrentIndex. Program-side syncs
        // therefore never reach UserChoseIndex.
        QObject::connect(r, &QComboBox::activated, r,
                         [panel, id](int index) { UserChoseIndex(panel, id, index); });
        return r;
    }
    // RadioGroup connects its own button group in its constructor.
    case CTRL_RADIO_GROUP: return new RadioGroup(panel, id, parent);
    case CTRL_TEXT_MSG: {
        auto *l = new QLabel(parent);
        l->setTextFormat(Qt::PlainText);
        return l;
    }
    case CTRL_DECORATION: {
        auto *f = new QFrame(parent);
        f->setFrameStyle(QFrame::Panel | QFrame::Raised);
        f->setLineWidth(2);
        // The decoration lets clicks pass through to the controls drawn beneath it.
        f->setAttribute(Qt::WA_TransparentForMouseEvents);
        return f;
    }
    case CTRL_TEXT_BOX: {
        auto *t = new QPlainTextEdit(parent);
        t->setReadOnly(true);
        t->setLineWrapMode(QPlainTextEdit::NoWrap);
        return t;
    }
    case CTRL_CANVAS: return CreateCanvasWidget(parent, panel, id);
    case CTRL_GRAPH: return CreateGraphWidget(parent, panel, id);
    default: return nullptr;
    }
}

// Fills in only the dimensions given as negative, so a caller's explicit size is kept. Kinds
// missing from the table keep their negative values.
void DefaultSize(int kind, int *height, int *width)
{
    static const struct { int kind, h, w; } sizes[] = {
        {CTRL_COMMAND_BUTTON, 24, 80}, {CTRL_STRING, 20, 150},     {CTRL_NUMERIC, 20, 80},
        {CTRL_NUMERIC_SLIDE, 24, 150}, {CTRL_NUMERIC_KNOB, 60, 60}, {CTRL_RING, 22, 100},
        {CTRL_CHECK_BOX, 18, 160},     {CTRL_TEXT_MSG, 16, 120},   {CTRL_DECORATION, 50, 100},
        {CTRL_PICTURE_BUTTON, 32, 32}, {CTRL_CANVAS, 100, 100},    {CTRL_TIMER, 0, 0},
        {CTRL_GRAPH, 150, 250},        {CTRL_TEXT_BOX, 100, 200},  {CTRL_RADIO_GROUP, 60, 120},
        {CTRL_TOGGLE_BUTTON, 24, 80}};
    for (const auto &s : sizes) {
        if (s.kind == kind) {
            if (*height < 0) *height = s.h;
            if (*width < 0) *width = s.w;
        }
    }
}

// Pushes the record's state to its widget, without signals: setting from
// code fires no callback.
void SyncWidget(Control &c)
{
    QWidget *w = c.widget;
    if (!w) {
        return;
    }
    // QSignalBlocker blocks the widget's signals, so setValue, setCurrentIndex and similar calls
    // do not feed back into UserNumber or UserChoseIndex.
    QSignalBlocker block(w);
    switch (c.kind) {
    case CTRL_COMMAND_BUTTON:
    case CTRL_TOGGLE_BUTTON:
    case CTRL_CHECK_BOX: {
        auto *b = static_cast<QAbstractButton *>(w);
        b->setText(DisplayText(c.labelText));
        if (IsBinaryKind(c.kind)) {
            b->setChecked(c.value != 0);
        }
        break;
    }
    case CTRL_PICTURE_BUTTON: {
        auto *b = static_cast<QToolButton *>(w);
        b->setText(DisplayText(c.labelText));
        b->setToolTip(QString::fromStdString(c.labelText));
        break;
    }
    case CTRL_STRING: {
        auto *e = static_cast<QLineEdit *>(w);
        // A maximum length of 0 means no limit. It is mapped to 32767, which is QLineEdit's own
        // default.
        e->setMaxLength(c.maxLength > 0 ? c.maxLength : 32767);
        // Text is replaced only when it differs. A sync triggered by some other attribute then
        // leaves the user's cursor and selection alone.
        if (e->text().toStdString() != c.text) {
            e->setText(QString::fromStdString(c.text));
        }
        e->setModified(false);
        break;
    }
    case CTRL_NUMERIC: {
        auto *s = static_cast<QDoubleSpinBox *>(w);
        double lo = 0, hi = 0;
        TypeRange(c.dataType, &lo, &hi);
        // Integer types show no decimals. Other types use the stored precision clamped to 0..15.
        s->setDecimals(IsIntegerType(c.dataType) ? 0 : std::max(0, std::min(c.precision, 15)));
        // This is the same window Coerce clamps to, so the spin box can never hold a value that
        // UserNumber would then change.
        s->setRange(std::max(lo, c.minimum), std::min(hi, c.maximum));
        s->setSingleStep(c.increment > 0 ? c.increment : 1);
        s->setValue(c.value);
        break;
    }
    case CTRL_NUMERIC_SLIDE:
    case CTRL_NUMERIC_KNOB: {
        auto *s = static_cast<QAbstractSlider *>(w);
        // The slider works in step positions, not values. SliderSteps and SliderPos do the
        // conversion each way.
        s->setRange(0, SliderSteps(c));
        s->setValue(SliderPos(c, c.value));
        break;
    }
    case CTRL_RING: {
        auto *r = static_cast<QComboBox *>(w);
        // The combo box is rebuilt only when the count or a label differs. Repeated syncs then
        // keep Qt's list intact.
        bool same = r->count() == static_cast<int>(c.items.size());
        for (int i = 0; same && i < r->count(); ++i) {
            same = r->itemText(i).toStdString() == c.items[i].label;
        }
        if (!same) {
            r->clear();
            for (const ListItem &item : c.items) {
                r->addItem(QString::fromStdString(item.label));
            }
        }
        // An index of -1, as left by ClearListCtrl, makes QComboBox show no current item.
        r->setCurrentIndex(c.index);
        break;
    }
    case CTRL_RADIO_GROUP: static_cast<RadioGroup *>(w)->SetItems(c.items, c.index); break;
    case CTRL_TEXT_MSG: static_cast<QLabel *>(w)->setText(QString::fromStdString(c.text)); break;
    case CTRL_TEXT_BOX: {
        std::string all;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            // Lines are joined with '\n', with no trailing newline. GetTextValue builds the same
            // string.
            all += (i ? "\n" : "") + c.lines[i];
        }
        static_cast<QPlainTextEdit *>(w)->setPlainText(QString::fromStdString(all));
        break;
    }
    // Canvas, graph and decoration widgets hold no state to copy here; they are only scheduled to
    // repaint.
    default: w->update(); break;
    }
    // Dimming applies to every kind with a widget, including those handled by the default branch.
    w->setEnabled(!c.dimmed);
}

// Places and shows the caption label. The label is hidden when the control is hidden, when its
// label is turned off, or when its text is empty. adjustSize resizes it to fit the new text before
// it is moved.
void SyncLabel(Control &c)
{
    if (!c.label) {
        return;
    }
    c.label->setText(DisplayText(c.labelText));
    c.label->adjustSize();
    c.label->move(c.labelLeft, c.labelTop);
    c.label->setVisible(c.visible && c.labelVisible && !c.labelText.empty());
}

}  // namespace

int SliderPosition(const Control &c, double value) { return SliderPos(c, value); }

void PlaceControl(Control &c)
{
    if (c.widget) {
        // Negative sizes are shown as zero, but the record keeps whatever was set, so
        // GetCtrlAttribute reports the raw value.
        c.widget->setGeometry(c.left, c.top, std::max(0, c.width), std::max(0, c.height));
        c.widget->setVisible(c.visible);
    }
    SyncLabel(c);
}

void SyncTimer(Control &c)
{
    if (!c.timer) {
        return;
    }
    // The interval is stored in seconds and converted to whole milliseconds, rounded and clamped
    // to 0..INT_MAX. For example, 0.0255 s gives floor(25.5 + 0.5) = 26 ms.
    double ms = std::floor(c.interval * 1000.0 + 0.5);
    c.timer->setInterval(static_cast<int>(std::min(std::max(ms, 0.0), 2147483647.0)));
    if (c.enabled) {
        // QTimer::start restarts the countdown of a running timer. It is skipped when the timer is
        // already active, so resyncing an enabled timer does not delay its next tick.
        if (!c.timer->isActive()) {
            c.timer->start();
        }
    } else {
        c.timer->stop();
    }
}

// Returns 1 when no tick was delivered: the control is missing, is not a timer, is disabled, or is
// already inside its callback. It returns 0 once the callback has run, even if that callback
// discarded the control.
int DeliverTimerTick(int panel, int control)
{
    Control *c = FindControl(panel, control);
    if (!c || c->kind != CTRL_TIMER || !c->enabled) {
        return 1;
    }
    if (c->inTick) {
        // Never into its own callback again; at most one tick waits.
        c->tickPending = true;
        return 1;
    }
    c->inTick = true;
    CallControl(panel, control, EVENT_TIMER_TICK, 0, 0);
    // The tick callback may have discarded the timer, so the record is looked up again before
    // inTick is cleared.
    c = FindControl(panel, control);
    if (!c) {
        return 0;
    }
    c->inTick = false;
    if (c->tickPending) {
        c->tickPending = false;
        // The queued tick uses the timer as its context object. If the timer is deleted first, Qt
        // drops the call.
        QTimer::singleShot(0, c->timer, [panel, control] { DeliverTimerTick(panel, control); });
    }
    return 0;
}

int CreateControl(Panel &p, int kind, int id, const std::string &label, int top, int left, int height,
                  int width)
{
    // Only kinds whose values lie between CTRL_COMMAND_BUTTON and CTRL_TOGGLE_BUTTON, inclusive,
    // are accepted.
    if (kind < CTRL_COMMAND_BUTTON || kind > CTRL_TOGGLE_BUTTON) {
        return UIE_InvalidValue;
    }
    // An id must be positive and unused within the panel.
    if (p.controls.count(id) || id <= 0) {
        return UIE_InvalidControl;
    }
    auto control = std::make_unique<Control>();
    Control &c = *control;
    c.panel = p.handle;
    c.id = id;
    c.kind = kind;
    c.labelText = label;
    c.top = top;
    c.left = left;
    DefaultSize(kind, &height, &width);
    c.height = height;
    c.width = width;
    // The caption starts 16 pixels above the control and left-aligned with it. ApplyControlDef or
    // the label attributes can move it.
    c.labelTop = top - 16;
    c.labelLeft = left;
    if (IsNumericKind(kind)) {
        // A plain numeric control starts as a double with the full double range. Sliders and knobs
        // start as integers from 0 to 10, so SliderSteps gives 10 positions after 0.
        c.dataType = kind == CTRL_NUMERIC ? VAL_DOUBLE : VAL_INTEGER;
        c.precision = 2;
        if (kind == CTRL_NUMERIC) {
            TypeRange(c.dataType, &c.minimum, &c.maximum);
        } else {
            c.minimum = 0;
            c.maximum = 10;
        }
    } else if (IsBinaryKind(kind)) {
        c.minimum = 0;
        c.maximum = 1;
    }
    if (kind == CTRL_TEXT_MSG) {
        c.text = label;
    }
    if (kind == CTRL_CANVAS) {
        ResizeCanvasPicture(c);
    }
    if (kind == CTRL_GRAPH) {
        c.graph = NewGraphState();
    }
    // A panel without a client widget still gets the record, but no widget, label or timer. The
    // Sync functions then return early because of their null checks.
    if (p.client) {
        if (kind == CTRL_TIMER) {
            c.timer = new QTimer(p.client);
            const int panel = p.handle;
            QObject::connect(c.timer, &QTimer::timeout, c.timer, [panel, id] {
                if (!engine::ClockInjected()) {
                    DeliverTimerTick(panel, id);
                }
            });
        } else {
            c.widget = MakeWidget(c, p.client);
            if (c.widget) {
                Tag(c.widget, p.handle, id);
                // Controls that Qt created without keyboard focus get StrongFocus. Decorations and
                // text messages are left without focus.
                if (c.widget->focusPolicy() == Qt::NoFocus && kind != CTRL_DECORATION &&
                    kind != CTRL_TEXT_MSG) {
                    c.widget->setFocusPolicy(Qt::StrongFocus);
                }
                // Child widgets made inside the control are tagged as well, such as the line edit
                // inside a spin box. Events on them then map to the same control.
                for (QWidget *child : c.widget->findChildren<QWidget *>()) {
                    Tag(child, p.handle, id);
                }
            }
            if (HasCaption(kind)) {
                c.label = new QLabel(p.client);
                c.label->setAttribute(Qt::WA_TransparentForMouseEvents);
            }
        }
    }
    p.controls[id] = std::move(control);
    p.order.push_back(id);
    // This keeps nextControlId above every id used so far. If a panel holds ids 3 and then 10, the
    // next NewCtrl gets 11.
    p.nextControlId = std::max(p.nextControlId, id + 1);
    // Syncing happens after the record is stored in the panel, so anything the sync reaches
    // through FindControl can see it.
    SyncWidget(c);
    PlaceControl(c);
    if (c.widget) {
        c.widget->raise();
        // Child panels stay above the controls.
        for (int child : p.children) {
            if (Panel *cp = FindPanel(child); cp && cp->frame) {
                cp->frame->raise();
            }
        }
    }
    SyncTimer(c);
    return id;
}

// Hides the widget and label at once, so they vanish before the event loop deletes them later. The
// timer is stopped first so that no tick arrives in between.
void DestroyControlWidgets(Control &c)
{
    if (c.timer) {
        c.timer->stop();
        c.timer->deleteLater();
    }
    for (QWidget *w : {static_cast<QWidget *>(c.widget.data()), static_cast<QWidget *>(c.label.data())}) {
        if (w) {
            w->hide();
            w->deleteLater();
        }
    }
}

void ApplyControlDef(Panel &p, Control &c, const uir::ControlDef &def)
{
    (void)p;
    // A negative dataType in the definition means it was not given. A numeric control that gets a
    // type takes that type's full range first, and the definition's own bounds below then override
    // it.
    if (def.dataType >= 0 && IsNumericKind(c.kind)) {
        c.dataType = def.dataType;
        if (c.kind == CTRL_NUMERIC) {
            TypeRange(c.dataType, &c.minimum, &c.maximum);
        }
    }
    if (def.dataType == VAL_STRING && c.kind == CTRL_RING) {
        c.dataType = VAL_STRING;
    }
    if (def.hasMin) c.minimum = def.min;
    if (def.hasMax) c.maximum = def.max;
    if (def.hasIncr) c.increment = def.incr;
    if (def.precision >= 0) c.precision = def.precision;
    if (def.hasLabelPos) {
        c.labelTop = def.labelTop;
        c.labelLeft = def.labelLeft;
    }
    c.visible = def.visible != 0;
    c.dimmed = def.dimmed != 0;
    c.shortcut = def.shortcut;
    c.maxLength = def.maxLength;
    if (def.interval >= 0) c.interval = def.interval;
    c.enabled = def.enabled != 0;
    for (const auto &[label, value] : def.items) {
        c.items.push_back({label, value});
    }
    // A definition with items selects the first one by default. A matching value below can change
    // that choice.
    if (!c.items.empty()) {
        c.index = 0;
        c.value = c.items[0].value;
    }
    if (def.hasValue) {
        if (def.valueIsString) {
            c.text = def.stringValue;
        } else if (IsListKind(c.kind)) {
            for (size_t i = 0; i < c.items.size(); ++i) {
                if (c.items[i].value == def.value) {
                    c.index = static_cast<int>(i);
                    c.value = def.value;
                    break;
                }
            }
        } else if (IsBinaryKind(c.kind)) {
            c.value = def.value != 0;
        } else {
            c.value = def.value;
        }
    }
    // Coercion runs after the type, bounds and value have all been applied, so the final value
    // respects every one of them at once.
    if (IsNumericKind(c.kind)) {
        c.value = Coerce(c, c.value);
    }
    // A text message without a value of its own shows its label text.
    if (c.kind == CTRL_TEXT_MSG && !def.hasValue) {
        c.text = c.labelText;
    }
    if (c.kind == CTRL_PICTURE_BUTTON) {
        SetPictureButtonImage(c, ReadProgramImage(def.image));
    }
    // The record is complete at this point, so a single sync pushes every field to the widget, the
    // label and the timer.
    SyncWidget(c);
    PlaceControl(c);
    SyncTimer(c);
}

int PressButton(int panel, int control)
{
    Control *c = FindControl(panel, control);
    if (!c) {
        return UIE_InvalidControl;
    }
    // A dimmed control returns 1 and fires nothing.
    if (c->dimmed) {
        return 1;
    }
    // click() drives the button's own signals, including pressed and clicked, so the same handlers
    // as a real click run. It does this even for hidden buttons.
    if (auto *b = qobject_cast<QAbstractButton *>(c->widget.data())) {
        // The button's own click path: works for hidden buttons too.
        b->click();
        return 0;
    }
    // If there is no widget, or it is not a button, COMMIT is sent directly.
    CallControl(panel, control, EVENT_COMMIT, 0, 0);
    return 0;
}

bool ControlShortcut(int panel, int keyCode)
{
    Panel *p = FindPanel(panel);
    if (!p) {
        return false;
    }
    // Controls are scanned in creation order. The first button that matches the key and is not
    // dimmed is pressed, and the scan stops there.
    for (int id : p->order) {
        Control *c = FindControl(panel, id);
        if (c && c->shortcut == keyCode && !c->dimmed && IsButtonKind(c->kind)) {
            PressButton(panel, id);
            return true;
        }
    }
    return false;
}

QWidget *ControlWidget(int panel, int control)
{
    Control *c = FindControl(panel, control);
    return c ? c->widget.data() : nullptr;
}

// Selects a list item through the widget's own user path, so the program gets the same events a
// user choice would send. It requires a widget, and it rejects indices outside the items.
int RingIndexWidgetSelect(int panel, int control, int index)
{
    Control *c = FindControl(panel, control);
    if (!c || !c->widget) {
        return UIE_InvalidControl;
    }
    if (index < 0 || index >= static_cast<int>(c->items.size())) {
        return UIE_InvalidValue;
    }
    if (c->kind == CTRL_RADIO_GROUP) {
        if (QAbstractButton *b = static_cast<RadioGroup *>(c->widget.data())->Button(index)) {
            // click() emits pressed and then clicked. The group therefore reports LEFT_CLICK and
            // then the choice through UserChoseIndex.
            b->click();
        }
        return 0;
    }
    auto *r = static_cast<QComboBox *>(c->widget.data());
    r->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, so it is emitted by hand to reach UserChoseIndex.
    // That fires VAL_CHANGED if the index changed, and then COMMIT.
    emit r->activated(index);
    return 0;
}

}  // namespace engine::ui

// ---------------------------------------------------------------------------
// Public control operations

using namespace engine::ui;

namespace {

// Clears the error first; FindControl sets it when the control or panel is not found.
Control *Lookup(int panel, int control, int *err)
{
    *err = 0;
    return FindControl(panel, control, err);
}

// This copies the text and its terminating null, so the caller's buffer must hold at least size +
// 1 bytes.
void CopyText(const std::string &text, char *out) { std::memcpy(out, text.c_str(), text.size() + 1); }

// NaN is rejected before it reaches Coerce, where std::min and std::max would pass it through.
int SetNumberValue(Control &c, double v)
{
    if (std::isnan(v)) {
        return UIE_InvalidValue;
    }
    if (IsNumericKind(c.kind)) {
        c.value = Coerce(c, v);
    } else if (IsBinaryKind(c.kind)) {
        c.value = v != 0 ? 1 : 0;
    } else if (IsListKind(c.kind)) {
        // Lists match item values exactly. A value with no matching item leaves the selection
        // alone and reports UIE_InvalidValue.
        for (size_t i = 0; i < c.items.size(); ++i) {
            if (c.items[i].value == v) {
                c.index = static_cast<int>(i);
                c.value = v;
                SyncWidget(c);
                return 0;
            }
        }
        return UIE_InvalidValue;
    } else {
        return UIE_InvalidValue;
    }
    SyncWidget(c);
    return 0;
}

int GetNumberValue(const Control &c, double *v)
{
    if (IsNumericKind(c.kind) || IsBinaryKind(c.kind)) {
        *v = c.value;
        return 0;
    }
    if (IsListKind(c.kind)) {
        // The list value is read from the selected item rather than c.value. An empty selection,
        // with index -1, is therefore an error.
        if (c.index < 0 || c.index >= static_cast<int>(c.items.size())) {
            return UIE_InvalidValue;
        }
        *v = c.items[c.index].value;
        return 0;
    }
    return UIE_InvalidValue;
}

int SetTextValue(Control &c, const char *text)
{
    if (!text) {
        return UIE_InvalidArgument;
    }
    if (c.kind == CTRL_STRING) {
        c.text = text;
        // The limit counts bytes of the std::string, and the text is cut at maxLength.
        if (c.maxLength > 0 && static_cast<int>(c.text.size()) > c.maxLength) {
            c.text.resize(c.maxLength);
        }
    } else if (c.kind == CTRL_TEXT_MSG) {
        c.text = text;
    } else if (c.kind == CTRL_TEXT_BOX) {
        // A text box is reset through ResetTextBox, which looks the control up again and splits
        // the text into lines.
        ResetTextBox(c.panel, c.id, text);
        return 0;
    } else if (IsListKind(c.kind)) {
        // A ring of strings: select the item with that label.
        for (size_t i = 0; i < c.items.size(); ++i) {
            if (c.items[i].label == text) {
                c.index = static_cast<int>(i);
                c.value = c.items[i].value;
                SyncWidget(c);
                return 0;
            }
        }
        return UIE_InvalidValue;
    } else {
        return UIE_InvalidValue;
    }
    SyncWidget(c);
    return 0;
}

int GetTextValue(const Control &c, std::string *out)
{
    if (c.kind == CTRL_STRING || c.kind == CTRL_TEXT_MSG) {
        *out = c.text;
        return 0;
    }
    if (c.kind == CTRL_TEXT_BOX) {
        // This produces the same '\n'-joined text that SyncWidget gives the QPlainTextEdit.
        out->clear();
        for (size_t i = 0; i < c.lines.size(); ++i) {
            *out += (i ? "\n" : "") + c.lines[i];
        }
        return 0;
    }
    if (IsListKind(c.kind) && c.index >= 0 && c.index < static_cast<int>(c.items.size())) {
        *out = c.items[c.index].label;
        return 0;
    }
    return UIE_InvalidValue;
}

template <typename T>
T ToType(double v)
{
    // Defined results for every double: NaN gives 0, out of range clamps.
    if (std::isnan(v)) {
        return T(0);
    }
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(v);
    } else {
        double lo = static_cast<double>(std::numeric_limits<T>::min());
        double hi = static_cast<double>(std::numeric_limits<T>::max());
        v = std::trunc(v);
        // Truncation happens first, then clamping. For unsigned char, 300.9 gives 255 and -3.7
        // gives 0.
        if (v <= lo) return std::numeric_limits<T>::min();
        if (v >= hi) return std::numeric_limits<T>::max();
        return static_cast<T>(v);
    }
}

template <typename T>
int GetTyped(int panel, int control, T *value)
{
    int err = 0;
    Control *c = Lookup(panel, control, &err);
    if (!c) return err;
    // The control is checked before the output pointer, so a bad id is reported even when value is
    // null.
    if (!value) return UIE_InvalidArgument;
    double v = 0;
    err = GetNumberValue(*c, &v);
    if (err == 0) {
        *value = ToType<T>(v);
    }
    return err;
}

// Attributes whose values are strings or pointers answer false. Everything else takes the number
// path, and unknown ones are refused there.
bool NumericAttribute(int attribute)
{
    switch (attribute) {
    case ATTR_TITLE:
    case ATTR_LABEL_TEXT:
    case ATTR_CALLBACK_NAME:
    case ATTR_CALLBACK_DATA:
    case ATTR_CALLBACK_FUNCTION_POINTER: return false;
    default: return true;
    }
}

// Attributes declared for controls that only keep their value.
bool StoredAttribute(int attribute)
{
    switch (attribute) {
    case ATTR_FRAME_COLOR:
    case ATTR_TEXT_COLOR: return true;
    default: return false;
    }
}

int SetControlNumber(Control &c, int attribute, double v)
{
    if (std::isnan(v)) {
        return UIE_InvalidValue;
    }
    auto asInt = [v] { return ToType<int>(v); };
    switch (attribute) {
    // Moving the control moves its caption by the same amount. With top 50 and a label at 34,
    // setting top to 80 puts the label at 64.
    case ATTR_TOP: c.labelTop += asInt() - c.top; c.top = asInt(); PlaceControl(c); return 0;
    case ATTR_LEFT: c.labelLeft += asInt() - c.left; c.left = asInt(); PlaceControl(c); return 0;
    case ATTR_WIDTH:
    case ATTR_HEIGHT:
        // Negative sizes are rejected. Zero is allowed.
        if (v < 0) return UIE_InvalidValue;
        (attribute == ATTR_WIDTH ? c.width : c.height) = asInt();
        // A canvas's picture follows the new size.
        if (c.kind == CTRL_CANVAS) ResizeCanvasPicture(c);
        PlaceControl(c);
        return 0;
    case ATTR_VISIBLE: c.visible = v != 0; PlaceControl(c); return 0;
    case ATTR_DIMMED: c.dimmed = v != 0; SyncWidget(c); return 0;
    case ATTR_LABEL_TOP: c.labelTop = asInt(); SyncLabel(c); return 0;
    case ATTR_LABEL_LEFT: c.labelLeft = asInt(); SyncLabel(c); return 0;
    case ATTR_LABEL_VISIBLE:
        c.labelVisible = v != 0;
        SyncLabel(c);
        if (c.graph) GraphSetAttribute(c, attribute, v, nullptr);
        return 0;
    case ATTR_CTRL_VAL: return SetNumberValue(c, v);
    case ATTR_MAX_VALUE:
    case ATTR_MIN_VALUE:
        if (!IsNumericKind(c.kind)) return UIE_InvalidAttribute;
        // A new maximum may not fall below the minimum, and a new minimum may not rise above the
        // maximum. Equal bounds are allowed.
        if (attribute == ATTR_MAX_VALUE ? v < c.minimum : v > c.maximum) return UIE_InvalidValue;
        (attribute == ATTR_MAX_VALUE ? c.maximum : c.minimum) = v;
        // The current value is coerced again, so narrowing the range pulls it inside.
        c.value = Coerce(c, c.value);
        SyncWidget(c);
        return 0;
    case ATTR_INCR_VALUE:
        if (!IsNumericKind(c.kind)) return UIE_InvalidAttribute;
        if (!(v > 0)) return UIE_InvalidValue;
        c.increment = v;
        SyncWidget(c);
        return 0;
    case ATTR_DATA_TYPE:
        if (!IsNumericKind(c.kind)) return UIE_InvalidAttribute;
        // Only whole numbers from VAL_CHAR to VAL_UNSIGNED_CHAR are accepted, and VAL_STRING is
        // excluded. The check v != asInt() rejects fractions such as 2.5.
        if (asInt() < VAL_CHAR || asInt() > VAL_UNSIGNED_CHAR || asInt() == VAL_STRING || v != asInt()) return UIE_InvalidValue;
        c.dataType = asInt();
        c.value = Coerce(c, c.value);
        SyncWidget(c);
        return 0;
    case ATTR_PRECISION:
        if (v < 0 || v > 15) return UIE_InvalidValue;
        c.precision = asInt();
        SyncWidget(c);
        return 0;
    case ATTR_INTERVAL:
        if (c.kind != CTRL_TIMER) return UIE_InvalidAttribute;
        c.interval = std::max(0.0, v);
        SyncTimer(c);
        return 0;
    case ATTR_ENABLED:
        if (c.kind != CTRL_TIMER) return UIE_InvalidAttribute;
        c.enabled = v != 0;
        // Disabling a timer also drops a tick that was queued while its callback ran.
        if (!c.enabled) c.tickPending = false;
        SyncTimer(c);
        return 0;
    case ATTR_PEN_COLOR:
    case ATTR_PEN_FILL_COLOR:
    case ATTR_BACKCOLOR:
        // Colors must fit in 24 bits. A graph takes ATTR_BACKCOLOR as its background color; other
        // kinds need a canvas.
        if (v < 0 || v > 0xFFFFFF) return UIE_InvalidValue;
        if (c.kind == CTRL_GRAPH && attribute == ATTR_BACKCOLOR) {
            return GraphSetAttribute(c, ATTR_GRAPH_BGCOLOR, v, nullptr) ? 0 : UIE_InvalidValue;
        }
        if (c.kind != CTRL_CANVAS) return UIE_InvalidAttribute;
        (attribute == ATTR_PEN_COLOR ? c.penColor
                                     : attribute == ATTR_BACKCOLOR ? c.backColor : c.penFillColor) = asInt();
        return 0;
    case ATTR_PEN_WIDTH:
        if (c.kind != CTRL_CANVAS) return UIE_InvalidAttribute;
        if (v < 1 || v > 255) return UIE_InvalidValue;
        c.penWidth = asInt();
        return 0;
    case ATTR_MAX_ENTRY_LENGTH:
        if (c.kind != CTRL_STRING) return UIE_InvalidAttribute;
        if (v < 0) return UIE_InvalidValue;
        c.maxLength = asInt();
        // Lowering the limit cuts existing text, just as SetTextValue does.
        if (c.maxLength > 0 && static_cast<int>(c.text.size()) > c.maxLength) c.text.resize(c.maxLength);
        SyncWidget(c);
        return 0;
    case ATTR_SHORTCUT_KEY: c.shortcut = asInt(); return 0;
    // SetCtrlIndex looks the control up again and refuses kinds that are not lists.
    case ATTR_CTRL_INDEX: return SetCtrlIndex(c.panel, c.id, asInt());
    case ATTR_CTRL_STYLE:
    case ATTR_NUM_ITEMS:
    case ATTR_STRING_TEXT_LENGTH: return UIE_InvalidAttribute;
    default:
        // A graph gets the first chance at any attribute not handled above. Its error is returned
        // when it refuses.
        if (c.graph) {
            int err = UIE_InvalidAttribute;
            if (GraphSetAttribute(c, attribute, v, &err)) return 0;
            return err;
        }
        if (StoredAttribute(attribute)) {
            c.otherAttrs[attribute] = v;
            return 0;
        }
        return UIE_InvalidAttribute;
    }
}

int GetControlNumber(const Control &c, int attribute, double *v)
{
    switch (attribute) {
    case ATTR_TOP: *v = c.top; return 0;
    case ATTR_LEFT: *v = c.left; return 0;
    case ATTR_WIDTH: *v = c.width; return 0;
    case ATTR_HEIGHT: *v = c.height; return 0;
    case ATTR_VISIBLE: *v = c.visible; return 0;
    case ATTR_DIMMED: *v = c.dimmed; return 0;
    case ATTR_LABEL_TOP: *v = c.labelTop; return 0;
    case ATTR_LABEL_LEFT: *v = c.labelLeft; return 0;
    case ATTR_LABEL_VISIBLE: *v = c.labelVisible; return 0;
    case ATTR_CTRL_VAL: return GetNumberValue(c, v);
    case ATTR_MAX_VALUE: if (!IsNumericKind(c.kind)) return UIE_InvalidAttribute; *v = c.maximum; return 0;
    case ATTR_MIN_VALUE: if (!IsNumericKind(c.kind)) return UIE_InvalidAttribute; *v = c.minimum; return 0;
    case ATTR_INCR_VALUE: if (!IsNumericKind(c.kind)) return UIE_InvalidAttribute; *v = c.increment; return 0;
    case ATTR_DATA_TYPE:
        *v = IsTextKind(c.kind) ? VAL_STRING : c.dataType;
        return 0;
    case ATTR_PRECISION: *v = c.precision; return 0;
    case ATTR_CTRL_STYLE: *v = c.kind; return 0;
    case ATTR_INTERVAL: if (c.kind != CTRL_TIMER) return UIE_InvalidAttribute; *v = c.interval; return 0;
    case ATTR_ENABLED: if (c.kind != CTRL_TIMER) return UIE_InvalidAttribute; *v = c.enabled; return 0;
    case ATTR_PEN_COLOR: if (c.kind != CTRL_CANVAS) return UIE_InvalidAttribute; *v = c.penColor; return 0;
    case ATTR_PEN_FILL_COLOR: if (c.kind != CTRL_CANVAS) return UIE_InvalidAttribute; *v = c.penFillColor; return 0;
    case ATTR_PEN_WIDTH: if (c.kind != CTRL_CANVAS) return UIE_InvalidAttribute; *v = c.penWidth; return 0;
    case ATTR_BACKCOLOR:
        if (c.kind == CTRL_GRAPH) return GraphGetAttribute(c, ATTR_GRAPH_BGCOLOR, v) ? 0 : UIE_InvalidAttribute;
        if (c.kind != CTRL_CANVAS) return UIE_InvalidAttribute;
        *v = c.backColor;
        return 0;
    case ATTR_MAX_ENTRY_LENGTH: if (c.kind != CTRL_STRING) return UIE_InvalidAttribute; *v = c.maxLength; return 0;
    case ATTR_SHORTCUT_KEY: *v = c.shortcut; return 0;
    case ATTR_CTRL_INDEX: if (!IsListKind(c.kind)) return UIE_InvalidAttribute; *v = c.index; return 0;
    case ATTR_NUM_ITEMS: if (!IsListKind(c.kind)) return UIE_InvalidAttribute; *v = static_cast<double>(c.items.size()); return 0;
    // This is the length in bytes of the control's text value, as GetTextValue builds it. Kinds
    // without text are refused.
    case ATTR_STRING_TEXT_LENGTH: {
        std::string text;
        int err = GetTextValue(c, &text);
        if (err) return UIE_InvalidAttribute;
        *v = static_cast<double>(text.size());
        return 0;
    }
    default:
        if (c.graph && GraphGetAttribute(c, attribute, v)) return 0;
        if (StoredAttribute(attribute)) {
            auto it = c.otherAttrs.find(attribute);
            *v = it == c.otherAttrs.end() ? 0 : it->second;
            return 0;
        }
        return UIE_InvalidAttribute;
    }
}

}  // namespace

int NewCtrl(int panel, int controlKind, const char *label, int top, int left)
{
    Panel *p = FindPanel(panel);
    // A panel that is being discarded takes no new controls.
    if (!p || p->discarding) {
        return UIE_InvalidPanel;
    }
    // Sizes of -1 make CreateControl use the kind's default size. A null label becomes empty.
    return CreateControl(*p, controlKind, p->nextControlId, label ? label : "", top, left, -1, -1);
}

int DiscardCtrl(int panel, int control)
{
    int err = 0;
    Control *c = Lookup(panel, control, &err);
    if (!c) {
        return err;
    }
    if (c->discarding) {
        return UIE_InvalidControl;  // already going: one discard event only
    }
    c->discarding = true;
    CallControl(panel, control, EVENT_DISCARD, 0, 0);
    Panel *p = FindPanel(panel);
    // The iterator is compared only when the panel still exists, because the || stops first.
    auto it = p ? p->controls.find(control) : decltype(p->controls.end()){};
    if (!p || it == p->controls.end()) {
        return 0;  // the discard callback discarded it (or its panel) already
    }
    // The widgets are torn down before the record is erased, while the Control still holds them.
    DestroyControlWidgets(*it->second);
    p->controls.erase(it);
    p->order.erase(std::remove(p->order.begin(), p->order.end(), control), p->order.end());
    // Panel fields that name this control are cleared so that they do not point to a missing id.
    if (p->closeControl == control) {
        p->closeControl = 0;
    }
    if (p->focusControl == control) {
        p->focusControl = 0;
    }
    return 0;
}

int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr callback, void *callbackData)
{
    int err = 0;
    Control *c = Lookup(panel, control, &err);
    if (!c) return err;
    c->callback = callback;
    c->callbackData = callbackData;
    return 0;
}

int SetCtrlVal(int panel, int control, int value)
{
    int err = 0;
    Control *c = Lookup(panel, control, &err);
    return c ? SetNumberValue(*c, value) : err;
}

int SetCtrlVal(int panel, int control, unsigned value)
{
    int err = 0;
    Control *c = Lookup(panel, control, &err);
    // Every unsigned value converts to double exactly, so no value is lost before coercion.
    return c ? SetNumberValue(*c, value) : err;
}

int SetCtrlVal(int panel, int control, double value)
{
    int err = 0;
    Control *c = Lookup(panel, control, &err);
    return c ? SetNumberValue(*c, value) : err;
}

int SetCtrlVal(int panel, int control, const char *value)
{
    int err = 0;
    Control *c = Lookup(panel, control, &err);
    return c ? SetTextValue(*c, value) : err;
}

int GetCtrlVal(int panel, int control, int *value) { return GetTyped(panel, control, value); }
int GetCtrlVal(int panel, int control, unsigned *value) { return GetTyped(panel, control, value); }
int GetCtrlVal(int panel, int control, short *value) { return GetTyped(panel, control, value); }
int GetCtrlVal(int panel, int control, unsigned char *value) { return GetTyped(panel, control, value); }
int GetCtrlVal(int panel, int control, float *value) { return GetTyped(panel, control, value); }
int GetCtrlVal(int panel, int control, double *value) { return GetTyped(panel, control, value); }

int GetCtrlVal(int panel, int control, char *value)
{
    int err = 0;
    Control *c = Lookup(panel, control, &err);
    if (!c) return err;
    if (!value) return UIE_InvalidArgument;
    std::string text;
    err = GetTextValue(*c, &text);
    if (err == 0) {
        CopyText(text, value);
    }
    return err;
}

int SetCtrlAttribute(int panel, int control, int attribute, int value)
{
    int err = 0;
    Control *c = Lookup(panel, control, &err);
    if (!c) return err;
    if (attribute == ATTR_CALLBACK_DATA || attribute == ATTR_CALLBACK_FUNCTION_POINTER) {
        if (value != 0) return UIE_InvalidValue;  // only "none" fits in an int
        if (attribute == ATTR_CALLBACK_DATA) {
            c->callbackData = nullptr;
        } else {
            c->callback = nullptr;
        }
        return 0;
    }
    // The int overload does not apply NumericAttribute, so attributes whose values are strings
    // fall through to SetControlNumber's default branch.
    return SetControlNumber(*c, attribute, value);
}

int SetCtrlAttribute(int panel, int control, int attribute, double value)
{
    int err = 0;
    Control *c = Lookup(panel, control, &err);
    if (!c) return err;
    if (!NumericAttribute(attribute)) return UIE_InvalidAttribute;
    return SetControlNumber(*c, attribute, value);
}

int SetCtrlAttribute(int panel, int control, int attribute, const char *value)
{
    int err = 0;
    Control *c = Lookup(panel, control, &err);
    if (!c) return err;
    if (!value) return UIE_InvalidArgument;
    if (attribute == ATTR_LABEL_TEXT) {
        // The label text feeds the button text and the caption. A text message also shows it as
        // its text.
        c->labelText = value;
        if (c->kind == CTRL_TEXT_MSG) {
            c->text = value;
        }
        SyncWidget(*c);
        SyncLabel(*c);
        if (c->graph) c->widget->update();
        return 0;
    }
    if (attribute == ATTR_CTRL_VAL) {
        return SetTextValue(*c, value);
    }
    return UIE_InvalidAttribute;
}

int SetCtrlAttribute(int panel, int control, int attribute, void *value)
{
    int err = 0;
    Control *c = Lookup(panel, control, &err);
    if (!c) return err;
    if (attribute != ATTR_CALLBACK_DATA) return UIE_InvalidAttribute;
    c->callbackData = value;
    return 0;
}

int SetCtrlAttribute(int panel, int control, int attribute, CtrlCallbackPtr value)
{
    int err = 0;
    Control *c = Lookup(panel, control, &err);
    if (!c) return err;
    if (attribute != ATTR_CALLBACK_FUNCTION_POINTER) return UIE_InvalidAttribute;
    c->callback = value;
    return 0;
}

int GetCtrlAttribute(int panel, int control, int attribute, int *value)
{
    double v = 0;
    // A null output is passed down as a null pointer, so the double overload returns
    // UIE_InvalidArgument and *value is never written.
    int err = GetCtrlAttribute(panel, control, attribute, value ? &v : nullptr);
    // Out-of-range values clamp through ToType, so a 4294967295 attribute reads as INT_MAX.
    if (err == 0) *value = ToType<int>(v);
    return err;
}

int GetCtrlAttribute(int panel, int control, int attribute, double *value)
{
    int err = 0;
    Control *c = Lookup(panel, control, &err);
    if (!c) return err;
    if (!value) return UIE_InvalidArgument;
    if (!NumericAttribute(attribute)) return UIE_InvalidAttribute;
    return GetControlNumber(*c, attribute, value);
}

int GetCtrlAttribute(int panel, int control, int attribute, char *value)
{
    int err = 0;
    Control *c = Lookup(panel, control, &err);
    if (!c) return err;
    if (!value) return UIE_InvalidArgument;
    switch (attribute) {
    case ATTR_LABEL_TEXT: CopyText(c->labelText, value); return 0;
    case ATTR_CALLBACK_NAME: CopyText(c->callbackName, value); return 0;
    // This forwards to the char* GetCtrlVal, which has the same buffer rule as CopyText.
    case ATTR_CTRL_VAL: return GetCtrlVal(panel, control, value);
    default: return UIE_InvalidAttribute;
    }
}

int GetCtrlAttribute(int panel, int control, int attribute, void **value)
{
    int err = 0;
    Control *c = Lookup(panel, control, &err);
    if (!c) return err;
    if (!value) return UIE_InvalidArgument;
    if (attribute != ATTR_CALLBACK_DATA) return UIE_InvalidAttribute;
    *value = c->callbackData;
    return 0;
}

int GetCtrlAttribute(int panel, int control, int attribute, CtrlCallbackPtr *value)
{
    int err = 0;
    Control *c = Lookup(panel, control, &err);
    if (!c) return err;
    if (!value) return UIE_InvalidArgument;
    if (attribute != ATTR_CALLBACK_FUNCTION_POINTER) return UIE_InvalidAttribute;
    *value = c->callback;
    return 0;
}

int SetInputMode(int panel, int control, int inputMode)
{
    Panel *p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    // A control of -1 applies to every control on the panel. Errors from single controls are
    // ignored, and a nonzero inputMode enables the controls.
    if (control == -1) {
        for (int id : p->order) {
            SetCtrlAttribute(panel, id, ATTR_DIMMED, inputMode ? 0 : 1);
        }
        return 0;
    }
    return SetCtrlAttribute(panel, control, ATTR_DIMMED, inputMode ? 0 : 1);
}

int SetActiveCtrl(int panel, int control)
{
    int err = 0;
    if (!Lookup(panel, control, &err)) return err;
    // The focus is recorded even when the panel is not active, so it can be used later. Focus is
    // given at once only to the active panel.
    FindPanel(panel)->focusControl = control;
    if (ActivePanel() == panel) {
        GiveFocus(panel, control);
    }
    return 0;
}

int GetActiveCtrl(int panel)
{
    Panel *p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    return p->focusControl;
}

// ---------------------------------------------------------------------------
// List controls

namespace {

Control *ListControl(int panel, int control, int *err)
{
    Control *c = Lookup(panel, control, err);
    if (c && !IsListKind(c->kind)) {
        *err = UIE_InvalidControl;
        return nullptr;
    }
    return c;
}

int InsertItem(int panel, int control, int index, const char *label, double value)
{
    int err = 0;
    Control *c = ListControl(panel, control, &err);
    if (!c) return err;
    if (!label) return UIE_InvalidArgument;
    int n = static_cast<int>(c->items.size());
    // An index of -1 appends. Any other index must lie between 0 and the item count.
    if (index == -1) index = n;
    if (index < 0 || index > n) return UIE_InvalidValue;
    c->items.insert(c->items.begin() + index, ListItem{label, value});
    // The first item put into an empty list becomes the selection.
    if (c->index < 0) {
        c->index = 0;
    } else if (index <= c->index && n > 0) {
        ++c->index;
    }
    // The value is refreshed from the selected item, which may be the new one.
    c->value = c->items[c->index].value;
    SyncWidget(*c);
    return 0;
}

}  // namespace

int ClearListCtrl(int panel, int control)
{
    int err = 0;
    Control *c = ListControl(panel, control, &err);
    if (!c) return err;
    c->items.clear();
    // The value is left as it was; GetNumberValue reports an error while the index is -1.
    c->index = -1;
    SyncWidget(*c);
    return 0;
}

int InsertListItem(int panel, int control, int index, const char *label, int value)
{
    return InsertItem(panel, control, index, label, value);
}

int InsertListItem(int panel, int control, int index, const char *label, double value)
{
    return InsertItem(panel, control, index, label, value);
}

int DeleteListItem(int panel, int control, int index, int count)
{
    int err = 0;
    Control *c = ListControl(panel, control, &err);
    if (!c) return err;
    int n = static_cast<int>(c->items.size());
    if (index < 0 || index >= n) return UIE_InvalidValue;
    // A negative or oversized count deletes from the index to the end.
    if (count < 0 || count > n - index) count = n - index;
    c->items.erase(c->items.begin() + index, c->items.begin() + index + count);
    if (c->items.empty()) {
        c->index = -1;
    } else if (c->index >= index + count) {
        c->index -= count;
    } else if (c->index >= index) {
        c->index = std::min(index, static_cast<int>(c->items.size()) - 1);
    }
    if (c->index >= 0) c->value = c->items[c->index].value;
    SyncWidget(*c);
    return 0;
}

int GetNumListItems(int panel, int control, int *count)
{
    int err = 0;
    Control *c = ListControl(panel, control, &err);
    if (!c) return err;
    if (!count) return UIE_InvalidArgument;
    *count = static_cast<int>(c->items.size());
    return 0;
}

int GetCtrlIndex(int panel, int control, int *index)
{
    int err = 0;
    Control *c = ListControl(panel, control, &err);
    if (!c) return err;
    if (!index) return UIE_InvalidArgument;
    *index = c->index;
    return 0;
}

int SetCtrlIndex(int panel, int control, int index)
{
    int err = 0;
    Control *c = ListControl(panel, control, &err);
    if (!c) return err;
    if (index < 0 || index >= static_cast<int>(c->items.size())) return UIE_InvalidValue;
    c->index = index;
    c->value = c->items[index].value;
    SyncWidget(*c);
    return 0;
}

int GetLabelFromIndex(int panel, int control, int index, char *label)
{
    int err = 0;
    Control *c = ListControl(panel, control, &err);
    if (!c) return err;
    if (!label) return UIE_InvalidArgument;
    if (index < 0 || index >= static_cast<int>(c->items.size())) return UIE_InvalidValue;
    CopyText(c->items[index].label, label);
    return 0;
}

int GetValueFromIndex(int panel, int control, int index, int *value)
{
    double v = 0;
    // This uses the same null-pointer pattern as GetCtrlAttribute: a null output makes the double
    // version fail, so *value is never written.
    int err = GetValueFromIndex(panel, control, index, value ? &v : nullptr);
    if (err == 0) *value = ToType<int>(v);
    return err;
}

int GetValueFromIndex(int panel, int control, int index, double *value)
{
    int err = 0;
    Control *c = ListControl(panel, control, &err);
    if (!c) return err;
    if (!value) return UIE_InvalidArgument;
    if (index < 0 || index >= static_cast<int>(c->items.size())) return UIE_InvalidValue;
    *value = c->items[index].value;
    return 0;
}

int GetIndexFromValue(int panel, int control, int *index, int value)
{
    int err = 0;
    Control *c = ListControl(panel, control, &err);
    if (!c) return err;
    if (!index) return UIE_InvalidArgument;
    for (size_t i = 0; i < c->items.size(); ++i) {
        // The int converts to double and is compared exactly. The first matching item gives the
        // index.
        if (c->items[i].value == value) {
            *index = static_cast<int>(i);
            return 0;
        }
    }
    return UIE_InvalidValue;
}

// ---------------------------------------------------------------------------
// Text boxes

namespace {

Control *TextBox(int panel, int control, int *err)
{
    Control *c = Lookup(panel, control, err);
    if (c && c->kind != CTRL_TEXT_BOX) {
        *err = UIE_InvalidControl;
        return nullptr;
    }
    return c;
}

// The result always has at least one line. "a\nb\n" gives "a", "b" and "" (an empty last line),
// and "" gives a single empty line.
std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

}  // namespace

int ResetTextBox(int panel, int control, const char *text)
{
    int err = 0;
    Control *c = TextBox(panel, control, &err);
    if (!c) return err;
    if (!text) return UIE_InvalidArgument;
    c->lines.clear();
    // Empty text leaves no lines at all, rather than the one empty line SplitLines would give.
    if (*text) {
        c->lines = SplitLines(text);
    }
    SyncWidget(*c);
    return 0;
}

int InsertTextBoxLine(int panel, int control, int lineIndex, const char *text)
{
    int err = 0;
    Control *c = TextBox(panel, control, &err);
    if (!c) return err;
    if (!text) return UIE_InvalidArgument;
    int n = static_cast<int>(c->lines.size());
    // An index of -1 appends. Inserting "" adds one empty line.
    if (lineIndex == -1) lineIndex = n;
    if (lineIndex < 0 || lineIndex > n) return UIE_InvalidValue;
    // Embedded line breaks give separate lines.
    std::vector<std::string> add = SplitLines(text);
    c->lines.insert(c->lines.begin() + lineIndex, add.begin(), add.end());
    SyncWidget(*c);
    return 0;
}

int GetNumTextBoxLines(int panel, int control, int *count)
{
    int err = 0;
    Control *c = TextBox(panel, control, &err);
    if (!c) return err;
    if (!count) return UIE_InvalidArgument;
    *count = static_cast<int>(c->lines.size());
    return 0;
}

int GetTextBoxLine(int panel, int control, int lineIndex, char *buffer)
{
    int err = 0;
    Control *c = TextBox(panel, control, &err);
    if (!c) return err;
    if (!buffer) return UIE_InvalidArgument;
    if (lineIndex < 0 || lineIndex >= static_cast<int>(c->lines.size())) return UIE_InvalidValue;
    // The buffer must hold the line's length plus one byte for the terminator.
    CopyText(c->lines[lineIndex], buffer);
    return 0;
}
