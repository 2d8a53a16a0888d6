// The overview's drawing: the reduction and placement of its canvas, the
// yellow field-of-view frame, and which image window it shows as the focus
// moves.
#include "overview_fixture.h"

// Rows: panel width, image size -> reduction, canvas size and place, label
// text and left. The label stands at 120 as designed.
TEST_F(OverviewTest, ReductionAndCanvasFollowTheImageSize)
{
    struct Case {
        int panelWidth, w, h;
        int k, cW, cH, cLeft, cTop, labelLeft;
    };
    const Case cases[] = {
        {200, 150, 100, 1, 150, 100, 25, 10, 100},       // fits: centred, 1:1
        {200, 200, 120, 1, 200, 120, 0, 0, 100},         // exactly panel wide, label high
        {200, 201, 120, 2, 100, 60, 50, 30, 88},         // one column too many
        {200, 200, 121, 2, 100, 60, 50, 30, 88},         // one row too many
        {200, 512, 512, 5, 102, 102, 49, 9, 88},         // 256, 170, 128 are not below 120
        {200, 1000, 50, 6, 166, 8, 17, 56, 88},          // 1000 / 5 = 200 is not below 200
        {200, 50, 1000, 9, 5, 111, 98, 5, 88},           // 1000 / 8 = 125 is not below 120
        {200, 100000, 100000, 834, 119, 119, 41, 1, 88},
        {300, 512, 512, 5, 102, 102, 99, 9, 138},        // the panel's own width counts
        {300, 300, 100, 1, 300, 100, 0, 10, 150},
        {200, 3, 2000, 17, 1, 117, 100, 2, 88},          // 3 / 17 columns: still one
        {200, 2000, 3, 11, 181, 1, 10, 60, 88},          // 3 / 11 rows: still one
    };
    Start();
    const int ov = OverviewPanel();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " in " << c.panelWidth);
        SetPanelAttribute(ov, ATTR_WIDTH, c.panelWidth);
        EXPECT_EQ(SetOverviewPanelCanvasSize(ov, c.w, c.h), c.k);
        EXPECT_EQ(Ctrl(ov, OVERVPANEL_OV_CANVAS, ATTR_WIDTH), c.cW);
        EXPECT_EQ(Ctrl(ov, OVERVPANEL_OV_CANVAS, ATTR_HEIGHT), c.cH);
        EXPECT_EQ(Ctrl(ov, OVERVPANEL_OV_CANVAS, ATTR_LEFT), c.cLeft);
        EXPECT_EQ(Ctrl(ov, OVERVPANEL_OV_CANVAS, ATTR_TOP), c.cTop);
        EXPECT_EQ(Label(ov), "1:" + std::to_string(c.k));
        EXPECT_EQ(Ctrl(ov, OVERVPANEL_OV_CANVAS, ATTR_LABEL_LEFT), c.labelLeft);
        EXPECT_EQ(Ctrl(ov, OVERVPANEL_OV_CANVAS, ATTR_LABEL_TOP), 120);
    }
}

// Rows: field of view and reduction -> the frame drawn (top, left, height,
// width on the canvas). A reduction of 0 draws as 1.
TEST_F(OverviewTest, FrameIsTheFieldOfViewReduced)
{
    struct Case {
        Rect fov;
        int reduction;
        Rect frame;
    };
    const Case cases[] = {
        {{40, 80, 100, 200}, 4, {10, 20, 25, 50}},
        {{43, 87, 103, 207}, 4, {10, 21, 25, 51}},
        {{0, 0, 100, 150}, 1, {0, 0, 100, 150}},
        {{5, 6, 20, 30}, 0, {5, 6, 20, 30}},
    };
    Start();
    const int ov = OverviewPanel();
    SetOverviewPanelCanvasSize(ov, 150, 100);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "reduction " << c.reduction << ", fov " << c.fov.top
                                        << " " << c.fov.left << " " << c.fov.height << " "
                                        << c.fov.width);
        SetCtrlAttribute(ov, OVERVPANEL_OV_CANVAS, ATTR_PEN_FILL_COLOR, VAL_BLACK);
        CanvasDrawRect(ov, OVERVPANEL_OV_CANVAS, MakeRect(0, 0, VAL_TO_EDGE, VAL_TO_EDGE),
                       VAL_DRAW_INTERIOR);
        EXPECT_EQ(DrawOverviewCanvasFOVBox(ov, c.fov.top, c.fov.left, c.fov.height, c.fov.width,
                                           c.reduction),
                  0);
        const Rect r = c.frame;
        int wrong = 0;
        for (int y = 0; y < 100 && wrong < 5; ++y) {
            for (int x = 0; x < 150 && wrong < 5; ++x) {
                const bool inside = y >= r.top && y < r.top + r.height && x >= r.left &&
                                    x < r.left + r.width;
                const bool edge = inside && (y == r.top || y == r.top + r.height - 1 ||
                                             x == r.left || x == r.left + r.width - 1);
                int colour = -1;
                CanvasGetPixel(ov, OVERVPANEL_OV_CANVAS, x, y, &colour);
                if (colour != (edge ? 0xFFFF00 : 0)) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex << colour;
                    ++wrong;
                }
            }
        }
    }
}

// Switching the overview on draws the current window; a zoom redraws it with
// the new field of view.
TEST_F(OverviewTest, ShowsTheWholePlaneAndFramesTheFieldOfView)
{
    Start();
    ImageSpace *is = Open(WriteImage("a.ics", 600, 400));
    ASSERT_NE(is, nullptr);
    Choose(MAINMENU_OPTIONS_OVERVIEW);
    EXPECT_EQ(ratio, 4);
    ExpectOverviewShows(is, 4);

    Choose(MAINMENU_ZOOM_ZOOM_IN);
    Choose(MAINMENU_ZOOM_ZOOM_IN);
    ASSERT_LT(is->fov.width, 600);
    ASSERT_LT(is->fov.height, 400);
    ExpectOverviewShows(is, 4);
}

// The overview follows the focus between image windows, and a redraw of a
// window of another workspace leaves it alone.
TEST_F(OverviewTest, FollowsTheFocusBetweenImageWindows)
{
    Start();
    ImageSpace *a = Open(WriteImage("a.ics", 300, 200));
    const int aPanel = a->panel;
    ImageSpace *b = Open(WriteImage("b.ics", 600, 400));
    const int bPanel = b->panel;
    Choose(MAINMENU_OPTIONS_OVERVIEW);
    ExpectOverviewShows(GetImageSpacePointerForPanelHandle(bPanel), 4);

    enginetest::Focus(aPanel);
    EXPECT_EQ(ratio, 2);
    ExpectOverviewShows(GetImageSpacePointerForPanelHandle(aPanel), 2);
    enginetest::Focus(bPanel);
    EXPECT_EQ(ratio, 4);
    ExpectOverviewShows(GetImageSpacePointerForPanelHandle(bPanel), 4);

    ASSERT_EQ(CreateNewWorkSpace("Other"), 0);
    ImageSpace *c = Open(WriteImage("c.ics", 150, 100));
    const int cPanel = c->panel;
    enginetest::Focus(bPanel);
    ASSERT_EQ(currentWorkSpace, 1);
    DisplayCurrentImage(GetImageSpacePointerForPanelHandle(cPanel), 0);
    EXPECT_EQ(ratio, 4);
    ExpectOverviewShows(GetImageSpacePointerForPanelHandle(bPanel), 4);
}
