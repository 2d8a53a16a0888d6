// The workspace toolbar: fifteen positions whose buttons stand for menu
// items.
#include "shell_fixture.h"

namespace {

std::vector<int> gInvoked;

void Record(int menuBar, int menuItem, void *, int panel)
{
    EXPECT_EQ(GetPanelMenuBar(panel), menuBar);
    gInvoked.push_back(menuItem);
}

TEST_F(ShellTest, EachButtonInvokesItsMenuItem)
{
    Start();
    const int bar = Bar(1);
    ToolbarType toolbar = Ws(1)->toolbar;
    ASSERT_NE(toolbar, nullptr);
    ASSERT_EQ(Toolbar_NumItems(toolbar), 15);
    const int items[] = {3, 7, 10, 11, 16, 21, 22, 23, 25, 26, 30, 64};
    for (int item : items) {
        InstallMenuCallback(bar, item, Record, nullptr);
    }
    // An image window has the focus, so that every button is enabled.
    const int image = AddImageWindow();
    gPasteISAvailable = 1;
    enginetest::Focus(image);
    struct Case {
        int position;
        int item;   // 0: a separator, which does nothing
    } cases[] = {{1, 3},   {2, 0},   {3, 7},   {4, 10},  {5, 11},  {6, 0},   {7, 21}, {8, 22},
                 {9, 23},  {10, 0},  {11, 30}, {12, 64}, {13, 0},  {14, 25}, {15, 26}};
    for (const Case &c : cases) {
        gInvoked.clear();
        Toolbar_PressItem(toolbar, c.position);
        enginetest::ProcessEvents();
        EXPECT_EQ(gInvoked, c.item ? std::vector<int>{c.item} : std::vector<int>{})
            << "position " << c.position;
    }
}

TEST_F(ShellTest, ToolbarBandLiesBetweenMenuAndImageWindows)
{
    Start();
    const WorkSpace *ws = Ws(1);
    int height = 0;
    Toolbar_GetAttribute(ws->toolbar, TOOLBAR_ATTR_HEIGHT, &height);
    EXPECT_EQ(gToolbarHeight, std::max(height, 23) + 5);
    EXPECT_EQ(ws->nextTop, Attr(ws->panel, ATTR_MENU_HEIGHT) + gToolbarHeight);
    EXPECT_EQ(ws->nextLeft, 0);
    EXPECT_EQ(ws->firstImage, 1);
}

TEST_F(ShellTest, NewWorkspaceButtonOpensAnotherWindow)
{
    Start();
    Toolbar_PressItem(Ws(1)->toolbar, 1);
    enginetest::ProcessEvents();
    ASSERT_EQ(GetNumberOfWorkSpaces(), 2);
    EXPECT_EQ(currentWorkSpace, 2);
    // Each workspace has its own menu bar and Window menu item.
    EXPECT_NE(Bar(1), Bar(2));
    EXPECT_EQ(MenuItemNames(Bar(2), MAINMENU_WINDOW).back(), Title(Ws(2)->panel));
}

}  // namespace
