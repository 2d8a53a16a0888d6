// Drawing an image window's plane on its canvas: the canvas's table kernel
// (8-bit bitmaps straight through their colour table, draws left to the
// paint) shows exactly the pictures the plain kernel shows, whole planes
// and zoomed, scrolled views, grey and coloured tables, with the bitmap
// cache on and off, and in colour mode (24-bit bitmaps).
#include "imagewin_fixture.h"

#include "internal/bitmaps.h"

#include <cstdlib>

namespace {

// The canvas as packed 24-bit R, G, B rows, read through the canvas's
// display bitmap.
std::vector<unsigned char> CanvasBytes(const ImageSpace *is)
{
    int bitmap = 0;
    EXPECT_EQ(GetCtrlDisplayBitmap(is->panel, HYB_PANEL_CANVAS, 0, &bitmap), 0);
    int size = 0;
    EXPECT_EQ(GetBitmapInfo(bitmap, nullptr, &size, nullptr), 0);
    std::vector<unsigned char> bytes(static_cast<size_t>(std::max(size, 0)));
    EXPECT_EQ(GetBitmapData(bitmap, nullptr, nullptr, nullptr, nullptr, nullptr, bytes.data(), nullptr), 0);
    DiscardBitmap(bitmap);
    return bytes;
}

}  // namespace

TEST_F(ImageWindowTest, TheTableKernelShowsThePicturesOfThePlainOne)
{
    if (engine::BestDrawKernel() != engine::DrawKernel::Table) {
        GTEST_SKIP() << "the processor has no byte permutes";
    }
    Start();
    ImageSpace *is = Open(WriteU16("draw.ics", {301, 203, 3}, [](int x, int y, int p) {
        return static_cast<int>((static_cast<uint32_t>(x * 7919 + y * 104729 + p * 31) * 2654435761u) >> 20);
    }));
    ASSERT_NE(is, nullptr);
    struct Case {
        int canvasWidth, canvasHeight;
        Rect fov;
        bool coloured;     // a table that is not grey
        bool colourMode;   // planes 0, 1, 2 as red, green, blue
        bool cache;
        const char *what;
    } cases[] = {
        {151, 102, MakeRect(0, 0, 203, 301), false, false, true, "whole plane, halved"},
        {151, 102, MakeRect(0, 0, 203, 301), true, false, false, "whole plane, coloured table, no cache"},
        {130, 97, MakeRect(17, 23, 140, 187), true, false, true, "shrunk by 1.44, scrolled"},
        {200, 150, MakeRect(40, 55, 91, 137), false, false, false, "enlarged by 1.46, scrolled"},
        {301, 203, MakeRect(101, 150, 51, 76), true, false, true, "enlarged by 4, scrolled to the corner"},
        {75, 50, MakeRect(0, 0, 203, 301), false, false, true, "shrunk by 4"},
        {301, 203, MakeRect(0, 0, 203, 301), true, false, false, "one to one"},
        {151, 102, MakeRect(0, 0, 203, 301), false, true, true, "colour mode"},
    };
    for (const Case &c : cases) {
        cacheBitmaps = c.cache ? 1 : 0;
        is->colourOn = c.colourMode ? 1 : 0;
        is->colourDim = c.colourMode ? 2 : -1;
        is->redPlane = 0;
        is->greenPlane = 1;
        is->bluePlane = 2;
        for (int i = 0; i < is->colourTableSize; ++i) {
            is->colourTable[i] = c.coloured ? static_cast<int>((static_cast<uint32_t>(i) * 2246822519u) >> 8)
                                            : i * 0x010101;
        }
        ASSERT_EQ(SetCtrlAttribute(is->panel, HYB_PANEL_CANVAS, ATTR_WIDTH, c.canvasWidth), 0);
        ASSERT_EQ(SetCtrlAttribute(is->panel, HYB_PANEL_CANVAS, ATTR_HEIGHT, c.canvasHeight), 0);
        is->canvasWidth = c.canvasWidth;
        is->canvasHeight = c.canvasHeight;
        is->fov = c.fov;
        std::vector<std::vector<unsigned char>> pictures;
        for (engine::DrawKernel kernel : {engine::DrawKernel::Plain, engine::DrawKernel::Table}) {
            engine::UseDrawKernel(kernel);
            // The bitmap made again, then kept: the second draw of a cached
            // bitmap takes another way in the plain kernel (its 32-bit
            // copy); a draw over a picture not used since the one before is
            // left to the paint in the table kernel.
            for (int resetCache : {1, 0}) {
                ASSERT_EQ(CanvasClear(is->panel, HYB_PANEL_CANVAS, MakeRect(0, 0, VAL_TO_EDGE, VAL_TO_EDGE)), 0);
                ASSERT_EQ(DisplayCurrentImage(is, resetCache), 0);
                ASSERT_EQ(DisplayCurrentImage(is, 0), 0);
                pictures.push_back(CanvasBytes(is));
            }
        }
        engine::UseDrawKernel(engine::BestDrawKernel());
        ASSERT_EQ(pictures[0].size(), static_cast<size_t>(3 * c.canvasWidth * c.canvasHeight)) << c.what;
        for (size_t k = 1; k < pictures.size(); ++k) {
            const auto mismatch = std::mismatch(pictures[0].begin(), pictures[0].end(), pictures[k].begin());
            EXPECT_TRUE(mismatch.first == pictures[0].end())
                << c.what << ": picture " << k << " differs at canvas pixel "
                << (mismatch.first - pictures[0].begin()) / 3;
        }
    }
    cacheBitmaps = 1;
}
