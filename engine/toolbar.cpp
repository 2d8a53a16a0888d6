// The toolbar band of a panel: buttons with images read from .ico and .bmp
// files that invoke menu items of the panel's menu bar exactly as choosing
// the item does (the bar's dimmer first), dimmed by 1-based position.
#include "toolbar.h"
#include "userint.h"
#include "internal/handles.h"
#include "internal/runtime.h"
#include "internal/services.h"
#include "internal/ui.h"

#include <QAction>
#include <QIcon>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <memory>

using namespace engine::ui;

// One record per toolbar handle, owned by the handle table. The items vector is kept in the same
// order as the QToolBar's actions, because every insert uses one index for both.
struct ToolbarStruct {
    struct Item {
        int type = kCommandButton;
        bool dimmed = false;
        int callbackType = kNoCallback;
        int menuItemId = 0;
        // Guarded pointer that becomes null if Qt deletes the action, for example together with
        // its toolbar.
        QPointer<QAction> action;
    };
    int panel = 0;
    int menuBar = 0;
    int top = 0, left = 0;
    // Height in pixels. Toolbar_SetAttribute accepts 1 to 1000.
    int height = 26;
    bool visible = true;
    std::map<int, double> stored;  // style and scale: kept, no visible effect
    // Becomes null once Qt destroys the toolbar, for example together with the panel's client
    // widget. Valid checks for this.
    QPointer<QToolBar> widget;
    std::vector<Item> items;
};

namespace {

// Function-local static, built on first use and shared by every toolbar call and by the reset
// handler.
engine::HandleTable<ToolbarStruct> &Toolbars()
{
    static engine::HandleTable<ToolbarStruct> toolbars;
    return toolbars;
}

// Deletes each widget at once, which also deletes the actions parented to it, then drops every
// record, so all old handles stop resolving.
void ResetToolbars()
{
    Toolbars().ForEach([](ToolbarStruct &t) { delete t.widget.data(); });
    Toolbars().Clear();
}

// The comma expression yields true, so the handler is registered by this namespace-scope
// initializer during static initialization.
const bool registered = (engine::RegisterResetHandler(&ResetToolbars), true);

// The toolbar, when it and its panel are still there.
ToolbarStruct *Valid(ToolbarType toolbar)
{
    ToolbarStruct *t = Toolbars().Find(toolbar);
    // A handle still in the table counts as invalid when its panel is gone or its widget was
    // destroyed.
    if (!t || !FindPanel(t->panel) || !t->widget) {
        return nullptr;
    }
    return t;
}

// Puts the toolbar under the panel's menu bar, spanning to the panel's right edge. Example: menu
// bar 20 high, top 0, left 10, panel 400 wide gives geometry (10, 20, 390, height). raise keeps it
// above the client's other children.
void Place(ToolbarStruct &t)
{
    Panel *p = FindPanel(t.panel);
    if (!p || !t.widget) return;
    int y = MenuBarHeight(*p) + t.top;
    t.widget->setGeometry(t.left, y, std::max(0, p->width - t.left), t.height);
    t.widget->raise();
}

QIcon LoadImage(const char *imageFile)
{
    QImage image = ReadProgramImage(imageFile ? imageFile : "");
    if (image.isNull()) return {};
    return QIcon(QPixmap::fromImage(image));
}

// Index is 0-based and must already be in range. Returns 1 when the press is refused (separator,
// dimmed, or panel input blocked), a negative code from InvokeMenuItem, otherwise 0. A button with
// no menu callback or a menuItemId of 0 or less does nothing and returns 0.
int Press(ToolbarStruct &t, int index)
{
    const ToolbarStruct::Item &item = t.items[index];
    if (item.type != kCommandButton || item.dimmed || InputBlocked(t.panel)) {
        return 1;
    }
    if (item.callbackType == kMenuCallback && item.menuItemId > 0) {
        int r = InvokeMenuItem(t.menuBar, item.menuItemId);
        return r < 0 ? r : 0;
    }
    return 0;
}

}  // namespace

int Toolbar_New(int panel, int menuBar, const char *title, int top, int left, int conformBitmapColors,
                int conformToSystem, ToolbarType *toolbar)
{
    (void)conformBitmapColors;
    (void)conformToSystem;
    Panel *p = FindPanel(panel);
    // All checks run before anything is allocated, so a failure leaves nothing behind.
    if (!p || !p->client) return UIE_InvalidPanel;
    if (!toolbar) return UIE_InvalidArgument;
    if (menuBar != 0 && !MenuBarWidget(menuBar)) return UIE_InvalidMenuBar;
    auto owned = std::make_unique<ToolbarStruct>();
    ToolbarStruct *t = owned.get();
    t->panel = panel;
    t->menuBar = menuBar;
    t->top = top;
    t->left = left;
    // Parented to the panel's client, so Qt deletes it along with the client.
    t->widget = new QToolBar(QString::fromLocal8Bit(title ? title : ""), p->client);
    t->widget->setMovable(false);
    t->widget->setFloatable(false);
    t->widget->setIconSize(QSize(16, 16));
    t->widget->setFocusPolicy(Qt::NoFocus);
    // Hidden until Toolbar_Display, but already placed.
    t->widget->hide();
    Place(*t);
    *toolbar = Toolbars().Add(std::move(owned));
    return 0;
}

int Toolbar_Discard(ToolbarType toolbar)
{
    // Works even when the panel is gone, since it uses Remove rather than Valid.
    std::unique_ptr<ToolbarStruct> t = Toolbars().Remove(toolbar);
    if (!t) return UIE_InvalidArgument;
    if (t->widget) {
        t->widget->hide();
        // deleteLater defers destruction to the event loop, so the widget outlives the current
        // call, which may be running inside one of its own actions' trigger handlers.
        t->widget->deleteLater();
    }
    return 0;
}

int Toolbar_InsertItem(ToolbarType toolbar, int position, int itemType, int active, const char *description,
                       int callbackType, int menuItemId, void *reserved, void *reservedData, const char *imageFile)
{
    (void)reserved;
    (void)reservedData;
    ToolbarStruct *t = Valid(toolbar);
    if (!t) return UIE_InvalidArgument;
    if (itemType != kSeparator && itemType != kCommandButton) return UIE_InvalidValue;
    int n = static_cast<int>(t->items.size());
    // END_OF_LIST appends, and otherwise positions are 1-based. Position n+1 also appends. Example
    // with n = 3: position 4 gives index 3 and is accepted, while position 5 gives index 4 and is
    // rejected.
    int index = position == END_OF_LIST ? n : position - 1;
    if (index < 0 || index > n) return UIE_InvalidValue;
    ToolbarStruct::Item item;
    item.type = itemType;
    item.dimmed = itemType == kCommandButton && !active;
    item.callbackType = callbackType;
    item.menuItemId = menuItemId;
    // The action now at the target index; insert places the new one before it. Null appends.
    QAction *before = index < n ? t->items[index].action.data() : nullptr;
    if (itemType == kSeparator) {
        item.action = t->widget->insertSeparator(before);
    } else {
        // A button whose image cannot be read shows its description instead.
        QIcon icon = LoadImage(imageFile);
        QString text = QString::fromLocal8Bit(description ? description : "");
        auto *action = new QAction(icon, text, t->widget);
        action->setToolTip(text);
        action->setEnabled(!item.dimmed);
        t->widget->insertAction(before, action);
        item.action = action;
        // Captures the handle and action rather than an index, because later inserts shift
        // positions; the current index is looked up on each trigger. The action is the context
        // object, so the connection ends when the action is destroyed.
        QObject::connect(action, &QAction::triggered, action, [toolbar, action] {
            ToolbarStruct *t = Toolbars().Find(toolbar);
            if (!t) return;
            for (size_t i = 0; i < t->items.size(); ++i) {
                if (t->items[i].action == action) {
                    Press(*t, static_cast<int>(i));
                    return;
                }
            }
        });
    }
    t->items.insert(t->items.begin() + index, item);
    return 0;
}

int Toolbar_SetAttribute(ToolbarType toolbar, int attribute, double value)
{
    ToolbarStruct *t = Valid(toolbar);
    if (!t) return UIE_InvalidArgument;
    switch (attribute) {
    case TOOLBAR_ATTR_STYLE:
    case TOOLBAR_ATTR_SCALE: t->stored[attribute] = value; return 0;
    case TOOLBAR_ATTR_HEIGHT:
        // Written as a negated range so that NaN is rejected too. Accepted values are truncated:
        // 26.9 becomes 26.
        if (!(value >= 1 && value <= 1000)) return UIE_InvalidValue;
        t->height = static_cast<int>(value);
        Place(*t);
        return 0;
    case TOOLBAR_ATTR_VISIBLE:
        // False hides at once. True only records the flag; the widget is shown by Toolbar_Display.
        t->visible = value != 0;
        if (!t->visible) t->widget->hide();
        return 0;
    default: return UIE_InvalidAttribute;
    }
}

int Toolbar_GetAttribute(ToolbarType toolbar, int attribute, int *value)
{
    ToolbarStruct *t = Valid(toolbar);
    if (!t) return UIE_InvalidArgument;
    if (!value) return UIE_InvalidArgument;
    switch (attribute) {
    case TOOLBAR_ATTR_STYLE:
    case TOOLBAR_ATTR_SCALE: {
        auto it = t->stored.find(attribute);
        *value = it == t->stored.end() ? 0 : static_cast<int>(it->second);
        return 0;
    }
    case TOOLBAR_ATTR_HEIGHT: *value = t->height; return 0;
    case TOOLBAR_ATTR_VISIBLE: *value = t->visible; return 0;
    default: return UIE_InvalidAttribute;
    }
}

int Toolbar_Display(ToolbarType toolbar)
{
    ToolbarStruct *t = Valid(toolbar);
    if (!t) return UIE_InvalidArgument;
    t->visible = true;
    // Placed again before showing, so panel size changes since the last Place are picked up.
    Place(*t);
    t->widget->show();
    return 0;
}

int Toolbar_SetItemDimmed(ToolbarType toolbar, int position, int dimmed)
{
    ToolbarStruct *t = Valid(toolbar);
    if (!t) return UIE_InvalidArgument;
    if (position < 1 || position > static_cast<int>(t->items.size())) return UIE_InvalidValue;
    ToolbarStruct::Item &item = t->items[position - 1];
    // Leaves a separator's flag false, so Toolbar_GetItemDimmed reports 0 for it.
    if (item.type != kCommandButton) return 0;  // a separator has nothing to dim
    item.dimmed = dimmed != 0;
    if (item.action) item.action->setEnabled(!item.dimmed);
    return 0;
}

int Toolbar_GetItemDimmed(ToolbarType toolbar, int position, int *dimmed)
{
    ToolbarStruct *t = Valid(toolbar);
    if (!t || !dimmed) return UIE_InvalidArgument;
    if (position < 1 || position > static_cast<int>(t->items.size())) return UIE_InvalidValue;
    *dimmed = t->items[position - 1].dimmed;
    return 0;
}

int Toolbar_NumItems(ToolbarType toolbar)
{
    ToolbarStruct *t = Valid(toolbar);
    if (!t) return UIE_InvalidArgument;
    return static_cast<int>(t->items.size());
}

int Toolbar_PressItem(ToolbarType toolbar, int position)
{
    ToolbarStruct *t = Valid(toolbar);
    if (!t) return UIE_InvalidArgument;
    if (position < 1 || position > static_cast<int>(t->items.size())) return UIE_InvalidValue;
    ToolbarStruct::Item &item = t->items[position - 1];
    // Refusals are decided here, so a click on a disabled button is never attempted and the caller
    // gets 1.
    if (item.type != kCommandButton || item.dimmed || InputBlocked(t->panel)) return 1;
    // The button's own click path.
    if (auto *button = qobject_cast<QToolButton *>(t->widget->widgetForAction(item.action))) {
        button->click();
        return 0;
    }
    return Press(*t, position - 1);
}
