// Menu bars: one instance per panel that loads one, items, submenus,
// separators, check items, shortcuts, dimming and the menu-dimmer callback.
#include "userint.h"
#include "internal/ui.h"
#include "internal/uirparse.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cstring>
#include <functional>

namespace engine::ui {
namespace {

// One node for each menu, item, separator or submenu of a bar, keyed by id in MenuBar::nodes.
// Nodes refer to each other by id, not by pointer. An item that opens a submenu has the submenu's
// QMenu menuAction as its own action, so the submenu's look follows the opening item's state.
struct MenuNode {
    enum Kind { Menu, Item, Separator, Submenu };
    Kind kind = Item;
    int id = 0;
    int container = 0;  // the menu or submenu holding it; 0 for a bar's menus
    int owner = 0;      // Submenu: the item that opens it
    int submenu = 0;    // Item: the submenu it opens, 0 for none
    std::string name;   // as given, mnemonic markers included
    int shortcut = 0;
    bool checkable = false, checked = false, dimmed = false;
    MenuCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
    std::string callbackName;
    std::vector<int> children;  // Menu and Submenu
    QPointer<QMenu> menu;       // Menu and Submenu
    QPointer<QAction> action;   // Item and Separator (an opening item: its submenu's action)
};

// One loaded bar. nodes holds every node, including an internal root with id 0. menus lists the
// top-level menu ids in bar order; the root's children stay empty. nextId is one past the highest
// id the bar has ever held.
struct MenuBar {
    int handle = 0;
    int panel = 0;
    std::map<int, MenuNode> nodes;
    std::vector<int> menus;
    int nextId = 1;
    MenuDimmerCallbackPtr dimmer = nullptr;
    QPointer<QMenuBar> widget;
};

struct Menus {
    std::map<int, std::unique_ptr<MenuBar>> bars;
    // Because the counter is never reset, not even by ResetMenus, a discarded handle is never
    // handed out again and FindBar on it keeps failing.
    int nextHandle = 1;  // never reset
};

// The registry is a function-local static, so it is built on first use.
Menus &M()
{
    static Menus m;
    return m;
}

MenuBar *FindBar(int handle)
{
    auto it = M().bars.find(handle);
    return it == M().bars.end() ? nullptr : it->second.get();
}

MenuNode *FindNode(MenuBar &bar, int id)
{
    auto it = bar.nodes.find(id);
    return it == bar.nodes.end() ? nullptr : &it->second;
}

// The code packs modifier bits, a virtual key in bits 0xFF00 and a character in the low byte. With
// the menu-key modifier and 'S' in the low byte, no table key matches, so the result is "Ctrl+S".
QString KeyName(int code)
{
    if (code <= 0) {
        return {};
    }
    QString out;
    if (code & VAL_MENUKEY_MODIFIER) out += "Ctrl+";
    if (code & VAL_SHIFT_MODIFIER) out += "Shift+";
    if (code & VAL_UNDERLINE_MODIFIER) out += "Alt+";
    static const std::pair<int, const char *> names[] = {
        {VAL_UP_ARROW_VKEY, "Up"},     {VAL_DOWN_ARROW_VKEY, "Down"}, {VAL_LEFT_ARROW_VKEY, "Left"},
        {VAL_RIGHT_ARROW_VKEY, "Right"}, {VAL_PAGE_UP_VKEY, "PgUp"},  {VAL_PAGE_DOWN_VKEY, "PgDown"},
        {VAL_HOME_VKEY, "Home"},       {VAL_END_VKEY, "End"},         {VAL_TAB_VKEY, "Tab"},
        {VAL_ENTER_VKEY, "Enter"},     {VAL_ESC_VKEY, "Esc"},         {VAL_BACKSPACE_VKEY, "Backspace"},
        {VAL_INSERT_VKEY, "Ins"},      {VAL_FWD_DELETE_VKEY, "Del"}};
    // A named key wins over the function-key range because the table is checked first.
    int vkey = code & 0xFF00;
    for (const auto &[k, n] : names) {
        if (vkey == k) return out + n;
    }
    // Function keys step by 0x100 from 0x1000: vkey 0x1000 gives (0)/0x100+1 = F1, and 0x1200
    // gives F3.
    if (vkey >= 0x1000) return out + "F" + QString::number((vkey - 0x1000) / 0x100 + 1);
    // Without a virtual key, the low byte is shown as the key's character.
    return out + QChar(code & 0xFF);
}

QString ActionText(const MenuNode &n)
{
    // The tab separates the label from the key text, which Qt draws in the menu's shortcut column.
    QString text = DisplayText(n.name);
    // The key is shown, not bound: the layer dispatches shortcuts itself.
    if (n.shortcut) {
        text += '\t' + KeyName(n.shortcut);
    }
    return text;
}

// Copies the node's state onto its Qt action. A top-level Menu updates its entry in the bar. A
// Submenu has nothing of its own to update, because its opener's action is the submenu's
// menuAction. Separators carry no state.
void SyncAction(MenuNode &n)
{
    if (n.kind == MenuNode::Menu || n.kind == MenuNode::Submenu) {
        if (n.kind == MenuNode::Menu && n.menu) {
            n.menu->menuAction()->setText(ActionText(n));
            n.menu->menuAction()->setEnabled(!n.dimmed);
        }
        return;
    }
    if (!n.action || n.kind == MenuNode::Separator) {
        return;
    }
    n.action->setText(ActionText(n));
    n.action->setEnabled(!n.dimmed);
    // A node marked checked shows a check even if it was not created as a check item.
    n.action->setCheckable(n.checkable || n.checked);
    n.action->setChecked(n.checked);
}

// True when the item would act: neither it nor an item opening one of its
// enclosing submenus, nor its menu, is dimmed.
bool Active(MenuBar &bar, int id)
{
    MenuNode *n = FindNode(bar, id);
    if (!n || n->kind != MenuNode::Item || n->dimmed) {
        return false;
    }
    // Climbs through enclosing submenus by way of their opening items. For item 7 in submenu 5,
    // opened by item 4 in menu 2: submenu 5 leads to opener 4, which is not dimmed; 4's container
    // 2 is a Menu, so the answer is menu 2's dimmed flag, inverted.
    int container = n->container;
    // More than 64 nesting levels, or a loop in the container links, gives false.
    for (int guard = 0; guard < 64; ++guard) {
        MenuNode *c = FindNode(bar, container);
        if (!c) return false;
        if (c->kind == MenuNode::Menu) return !c->dimmed;
        MenuNode *opener = FindNode(bar, c->owner);
        if (!opener || opener->dimmed) return false;
        container = opener->container;
    }
    return false;
}

// A bar whose panel is being discarded calls nothing any more.
bool Going(const MenuBar &bar)
{
    Panel *p = FindPanel(bar.panel);
    return p && p->discarding;
}

// The bar is looked up by handle each time, and the dimmer gets no bar pointer, because the
// callback may discard bars.
void RunDimmer(int handle)
{
    MenuBar *bar = FindBar(handle);
    if (bar && bar->dimmer && !Going(*bar)) {
        bar->dimmer(handle, bar->panel);
    }
}

// The item is chosen (its menu is open, or its shortcut or button acted).
int Choose(int handle, int id)
{
    MenuBar *bar = FindBar(handle);
    if (!bar) return UIE_InvalidMenuBar;
    MenuNode *n = FindNode(*bar, id);
    if (!n || n->kind != MenuNode::Item) return UIE_InvalidMenuItem;
    // Qt flips a checkable action's state when it is triggered. Resyncing here puts back the
    // node's own checked flag.
    if (!Active(*bar, id) || Going(*bar)) {
        SyncAction(*n);
        return 1;
    }
    // The callback, its data and the panel are copied first. The callback may discard the item or
    // the whole bar, which would leave n and bar dangling.
    MenuCallbackPtr cb = n->callback;
    void *data = n->callbackData;
    int panel = bar->panel;
    if (cb) {
        cb(handle, id, data, panel);
    }
    // A check item shows the state its callback left (nothing toggles by itself).
    if ((bar = FindBar(handle)) && (n = FindNode(*bar, id))) {
        SyncAction(*n);
    }
    return 0;
}

QMenu *ContainerMenu(MenuBar &bar, int container)
{
    MenuNode *c = FindNode(bar, container);
    return c ? c->menu.data() : nullptr;
}

// Inserts the node's action into its container's QMenu, before beforeId's action. If beforeId has
// no node, the action is appended. For an opener, the submenu node must already be in bar.nodes.
void CreateQtItem(MenuBar &bar, MenuNode &n, int beforeId)
{
    QMenu *parent = ContainerMenu(bar, n.container);
    if (!parent) return;
    QAction *before = nullptr;
    if (MenuNode *b = FindNode(bar, beforeId)) {
        before = b->action;
    }
    const int handle = bar.handle;
    const int id = n.id;
    if (n.kind == MenuNode::Separator) {
        n.action = new QAction(parent);
        n.action->setSeparator(true);
    } else if (n.submenu) {
        MenuNode *sub = FindNode(bar, n.submenu);
        sub->menu = new QMenu(parent);
        n.action = sub->menu->menuAction();
    } else {
        n.action = new QAction(parent);
        // The lambda captures the handle and id, not pointers, so it still resolves correctly
        // after map changes. Its context object is the action, so the connection ends when the
        // action is destroyed.
        QObject::connect(n.action, &QAction::triggered, n.action, [handle, id] { Choose(handle, id); });
    }
    parent->insertAction(before, n.action);
    SyncAction(n);
}

// The container must already exist. When beforeId is not among its children (0 included), find
// returns end and the id is appended.
int AddNode(MenuBar &bar, MenuNode node, int beforeId)
{
    MenuNode *container = FindNode(bar, node.container);
    int id = node.id;
    auto &siblings = container->children;
    auto pos = std::find(siblings.begin(), siblings.end(), beforeId);
    siblings.insert(pos, id);
    bar.nodes[id] = std::move(node);
    bar.nextId = std::max(bar.nextId, id + 1);
    return id;
}

// Builds the parsed items of one container, recursing into submenus. Each item's callback is
// resolved by name from fileName.
void AddItems(MenuBar &bar, int container, const std::vector<uir::MenuItemDef> &items,
              const std::string &fileName)
{
    for (const auto &def : items) {
        MenuNode n;
        n.id = def.id;
        n.container = container;
        n.name = def.text;
        n.kind = def.kind == uir::MenuItemDef::Separator ? MenuNode::Separator : MenuNode::Item;
        n.shortcut = def.shortcut;
        n.checkable = def.check != 0;
        n.checked = def.checked != 0;
        n.dimmed = def.dimmed != 0;
        n.callbackName = def.callback;
        if (!def.callback.empty()) {
            n.callback = ResolveCallback(fileName, def.callback).menu;
        }
        // The submenu node is stored before the item, so CreateQtItem can create its QMenu.
        if (def.kind == uir::MenuItemDef::Submenu) {
            n.submenu = def.subId;
            MenuNode sub;
            sub.kind = MenuNode::Submenu;
            sub.id = def.subId;
            sub.owner = def.id;
            bar.nodes[sub.id] = sub;
            bar.nextId = std::max(bar.nextId, sub.id + 1);
        }
        AddNode(bar, n, 0);
        CreateQtItem(bar, bar.nodes[def.id], 0);
        // Children are added only after CreateQtItem, because their container QMenu does not exist
        // until then.
        if (def.kind == uir::MenuItemDef::Submenu) {
            AddItems(bar, def.subId, def.children, fileName);
        }
    }
}

// For an opener, the submenu's children are removed depth first, then the submenu's QMenu and
// node. The children list is copied because each recursive call edits it.
void RemoveNode(MenuBar &bar, int id)
{
    MenuNode *n = FindNode(bar, id);
    if (!n) return;
    if (n->submenu) {
        int sub = n->submenu;
        MenuNode *s = FindNode(bar, sub);
        std::vector<int> children = s ? s->children : std::vector<int>{};
        for (int child : children) {
            RemoveNode(bar, child);
        }
        if ((s = FindNode(bar, sub)) && s->menu) {
            s->menu->deleteLater();
        }
        bar.nodes.erase(sub);
        n = FindNode(bar, id);
    }
    if (MenuNode *c = FindNode(bar, n->container)) {
        if (c->menu && n->action) {
            c->menu->removeAction(n->action);
        }
        c->children.erase(std::remove(c->children.begin(), c->children.end(), id), c->children.end());
    }
    // An opener's action belongs to its submenu's QMenu, already scheduled for deletion, so only
    // plain actions are deleted here. deleteLater waits for the event loop, so an action whose
    // signal is still running is not destroyed mid-call.
    if (n->action && !n->submenu) {
        n->action->deleteLater();
    }
    bar.nodes.erase(id);
}

// Items in menu order, depth first.
void Walk(MenuBar &bar, int container, const std::function<void(MenuNode &)> &visit)
{
    MenuNode *c = FindNode(bar, container);
    if (!c) return;
    std::vector<int> children = c->children;
    for (int id : children) {
        MenuNode *n = FindNode(bar, id);
        if (!n) continue;
        visit(*n);
        if (n->submenu) Walk(bar, n->submenu, visit);
    }
}

// The match compares the whole code, modifiers included, so Ctrl+S and S are different keys.
std::vector<int> ItemsWithShortcut(MenuBar &bar, int keyCode)
{
    std::vector<int> out;
    for (int menu : bar.menus) {
        Walk(bar, menu, [&](MenuNode &n) {
            if (n.kind == MenuNode::Item && n.shortcut == keyCode) out.push_back(n.id);
        });
    }
    return out;
}

}  // namespace

// Builds a bar for a panel from a parsed definition, replacing any bar the panel already has.
// Returns the new handle or UIE_InvalidPanel.
int CreateMenuBar(int panel, const uir::MenuBarDef &def, const std::string &fileName)
{
    Panel *p = FindPanel(panel);
    if (!p || p->discarding) return UIE_InvalidPanel;
    if (p->menuBar) {
        DiscardMenuBar(p->menuBar);
    }
    int handle = M().nextHandle++;
    auto owned = std::make_unique<MenuBar>();
    MenuBar &bar = *owned;
    bar.handle = handle;
    bar.panel = panel;
    bar.widget = new QMenuBar(p->client);
    // Keeps the bar inside the panel's client widget instead of handing it to a platform-wide menu
    // bar.
    bar.widget->setNativeMenuBar(false);
    // The bar is registered before it is built, since the signal handlers and Choose find it by
    // handle.
    M().bars[handle] = std::move(owned);
    // The bar's own container: its menus in order.
    MenuNode root;
    root.kind = MenuNode::Menu;
    root.id = 0;
    bar.nodes[0] = root;
    for (const auto &menuDef : def.menus) {
        MenuNode n;
        n.kind = MenuNode::Menu;
        n.id = menuDef.id;
        n.name = menuDef.text;
        n.menu = new QMenu(bar.widget);
        bar.menus.push_back(n.id);
        bar.nodes[n.id] = n;
        bar.nextId = std::max(bar.nextId, n.id + 1);
        // The stored node is used from here on, because n was copied into the map.
        MenuNode &stored = bar.nodes[n.id];
        bar.widget->addMenu(stored.menu);
        // Opening a menu runs the bar's dimmer first, so the dimmer can change item states before
        // they are shown.
        QObject::connect(stored.menu, &QMenu::aboutToShow, stored.menu, [handle] { RunDimmer(handle); });
        SyncAction(stored);
        AddItems(bar, n.id, menuDef.items, fileName);
    }
    p->menuBar = handle;
    bar.widget->show();
    RelayoutMenuBar(*p);
    return handle;
}

// Unlike DiscardMenuBar, this only drops the records: it neither hides nor deletes the widgets,
// nor clears the panel's menuBar.
void DiscardMenuBarsOf(int panel)
{
    auto &bars = M().bars;
    for (auto it = bars.begin(); it != bars.end();) {
        it = it->second->panel == panel ? bars.erase(it) : std::next(it);
    }
}

// Drops every bar, but nextHandle keeps counting.
void ResetMenus() { M().bars.clear(); }

QWidget *MenuBarWidget(int menuBar)
{
    MenuBar *bar = FindBar(menuBar);
    return bar ? bar->widget.data() : nullptr;
}

// Looks for the key in the bar of the panel that owns the menus. Returns true whenever some item
// has the key, even if none is active, so the key is taken either way. The dimmer runs first so
// the dimming is current, and the bar is then looked up again in case the dimmer discarded it.
bool MenuShortcut(int panel, int keyCode)
{
    Panel *owner = FindPanel(MenuOwnerOf(panel));
    if (!owner) return false;
    int handle = owner->menuBar;
    MenuBar *bar = FindBar(handle);
    if (!bar || ItemsWithShortcut(*bar, keyCode).empty()) {
        return false;
    }
    RunDimmer(handle);
    bar = FindBar(handle);
    if (!bar) return true;
    // Two items may share a key: the first active one in menu order acts.
    for (int id : ItemsWithShortcut(*bar, keyCode)) {
        if (Active(*bar, id)) {
            Choose(handle, id);
            break;
        }
    }
    return true;
}

// Runs the item as a program call: the dimmer first, then Choose. Returns 0 if the item acted and
// 1 if it was inactive.
int InvokeMenuItem(int menuBar, int itemId)
{
    MenuBar *bar = FindBar(menuBar);
    if (!bar) return UIE_InvalidMenuBar;
    MenuNode *n = FindNode(*bar, itemId);
    if (!n || n->kind != MenuNode::Item) return UIE_InvalidMenuItem;
    RunDimmer(menuBar);
    return Choose(menuBar, itemId);
}

// The user opens the item's menu and chooses the item.
int ChooseFromMenu(int menuBar, int itemId)
{
    MenuBar *bar = FindBar(menuBar);
    if (!bar) return UIE_InvalidMenuBar;
    MenuNode *n = FindNode(*bar, itemId);
    if (!n || n->kind != MenuNode::Item || n->submenu) return UIE_InvalidMenuItem;
    if (FindPanel(bar->panel) && InputBlocked(bar->panel)) return 1;
    // Climbs to the top-level menu the way Active does. A broken link sets top to 0, the root,
    // which has no QMenu, so the call fails with UIE_InvalidMenuItem.
    int top = n->container;
    for (int guard = 0; guard < 64; ++guard) {
        MenuNode *c = FindNode(*bar, top);
        if (!c || c->kind == MenuNode::Menu) break;
        MenuNode *opener = FindNode(*bar, c->owner);
        top = opener ? opener->container : 0;
    }
    MenuNode *menu = FindNode(*bar, top);
    if (!menu || !menu->menu) return UIE_InvalidMenuItem;
    // A dimmed menu does not open.
    if (menu->dimmed) return 1;
    // Emitting aboutToShow runs the dimmer just as a real opening would. Everything is then looked
    // up again, because the dimmer may discard items.
    emit menu->menu->aboutToShow();
    bar = FindBar(menuBar);
    if (!bar || !(n = FindNode(*bar, itemId)) || !n->action) return 1;
    if (!Active(*bar, itemId)) return 1;
    // Triggering the action reaches Choose through the connection made in CreateQtItem.
    n->action->trigger();
    return 0;
}

// Reports the current state without running the dimmer.
bool MenuItemActiveNow(int menuBar, int itemId)
{
    MenuBar *bar = FindBar(menuBar);
    return bar && Active(*bar, itemId);
}

}  // namespace engine::ui

// ---------------------------------------------------------------------------
// Public menu operations

using namespace engine::ui;

namespace {

MenuBar *Bar(int handle) { return FindBar(handle); }

// The root (id 0) is excluded, so callers cannot add to or list the bar's top level.
bool IsContainer(const MenuNode *n) { return n && (n->kind == MenuNode::Menu || n->kind == MenuNode::Submenu) && n->id != 0; }

// Adds a node to a menu or submenu. beforeItemId must be a direct child of that container. Zero or
// a negative value appends. Returns the new id or an error code.
int Insert(int menuBar, int menuId, MenuNode node, int beforeItemId)
{
    MenuBar *bar = Bar(menuBar);
    if (!bar) return UIE_InvalidMenuBar;
    MenuNode *container = FindNode(*bar, menuId);
    if (!IsContainer(container)) return UIE_InvalidMenuItem;
    if (beforeItemId > 0) {
        auto &ch = container->children;
        if (std::find(ch.begin(), ch.end(), beforeItemId) == ch.end()) return UIE_InvalidMenuItem;
    } else {
        beforeItemId = 0;
    }
    // New ids come after every id the bar has had, so they never meet a
    // resource id or a discarded one.
    node.id = bar->nextId;
    node.container = menuId;
    int id = AddNode(*bar, std::move(node), beforeItemId);
    CreateQtItem(*bar, bar->nodes[id], beforeItemId);
    return id;
}

// Id 0 is rejected because the root node is internal.
MenuNode *Node(int menuBar, int id, int *err)
{
    MenuBar *bar = Bar(menuBar);
    if (!bar) {
        *err = UIE_InvalidMenuBar;
        return nullptr;
    }
    MenuNode *n = FindNode(*bar, id);
    if (!n || id == 0) {
        *err = UIE_InvalidMenuItem;
        return nullptr;
    }
    return n;
}

// The item that a menu-or-item id names for dimming and naming: a submenu
// is dimmed and named through the item that opens it.
MenuNode *Named(int menuBar, int id, int *err)
{
    MenuNode *n = Node(menuBar, id, err);
    if (n && n->kind == MenuNode::Submenu) {
        n = FindNode(*Bar(menuBar), n->owner);
    }
    return n;
}

// out must hold at least 256 bytes. Longer text is cut to 255 bytes, so a 300-byte name yields its
// first 255 bytes and a NUL.
void CopyName(const std::string &text, char *out)
{
    size_t len = std::min<size_t>(text.size(), 255);
    std::memcpy(out, text.data(), len);
    out[len] = '\0';
}

}  // namespace

// The panel's menuBar is cleared only if it still names this bar. The bar's QMenus are children of
// its widget, so they are deleted with it. Erasing the map entry frees the MenuBar record.
int DiscardMenuBar(int menuBar)
{
    MenuBar *bar = Bar(menuBar);
    if (!bar) return UIE_InvalidMenuBar;
    if (Panel *p = FindPanel(bar->panel); p && p->menuBar == menuBar) {
        p->menuBar = 0;
    }
    if (bar->widget) {
        bar->widget->hide();
        bar->widget->deleteLater();
    }
    M().bars.erase(menuBar);
    return 0;
}

// The item is not a check item, though ATTR_CHECKED can still show a check on it. A non-positive
// shortcutKey stores 0, meaning no shortcut.
int NewMenuItem(int menuBar, int menuId, const char *itemName, int beforeItemId, int shortcutKey,
                MenuCallbackPtr callback, void *callbackData)
{
    if (!itemName) return UIE_InvalidArgument;
    MenuNode n;
    n.kind = MenuNode::Item;
    n.name = itemName;
    n.shortcut = shortcutKey > 0 ? shortcutKey : 0;
    n.callback = callback;
    n.callbackData = callbackData;
    return Insert(menuBar, menuId, std::move(n), beforeItemId);
}

int InsertSeparator(int menuBar, int menuId, int beforeItemId)
{
    MenuNode n;
    n.kind = MenuNode::Separator;
    return Insert(menuBar, menuId, std::move(n), beforeItemId);
}

// Only items and separators can be removed here. Removing an opening item also removes its whole
// submenu.
int DiscardMenuItem(int menuBar, int itemId)
{
    int err = 0;
    MenuNode *n = Node(menuBar, itemId, &err);
    if (!n) return err;
    if (n->kind != MenuNode::Item && n->kind != MenuNode::Separator) return UIE_InvalidMenuItem;
    RemoveNode(*Bar(menuBar), itemId);
    return 0;
}

int EmptyMenu(int menuBar, int menuId)
{
    int err = 0;
    MenuNode *n = Node(menuBar, menuId, &err);
    if (!n) return err;
    if (!IsContainer(n)) return UIE_InvalidMenuItem;
    // The children are copied because RemoveNode edits the live list.
    std::vector<int> children = n->children;
    for (int child : children) {
        RemoveNode(*Bar(menuBar), child);
    }
    return 0;
}

// callbackName is left as it was loaded.
int InstallMenuCallback(int menuBar, int itemId, MenuCallbackPtr callback, void *callbackData)
{
    int err = 0;
    MenuNode *n = Node(menuBar, itemId, &err);
    if (!n) return err;
    if (n->kind != MenuNode::Item) return UIE_InvalidMenuItem;
    n->callback = callback;
    n->callbackData = callbackData;
    return 0;
}

// A null callback leaves the bar with no dimmer.
int InstallMenuDimmerCallback(int menuBar, MenuDimmerCallbackPtr callback)
{
    MenuBar *bar = Bar(menuBar);
    if (!bar) return UIE_InvalidMenuBar;
    bar->dimmer = callback;
    return 0;
}

// Goes through Named, so for a submenu id it acts on the opening item. Dimming works on menus,
// items and separators. The callback attributes accept only 0, which clears the pointer, and
// return before SyncAction because nothing visible changes.
int SetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, int value)
{
    int err = 0;
    MenuNode *n = Named(menuBar, menuOrItemId, &err);
    if (!n) return err;
    switch (attribute) {
    case ATTR_DIMMED:
        n->dimmed = value != 0;
        break;
    case ATTR_CHECKED:
        if (n->kind != MenuNode::Item) return UIE_InvalidAttribute;
        n->checked = value != 0;
        break;
    case ATTR_SHORTCUT_KEY:
        if (n->kind != MenuNode::Item) return UIE_InvalidAttribute;
        n->shortcut = value > 0 ? value : 0;
        break;
    case ATTR_CALLBACK_FUNCTION_POINTER:
    case ATTR_CALLBACK_DATA:
        if (n->kind != MenuNode::Item) return UIE_InvalidAttribute;
        if (value != 0) return UIE_InvalidValue;  // only "none" fits in an int
        if (attribute == ATTR_CALLBACK_DATA) n->callbackData = nullptr; else n->callback = nullptr;
        return 0;
    default: return UIE_InvalidAttribute;
    }
    SyncAction(*n);
    return 0;
}

// Separators are rejected. Menus and items, and submenus through their openers, can be renamed.
int SetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, const char *value)
{
    int err = 0;
    MenuNode *n = Named(menuBar, menuOrItemId, &err);
    if (!n) return err;
    if (!value) return UIE_InvalidArgument;
    if (attribute != ATTR_ITEM_NAME || n->kind == MenuNode::Separator) return UIE_InvalidAttribute;
    n->name = value;
    SyncAction(*n);
    return 0;
}

// Uses Node rather than Named, so a submenu id fails the Item check.
int SetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, MenuCallbackPtr value)
{
    int err = 0;
    MenuNode *n = Node(menuBar, menuOrItemId, &err);
    if (!n) return err;
    if (attribute != ATTR_CALLBACK_FUNCTION_POINTER || n->kind != MenuNode::Item) return UIE_InvalidAttribute;
    n->callback = value;
    return 0;
}

int SetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, void *value)
{
    int err = 0;
    MenuNode *n = Node(menuBar, menuOrItemId, &err);
    if (!n) return err;
    if (attribute != ATTR_CALLBACK_DATA || n->kind != MenuNode::Item) return UIE_InvalidAttribute;
    n->callbackData = value;
    return 0;
}

// Ids are resolved with Node, so a submenu id gives the submenu's own children and item count.
int GetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, int *value)
{
    int err = 0;
    MenuNode *n = Node(menuBar, menuOrItemId, &err);
    if (!n) return err;
    if (!value) return UIE_InvalidArgument;
    MenuBar &bar = *Bar(menuBar);
    switch (attribute) {
    case ATTR_NUM_MENU_ITEMS:
        if (!IsContainer(n)) return UIE_InvalidAttribute;
        *value = static_cast<int>(n->children.size());
        return 0;
    case ATTR_FIRST_ITEM_ID:
        if (!IsContainer(n)) return UIE_InvalidAttribute;
        *value = n->children.empty() ? 0 : n->children.front();
        return 0;
    // A top-level menu has no next id. A submenu answers for its opener. The last child, or a node
    // missing from its container, gives 0.
    case ATTR_NEXT_ITEM_ID: {
        if (IsContainer(n) && n->kind == MenuNode::Menu) return UIE_InvalidAttribute;
        MenuNode *n2 = n->kind == MenuNode::Submenu ? FindNode(bar, n->owner) : n;
        MenuNode *c = FindNode(bar, n2->container);
        auto it = std::find(c->children.begin(), c->children.end(), n2->id);
        *value = (it == c->children.end() || std::next(it) == c->children.end()) ? 0 : *std::next(it);
        return 0;
    }
    // 0 for any node that opens no submenu.
    case ATTR_SUBMENU_ID: *value = n->submenu; return 0;
    case ATTR_IS_SEPARATOR: *value = n->kind == MenuNode::Separator; return 0;
    // Through Named, a submenu reports its opening item's dimmed flag.
    case ATTR_DIMMED: *value = Named(menuBar, menuOrItemId, &err)->dimmed; return 0;
    case ATTR_CHECKED:
        if (n->kind != MenuNode::Item) return UIE_InvalidAttribute;
        *value = n->checked;
        return 0;
    case ATTR_SHORTCUT_KEY:
        if (n->kind != MenuNode::Item) return UIE_InvalidAttribute;
        *value = n->shortcut;
        return 0;
    default: return UIE_InvalidAttribute;
    }
}

// value must hold 256 bytes. A submenu id reports its opening item's name and callback name.
int GetMenuBarAttribute(int menuBar, int menuOrItemId, int attribute, char *value)
{
    int err = 0;
    MenuNode *n = Named(menuBar, menuOrItemId, &err);
    if (!n) return err;
    if (!value) return UIE_InvalidArgument;
    if (attribute == ATTR_ITEM_NAME) {
        CopyName(n->name, value);
        return 0;
    }
    if (attribute == ATTR_CALLBACK_NAME) {
        CopyName(n->callbackName, value);
        return 0;
    }
    return UIE_InvalidAttribute;
}
