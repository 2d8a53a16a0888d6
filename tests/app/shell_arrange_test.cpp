// Window menu commands that arrange workspace and image windows.
#include "shell_fixture.h"

namespace {

// Cascading takes each workspace out of its zoom and steps it 30 down and 3 right per place in the
// list. Each keeps its size: 300 by 500 for the second and 600 wide for the first.
TEST_F(ShellTest, CascadeWorkspacesStepsThemDownAndRestoresZoom)
{
    Start();
    ASSERT_EQ(CreateNewWorkSpace("B"), 0);
    ASSERT_EQ(CreateNewWorkSpace("C"), 0);
    SetPanelSize(Ws(2)->panel, 300, 500);
    SetPanelAttribute(Ws(3)->panel, ATTR_WINDOW_ZOOM, VAL_MAXIMIZE);
    enginetest::ChooseMenuItem(Bar(1), MAINMENU_WINDOW_CASCADEWS);
    const int expected[][2] = {{30, 3}, {60, 6}, {90, 9}};
    for (int k = 1; k <= 3; ++k) {
        const int panel = Ws(k)->panel;
        EXPECT_EQ(Attr(panel, ATTR_WINDOW_ZOOM), VAL_NO_ZOOM) << k;
        EXPECT_EQ(Attr(panel, ATTR_TOP), expected[k - 1][0]) << k;
        EXPECT_EQ(Attr(panel, ATTR_LEFT), expected[k - 1][1]) << k;
    }
    EXPECT_EQ(Attr(Ws(2)->panel, ATTR_HEIGHT), 300);
    EXPECT_EQ(Attr(Ws(2)->panel, ATTR_WIDTH), 500);
    EXPECT_EQ(Attr(Ws(1)->panel, ATTR_WIDTH), 600);
}

struct TileCase {
    // The number of workspaces to open, counting the one Start makes.
    int workspaces;
    // top, left, height, width of each window, in list order
    std::vector<std::array<int, 4>> windows;
};

class Tiling : public ShellTest, public ::testing::WithParamInterface<TileCase> {};

// For the test screen of 800 x 800: width (800 - 100) / 2 = 350, height
// (800 - 200) / rows.
TEST_P(Tiling, PlacesWorkspacesInTwoColumns)
{
    int height = 0;
    int width = 0;
    // The expected numbers hold only for an 800 by 800 screen, so the test stops if the screen
    // differs.
    GetScreenSize(&height, &width);
    ASSERT_EQ(width, 800);
    ASSERT_EQ(height, 800);
    const TileCase c = GetParam();
    Start();
    for (int i = 1; i < c.workspaces; ++i) {
        ASSERT_EQ(CreateNewWorkSpace("W"), 0);
    }
    enginetest::ChooseMenuItem(Bar(1), MAINMENU_WINDOW_TILEWS);
    for (int i = 0; i < c.workspaces; ++i) {
        const int panel = Ws(i + 1)->panel;
        const auto &w = c.windows[i];
        EXPECT_EQ(Attr(panel, ATTR_TOP), w[0]) << i;
        EXPECT_EQ(Attr(panel, ATTR_LEFT), w[1]) << i;
        EXPECT_EQ(Attr(panel, ATTR_HEIGHT), w[2]) << i;
        EXPECT_EQ(Attr(panel, ATTR_WIDTH), w[3]) << i;
    }
}

// There are two columns, at left 12 and at 374 (12 + 350 + 12). The rows share a height of 600, so
// 1 or 2 workspaces get 600 each, 3 get 300 and 5 get 200. Rows start at 30 and 360 (30 + 300 +
// 30), or at 30, 260 and 490.
INSTANTIATE_TEST_SUITE_P(
    Table, Tiling,
    ::testing::Values(TileCase{1, {{30, 12, 600, 350}}},
                      TileCase{2, {{30, 12, 600, 350}, {30, 374, 600, 350}}},
                      TileCase{3, {{30, 12, 300, 350}, {30, 374, 300, 350}, {360, 12, 300, 350}}},
                      TileCase{5,
                               {{30, 12, 200, 350},
                                {30, 374, 200, 350},
                                {260, 12, 200, 350},
                                {260, 374, 200, 350},
                                {490, 12, 200, 350}}}),
    [](const auto &info) { return "Workspaces" + std::to_string(info.param.workspaces); });

// Cascading images steps each one 30 down and 3 right below a band of toolbar and menu height, and
// takes each out of its zoom. The last in list order comes to the front as the current image,
// though another had the focus, and the workspace's nextTop is left unchanged.
TEST_F(ShellTest, CascadeImagesPlacesThemBelowTheToolbarLastInFront)
{
    Start();
    const int images[] = {AddImageWindow("a"), AddImageWindow("b"), AddImageWindow("c")};
    const int ws = Ws(1)->panel;
    SetPanelAttribute(images[0], ATTR_WINDOW_ZOOM, VAL_MAXIMIZE);
    const int nextTop = Ws(1)->nextTop;
    enginetest::Focus(images[1]);
    enginetest::ChooseMenuItem(Bar(1), MAINMENU_WINDOW_CASCADEIS);
    const int band = gToolbarHeight + Attr(ws, ATTR_MENU_HEIGHT);
    ASSERT_GE(gToolbarHeight, 28);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(Attr(images[k - 1], ATTR_TOP), 30 * k + band) << k;
        EXPECT_EQ(Attr(images[k - 1], ATTR_LEFT), 3 * k) << k;
        EXPECT_EQ(Attr(images[k - 1], ATTR_WINDOW_ZOOM), VAL_NO_ZOOM) << k;
    }
    EXPECT_EQ(GetActivePanel(), images[2]);
    EXPECT_EQ(GetCurrentImageSpace()->panel, images[2]);
    EXPECT_EQ(Ws(1)->nextTop, nextTop);
}

// With no images, the command changes neither the active window nor the workspace's top of 10.
TEST_F(ShellTest, CascadeImagesWithoutImagesChangesNothing)
{
    Start();
    const int active = GetActivePanel();
    enginetest::ChooseMenuItem(Bar(1), MAINMENU_WINDOW_CASCADEIS);
    EXPECT_EQ(GetActivePanel(), active);
    EXPECT_EQ(Attr(Ws(1)->panel, ATTR_TOP), 10);
}

}  // namespace
