// The bilinear frame resampler of the movie export.
#include "Kalmio.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Builds a w x h image of bpp interleaved bytes per pixel, rows first, each byte taken from
// value(x, y, c) and cut to unsigned char; the block comes from std::malloc, so it is released
// with std::free.
unsigned char *MakeImage(int w, int h, int bpp, const std::function<int(int, int, int)> &value)
{
    auto *image = static_cast<unsigned char *>(std::malloc(size_t(w) * h * bpp));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < bpp; ++c) {
                // Byte (x, y, c) sits at (y * w + x) * bpp + c: for w = 4 and bpp = 3, pixel (1,
                // 1) starts at byte 15.
                image[(size_t(y) * w + x) * bpp + c] = static_cast<unsigned char>(value(x, y, c));
            }
        }
    }
    return image;
}

struct ResampleCase {
    const char *name;
    int w, h, bpp;
    float scale;
    // These are the dimensions the check loop walks: 10 x 7 at scale 0.25 gives 2 x 1, as 2.5 and
    // 1.75 are cut down.
    int newW, newH;
    // Source byte, and the expected output byte at (x, y, c) (given the
    // source function).
    std::function<int(int, int, int)> source;
    std::function<int(int, int, int)> expected;
};

// A plane linear in x and y: bilinear interpolation reproduces it exactly.
int Linear(int x, int y, int c) { return 10 * x + 40 * y + c; }

}  // namespace

TEST(ResampleCharImage, TableOfScales)
{
    const std::vector<ResampleCase> cases = {
        {"zoom 2 interpolates between source pixels, outer ring black", 4, 4, 1, 2.0f, 8, 8,
         Linear,
         [](int x, int y, int) {
             // Output x reads source x / 2, and only source rows and columns 1 and 2 have
             // neighbours on both sides. Output (3, 2) lies halfway between source values 50 and
             // 60, so it expects 55.
             const bool inside = x / 2 >= 1 && x / 2 <= 2 && y / 2 >= 1 && y / 2 <= 2;
             return inside ? 5 * x + 20 * y : 0;
         }},
        {"zoom 1/2 takes the even samples, first row and column black", 8, 8, 1, 0.5f, 4, 4,
         [](int x, int y, int) { return 3 * x + 17 * y + 1; },
         [](int x, int y, int) { return x == 0 || y == 0 ? 0 : 3 * (2 * x) + 17 * (2 * y) + 1; }},
        {"three bytes per pixel resample each byte", 5, 4, 3, 2.0f, 10, 8, Linear,
         [](int x, int y, int c) {
             // On a 5 x 4 source, columns 1 to 3 and rows 1 to 2 are inside, and each byte keeps
             // its own offset c.
             const bool inside = x / 2 >= 1 && x / 2 <= 3 && y / 2 >= 1 && y / 2 <= 2;
             return inside ? 5 * x + 20 * y + c : 0;
         }},
        {"zoom 1 keeps the size, the border black", 5, 5, 1, 1.0f, 5, 5, Linear,
         [](int x, int y, int c) {
             return x >= 1 && x <= 3 && y >= 1 && y <= 3 ? Linear(x, y, c) : 0;
         }},
        {"fractional zoom truncates the size", 10, 7, 1, 0.25f, 2, 1,
         [](int x, int y, int) { return 1 + x + y; },
         [](int, int, int) { return 0; }},
        {"fewer than 3 source columns give a black image", 2, 6, 1, 2.0f, 4, 12,
         [](int, int, int) { return 200; }, [](int, int, int) { return 0; }},
        {"a weighted mean of four bytes is truncated", 4, 4, 1, 4.0f, 16, 16,
         [](int x, int y, int) { return (x == 2 && y == 2) ? 255 : 0; },
         [](int x, int y, int) {
             // Only the bright pixel weighs in, with the weight of its corner.
             const double fx = (x % 4) / 4.0, fy = (y % 4) / 4.0;
             const int ix = x / 4, iy = y / 4;
             // Source (2, 2) is a corner of the four cells (1, 1) to (2, 2). For output (6, 6): ix
             // = 1 and fx = fy = 0.5, so w = 0.25 and 255 * 0.25 = 63.75, which is expected as 63.
             const double w = ix == 1 && iy == 1   ? fx * fy
                              : ix == 2 && iy == 1 ? (1 - fx) * fy
                              : ix == 1 && iy == 2 ? fx * (1 - fy)
                              : ix == 2 && iy == 2 ? (1 - fx) * (1 - fy)
                                                   : 0.0;
             return int(255 * w);
         }},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        unsigned char *image = MakeImage(t.w, t.h, t.bpp, t.source);
        unsigned char *out = ResampleCharImage(t.w, t.h, t.scale, image, t.bpp);
        ASSERT_NE(out, nullptr);
        int wrong = 0;
        for (int y = 0; y < t.newH; ++y) {
            for (int x = 0; x < t.newW; ++x) {
                for (int c = 0; c < t.bpp; ++c) {
                    const int got = out[(size_t(y) * t.newW + x) * t.bpp + c];
                    const int want = t.expected(x, y, c);
                    // Only the first five mismatches are reported, so one bad case cannot flood
                    // the output.
                    if (got != want && ++wrong <= 5) {
                        ADD_FAILURE() << "(" << x << ", " << y << ", " << c << "): " << got
                                      << ", expected " << want;
                    }
                }
            }
        }
        // The block holds the whole newW x newH result.
        EXPECT_GE(malloc_usable_size(out), size_t(t.newW) * t.newH * t.bpp);
        std::free(out);
    }
}

TEST(ResampleCharImage, ScaleWithoutPixelsLeavesTheBufferAlone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // None of these scales leaves a pixel: 4 * 0.1 = 0.4 truncates to 0, and zero, negative and
    // NaN scales give none either. In each case the input block comes back as the result.
    for (float scale : {0.0f, -2.0f, nan, 0.1f}) {
        SCOPED_TRACE(scale);
        unsigned char *image = MakeImage(4, 4, 1, Linear);
        unsigned char *out = ResampleCharImage(4, 4, scale, image, 1);
        ASSERT_EQ(out, image);
        // out[5] is pixel (1, 1) of the 4-wide image, and Linear(1, 1, 0) = 50.
        EXPECT_EQ(out[5], Linear(1, 1, 0));
        std::free(out);
    }
}

TEST(ResampleCharImage, SizeThatCannotBeHeldIsRefusedWithTheInputKept)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Both scales give a size too large to hold. The call returns null, and the caller still owns
    // the input, which is freed here.
    for (float scale : {inf, 1e9f}) {
        SCOPED_TRACE(scale);
        unsigned char *image = MakeImage(4, 4, 3, Linear);
        EXPECT_EQ(ResampleCharImage(4, 4, scale, image, 3), nullptr);
        EXPECT_EQ(image[3 * 5], Linear(1, 1, 0));   // still the caller's, unchanged
        std::free(image);
    }
    // A null input returns null even at a valid scale.
    EXPECT_EQ(ResampleCharImage(4, 4, 2.0f, nullptr, 1), nullptr);
}
