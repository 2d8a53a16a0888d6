// Image objects: layout, references, copies, casts, arrays, pixels, geometry
// and colour planes.
#include <libics.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "ImageIO.h"
#include "ImageIO_internal.h"
#include "testhooks.h"
#include "vision_fixture.h"

namespace {

// Rectangle at 0,0 with both sides IPI_FULL. The clipping cases below show that IPIRect's fields
// are top, left, height, width, and the large-image cases show that IPI_FULL sides reach the edges
// of images 40000 pixels long.
const IPIRect kWhole{0, 0, IPI_FULL, IPI_FULL};

// Each case gives the pixel type's bytes per pixel and the smallest stride, which is width plus
// twice the border. For example, U8 with border 2 and width 5 needs 5 + 2*2 = 9 pixels per line.
TEST(VisionObjects, LayoutKeepsStrideAndBorderApartFromWidth)
{
    struct Case {
        int type, border, width, bpp, minStride;
    } cases[] = {
        {IPI_PIXEL_U8, 0, 5, 1, 5},   {IPI_PIXEL_U8, 2, 5, 1, 9},     {IPI_PIXEL_I16, 3, 10, 2, 16},
        {IPI_PIXEL_SGL, 1, 7, 4, 9},  {IPI_PIXEL_COMPLEX, 0, 3, 8, 3}, {IPI_PIXEL_RGB32, 2, 4, 4, 8},
    };
    for (const Case &c : cases) {
        Img img(c.type, c.border);
        ASSERT_EQ(IPI_SetImageSize(img, c.width, 3), 0);
        const IPIImageInfo i = img.info();
        EXPECT_EQ(i.width, c.width);
        EXPECT_EQ(i.height, 3);
        EXPECT_EQ(i.pixelType, c.type);
        EXPECT_EQ(i.bytesPerPixel, c.bpp);
        EXPECT_EQ(i.border, c.border);
        EXPECT_GE(i.pixelsPerLine, c.minStride);
        // The stride is also a multiple of 8, so the 9-pixel minimum above becomes at least 16.
        EXPECT_EQ(i.pixelsPerLine % 8, 0);
        EXPECT_NE(i.firstPixel, nullptr);
    }
}

TEST(VisionObjects, PixelAddressFollowsTheStride)
{
    // A 5-wide U8 image with border 2: rows are written through the array
    // call and read back through the first-pixel address and the stride.
    Img img(IPI_PIXEL_U8, 2);
    // The values run from 10 to 24 and are all distinct and non-zero, so a read that lands in the
    // border, which holds 0, or on the wrong row shows up.
    std::vector<uint8_t> v(5 * 3);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(10 + i);
    FillU8(img, 5, 3, v);
    const IPIImageInfo i = img.info();
    const auto *base = static_cast<const uint8_t *>(i.firstPixel);
    // Row y starts pixelsPerLine pixels after row y-1, not width pixels later, because each line
    // also carries border and padding.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(base[y * i.pixelsPerLine + x], v[y * 5 + x]);
    // The border around the image stays 0.
    EXPECT_EQ(base[-1], 0);
    // A border of 2 leaves columns to the left, lines above and columns to the right of the image,
    // so indexes -1, -pixelsPerLine and 5 all fall inside it.
    EXPECT_EQ(base[-i.pixelsPerLine], 0);
    EXPECT_EQ(base[5], 0);
}

TEST(VisionObjects, StaleAndUnknownReferencesAreErrors)
{
    IPIImageRef ref = 0;
    ASSERT_EQ(IPI_Create(&ref, IPI_PIXEL_U8, 0), 0);
    ASSERT_EQ(IPI_Dispose(ref), 0);
    IPIImageInfo info{};
    float v = 0;
    // After IPI_Dispose, the old reference fails every call with IPI_ERR_NOT_IMAGE, and so does
    // reference 0.
    EXPECT_EQ(IPI_GetImageInfo(ref, &info), IPI_ERR_NOT_IMAGE);
    EXPECT_EQ(IPI_Dispose(ref), IPI_ERR_NOT_IMAGE);
    EXPECT_EQ(IPI_SetPixelValue(ref, 0, 0, 1), IPI_ERR_NOT_IMAGE);
    EXPECT_EQ(IPI_GetPixelValue(0, 0, 0, &v), IPI_ERR_NOT_IMAGE);
    EXPECT_EQ(IPI_Copy(ref, ref), IPI_ERR_NOT_IMAGE);
    // IPI_GetLastError with a call name returns that call's latest failure. The loader tests show
    // that nullptr or an empty name give the latest failure of any call.
    EXPECT_EQ(IPI_GetLastError("IPI_Copy"), IPI_ERR_NOT_IMAGE);
    // References are not reused.
    IPIImageRef next = 0;
    ASSERT_EQ(IPI_Create(&next, IPI_PIXEL_U8, 0), 0);
    EXPECT_NE(next, ref);
    IPI_Dispose(next);
}

TEST(VisionObjects, CreateRefusesBadTypesBordersAndSizes)
{
    // The reference starts non-zero so the test shows that a refused IPI_Create writes 0 into it
    // rather than leaving it alone.
    IPIImageRef ref = 77;
    EXPECT_EQ(IPI_Create(&ref, 9, 0), IPI_ERR_BAD_TYPE);
    EXPECT_EQ(ref, 0);
    ref = 77;
    EXPECT_EQ(IPI_Create(&ref, IPI_PIXEL_U8, -1), IPI_ERR_BAD_BORDER);
    EXPECT_EQ(ref, 0);
    EXPECT_EQ(IPI_GetLastError("IPI_Create"), IPI_ERR_BAD_BORDER);
    Img img(IPI_PIXEL_RGB32);
    EXPECT_EQ(IPI_SetImageSize(img, -1, 4), IPI_ERR_SIZE);
    EXPECT_EQ(IPI_SetImageSize(img, IPI_MAX_SIZE + 1, 1), IPI_ERR_SIZE);
    // Within the side limits but too many bytes: refused before allocating.
    EXPECT_EQ(IPI_SetImageSize(img, IPI_MAX_SIZE, IPI_MAX_SIZE), IPI_ERR_SIZE);
    // None of the three refused sizes was applied, so the image keeps the width 0 it was created
    // with.
    EXPECT_EQ(img.info().width, 0);
}

TEST(VisionObjects, CopyTakesTypeSizeBorderPixelsAndMetadata)
{
    // The destination starts as U8 with no border. After the copy it has the source's type I16,
    // border 3, offset and calibration, so a copy replaces all of these, not only the pixels.
    Img src(IPI_PIXEL_I16, 3), dst(IPI_PIXEL_U8, 0);
    // -32768 is the smallest I16 value, so the round trip shows there is no clamping at the low
    // end.
    const int16_t v[4] = {-5, 300, 7, -32768};
    ASSERT_EQ(IPI_ArrayToImage(src, IPI_ARRAY_SHORT, v, 2, 2), 0);
    ASSERT_EQ(IPI_SetImageOffset(src, IPIPoint{4, -2}), 0);
    ASSERT_EQ(IPI_SetImageCalibration(src, IPICalibration{0.5f, 0.25f, 3}), 0);
    ASSERT_EQ(IPI_Copy(src, dst), 0);
    const IPIImageInfo i = dst.info();
    EXPECT_EQ(i.pixelType, IPI_PIXEL_I16);
    EXPECT_EQ(i.border, 3);
    EXPECT_EQ(i.offset.x, 4);
    EXPECT_EQ(i.offset.y, -2);
    EXPECT_EQ(i.calibration.yStep, 0.25f);
    EXPECT_EQ(i.calibration.unit, 3);
    EXPECT_EQ(Pixels(dst), (std::vector<float>{-5, 300, 7, -32768}));
    // Copying an image onto itself succeeds and leaves its pixels unchanged.
    EXPECT_EQ(IPI_Copy(dst, dst), 0);
    EXPECT_EQ(Pixels(dst), (std::vector<float>{-5, 300, 7, -32768}));
}

TEST(VisionObjects, CastSaturatesTruncatesAndMapsNaNToZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The eight inputs fill a 4x2 SGL image. -1.5 truncates toward zero to -1 in I16 but clamps to
    // 0 in U8, 254.99 truncates to 254, and ±40000 saturate to the type's range. NaN becomes 0 and
    // +inf becomes the type's maximum.
    const std::vector<float> in{-1.5f, 0.9f, 254.99f, 300.0f, -40000.0f, 40000.0f, nan, inf};
    struct Case {
        int type;
        std::vector<float> expected;
    } cases[] = {
        {IPI_PIXEL_U8, {0, 0, 254, 255, 0, 255, 0, 255}},
        {IPI_PIXEL_I16, {-1, 0, 254, 300, -32768, 32767, 0, 32767}},
    };
    for (const Case &c : cases) {
        // dst starts as U8 in both cases, and the I16 case shows that IPI_Cast gives the
        // destination the requested type.
        Img src(IPI_PIXEL_SGL), dst(IPI_PIXEL_U8);
        ASSERT_EQ(IPI_ArrayToImage(src, IPI_ARRAY_FLOAT, in.data(), 4, 2), 0);
        ASSERT_EQ(IPI_Cast(src, dst, c.type), 0);
        EXPECT_EQ(dst.info().pixelType, c.type);
        EXPECT_EQ(Pixels(dst), c.expected) << "type " << c.type;
    }
}

TEST(VisionObjects, CastInPlaceAndBack)
{
    Img img(IPI_PIXEL_I16, 1);
    const int16_t v[3] = {-7, 0, 1234};
    ASSERT_EQ(IPI_ArrayToImage(img, IPI_ARRAY_SHORT, v, 3, 1), 0);
    // Casting in place changes the type but keeps border 1.
    ASSERT_EQ(IPI_Cast(img, img, IPI_PIXEL_SGL), 0);
    EXPECT_EQ(img.info().pixelType, IPI_PIXEL_SGL);
    EXPECT_EQ(img.info().border, 1);
    // Going from SGL to U8, -7 clamps to 0 and 1234 to 255, while 0 stays 0.
    ASSERT_EQ(IPI_Cast(img, img, IPI_PIXEL_U8), 0);
    EXPECT_EQ(Pixels(img), (std::vector<float>{0, 0, 255}));
    // Colour images convert only to their own type.
    Img rgb(IPI_PIXEL_RGB32);
    // Casting an RGB32 image to U8 is refused.
    EXPECT_EQ(IPI_Cast(rgb, img, IPI_PIXEL_U8), IPI_ERR_BAD_TYPE);
}

TEST(VisionObjects, SixteenBitsKeptBetweenI16AndUnsignedShort)
{
    const uint16_t in[4] = {0, 32767, 40000, 65535};
    Img img(IPI_PIXEL_I16);
    ASSERT_EQ(IPI_ArrayToImage(img, IPI_ARRAY_UNSIGNED_SHORT, in, 4, 1), 0);
    // Unsigned shorts go into I16 bit for bit: 40000 becomes 40000 - 65536 = -25536 and 65535
    // becomes -1. Reading back as unsigned short gives the same bits.
    EXPECT_EQ(Pixels(img), (std::vector<float>{0, 32767, -25536, -1}));
    uint16_t out[4] = {};
    ASSERT_EQ(IPI_ImageToArray(img, kWhole, IPI_ARRAY_UNSIGNED_SHORT, out, nullptr, nullptr), 0);
    EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
    // Other integer arrays saturate.
    uint8_t bytes[4] = {};
    // Unsigned char output clamps the signed values instead, so 32767 gives 255 and both -25536
    // and -1 give 0.
    ASSERT_EQ(IPI_ImageToArray(img, kWhole, IPI_ARRAY_UNSIGNED_CHAR, bytes, nullptr, nullptr), 0);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{0, 255, 0, 0}));
}

TEST(VisionObjects, ImageToArrayClipsTheRectangle)
{
    Img img(IPI_PIXEL_U8, 2);
    std::vector<uint8_t> v(4 * 3);
    // Each pixel value equals its row-major index, 0 to 11, so a value names its position: 6 is
    // row 1, column 2.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i);
    FillU8(img, 4, 3, v);
    // Rectangles are clipped to the 4x3 image. {1, 2, 32767, 32767} keeps rows 1–2 and columns
    // 2–3. {-5, -5, 7, 6} spans rows -5..1 and columns -5..0, which leaves 2 rows of 1 column. Top
    // 3 is past the last row, so nothing is copied.
    struct Case {
        IPIRect rect;
        int cols, rows;
        std::vector<int> values;
    } cases[] = {
        {kWhole, 4, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {IPIRect{1, 2, 32767, 32767}, 2, 2, {6, 7, 10, 11}},
        {IPIRect{-5, -5, 7, 6}, 1, 2, {0, 4}},
        {IPIRect{3, 0, 5, 5}, 0, 0, {}},
    };
    for (const Case &c : cases) {
        // The output and both counts are pre-filled with -1 so the test sees what the call writes.
        // Only the leading cols*rows elements are compared.
        std::vector<int32_t> out(16, -1);
        int cols = -1, rows = -1;
        ASSERT_EQ(IPI_ImageToArray(img, c.rect, IPI_ARRAY_INT, out.data(), &cols, &rows), 0);
        EXPECT_EQ(cols, c.cols);
        EXPECT_EQ(rows, c.rows);
        out.resize(static_cast<size_t>(cols) * rows);
        EXPECT_EQ(std::vector<int>(out.begin(), out.end()), c.values);
    }
}

TEST(VisionObjects, ArraysOfEveryElementType)
{
    // The doubles are stored in SGL and read out as four integer arrays. 70000 clamps to 127 as
    // char, 32767 as short and 255 as unsigned char. -2.7 truncates to -2, and the unsigned types
    // clamp it to 0.
    const double in[3] = {-2.7, 100.2, 70000.0};
    Img img(IPI_PIXEL_SGL);
    ASSERT_EQ(IPI_ArrayToImage(img, IPI_ARRAY_DOUBLE, in, 3, 1), 0);
    int8_t c[3];
    int16_t s[3];
    uint32_t u[3];
    uint8_t b[3];
    ASSERT_EQ(IPI_ImageToArray(img, kWhole, IPI_ARRAY_CHAR, c, nullptr, nullptr), 0);
    ASSERT_EQ(IPI_ImageToArray(img, kWhole, IPI_ARRAY_SHORT, s, nullptr, nullptr), 0);
    ASSERT_EQ(IPI_ImageToArray(img, kWhole, IPI_ARRAY_UNSIGNED_INT, u, nullptr, nullptr), 0);
    ASSERT_EQ(IPI_ImageToArray(img, kWhole, IPI_ARRAY_UNSIGNED_CHAR, b, nullptr, nullptr), 0);
    EXPECT_EQ((std::vector<int>{c[0], c[1], c[2]}), (std::vector<int>{-2, 100, 127}));
    EXPECT_EQ((std::vector<int>{s[0], s[1], s[2]}), (std::vector<int>{-2, 100, 32767}));
    EXPECT_EQ((std::vector<unsigned>{u[0], u[1], u[2]}), (std::vector<unsigned>{0, 100, 70000}));
    EXPECT_EQ((std::vector<int>{b[0], b[1], b[2]}), (std::vector<int>{0, 100, 255}));
    EXPECT_EQ(IPI_ImageToArray(img, kWhole, 5, b, nullptr, nullptr), IPI_ERR_BAD_TYPE);
    Img rgb(IPI_PIXEL_RGB32);
    // A plain byte array is refused for an RGB32 image; colour arrays in these tests go through
    // IPI_ArrayToColorImage.
    EXPECT_EQ(IPI_ArrayToImage(rgb, IPI_ARRAY_UNSIGNED_CHAR, b, 3, 1), IPI_ERR_BAD_TYPE);
}

TEST(VisionObjects, ColourPixelsAreBlueGreenRedSpare)
{
    // Each pixel is four bytes in the order blue, green, red, spare, so {0x56, 0x34, 0x12, 0}
    // reads back as colour 0x123456 and {0xFF, 0, 0, 0} as 0x0000FF.
    const uint8_t bgrx[8] = {0x56, 0x34, 0x12, 0, 0xFF, 0, 0, 0};
    Img rgb(IPI_PIXEL_RGB32, 1);
    ASSERT_EQ(IPI_ArrayToColorImage(rgb, bgrx, 2, 1), 0);
    EXPECT_EQ(Colours(rgb), (std::vector<int>{0x123456, 0x0000FF}));
    const IPIImageInfo i = rgb.info();
    EXPECT_EQ(std::memcmp(i.firstPixel, bgrx, 8), 0);
    // The float carries 0xA0B0C0 exactly because every integer below 2^24 fits in a float. It is
    // stored as bytes C0, B0, A0 at offset 4.
    ASSERT_EQ(IPI_SetPixelValue(rgb, 1, 0, static_cast<float>(0xA0B0C0)), 0);
    // i was read before IPI_SetPixelValue, so the check relies on the pixel address staying the
    // same after one pixel is set.
    const auto *p = static_cast<const uint8_t *>(i.firstPixel);
    EXPECT_EQ((std::vector<int>{p[4], p[5], p[6]}), (std::vector<int>{0xC0, 0xB0, 0xA0}));

    Img r, g, b;
    // Each plane gets one value per pixel; for example, the red plane holds 0x12, then 0xA0.
    ASSERT_EQ(IPI_ExtractColorPlanes(rgb, r, g, b, 0), 0);
    EXPECT_EQ(Pixels(r), (std::vector<float>{0x12, 0xA0}));
    EXPECT_EQ(Pixels(g), (std::vector<float>{0x34, 0xB0}));
    EXPECT_EQ(Pixels(b), (std::vector<float>{0x56, 0xC0}));
}

TEST(VisionObjects, ReplaceColorPlanesTakesThePlanesSize)
{
    Img r, g, b, rgb(IPI_PIXEL_RGB32);
    FillU8(r, 2, 1, {1, 2});
    FillU8(g, 2, 1, {3, 4});
    FillU8(b, 2, 1, {5, 6});
    // Destination and source are the same empty RGB32 image. The result takes the planes' 2x1
    // size, and red 1, green 3, blue 5 give 0x010305.
    ASSERT_EQ(IPI_ReplaceColorPlanes(rgb, rgb, r, g, b, 0), 0);
    EXPECT_EQ(Colours(rgb), (std::vector<int>{0x010305, 0x020406}));
    // One plane replaced, the others kept from the source.
    ASSERT_EQ(IPI_ReplaceColorPlanes(rgb, rgb, 0, b, 0, 0), 0);
    EXPECT_EQ(Colours(rgb), (std::vector<int>{0x010505, 0x020606}));
    // A plane can be the destination's own source when types differ.
    Img grey;
    FillU8(grey, 1, 1, {9});
    // grey starts as U8, and with a zero source the call turns it into a colour image whose three
    // planes are all 9.
    ASSERT_EQ(IPI_ReplaceColorPlanes(grey, 0, grey, grey, grey, 0), 0);
    EXPECT_EQ(Colours(grey), (std::vector<int>{0x090909}));
    Img small;
    FillU8(small, 1, 1, {0});
    // A 1x1 green plane next to 2x1 red and blue planes is refused.
    EXPECT_EQ(IPI_ReplaceColorPlanes(rgb, rgb, r, small, b, 0), IPI_ERR_SIZE_MISMATCH);
}

TEST(VisionObjects, RowsColumnsAndPixels)
{
    Img img(IPI_PIXEL_U8, 1);
    FillU8(img, 3, 2, {1, 2, 3, 4, 5, 6});
    uint8_t row[3] = {};
    float col[2] = {};
    int count = 0;
    // The traced results show the second argument picks row or column and the third its index.
    // With 0 the call reads row 1 (4, 5, 6) and reports 3; with 1 it reads column 2 (3, 6) and
    // reports 2.
    ASSERT_EQ(IPI_GetRowCol(img, 0, 1, IPI_ARRAY_UNSIGNED_CHAR, row, &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ((std::vector<int>{row[0], row[1], row[2]}), (std::vector<int>{4, 5, 6}));
    ASSERT_EQ(IPI_GetRowCol(img, 1, 2, IPI_ARRAY_FLOAT, col, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(col[1], 6.0f);
    // Row 2 does not exist in a 2-row image.
    EXPECT_EQ(IPI_GetRowCol(img, 0, 2, IPI_ARRAY_UNSIGNED_CHAR, row, &count), IPI_ERR_ARGUMENT);
    float v;
    // x 3 is one past the last column, and y -1 is one before the first row.
    EXPECT_EQ(IPI_GetPixelValue(img, 3, 0, &v), IPI_ERR_ARGUMENT);
    EXPECT_EQ(IPI_SetPixelValue(img, 0, -1, 1), IPI_ERR_ARGUMENT);
    // 300 saturates to 255 in a U8 image.
    ASSERT_EQ(IPI_SetPixelValue(img, 2, 1, 300.0f), 0);
    EXPECT_EQ(img.at(2, 1), 255.0f);
}

TEST(VisionObjects, ImageToImagePastesAndClips)
{
    Img canvas, patch;
    FillU8(canvas, 4, 3, std::vector<uint8_t>(12, 0));
    FillU8(patch, 2, 2, {1, 2, 3, 4});
    // The patch's top-left lands at x 3, y -1. Only its bottom-left pixel, 3, falls inside, at row
    // 0 column 3.
    ASSERT_EQ(IPI_ImageToImage(patch, canvas, IPIPoint{3, -1}), 0);
    EXPECT_EQ(Pixels(canvas), (std::vector<float>{0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0}));
    // At (1, 1) the whole patch fits: 1 and 2 go to row 1, columns 1–2, and 3 and 4 go to row 2.
    ASSERT_EQ(IPI_ImageToImage(patch, canvas, IPIPoint{1, 1}), 0);
    EXPECT_EQ(Pixels(canvas), (std::vector<float>{0, 0, 0, 3, 0, 1, 2, 0, 0, 3, 4, 0}));
    // Pasting an image into itself, shifted, reads the original pixels.
    ASSERT_EQ(IPI_ImageToImage(canvas, canvas, IPIPoint{1, 0}), 0);
    EXPECT_EQ(Pixels(canvas), (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4}));
    Img other(IPI_PIXEL_SGL);
    // Pasting a U8 image into an SGL image is refused.
    EXPECT_EQ(IPI_ImageToImage(patch, other, IPIPoint{0, 0}), IPI_ERR_BAD_TYPE);
}

// Pixel (x, y) of the large test images: distinct along a row and along a
// column, and never kPainted.
constexpr int16_t kPainted = 32767;
// For x, y ≥ 0 the sum mod 64001 is 0..64000, so values run from -32000 to 32000. They fit in
// int16, never reach kPainted, and stay in range when negated, as in the ICS test.
int16_t LargeValue(int x, int y)
{
    return static_cast<int16_t>((x * 7 + y * 13) % 64001 - 32000);
}

// Fills the image row-major from LargeValue. On failure the ASSERT_EQ only ends this helper, not
// the calling test.
void FillLarge(IPIImageRef img, int width, int height)
{
    std::vector<int16_t> v;
    v.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) v.push_back(LargeValue(x, y));
    ASSERT_EQ(IPI_ArrayToImage(img, IPI_ARRAY_SHORT, v.data(), width, height), 0);
}

TEST(VisionObjects, FullSidesReachTheEdgesOfImagesLargerThanThemselves)
{
    // The fourth case starts at top 1, left 100, so its IPI_FULL sides cover 40000 - 100 = 39900
    // columns and 2 - 1 = 1 row. The 40002-wide case names width 40000, which leaves the last 2
    // columns out. INT_MAX sides are clipped to the image.
    struct Case {
        int width, height;
        IPIRect rect;
        int left, top, cols, rows;  // what the rectangle covers
    } cases[] = {
        {40000, 2, kWhole, 0, 0, 40000, 2},
        {2, 40000, kWhole, 0, 0, 2, 40000},
        {32768, 1, kWhole, 0, 0, 32768, 1},
        {40000, 2, IPIRect{1, 100, IPI_FULL, IPI_FULL}, 100, 1, 39900, 1},
        // Other sides, however large, are taken as they are (a width cut to
        // a multiple of 4 keeps the last columns out).
        {40002, 2, IPIRect{0, 0, 2, 40000}, 0, 0, 40000, 2},
        {40000, 2, IPIRect{0, 0, 1, 32766}, 0, 0, 32766, 1},
        {40000, 2, IPIRect{0, 0, INT_MAX, INT_MAX}, 0, 0, 40000, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", rectangle at " << c.rect.left << ","
                                        << c.rect.top << " of " << c.rect.width << "x" << c.rect.height);
        Img img(IPI_PIXEL_I16);
        FillLarge(img, c.width, c.height);
        auto inside = [&](int x, int y) {
            return x >= c.left && x < c.left + c.cols && y >= c.top && y < c.top + c.rows;
        };
        std::vector<int16_t> expected;
        for (int y = c.top; y < c.top + c.rows; ++y)
            for (int x = c.left; x < c.left + c.cols; ++x) expected.push_back(LargeValue(x, y));

        // out is sized for the whole image, which is enough for any rectangle clipped to it.
        std::vector<int16_t> out(static_cast<size_t>(c.width) * c.height, 0);
        int cols = -1, rows = -1;
        ASSERT_EQ(IPI_ImageToArray(img, c.rect, IPI_ARRAY_SHORT, out.data(), &cols, &rows), 0);
        EXPECT_EQ(cols, c.cols);
        EXPECT_EQ(rows, c.rows);
        out.resize(expected.size());
        // EXPECT_TRUE reports a mismatch without printing up to 80000 elements of each vector,
        // which EXPECT_EQ would do.
        EXPECT_TRUE(out == expected);

        Img part(IPI_PIXEL_I16);
        // With a step of 1 in both directions, the extracted size equals the covered size.
        ASSERT_EQ(IPI_Extract(img, part, 1, 1, c.rect), 0);
        EXPECT_EQ(part.info().width, c.cols);
        EXPECT_EQ(part.info().height, c.rows);

        Img painted(IPI_PIXEL_I16);
        // Painting writes into a separate destination. Because LargeValue never yields kPainted, a
        // kPainted pixel marks exactly where the rectangle was drawn.
        ASSERT_EQ(IPI_DrawRect(img, painted, c.rect, IPI_DRAW_PAINT, kPainted), 0);
        std::vector<int16_t> all(static_cast<size_t>(c.width) * c.height);
        ASSERT_EQ(IPI_ImageToArray(painted, kWhole, IPI_ARRAY_SHORT, all.data(), nullptr, nullptr), 0);
        // Counts pixels painted outside the covered area plus pixels left unpainted inside it.
        long long wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                wrong += (all[static_cast<size_t>(y) * c.width + x] == kPainted) != inside(x, y);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(VisionObjects, ImageToImageLeavesOutWhatFallsOutside)
{
    const int dw = 5, dh = 4, sw = 3, sh = 2;
    // The offsets move a 3x2 source over a 5x4 destination. The INT_MAX and INT_MIN entries check
    // that the clipping arithmetic does not overflow.
    const IPIPoint offsets[] = {
        {1, 1},                                      // inside
        {-1, 1}, {4, 1}, {1, -1}, {1, 3},            // partly outside each side
        {-2, -1}, {3, 3},                            // two sides at once
        {5, 0}, {6, 0}, {100, 1}, {INT_MAX, 0},      // right of dst
        {-3, 0}, {-4, 0}, {-100, 1}, {INT_MIN, 0},   // further left than src is wide
        {0, 4}, {0, INT_MAX}, {0, -2}, {0, INT_MIN}, // below, above
    };
    for (const IPIPoint o : offsets) {
        SCOPED_TRACE(testing::Message() << "offset " << o.x << "," << o.y);
        Img dst, src;
        FillU8(dst, dw, dh, std::vector<uint8_t>(dw * dh, 0));
        std::vector<uint8_t> v;
        for (int i = 1; i <= sw * sh; ++i) v.push_back(static_cast<uint8_t>(i));
        FillU8(src, sw, sh, v);
        std::vector<float> expected(dw * dh, 0);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x) {
                // The expected positions are computed in long long because o.x + x overflows int
                // when o.x is INT_MAX.
                const long long tx = static_cast<long long>(o.x) + x, ty = static_cast<long long>(o.y) + y;
                if (tx >= 0 && tx < dw && ty >= 0 && ty < dh) expected[ty * dw + tx] = v[y * sw + x];
            }
        EXPECT_EQ(IPI_ImageToImage(src, dst, o), 0);
        EXPECT_EQ(Pixels(dst), expected);
        // Pasting never resizes the destination.
        EXPECT_EQ(dst.info().width, dw);
    }
}

TEST(VisionObjects, ExtractAndSymmetryInPlace)
{
    Img img(IPI_PIXEL_U8, 2);
    FillU8(img, 5, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    // The expected pixels show that 0 reverses the order of rows, and the next call shows that 1
    // reverses each row.
    ASSERT_EQ(IPI_Symmetry(img, img, 0), 0);
    EXPECT_EQ(Pixels(img), (std::vector<float>{11, 12, 13, 14, 15, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5}));
    Img mirrored;
    ASSERT_EQ(IPI_Symmetry(img, mirrored, 1), 0);
    EXPECT_EQ(Pixels(mirrored), (std::vector<float>{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    // Crop to the first 4 columns in place, as a width cut to a multiple of 4.
    ASSERT_EQ(IPI_Extract(img, img, 1, 1, IPIRect{0, 0, 3, 4}), 0);
    EXPECT_EQ(img.info().width, 4);
    EXPECT_EQ(img.info().border, 2);
    EXPECT_EQ(Pixels(img), (std::vector<float>{11, 12, 13, 14, 6, 7, 8, 9, 1, 2, 3, 4}));
    Img stepped;
    // Steps of 2 starting at left 1 take columns 1 and 3 of rows 0 and 2 of the 4x3 image, giving
    // 12, 14, 2, 4. The sides of 32767 are clipped.
    ASSERT_EQ(IPI_Extract(img, stepped, 2, 2, IPIRect{0, 1, 32767, 32767}), 0);
    EXPECT_EQ(Pixels(stepped), (std::vector<float>{12, 14, 2, 4}));
    // A step of 0 is refused.
    EXPECT_EQ(IPI_Extract(img, stepped, 0, 1, kWhole), IPI_ERR_ARGUMENT);
}

// Stacks of images wider or taller than IPI_FULL written as ICS files come
// back whole, as libics reads them.
TEST(VisionObjects, LargeImagesWrittenAsAnIcsStackComeBackWhole)
{
    enginetest::Init();
    TempDir dir;
    struct Case {
        int width, height;
    } cases[] = {{40000, 2}, {2, 40000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Img first(IPI_PIXEL_I16), second(IPI_PIXEL_I16);
        FillLarge(first, c.width, c.height);
        // The second plane holds the first one's values negated.
        ASSERT_EQ(IPI_Multiply(first, 0, -1, second), 0);
        IPIImageRef images[2] = {first, second};
        int dims[3] = {c.width, c.height, 2};
        // Both cases write the same file name in the temporary directory, so the second overwrites
        // the first.
        const std::string path = dir.file("large.ics");
        // 3 matches the three entries of dims: width, height and the two planes.
        ASSERT_EQ(TWN_saveImageStackToICSFile(path.c_str(), images, 3, dims, 0), 0);

        std::vector<int16_t> data(static_cast<size_t>(c.width) * c.height * 2, 0);
        {
            imageio::ClassicLocale locale;
            ICS *ics = nullptr;
            ASSERT_EQ(IcsOpen(&ics, path.c_str(), "r"), IcsErr_Ok);
            Ics_DataType type;
            int nDims = 0;
            size_t sizes[ICS_MAXDIM];
            EXPECT_EQ(IcsGetLayout(ics, &type, &nDims, sizes), IcsErr_Ok);
            EXPECT_EQ(type, Ics_sint16);
            EXPECT_EQ(nDims, 3);
            EXPECT_EQ(sizes[0], size_t(c.width));
            EXPECT_EQ(sizes[1], size_t(c.height));
            // IcsGetData takes the buffer size in bytes.
            EXPECT_EQ(IcsGetData(ics, data.data(), data.size() * sizeof(int16_t)), IcsErr_Ok);
            IcsClose(ics);
        }
        long long wrong = 0;
        for (int plane = 0; plane < 2; ++plane)
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    // x varies fastest, then y, then plane, matching sizes[0] as width and
                    // sizes[1] as height. For example, plane 1 starts at index height*width.
                    const int v = data[(static_cast<size_t>(plane) * c.height + y) * c.width + x];
                    // The negated values fit in I16 because LargeValue stays within ±32000.
                    wrong += v != (plane ? -LargeValue(x, y) : LargeValue(x, y));
                }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
