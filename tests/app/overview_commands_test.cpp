// The overview's commands: the menu toggle and its check mark, the hidden
// Close button, dragging the field of view, and the overview going off with
// the last image window.
#include "overview_fixture.h"

TEST_F(OverviewTest, MenuItemAndToolbarButtonSwitchTheOverview)
{
    Start();
    ImageSpace *is = Open(WriteImage("a.ics", 300, 200));
    ASSERT_NE(is, nullptr);
    ExpectOverviewState(1, 0);

    Choose(MAINMENU_OPTIONS_OVERVIEW);
    ExpectOverviewState(1, 1);
    ExpectOverviewShows(is, 2);
    Choose(MAINMENU_OPTIONS_OVERVIEW);
    ExpectOverviewState(1, 0);

    // The toolbar's Overview button stands for the same item.
    Toolbar_PressItem(Ws(1)->toolbar, 12);
    enginetest::ProcessEvents();
    ExpectOverviewState(1, 1);
    Toolbar_PressItem(Ws(1)->toolbar, 12);
    enginetest::ProcessEvents();
    ExpectOverviewState(1, 0);
}

TEST_F(OverviewTest, CloseButtonAlwaysLeavesTheOverviewOff)
{
    Start();
    Open(WriteImage("a.ics", 300, 200));
    const int ov = OverviewPanel();
    // Off already: stays off.
    EXPECT_EQ(cbCloseOVPanel(ov, OVERVPANEL_CLOSE_OV_BUTTON, EVENT_COMMIT, nullptr, 0, 0), 0);
    ExpectOverviewState(1, 0);
    // On: the window's close box presses the hidden button.
    Choose(MAINMENU_OPTIONS_OVERVIEW);
    ExpectOverviewState(1, 1);
    EXPECT_EQ(enginetest::ClosePanelAsUser(ov), 0);
    enginetest::ProcessEvents();
    ExpectOverviewState(1, 0);
    // And the menu item switches it on again from there.
    Choose(MAINMENU_OPTIONS_OVERVIEW);
    ExpectOverviewState(1, 1);
}

// A drag on the canvas of the overview (reduction 4) moves the field of view
// of the image window at each tick; a position whose scroll value lies
// outside a bar leaves that bar where it was; releasing the button ends it.
TEST_F(OverviewTest, DragMovesTheFieldOfView)
{
    Start();
    ImageSpace *is = Open(WriteImage("a.ics", 600, 400));
    ASSERT_NE(is, nullptr);
    // Larger than the workspace's free area at zoom 1: both bars are shown.
    ASSERT_EQ(is->scale, 1.0f);
    ASSERT_EQ(Ctrl(is->panel, is->hScrollBar, ATTR_VISIBLE), 1);
    ASSERT_EQ(Ctrl(is->panel, is->vScrollBar, ATTR_VISIBLE), 1);
    ASSERT_LT(is->canvasWidth, 600);
    ASSERT_LT(is->canvasHeight, 400);
    Choose(MAINMENU_OPTIONS_OVERVIEW);
    ASSERT_EQ(ratio, 4);
    const int ov = OverviewPanel();
    const int bitmap = is->currentBitmap;
    auto timerOn = [&] { return Ctrl(ov, OVERVPANEL_DRAWTIMER, ATTR_ENABLED); };
    auto barValue = [&](int bar) {
        int v = -1;
        ScrollBar_GetAttribute(is->panel, bar, ATTR_SCROLLBAR_VALUE, &v);
        return v;
    };

    EXPECT_EQ(timerOn(), 0);
    EXPECT_EQ(enginetest::TickTimer(ov, OVERVPANEL_DRAWTIMER), enginetest::kNotDelivered);
    ASSERT_EQ(enginetest::MouseDown(ov, OVERVPANEL_OV_CANVAS, 9, 19), 0);
    EXPECT_EQ(timerOn(), 1);

    struct Step {
        int x, y;        // mouse on the overview canvas
        int h, v;        // scroll values after the tick
    };
    const Step steps[] = {
        {9, 19, 40, 80},
        {30, 5, 124, 24},
        {160, 50, 124, 204},   // 161 x 4 is past the width: the horizontal bar stays
        {-3, 120, 124, 204},   // left of the canvas, and 121 x 4 is past the height
        {-1, -1, 0, 0},        // 0 x 4 is the bars' minimum
        {149, 99, 600, 400},   // the last canvas pixel reaches the bars' maximum
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "mouse at " << s.x << ", " << s.y);
        enginetest::MouseMove(ov, OVERVPANEL_OV_CANVAS, s.x, s.y);
        ASSERT_EQ(enginetest::TickTimer(ov, OVERVPANEL_DRAWTIMER), 0);
        EXPECT_EQ(barValue(is->hScrollBar), s.h);
        EXPECT_EQ(barValue(is->vScrollBar), s.v);
        // At zoom 1 the canvas shows a window of its own size that slides
        // over the image in proportion to the bar's value.
        EXPECT_EQ(is->fov.left, int(s.h / 600.0 * (600 - is->canvasWidth)));
        EXPECT_EQ(is->fov.top, int(s.v / 400.0 * (400 - is->canvasHeight)));
        EXPECT_EQ(is->fov.width, is->canvasWidth);
        EXPECT_EQ(is->fov.height, is->canvasHeight);
        ExpectCanvasShowsItsPlane(is);
        ExpectOverviewShows(is, 4);
    }
    // Scrolling only stretches the bitmap already made.
    EXPECT_EQ(is->currentBitmap, bitmap);

    enginetest::MouseUp(ov, OVERVPANEL_OV_CANVAS, 20, 20);
    enginetest::TickTimer(ov, OVERVPANEL_DRAWTIMER);
    EXPECT_EQ(timerOn(), 0);
    EXPECT_EQ(barValue(is->hScrollBar), 600);
    EXPECT_EQ(barValue(is->vScrollBar), 400);
}

// Each workspace's overview belongs to it: a drag on the overview of
// another workspace scrolls that workspace's window (the click makes it
// current), and its close box switches off that overview only.
TEST_F(OverviewTest, OverviewOfAnotherWorkspaceActsOnItsOwn)
{
    Start();
    const int aPanel = Open(WriteImage("a.ics", 600, 400))->panel;
    Choose(MAINMENU_OPTIONS_OVERVIEW);
    ASSERT_EQ(CreateNewWorkSpace("Other"), 0);
    const int bPanel = Open(WriteImage("b.ics", 600, 400))->panel;
    Choose(MAINMENU_OPTIONS_OVERVIEW);
    const int otherOverview = Ws(2)->overviewPanel;

    enginetest::Focus(aPanel);
    ASSERT_EQ(currentWorkSpace, 1);
    EXPECT_EQ(enginetest::MouseDown(otherOverview, OVERVPANEL_OV_CANVAS, 30, 20), 0);
    EXPECT_EQ(enginetest::TickTimer(otherOverview, OVERVPANEL_DRAWTIMER), 0);
    enginetest::MouseUp(otherOverview, OVERVPANEL_OV_CANVAS, 30, 20);
    enginetest::TickTimer(otherOverview, OVERVPANEL_DRAWTIMER);
    const ImageSpace *a = GetImageSpacePointerForPanelHandle(aPanel);
    const ImageSpace *b = GetImageSpacePointerForPanelHandle(bPanel);
    EXPECT_EQ(a->fov.left, 0);
    EXPECT_EQ(a->fov.top, 0);
    EXPECT_GT(b->fov.left, 0);
    EXPECT_GT(b->fov.top, 0);

    enginetest::Focus(aPanel);
    ASSERT_EQ(currentWorkSpace, 1);
    EXPECT_EQ(enginetest::ClosePanelAsUser(otherOverview), 0);
    enginetest::ProcessEvents();
    ExpectOverviewState(2, 0);
    ExpectOverviewState(1, 1);
}

// Closing image windows: a click on the overview first draws the window that
// remains, so that a drag scrolls it with its own reduction; the overview
// goes off with the last window.
TEST_F(OverviewTest, ClosingTheLastImageWindowSwitchesTheOverviewOff)
{
    Start();
    const int aPanel = Open(WriteImage("a.ics", 300, 200))->panel;
    Open(WriteImage("b.ics", 600, 400));
    Choose(MAINMENU_OPTIONS_OVERVIEW);
    EXPECT_EQ(ratio, 4);

    Choose(MAINMENU_FILE_CLOSEIMAGE);
    enginetest::ProcessEvents();
    ASSERT_EQ(GetCurrentImageSpace()->panel, aPanel);
    ExpectOverviewState(1, 1);
    // The overview shows the remaining window at once, not the closed one.
    EXPECT_EQ(ratio, 2);
    ExpectOverviewShows(GetCurrentImageSpace(), 2);
    const int ov = OverviewPanel();
    enginetest::MouseDown(ov, OVERVPANEL_OV_CANVAS, 10, 10);
    EXPECT_EQ(ratio, 2);
    ExpectOverviewShows(GetCurrentImageSpace(), 2);
    enginetest::MouseUp(ov, OVERVPANEL_OV_CANVAS, 10, 10);
    enginetest::TickTimer(ov, OVERVPANEL_DRAWTIMER);

    Choose(MAINMENU_FILE_CLOSEIMAGE);
    enginetest::ProcessEvents();
    EXPECT_EQ(GetCurrentImageSpace(), nullptr);
    ExpectOverviewState(1, 0);

    // A new window does not bring it back by itself.
    ImageSpace *c = Open(WriteImage("c.ics", 150, 100));
    ExpectOverviewState(1, 0);
    Choose(MAINMENU_OPTIONS_OVERVIEW);
    ExpectOverviewShows(c, 1);
}
