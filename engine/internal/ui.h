// Internal to the engine layer: the user-interface half's records of panels,
// controls and menu bars, and the helpers its files share.
#pragma once

#include "../userint.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QKeyEvent;
class QMouseEvent;
class QLabel;
class QTimer;

namespace uir {
struct ControlDef;
struct MenuBarDef;
}

namespace engine::ui {

// A text as the user sees it on a button, label or menu item: the key
// letter marker of the program's texts ("__Quit") in Qt's form ("&Quit"),
// a plain "&" kept as it is.
QString DisplayText(const std::string &text);

// Fixed metrics of the layer's panels (pixels).
constexpr int kFrameThickness = 4;
constexpr int kTitleBarThickness = 22;
constexpr int kPanelMargin = 4;

struct ListItem {
    std::string label;
    double value = 0;
};

struct GraphState;  // uigraph.cpp
struct DeferredDraw;  // uicanvas.cpp

// Size changes of a canvas picture not yet applied to it: nested areas
// from the top-left corner, each adding to the one before it the area it
// covers, shown in its colour (-1: what `picture` shows).
struct PictureArea {
    int width = 0, height = 0;
    int color = 0;
};

struct Control {
    int panel = 0;
    int id = 0;
    int kind = 0;
    bool discarding = false;   // its discard event has been sent
    QPointer<QWidget> widget;  // none for timers
    QPointer<QLabel> label;    // caption beside the control (kinds that show one)
    std::string labelText;
    CtrlCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
    std::string callbackName;
    int top = 0, left = 0, width = 0, height = 0;
    bool visible = true;
    bool dimmed = false;
    int labelTop = 0, labelLeft = 0;
    bool labelVisible = true;

    // numeric kinds, check boxes, rings (value of the selected item)
    double value = 0;
    double minimum = 0, maximum = 0, increment = 1;
    int dataType = VAL_INTEGER;
    int precision = 0;
    // string kinds
    std::string text;
    int maxLength = 0;
    // rings and radio groups
    std::vector<ListItem> items;
    int index = -1;
    // buttons
    int shortcut = 0;
    // timers
    double interval = 1.0;
    bool enabled = true;
    QPointer<QTimer> timer;
    bool inTick = false;
    bool tickPending = false;
    // canvases: the picture is made when first drawn or shown; a draw over
    // all of it may be left to the paint (see uicanvas.cpp)
    QImage picture;
    std::vector<PictureArea> pictureAreas;
    std::shared_ptr<DeferredDraw> deferred;
    bool pictureUsed = true;  // read or drawn on in part since the last draw over all of it
    int penColor = VAL_BLACK;
    int penWidth = 1;
    int penFillColor = VAL_WHITE;
    int backColor = VAL_WHITE;
    // text boxes
    std::vector<std::string> lines;
    // graphs
    std::shared_ptr<GraphState> graph;
    // attributes with no effect of their own, kept for reading back
    std::map<int, double> otherAttrs;
};

struct Panel {
    int handle = 0;
    int parent = 0;
    bool discarding = false;
    QPointer<QWidget> client;  // the client area (the window itself at top level)
    QPointer<QWidget> frame;   // child panels: the frame with the title bar
    std::string title;
    PanelCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
    std::string callbackName;
    int top = 0, left = 0, width = 0, height = 0;
    bool visible = false;
    int zoom = VAL_NO_ZOOM;
    QRect normal;  // geometry to return to from a zoom
    std::map<int, std::unique_ptr<Control>> controls;
    std::vector<int> order;  // control ids in creation order
    int nextControlId = 1;
    int menuBar = 0;
    std::vector<int> children;
    std::map<int, int> otherAttrs;
    int hscroll = 0, vscroll = 0;
    bool dragAndDrop = false;
    int closeControl = 0;
    int backColor = 0xE0E0E0;
    bool sizable = true, movable = true;
    int focusControl = 0;
    int activateWhenClicked = 1;
    // A top-level window that the program placed, whose frame has not yet
    // been checked against the screen (see KeepFrameOnScreen).
    bool placing = false;
};

// ----- registry (uicore.cpp) -------------------------------------------
Panel *FindPanel(int handle);
// The control, or nullptr with *error set to UIE_InvalidPanel or UIE_InvalidControl.
Control *FindControl(int panel, int control, int *error = nullptr);
std::vector<int> PanelHandles();
// Creates a panel (not shown). Returns its handle or a negative error.
int CreatePanel(int parent, const std::string &title, int top, int left, int height, int width);
// The panel's top-level ancestor (itself at top level).
int TopLevelOf(int panel);
// The panel that owns the menu bar used by `panel`'s keys: itself or the
// nearest ancestor with a menu bar; 0 when none has one.
int MenuOwnerOf(int panel);
// The panel and control a widget belongs to (walking up its parents).
bool Locate(const QObject *object, int *panel, int *control);
void Tag(QWidget *widget, int panel, int control);

// A modal popup keeps input away from `panel`.
bool InputBlocked(int panel);
// Whether a control of the panel can hold the keyboard now (shown, not
// dimmed, taking the focus).
bool TakesKeys(const Panel &p, int control);
// Focus follows: GOT_FOCUS to the main callback, then to the panel's or
// control's own callback, each only when the focus really moved there.
void FocusTo(int panel, int control);
int ActivePanel();
// Gives the keyboard focus to a control (or to the panel when control is 0)
// the way a click would, activating the window first.
void GiveFocus(int panel, int control);

// Callback dispatch. Each returns the callback's result (0 when none).
int CallControl(int panel, int control, int event, int eventData1, int eventData2);
int CallPanel(int panel, int event, int eventData1, int eventData2);

// User actions on panels (from widgets and test hooks).
void UserClose(int panel);
void UserMovedTo(int panel, int top, int left);
void UserResizedTo(int panel, int height, int width);
void ApplyPanelGeometry(Panel &p);
void RelayoutMenuBar(Panel &p);
void KeepFrameOnScreen(Panel &p);
const std::vector<int> &PopupStack();
// Height of the panel's menu bar, 0 without one.
int MenuBarHeight(const Panel &p);

// ----- controls (uicontrols.cpp) -----------------------------------------
// Creates a control of `kind` with the given id on the panel (geometry -1 =
// the kind's default size). Returns the id or a negative error.
int CreateControl(Panel &p, int kind, int id, const std::string &label, int top, int left,
                  int height, int width);
void ApplyControlDef(Panel &p, Control &c, const uir::ControlDef &def);
void DestroyControlWidgets(Control &c);
void PlaceControl(Control &c);
// The user pressed a button-like control (shortcut key, close box).
int PressButton(int panel, int control);
// Handles a control shortcut key of the panel; true when one acted.
bool ControlShortcut(int panel, int keyCode);
// One timer tick, as the timer itself delivers it.
int DeliverTimerTick(int panel, int control);
void SyncTimer(Control &c);
// The user picks item `index` of a ring or radio group with the widget.
int RingIndexWidgetSelect(int panel, int control, int index);
int SliderPosition(const Control &c, double value);

// ----- keys (uicore.cpp) -----------------------------------------------------
int KeyCodeFromEvent(const QKeyEvent *event);
// A key event equal to what the keyboard sends for `keyCode`.
std::unique_ptr<QKeyEvent> KeyEventFromCode(int keyCode, bool press);

// ----- menus (uimenus.cpp) ---------------------------------------------
int CreateMenuBar(int panel, const uir::MenuBarDef &def, const std::string &fileName);
void DiscardMenuBarsOf(int panel);
void ResetMenus();
// A menu shortcut typed in `panel`; true when an item of the bar uses the key.
bool MenuShortcut(int panel, int keyCode);
QWidget *MenuBarWidget(int menuBar);
// Runs the bar's dimmer then chooses the item, as the user does.
int InvokeMenuItem(int menuBar, int itemId);

// The user opens the item's menu (the dimmer runs) and chooses the item.
int ChooseFromMenu(int menuBar, int itemId);
bool MenuItemActiveNow(int menuBar, int itemId);

// ----- resources (uiresource.cpp) --------------------------------------
struct ResolvedCallback {
    bool found = false;  // the name is in the file's table
    CtrlCallbackPtr control = nullptr;
    PanelCallbackPtr panel = nullptr;
    MenuCallbackPtr menu = nullptr;
};
ResolvedCallback ResolveCallback(const std::string &fileName, const std::string &name);

// ----- canvases and graphs ---------------------------------------------
QWidget *CreateCanvasWidget(QWidget *parent, int panel, int control);
// Notes the canvas's new size (width, height) for its picture.
void ResizeCanvasPicture(Control &c);
// An image file beside the program (a relative path is taken from the
// program's folder); a null image when it cannot be read.
QImage ReadProgramImage(const std::string &path);
// Shows `image` on a picture button, or its label when the image is null.
void SetPictureButtonImage(Control &c, const QImage &image);
QWidget *CreateGraphWidget(QWidget *parent, int panel, int control);
std::shared_ptr<GraphState> NewGraphState();
bool GraphSetAttribute(Control &c, int attribute, double value, int *error);
bool GraphGetAttribute(const Control &c, int attribute, double *value);
QImage GraphImage(const Control &c);
// Renders what a control shows into an image (canvas picture, graph, or the widget).
QImage ControlImage(const Control &c);
// Whether a canvas holds a draw left to the paint, not yet made in its picture.
bool Deferred(const Control &c);

// The mouse state that GetRelativeMouseState reports follows these events.
void NoteMouseEvent(const QMouseEvent *event);
void ResetMouseState();

// Converts a layer colour (0x00RRGGBB) for Qt.
inline QRgb ToRgb(int color) { return 0xFF000000u | (static_cast<unsigned>(color) & 0xFFFFFFu); }

}  // namespace engine::ui
