// The Window menu: tags, items, and bringing a panel to the front.
#include "shell_fixture.h"

#include "WindowMenu.h"

#include <algorithm>

namespace {

TEST(WindowMenuTag, HandleReadFromTheTextAfterTheLastBracket)
{
    // The handle is read from the digits after the last '['. The text also needs a ']' somewhere,
    // and a missing '[' or missing digits give -1; "a[1]b[34]" gives 34.
    struct Case {
        const char *text;
        int handle;
    } cases[] = {
        {"Arithmetic     [7]", 7}, {"x     [34]", 34}, {"run[12]", 12}, {"a[1]b[34]", 34},
        {"]x[9", 9},  // the ']' may stand anywhere
        {"x]", -1},   {"abc", -1},  {"[5", -1},      {"a[x]", -1},     {"", -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(findPanelHandleInString(c.text), c.handle) << c.text;
    }
    // A null string is refused with -1.
    EXPECT_EQ(findPanelHandleInString(nullptr), -1);
}

class WindowMenuTest : public ShellTest {
protected:
    // The menu bar that MakeMenu sets up and the panel that owns it; each call to MakeMenu
    // replaces both.
    int bar = 0;
    int owner = 0;

    // A window with a menu bar whose menu 68 gets the items.
    void MakeMenu()
    {
        owner = LoadPanel(0, "Kalmio_ui.uir", MAIN_PANEL);
        ASSERT_GT(owner, 0);
        bar = GetPanelMenuBar(owner);
        ASSERT_GT(bar, 0);
        // Registers this bar's Window menu with the window-menu code, so later display, hide and
        // remove calls act on it.
        setupWindowMenu(bar, MAINMENU_WINDOW);
    }
    // Number of items in the Window menu of the current bar.
    int Items() { return static_cast<int>(MenuItemNames(bar, MAINMENU_WINDOW).size()); }
};

// Before setupWindowMenu has run, each call returns -1. Display and hide still show and hide the
// panel, and no tag is added.
TEST_F(WindowMenuTest, UnsetModuleRefusesButStillShowsAndHides)
{
    const int panel = NewPanel(0, "Arithmetic", 10, 10, 100, 100);
    EXPECT_EQ(WindowMenuDisplayPanel(panel), -1);
    EXPECT_EQ(Attr(panel, ATTR_VISIBLE), 1);
    EXPECT_EQ(Title(panel), "Arithmetic");
    EXPECT_EQ(WindowMenuChangePanelTitle(panel, "New"), -1);
    EXPECT_EQ(Title(panel), "Arithmetic");
    EXPECT_EQ(WindowMenuHidePanel(panel), -1);
    EXPECT_EQ(Attr(panel, ATTR_VISIBLE), 0);
    EXPECT_EQ(WindowMenuClear(), -1);
}

TEST_F(WindowMenuTest, DisplayTagsOnceAndHideRemovesTheItem)
{
    MakeMenu();
    // Items the menu holds before any panel is listed.
    const int fixed = Items();
    const int panel = NewPanel(0, "Arithmetic", 10, 10, 100, 100);
    const std::string tagged = "Arithmetic     [" + std::to_string(panel) + "]";
    EXPECT_EQ(WindowMenuDisplayPanel(panel), 0);
    EXPECT_EQ(Title(panel), tagged);
    EXPECT_EQ(MenuItemNames(bar, MAINMENU_WINDOW).back(), tagged);
    // A second display finds the tagged item and adds no new one.
    EXPECT_EQ(WindowMenuDisplayPanel(panel), 0);
    EXPECT_EQ(Items(), fixed + 1);
    // Hide returns 1 when it removed an item and 0 when there was none; the title keeps its tag in
    // both cases.
    EXPECT_EQ(WindowMenuHidePanel(panel), 1);
    EXPECT_EQ(Items(), fixed);
    EXPECT_EQ(WindowMenuHidePanel(panel), 0);
    EXPECT_EQ(Title(panel), tagged);
    // A negative handle is refused.
    EXPECT_EQ(WindowMenuRemovePanel(-3), -1);
}

TEST_F(WindowMenuTest, ChangeTitleRenamesAListedPanelOnly)
{
    MakeMenu();
    const int listed = NewPanel(0, "One", 10, 10, 100, 100);
    const int unlisted = NewPanel(0, "Two", 10, 10, 100, 100);
    WindowMenuDisplayPanel(listed);
    EXPECT_EQ(WindowMenuChangePanelTitle(listed, "Uno"), 0);
    const std::string tagged = "Uno     [" + std::to_string(listed) + "]";
    EXPECT_EQ(Title(listed), tagged);
    const std::vector<std::string> items = MenuItemNames(bar, MAINMENU_WINDOW);
    EXPECT_EQ(items.back(), tagged);
    EXPECT_EQ(std::count_if(items.begin(), items.end(),
                            [](const std::string &s) { return s.rfind("One", 0) == 0; }),
              0);
    // Renaming a panel that is not listed succeeds but adds no tag.
    EXPECT_EQ(WindowMenuChangePanelTitle(unlisted, "Dos"), 0);
    EXPECT_EQ(Title(unlisted), "Dos");
}

TEST_F(WindowMenuTest, TitleThatLooksTaggedIsTaggedAndPointsAtItsOwnPanel)
{
    MakeMenu();
    const int other = NewPanel(0, "Other", 10, 10, 100, 100);
    DisplayPanel(other);
    // This title already ends in another panel's bracketed handle, and that ending must not be
    // taken as its tag.
    const std::string fake = "run[" + std::to_string(other) + "]";
    const int panel = NewPanel(0, fake.c_str(), 10, 10, 100, 100);
    // A ']' without a '[' is no tag either.
    const int bracket = NewPanel(0, "x]", 10, 10, 100, 100);
    WindowMenuDisplayPanel(panel);
    WindowMenuDisplayPanel(bracket);
    EXPECT_EQ(Title(panel), fake + "     [" + std::to_string(panel) + "]");
    EXPECT_EQ(Title(bracket), "x]     [" + std::to_string(bracket) + "]");
    SetActivePanel(other);
    // Choosing the item must activate the panel it belongs to, not the one the fake tag names.
    const int item = checkForItemInMenu(Title(panel).c_str());
    ASSERT_GT(item, 0);
    enginetest::ChooseMenuItem(bar, item);
    EXPECT_EQ(GetActivePanel(), panel);
}

TEST_F(WindowMenuTest, ItemsStayInTheMenuBarTheyWereAddedTo)
{
    MakeMenu();
    const int firstBar = bar;
    const int panel = NewPanel(0, "Dialog", 10, 10, 100, 100);
    WindowMenuDisplayPanel(panel);
    const int before = static_cast<int>(MenuItemNames(firstBar, MAINMENU_WINDOW).size());
    // A second MakeMenu makes a new bar current. Removing the panel then returns 0 and leaves the
    // first bar's item where it is.
    MakeMenu();
    EXPECT_EQ(WindowMenuRemovePanel(panel), 0);
    EXPECT_EQ(static_cast<int>(MenuItemNames(firstBar, MAINMENU_WINDOW).size()), before);
    // A menu bar that is gone cannot be read.
    DiscardPanel(owner);
    EXPECT_EQ(checkForItemInMenu("Dialog"), -1);
    EXPECT_EQ(WindowMenuAddPanel(panel), -1);
}

TEST_F(WindowMenuTest, LongTitleKeepsItsTagAndIsFoundAgain)
{
    MakeMenu();
    // A 255-character title leaves no room for the tag, so the text is cut by the tag's length;
    // for panel 12 the tag takes 9 characters and 246 t's remain.
    const std::string title(255, 't');
    const int panel = NewPanel(0, "x", 10, 10, 100, 100);
    SetPanelAttribute(panel, ATTR_TITLE, title.c_str());
    EXPECT_EQ(WindowMenuDisplayPanel(panel), 0);
    const std::string tag = "     [" + std::to_string(panel) + "]";
    const std::string tagged = Title(panel);
    EXPECT_EQ(tagged.size(), 255u);
    EXPECT_EQ(tagged, title.substr(0, 255 - tag.size()) + tag);
    EXPECT_EQ(WindowMenuDisplayPanel(panel), 0);   // found again: no second item
    EXPECT_EQ(WindowMenuHidePanel(panel), 1);
}

TEST_F(WindowMenuTest, ClearEmptiesTheWholeMenu)
{
    MakeMenu();
    WindowMenuDisplayPanel(NewPanel(0, "A", 10, 10, 100, 100));
    // Clear removes every item, including the fixed ones that setup added.
    EXPECT_EQ(WindowMenuClear(), 0);
    EXPECT_EQ(Items(), 0);
    const int panel = NewPanel(0, "B", 10, 10, 100, 100);
    // Discarding a panel that is not listed still succeeds and destroys the panel.
    EXPECT_EQ(WindowMenuDiscardPanel(panel), 0);
    EXPECT_EQ(Attr(panel, ATTR_VISIBLE), -12345);   // gone
}

}  // namespace
