// Canvas drawing: the nearest-neighbour stretch, frames in the pen colour,
// the retained picture.
#include "ui_support.h"

#include "internal/bitmaps.h"

#include <algorithm>
#include <cmath>

namespace {

// The stretch rule: destination pixel x of a destination `dst` wide takes
// source column left + floor((x + 0.5) * src / dst), clamped to the
// bitmap's `size` columns.
int SourceIndex(int start, int x, int src, int dst, int size)
{
    int i = start + static_cast<int>(std::floor((x + 0.5) * src / dst));
    return std::clamp(i, 0, size - 1);
}

class Canvas : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        panel = LoadPanel(0, "ui_test.uir", MAINP);
        ASSERT_GT(panel, 0);
    }
    // An 8-bit bitmap whose pixel (x, y) has index x + 16 * y and a table
    // that gives every index its own colour.
    int Indexed(int w, int h)
    {
        engine::BitmapData b;
        b.width = w;
        b.height = h;
        b.depth = 8;
        b.colorTable.resize(256);
        for (int i = 0; i < 256; ++i) b.colorTable[i] = 0x400000 | (i << 8) | (255 - i);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b.bits.push_back(static_cast<uint8_t>(x + 16 * y));
        return engine::AddBitmap(b);
    }
    int Pixel(int x, int y)
    {
        int c = -1;
        EXPECT_EQ(CanvasGetPixel(panel, MAINP_CANVAS, x, y, &c), 0) << x << "," << y;
        return c;
    }
    int panel = 0;
};

TEST_F(Canvas, StretchTakesTheNearestSourcePixelOnEachAxis)
{
    const int w = 5, h = 3;
    int bitmap = Indexed(w, h);
    const engine::BitmapData *b = engine::FindBitmap(bitmap);
    ASSERT_NE(b, nullptr);
    struct {
        Rect src, dst;
    } cases[] = {
        {MakeRect(0, 0, 3, 5), MakeRect(10, 20, 7, 13)},  // enlarged by 7/3 and 13/5
        {MakeRect(1, 1, 2, 3), MakeRect(0, 0, 5, 2)},     // part of it, shrunk across
        {MakeRect(0, 2, 3, 3), MakeRect(30, 40, 2, 7)},   // shrunk down, enlarged across
        {MakeRect(0, 0, 1, 1), MakeRect(50, 50, 4, 4)},   // one pixel
        {MakeRect(0, 0, 3, 5), MakeRect(-2, -3, 7, 13)},  // partly off the canvas: same scale
        {MakeRect(0, 0, 3, 5), MakeRect(95, 110, 9, 17)},
        {MakeRect(1, 3, 3, 4), MakeRect(0, 0, 6, 9)},     // reaching past the bitmap: the edge repeats
        {MakeRect(-1, -2, 3, 4), MakeRect(20, 20, 5, 11)},
    };
    int canvasWidth = 0, canvasHeight = 0;
    GetCtrlAttribute(panel, MAINP_CANVAS, ATTR_WIDTH, &canvasWidth);
    GetCtrlAttribute(panel, MAINP_CANVAS, ATTR_HEIGHT, &canvasHeight);
    for (const auto &c : cases) {
        CanvasClear(panel, MAINP_CANVAS, MakeRect(0, 0, VAL_ENTIRE_OBJECT, VAL_ENTIRE_OBJECT));
        ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, c.src, c.dst), 0);
        for (int y = -1; y <= c.dst.height; ++y) {
            for (int x = -1; x <= c.dst.width; ++x) {
                int cx = c.dst.left + x, cy = c.dst.top + y;
                if (cx < 0 || cy < 0 || cx >= canvasWidth || cy >= canvasHeight) continue;
                int got = Pixel(cx, cy);
                bool inside = x >= 0 && y >= 0 && x < c.dst.width && y < c.dst.height;
                int expected = VAL_WHITE;
                if (inside) {
                    int sx = SourceIndex(c.src.left, x, c.src.width, c.dst.width, w);
                    int sy = SourceIndex(c.src.top, y, c.src.height, c.dst.height, h);
                    expected = static_cast<int>(b->Pixel(sx, sy));
                }
                ASSERT_EQ(got, expected) << "dst " << c.dst.width << "x" << c.dst.height << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(Canvas, EntireObjectAndToEdgeCoverTheCanvas)
{
    engine::BitmapData rgb;
    rgb.width = 2;
    rgb.height = 1;
    rgb.depth = 24;
    rgb.bits = {0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF};
    int bitmap = engine::AddBitmap(rgb);
    Rect all = MakeRect(0, 0, VAL_ENTIRE_OBJECT, VAL_ENTIRE_OBJECT);
    ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, all, all), 0);
    int width = 0;
    GetCtrlAttribute(panel, MAINP_CANVAS, ATTR_WIDTH, &width);
    EXPECT_EQ(Pixel(0, 0), 0xFF0000);
    EXPECT_EQ(Pixel(width / 2 - 1, 99), 0xFF0000);
    EXPECT_EQ(Pixel(width / 2, 0), 0x0000FF);
    EXPECT_EQ(Pixel(width - 1, 99), 0x0000FF);
    ASSERT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, MakeRect(0, 1, 1, 1),
                               MakeRect(50, 60, VAL_TO_EDGE, VAL_TO_EDGE)), 0);
    EXPECT_EQ(Pixel(59, 49), 0xFF0000);  // (x, y) just outside the destination
    EXPECT_EQ(Pixel(60, 50), 0x0000FF);
    EXPECT_EQ(Pixel(width - 1, 99), 0x0000FF);
    EXPECT_EQ(Pixel(59, 99), 0xFF0000);
    // Empty rectangles draw nothing and are no error; a stale bitmap is.
    CanvasClear(panel, MAINP_CANVAS, all);
    EXPECT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, MakeRect(0, 0, 0, 2), all), 0);
    EXPECT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, all, MakeRect(0, 0, 5, 0)), 0);
    EXPECT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, bitmap, MakeRect(0, 2, 1, 3), all), 0);  // wholly outside
    EXPECT_EQ(Pixel(0, 0), VAL_WHITE);
    EXPECT_EQ(CanvasDrawBitmap(panel, MAINP_CANVAS, 987654, all, all), UIE_InvalidBitmap);
    EXPECT_EQ(CanvasDrawBitmap(panel, MAINP_QUIT, bitmap, all, all), UIE_InvalidControl);
}

TEST_F(Canvas, FramesUseThePenColourAndThePictureIsKept)
{
    ASSERT_EQ(SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_PEN_COLOR, 0xFFFF00), 0);
    ASSERT_EQ(CanvasDrawRect(panel, MAINP_CANVAS, MakeRect(5, 6, 10, 20), VAL_DRAW_FRAME), 0);
    EXPECT_EQ(Pixel(6, 5), 0xFFFF00);
    EXPECT_EQ(Pixel(25, 14), 0xFFFF00);
    EXPECT_EQ(Pixel(15, 5), 0xFFFF00);
    EXPECT_EQ(Pixel(6, 10), 0xFFFF00);
    EXPECT_EQ(Pixel(7, 6), VAL_WHITE);   // no fill
    EXPECT_EQ(Pixel(26, 5), VAL_WHITE);  // nothing outside
    EXPECT_EQ(Pixel(6, 15), VAL_WHITE);
    // Growing the canvas keeps what it shows.
    SetCtrlAttribute(panel, MAINP_CANVAS, ATTR_WIDTH, 200);
    DisplayPanel(panel);
    HidePanel(panel);
    EXPECT_EQ(Pixel(25, 14), 0xFFFF00);
    EXPECT_EQ(Pixel(199, 0), VAL_WHITE);
    int copy = 0;
    ASSERT_EQ(GetCtrlDisplayBitmap(panel, MAINP_CANVAS, 0, &copy), 0);
    const engine::BitmapData *b = engine::FindBitmap(copy);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 200);
    EXPECT_EQ(b->Pixel(25, 14), 0xFFFF00u);
}

}  // namespace

namespace {

TEST_F(Canvas, ClicksAndTheMouseStateAreRelativeToTheControl)
{
    DisplayPanel(panel);
    Log().clear();
    ASSERT_EQ(enginetest::MouseDown(panel, MAINP_CANVAS, 30, 20), 0);
    auto clicks = Only("control", EVENT_LEFT_CLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].data1, 20);  // vertical, then horizontal
    EXPECT_EQ(clicks[0].data2, 30);
    int x = 0, y = 0, left = 0, right = 1, mods = -1;
    enginetest::MouseMove(panel, MAINP_CANVAS, 150, -5);
    ASSERT_EQ(GetRelativeMouseState(panel, MAINP_CANVAS, &x, &y, &left, &right, &mods), 0);
    EXPECT_EQ(std::vector<int>({x, y, left, right, mods}), std::vector<int>({150, -5, 1, 0, 0}));
    enginetest::MouseUp(panel, MAINP_CANVAS, 150, -5);
    GetRelativeMouseState(panel, MAINP_CANVAS, &x, &y, &left, nullptr, nullptr);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(GetRelativeMouseState(panel, 999, &x, &y, &left, nullptr, nullptr), UIE_InvalidControl);
}

}  // namespace
