// The focus decides the current workspace and image window and which
// commands are enabled; the menu dimmer gives the focus back to the window
// whose commands are wanted.
#include "shell_fixture.h"

#include <set>

namespace {

// Menu items that need an image window; Paste follows the clipboard.
const int kImageItems[] = {9, 10, 11, 13, 15, 16, 21, 22, 25, 26, 28, 29, 30, 32, 44, 48, 64};
// Items the focus never touches.
const int kOtherItems[] = {3,  4,  5,  7,  8,  17, 19, 53, 55, 56, 58,
                           59, 61, 62, 65, 67, 69, 70, 72};
const int kImageButtons[] = {4, 5, 7, 8, 11, 12, 14, 15};

enum class Target { Image, Workspace };

struct DimCase {
    const char *name;
    Target focus;
    int paste;
};

class FocusDimming : public ShellTest, public ::testing::WithParamInterface<DimCase> {};

TEST_P(FocusDimming, DimsAndEnablesTheImageCommands)
{
    const DimCase c = GetParam();
    Start();
    const int image = AddImageWindow();
    const int bar = Bar(1);
    ToolbarType toolbar = Ws(1)->toolbar;
    ASSERT_NE(toolbar, nullptr);
    ASSERT_EQ(Toolbar_NumItems(toolbar), 15);
    // Start from the opposite state so that every change shows, and dim
    // the items the focus must leave alone.
    enginetest::Focus(c.focus == Target::Image ? Ws(1)->panel : image);
    for (int item : kOtherItems) {
        SetMenuBarAttribute(bar, item, ATTR_DIMMED, 1);
    }
    Toolbar_SetItemDimmed(toolbar, 1, 1);
    Toolbar_SetItemDimmed(toolbar, 3, 1);
    gPasteISAvailable = c.paste;

    enginetest::Focus(c.focus == Target::Image ? image : Ws(1)->panel);

    const bool dimmed = c.focus == Target::Workspace;
    for (int item : kImageItems) {
        EXPECT_EQ(Dimmed(bar, item), dimmed) << "item " << item;
    }
    for (int item : kOtherItems) {
        EXPECT_TRUE(Dimmed(bar, item)) << "item " << item;
    }
    EXPECT_EQ(Dimmed(bar, MAINMENU_EDIT_PASTE), c.paste != 1);
    auto buttonDimmed = [&](int position) {
        int d = -1;
        Toolbar_GetItemDimmed(toolbar, position, &d);
        return d == 1;
    };
    for (int position : kImageButtons) {
        EXPECT_EQ(buttonDimmed(position), dimmed) << "button " << position;
    }
    EXPECT_TRUE(buttonDimmed(1));
    EXPECT_EQ(buttonDimmed(3), dimmed);   // enabled by an image window, else left dimmed
    EXPECT_EQ(buttonDimmed(9), c.paste != 1);
    // A dimmed Colour submenu takes its items' shortcuts with it.
    EXPECT_EQ(enginetest::MenuItemActive(bar, MAINMENU_COLOUR_CONTRAST_UP), !dimmed);
}

INSTANTIATE_TEST_SUITE_P(Table, FocusDimming,
                         ::testing::Values(DimCase{"Image", Target::Image, 0},
                                           DimCase{"ImagePaste", Target::Image, 1},
                                           DimCase{"Workspace", Target::Workspace, 0},
                                           DimCase{"WorkspacePaste", Target::Workspace, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ShellTest, DialogFocusLeavesTheCommandsAsTheyWere)
{
    Start();
    const int image = AddImageWindow();
    const int bar = Bar(1);
    for (int first : {image, Ws(1)->panel}) {
        enginetest::Focus(first);
        const bool before = Dimmed(bar, MAINMENU_FILE_CLOSEIMAGE);
        gPasteISAvailable = 1;   // would change Paste if the dialog counted
        enginetest::Focus(histogramPanel);
        EXPECT_EQ(Dimmed(bar, MAINMENU_FILE_CLOSEIMAGE), before);
        EXPECT_TRUE(Dimmed(bar, MAINMENU_EDIT_PASTE));
        EXPECT_EQ(lastFocusedPanel, histogramPanel);
        gPasteISAvailable = 0;
    }
}

TEST_F(ShellTest, FocusMakesTheOwnerCurrent)
{
    Start();
    const int a1 = AddImageWindow("a1");
    const int a2 = AddImageWindow("a2");
    ASSERT_EQ(CreateNewWorkSpace("B"), 0);
    const int b1 = AddImageWindow("b1");
    const int wsA = Ws(1)->panel;
    const int wsB = Ws(2)->panel;
    struct Case {
        int panel;
        int result;
        int workspace;
        int image;   // panel of the current image window, 0 for none
    } cases[] = {
        {a1, 0, 1, a1}, {b1, 0, 2, b1}, {a2, 0, 1, a2},
        // A workspace window keeps its own current image, or takes its last
        // one when it becomes current: never one of another workspace.
        {wsA, 1, 1, a2}, {wsB, 1, 2, b1}, {wsA, 1, 1, a2},
        {histogramPanel, -1, 1, a2}, {99999, -1, 1, a2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetCurrentTWNSpaceForPanelHandle(c.panel), c.result) << c.panel;
        EXPECT_EQ(currentWorkSpace, c.workspace) << c.panel;
        const ImageSpace *is = GetCurrentImageSpace();
        EXPECT_EQ(is ? is->panel : 0, c.image) << c.panel;
    }
    EXPECT_EQ(GetImageSpacePointerForPanelHandle(b1)->panel, b1);
    EXPECT_EQ(currentWorkSpace, 1);   // the pointer look-up changes nothing
    EXPECT_EQ(GetImageSpacePointerForPanelHandle(wsB), nullptr);
}

TEST_F(ShellTest, SwitchingToAnEmptyWorkspaceLeavesNoCurrentImage)
{
    Start();
    const int a1 = AddImageWindow();
    ASSERT_EQ(CreateNewWorkSpace("B"), 0);
    enginetest::Focus(a1);
    ASSERT_EQ(GetCurrentImageSpace()->panel, a1);
    enginetest::Focus(Ws(2)->panel);
    EXPECT_EQ(GetCurrentImageSpace(), nullptr);
    // Close File from workspace B's menu has nothing to close.
    SetMenuBarAttribute(Bar(2), MAINMENU_FILE_CLOSEIMAGE, ATTR_DIMMED, 0);
    enginetest::ChooseMenuItem(Bar(2), MAINMENU_FILE_CLOSEIMAGE);
    EXPECT_EQ(Ws(1)->nImageSpaces, 1);
    EXPECT_EQ(ListNumItems(Ws(1)->imageSpaces), 1u);
}

TEST_F(ShellTest, MenuDimmerGivesTheFocusBackBeforeAMenuCommandActs)
{
    Start();
    const int a1 = AddImageWindow("a1");
    const int a2 = AddImageWindow("a2");
    enginetest::Focus(a1);
    // The window system moved the focus on its own (as opening a menu may),
    // without the program being told: the current image is stale.
    InstallMainCallback(nullptr, nullptr, 0);
    SetActivePanel(a2);
    InstallMainCallback(usualMainCallback, nullptr, 0);
    SetCurrentImageSpaceIndex(2);
    enginetest::ChooseMenuItem(Bar(1), MAINMENU_FILE_CLOSEIMAGE);
    enginetest::ProcessEvents();
    // Close File acted on the window that last had the focus.
    ASSERT_EQ(Ws(1)->nImageSpaces, 1);
    EXPECT_EQ(static_cast<ImageSpace *>(ListGetPtrToItem(Ws(1)->imageSpaces, 1))->panel, a2);
    const std::vector<int> live = enginetest::LivePanels();
    EXPECT_EQ(std::set<int>(live.begin(), live.end()).count(a1), 0u);
}

TEST_F(ShellTest, CommandsOfAnUnfocusedImageStayOffFromTheWorkspace)
{
    Start();
    AddImageWindow();
    enginetest::Focus(Ws(1)->panel);
    enginetest::PressShortcut(Ws(1)->panel, VAL_MENUKEY_MODIFIER | 'W');
    enginetest::ProcessEvents();
    EXPECT_EQ(Ws(1)->nImageSpaces, 1);
}

}  // namespace
