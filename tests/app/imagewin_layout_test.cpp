// Layout arithmetic of an image window: canvas size in both branches of
// both directions, placement of the canvas, bars and control box, field of
// view, initial zoom and zoom limits. Tables of cases, no panels.
#include "HYB_Funcs.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

std::string Str(const Rect &r)
{
    return "(top " + std::to_string(r.top) + ", left " + std::to_string(r.left) + ", height " +
           std::to_string(r.height) + ", width " + std::to_string(r.width) + ")";
}

bool SameRect(const Rect &a, const Rect &b)
{
    return a.top == b.top && a.left == b.left && a.height == b.height && a.width == b.width;
}

}  // namespace

// Rows: workspace height, panel top, panel height, control box height,
// scaled image height, resized -> canvas height, panel height, bar.
// Margin 4 throughout.
TEST(ImagewinLayout, CanvasHeight)
{
    struct Case {
        const char *what;
        int wsH, pTop, pH, cbH, sH, resized;
        int canvas, panel, bar;
    };
    const Case cases[] = {
        {"fits", 600, 80, 0, 100, 300, 0, 300, 404, 0},
        {"fits exactly is not enough", 600, 80, 0, 100, 416, 0, 416, 520, 1},
        {"taller than the workspace", 600, 80, 0, 100, 2000, 0, 416, 520, 1},
        {"squeezed keeps 65", 200, 80, 0, 100, 2000, 0, 65, 120, 1},
        {"squeezed keeps a smaller image", 200, 80, 0, 100, 40, 0, 40, 120, 1},
        {"below the workspace", 200, 300, 0, 100, 2000, 0, 65, 1, 1},
        {"2-d image: control box of 1", 600, 80, 0, 1, 300, 0, 300, 305, 0},
        {"resized, fits", 0, 80, 500, 100, 300, 1, 300, -1, 0},
        {"resized, fills the room", 0, 80, 300, 100, 500, 1, 196, -1, 1},
        {"resized, squeezed keeps 65", 0, 80, 150, 100, 300, 1, 65, -1, 1},
        {"resized, squeezed small image, no bar", 0, 80, 150, 100, 60, 1, 60, -1, 0},
        {"resized, squeezed 65 exactly, no bar", 0, 80, 150, 100, 65, 1, 65, -1, 0},
        {"resized, squeezed 66, bar", 0, 80, 150, 100, 66, 1, 65, -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ImageWindowGeometry g{};
        g.workspaceHeight = c.wsH;
        g.panelTop = c.pTop;
        g.panelHeight = c.pH;
        g.controlBoxHeight = c.cbH;
        g.margin = 4;
        const CanvasHeightLayout out = LayoutCanvasHeight(g, c.sH, c.resized);
        EXPECT_EQ(out.canvasHeight, c.canvas);
        EXPECT_EQ(out.panelHeight, c.panel);
        EXPECT_EQ(out.verticalBar, c.bar);
    }
}

// Rows: workspace width, panel left, panel width, control box width, scaled
// image width, resized, vertical bar -> canvas width, panel width, bar.
TEST(ImagewinLayout, CanvasWidth)
{
    struct Case {
        const char *what;
        int wsW, pLeft, pW, cbW, sW, resized, vbar;
        int canvas, panel, bar;
    };
    const Case cases[] = {
        {"narrower than the control box", 800, 20, 0, 355, 300, 0, 0, 300, 359, 0},
        {"wider than the control box", 800, 20, 0, 355, 500, 0, 0, 500, 504, 0},
        {"with the vertical bar", 800, 20, 0, 355, 500, 0, 1, 500, 520, 0},
        {"the vertical bar makes it wider than the box", 800, 20, 0, 355, 340, 0, 1, 340, 360,
         0},
        {"wider than the workspace", 800, 20, 0, 355, 1000, 0, 1, 760, 780, 1},
        {"near the right edge", 800, 790, 0, 355, 500, 0, 0, 6, 10, 1},
        {"past the right edge", 800, 800, 0, 355, 500, 0, 0, 1, 1, 1},
        {"resized, fits", 0, 20, 400, 355, 300, 1, 1, 300, -1, 0},
        {"resized, fills the room", 0, 20, 400, 355, 1000, 1, 1, 380, -1, 1},
        {"resized narrower than the box", 0, 20, 300, 355, 1000, 1, 0, 355, -1, 1},
        {"resized, room equal to the image still shows a bar", 0, 20, 300, 355, 355, 1, 0,
         355, -1, 1},
        {"resized, squeezed keeps 65", 0, 20, 60, 355, 1000, 1, 1, 65, -1, 1},
        {"resized, squeezed small image, no bar", 0, 20, 60, 355, 50, 1, 1, 50, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ImageWindowGeometry g{};
        g.workspaceWidth = c.wsW;
        g.panelLeft = c.pLeft;
        g.panelWidth = c.pW;
        g.controlBoxWidth = c.cbW;
        g.margin = 4;
        const CanvasWidthLayout out = LayoutCanvasWidth(g, c.sW, c.resized, c.vbar);
        EXPECT_EQ(out.canvasWidth, c.canvas);
        EXPECT_EQ(out.panelWidth, c.panel);
        EXPECT_EQ(out.horizontalBar, c.bar);
    }
}

// Canvas placement, then bars and control box around it. Rows: panel
// width and height, control box width and height, canvas width and height,
// bars -> canvas top and left, canvas height after the bar, bar rectangles,
// control box top and left. Margin 4.
TEST(ImagewinLayout, CanvasBarsAndControlBox)
{
    struct Case {
        const char *what;
        int pW, pH, cbW, cbH, cW, cH, hbar, vbar;
        int top, left, finalH;
        Rect hRect, vRect;
        int boxTop, boxLeft;
    };
    const Rect none{};
    const Case cases[] = {
        // An image of 200 x 150 at zoom 1 under a wider control box: the
        // canvas is centred, the box starts at the left edge.
        {"fits, box wider", 359, 254, 355, 100, 200, 150, 0, 0, 0, 77, 150, none, none, 150, 0},
        {"fits, odd width", 359, 254, 355, 100, 201, 150, 0, 0, 0, 77, 150, none, none, 150, 0},
        // An image wider than the box: the box is centred under it.
        {"fits, image wider", 504, 404, 355, 100, 500, 300, 0, 0, 0, 0, 300, none, none, 300, 73},
        {"both bars", 780, 520, 355, 100, 760, 416, 1, 1, 0, 0, 400,
         MakeRect(400, 0, 16, 760), MakeRect(0, 760, 400, 16), 416, 203},
        // A panel the user made larger than needed: centred both ways, the
        // box under the canvas with a gap equal to the canvas's top margin.
        {"resized larger", 800, 700, 355, 100, 300, 300, 0, 0, 148, 248, 300, none, none, 596,
         221},
        {"box wider than the panel", 300, 600, 355, 100, 280, 400, 1, 0, 40, 8, 384,
         MakeRect(424, 8, 16, 280), none, 480, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ImageWindowGeometry g{};
        g.panelWidth = c.pW;
        g.panelHeight = c.pH;
        g.controlBoxWidth = c.cbW;
        g.controlBoxHeight = c.cbH;
        g.margin = 4;
        const CanvasPosition pos = PlaceCanvas(g, c.cW, c.cH, c.hbar, c.vbar);
        EXPECT_EQ(pos.top, c.top);
        EXPECT_EQ(pos.left, c.left);
        const CanvasSurroundings s =
            PlaceCanvasSurroundings(g, MakeRect(pos.top, pos.left, c.cH, c.cW), c.hbar, c.vbar);
        EXPECT_EQ(s.canvasHeight, c.finalH);
        if (c.hbar) {
            EXPECT_TRUE(SameRect(s.horizontalBar, c.hRect)) << Str(s.horizontalBar);
        }
        if (c.vbar) {
            EXPECT_TRUE(SameRect(s.verticalBar, c.vRect)) << Str(s.verticalBar);
        }
        EXPECT_EQ(s.controlBoxTop, c.boxTop);
        EXPECT_EQ(s.controlBoxLeft, c.boxLeft);
    }
}

// Rows: bar values, image size, canvas size, zoom -> field of view.
TEST(ImagewinLayout, FieldOfView)
{
    struct Case {
        const char *what;
        int hv, vv, W, H, cW, cH;
        float scale;
        Rect fov;   // top, left, height, width
    };
    const Case cases[] = {
        {"start", 0, 0, 512, 512, 256, 256, 1.0f, {0, 0, 256, 256}},
        {"far end", 512, 512, 512, 512, 256, 256, 1.0f, {256, 256, 256, 256}},
        {"middle", 256, 128, 512, 512, 256, 256, 1.0f, {64, 128, 256, 256}},
        {"zoom 2, far end", 512, 0, 512, 512, 256, 256, 2.0f, {0, 384, 128, 128}},
        {"zoom 1/2", 100, 0, 512, 512, 128, 256, 0.5f, {0, 50, 512, 256}},
        {"odd canvas at zoom 2", 512, 0, 512, 300, 301, 300, 2.0f, {0, 361, 150, 150}},
        // A value left above a lowered maximum counts as the maximum.
        {"value past the end", 512, 9999, 300, 200, 256, 100, 1.0f, {100, 44, 100, 256}},
        {"negative value", -5, 0, 300, 200, 256, 100, 1.0f, {0, 0, 100, 256}},
        // The canvas shows less than one image pixel: still one pixel.
        {"deepest zoom", 1000, 1000, 1000, 1000, 65, 65, 1024.0f, {999, 999, 1, 1}},
        {"farthest zoom out", 3, 3, 1000, 1000, 1, 1, kMinImageScale, {0, 0, 1000, 1000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Rect fov = FieldOfView(c.hv, c.vv, c.W, c.H, c.cW, c.cH, c.scale);
        EXPECT_TRUE(SameRect(fov, c.fov)) << Str(fov) << ", expected " << Str(c.fov);
    }
}

// Workspace 600 x 400 unless stated.
TEST(ImagewinLayout, InitialZoom)
{
    struct Case {
        int W, H, wsW, wsH;
        float scale;
        int result;
    };
    const Case cases[] = {
        {500, 300, 600, 400, 1.0f, 0},   {600, 400, 600, 400, 1.0f, 0},
        {2000, 1500, 600, 400, 0.25f, -1}, {1200, 300, 600, 400, 0.25f, -1},
        {601, 1, 600, 400, 0.5f, -1},    {1, 401, 600, 400, 0.5f, -1},
        {100, 100, 0, 0, kMinImageScale, -1}, {100, 100, -50, 400, kMinImageScale, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " in " << c.wsW << " x "
                                        << c.wsH);
        const InitialZoom z = InitialImageScale(c.W, c.H, c.wsW, c.wsH, 1.0f);
        EXPECT_EQ(z.scale, c.scale);
        EXPECT_EQ(z.result, c.result);
    }
    // A zoom the record brings is kept when the image fits.
    EXPECT_EQ(InitialImageScale(10, 10, 600, 400, 4.0f).scale, 4.0f);
}

// Zooming in and out returns to the same zoom exactly; repeated steps stop
// at the limits, where every scaled size, page and view stays in range.
TEST(ImagewinLayout, ZoomStepsAndLimits)
{
    float s = 1.0f;
    for (int i = 0; i < 5; ++i) {
        s = ZoomedScale(s, 1);
    }
    EXPECT_EQ(s, 32.0f);
    for (int i = 0; i < 7; ++i) {
        s = ZoomedScale(s, 0);
    }
    EXPECT_EQ(s, 0.25f);
    for (int i = 0; i < 2; ++i) {
        s = ZoomedScale(s, 1);
    }
    EXPECT_EQ(s, 1.0f);

    for (int i = 0; i < 40; ++i) {
        s = ZoomedScale(s, 1);
    }
    EXPECT_EQ(s, kMaxImageScale);
    EXPECT_EQ(ScaledImageSize(INT_MAX, s), kMaxScaledSize);
    EXPECT_EQ(ScaledImageSize(5000, s), 5000 * 1024);
    EXPECT_EQ(static_cast<int>(100 * s), 102400);
    const Rect deep = FieldOfView(0, 0, 5000, 5000, 1, 1, s);
    EXPECT_EQ(deep.width, 1);
    EXPECT_EQ(deep.height, 1);

    for (int i = 0; i < 80; ++i) {
        s = ZoomedScale(s, 0);
    }
    EXPECT_EQ(s, kMinImageScale);
    EXPECT_EQ(ScaledImageSize(5000, s), 0);
    EXPECT_EQ(ScrollBarPage(32767, s), INT_MAX);
    EXPECT_EQ(ScrollBarPage(300, 2.0f), 150);
    EXPECT_EQ(ScaledImageSize(-3, 1.0f), 0);
}
