// The workspace menu bar as the user sees it: every item's text, shortcut
// and check mark, the submenus and the separators.
#include "shell_fixture.h"

namespace {

// Checks a later workspace's menu bar item by item against kItems: text, shortcut, submenu id, and
// check state for check items. Separators are checked only for their separator flag. After that
// the menu titles are read by id, and the test confirms that this workspace's Help menu is empty
// and that File holds its expected number of items.
constexpr int kCtrl = VAL_MENUKEY_MODIFIER;
constexpr int kShift = VAL_SHIFT_MODIFIER;
// Used only as a marker in kItems; for a separator the text, shortcut, submenu and check state are
// not read.
constexpr int kSeparator = -1;   // in place of a shortcut

struct Item {
    int id;
    const char *text;   // for a submenu, the item that opens it
    int shortcut;       // kSeparator for a separator
    // For check items, the expected ATTR_CHECKED value: 0 for the overview window and 1 for the
    // bitmap cache.
    int checked;        // -1: not a check item
    // The id of the submenu the item opens, or 0; for example, Apply (32) opens 33 and Contrast
    // (44) opens 45.
    int submenu;
};

// Texts keep "__" exactly as the menu bar returns the item names. Ids missing from this table,
// such as 2, 20 and 24, are the menu titles checked below.
const Item kItems[] = {
    {3, "New Workspace", kCtrl | 'N', -1, 0},
    {4, "Rename Workspace", 0, -1, 0},
    {5, "Close Workspace", kCtrl | 'Q', -1, 0},
    {6, "", kSeparator, -1, 0},
    {7, "Open ICS File", kCtrl | 'O', -1, 0},
    {8, "Import Legacy Data File", 0, -1, 0},
    {9, "Close File", kCtrl | 'W', -1, 0},
    {10, "Save File", kCtrl | 'S', -1, 0},
    {11, "Save All Files", 0, -1, 0},
    {12, "", kSeparator, -1, 0},
    {13, "View Image Information", 0, -1, 0},
    {14, "", kSeparator, -1, 0},
    {15, "Export Plane as 2D Image", 0, -1, 0},
    {16, "Export as AVI movie", 0, -1, 0},
    {17, "AVI Movie options", 0, -1, 0},
    {18, "", kSeparator, -1, 0},
    {19, "Exit", kCtrl | 'Q', -1, 0},
    {21, "Cut", kCtrl | 'X', -1, 0},
    {22, "Copy", kCtrl | 'C', -1, 0},
    {23, "Paste", kCtrl | 'V', -1, 0},
    {25, "Zoom In", VAL_PAGE_UP_VKEY, -1, 0},
    {26, "Zoom out", VAL_PAGE_DOWN_VKEY, -1, 0},
    {28, "Extract/Delete data", 0, -1, 0},
    {29, "Arithmetic", 0, -1, 0},
    {30, "Histogram", 0, -1, 0},
    {32, "Apply", 0, -1, 33},
    {34, "__Red", 0, -1, 0},
    {35, "__Green", 0, -1, 0},
    {36, "__Blue", 0, -1, 0},
    {37, "Gray__scale", 0, -1, 0},
    {38, "", kSeparator, -1, 0},
    {39, "Rain__bow", 0, -1, 0},
    {40, "Re__verse Rainbow", 0, -1, 0},
    {41, "Seismic", 0, -1, 0},
    {42, "", kSeparator, -1, 0},
    {43, "Reset", VAL_FWD_DELETE_VKEY, -1, 0},
    {44, "Contrast", 0, -1, 45},
    {46, "Contrast Up", VAL_UP_ARROW_VKEY, -1, 0},
    {47, "Contrast Down", VAL_DOWN_ARROW_VKEY, -1, 0},
    {48, "Brightness", 0, -1, 49},
    {50, "Brightness Up", kShift | VAL_UP_ARROW_VKEY, -1, 0},
    {51, "Brightness Down", kShift | VAL_DOWN_ARROW_VKEY, -1, 0},
    {52, "", kSeparator, -1, 0},
    {53, "Reset", VAL_FWD_DELETE_VKEY, -1, 0},
    {55, "Load Image Scales", 0, -1, 0},
    {56, "Save Image Scales", 0, -1, 0},
    {57, "", kSeparator, -1, 0},
    {58, "Copy Image Scale", kCtrl | 'D', -1, 0},
    {59, "Apply Image Scale", kCtrl | 'F', -1, 0},
    {60, "", kSeparator, -1, 0},
    {61, "Copy All Scales", 0, -1, 0},
    {62, "Apply All Scales", 0, -1, 0},
    {64, "Display Overview Window", 0, 0, 0},
    {65, "Cache Display Bitmaps", 0, 1, 0},
    {66, "", kSeparator, -1, 0},
    {67, "Snap Image Panel to Default Size", kCtrl | 'P', -1, 0},
    {69, "Cascade Workspaces", 0, -1, 0},
    {70, "Tile Workspaces", 0, -1, 0},
    {71, "", kSeparator, -1, 0},
    {72, "Cascade Images in Workspace", 0, -1, 0},
    {73, "", kSeparator, -1, 0},
};

TEST_F(ShellTest, MenuBarHoldsEveryCommand)
{
    Start();
    // The second workspace's bar is used because, unlike the first, its Help menu stays empty and
    // so can be checked exactly.
    ASSERT_EQ(CreateNewWorkSpace("Second"), 0);
    const int bar = Bar(2);
    for (const Item &item : kItems) {
        int separator = -1;
        // A failed read means the id is not on the bar, and that stops the test instead of
        // cascading into false comparisons.
        ASSERT_EQ(GetMenuBarAttribute(bar, item.id, ATTR_IS_SEPARATOR, &separator), 0) << item.id;
        // Checks both directions: every separator is flagged as one, and no other item is.
        EXPECT_EQ(separator == 1, item.shortcut == kSeparator) << item.id;
        if (item.shortcut == kSeparator) {
            continue;
        }
        char text[256] = "";
        GetMenuBarAttribute(bar, item.id, ATTR_ITEM_NAME, text);
        EXPECT_STREQ(text, item.text) << item.id;
        int shortcut = -1;
        GetMenuBarAttribute(bar, item.id, ATTR_SHORTCUT_KEY, &shortcut);
        EXPECT_EQ(shortcut, item.shortcut) << item.id;
        int submenu = -1;
        GetMenuBarAttribute(bar, item.id, ATTR_SUBMENU_ID, &submenu);
        EXPECT_EQ(submenu, item.submenu) << item.id;
        // Only check items are read for a check mark.
        if (item.checked >= 0) {
            int checked = -1;
            GetMenuBarAttribute(bar, item.id, ATTR_CHECKED, &checked);
            EXPECT_EQ(checked, item.checked) << item.id;
        }
    }
    // The menus in order; Help is empty on a later workspace window.
    const char *menus[][2] = {{"2", "File"},     {"20", "Edit"},    {"24", "Zoom"},
                              {"27", "Processing"}, {"31", "Colour"}, {"54", "Scales"},
                              {"63", "Options"}, {"68", "Window"},  {"74", "Help"}};
    for (const auto &menu : menus) {
        char text[256] = "";
        // Ids are kept as strings beside the titles and converted here.
        GetMenuBarAttribute(bar, std::atoi(menu[0]), ATTR_ITEM_NAME, text);
        EXPECT_STREQ(text, menu[1]);
    }
    EXPECT_TRUE(MenuItemNames(bar, MAINMENU_HELP).empty());
    // 17 is the count of File entries in kItems, ids 3 to 19, including the four separators 6, 12,
    // 14 and 18.
    EXPECT_EQ(MenuItemNames(bar, MAINMENU_FILE).size(), 17u);
}

}  // namespace
