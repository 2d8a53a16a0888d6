// Menu bars: one per panel instance, dimming and the dimmer, shortcut
// keys, items made and discarded at run time, walking a menu.
#include "ui_support.h"


namespace {

using enginetest::kNotDelivered;

// Sets up a displayed, focused MAINP panel whose menu bar logs every dimmer call through OnDimmer.
class Menus : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        panel = LoadPanel(0, "ui_test.uir", MAINP);
        ASSERT_GT(panel, 0);
        bar = GetPanelMenuBar(panel);
        ASSERT_GT(bar, 0);
        // The dimmer is installed before each test runs, so every choice and shortcut shows
        // whether the dimmer was called.
        InstallMenuDimmerCallback(bar, OnDimmer);
        DisplayPanel(panel);
        enginetest::Focus(panel);
        Log().clear();
    }
    // Returns the item ids the menu callbacks logged, in order.
    std::vector<int> Chosen()
    {
        std::vector<int> out;
        for (const auto &r : Only("menu")) out.push_back(r.id);
        return out;
    }
    int panel = 0, bar = 0;
};

TEST_F(Menus, EachPanelGetsItsOwnInstanceWithTheSameIds)
{
    // A second panel from the same resource gets its own bar handle but the same item ids. Its
    // checked state is separate: unchecking OVERVIEW on it leaves the first bar's item checked.
    int other = LoadPanel(0, "ui_test.uir", MAINP);
    int otherBar = GetPanelMenuBar(other);
    ASSERT_GT(otherBar, 0);
    EXPECT_NE(otherBar, bar);
    SetMenuBarAttribute(otherBar, TESTMENU_VIEW_OVERVIEW, ATTR_CHECKED, 0);
    int mine = 0, theirs = 1;
    GetMenuBarAttribute(bar, TESTMENU_VIEW_OVERVIEW, ATTR_CHECKED, &mine);
    GetMenuBarAttribute(otherBar, TESTMENU_VIEW_OVERVIEW, ATTR_CHECKED, &theirs);
    EXPECT_EQ(mine, 1);
    EXPECT_EQ(theirs, 0);
    ASSERT_EQ(enginetest::ChooseMenuItem(otherBar, TESTMENU_FILE_NEW), 0);
    auto menu = Only("menu");
    ASSERT_EQ(menu.size(), 1u);
    // The menu record names the bar the item was chosen on, the item, and the panel that owns that
    // bar, which here is the second panel.
    EXPECT_EQ(menu[0], (Received{"menu", otherBar, TESTMENU_FILE_NEW, 0, other, 0}));
}

TEST_F(Menus, ChoosingRunsTheDimmerFirstAndDimmedItemsDoNotAct)
{
    // The dimmer is called with the bar and its panel before the item's callback runs, and nothing
    // else is logged.
    ASSERT_EQ(enginetest::ChooseMenuItem(bar, TESTMENU_VIEW_COLOR_RED), 0);
    std::vector<Received> expected = {{"dimmer", bar, panel, 0, 0, 0},
                                      {"menu", bar, TESTMENU_VIEW_COLOR_RED, 0, panel, 0}};
    EXPECT_EQ(Log(), expected);

    // Each case dims one level: the item itself, the item holding its submenu, the submenu, or the
    // whole menu. Each case checks that the chosen item goes inactive, then active again once
    // undimmed.
    struct {
        int dim;   // id dimmed
        int item;  // id chosen
    } cases[] = {{TESTMENU_VIEW_COLOR_RED, TESTMENU_VIEW_COLOR_RED},
                 {TESTMENU_VIEW_COLOR, TESTMENU_VIEW_COLOR_RED},
                 {TESTMENU_VIEW_COLOR_SUBMENU, TESTMENU_VIEW_COLOR_UP},
                 {TESTMENU_VIEW, TESTMENU_VIEW_ZOOMIN}};
    for (const auto &c : cases) {
        ASSERT_EQ(SetMenuBarAttribute(bar, c.dim, ATTR_DIMMED, 1), 0) << c.dim;
        EXPECT_FALSE(enginetest::MenuItemActive(bar, c.item)) << c.dim;
        Log().clear();
        enginetest::ChooseMenuItem(bar, c.item);
        // Choosing an inactive item calls no item callback.
        EXPECT_TRUE(Chosen().empty()) << c.dim;
        SetMenuBarAttribute(bar, c.dim, ATTR_DIMMED, 0);
        EXPECT_TRUE(enginetest::MenuItemActive(bar, c.item)) << c.dim;
    }
}

TEST_F(Menus, ShortcutsRunTheDimmerAndTheFirstActiveItemWithTheKey)
{
    // Two File items share Ctrl+Q, and the first active one in menu order takes the key.
    const int ctrlQ = VAL_MENUKEY_MODIFIER | 'Q';
    ASSERT_EQ(enginetest::PressShortcut(panel, ctrlQ), 0);
    // One shortcut press calls the dimmer exactly once.
    EXPECT_EQ(Only("dimmer").size(), 1u);
    EXPECT_EQ(Chosen(), std::vector<int>({TESTMENU_FILE_CLOSE}));
    // The second item with the key acts once the first is dimmed.
    SetMenuBarAttribute(bar, TESTMENU_FILE_CLOSE, ATTR_DIMMED, 1);
    Log().clear();
    enginetest::PressShortcut(panel, ctrlQ);
    EXPECT_EQ(Chosen(), std::vector<int>({TESTMENU_FILE_EXIT}));
    // A shortcut does not act while its item, a submenu holding it (dimmed
    // by its item or by its own id) or its menu is dimmed; the dimmer runs.
    const struct {
        int dim, key, item;
    } blocked[] = {
        {TESTMENU_VIEW_COLOR_UP, VAL_UP_ARROW_VKEY, TESTMENU_VIEW_COLOR_UP},
        {TESTMENU_VIEW_COLOR, VAL_UP_ARROW_VKEY, TESTMENU_VIEW_COLOR_UP},
        {TESTMENU_VIEW_COLOR_SUBMENU, VAL_UP_ARROW_VKEY, TESTMENU_VIEW_COLOR_UP},
        {TESTMENU_VIEW, VAL_UP_ARROW_VKEY, TESTMENU_VIEW_COLOR_UP},
        {TESTMENU_VIEW, VAL_PAGE_UP_VKEY, TESTMENU_VIEW_ZOOMIN},
    };
    // Each dim blocks the item, but the dimmer still runs once. Undimming the same id lets the
    // same key reach the item again.
    for (const auto &b : blocked) {
        ASSERT_EQ(SetMenuBarAttribute(bar, b.dim, ATTR_DIMMED, 1), 0);
        Log().clear();
        EXPECT_EQ(enginetest::PressShortcut(panel, b.key), 0);
        EXPECT_TRUE(Chosen().empty()) << b.dim;
        EXPECT_EQ(Only("dimmer").size(), 1u) << b.dim;
        SetMenuBarAttribute(bar, b.dim, ATTR_DIMMED, 0);
        Log().clear();
        enginetest::PressShortcut(panel, b.key);
        EXPECT_EQ(Chosen(), std::vector<int>({b.item})) << b.dim;
    }
}

TEST_F(Menus, TheDimmerCanEnableAnItemBeforeItsShortcutActs)
{
    // The item is dimmed before the press, so it can act only because its state is read after the
    // dimmer has undimmed it.
    SetMenuBarAttribute(bar, TESTMENU_VIEW_ZOOMIN, ATTR_DIMMED, 1);
    InstallMenuDimmerCallback(bar, [](int menuBar, int) {
        SetMenuBarAttribute(menuBar, TESTMENU_VIEW_ZOOMIN, ATTR_DIMMED, 0);
    });
    enginetest::PressShortcut(panel, VAL_PAGE_UP_VKEY);
    EXPECT_EQ(Chosen(), std::vector<int>({TESTMENU_VIEW_ZOOMIN}));
}

TEST_F(Menus, KeysInAChildPanelReachTheParentsMenuUnlessTheFocusedControlTakesThem)
{
    // A key pressed in a child panel goes first to the child's focused control and then to the
    // parent panel's menu bar.
    int child = LoadPanel(panel, "ui_test.uir", CHILD);
    DisplayPanel(child);
    int graph = NewCtrl(child, CTRL_GRAPH, "", 110, 0);
    InstallCtrlCallback(child, graph, OnControl, nullptr);
    Log().clear();
    ASSERT_EQ(enginetest::KeyPress(child, graph, VAL_PAGE_UP_VKEY), 0);
    EXPECT_EQ(Only("control", EVENT_KEYPRESS).size(), 1u);
    EXPECT_EQ(Chosen(), std::vector<int>({TESTMENU_VIEW_ZOOMIN}));
    Log().clear();
    // After SetCallbackResult(1), the control still hears the key, but neither the dimmer nor the
    // item runs, so the control has taken the key.
    SetCallbackResult(1);
    enginetest::KeyPress(child, graph, VAL_PAGE_UP_VKEY);
    EXPECT_EQ(Only("control", EVENT_KEYPRESS).size(), 1u);
    EXPECT_TRUE(Chosen().empty());
    EXPECT_TRUE(Only("dimmer").empty());
}

TEST_F(Menus, NewItemsGetIdsNoResourceOrDiscardedItemHas)
{
    // Run-time ids start above the resource's ids and rise with each new item, separators
    // included.
    int a = NewMenuItem(bar, TESTMENU_HELP, "Guide.pdf", -1, 0, OnMenu, nullptr);
    int sep = InsertSeparator(bar, TESTMENU_HELP, -1);
    int b = NewMenuItem(bar, TESTMENU_HELP, "__About", -1, 0, nullptr, nullptr);
    ASSERT_GT(a, TESTMENU_VIEW_OVERVIEW);
    EXPECT_GT(sep, a);
    EXPECT_GT(b, sep);
    // A discarded id is not handed out again: c comes after b.
    ASSERT_EQ(DiscardMenuItem(bar, b), 0);
    EXPECT_EQ(DiscardMenuItem(bar, b), UIE_InvalidMenuItem);
    int c = NewMenuItem(bar, TESTMENU_HELP, "Again", -1, 0, nullptr, nullptr);
    EXPECT_GT(c, b);
    // Passing an existing item id inserts the new item before it instead of appending, which is
    // why First leads the walk.
    int before = NewMenuItem(bar, TESTMENU_HELP, "First", a, 0, nullptr, nullptr);

    // Walk the menu as the Window menu does.
    int count = 0, id = 0;
    // The walk starts at the first id and follows the next ids. The count bounds it, and 0 marks
    // the end. The separator reads back with an empty name, and the discarded item is absent.
    GetMenuBarAttribute(bar, TESTMENU_HELP, ATTR_NUM_MENU_ITEMS, &count);
    GetMenuBarAttribute(bar, TESTMENU_HELP, ATTR_FIRST_ITEM_ID, &id);
    std::vector<int> ids;
    std::vector<std::string> names;
    for (int i = 0; i < count && id; ++i) {
        char name[256];
        GetMenuBarAttribute(bar, id, ATTR_ITEM_NAME, name);
        ids.push_back(id);
        names.push_back(name);
        GetMenuBarAttribute(bar, id, ATTR_NEXT_ITEM_ID, &id);
    }
    EXPECT_EQ(ids, std::vector<int>({before, a, sep, c}));
    EXPECT_EQ(names, std::vector<std::string>({"First", "Guide.pdf", "", "Again"}));
    EXPECT_EQ(id, 0);

    char name[256];
    // Names read back exactly as the resource stores them.
    GetMenuBarAttribute(bar, TESTMENU_VIEW_COLOR_RED, ATTR_ITEM_NAME, name);
    EXPECT_STREQ(name, "__Red");
    ASSERT_EQ(SetMenuBarAttribute(bar, a, ATTR_ITEM_NAME, "Renamed"), 0);
    GetMenuBarAttribute(bar, a, ATTR_ITEM_NAME, name);
    EXPECT_STREQ(name, "Renamed");

    // Emptying leaves no items, and the ids of the removed items are no longer accepted.
    ASSERT_EQ(EmptyMenu(bar, TESTMENU_HELP), 0);
    GetMenuBarAttribute(bar, TESTMENU_HELP, ATTR_NUM_MENU_ITEMS, &count);
    GetMenuBarAttribute(bar, TESTMENU_HELP, ATTR_FIRST_ITEM_ID, &id);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(SetMenuBarAttribute(bar, a, ATTR_DIMMED, 1), UIE_InvalidMenuItem);
}

TEST_F(Menus, ItemCallbacksSetAtRunTimeAndUnboundItems)
{
    int item = NewMenuItem(bar, TESTMENU_HELP, "Doc", -1, 0, nullptr, nullptr);
    // The cast passes the function with the exact menu-callback pointer type that this attribute
    // reads.
    ASSERT_EQ(SetMenuBarAttribute(bar, item, ATTR_CALLBACK_FUNCTION_POINTER, static_cast<MenuCallbackPtr>(OnMenu)), 0);
    enginetest::ChooseMenuItem(bar, item);
    EXPECT_EQ(Chosen(), std::vector<int>({item}));
    // An item whose resource callback nobody wrote stays and does nothing.
    Log().clear();
    // Choosing the item still succeeds and the item stays active; no callback runs.
    EXPECT_EQ(enginetest::ChooseMenuItem(bar, TESTMENU_FILE_UNBOUND), 0);
    EXPECT_TRUE(Chosen().empty());
    EXPECT_TRUE(enginetest::MenuItemActive(bar, TESTMENU_FILE_UNBOUND));
}

TEST_F(Menus, APanelThatIsGoingCallsNoDimmerAndNoItem)
{
    // While the panel is being discarded, a menu choice and a shortcut on it reach neither the
    // dimmer nor an item.
    InstallCtrlCallback(
        panel, MAINP_CANVAS,
        [](int p, int, int event, void *, int, int) {
            if (event == EVENT_DISCARD) {
                enginetest::ChooseMenuItem(GetPanelMenuBar(p), TESTMENU_FILE_NEW);
                enginetest::PressShortcut(p, VAL_MENUKEY_MODIFIER | 'N');
            }
            return 0;
        },
        nullptr);
    ASSERT_EQ(DiscardPanel(panel), 0);
    EXPECT_TRUE(Chosen().empty());
    EXPECT_TRUE(Only("dimmer").empty());
    EXPECT_EQ(Only("control", EVENT_DISCARD).size(), 1u);   // the hidden button
}

TEST_F(Menus, ADiscardedBarGivesErrors)
{
    // After the bar is discarded, its old handle fails everywhere with UIE_InvalidMenuBar and the
    // panel reports no bar. Loading a bar again gives a larger handle.
    ASSERT_EQ(DiscardMenuBar(bar), 0);
    int v = 0;
    EXPECT_EQ(GetMenuBarAttribute(bar, TESTMENU_FILE_NEW, ATTR_CHECKED, &v), UIE_InvalidMenuBar);
    EXPECT_EQ(NewMenuItem(bar, TESTMENU_HELP, "x", -1, 0, nullptr, nullptr), UIE_InvalidMenuBar);
    EXPECT_EQ(enginetest::ChooseMenuItem(bar, TESTMENU_FILE_NEW), UIE_InvalidMenuBar);
    EXPECT_EQ(GetPanelMenuBar(panel), 0);
    int again = LoadMenuBar(panel, "ui_test.uir", TESTMENU);
    EXPECT_GT(again, bar);
}

}  // namespace
