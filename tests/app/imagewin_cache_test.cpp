// The cache of display bitmaps: one per plane of dimension 3, built once;
// with the option off, one bitmap rebuilt on every draw; the option
// switched while several windows are open; colour pixels on the canvas.
#include "imagewin_fixture.h"

#include <algorithm>
#include <set>

namespace {

int Planes(int x, int y, int plane) { return 1000 + 100 * plane + 10 * y + x; }

std::vector<int> Slots(const ImageSpace *is)
{
    return std::vector<int>(is->cachedBitmaps, is->cachedBitmaps + is->cachedBitmapCount);
}

bool Live(int bitmap)
{
    return GetBitmapInfo(bitmap, nullptr, nullptr, nullptr) == 0;
}

// Moves the window to plane z of dimension 3 and draws it with the cache
// kept, as a step of the dimension-3 slider does.
void ShowPlane(ImageSpace *is, int z)
{
    ASSERT_EQ(Set3DIndexVal(is, z), 0);
    ASSERT_EQ(DisplayCurrentImage(is, 0), 0);
}

}  // namespace

// Stepping through ten planes and back builds each bitmap once; a reset
// discards them all and the one on display with them.
TEST_F(ImageWindowTest, EachPlaneIsBuiltOnce)
{
    Start();
    ImageSpace *is = Open(WriteU16("ten.ics", {4, 3, 10}, Planes));
    ASSERT_NE(is, nullptr);
    ASSERT_EQ(is->cachedBitmapCount, 10);
    std::vector<int> built = Slots(is);
    EXPECT_GT(built[0], 0);
    EXPECT_EQ(std::count(built.begin(), built.end(), 0), 9);
    for (int z = 1; z < 10; ++z) {
        ShowPlane(is, z);
        EXPECT_EQ(is->currentBitmap, is->cachedBitmaps[z]);
    }
    built = Slots(is);
    EXPECT_EQ(std::count(built.begin(), built.end(), 0), 0);
    EXPECT_EQ(std::set<int>(built.begin(), built.end()).size(), 10u);
    for (int z = 9; z >= 0; --z) {
        ShowPlane(is, z);
        EXPECT_EQ(is->currentBitmap, built[z]);
        ExpectCanvasShows(is, [z](int x, int y) { return Planes(x, y, z); });
    }
    EXPECT_EQ(Slots(is), built);

    ASSERT_EQ(FreeCachedBitmaps(is), 0);
    EXPECT_EQ(is->currentBitmap, 0);
    EXPECT_EQ(Slots(is), std::vector<int>(10, 0));
    for (int bitmap : built) {
        EXPECT_FALSE(Live(bitmap));
    }
    ASSERT_EQ(DisplayCurrentImage(is, 0), 0);
    EXPECT_GT(is->cachedBitmaps[0], 0);
    ExpectCanvasShows(is, [](int x, int y) { return Planes(x, y, 0); });
}

// With the option off a window keeps one bitmap and refills it on every
// draw; switched on again, the planes are cached once more. Every
// workspace's menu shows the option as it is.
TEST_F(ImageWindowTest, CacheOffRebuildsOneBitmap)
{
    Start();
    ASSERT_EQ(CreateNewWorkSpace("Other"), 0);
    enginetest::Focus(Ws(1)->panel);
    ImageSpace *is = Open(WriteU16("ten.ics", {4, 3, 10}, Planes));
    ASSERT_NE(is, nullptr);
    const std::vector<int> cached = Slots(is);

    Choose(MAINMENU_OPTIONS_CACHEBITMAPS);
    EXPECT_EQ(cacheBitmaps, 0);
    for (int ws = 1; ws <= 2; ++ws) {
        int checked = -1;
        GetMenuBarAttribute(Bar(ws), MAINMENU_OPTIONS_CACHEBITMAPS, ATTR_CHECKED, &checked);
        EXPECT_EQ(checked, 0) << "workspace " << ws;
    }
    EXPECT_FALSE(Live(cached[0]));
    ASSERT_EQ(is->cachedBitmapCount, 1);
    const int single = is->cachedBitmaps[0];
    EXPECT_EQ(is->currentBitmap, single);
    for (int z : {3, 7, 3}) {
        ShowPlane(is, z);
        EXPECT_EQ(Slots(is), std::vector<int>{single});
        ExpectCanvasShows(is, [z](int x, int y) { return Planes(x, y, z); });
    }

    Choose(MAINMENU_OPTIONS_CACHEBITMAPS);
    EXPECT_EQ(cacheBitmaps, 1);
    int checked = -1;
    GetMenuBarAttribute(Bar(2), MAINMENU_OPTIONS_CACHEBITMAPS, ATTR_CHECKED, &checked);
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(is->cachedBitmapCount, 10);
    EXPECT_GT(is->cachedBitmaps[3], 0);
    ExpectCanvasShows(is, [](int x, int y) { return Planes(x, y, 3); });
}

// The option switched while another window was current: that window's
// slot array no longer fits, and is made again before it is used.
TEST_F(ImageWindowTest, OtherWindowsFollowTheCacheOption)
{
    Start();
    const std::string path = WriteU16("ten.ics", {4, 3, 10}, Planes);
    ImageSpace *a = Open(path);
    ImageSpace *b = Open(path);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a = static_cast<ImageSpace *>(ListGetPtrToItem(Ws(1)->imageSpaces, 1));

    enginetest::Focus(a->panel);
    Choose(MAINMENU_OPTIONS_CACHEBITMAPS);   // off: a has one slot
    ASSERT_EQ(a->cachedBitmapCount, 1);
    enginetest::Focus(b->panel);
    Choose(MAINMENU_OPTIONS_CACHEBITMAPS);   // on again, with b current
    ASSERT_EQ(b->cachedBitmapCount, 10);
    ASSERT_EQ(a->cachedBitmapCount, 1);

    ShowPlane(a, 8);
    EXPECT_EQ(a->cachedBitmapCount, 10);
    EXPECT_EQ(a->currentBitmap, a->cachedBitmaps[8]);
    ExpectCanvasShows(a, [](int x, int y) { return Planes(x, y, 8); });
}

// Colour mode draws 24-bit pixels whose red, green and blue come from the
// planes redPlane, greenPlane and bluePlane.
TEST_F(ImageWindowTest, ColourPixelsOnTheCanvas)
{
    Start();
    ImageSpace *is = Open(WriteU16("rgb.ics", {3, 2, 3}, [](int, int, int p) {
        return 10 * (p + 1);
    }));
    ASSERT_NE(is, nullptr);
    is->colourOn = 1;
    is->colourDim = 2;
    is->minVal = 0;
    is->maxVal = 255;
    struct Case {
        int red, green, blue;
        int pixel;
    };
    for (const Case &c : {Case{0, 1, 2, 0x0A141E}, Case{2, 1, 0, 0x1E140A}}) {
        is->redPlane = c.red;
        is->greenPlane = c.green;
        is->bluePlane = c.blue;
        ASSERT_EQ(DisplayCurrentImage(is, 1), 0);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                int colour = -1;
                CanvasGetPixel(is->panel, HYB_PANEL_CANVAS, x, y, &colour);
                EXPECT_EQ(colour, c.pixel) << std::hex << x << ", " << y;
            }
        }
    }
}
