// Image utilities: histograms, number formatting, inversion, hatching,
// borders, indexed colour and the tinting of a masked region.
#include <cmath>
#include <functional>
#include <limits>

#include "utilsTemplate.h"
#include "vision_fixture.h"

namespace {

// makeHistogram(values, count, bins, nBins, min, max) runs over [0, 1]. 0.5 lands in bin 1 and 1,
// the maximum, in the last. 1.00005 is still counted in the last bin but 1.001 is not, while
// values below 0, even -1e-7, are dropped, as are NaN, infinities and ±1e30.
TEST(ImageUtils, MakeHistogramBinsAndTolerance)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> values;
        int nBins;
        std::vector<int> expected;
    } cases[] = {
        {{0, 0.5f, 1}, 2, {1, 2}},
        {{1.00005f}, 2, {0, 1}},
        {{1.001f}, 2, {0, 0}},
        {{-0.1f, -1e-7f}, 2, {0, 0}},
        {{nan, inf, -inf, 1e30f, -1e30f}, 2, {0, 0}},
        {{0.1f, 0.2f, 0.3f, 0.95f}, 4, {2, 1, 0, 1}},
    };
    for (const Case &c : cases) {
        // Bins start at 99, so each must be overwritten. With 4 bins of 0.25, 0.1 and 0.2 fall in
        // bin 0, 0.3 in bin 1 and 0.95 in bin 3.
        std::vector<int> hist(static_cast<size_t>(c.nBins), 99);
        ASSERT_EQ(makeHistogram(c.values.data(), static_cast<int>(c.values.size()), hist.data(), c.nBins, 0, 1), 0);
        EXPECT_EQ(hist, c.expected) << c.values[0];
    }
}

// A negative count returns -1, zero bins -2 and an empty range -3, each before any bin is written.
TEST(ImageUtils, MakeHistogramRefusalsWriteNothing)
{
    const float v[1] = {0.5f};
    int hist[2] = {7, 7};
    EXPECT_EQ(makeHistogram(v, -1, hist, 2, 0, 1), -1);
    EXPECT_EQ(makeHistogram(v, 1, hist, 0, 0, 1), -2);
    EXPECT_EQ(makeHistogram(v, 1, hist, 2, 3, 3), -3);
    EXPECT_EQ(hist[0], 7);
    EXPECT_EQ(hist[1], 7);
}

// Three significant digits are printed, in fixed point from just above 0.01 to below 1000;
// decimals drop from 3 below 1 to 0 from 100 on. Other values, negatives included, use scientific
// form with two decimals. 999.6 prints "1000" yet stays fixed, so the choice follows the value
// before rounding.
TEST(ImageUtils, FormatFloatToString)
{
    struct Case {
        float value;
        const char *text;
    } cases[] = {
        {0, "0"},           {0.5f, "0.500"},     {5, "5.00"},         {50, "50.0"},
        {500, "500"},       {999.6f, "1000"},    {0.005f, "5.00e-03"}, {5000, "5.00e+03"},
        {-3, "-3.00e+00"},  {-0.0f, "0"},        {1e-30f, "1.00e-30"},
        // Each limit and the floats on either side of it; the float nearest
        // 0.01 lies below 0.01.
        {0.01f, "1.00e-02"},                     {std::nextafter(0.01f, 1.0f), "0.010"},
        {std::nextafter(1.0f, 0.0f), "1.000"},   {1, "1.00"},
        {std::nextafter(10.0f, 0.0f), "10.00"},  {10, "10.0"},
        {std::nextafter(100.0f, 0.0f), "100.0"}, {100, "100"},
        {std::nextafter(1000.0f, 0.0f), "1000"}, {1000, "1.00e+03"},
    };
    for (const Case &c : cases) {
        // The starting text "x" shows whether anything was written.
        char text[64] = "x";
        EXPECT_EQ(formatFloatToString(c.value, text), 0);
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

// ReverseImage gives 255 - v, and ReverseMask gives 1 only where v is 0, so 1, 2 and 255 all count
// as set. The sizes give 100 and 10000 pixels.
TEST(ImageUtils, BothInversionPathsAgree)
{
    for (int size : {10, 100}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> v(static_cast<size_t>(size) * size);
        const uint8_t maskValues[4] = {0, 1, 2, 255};
        for (size_t i = 0; i < v.size(); ++i) v[i] = maskValues[i % 4];
        Img src, inverted, reversedMask;
        FillU8(src, size, size, v);
        ReverseImage(src, inverted);
        ReverseMask(src, reversedMask);
        const std::vector<float> a = Pixels(inverted), m = Pixels(reversedMask);
        ASSERT_EQ(a.size(), v.size());
        ASSERT_EQ(m.size(), v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            ASSERT_EQ(a[i], 255 - v[i]) << i;
            ASSERT_EQ(m[i], v[i] == 0 ? 1 : 0) << i;
        }
        // In place.
        ReverseImage(src, src);
        EXPECT_EQ(Pixels(src), a);
    }
}

// makeHatchedImage(src, dst, style, spacing) writes 1 on hatch lines and 0 elsewhere, discarding
// the source's 5s. With spacing 3, a pixel is on a line where a coordinate, their sum or their
// difference is a multiple of 3.
TEST(ImageUtils, HatchingStylesOnASmallImage)
{
    using Pred = std::function<bool(int, int)>;
    auto on = [](int v) { return v % 3 == 0; };
    struct Case {
        int style;
        // set says which (x, y) lie on a line. Style 5 uses y - x + 7, which stays positive for x
        // and y in 0..6, so % in on never gets a negative. Style 99 draws nothing.
        Pred set;
    } cases[] = {
        {1, [&](int, int y) { return on(y); }},
        {2, [&](int x, int) { return on(x); }},
        {3, [&](int x, int y) { return on(x) || on(y); }},
        {4, [&](int x, int y) { return on(x + y); }},
        {5, [&](int x, int y) { return on(y - x + 7); }},
        {6, [&](int x, int y) { return on(x + y) || on(y - x + 7); }},
        {7, [&](int x, int y) { return on(x) && on(y); }},
        {99, [](int, int) { return false; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        Img src, dst;
        FillU8(src, 7, 7, std::vector<uint8_t>(49, 5));
        ASSERT_EQ(makeHatchedImage(src, dst, c.style, 3), 0);
        const std::vector<float> p = Pixels(dst);
        ASSERT_EQ(p.size(), 49u);
        int count = 0;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) {
                EXPECT_EQ(p[static_cast<size_t>(y * 7 + x)], c.set(x, y) ? 1 : 0) << x << "," << y;
                count += c.set(x, y);
            }
        if (c.style == 7) {
            // Style 7 marks dots where x and y are both 0, 3 or 6, which is 3 x 3 = 9 pixels.
            EXPECT_EQ(count, 9);
        }
    }
    Img src, dst;
    FillU8(src, 7, 7, std::vector<uint8_t>(49, 5));
    // A spacing of 0 or below is refused with -1.
    EXPECT_EQ(makeHatchedImage(src, dst, 1, 0), -1);
    EXPECT_EQ(makeHatchedImage(src, dst, 1, -4), -1);
}

// The Img's second argument is the border that is read back as 1; IPI_ImageBorderSize reads with 0
// and sets through the pointer with 1.
TEST(ImageUtils, BorderSizeReadAndChanged)
{
    Img img(IPI_PIXEL_SGL, 1);
    const float v[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(IPI_ArrayToImage(img, IPI_ARRAY_FLOAT, v, 3, 2), 0);
    ASSERT_EQ(IPI_SetImageOffset(img, IPIPoint{5, 6}), 0);
    ASSERT_EQ(IPI_SetImageCalibration(img, IPICalibration{0.5f, 0.75f, 2}), 0);
    int border = -9;
    EXPECT_EQ(IPI_ImageBorderSize(img, 0, &border), 0);
    EXPECT_EQ(border, 1);
    border = 3;
    // Setting the border to 3 keeps the type, offset, calibration and pixels.
    ASSERT_EQ(IPI_ImageBorderSize(img, 1, &border), 0);
    IPIImageInfo i = img.info();
    EXPECT_EQ(i.border, 3);
    EXPECT_EQ(i.pixelType, IPI_PIXEL_SGL);
    EXPECT_EQ(i.offset.y, 6);
    EXPECT_EQ(i.calibration.yStep, 0.75f);
    EXPECT_EQ(Pixels(img), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    border = -1;
    // A border of -1 is refused with -308, and the border stays 3.
    EXPECT_EQ(IPI_ImageBorderSize(img, 1, &border), -308);
    EXPECT_EQ(img.info().border, 3);
    // Handle 0 gives -200, a null pointer gives 5, and a disposed handle gives IPI_ERR_NOT_IMAGE.
    EXPECT_EQ(IPI_ImageBorderSize(0, 0, &border), -200);
    EXPECT_EQ(IPI_ImageBorderSize(img, 0, nullptr), 5);
    IPIImageRef gone = 0;
    ASSERT_EQ(IPI_Create(&gone, IPI_PIXEL_U8, 0), 0);
    IPI_Dispose(gone);
    EXPECT_EQ(IPI_ImageBorderSize(gone, 0, &border), IPI_ERR_NOT_IMAGE);
}

TEST(ImageUtils, IndexedColourToRgb)
{
    Img idx, rgb(IPI_PIXEL_RGB32);
    FillU8(idx, 2, 2, {0, 1, 2, 3});
    const int table[4] = {0x000000, 0xFF0000, 0x12AB34, 0xFFFFFF};
    // Each pixel value i becomes table[i].
    ASSERT_EQ(TWN_convertIndexedColourToRGB(idx, table, 4, rgb), 0);
    EXPECT_EQ(Colours(rgb), (std::vector<int>{0x000000, 0xFF0000, 0x12AB34, 0xFFFFFF}));
    // Pixels past a short table are black; the table is not over-read.
    const int two[2] = {0x010203, 0x040506};
    // Indices 2 and 3 lie past the two-entry table and become black.
    ASSERT_EQ(TWN_convertIndexedColourToRGB(idx, two, 2, rgb), 0);
    EXPECT_EQ(Colours(rgb), (std::vector<int>{0x010203, 0x040506, 0, 0}));
    // An empty table is refused with -1.
    EXPECT_EQ(TWN_convertIndexedColourToRGB(idx, table, 0, rgb), -1);
    // No image: refused as by every other utility, the destination kept.
    IPIImageRef gone = 0;
    ASSERT_EQ(IPI_Create(&gone, IPI_PIXEL_U8, 0), 0);
    IPI_Dispose(gone);
    for (IPIImageRef missing : {0, -3, gone}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(TWN_convertIndexedColourToRGB(missing, table, 4, rgb), IPI_ERR_NOT_IMAGE);
        EXPECT_EQ(Colours(rgb), (std::vector<int>{0x010203, 0x040506, 0, 0}));
    }
}

// With range 0, 0 the image's range 0..90 gives 10 classes of width 9, one value each: 80 / 9 =
// 8.9 goes in class 8 and 90, the maximum, in the last. The mean of 0..90 is 45.
TEST(ImageUtils, ImageHistogramInSourceUnits)
{
    Img img;
    std::vector<uint8_t> v;
    for (int i = 0; i < 10; ++i) v.push_back(static_cast<uint8_t>(10 * i));
    FillU8(img, 10, 1, v);
    int hist[10];
    IPIHistoReport r{};
    ASSERT_EQ(imageHistogram(img, 0, 10, 0, 0, hist, &r), 0);
    EXPECT_EQ(std::vector<int>(hist, hist + 10), std::vector<int>(10, 1));
    EXPECT_NEAR(r.max, 90, 1e-3);
    EXPECT_NEAR(r.mean, 45, 1e-3);
    // Over [0, 128], 4 classes are 32 wide. Values 0..30 fall in class 0, 40..60 in class 1, and
    // 70..90 in class 2 (90 / 32 = 2.8), leaving class 3 empty. The report's max stays 90, the
    // largest counted value.
    ASSERT_EQ(imageHistogram(img, 0, 4, 0, 128, hist, &r), 0);
    EXPECT_EQ(std::vector<int>(hist, hist + 4), (std::vector<int>{4, 3, 3, 0}));
    EXPECT_FLOAT_EQ(r.start, 0);
    EXPECT_FLOAT_EQ(r.width, 32);
    EXPECT_FLOAT_EQ(r.max, 90);
    // The image is not changed.
    EXPECT_EQ(img.info().pixelType, IPI_PIXEL_U8);
    EXPECT_EQ(Pixels(img)[9], 90);
    // A handle of -1 is not an image.
    EXPECT_EQ(imageHistogram(-1, 0, 4, 0, 1, hist, &r), IPI_ERR_NOT_IMAGE);
}

TEST(ImageUtils, ImageHistogramWithoutAReport)
{
    Img img;
    std::vector<uint8_t> v;
    for (int i = 0; i < 10; ++i) v.push_back(static_cast<uint8_t>(10 * i));
    FillU8(img, 10, 1, v);
    struct Case {
        float min, max;
        int nClasses;
        std::vector<int> expected;
    } cases[] = {
        {0, 0, 10, std::vector<int>(10, 1)},
        {0, 128, 4, {4, 3, 3, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.max);
        // The classes start at -1, so each must be written.
        std::vector<int> hist(static_cast<size_t>(c.nClasses), -1);
        ASSERT_EQ(imageHistogram(img, 0, c.nClasses, c.min, c.max, hist.data(), nullptr), 0);
        EXPECT_EQ(hist, c.expected);
        // With no classes and no report there is nothing to write, and the call still returns 0.
        EXPECT_EQ(imageHistogram(img, 0, c.nClasses, c.min, c.max, nullptr, nullptr), 0);
    }
}

// Vertical style 2 at spacing 10000 sets columns 0, 10000, 20000 and 30000. All 80000 pixels are
// checked, so a stray source 5 counts as wrong.
TEST(ImageUtils, HatchingAnImageWiderThanFullSides)
{
    // Width 40000: the whole of it is cleared before the lines are drawn.
    const int w = 40000, h = 2, spacing = 10000;
    Img src, dst;
    FillU8(src, w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h, 5));
    ASSERT_EQ(makeHatchedImage(src, dst, 2, spacing), 0);
    const std::vector<float> p = Pixels(dst);
    ASSERT_EQ(p.size(), static_cast<size_t>(w) * h);
    long long wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) wrong += p[static_cast<size_t>(y) * w + x] != (x % spacing == 0 ? 1 : 0);
    EXPECT_EQ(wrong, 0);
}

// Normalise maps min to 0 and max to 255. {10, 60, 110} has range 100, so 60 gives 50 / 100 * 255
// = 127.5, stored as 127.
TEST(ImageUtils, NormaliseAndRescale)
{
    Img src, dst;
    FillU8(src, 3, 1, {10, 60, 110});
    Normalise(src, dst);
    EXPECT_EQ(Pixels(dst), (std::vector<float>{0, 127, 255}));
    // A constant image gives 0, not NaN.
    Img flat(IPI_PIXEL_SGL), flatOut(IPI_PIXEL_SGL);
    const float f[2] = {4, 4};
    ASSERT_EQ(IPI_ArrayToImage(flat, IPI_ARRAY_FLOAT, f, 2, 1), 0);
    Normalise(flat, flatOut);
    EXPECT_EQ(Pixels(flatOut), (std::vector<float>{0, 0}));

    Img i16(IPI_PIXEL_I16), out8;
    const int16_t v[3] = {-100, 0, 1000};
    ASSERT_EQ(IPI_ArrayToImage(i16, IPI_ARRAY_SHORT, v, 3, 1), 0);
    // [-100, 410] maps to 0..255, so 0 gives 100 / 510 * 255 = 50, and 1000, above 410, clamps to
    // 255. The output is U8 while the source stays I16.
    EXPECT_EQ(rescaleImageTo8bits(i16, out8, -100, 410), 0);
    EXPECT_EQ(out8.info().pixelType, IPI_PIXEL_U8);
    EXPECT_EQ(Pixels(out8), (std::vector<float>{0, 50, 255}));
    EXPECT_EQ(i16.info().pixelType, IPI_PIXEL_I16);
    // An empty range is refused with -1.
    EXPECT_EQ(rescaleImageTo8bits(i16, out8, 3, 3), -1);
}

TEST(ImageUtils, SeparateColour)
{
    int r = 0, g = 0, b = 0;
    // Red comes from bits 16..23, green from 8..15 and blue from 0..7.
    separateColour(0x123456, &r, &g, &b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{0x12, 0x34, 0x56}));
}

// A 7 x 7 colour image of one colour and a mask of the 3 x 3 square at 2..4.
struct BlendScene {
    Img image{IPI_PIXEL_RGB32}, mask, out{IPI_PIXEL_RGB32};
    static constexpr int kPixel = 0x643C14;  // 100, 60, 20
    BlendScene()
    {
        std::vector<uint8_t> px;
        std::vector<uint8_t> m;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) {
                // Bytes in the order blue, green, red, unused make kPixel.
                px.insert(px.end(), {20, 60, 100, 0});
                m.push_back(x >= 2 && x <= 4 && y >= 2 && y <= 4 ? 1 : 0);
            }
        EXPECT_EQ(IPI_ArrayToColorImage(image, px.data(), 7, 7), 0);
        FillU8(mask, 7, 7, m);
    }
    static bool inside(int x, int y) { return x >= 2 && x <= 4 && y >= 2 && y <= 4; }
};

// The tint colour 0xC80000 has red 200. Level 3 is the mean of image and colour: (100 + 200) / 2 =
// 150, 60 / 2 = 30, 20 / 2 = 10. Each lower level halves toward the image again, so level 2 gives
// red 125 and level 1 gives (100 + 125) / 2 = 112.5, stored as 112. Level 8 matches level 3, level
// 0 leaves the image alone, and pixels outside the mask stay unchanged.
TEST(ImageUtils, BlendTintsByLevel)
{
    struct Case {
        int level, tinted;
    } cases[] = {
        {0, BlendScene::kPixel},
        {1, (112 << 16) | (52 << 8) | 17},  // three means towards the image
        {2, (125 << 16) | (45 << 8) | 15},
        {3, (150 << 16) | (30 << 8) | 10},
        {8, (150 << 16) | (30 << 8) | 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        BlendScene s;
        ASSERT_EQ(blendMaskWithImage(s.mask, s.image, s.out, 0xC80000, 0, 0, c.level), 0);
        const std::vector<int> p = Colours(s.out);
        ASSERT_EQ(p.size(), 49u);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(p[static_cast<size_t>(y * 7 + x)], BlendScene::inside(x, y) ? c.tinted : BlendScene::kPixel)
                    << x << "," << y;
    }
}

TEST(ImageUtils, BlendOutlineAndHatchStayInsideTheMask)
{
    const int colour = 0x00FF00;
    BlendScene s;
    ASSERT_EQ(blendMaskWithImage(s.mask, s.image, s.out, colour, 1, 7, 0), 0);
    int border = 0;
    // The call leaves the mask with a border of 3.
    ASSERT_EQ(IPI_ImageBorderSize(s.mask, 0, &border), 0);
    EXPECT_EQ(border, 3);
    const std::vector<int> p = Colours(s.out);
    ASSERT_EQ(p.size(), 49u);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            // The edge is the square without its centre. The dots lie where x and y are multiples
            // of 3, and inside the square only (3, 3) qualifies, so all 9 mask pixels take the
            // colour.
            const bool edge = BlendScene::inside(x, y) && !(x == 3 && y == 3);
            const bool dot = BlendScene::inside(x, y) && x % 3 == 0 && y % 3 == 0;
            const int expected = edge || dot ? colour : BlendScene::kPixel;
            EXPECT_EQ(p[static_cast<size_t>(y * 7 + x)], expected) << x << "," << y;
        }
}

TEST(ImageUtils, BlendRefusesWrongTypesAndSizes)
{
    BlendScene s;
    // A colour image used as the mask, a U8 image used as the image, and a 2 x 2 mask are each
    // refused with -1.
    EXPECT_EQ(blendMaskWithImage(s.image, s.image, s.out, 0, 0, 0, 0), -1);
    EXPECT_EQ(blendMaskWithImage(s.mask, s.mask, s.out, 0, 0, 0, 0), -1);
    Img small;
    FillU8(small, 2, 2, {1, 1, 1, 1});
    EXPECT_EQ(blendMaskWithImage(small, s.image, s.out, 0, 0, 0, 0), -1);
    // out is never written, so its width stays 0.
    EXPECT_EQ(s.out.info().width, 0);
}

}  // namespace
