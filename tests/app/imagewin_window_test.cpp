// The image window as a window: control groups per dimension count, where
// windows open, titles, moving and resizing, Snap, scrolling with its
// redraw timer.
#include "imagewin_fixture.h"

#include "ScrollBar.h"
#include "scrollbar_fixture.h"

namespace {

int Ramp(int x, int y, int plane) { return (x * 7 + y * 13 + plane * 101) % 1000; }

// Every control of each dimension group, and those that group 3 holds besides.
const int kGroupControls[6][6] = {
    {HYB_PANEL_DIM_3_RING, HYB_PANEL_DIM_3_SLIDE, HYB_PANEL_DIM_3_DECORATION,
     HYB_PANEL_DIM3_COLOUR_CHECKBOX, HYB_PANEL_DIM3_INTENSITY_CHKBOX, HYB_PANEL_DIM3_HUESBUTTON},
    {HYB_PANEL_DIM_4_RING, HYB_PANEL_DIM_4_SLIDE, HYB_PANEL_DIM_4_DECORATION,
     HYB_PANEL_DIM4_COLOUR_CHECKBOX, HYB_PANEL_DIM4_INTENSITY_CHKBOX, HYB_PANEL_DIM4_HUESBUTTON},
    {HYB_PANEL_DIM_5_RING, HYB_PANEL_DIM_5_SLIDE, HYB_PANEL_DIM_5_DECORATION,
     HYB_PANEL_DIM5_COLOUR_CHECKBOX, HYB_PANEL_DIM5_INTENSITY_CHKBOX, HYB_PANEL_DIM5_HUESBUTTON},
    {HYB_PANEL_DIM_6_RING, HYB_PANEL_DIM_6_SLIDE, HYB_PANEL_DIM_6_DECORATION,
     HYB_PANEL_DIM6_COLOUR_CHECKBOX, HYB_PANEL_DIM6_INTENSITY_CHKBOX, HYB_PANEL_DIM6_HUESBUTTON},
    {HYB_PANEL_DIM_7_RING, HYB_PANEL_DIM_7_SLIDE, HYB_PANEL_DIM_7_DECORATION,
     HYB_PANEL_DIM7_COLOUR_CHECKBOX, HYB_PANEL_DIM7_INTENSITY_CHKBOX, HYB_PANEL_DIM7_HUESBUTTON},
    {HYB_PANEL_DIM_8_RING, HYB_PANEL_DIM_8_SLIDE, HYB_PANEL_DIM_8_DECORATION,
     HYB_PANEL_DIM8_COLOUR_CHECKBOX, HYB_PANEL_DIM8_INTENSITY_CHKBOX, HYB_PANEL_DIM8_HUESBUTTON},
};
const int kGroup3Extras[] = {HYB_PANEL_DIM_1_RING, HYB_PANEL_DIM_2_RING, HYB_PANEL_DECORATION,
                             HYB_PANEL_TEXTMSG,    HYB_PANEL_TEXTMSG_2,  HYB_PANEL_PLAY_BUTTON,
                             HYB_PANEL_STOP_BUTTON, HYB_PANEL_SPEEDKNOB};

bool Exists(int panel, int control)
{
    int top = 0;
    return GetCtrlAttribute(panel, control, ATTR_TOP, &top) == 0;
}

// Which of groups 3 .. 8 are on the panel (all of a group's controls, or
// none of them: anything else fails).
std::vector<int> GroupsPresent(int panel)
{
    std::vector<int> present;
    for (int g = 3; g <= 8; ++g) {
        int count = 0;
        int total = 0;
        for (int id : kGroupControls[g - 3]) {
            count += Exists(panel, id);
            ++total;
        }
        if (g == 3) {
            for (int id : kGroup3Extras) {
                count += Exists(panel, id);
                ++total;
            }
        }
        EXPECT_TRUE(count == 0 || count == total) << "group " << g << " partly there";
        if (count == total) {
            present.push_back(g);
        }
    }
    return present;
}

}  // namespace

// Each window keeps the groups of the dimensions its data set has; the
// control box reaches from the top frame to the last group's frame.
TEST_F(ImageWindowTest, ControlGroupsFollowTheDimensions)
{
    Start();
    struct Case {
        std::vector<size_t> dims;
        std::vector<int> groups;
    };
    const Case cases[] = {
        {{5, 4}, {}},
        {{5, 4, 2}, {3}},
        {{5, 4, 2, 2, 2}, {3, 4, 5}},
        {{5, 4, 1, 1, 1, 1, 1, 2}, {3, 4, 5, 6, 7, 8}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dims.size() << " dimensions");
        char name[32];
        std::snprintf(name, sizeof name, "d%d.ics", n++);
        ImageSpace *is = Open(WriteU16(name, c.dims, Ramp));
        ASSERT_NE(is, nullptr);
        const int panel = is->panel;
        EXPECT_EQ(GroupsPresent(panel), c.groups);
        for (int g = 3; g <= 8; ++g) {
            EXPECT_EQ(is->controlsDiscarded[g - 1], g > int(c.dims.size()) ? 1 : 0) << g;
        }
        EXPECT_TRUE(Exists(panel, HYB_PANEL_CANVAS));
        EXPECT_TRUE(Exists(panel, HYB_PANEL_REPEAT_BUTTON));
        EXPECT_TRUE(Exists(panel, HYB_PANEL_SCROLLBAR_TIMER));
        EXPECT_TRUE(Exists(panel, HYB_PANEL_PLAY_TIMER));
        if (c.dims.size() == 2) {
            EXPECT_EQ(is->controlBoxHeight, 1);
            continue;
        }
        const int last = kGroupControls[c.dims.size() - 3][2];
        EXPECT_EQ(is->controlBoxHeight,
                  Ctrl(panel, last, ATTR_TOP) + Ctrl(panel, last, ATTR_HEIGHT) -
                      Ctrl(panel, HYB_PANEL_DECORATION, ATTR_TOP) +
                      2 * Attr(panel, ATTR_FRAME_THICKNESS));
        // The groups moved as one: the top frame stands where the box is.
        EXPECT_EQ(Ctrl(panel, HYB_PANEL_DECORATION, ATTR_TOP), is->controlBoxTop);
        EXPECT_EQ(Ctrl(panel, HYB_PANEL_DECORATION, ATTR_LEFT), 4 + is->controlBoxLeft);
    }
}

// A data set that loses a dimension loses its group; the flags only rise,
// and a count outside 2 .. 8 changes nothing.
TEST_F(ImageWindowTest, ControlBoxHeightForFewerDimensions)
{
    Start();
    ImageSpace *is = Open(WriteU16("five.ics", {5, 4, 2, 2, 2}, Ramp));
    ASSERT_NE(is, nullptr);
    int height = 0;
    int flags[8] = {0, 0, 0, 0, 0, 1, 1, 1};
    EXPECT_EQ(GetControlBoxHeight(is->panel, 9, &height, flags), -1);
    EXPECT_EQ(GetControlBoxHeight(is->panel, 1, &height, flags), -1);
    EXPECT_EQ(GroupsPresent(is->panel), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(GetControlBoxHeight(is->panel, 4, &height, flags), 0);
    EXPECT_EQ(GroupsPresent(is->panel), (std::vector<int>{3, 4}));
    EXPECT_EQ(std::vector<int>(flags, flags + 8), (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(height, Ctrl(is->panel, HYB_PANEL_DIM_4_DECORATION, ATTR_TOP) +
                          Ctrl(is->panel, HYB_PANEL_DIM_4_DECORATION, ATTR_HEIGHT) -
                          Ctrl(is->panel, HYB_PANEL_DECORATION, ATTR_TOP) +
                          2 * Attr(is->panel, ATTR_FRAME_THICKNESS));
}

// The k-th window of a workspace opens k steps of (title bar + frame down,
// frame right) from the workspace's origin; equal file names get "~"s.
TEST_F(ImageWindowTest, WindowsCascadeAndTitlesStayUnique)
{
    Start();
    const std::string path = WriteU16("a.ics", {20, 16}, Ramp);
    std::vector<ImageSpace *> windows;
    for (int k = 0; k < 3; ++k) {
        windows.push_back(Open(path));
        ASSERT_NE(windows.back(), nullptr);
    }
    const int f = Attr(windows[0]->panel, ATTR_FRAME_THICKNESS);
    const int t = Attr(windows[0]->panel, ATTR_TITLEBAR_THICKNESS);
    const char *titles[] = {"a.ics", "a.ics~", "a.ics~~"};
    for (int k = 0; k < 3; ++k) {
        const ImageSpace *is = static_cast<ImageSpace *>(ListGetPtrToItem(Ws(1)->imageSpaces, k + 1));
        EXPECT_EQ(Attr(is->panel, ATTR_TOP), gWorkSpaceTop + (k + 1) * (t + f)) << k;
        EXPECT_EQ(Attr(is->panel, ATTR_LEFT), (k + 1) * f) << k;
        EXPECT_STREQ(is->title, titles[k]);
    }
    ImageSpace *second = static_cast<ImageSpace *>(ListGetPtrToItem(Ws(1)->imageSpaces, 2));
    enginetest::Focus(second->panel);
    ASSERT_EQ(GetCurrentImageSpace(), second);
    EXPECT_EQ(Title(second->panel), "a.ics~ 100%");
    Choose(MAINMENU_ZOOM_ZOOM_OUT);
    EXPECT_EQ(Title(second->panel), "a.ics~ 50%");
    Choose(MAINMENU_ZOOM_ZOOM_OUT);
    Choose(MAINMENU_ZOOM_ZOOM_OUT);
    EXPECT_EQ(Title(second->panel), "a.ics~ 12%");
}

// A title at full length stays within its 255 characters and still unique:
// the "~"s take the place of its last characters.
TEST_F(ImageWindowTest, FullLengthTitlesStayBoundedAndUnique)
{
    Start();
    const std::string path = WriteU16("a.ics", {5, 4}, Ramp);
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(Open(path), nullptr);
    }
    auto window = [](int k) {
        return static_cast<ImageSpace *>(ListGetPtrToItem(Ws(1)->imageSpaces, k));
    };
    const std::string name(255, 'x');
    std::snprintf(window(1)->title, 256, "%s", name.c_str());
    const std::string longPath = "/data/" + name;
    struct Case {
        int window;
        std::string title;
    };
    const Case cases[] = {
        {2, std::string(254, 'x') + "~"},
        {3, std::string(253, 'x') + "~~"},
        {4, std::string(252, 'x') + "~~~"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(setImageDisplayTitle(window(c.window), longPath.c_str()), 0);
        EXPECT_EQ(std::string(window(c.window)->title), c.title) << c.window;
        // (a panel title reads back in 255 characters at most)
        EXPECT_EQ(Title(window(c.window)->panel), (c.title + " 100%").substr(0, 255));
    }
    // Setting a title again keeps it apart from the others, not from itself.
    ASSERT_EQ(setImageDisplayTitle(window(3), nullptr), 0);
    EXPECT_EQ(std::string(window(3)->title), std::string(253, 'x') + "~~");
}

// Dragging a window into the toolbar band puts it back below the band.
TEST_F(ImageWindowTest, WindowsStayBelowTheToolbar)
{
    Start();
    ImageSpace *is = Open(WriteU16("a.ics", {5, 4}, Ramp));
    ASSERT_NE(is, nullptr);
    const int tops[][2] = {{0, gWorkSpaceTop + 22},
                           {gWorkSpaceTop + 21, gWorkSpaceTop + 22},
                           {gWorkSpaceTop + 22, gWorkSpaceTop + 22},
                           {gWorkSpaceTop + 40, gWorkSpaceTop + 40}};
    for (const auto &t : tops) {
        enginetest::MovePanelAsUser(is->panel, t[0], 30);
        EXPECT_EQ(Attr(is->panel, ATTR_TOP), t[1]) << "moved to " << t[0];
        EXPECT_EQ(Attr(is->panel, ATTR_LEFT), 30);
    }
}

// A window the user makes smaller than its image: the canvas fills what is
// left above the control box, with both bars; Snap brings the window back
// to the size that fits the image at its zoom.
TEST_F(ImageWindowTest, ResizedWindowGetsBarsAndSnapsBack)
{
    Start();
    ImageSpace *is = Open(WriteU16("a.ics", {600, 200}, Ramp));
    ASSERT_NE(is, nullptr);
    const int panel = is->panel;
    const int m = Attr(panel, ATTR_PANEL_MARGIN);
    const int openHeight = Attr(panel, ATTR_HEIGHT);
    const int openWidth = Attr(panel, ATTR_WIDTH);
    // As wide as the workspace allows (600 less the window's left), with a
    // horizontal bar under a canvas that gave it 16 pixels of its height.
    EXPECT_EQ(openHeight, 200 + 1 + m);
    EXPECT_EQ(openWidth, 600 - Attr(panel, ATTR_LEFT));
    EXPECT_EQ(Ctrl(panel, HYB_PANEL_CANVAS, ATTR_HEIGHT), 200 - 16);
    EXPECT_EQ(Ctrl(panel, is->hScrollBar, ATTR_VISIBLE), 1);

    enginetest::ResizePanelAsUser(panel, 150, 250);
    EXPECT_EQ(Attr(panel, ATTR_HEIGHT), 150);
    EXPECT_EQ(Attr(panel, ATTR_WIDTH), 250);
    // Height: the room above the control box (of 1), less the horizontal
    // bar; width: the room is the wider of the panel and the control box,
    // less the vertical bar.
    const int canvasH = 150 - 1 - m - 16;
    const int canvasW = 355 - 16;
    EXPECT_EQ(Ctrl(panel, HYB_PANEL_CANVAS, ATTR_HEIGHT), canvasH);
    EXPECT_EQ(Ctrl(panel, HYB_PANEL_CANVAS, ATTR_WIDTH), canvasW);
    EXPECT_EQ(Ctrl(panel, is->vScrollBar, ATTR_VISIBLE), 1);
    EXPECT_EQ(Ctrl(panel, is->hScrollBar, ATTR_VISIBLE), 1);
    EXPECT_EQ(sbtest::Attr(panel, is->vScrollBar, ATTR_SCROLLBAR_WIDTH), 16);
    EXPECT_EQ(sbtest::Attr(panel, is->vScrollBar, ATTR_SCROLLBAR_HEIGHT), canvasH);
    EXPECT_EQ(sbtest::Attr(panel, is->hScrollBar, ATTR_SCROLLBAR_HEIGHT), 16);
    EXPECT_EQ(sbtest::Attr(panel, is->hScrollBar, ATTR_SCROLLBAR_WIDTH), canvasW);
    EXPECT_EQ(Ctrl(panel, is->hScrollBar, ATTR_TOP), Ctrl(panel, HYB_PANEL_CANVAS, ATTR_TOP) + canvasH);
    EXPECT_EQ(Ctrl(panel, is->vScrollBar, ATTR_LEFT), Ctrl(panel, HYB_PANEL_CANVAS, ATTR_LEFT) + canvasW);
    EXPECT_EQ(sbtest::Attr(panel, is->vScrollBar, ATTR_SCROLLBAR_MAX), 200);
    EXPECT_EQ(sbtest::Attr(panel, is->hScrollBar, ATTR_SCROLLBAR_MAX), 600);
    EXPECT_EQ(is->fov.height, canvasH);
    EXPECT_EQ(is->fov.width, canvasW);
    ExpectCanvasShowsItsPlane(is);

    Choose(MAINMENU_OPTIONS_SNAP_IS_PANEL);
    EXPECT_EQ(Attr(panel, ATTR_HEIGHT), openHeight);
    EXPECT_EQ(Attr(panel, ATTR_WIDTH), openWidth);
    EXPECT_EQ(Ctrl(panel, is->vScrollBar, ATTR_VISIBLE), 0);
    EXPECT_EQ(Ctrl(panel, HYB_PANEL_CANVAS, ATTR_HEIGHT), 200 - 16);
}

// After Close File the last image window left is the current one, and it
// has the focus, whichever window the closed one was.
TEST_F(ImageWindowTest, CloseFileLeavesTheLastWindowCurrent)
{
    Start();
    const std::string path = WriteU16("a.ics", {40, 30}, Ramp);
    for (int closed : {3, 1, 2}) {
        SCOPED_TRACE(closed);
        std::vector<int> panels;
        for (int k = 0; k < 3; ++k) {
            panels.push_back(Open(path)->panel);
        }
        enginetest::Focus(panels[closed - 1]);
        ASSERT_EQ(GetCurrentImageSpace()->panel, panels[closed - 1]);
        Choose(MAINMENU_FILE_CLOSEIMAGE);
        enginetest::ProcessEvents();
        panels.erase(panels.begin() + (closed - 1));
        ASSERT_EQ(GetCurrentWorkSpace()->nImageSpaces, 2);
        EXPECT_EQ(GetCurrentImageSpace()->panel, panels.back());
        EXPECT_EQ(GetActivePanel(), panels.back());
        while (GetCurrentWorkSpace()->nImageSpaces > 0) {
            Choose(MAINMENU_FILE_CLOSEIMAGE);
        }
    }
}

// However small the user makes the window, a scroll bar shown runs along
// the whole canvas side and covers no control of the control box.
TEST_F(ImageWindowTest, ScrollBarsOfASmallWindowCoverNoControl)
{
    Start();
    ImageSpace *is = Open(WriteU16("a.ics", {600, 200, 3}, Ramp));
    ASSERT_NE(is, nullptr);
    const int panel = is->panel;
    struct Box {
        int top, left, height, width;
    };
    auto overlap = [](Box a, Box b) {
        return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
               b.top < a.top + a.height;
    };
    std::vector<int> controls(std::begin(kGroupControls[0]), std::end(kGroupControls[0]));
    controls.insert(controls.end(), std::begin(kGroup3Extras), std::end(kGroup3Extras));
    const struct {
        int height, width;
    } sizes[] = {{100, 250}, {150, 250}, {300, 120}, {90, 90}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(testing::Message() << size.height << " x " << size.width);
        enginetest::ResizePanelAsUser(panel, size.height, size.width);
        const Box canvas{Ctrl(panel, HYB_PANEL_CANVAS, ATTR_TOP), Ctrl(panel, HYB_PANEL_CANVAS, ATTR_LEFT),
                         Ctrl(panel, HYB_PANEL_CANVAS, ATTR_HEIGHT), Ctrl(panel, HYB_PANEL_CANVAS, ATTR_WIDTH)};
        int shown = 0;
        for (int bar : {is->hScrollBar, is->vScrollBar}) {
            if (!Ctrl(panel, bar, ATTR_VISIBLE)) {
                continue;
            }
            ++shown;
            const Box b{Ctrl(panel, bar, ATTR_TOP), Ctrl(panel, bar, ATTR_LEFT),
                        sbtest::Attr(panel, bar, ATTR_SCROLLBAR_HEIGHT),
                        sbtest::Attr(panel, bar, ATTR_SCROLLBAR_WIDTH)};
            if (bar == is->vScrollBar) {
                EXPECT_EQ(b.top, canvas.top);
                EXPECT_EQ(b.height, canvas.height);
            } else {
                EXPECT_EQ(b.left, canvas.left);
                EXPECT_EQ(b.width, canvas.width);
            }
            for (int id : controls) {
                const Box c{Ctrl(panel, id, ATTR_TOP), Ctrl(panel, id, ATTR_LEFT), Ctrl(panel, id, ATTR_HEIGHT),
                            Ctrl(panel, id, ATTR_WIDTH)};
                EXPECT_FALSE(Ctrl(panel, id, ATTR_VISIBLE) && overlap(b, c)) << "control " << id;
            }
        }
        EXPECT_GT(shown, 0);   // the image is clipped at every one of these sizes
        ExpectCanvasShowsItsPlane(is);
    }
}

// Scrolling: a drag step enables the redraw timer, whose ticks make the
// view follow the bar without building a bitmap; the end of the scroll
// stops the timer and draws once more. Line steps wait for the end.
TEST_F(ImageWindowTest, ScrollingRedrawsThroughTheTimer)
{
    Start();
    ImageSpace *is = Open(WriteU16("a.ics", {300, 200}, Ramp));
    ASSERT_NE(is, nullptr);
    const int panel = is->panel;
    Choose(MAINMENU_ZOOM_ZOOM_IN);
    ASSERT_EQ(Ctrl(panel, is->hScrollBar, ATTR_VISIBLE), 1);
    ASSERT_EQ(Ctrl(panel, is->vScrollBar, ATTR_VISIBLE), 1);
    const int bitmap = is->currentBitmap;
    const int bar = is->hScrollBar;
    auto timerOn = [&] { return Ctrl(panel, HYB_PANEL_SCROLLBAR_TIMER, ATTR_ENABLED); };
    EXPECT_EQ(timerOn(), 0);
    EXPECT_EQ(is->fov.left, 0);

    // End: the far end, drawn at once.
    enginetest::KeyPress(panel, bar, VAL_END_VKEY);
    EXPECT_EQ(sbtest::Attr(panel, bar, ATTR_SCROLLBAR_VALUE), 300);
    EXPECT_EQ(is->fov.left, 300 - is->fov.width);
    EXPECT_EQ(timerOn(), 0);
    ExpectCanvasShowsItsPlane(is);

    // A line step by the arrow button moves the view when the button is let go.
    enginetest::KeyPress(panel, bar, VAL_HOME_VKEY);
    const int arrow = sbtest::Attr(panel, bar, ATTR_SCROLLBAR_WIDTH) - 5;
    sbtest::PressAt(panel, bar, arrow);
    EXPECT_EQ(sbtest::Attr(panel, bar, ATTR_SCROLLBAR_VALUE), 1);
    EXPECT_EQ(is->fov.left, 0);
    sbtest::ReleaseAt(panel, bar, arrow);
    const int stepped = is->fov.left;
    EXPECT_EQ(stepped, static_cast<int>(1.0 / 300 * (300 - is->canvasWidth / 2.0)));

    // A thumb drag: the view follows at each tick, no bitmap is built.
    sbtest::PressAt(panel, bar, 20);
    sbtest::MoveTo(panel, bar, 60);
    EXPECT_EQ(timerOn(), 1);
    const int dragged = sbtest::Attr(panel, bar, ATTR_SCROLLBAR_VALUE);
    EXPECT_GT(dragged, 1);
    EXPECT_EQ(is->fov.left, stepped);
    enginetest::TickTimer(panel, HYB_PANEL_SCROLLBAR_TIMER);
    EXPECT_EQ(is->fov.left, static_cast<int>(dragged / 300.0 * (300 - is->canvasWidth / 2.0)));
    ExpectCanvasShowsItsPlane(is);
    sbtest::MoveTo(panel, bar, 90);
    sbtest::ReleaseAt(panel, bar, 90);
    EXPECT_EQ(timerOn(), 0);
    const int released = sbtest::Attr(panel, bar, ATTR_SCROLLBAR_VALUE);
    EXPECT_EQ(is->fov.left, static_cast<int>(released / 300.0 * (300 - is->canvasWidth / 2.0)));
    ExpectCanvasShowsItsPlane(is);
    EXPECT_EQ(is->currentBitmap, bitmap);
    EXPECT_EQ(is->cachedBitmaps[0], bitmap);
}
