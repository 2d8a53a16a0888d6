// Test hooks of the user-interface half: user input injected through the
// toolkit's own event paths (real mouse, key, close, resize and drop events
// sent to the widgets), so that the code that runs is the code a user runs.
#include "testhooks.h"
#include "userint.h"
#include "internal/ui.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>
#include <QUrl>

#include <cmath>

namespace engine::ui {
QToolButton *ChildCloseButton(int panel);
}

using namespace engine::ui;

namespace enginetest {
namespace {

// Why a control would not take input from a user now; 0 when it would.
int Refusal(int panel, int control, Control **out)
{
    // A missing panel or control is returned as the negative UIE_ code FindControl put in err.
    int err = 0;
    Control *c = FindControl(panel, control, &err);
    if (!c) return err;
    // Blocked input or a dimmed control gives kNotDelivered and leaves *out unset.
    if (InputBlocked(panel) || c->dimmed) return kNotDelivered;
    *out = c;
    return 0;
}

void SendMouse(QWidget *w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // The same point serves as the local and the window position; the global one comes from the
    // widget's mapping.
    QPointF pos(local);
    QMouseEvent event(type, pos, pos, QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

bool WindowShown(int panel)
{
    Panel *p = FindPanel(panel);
    // A framed child panel counts as shown only when its frame is visible as well as its client's
    // window.
    return p && p->client && p->client->window()->isVisible() &&
           (!p->frame || p->frame->isVisible());
}

int SendKey(int panel, int control, int keyCode)
{
    // Focus comes first, and its callbacks may discard the panel; in that case nothing is
    // delivered and 0 is returned.
    GiveFocus(panel, control);
    if (!FindPanel(panel)) return 0;
    QWidget *target = QApplication::focusWidget();
    // With no focused widget, the key goes to the active window.
    if (!target) target = QApplication::activeWindow();
    int p = 0, c = 0;
    // The key is delivered only when the target belongs to the requested panel. If focus lands
    // elsewhere, the result is kNotDelivered.
    if (!target || !Locate(target, &p, &c) || p != panel) {
        return kNotDelivered;
    }
    auto press = KeyEventFromCode(keyCode, true);
    QApplication::sendEvent(target, press.get());
    // The press may move focus or destroy the target. The release goes to whatever has focus
    // afterwards, and is skipped when nothing has.
    if (QWidget *still = QApplication::focusWidget()) {
        auto release = KeyEventFromCode(keyCode, false);
        QApplication::sendEvent(still, release.get());
    }
    return 0;
}

// Drags the frame of a child panel with the mouse from `from` (frame
// coordinates) by `delta`.
void DragFrame(QWidget *frame, QPoint from, QPoint delta)
{
    QPoint global = frame->mapToGlobal(from);
    auto send = [&](QEvent::Type type, QPoint g, Qt::MouseButton b, Qt::MouseButtons bs) {
        QPointF local(frame->mapFromGlobal(g));
        QMouseEvent event(type, local, local, QPointF(g), b, bs, Qt::NoModifier);
        QApplication::sendEvent(frame, &event);
    };
    send(QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
    // The frame moves while dragging: positions are taken globally.
    send(QEvent::MouseMove, global + delta, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, global + delta, Qt::LeftButton, Qt::NoButton);
}

}  // namespace

int Commit(int panel, int control)
{
    Control *c = nullptr;
    if (int r = Refusal(panel, control, &c)) return r;
    // Buttons go through PressButton. Other controls get focus and then Enter for a text field, or
    // a plain EVENT_COMMIT.
    if (qobject_cast<QAbstractButton *>(c->widget.data())) {
        return PressButton(panel, control);
    }
    GiveFocus(panel, control);
    // Focus callbacks may have discarded the control, so it is looked up again; a control that is
    // gone counts as delivered with nothing left to do.
    if (!(c = FindControl(panel, control))) return 0;
    if (auto *e = qobject_cast<QLineEdit *>(c->widget.data())) {
        emit e->returnPressed();  // the field's own commit
        return 0;
    }
    CallControl(panel, control, EVENT_COMMIT, 0, 0);
    return 0;
}

int SetValueAsUser(int panel, int control, double value)
{
    Control *c = nullptr;
    if (int r = Refusal(panel, control, &c)) return r;
    int kind = c->kind;
    // The first item whose value equals `value` exactly is selected by index. For items valued 10,
    // 20 and 30, the value 20 selects index 1. No match gives UIE_InvalidValue.
    if (kind == CTRL_RING || kind == CTRL_RADIO_GROUP) {
        for (size_t i = 0; i < c->items.size(); ++i) {
            if (c->items[i].value == value) {
                return SelectRingIndexAsUser(panel, control, static_cast<int>(i));
            }
        }
        return UIE_InvalidValue;
    }
    GiveFocus(panel, control);
    if (!(c = FindControl(panel, control)) || !c->widget) return 0;
    QWidget *w = c->widget;
    switch (kind) {
    case CTRL_NUMERIC: {
        auto *s = static_cast<QDoubleSpinBox *>(w);
        double before = s->value();
        // If setValue leaves the value unchanged (an equal value, or one clamped to the current
        // value), no change is signalled, so the commit below is sent by hand.
        s->setValue(value);
        if (s->value() == before) {
            // Entering the value the field holds still commits it.
            CallControl(panel, control, EVENT_COMMIT, 0, 0);
        }
        return 0;
    }
    case CTRL_NUMERIC_SLIDE:
    case CTRL_NUMERIC_KNOB: {
        auto *s = static_cast<QAbstractSlider *>(w);
        // A drag to the position of the value, then the release.
        int pos = SliderPosition(*c, value);
        // Holding the slider down during the move and then releasing it makes the toolkit emit the
        // same pressed, moved and released signals a mouse drag does.
        s->setSliderDown(true);
        s->setSliderPosition(pos);
        s->setSliderDown(false);
        return 0;
    }
    case CTRL_CHECK_BOX:
    case CTRL_TOGGLE_BUTTON: {
        auto *b = static_cast<QAbstractButton *>(w);
        // click() runs only when the state has to flip. Value 2 on an unchecked box checks it;
        // value 0 on an unchecked box does nothing.
        if (b->isChecked() != (value != 0)) {
            b->click();
        }
        return 0;
    }
    default: return UIE_InvalidControl;
    }
}

int SetStringAsUser(int panel, int control, const std::string &text)
{
    Control *c = nullptr;
    if (int r = Refusal(panel, control, &c)) return r;
    // The static_cast below relies on this check.
    if (c->kind != CTRL_STRING) return UIE_InvalidControl;
    GiveFocus(panel, control);
    if (!(c = FindControl(panel, control))) return 0;
    auto *e = static_cast<QLineEdit *>(c->widget.data());
    // Typed over the old text, then the field is left.
    e->selectAll();
    e->insert(QString::fromStdString(text));
    // editingFinished is emitted by hand, as the field never really loses focus here.
    emit e->editingFinished();
    return 0;
}

int SelectRingIndexAsUser(int panel, int control, int index)
{
    Control *c = nullptr;
    if (int r = Refusal(panel, control, &c)) return r;
    if (c->kind != CTRL_RING && c->kind != CTRL_RADIO_GROUP) return UIE_InvalidControl;
    // Out of range covers an empty list as well: with no items, every index fails.
    if (index < 0 || index >= static_cast<int>(c->items.size())) return UIE_InvalidValue;
    GiveFocus(panel, control);
    if (!(c = FindControl(panel, control))) return 0;
    // Only a combo box gets the mouse press and release; other ring widgets, such as a radio
    // group, are selected directly.
    if (auto *box = qobject_cast<QComboBox *>(c->widget.data())) {
        // The press opens the list (EVENT_LEFT_CLICK first), the choice closes it.
        SendMouse(box, QEvent::MouseButtonPress, box->rect().center(), Qt::LeftButton, Qt::LeftButton);
        // The click callback may discard the control; the selection is then dropped and 0
        // returned.
        if (!FindControl(panel, control)) return 0;
        box->hidePopup();
        SendMouse(box, QEvent::MouseButtonRelease, box->rect().center(), Qt::LeftButton, Qt::NoButton);
    }
    return RingIndexWidgetSelect(panel, control, index);
}

int Focus(int panel, int control)
{
    if (!FindPanel(panel)) return UIE_InvalidPanel;
    // Control 0 means the panel itself and needs no control lookup. Unlike Refusal, a dimmed
    // control is not refused.
    if (control && !FindControl(panel, control)) return UIE_InvalidControl;
    if (InputBlocked(panel)) return kNotDelivered;
    GiveFocus(panel, control);
    return 0;
}

int ChooseMenuItem(int menuBar, int itemId) { return ChooseFromMenu(menuBar, itemId); }

int PressShortcut(int panel, int keyCode)
{
    Panel *p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    if (InputBlocked(panel) || !WindowShown(panel)) return kNotDelivered;
    // The key goes to the panel's active control while that can hold the
    // keys (a hidden or dimmed one cannot), else to the panel.
    int control = ActivePanel() == panel ? p->focusControl : 0;
    // The panel's focus control counts only while this panel is the active one; otherwise the key
    // goes to the panel (control 0).
    return SendKey(panel, TakesKeys(*p, control) ? control : 0, keyCode);
}

int KeyPress(int panel, int control, int keyCode)
{
    Control *c = nullptr;
    if (int r = Refusal(panel, control, &c)) return r;
    if (!WindowShown(panel)) return kNotDelivered;
    return SendKey(panel, control, keyCode);
}

namespace {
// Buttons held between MouseDown and MouseUp, so a MouseMove in between reports a drag with the
// left button down.
Qt::MouseButtons gHeld;

int Mouse(int panel, int control, int x, int y, QEvent::Type type)
{
    Control *c = nullptr;
    if (int r = Refusal(panel, control, &c)) return r;
    if (!c->widget) return UIE_InvalidControl;
    if (type == QEvent::MouseButtonPress) {
        // As the toolkit does for a click: focus first, then the press.
        if (c->widget->focusPolicy() & Qt::ClickFocus) {
            // Only widgets that take focus on a click get it, and their focus callbacks may
            // discard the control, hence the lookup again.
            GiveFocus(panel, control);
        }
        if (!(c = FindControl(panel, control)) || !c->widget) return 0;
        gHeld = Qt::LeftButton;
        SendMouse(c->widget, type, QPoint(x, y), Qt::LeftButton, gHeld);
    } else if (type == QEvent::MouseMove) {
        SendMouse(c->widget, type, QPoint(x, y), Qt::NoButton, gHeld);
    } else {
        gHeld = Qt::NoButton;
        // The release reports LeftButton as the changed button and no button still held.
        SendMouse(c->widget, type, QPoint(x, y), Qt::LeftButton, gHeld);
    }
    return 0;
}
}  // namespace

int MouseDown(int panel, int control, int x, int y) { return Mouse(panel, control, x, y, QEvent::MouseButtonPress); }
int MouseMove(int panel, int control, int x, int y) { return Mouse(panel, control, x, y, QEvent::MouseMove); }
int MouseUp(int panel, int control, int x, int y) { return Mouse(panel, control, x, y, QEvent::MouseButtonRelease); }

int TickTimer(int panel, int control)
{
    int err = 0;
    // Unlike the other injections, this skips Refusal: only the handle and the control kind are
    // checked here before DeliverTimerTick.
    Control *c = FindControl(panel, control, &err);
    if (!c) return err;
    if (c->kind != CTRL_TIMER) return UIE_InvalidControl;
    return DeliverTimerTick(panel, control);
}

int DropFiles(int panel, const std::vector<std::string> &paths)
{
    Panel *p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    if (InputBlocked(panel) || !p->client) return kNotDelivered;
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string &path : paths) {
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
    mime.setUrls(urls);
    // The files are dropped at the center of the client area.
    QPoint where = p->client->rect().center();
    QDragEnterEvent enter(where, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p->client, &enter);
    // A drop follows only an accepted enter, as for a real drag. The panel is looked up again
    // because the enter handling may have discarded it.
    if (!enter.isAccepted() || !(p = FindPanel(panel)) || !p->client) {
        return kNotDelivered;
    }
    QDropEvent drop(QPointF(where), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p->client, &drop);
    return 0;
}

int ClosePanelAsUser(int panel)
{
    Panel *p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    if (InputBlocked(panel)) return kNotDelivered;
    if (p->frame) {
        // A framed child panel closes through its own close button, so that button's click handler
        // runs. With no button found nothing happens, and 0 is still returned.
        if (QToolButton *close = ChildCloseButton(panel)) {
            close->click();
        }
    } else if (p->client) {
        // close() sends a close event to the window, the same path the close box takes.
        p->client->close();
    }
    return 0;
}

int ResizePanelAsUser(int panel, int height, int width)
{
    Panel *p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    if (InputBlocked(panel) || !WindowShown(panel) || height < 0 || width < 0) return kNotDelivered;
    if (p->frame) {
        QWidget *frame = p->frame;
        // The bottom-right corner pixel is dragged by the difference from the stored size. A
        // 200-high, 300-wide panel resized to 250 by 280 is dragged by (-20, 50).
        QPoint corner(frame->width() - 1, frame->height() - 1);
        DragFrame(frame, corner, QPoint(width - p->width, height - p->height));
        return 0;
    }
    QWidget *w = p->client;
    QSize old = w->size();
    w->resize(width, height);
    // The window system reports the new size to the window.
    QResizeEvent event(QSize(width, height), old);
    // Sent directly with the old size, so the resize handlers have run before this returns.
    QApplication::sendEvent(w, &event);
    return 0;
}

int MovePanelAsUser(int panel, int top, int left)
{
    Panel *p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    if (InputBlocked(panel) || !WindowShown(panel)) return kNotDelivered;
    if (p->frame) {
        QWidget *frame = p->frame;
        // The drag grabs the middle of the title bar, below the frame border, so it moves the
        // panel instead of resizing it; the offset is measured from the stored position.
        QPoint title(frame->width() / 2, kFrameThickness + kTitleBarThickness / 2);
        DragFrame(frame, title, QPoint(left - p->left, top - p->top));
        return 0;
    }
    QWidget *w = p->client;
    QPoint old = w->geometry().topLeft();
    w->setGeometry(left, top, w->width(), w->height());
    QMoveEvent event(QPoint(left, top), old);
    // Sent directly with the old position, so the move handlers have run before this returns.
    QApplication::sendEvent(w, &event);
    return 0;
}

bool MenuItemActive(int menuBar, int itemId) { return MenuItemActiveNow(menuBar, itemId); }

std::vector<int> LivePanels() { return PanelHandles(); }

}  // namespace enginetest
