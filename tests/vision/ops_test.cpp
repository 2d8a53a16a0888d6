// Operations on pixels: arithmetic, comparison, masks, thresholds, lookups,
// statistics, drawing and morphology.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "vision_fixture.h"

namespace {

// Each case runs once on a U8 image into a separate output and once on an I16 image in place. The
// expected values show clamping to the pixel type: 250 + 100 gives 255 in U8, and 32767 + 100
// stays 32767 in I16. Division truncates toward zero, so 250 / 3 gives 83 and -1000 / 3 gives
// -333.
TEST(VisionOps, ArithmeticWithConstantsSaturatesPerType)
{
    struct Case {
        const char *name;
        // As the cases call it, the signature is: source, second image or 0, constant,
        // destination.
        int (*op)(IPIImageRef, IPIImageRef, float, IPIImageRef);
        float constant;
        // Expected pixels for the U8 source {0, 100, 250} and the I16 source {-1000, 100, 32767},
        // in that order. Division by 0 gives 0 in both integer types rather than a clamped
        // extreme.
        std::vector<float> u8, i16;
    } cases[] = {
        {"add", IPI_Add, 100, {100, 200, 255}, {-900, 200, 32767}},
        {"subtract", IPI_Subtract, 100, {0, 0, 150}, {-1100, 0, 32667}},
        {"multiply", IPI_Multiply, 2.5f, {0, 250, 255}, {-2500, 250, 32767}},
        {"divide", IPI_Divide, 3, {0, 33, 83}, {-333, 33, 10922}},
        {"divide by 0", IPI_Divide, 0, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        Img u8, i16(IPI_PIXEL_I16), out;
        FillU8(u8, 3, 1, {0, 100, 250});
        const int16_t v[3] = {-1000, 100, 32767};
        ASSERT_EQ(IPI_ArrayToImage(i16, IPI_ARRAY_SHORT, v, 3, 1), 0);
        // Passing 0 as the second image makes the constant the operand.
        ASSERT_EQ(c.op(u8, 0, c.constant, out), 0) << c.name;
        EXPECT_EQ(Pixels(out), c.u8) << c.name;
        // The I16 image is both source and destination, so it is built afresh inside the loop for
        // every case.
        ASSERT_EQ(c.op(i16, 0, c.constant, i16), 0) << c.name;
        EXPECT_EQ(Pixels(i16), c.i16) << c.name;
    }
}

// 200 + 100 clamps to 255 in U8, while a float image divided by the constant 0 gives infinity, so
// float results are not clamped the way the integer ones are.
TEST(VisionOps, ArithmeticOfTwoImages)
{
    Img a, b, f(IPI_PIXEL_SGL);
    FillU8(a, 2, 1, {200, 10});
    FillU8(b, 2, 1, {100, 20});
    // a is both the first operand and the destination.
    ASSERT_EQ(IPI_Add(a, b, 0, a), 0);
    EXPECT_EQ(Pixels(a), (std::vector<float>{255, 30}));
    const float fv[2] = {0.5f, -1.0f};
    ASSERT_EQ(IPI_ArrayToImage(f, IPI_ARRAY_FLOAT, fv, 2, 1), 0);
    ASSERT_EQ(IPI_Divide(f, 0, 0, f), 0);
    EXPECT_TRUE(std::isinf(Pixels(f)[0]));
    // The result lands in an image given as the second operand.
    ASSERT_EQ(IPI_Subtract(f, b, 0, b), 0);
    // The destination takes the float type of the first operand, although b started as U8.
    EXPECT_EQ(b.info().pixelType, IPI_PIXEL_SGL);
    Img wrong;
    FillU8(wrong, 3, 1, {1, 2, 3});
    // Images of different sizes are refused.
    EXPECT_EQ(IPI_Add(a, wrong, 0, a), IPI_ERR_SIZE_MISMATCH);
    Img rgb(IPI_PIXEL_RGB32);
    // RGB32 images are refused for arithmetic.
    EXPECT_EQ(IPI_Add(rgb, 0, 1, rgb), IPI_ERR_BAD_TYPE);
}

// q = {0, 255, 0} and p = {100, 0, 0} are combined into p. The mean of 255 and 0 is 127.5 and
// comes out as 127, so the mean is truncated; min and max choose per pixel.
TEST(VisionOps, CompareOperations)
{
    struct Case {
        int op;
        std::vector<float> expected;
    } cases[] = {
        {IPI_COMPARE_MEAN, {50, 127, 0}},
        {IPI_COMPARE_MIN, {0, 0, 0}},
        {IPI_COMPARE_MAX, {100, 255, 0}},
    };
    for (const Case &c : cases) {
        Img q, p;
        FillU8(q, 3, 1, {0, 255, 0});
        FillU8(p, 3, 1, {100, 0, 0});
        // p is both the second source and the destination, so each case refills it.
        ASSERT_EQ(IPI_Compare(q, p, p, c.op, 0), 0);
        EXPECT_EQ(Pixels(p), c.expected) << c.op;
    }
    Img q;
    FillU8(q, 1, 1, {4});
    // An operation code outside the three listed is refused.
    EXPECT_EQ(IPI_Compare(q, 0, q, 9, 0), IPI_ERR_ARGUMENT);
}

// Each colour pixel's first byte is its lowest, so bytes 4, 5, 6 read back as 0x060504. Any
// non-zero mask value, 1 or 255, keeps the pixel, and 0 clears it.
TEST(VisionOps, MaskKeepsPixelsWhereTheMaskIsSet)
{
    Img rgb(IPI_PIXEL_RGB32), mask, out;
    const uint8_t px[12] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
    ASSERT_EQ(IPI_ArrayToColorImage(rgb, px, 3, 1), 0);
    FillU8(mask, 3, 1, {0, 1, 255});
    ASSERT_EQ(IPI_Mask(rgb, mask, out), 0);
    EXPECT_EQ(Colours(out), (std::vector<int>{0, 0x060504, 0x090807}));
    // Into the mask itself.
    Img grey;
    FillU8(grey, 3, 1, {10, 20, 30});
    // The mask can also be the destination; the result, {0, 20, 30}, is as if the mask were read
    // before being overwritten.
    ASSERT_EQ(IPI_Mask(grey, mask, mask), 0);
    EXPECT_EQ(Pixels(mask), (std::vector<float>{0, 20, 30}));
    Img small;
    FillU8(small, 1, 1, {1});
    // A 1 x 1 mask against a 3 x 1 image is refused.
    EXPECT_EQ(IPI_Mask(grey, small, out), IPI_ERR_SIZE_MISMATCH);
}

// The arguments are source, destination, low, high, value and replace. With replace 1, pixels
// inside [low, high] become value and the rest become 0, so {0, 5, 255, 1} with [255, 255] gives
// {0, 0, 1, 0}. With replace 0, pixels inside keep their own value and the rest become 0.
TEST(VisionOps, Threshold)
{
    struct Case {
        float lo, hi, value;
        int replace;
        std::vector<float> expected;
    } cases[] = {
        {255, 255, 1, 1, {0, 0, 1, 0}},     // a 0/255 image to a 0/1 mask
        {1, 1, 1, 1, {0, 0, 0, 1}},
        {100, 255, 7, 0, {0, 0, 255, 100}},  // kept values
    };
    for (const Case &c : cases) {
        Img img;
        FillU8(img, 4, 1, {0, 5, 255, 1});
        // The third case needs a pixel equal to 100 to show a kept value at the lower end of the
        // range, so its last pixel is 100 instead of 1.
        if (c.lo == 100) FillU8(img, 4, 1, {0, 5, 255, 100});
        ASSERT_EQ(IPI_Threshold(img, img, c.lo, c.hi, c.value, c.replace), 0);
        EXPECT_EQ(Pixels(img), c.expected);
    }
}

// The table {1, 0} maps 0 to 1 and 1 to 0; 2 and 255 lie past its two entries and give 0.
TEST(VisionOps, UserLookupGivesZeroPastTheTable)
{
    const int invert[2] = {1, 0};
    Img img, out;
    FillU8(img, 4, 1, {0, 1, 2, 255});
    ASSERT_EQ(IPI_UserLookup(img, 0, out, 1, invert, 2), 0);
    EXPECT_EQ(Pixels(out), (std::vector<float>{1, 0, 0, 0}));
    // Values are limited to the pixel type; the mask keeps the rest.
    const int big[3] = {-5, 300, 42};
    Img mask;
    FillU8(mask, 4, 1, {1, 1, 0, 1});
    // With big = {-5, 300, 42}: 0 maps to -5, clamped to 0; 1 maps to 300, clamped to 255; 2 is
    // outside the mask and keeps 2; 255 lies past the table and gives 0.
    ASSERT_EQ(IPI_UserLookup(img, mask, img, 1, big, 3), 0);
    EXPECT_EQ(Pixels(img), (std::vector<float>{0, 255, 2, 0}));
    Img i16(IPI_PIXEL_I16);
    const int16_t v[3] = {-1, 2, 5};
    ASSERT_EQ(IPI_ArrayToImage(i16, IPI_ARRAY_SHORT, v, 3, 1), 0);
    // In I16, -1 lies below the table and gives 0, 2 maps to 42, and 5 lies past the three entries
    // and gives 0.
    ASSERT_EQ(IPI_UserLookup(i16, 0, i16, 1, big, 3), 0);
    EXPECT_EQ(Pixels(i16), (std::vector<float>{0, 42, 0}));
}

// Every pixel of a 601 x 500 image is checked against a direct table lookup, and values of 200 or
// more must give 0.
TEST(VisionOps, UserLookupOfALargeImageWithAnOddWidth)
{
    const int w = 601, h = 500;
    std::vector<uint8_t> v(static_cast<size_t>(w) * h);
    // Each byte is the top 8 bits of the index times a constant, wrapping at 32 bits, so values
    // vary across 0..255 and many fall past the 200-entry table.
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    int table[200];
    // Entries stay within 0..255, so no clamping enters the comparison.
    for (int i = 0; i < 200; ++i) table[i] = (i * 7) % 256;
    Img img(IPI_PIXEL_U8, 3), out;
    FillU8(img, w, h, v);
    ASSERT_EQ(IPI_UserLookup(img, 0, out, 1, table, 200), 0);
    const std::vector<float> p = Pixels(out);
    ASSERT_EQ(p.size(), v.size());
    for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(p[i], v[i] < 200 ? table[v[i]] : 0) << i;
}

// Red and green get their own tables and blue gets nullptr. Bytes 10, 20, 30 hold blue, green and
// red, so red 30 becomes 225, green 20 becomes 10 and blue 10 stays, which shows that a null table
// leaves its plane unchanged.
TEST(VisionOps, ColorUserLookupPerPlane)
{
    int red[256], green[256];
    for (int i = 0; i < 256; ++i) {
        red[i] = 255 - i;
        green[i] = i / 2;
    }
    Img rgb(IPI_PIXEL_RGB32);
    const uint8_t px[8] = {10, 20, 30, 0, 0, 100, 255, 0};
    ASSERT_EQ(IPI_ArrayToColorImage(rgb, px, 2, 1), 0);
    ASSERT_EQ(IPI_ColorUserLookup(rgb, 0, rgb, 0, 1, red, green, nullptr), 0);
    EXPECT_EQ(Colours(rgb), (std::vector<int>{(225 << 16) | (10 << 8) | 10, (0 << 16) | (50 << 8) | 0}));
}

// The arguments are image, mask, class count, range low and high, classes and report. Over [0,
// 2.5] with 5 classes the width is 0.5. So 2.49 falls in class 4, and 2.5, the maximum, also goes
// in the last class. Class 3 (1.5..2) holds nothing, and 10 lies outside, so only 5 pixels count.
TEST(VisionOps, HistogramClassesOfEqualWidthWithMaxInTheLast)
{
    Img img(IPI_PIXEL_SGL);
    const float v[6] = {0, 0.5f, 1, 2.49f, 2.5f, 10};
    ASSERT_EQ(IPI_ArrayToImage(img, IPI_ARRAY_FLOAT, v, 6, 1), 0);
    int hist[5] = {-1, -1, -1, -1, -1};
    IPIHistoReport r{};
    ASSERT_EQ(IPI_Histogram(img, 0, 5, 0, 2.5f, hist, &r), 0);
    EXPECT_EQ(std::vector<int>(hist, hist + 5), (std::vector<int>{1, 1, 1, 0, 2}));
    EXPECT_EQ(r.nPixels, 5);
    EXPECT_FLOAT_EQ(r.min, 0);
    // The report's max is the largest counted value, not the image's 10.
    EXPECT_FLOAT_EQ(r.max, 2.5f);
    EXPECT_FLOAT_EQ(r.start, 0);
    EXPECT_FLOAT_EQ(r.width, 0.5f);
    EXPECT_FLOAT_EQ(r.mean, (0 + 0.5f + 1 + 2.49f + 2.5f) / 5);
    // Range 0, 0: the image's own range.
    ASSERT_EQ(IPI_Histogram(img, 0, 2, 0, 0, hist, &r), 0);
    // Over the image's range 0..10, 2 classes are 5 wide: the five values up to 2.5 fall in class
    // 0 and 10 falls in the last.
    EXPECT_EQ(std::vector<int>(hist, hist + 2), (std::vector<int>{5, 1}));
    EXPECT_FLOAT_EQ(r.max, 10);
    // A class count of zero is refused.
    EXPECT_EQ(IPI_Histogram(img, 0, 0, 0, 1, hist, &r), IPI_ERR_ARGUMENT);
}

// A range with an end that is not finite, or the wrong way round, is refused
// for every pixel type and size (small images class value by value, large
// integer ones through a table), and the classes are left as they were.
TEST(VisionOps, HistogramRangesThatAreNotFiniteAreRefused)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float lo, hi;
    } ranges[] = {{-inf, inf}, {0, inf}, {-inf, 0}, {inf, inf}, {-inf, -inf}, {nan, 1}, {0, nan}, {2, 1}};
    const struct {
        int type, width, height;
    } images[] = {{IPI_PIXEL_U8, 4, 1}, {IPI_PIXEL_U8, 64, 64}, {IPI_PIXEL_I16, 4, 1},
                  {IPI_PIXEL_I16, 256, 256}, {IPI_PIXEL_SGL, 4, 1}, {IPI_PIXEL_SGL, 300, 300}};
    for (const auto &image : images) {
        Img img(image.type);
        // Every pixel is 1, so a refusal cannot come from the pixel values.
        const std::vector<float> values(static_cast<size_t>(image.width) * image.height, 1.0f);
        ASSERT_EQ(IPI_ArrayToImage(img, IPI_ARRAY_FLOAT, values.data(), image.width, image.height), 0);
        for (const auto &range : ranges) {
            SCOPED_TRACE(testing::Message() << image.type << " " << image.width << " [" << range.lo << ", " << range.hi << "]");
            int hist[3] = {7, 7, 7};
            IPIHistoReport r{};
            EXPECT_EQ(IPI_Histogram(img, 0, 3, range.lo, range.hi, hist, &r), IPI_ERR_ARGUMENT);
            // A null class array is refused too, so the range is checked whether or not classes
            // are written.
            EXPECT_EQ(IPI_Histogram(img, 0, 3, range.lo, range.hi, nullptr, &r), IPI_ERR_ARGUMENT);
            // The sentinel 7s show nothing was written before the refusal.
            EXPECT_EQ(std::vector<int>(hist, hist + 3), std::vector<int>(3, 7));
        }
    }
}

// Under mask {1, 1, 1, 0} the pixels are 1, NaN and 3. The NaN is skipped, leaving two pixels with
// mean 2 and population deviation sqrt(((1-2)^2 + (3-2)^2) / 2) = 1.
TEST(VisionOps, HistogramAndQuantifyInsideAMaskSkipNaN)
{
    Img img(IPI_PIXEL_SGL), mask;
    const float v[4] = {1, std::numeric_limits<float>::quiet_NaN(), 3, 100};
    ASSERT_EQ(IPI_ArrayToImage(img, IPI_ARRAY_FLOAT, v, 4, 1), 0);
    FillU8(mask, 4, 1, {1, 1, 1, 0});
    IPIHistoReport r{};
    ASSERT_EQ(IPI_Histogram(img, mask, 256, 0, 0, nullptr, &r), 0);
    EXPECT_EQ(r.nPixels, 2);
    EXPECT_FLOAT_EQ(r.mean, 2);
    EXPECT_FLOAT_EQ(r.stdDev, 1);
    IPIQuantifyReport q{};
    // Without a mask, 1, 3 and 100 count but the NaN does not.
    ASSERT_EQ(IPI_Quantify(img, 0, &q), 0);
    EXPECT_EQ(q.nPixels, 3);
    EXPECT_FLOAT_EQ(q.max, 100);
    EXPECT_FLOAT_EQ(q.min, 1);
    // Infinities and NaN anywhere in a longer row are left out too.
    const float inf = std::numeric_limits<float>::infinity();
    const float row[11] = {5, -inf, 2, 7, std::numeric_limits<float>::quiet_NaN(), 1, inf, 4, 9, 3, 8};
    ASSERT_EQ(IPI_ArrayToImage(img, IPI_ARRAY_FLOAT, row, 11, 1), 0);
    ASSERT_EQ(IPI_Quantify(img, 0, &q), 0);
    // Eight finite values remain, 5, 2, 7, 1, 4, 9, 3, 8, summing to 39.
    EXPECT_EQ(q.nPixels, 8);
    EXPECT_FLOAT_EQ(q.mean, 39.0f / 8);
    EXPECT_FLOAT_EQ(q.min, 1);
    EXPECT_FLOAT_EQ(q.max, 9);
}

// Float pixels offset + noise (and + jump from the middle on), and their
// mean and population standard deviation computed in long double in two
// passes.
struct Spread {
    std::vector<float> values;
    long double mean = 0, stdDev = 0;

    Spread(double offset, double noise, size_t n, double jump)
    {
        // A fixed seed gives the same values on every run.
        uint32_t state = 12345;
        for (size_t i = 0; i < n; ++i) {
            state = state * 1664525u + 1013904223u;
            // The top 24 bits of the state divided by 2^24 give [0, 1), which is then mapped to
            // [-1, 1).
            const double u = (state >> 8) / 16777216.0 * 2 - 1;  // -1 .. 1
            // A uniform value on [-1, 1) has standard deviation 1/sqrt(3), so scaling by sqrt(3)
            // makes noise the deviation before rounding to float. Values from index n/2 on (2i >=
            // n) also get the jump.
            values.push_back(static_cast<float>(offset + (2 * i >= n ? jump : 0) + noise * std::sqrt(3.0) * u));
        }
        for (float v : values) mean += v;
        mean /= n;
        long double squares = 0;
        // The second pass sums squared differences from the known mean, which avoids subtracting
        // two large near-equal sums.
        for (float v : values) squares += (v - mean) * (v - mean);
        // The sum is divided by n, not n - 1.
        stdDev = std::sqrt(squares / n);
    }
};

TEST(VisionOps, StandardDeviationAroundLargeValues)
{
    struct Case {
        double offset, noise, jump = 0;
    } cases[] = {
        {0, 0.5}, {1e4, 0.5}, {1e6, 0.5}, {1e7, 0.5}, {-3e7, 2}, {1e7, 1e-3}, {5e8, 100},
        {5e8, 100, 1e4},  // two levels, each with a spread far below the offset
    };
    // 300 x 70 is 21000 pixels.
    const int w = 300, h = 70;  // not a whole number of any block size
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " + noise " << c.noise << " + jump " << c.jump);
        const Spread ref(c.offset, c.noise, static_cast<size_t>(w) * h, c.jump);
        Img img(IPI_PIXEL_SGL);
        ASSERT_EQ(IPI_ArrayToImage(img, IPI_ARRAY_FLOAT, ref.values.data(), w, h), 0);
        // The tolerance is 1e-5 of the reference deviation; the added 1e-30 keeps it above zero
        // when the deviation is 0.
        const double tolerance = 1e-5 * static_cast<double>(ref.stdDev) + 1e-30;
        IPIQuantifyReport q{};
        ASSERT_EQ(IPI_Quantify(img, 0, &q), 0);
        EXPECT_NEAR(q.stdDev, static_cast<double>(ref.stdDev), tolerance);
        EXPECT_FLOAT_EQ(q.mean, static_cast<float>(ref.mean));
        EXPECT_EQ(q.min, *std::min_element(ref.values.begin(), ref.values.end()));
        EXPECT_EQ(q.max, *std::max_element(ref.values.begin(), ref.values.end()));
        IPIHistoReport r{};
        // A range of 0, 0 takes the image's own range, so every pixel is counted.
        ASSERT_EQ(IPI_Histogram(img, 0, 256, 0, 0, nullptr, &r), 0);
        EXPECT_EQ(r.nPixels, w * h);
        EXPECT_NEAR(r.stdDev, static_cast<double>(ref.stdDev), tolerance);
        EXPECT_FLOAT_EQ(r.mean, static_cast<float>(ref.mean));
    }
}

// Large integer images count their classes by a table of every value, small
// ones value by value: the same classes, report and pixels left out, row by
// row or all at once.
TEST(VisionOps, HistogramOfALargeImageCountsAsItsRowsDo)
{
    struct Case {
        int type, width, height, classes;
        float lo, hi;
    } cases[] = {
        {IPI_PIXEL_U8, 64, 64, 7, 3, 250},
        {IPI_PIXEL_I16, 256, 256, 13, -1000, 30001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<float> values;
        for (int i = 0; i < c.width * c.height; ++i)
            values.push_back(c.type == IPI_PIXEL_U8 ? static_cast<float>(i % 256) : static_cast<float>(i % 65536 - 32768));
        Img img(c.type);
        ASSERT_EQ(IPI_ArrayToImage(img, IPI_ARRAY_FLOAT, values.data(), c.width, c.height), 0);
        std::vector<int> whole(static_cast<size_t>(c.classes)), rows(whole.size(), 0), row(whole.size());
        IPIHistoReport all{}, part{};
        ASSERT_EQ(IPI_Histogram(img, 0, c.classes, c.lo, c.hi, whole.data(), &all), 0);
        long long counted = 0;
        for (int y = 0; y < c.height; ++y) {
            Img line(c.type);
            // Row y becomes an image one pixel high.
            ASSERT_EQ(IPI_ArrayToImage(line, IPI_ARRAY_FLOAT, values.data() + static_cast<size_t>(y) * c.width, c.width, 1), 0);
            ASSERT_EQ(IPI_Histogram(line, 0, c.classes, c.lo, c.hi, row.data(), &part), 0);
            for (size_t k = 0; k < row.size(); ++k) rows[k] += row[k];
            counted += part.nPixels;
        }
        EXPECT_EQ(whole, rows);
        EXPECT_EQ(all.nPixels, counted);
        // U8 values 0..2 and 251..255, and I16 values outside -1000..30001, are left out.
        EXPECT_LT(all.nPixels, c.width * c.height);  // some values lie outside the range
        // The report's min is the smallest counted value, and both lower range ends occur among
        // the pixels.
        EXPECT_EQ(all.min, c.type == IPI_PIXEL_U8 ? 3 : -1000);
    }
}

// Counts of 0, -1, one past IPI_MAX_CLASSES and INT_MAX are refused, with or without a class
// array, and the 7s stay.
TEST(VisionOps, HistogramClassCountsOutOfRangeAreRefused)
{
    Img img;
    FillU8(img, 4, 1, {0, 1, 2, 3});
    int few[4] = {7, 7, 7, 7};
    IPIHistoReport r{};
    for (int n : {0, -1, IPI_MAX_CLASSES + 1, INT_MAX}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(IPI_Histogram(img, 0, n, 0, 3, few, &r), IPI_ERR_ARGUMENT);
        EXPECT_EQ(IPI_Histogram(img, 0, n, 0, 3, nullptr, &r), IPI_ERR_ARGUMENT);
        EXPECT_EQ(std::vector<int>(few, few + 4), std::vector<int>(4, 7));
    }
    // The largest count is served, every class written.
    std::vector<int> many(IPI_MAX_CLASSES, -1);
    // Over [0, 4] the class width is 4 / IPI_MAX_CLASSES, so value v lands in class v * perValue.
    // Every other class must be 0, which also shows that each class was written over its -1.
    ASSERT_EQ(IPI_Histogram(img, 0, IPI_MAX_CLASSES, 0, 4, many.data(), &r), 0);
    const int perValue = IPI_MAX_CLASSES / 4;
    long long counted = 0, wrong = 0;
    for (int k = 0; k < IPI_MAX_CLASSES; ++k) {
        counted += many[static_cast<size_t>(k)];
        wrong += many[static_cast<size_t>(k)] != (k % perValue == 0 ? 1 : 0);
    }
    EXPECT_EQ(counted, 4);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(r.nPixels, 4);
}

// The destination starts as a copy of the source, while the source stays all 9.
TEST(VisionOps, DrawRectangles)
{
    Img src, dst;
    FillU8(src, 4, 3, std::vector<uint8_t>(12, 9));
    // A rectangle far larger than 4 x 3 is clipped to the image, so every pixel is painted 0.
    ASSERT_EQ(IPI_DrawRect(src, dst, IPIRect{0, 0, 32767, 32767}, IPI_DRAW_PAINT, 0), 0);
    EXPECT_EQ(Pixels(dst), std::vector<float>(12, 0));
    EXPECT_EQ(Pixels(src), std::vector<float>(12, 9));
    // FRAME with {0, 0, 3, 3} outlines a 3 x 3 block at the top left; the centre (1, 1) and column
    // 3 keep 9.
    ASSERT_EQ(IPI_DrawRect(src, dst, IPIRect{0, 0, 3, 3}, IPI_DRAW_FRAME, 1), 0);
    EXPECT_EQ(Pixels(dst), (std::vector<float>{1, 1, 1, 9, 1, 9, 1, 9, 1, 1, 1, 9}));
}

TEST(VisionOps, DrawLinesClippedToTheImage)
{
    struct Case {
        IPIPoint a, b;
        std::vector<float> expected;  // 4 x 4
    } cases[] = {
        {{0, 1}, {4, 1}, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{3, 0}, {0, 3}, {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0}},
        {{0, -2}, {4, 2}, {0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{-2000000000, 0}, {2000000000, 0}, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{5, 5}, {9, 9}, std::vector<float>(16, 0)},
        {{-2000000000, -2000000000}, {2000000000, 2000000000}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {{2, 2}, {2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
    };
    // The end at x = 4 is clipped. (0, -2)..(4, 2) keeps only (2, 0) and (3, 1). Ends near ±2e9
    // still give the exact row or diagonal. A line wholly outside draws nothing, and a zero-length
    // line sets its one pixel, index 10.
    for (const Case &c : cases) {
        Img img;
        FillU8(img, 4, 4, std::vector<uint8_t>(16, 0));
        ASSERT_EQ(IPI_DrawLine(img, img, c.a, c.b, IPI_DRAW_PAINT, 1), 0);
        EXPECT_EQ(Pixels(img), c.expected) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
    }
}

// The inner boundary keeps the ring of 8 and clears only the centre, index 12, whose neighbours
// are all set.
TEST(VisionOps, MorphologyInnerBoundaryOfAMask)
{
    Img mask, edge;
    // A 3 x 3 square of 1 inside a 5 x 5 image.
    FillU8(mask, 5, 5, {0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0});
    // This call uses the standard 3 x 3 element; the later calls pass nullptr instead.
    ASSERT_EQ(IPI_Morphology(mask, edge, IPI_MORPHO_INNER_BOUNDARY, IPI_Get_MO_STD3X3Ptr()), 0);
    EXPECT_EQ(Pixels(edge), (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0,
                                                0, 0, 0}));
    // Eroding in place, the centre (index 12) survives, and the corner (1, 1) (index 6) is cleared
    // because it has unset neighbours.
    ASSERT_EQ(IPI_Morphology(mask, mask, IPI_MORPHO_ERODE, nullptr), 0);
    EXPECT_EQ(Pixels(mask)[12], 1);
    EXPECT_EQ(Pixels(mask)[6], 0);
    // The image's edge does not erode.
    Img full;
    FillU8(full, 3, 3, std::vector<uint8_t>(9, 1));
    ASSERT_EQ(IPI_Morphology(full, full, IPI_MORPHO_INNER_BOUNDARY, nullptr), 0);
    // No pixel erodes, so the boundary, which is the image minus its erosion, is empty.
    EXPECT_EQ(Pixels(full), std::vector<float>(9, 0));
    // An operation value outside the defined ones is refused.
    EXPECT_EQ(IPI_Morphology(full, full, 4, nullptr), IPI_ERR_ARGUMENT);
}

}  // namespace
