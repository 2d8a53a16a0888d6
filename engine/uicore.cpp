// Panels: the registry of panels and controls, the windows that show them,
// focus following, keyboard dispatch and callback delivery.
#include "userint.h"
#include "internal/runtime.h"
#include "internal/services.h"
#include "internal/ui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace engine::ui {
namespace {

// Process-wide state of the panel layer, reached only through R(): every live panel keyed by its
// handle, the layer's record of focus, and the stack of popups that block input to other windows.
struct Registry {
    std::map<int, std::unique_ptr<Panel>> panels;
    int nextHandle = 1;   // never reset: handles are never reused
    // The layer's own record of focus, written by FocusTo and 0 when nothing is active; it can
    // differ from the toolkit's focus widget, because some toolkit focus changes are deliberately
    // not followed.
    int activePanel = 0;
    int activeControl = 0;
    std::vector<int> popups;  // modal panels, innermost last
    // Set once by EnsureFilter; being non-null is what keeps the filter from being installed
    // twice.
    QObject *filter = nullptr;
    bool resetting = false;   // a test reset discards everything: no focus follows
};

Registry &R()
{
    // A function-local static is built on its first call, so it exists whatever order this file's
    // other statics are initialized in.
    static Registry r;
    return r;
}

// Property names that Tag writes on widgets and Locate reads back, walking up from any widget to
// find the panel and control it belongs to.
const char kPanelProperty[] = "kalmioPanel";
const char kControlProperty[] = "kalmioControl";

// ---------------------------------------------------------------------------
// Widgets

// The client area of a panel; the window itself for a top-level panel.
class PanelClient : public QWidget {
public:
    // Only the handle is kept, never a Panel pointer, so each handler looks the panel up again and
    // copes with it being gone; CreatePanel switches a top-level client to NoFocus after
    // construction.
    PanelClient(int handle, QWidget *parent) : QWidget(parent), handle_(handle)
    {
        setFocusPolicy(Qt::ClickFocus);
        setAutoFillBackground(true);
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // The layer decides what closing means: the panel's callback gets
        // EVENT_CLOSE, and its close control (if any) a commit.
        event->ignore();
        // Nothing closes here directly: the window stays open unless the callback or the close
        // control's commit discards or hides the panel.
        UserClose(handle_);
    }
    // Only a visible window reports; a child client moves inside its ChildFrame, which reports on
    // mouse release. A position the program set is already stored in the panel, so UserMovedTo
    // finds no change and sends no EVENT_PANEL_MOVE.
    void moveEvent(QMoveEvent *) override
    {
        if (isWindow() && isVisible()) {
            QRect g = geometry();
            UserMovedTo(handle_, g.top(), g.left());
        }
    }
    // The menu bar spans the client's width, so it is laid out again on every resize; only a
    // window reports its size, since a child's size comes from its frame.
    void resizeEvent(QResizeEvent *event) override
    {
        if (Panel *p = FindPanel(handle_)) {
            RelayoutMenuBar(*p);
        }
        if (isWindow() && isVisible()) {
            UserResizedTo(handle_, event->size().height(), event->size().width());
        }
    }
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Paint:
        case QEvent::WindowActivate:
            // While placing is set, placement is retried on these events until the window manager
            // has framed the window; KeepFrameOnScreen clears placing once the frame is known.
            if (Panel *p = FindPanel(handle_); p && p->placing) {
                KeepFrameOnScreen(*p);
            }
            break;
        default: break;
        }
        // Every widget of a window hears that the window is active; only the
        // window itself decides, and only when no widget of it will take the
        // focus back (the toolkit reports that one through focusChanged).
        if (event->type() == QEvent::WindowActivate && isWindow()) {
            QWidget *focus = focusWidget();
            if (!focus || focus == this) {
                FocusTo(handle_, 0);
            }
        }
        return QWidget::event(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // A click on the panel's background makes it the active panel.
        Panel *p = FindPanel(handle_);
        // Behind a popup, clicks on other panels' backgrounds leave the focus alone.
        if (p && p->activateWhenClicked && !InputBlocked(handle_)) {
            GiveFocus(handle_, 0);
        }
        QWidget::mousePressEvent(event);
    }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        Panel *p = FindPanel(handle_);
        // Any URL is accepted while dragging; dropEvent keeps only local files and ignores a drop
        // with none.
        if (p && p->dragAndDrop && event->mimeData()->hasUrls()) {
            event->acceptProposedAction();
        }
    }
    void dropEvent(QDropEvent *event) override
    {
        Panel *p = FindPanel(handle_);
        if (!p || !p->dragAndDrop || !event->mimeData()->hasUrls()) {
            return;
        }
        std::vector<std::string> names;
        for (const QUrl &url : event->mimeData()->urls()) {
            if (url.isLocalFile()) {
                names.push_back(url.toLocalFile().toStdString());
            }
        }
        if (names.empty()) {
            return;
        }
        event->acceptProposedAction();
        // The receiver owns the list: a malloc'd, NULL-terminated array of
        // malloc'd names.
        char **list = static_cast<char **>(std::calloc(names.size() + 1, sizeof(char *)));
        if (!list) {
            return;
        }
        // calloc zero-filled every slot, so list[names.size()] is already the NULL terminator. For
        // two dropped files that is three slots, the last one NULL.
        for (size_t i = 0; i < names.size(); ++i) {
            list[i] = static_cast<char *>(std::malloc(names[i].size() + 1));
            if (!list[i]) {
                for (size_t j = 0; j < i; ++j) {
                    std::free(list[j]);
                }
                std::free(list);
                return;
            }
            std::memcpy(list[i], names[i].c_str(), names[i].size() + 1);
        }
        // With no panel callback nobody would take ownership of the list, so it is freed here.
        if (!p->callback) {
            for (size_t i = 0; list[i]; ++i) {
                std::free(list[i]);
            }
            std::free(list);
            return;
        }
        // The address does not fit one int: low half in eventData1, high
        // half in eventData2 (DroppedFileList joins them).
        auto bits = reinterpret_cast<uintptr_t>(list);
        // Example: the address 0x00007F1234567890 travels as the bits 0x34567890 in eventData1 and
        // 0x7F12 in eventData2.
        CallPanel(handle_, EVENT_FILESDROPPED, static_cast<int>(bits & 0xFFFFFFFFu),
                  static_cast<int>(static_cast<uint64_t>(bits) >> 32));
    }

private:
    int handle_;
};

// The frame of a child panel: border, title bar with the title and a close
// box; moved and resized with the mouse inside the parent's client area.
class ChildFrame : public QWidget {
public:
    // The close button takes no focus, so clicking it does not move keyboard focus; its lambda
    // captures the handle by value rather than the widget.
    ChildFrame(int handle, QWidget *parent) : QWidget(parent), handle_(handle)
    {
        setMouseTracking(true);
        close_ = new QToolButton(this);
        close_->setText("x");
        close_->setAutoRaise(true);
        close_->setFocusPolicy(Qt::NoFocus);
        QObject::connect(close_, &QToolButton::clicked, [h = handle_] { UserClose(h); });
    }
    QToolButton *CloseButton() const { return close_; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int f = kFrameThickness;
        const int t = kTitleBarThickness;
        // The close box is a square of side t - 4 at the right end of the title bar, inset 2
        // pixels from its edges.
        close_->setGeometry(width() - f - t + 2, f + 2, t - 4, t - 4);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const int f = kFrameThickness;
        const int t = kTitleBarThickness;
        // The title bar colour follows ActivePanel, which is why FocusTo repaints the frames of
        // both the old and the new active panel.
        bool active = ActivePanel() == handle_;
        painter.fillRect(rect(), QColor(0xA0, 0xA0, 0xA0));
        painter.setPen(QColor(0x40, 0x40, 0x40));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        QRect title(f, f, width() - 2 * f, t);
        painter.fillRect(title, active ? QColor(0x30, 0x50, 0x90) : QColor(0x80, 0x80, 0x88));
        painter.setPen(Qt::white);
        Panel *p = FindPanel(handle_);
        if (p) {
            painter.drawText(title.adjusted(4, 0, -t, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             QString::fromStdString(p->title));
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (InputBlocked(handle_) || event->button() != Qt::LeftButton) {
            return;
        }
        // Focus and raising come first, so a click anywhere on the frame activates the panel even
        // when no drag follows.
        GiveFocus(handle_, 0);
        Panel *p = FindPanel(handle_);
        if (!p) {
            return;
        }
        // A press on the border of a sizable panel resizes; a press in the title band of a movable
        // panel moves; a press on the border of a panel that is not sizable moves nothing.
        edges_ = p->sizable ? EdgesAt(event->position().toPoint()) : 0;
        moving_ = !edges_ && p->movable && event->position().y() < kFrameThickness + kTitleBarThickness;
        pressGlobal_ = event->globalPosition().toPoint();
        pressGeometry_ = geometry();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton) || (!moving_ && !edges_)) {
            return;
        }
        // The new geometry is always the press geometry plus the whole offset since the press, not
        // a step from the last move, so small moves never add up to drift.
        QPoint d = event->globalPosition().toPoint() - pressGlobal_;
        QRect g = pressGeometry_;
        const int minW = 2 * kFrameThickness + 40;
        const int minH = 2 * kFrameThickness + kTitleBarThickness + 10;
        if (moving_) {
            g.translate(d);
        } else {
            // Each dragged edge stops where the frame would shrink below the minimum. Example:
            // dragging the left edge 500 pixels right on a 200-wide frame leaves left at right -
            // minW.
            if (edges_ & 1) g.setLeft(std::min(g.left() + d.x(), g.right() - minW));
            if (edges_ & 2) g.setRight(std::max(g.right() + d.x(), g.left() + minW));
            if (edges_ & 4) g.setTop(std::min(g.top() + d.y(), g.bottom() - minH));
            if (edges_ & 8) g.setBottom(std::max(g.bottom() + d.y(), g.top() + minH));
        }
        setGeometry(g);
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        bool moved = moving_, sized = edges_ != 0;
        moving_ = false;
        edges_ = 0;
        QRect g = geometry();
        const int f = kFrameThickness;
        const int t = kTitleBarThickness;
        if (sized) {
            // Frame geometry is turned back into client terms as the inverse of
            // ApplyPanelGeometry: the height loses the title bar and both borders, the width both
            // borders.
            UserResizedTo(handle_, g.height() - t - 2 * f, g.width() - 2 * f);
        }
        // A resize also reports a move, because dragging the left or top edge moves the client's
        // origin.
        if (moved || sized) {
            UserMovedTo(handle_, g.top() + t + f, g.left() + f);
        }
    }

private:
    // Returns a bitmask: 1 left, 2 right, 4 top, 8 bottom; a corner sets two bits, e.g.
    // bottom-right gives 2 | 8 = 10.
    int EdgesAt(QPoint pos) const
    {
        const int f = kFrameThickness;
        int e = 0;
        if (pos.x() < f) e |= 1;
        if (pos.x() >= width() - f) e |= 2;
        if (pos.y() < f) e |= 4;
        if (pos.y() >= height() - f) e |= 8;
        return e;
    }

    int handle_;
    QToolButton *close_ = nullptr;
    bool moving_ = false;
    int edges_ = 0;
    QPoint pressGlobal_;
    QRect pressGeometry_;
};

// Keyboard dispatch for every window of the layer: the focused control's
// callback sees the key first (a nonzero result swallows it), then the
// panel's control shortcuts, then the menu shortcuts of the panel's menu
// bar (or of its nearest ancestor's); a key nobody takes goes on to the
// focused widget.
class KeyFilter : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            if (watched->isWidgetType()) {
                // Mouse traffic only goes to NoteMouseEvent and is never consumed here.
                NoteMouseEvent(static_cast<QMouseEvent *>(event));
            }
            return false;
        default: break;
        }
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        QWidget *target = QApplication::focusWidget();
        if (!target) {
            target = QApplication::activeWindow();
        }
        if (watched != target) {
            return false;  // the same key propagating to a parent
        }
        int panel = 0, control = 0;
        // Widgets outside any panel, such as the toolkit's own dialogs, fail Locate, so their keys
        // pass on untouched; InputBlocked keeps keys from panels behind a popup.
        if (!Locate(watched, &panel, &control) || InputBlocked(panel)) {
            return false;
        }
        int code = KeyCodeFromEvent(static_cast<QKeyEvent *>(event));
        // Keys KeyCodeFromEvent cannot express (code 0) go to the widget unchanged.
        if (!code) {
            return false;
        }
        if (control && CallControl(panel, control, EVENT_KEYPRESS, code, 0) != 0) {
            return true;
        }
        // The control's callback may have discarded the panel; the key is then swallowed, since
        // there is nothing left to deliver it to.
        if (!FindPanel(panel)) {
            return true;
        }
        if (ControlShortcut(panel, code)) {
            return true;
        }
        return MenuShortcut(panel, code);
    }
};

// Whether a widget is, or lies in, a menu bar or a toolbar.
bool ServesCommands(const QWidget *widget)
{
    // The walk stops at the window boundary, so a menu bar belonging to an enclosing window does
    // not count.
    for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<const QMenuBar *>(w) || qobject_cast<const QToolBar *>(w)) {
            return true;
        }
    }
    return false;
}

void EnsureFilter()
{
    Registry &r = R();
    // Called from CreatePanel, so the filter exists once the first panel does; without a
    // QApplication there is nothing to install on.
    if (r.filter || !qApp) {
        return;
    }
    r.filter = new KeyFilter;
    qApp->installEventFilter(r.filter);
    // r.filter is the context object, so the connection ends if the filter is destroyed.
    QObject::connect(qApp, &QApplication::focusChanged, r.filter, [](QWidget *, QWidget *now) {
        int panel = 0, control = 0;
        if (ServesCommands(now)) {
            // A menu bar or toolbar holds the keyboard only while the user
            // picks a command (Escape out of a menu, Alt, F10): the panel
            // whose commands they are keeps the focus.
            return;
        }
        if (now && !now->window()->property(kPanelProperty).isValid()) {
            // A window of the toolkit's own (a file dialog, a message box, a
            // list dropped from a ring) holds the keyboard for a while: the
            // panel that opened it keeps the focus.
            return;
        }
        if (now && Locate(now, &panel, &control)) {
            FocusTo(panel, control);
        }
    });
}

void RemoveFromParent(Panel &p)
{
    if (Panel *parent = FindPanel(p.parent)) {
        auto &c = parent->children;
        c.erase(std::remove(c.begin(), c.end(), p.handle), c.end());
    }
}

int DiscardPanelTree(int handle)
{
    Registry &r = R();
    Panel *p = FindPanel(handle);
    // A panel already being discarded reports UIE_InvalidPanel, which stops a discard callback
    // from starting the same discard again.
    if (!p || p->discarding) {
        return UIE_InvalidPanel;
    }
    // The flag is set before any callback runs, so CallPanel is silent from here on and
    // CreatePanel refuses this panel as a parent.
    p->discarding = true;
    // Copied because each child's discard erases it from this vector through RemoveFromParent.
    std::vector<int> children = p->children;
    for (int child : children) {
        DiscardPanelTree(child);
    }
    // Controls learn that they go, while the panel can still be read.
    // Each control hears it once, also when its own DiscardCtrl is under way.
    std::vector<int> order = p->order;
    for (int id : order) {
        Control *c = FindControl(handle, id);
        if (c && !c->discarding) {
            c->discarding = true;
            CallControl(handle, id, EVENT_DISCARD, 0, 0);
        }
    }
    // A panel callback could have run in between, so the pointer is looked up again rather than
    // reused.
    p = FindPanel(handle);
    if (!p) {
        return 0;
    }
    DiscardMenuBarsOf(handle);
    // The panel also leaves the popup stack wherever it sits in it, not only when it is on top.
    r.popups.erase(std::remove(r.popups.begin(), r.popups.end(), handle), r.popups.end());
    if (r.activePanel == handle) {
        r.activePanel = 0;
        r.activeControl = 0;
    }
    RemoveFromParent(*p);
    for (auto &[id, c] : p->controls) {
        DestroyControlWidgets(*c);
    }
    // The widgets go once the callback that may be running in them returns.
    QWidget *outer = p->frame ? p->frame.data() : p->client.data();
    // Ownership moves to a local, so the Panel stays alive until this function returns even though
    // its map entry is already gone.
    std::unique_ptr<Panel> owned = std::move(r.panels[handle]);
    r.panels.erase(handle);
    if (outer) {
        outer->hide();
        if (owned->client && owned->client->isWindow()) {
            // Modality is cleared now because the window lingers until deleteLater runs, and a
            // hidden modal window could still block input in the meantime.
            owned->client->setWindowModality(Qt::NonModal);
        }
        outer->deleteLater();
    }
    return 0;
}

// Discards every panel as DiscardPanel does, so that each control sees its
// discard event, and then deletes the windows at once.
void Reset()
{
    Registry &r = R();
    // While resetting is set, FocusTo does nothing, so discarding a panel never moves the focus to
    // another.
    r.resetting = true;
    // QPointer turns into null for a window that is already gone, so the final delete skips it.
    std::vector<QPointer<QWidget>> windows;
    // A discard callback may load panels of its own; they go in the next round.
    for (int round = 0; round < 8 && !r.panels.empty(); ++round) {
        std::vector<int> topLevel;
        for (auto &[h, p] : r.panels) {
            if (p->parent == 0 && !p->discarding) {
                topLevel.push_back(h);
                if (p->client) {
                    windows.push_back(p->client);
                }
            }
        }
        for (int h : topLevel) {
            DiscardPanelTree(h);
        }
    }
    for (auto &[h, p] : r.panels) {
        if (p->parent == 0 && p->client) {
            windows.push_back(p->client);
        }
    }
    // Clearing the map destroys the remaining Panel objects; the windows are then deleted at once
    // rather than later, so nothing of the old state outlives the reset.
    r.panels.clear();
    for (auto &w : windows) {
        delete w.data();
    }
    ResetMenus();
    ResetMouseState();
    r.activePanel = 0;
    r.activeControl = 0;
    r.popups.clear();
    r.resetting = false;
}

// Registers Reset during static initialization; the bool exists only so the call has somewhere to
// run.
const bool registered = (engine::RegisterPanelResetHandler(&Reset), true);

}  // namespace

// ---------------------------------------------------------------------------
// Registry

Panel *FindPanel(int handle)
{
    auto &panels = R().panels;
    auto it = panels.find(handle);
    // Handle 0 and handles already discarded both give nullptr.
    return it == panels.end() ? nullptr : it->second.get();
}

// The error code is written only when a pointer is given, and only on failure.
Control *FindControl(int panel, int control, int *error)
{
    Panel *p = FindPanel(panel);
    if (!p) {
        if (error) *error = UIE_InvalidPanel;
        return nullptr;
    }
    auto it = p->controls.find(control);
    if (it == p->controls.end()) {
        if (error) *error = UIE_InvalidControl;
        return nullptr;
    }
    return it->second.get();
}

std::vector<int> PanelHandles()
{
    std::vector<int> out;
    // std::map iterates by key, so the handles come out in ascending order.
    for (auto &[h, p] : R().panels) {
        out.push_back(h);
    }
    return out;
}

void Tag(QWidget *widget, int panel, int control)
{
    widget->setProperty(kPanelProperty, panel);
    // With control 0 no control property is set, so Locate reports control 0 for a panel's own
    // widgets.
    if (control) {
        widget->setProperty(kControlProperty, control);
    }
}

bool Locate(const QObject *object, int *panel, int *control)
{
    int ctrl = 0;
    for (const QObject *o = object; o; o = o->parent()) {
        QVariant c = o->property(kControlProperty);
        // The innermost control property wins: once ctrl is set, outer ones are ignored. Example:
        // an editor inside a control's widget inside a panel's client yields the control from the
        // widget and the panel from the client.
        if (c.isValid() && ctrl == 0) {
            ctrl = c.toInt();
        }
        QVariant p = o->property(kPanelProperty);
        if (p.isValid()) {
            // A widget still tagged with a discarded panel, while it waits for deleteLater,
            // locates nothing.
            if (!FindPanel(p.toInt())) {
                return false;
            }
            *panel = p.toInt();
            *control = ctrl;
            return true;
        }
        // A window of the toolkit's own (a message box, a file dialog) is
        // parented to the panel that opened it but is no part of it: what
        // happens in it never reaches that panel.
        if (o->isWidgetType() && static_cast<const QWidget *>(o)->isWindow()) {
            return false;
        }
    }
    return false;
}

int TopLevelOf(int panel)
{
    Panel *p = FindPanel(panel);
    // Follows parent links to the root; if any link names a missing panel the result is 0.
    while (p && p->parent) {
        panel = p->parent;
        p = FindPanel(panel);
    }
    return p ? panel : 0;
}

int MenuOwnerOf(int panel)
{
    // Starts with the panel itself, so a panel with its own menu bar owns it; otherwise the
    // nearest ancestor with one does.
    for (Panel *p = FindPanel(panel); p; p = FindPanel(p->parent)) {
        if (p->menuBar) {
            return p->handle;
        }
        if (!p->parent) {
            break;
        }
    }
    return 0;
}

int CreatePanel(int parent, const std::string &title, int top, int left, int height, int width)
{
    if (!engine::Initialized()) {
        return UIE_NotInitialized;
    }
    Panel *parentPanel = nullptr;
    // All checks run before a handle is taken, so a failed call consumes no handle.
    if (parent != 0) {
        parentPanel = FindPanel(parent);
        if (!parentPanel || parentPanel->discarding) {
            return UIE_InvalidPanel;
        }
    }
    if (height < 0 || width < 0) {
        return UIE_InvalidValue;
    }
    EnsureFilter();
    Registry &r = R();
    int handle = r.nextHandle++;
    auto panel = std::make_unique<Panel>();
    Panel &p = *panel;
    p.handle = handle;
    p.parent = parent;
    p.title = title;
    p.top = top;
    p.left = left;
    p.height = height;
    p.width = width;
    if (parentPanel) {
        // A child's frame lives in the parent's client area and stays hidden until DisplayPanel;
        // the client inside is shown now, so the frame's visibility alone decides what appears.
        auto *frame = new ChildFrame(handle, parentPanel->client);
        frame->hide();
        p.frame = frame;
        p.client = new PanelClient(handle, frame);
        p.client->show();
        parentPanel->children.push_back(handle);
    } else {
        p.client = new PanelClient(handle, nullptr);
        p.client->setWindowTitle(QString::fromStdString(title));
        // A window's own area never takes the focus from a click on what it
        // holds: a click on its menu bar or toolbar must leave the focus
        // with the child window whose commands are wanted. A click on the
        // bare background still activates the panel (mousePressEvent).
        p.client->setFocusPolicy(Qt::NoFocus);
    }
    Tag(p.client, handle, 0);
    QPalette pal = p.client->palette();
    pal.setColor(QPalette::Window, QColor::fromRgb(ToRgb(p.backColor)));
    p.client->setPalette(pal);
    // The panel goes into the registry before geometry is applied, because the resize and move
    // handlers triggered by setGeometry look it up by handle.
    r.panels[handle] = std::move(panel);
    ApplyPanelGeometry(p);
    return handle;
}

// top, left, height and width describe the client area, in the parent client's coordinates for a
// child. The frame is larger by f on each side and by t more above; with f = 3 and t = 20, a
// client at left 10, top 50, 200 by 100 gets a frame at (7, 27), 206 by 126.
void ApplyPanelGeometry(Panel &p)
{
    const int f = kFrameThickness;
    const int t = kTitleBarThickness;
    if (!p.client) {
        return;
    }
    if (p.frame) {
        QSignalBlocker block(p.frame);
        p.frame->setGeometry(p.left - f, p.top - t - f, p.width + 2 * f, p.height + t + 2 * f);
        p.client->setGeometry(f, t + f, p.width, p.height);
        p.frame->update();
    } else {
        p.client->setGeometry(p.left, p.top, p.width, p.height);
        // Placement of a window is retried from PanelClient::event until the window manager has
        // framed it.
        p.placing = true;
        KeepFrameOnScreen(p);
    }
    RelayoutMenuBar(p);
}

// The program places a top-level window by its client area, as it does
// every panel; the window manager's frame (title bar, border) goes around
// it. Where that would put the title bar above the top of the screen's
// free area, where it could no longer be reached to drag the window, the
// window moves down just enough. The frame is known once the window
// manager has framed the window, so the check waits for it.
void KeepFrameOnScreen(Panel &p)
{
    // Zoomed and hidden windows are left where the toolkit puts them.
    QWidget *w = p.client;
    if (!w || !w->isWindow() || !w->isVisible() || p.zoom != VAL_NO_ZOOM) {
        return;
    }
    const QRect client = w->geometry();
    const QRect frame = w->frameGeometry();
    // placing stays set, so a later Show, Move, Paint or activation tries again.
    if (frame == client) {
        return;  // not framed (yet)
    }
    // One check after framing is enough, so placing is cleared even if no screen is found.
    p.placing = false;
    const QScreen *screen = w->screen();
    if (!screen) {
        return;
    }
    const QRect free = screen->availableGeometry();
    // Example: a free area starting at y 0 with the frame's top at -15 gives dy = 15, and the
    // window moves down 15 pixels; a frame already inside gives dy <= 0 and no move.
    const int dy = free.top() - frame.top();
    if (dy > 0) {
        w->setGeometry(client.translated(0, dy));
    }
}

int MenuBarHeight(const Panel &p)
{
    QWidget *bar = p.menuBar ? MenuBarWidget(p.menuBar) : nullptr;
    return bar ? bar->height() : 0;
}

void RelayoutMenuBar(Panel &p)
{
    QWidget *bar = p.menuBar ? MenuBarWidget(p.menuBar) : nullptr;
    if (bar && p.client) {
        // The bar sits at the client's top edge at full width and its preferred height, raised so
        // that controls under it do not cover it.
        bar->setGeometry(0, 0, p.client->width(), bar->sizeHint().height());
        bar->raise();
    }
}

// ---------------------------------------------------------------------------
// Focus and input

int ActivePanel() { return R().activePanel; }

bool InputBlocked(int panel)
{
    Registry &r = R();
    if (r.popups.empty()) {
        return false;
    }
    // Panels are compared by their top-level window, so the popup's own child panels still take
    // input. Only the innermost popup counts; an unknown panel gets top-level 0 and is blocked.
    int top = TopLevelOf(panel);
    return top != TopLevelOf(r.popups.back());
}

// Updates only the layer's record and sends EVENT_GOT_FOCUS; the toolkit's focus is moved by
// GiveFocus. The main callback hears first, then the panel's; either may discard the panel or move
// the focus, so each is checked for afterwards.
void FocusTo(int panel, int control)
{
    Registry &r = R();
    Panel *target = FindPanel(panel);
    if (r.resetting || !target || target->discarding) {
        return;  // a panel that is going takes no focus
    }
    bool panelChanged = panel != r.activePanel;
    if (panelChanged) {
        int old = r.activePanel;
        r.activePanel = panel;
        // On a panel change the control is reset to 0, so the same control id on the new panel
        // still gets its own EVENT_GOT_FOCUS below.
        r.activeControl = 0;
        for (int h : {old, panel}) {
            if (Panel *p = FindPanel(h); p && p->frame) {
                p->frame->update();
            }
        }
        engine::CallMainCallback(panel, 0, EVENT_GOT_FOCUS, 0, 0);
        if (!FindPanel(panel)) {
            return;
        }
        CallPanel(panel, EVENT_GOT_FOCUS, 0, 0);
        if (r.activePanel != panel) {
            return;  // a callback moved the focus on
        }
    }
    if (control == 0) {
        r.activeControl = 0;
        return;
    }
    // Focusing the already active control sends nothing a second time.
    if (control == r.activeControl || !FindControl(panel, control)) {
        return;
    }
    r.activeControl = control;
    if (Panel *p = FindPanel(panel)) {
        // Remembered so WindowFocusControl can restore it the next time the window is activated.
        p->focusControl = control;
    }
    engine::CallMainCallback(panel, control, EVENT_GOT_FOCUS, 0, 0);
    if (FindControl(panel, control)) {
        CallControl(panel, control, EVENT_GOT_FOCUS, 0, 0);
    }
}

bool TakesKeys(const Panel &p, int control)
{
    auto it = p.controls.find(control);
    if (it == p.controls.end() || !it->second->widget) {
        return false;
    }
    const QWidget *w = it->second->widget;
    // isVisibleTo the client means the control would show whenever the panel does, even while the
    // window is hidden.
    return w->isVisibleTo(p.client) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// The control of a top-level panel that takes the keys when the panel gets
// the focus: the one active last, or else the first (in the order of the
// resource) that takes the focus; 0 when there is none.
int WindowFocusControl(const Panel &p)
{
    if (p.focusControl && TakesKeys(p, p.focusControl)) {
        return p.focusControl;
    }
    // The fallback walks p.controls, ordered by ascending id.
    for (const auto &[id, control] : p.controls) {
        if (TakesKeys(p, id)) {
            return id;
        }
    }
    return 0;
}

void GiveFocus(int panel, int control)
{
    Panel *p = FindPanel(panel);
    if (!p || !p->client) {
        return;
    }
    QWidget *window = p->client->window();
    if (p->frame) {
        p->frame->raise();
    }
    QWidget *target = p->client;
    // Child panels' clients take click focus themselves; only a window's client hands the keys to
    // a control.
    if (!control && p->client->isWindow()) {
        // A window's own area takes no keys: its active control does, as
        // the first one that takes the focus does when none was active.
        control = WindowFocusControl(*p);
    }
    if (control) {
        if (Control *c = FindControl(panel, control); c && c->widget) {
            target = c->widget;
        }
    }
    // The target first, so that activating the window focuses it and no
    // other widget on the way.
    if (target->isVisible()) {
        target->setFocus(Qt::MouseFocusReason);
    }
    if (window->isVisible()) {
        window->raise();
        // Activation is requested from the window system and also set in the toolkit, so the
        // toolkit's active window changes even if the window system is slow to act on the request.
        if (QApplication::activeWindow() != window) {
            window->activateWindow();
            QApplication::setActiveWindow(window);
        }
    }
    // Whether or not the toolkit moved its focus (hidden windows, focus
    // policies), the layer's focus follows.
    FocusTo(panel, control);
}

// Returns 0 when no callback ran; KeyFilter reads 0 as "not swallowed".
int CallControl(int panel, int control, int event, int eventData1, int eventData2)
{
    Control *c = FindControl(panel, control);
    if (!c || !c->callback) {
        return 0;
    }
    // Once a control or its panel is going, it hears of nothing but that.
    if (event != EVENT_DISCARD && (c->discarding || FindPanel(panel)->discarding)) {
        return 0;
    }
    // Callback and data are copied first, because the callback may discard the control and free
    // the Control that c points to.
    CtrlCallbackPtr cb = c->callback;
    void *data = c->callbackData;
    return cb(panel, control, event, data, eventData1, eventData2);
}

int CallPanel(int panel, int event, int eventData1, int eventData2)
{
    Panel *p = FindPanel(panel);
    // A panel being discarded hears nothing at all, not even its own discard; only its controls
    // receive EVENT_DISCARD.
    if (!p || !p->callback || p->discarding) {
        return 0;
    }
    PanelCallbackPtr cb = p->callback;
    void *data = p->callbackData;
    return cb(panel, event, data, eventData1, eventData2);
}

void UserClose(int panel)
{
    Panel *p = FindPanel(panel);
    // A window behind a popup ignores its close box.
    if (!p || InputBlocked(panel)) {
        return;
    }
    // Read before the callback, which may change the attribute or discard the control; FindControl
    // afterwards catches a control that is gone.
    int closeControl = p->closeControl;
    CallPanel(panel, EVENT_CLOSE, 0, 0);
    if (closeControl && FindControl(panel, closeControl)) {
        PressButton(panel, closeControl);
    }
}

void UserMovedTo(int panel, int top, int left)
{
    Panel *p = FindPanel(panel);
    // Unchanged values send nothing, which keeps geometry the program set itself from echoing back
    // as a user move.
    if (!p || (p->top == top && p->left == left)) {
        return;
    }
    p->top = top;
    p->left = left;
    CallPanel(panel, EVENT_PANEL_MOVE, 0, 0);
}

void UserResizedTo(int panel, int height, int width)
{
    Panel *p = FindPanel(panel);
    if (!p || (p->height == height && p->width == width)) {
        return;
    }
    p->height = height;
    p->width = width;
    // A child's client is resized to match inside its frame; a window has already been resized by
    // the user.
    if (p->frame) {
        ApplyPanelGeometry(*p);
    }
    RelayoutMenuBar(*p);
    CallPanel(panel, EVENT_PANEL_SIZE, 0, 0);
}

// ---------------------------------------------------------------------------
// Keys

int KeyCodeFromEvent(const QKeyEvent *event)
{
    // Builds a code from modifier bits plus a key value: Shift, Ctrl and Alt map to the shift,
    // menu-key and underline modifier bits. Keys with no mapping return 0, which KeyFilter passes
    // on to the widget.
    int key = event->key();
    Qt::KeyboardModifiers m = event->modifiers();
    int mods = 0;
    if (m & Qt::ShiftModifier) mods |= VAL_SHIFT_MODIFIER;
    if (m & Qt::ControlModifier) mods |= VAL_MENUKEY_MODIFIER;
    if (m & Qt::AltModifier) mods |= VAL_UNDERLINE_MODIFIER;
    switch (key) {
    case Qt::Key_Up: return mods | VAL_UP_ARROW_VKEY;
    case Qt::Key_Down: return mods | VAL_DOWN_ARROW_VKEY;
    case Qt::Key_Left: return mods | VAL_LEFT_ARROW_VKEY;
    case Qt::Key_Right: return mods | VAL_RIGHT_ARROW_VKEY;
    case Qt::Key_PageUp: return mods | VAL_PAGE_UP_VKEY;
    case Qt::Key_PageDown: return mods | VAL_PAGE_DOWN_VKEY;
    case Qt::Key_Home: return mods | VAL_HOME_VKEY;
    case Qt::Key_End: return mods | VAL_END_VKEY;
    case Qt::Key_Tab: return mods | VAL_TAB_VKEY;
    // Backtab always carries the shift bit, whatever the reported modifiers.
    case Qt::Key_Backtab: return mods | VAL_SHIFT_MODIFIER | VAL_TAB_VKEY;
    case Qt::Key_Return:
    case Qt::Key_Enter: return mods | VAL_ENTER_VKEY;
    case Qt::Key_Escape: return mods | VAL_ESC_VKEY;
    case Qt::Key_Backspace: return mods | VAL_BACKSPACE_VKEY;
    case Qt::Key_Insert: return mods | VAL_INSERT_VKEY;
    case Qt::Key_Delete: return mods | VAL_FWD_DELETE_VKEY;
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        // F1 gives 0x1000, F5 0x1400 and F12 0x1B00, with any modifier bits added.
        return mods | (0x1000 + 0x100 * (key - Qt::Key_F1));
    }
    bool command = (mods & (VAL_MENUKEY_MODIFIER | VAL_UNDERLINE_MODIFIER)) != 0;
    // With Ctrl or Alt, letters and digits keep the toolkit's key value (uppercase for letters)
    // plus every modifier bit, Shift included.
    if (command && ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))) {
        return mods | key;
    }
    QString text = event->text();
    if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() < 0x7F) {
        // A plain printable key returns its character without modifier bits, so Shift+a gives 'A',
        // not the shift bit plus 'a'.
        return text[0].unicode();
    }
    return 0;
}

// Inverse of KeyCodeFromEvent, building synthetic key events. The 0xFF00 bits pick a virtual key
// and the ASCII mask the character; a virtual key takes precedence over the character.
std::unique_ptr<QKeyEvent> KeyEventFromCode(int keyCode, bool press)
{
    Qt::KeyboardModifiers m;
    if (keyCode & VAL_SHIFT_MODIFIER) m |= Qt::ShiftModifier;
    if (keyCode & VAL_MENUKEY_MODIFIER) m |= Qt::ControlModifier;
    if (keyCode & VAL_UNDERLINE_MODIFIER) m |= Qt::AltModifier;
    int vkey = keyCode & 0xFF00;
    int ascii = keyCode & VAL_ASCII_KEY_MASK;
    int key = 0;
    QString text;
    static const std::pair<int, int> vkeys[] = {
        {VAL_UP_ARROW_VKEY, Qt::Key_Up},     {VAL_DOWN_ARROW_VKEY, Qt::Key_Down},
        {VAL_LEFT_ARROW_VKEY, Qt::Key_Left}, {VAL_RIGHT_ARROW_VKEY, Qt::Key_Right},
        {VAL_PAGE_UP_VKEY, Qt::Key_PageUp},  {VAL_PAGE_DOWN_VKEY, Qt::Key_PageDown},
        {VAL_HOME_VKEY, Qt::Key_Home},       {VAL_END_VKEY, Qt::Key_End},
        {VAL_TAB_VKEY, Qt::Key_Tab},         {VAL_ENTER_VKEY, Qt::Key_Return},
        {VAL_ESC_VKEY, Qt::Key_Escape},      {VAL_BACKSPACE_VKEY, Qt::Key_Backspace},
        {VAL_INSERT_VKEY, Qt::Key_Insert},   {VAL_FWD_DELETE_VKEY, Qt::Key_Delete}};
    for (const auto &[code, qt] : vkeys) {
        if (vkey == code) {
            key = qt;
        }
    }
    // 0x1000 through 0x1B00 map back to F1 through F12, e.g. 0x1400 to F5.
    if (vkey >= 0x1000 && vkey <= 0x1B00) {
        key = Qt::Key_F1 + (vkey - 0x1000) / 0x100;
    }
    if (key == Qt::Key_Tab && (m & Qt::ShiftModifier)) {
        key = Qt::Key_Backtab;
    }
    if (key == Qt::Key_Return) {
        text = "\r";
    } else if (key == Qt::Key_Escape) {
        text = QString(QChar(0x1B));
    } else if (key == Qt::Key_Tab) {
        text = "\t";
    }
    // Letters use the toolkit's uppercase key value. Without Ctrl or Alt the character is also the
    // event's text, and an uppercase character adds Shift: 'a' gives Key_A with text "a", 'A'
    // gives Key_A, text "A" and Shift.
    if (!key && ascii) {
        QChar ch(ascii);
        key = ch.toUpper().unicode();
        if (!(m & (Qt::ControlModifier | Qt::AltModifier))) {
            text = QString(ch);
            if (ch.isUpper()) {
                m |= Qt::ShiftModifier;
            }
        }
    }
    return std::make_unique<QKeyEvent>(press ? QEvent::KeyPress : QEvent::KeyRelease, key, m, text);
}

}  // namespace engine::ui

// ---------------------------------------------------------------------------
// Public panel operations

using namespace engine::ui;

int NewPanel(int parentPanel, const char *title, int top, int left, int height, int width)
{
    // A null title becomes an empty one.
    return CreatePanel(parentPanel, title ? title : "", top, left, height, width);
}

int DisplayPanel(int panel)
{
    Panel *p = FindPanel(panel);
    if (!p) {
        return UIE_InvalidPanel;
    }
    p->visible = true;
    if (p->frame) {
        p->frame->show();
        p->frame->raise();
    } else if (p->client) {
        // placing lets KeepFrameOnScreen run once the window manager has framed the window; a
        // window that is shown zoomed is skipped there.
        p->placing = true;
        switch (p->zoom) {
        case VAL_MAXIMIZE: p->client->showMaximized(); break;
        case VAL_MINIMIZE: p->client->showMinimized(); break;
        default: p->client->show(); break;
        }
        p->client->raise();
    }
    return 0;
}

int HidePanel(int panel)
{
    Panel *p = FindPanel(panel);
    if (!p) {
        return UIE_InvalidPanel;
    }
    p->visible = false;
    if (QWidget *outer = p->frame ? p->frame.data() : p->client.data()) {
        outer->hide();
    }
    auto &popups = R().popups;
    // Hiding a popup takes it off the stack wherever it sits and lets its window stop blocking
    // others.
    if (std::find(popups.begin(), popups.end(), panel) != popups.end()) {
        popups.erase(std::remove(popups.begin(), popups.end(), panel), popups.end());
        if (p->client && p->client->isWindow()) {
            p->client->setWindowModality(Qt::NonModal);
        }
    }
    return 0;
}

int DiscardPanel(int panel)
{
    return DiscardPanelTree(panel);
}

int SetActivePanel(int panel)
{
    Panel *p = FindPanel(panel);
    if (!p) {
        return UIE_InvalidPanel;
    }
    // Moves both the toolkit's focus and the layer's focus to the panel's remembered or first
    // control that takes keys.
    GiveFocus(panel, 0);
    return 0;
}

int GetActivePanel(void)
{
    return R().activePanel;
}

int InstallPopup(int panel)
{
    Panel *p = FindPanel(panel);
    if (!p) {
        return UIE_InvalidPanel;
    }
    auto &popups = R().popups;
    // A panel already on the stack cannot be installed twice.
    if (std::find(popups.begin(), popups.end(), panel) != popups.end()) {
        return UIE_InvalidPanel;
    }
    // Non-blocking: the popup shows and the call returns; until it is
    // removed, no other panel takes input.
    if (p->client && p->client->isWindow()) {
        bool wasVisible = p->client->isVisible();
        // Hidden first because the toolkit applies a change of window modality only the next time
        // the window is shown.
        if (wasVisible) {
            p->client->hide();
        }
        p->client->setWindowModality(Qt::ApplicationModal);
    }
    popups.push_back(panel);
    DisplayPanel(panel);
    SetActivePanel(panel);
    // In test mode a queued modal action runs now, since the popup would otherwise wait for the
    // user.
    if (engine::TestMode()) {
        engine::RunPendingModalAction();
    }
    return 0;
}

int RemovePopup(int removeAll)
{
    auto &popups = R().popups;
    if (popups.empty()) {
        return UIE_NoPopup;
    }
    // With removeAll 0 only the innermost popup goes; otherwise popups are hidden from the top
    // down until the stack is empty.
    do {
        int panel = popups.back();
        HidePanel(panel);  // also takes it off the stack
    } while (removeAll && !popups.empty());
    return 0;
}

int SetPanelPos(int panel, int top, int left)
{
    Panel *p = FindPanel(panel);
    if (!p) {
        return UIE_InvalidPanel;
    }
    // Positions are not checked; negative values are stored and applied as they are.
    p->top = top;
    p->left = left;
    ApplyPanelGeometry(*p);
    return 0;
}

int SetPanelSize(int panel, int height, int width)
{
    Panel *p = FindPanel(panel);
    if (!p) {
        return UIE_InvalidPanel;
    }
    if (height < 0 || width < 0) {
        return UIE_InvalidValue;
    }
    p->height = height;
    p->width = width;
    ApplyPanelGeometry(*p);
    return 0;
}

int InstallPanelCallback(int panel, PanelCallbackPtr callback, void *callbackData)
{
    Panel *p = FindPanel(panel);
    if (!p) {
        return UIE_InvalidPanel;
    }
    // A null callback leaves the panel silent, since CallPanel returns 0 without calling.
    p->callback = callback;
    p->callbackData = callbackData;
    return 0;
}

int GetPanelMenuBar(int panel)
{
    Panel *p = FindPanel(panel);
    if (!p) {
        return UIE_InvalidPanel;
    }
    return p->menuBar;
}

namespace {

void SetZoom(Panel &p, int zoom)
{
    // The normal geometry is saved on the first zoom only, so going from minimized to maximized
    // keeps the original one to restore.
    if (p.zoom == VAL_NO_ZOOM && zoom != VAL_NO_ZOOM) {
        p.normal = QRect(p.left, p.top, p.width, p.height);
    }
    if (zoom == VAL_NO_ZOOM && p.zoom != VAL_NO_ZOOM) {
        p.left = p.normal.x();
        p.top = p.normal.y();
        p.width = p.normal.width();
        p.height = p.normal.height();
    }
    p.zoom = zoom;
    if (p.frame) {
        Panel *parent = FindPanel(p.parent);
        if (zoom == VAL_MAXIMIZE && parent) {
            p.left = kFrameThickness;
            p.top = kTitleBarThickness + kFrameThickness;
            // A maximized child fills its parent's client: left f and top t + f put the frame at
            // (0, 0), and adding the borders and title bar back gives exactly the parent's width
            // and height.
            p.width = std::max(0, parent->width - 2 * kFrameThickness);
            p.height = std::max(0, parent->height - kTitleBarThickness - 2 * kFrameThickness);
        }
        ApplyPanelGeometry(p);
        if (p.frame) {
            // A minimized child just hides its frame; a hidden panel stays hidden whatever the
            // zoom.
            p.frame->setVisible(p.visible && zoom != VAL_MINIMIZE);
        }
        return;
    }
    if (!p.client) {
        return;
    }
    // A hidden window only records the zoom here; DisplayPanel shows it maximized or minimized
    // later.
    if (zoom == VAL_NO_ZOOM) {
        if (p.client->isVisible()) {
            p.client->showNormal();
        }
        ApplyPanelGeometry(p);
    } else if (p.client->isVisible()) {
        if (zoom == VAL_MAXIMIZE) {
            p.client->showMaximized();
        } else {
            p.client->showMinimized();
        }
    }
}

int SetPanelNumber(Panel &p, int attribute, int value)
{
    // Every change goes through ApplyPanelGeometry or the widget at once. Unknown positive
    // attributes are stored in otherAttrs and read back by GetPanelNumber, so they round-trip with
    // no other effect.
    switch (attribute) {
    case ATTR_TOP: p.top = value; ApplyPanelGeometry(p); return 0;
    case ATTR_LEFT: p.left = value; ApplyPanelGeometry(p); return 0;
    case ATTR_WIDTH:
        if (value < 0) return UIE_InvalidValue;
        p.width = value;
        ApplyPanelGeometry(p);
        return 0;
    case ATTR_HEIGHT:
        if (value < 0) return UIE_InvalidValue;
        p.height = value;
        ApplyPanelGeometry(p);
        return 0;
    case ATTR_VISIBLE: return value ? DisplayPanel(p.handle) : HidePanel(p.handle);
    case ATTR_WINDOW_ZOOM:
        if (value != VAL_NO_ZOOM && value != VAL_MINIMIZE && value != VAL_MAXIMIZE) {
            return UIE_InvalidValue;
        }
        SetZoom(p, value);
        return 0;
    case ATTR_HSCROLL_OFFSET:
        if (value < 0) return UIE_InvalidValue;
        p.hscroll = value;
        return 0;
    case ATTR_VSCROLL_OFFSET:
        if (value < 0) return UIE_InvalidValue;
        p.vscroll = value;
        return 0;
    case ATTR_BACKCOLOR:
        // Colours are 0xRRGGBB values, so anything outside 0 to 0xFFFFFF is refused.
        if (value < 0 || value > 0xFFFFFF) return UIE_InvalidValue;
        p.backColor = value;
        if (p.client) {
            QPalette pal = p.client->palette();
            pal.setColor(QPalette::Window, QColor::fromRgb(ToRgb(value)));
            p.client->setPalette(pal);
        }
        return 0;
    case ATTR_SIZABLE: p.sizable = value != 0; return 0;
    case ATTR_MOVABLE: p.movable = value != 0; return 0;
    case ATTR_ACTIVATE_WHEN_CLICKED_ON: p.activateWhenClicked = value != 0; return 0;
    case ATTR_CLOSE_CTRL:
        // 0 clears the close control; any other value must name an existing control of this panel.
        if (value != 0 && !FindControl(p.handle, value)) return UIE_InvalidControl;
        p.closeControl = value;
        return 0;
    case ATTR_TITLE:
    case ATTR_MENU_HEIGHT:
    case ATTR_FRAME_THICKNESS:
    case ATTR_TITLEBAR_THICKNESS:
    case ATTR_PANEL_PARENT:
    case ATTR_PANEL_MARGIN:
    case ATTR_CALLBACK_NAME:
        return UIE_InvalidAttribute;  // read only, or not a number
    default:
        if (attribute <= 0) return UIE_InvalidAttribute;
        p.otherAttrs[attribute] = value;
        return 0;
    }
}

int GetPanelNumber(const Panel &p, int attribute, int *value)
{
    switch (attribute) {
    case ATTR_TOP: *value = p.top; return 0;
    case ATTR_LEFT: *value = p.left; return 0;
    case ATTR_WIDTH: *value = p.width; return 0;
    case ATTR_HEIGHT: *value = p.height; return 0;
    case ATTR_VISIBLE: *value = p.visible ? 1 : 0; return 0;
    case ATTR_WINDOW_ZOOM: *value = p.zoom; return 0;
    case ATTR_MENU_HEIGHT: *value = MenuBarHeight(p); return 0;
    case ATTR_FRAME_THICKNESS: *value = kFrameThickness; return 0;
    case ATTR_TITLEBAR_THICKNESS: *value = kTitleBarThickness; return 0;
    case ATTR_PANEL_MARGIN: *value = kPanelMargin; return 0;
    case ATTR_HSCROLL_OFFSET: *value = p.hscroll; return 0;
    case ATTR_VSCROLL_OFFSET: *value = p.vscroll; return 0;
    case ATTR_PANEL_PARENT: *value = p.parent; return 0;
    case ATTR_BACKCOLOR: *value = p.backColor; return 0;
    case ATTR_SIZABLE: *value = p.sizable; return 0;
    case ATTR_MOVABLE: *value = p.movable; return 0;
    case ATTR_ACTIVATE_WHEN_CLICKED_ON: *value = p.activateWhenClicked; return 0;
    case ATTR_CLOSE_CTRL: *value = p.closeControl; return 0;
    case ATTR_TITLE:
    case ATTR_CALLBACK_NAME:
        return UIE_InvalidAttribute;
    default: {
        // Unknown positive attributes never set read back as 0.
        if (attribute <= 0) return UIE_InvalidAttribute;
        auto it = p.otherAttrs.find(attribute);
        *value = it == p.otherAttrs.end() ? 0 : it->second;
        return 0;
    }
    }
}

void CopyOut(const std::string &text, char *out)
{
    // Callers pass 256-byte buffers.
    size_t n = std::min<size_t>(text.size(), 255);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

int SetPanelAttribute(int panel, int attribute, int value)
{
    Panel *p = FindPanel(panel);
    if (!p) {
        return UIE_InvalidPanel;
    }
    return SetPanelNumber(*p, attribute, value);
}

int SetPanelAttribute(int panel, int attribute, double value)
{
    Panel *p = FindPanel(panel);
    if (!p) {
        return UIE_InvalidPanel;
    }
    // The negated range test also rejects NaN, for which every comparison is false; in-range
    // values truncate toward zero, so 2.9 becomes 2.
    if (!(value >= -2147483648.0 && value <= 2147483647.0)) {
        return UIE_InvalidValue;
    }
    return SetPanelNumber(*p, attribute, static_cast<int>(value));
}

int SetPanelAttribute(int panel, int attribute, const char *value)
{
    Panel *p = FindPanel(panel);
    if (!p) {
        return UIE_InvalidPanel;
    }
    if (attribute != ATTR_TITLE) {
        return UIE_InvalidAttribute;
    }
    if (!value) {
        return UIE_InvalidArgument;
    }
    p->title = value;
    // A child's title is drawn by its frame, so a repaint shows it; a window's title belongs to
    // the window system.
    if (p->frame) {
        p->frame->update();
    } else if (p->client) {
        p->client->setWindowTitle(QString::fromStdString(p->title));
    }
    return 0;
}

int GetPanelAttribute(int panel, int attribute, int *value)
{
    Panel *p = FindPanel(panel);
    if (!p) {
        return UIE_InvalidPanel;
    }
    if (!value) {
        return UIE_InvalidArgument;
    }
    return GetPanelNumber(*p, attribute, value);
}

int GetPanelAttribute(int panel, int attribute, double *value)
{
    int v = 0;
    // A null pointer is passed on as null, so the int overload returns UIE_InvalidArgument before
    // anything is written.
    int err = GetPanelAttribute(panel, attribute, value ? &v : nullptr);
    if (err == 0) {
        *value = v;
    }
    return err;
}

int GetPanelAttribute(int panel, int attribute, char *value)
{
    Panel *p = FindPanel(panel);
    if (!p) {
        return UIE_InvalidPanel;
    }
    if (!value) {
        return UIE_InvalidArgument;
    }
    if (attribute == ATTR_TITLE) {
        CopyOut(p->title, value);
        return 0;
    }
    if (attribute == ATTR_CALLBACK_NAME) {
        CopyOut(p->callbackName, value);
        return 0;
    }
    return UIE_InvalidAttribute;
}

int EnableDragAndDrop(int panel)
{
    Panel *p = FindPanel(panel);
    if (!p) {
        return UIE_InvalidPanel;
    }
    // The PanelClient drag handlers check this flag; acceptDrops lets drag events reach them at
    // all.
    p->dragAndDrop = true;
    if (p->client) {
        p->client->setAcceptDrops(true);
    }
    return 0;
}

char **DroppedFileList(int eventData1, int eventData2)
{
    // The casts through uint32_t keep a negative half from sign-extending: eventData1 = -1 fills
    // only the low 32 bits.
    uint64_t bits = (static_cast<uint64_t>(static_cast<uint32_t>(eventData2)) << 32) |
                    static_cast<uint32_t>(eventData1);
    return reinterpret_cast<char **>(static_cast<uintptr_t>(bits));
}

int DisableDragAndDrop(int panel)
{
    Panel *p = FindPanel(panel);
    if (!p) {
        return UIE_InvalidPanel;
    }
    p->dragAndDrop = false;
    if (p->client) {
        p->client->setAcceptDrops(false);
    }
    return 0;
}

namespace engine::ui {

QToolButton *ChildCloseButton(int panel)
{
    Panel *p = FindPanel(panel);
    if (!p || !p->frame) {
        return nullptr;
    }
    // The static_cast holds because CreatePanel only ever creates a ChildFrame as a panel's frame;
    // top-level panels have no frame and get nullptr.
    return static_cast<ChildFrame *>(p->frame.data())->CloseButton();
}

// A reference to the live stack, which InstallPopup, HidePanel and discards change as they run.
const std::vector<int> &PopupStack() { return R().popups; }

}  // namespace engine::ui
