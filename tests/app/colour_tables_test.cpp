// Colour tables: the makers' entries against values worked out from their
// formulas (rounding to nearest for ramps, truncation for optical density),
// short and odd-sized tables, and the RGB/HLS conversions.
#include "utilsTemplate.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Entry {
    const char *table;
    int index;
    int colour;
};

std::vector<int> Made(const std::function<void(int *)> &maker, int n = 256)
{
    std::vector<int> t(static_cast<size_t>(n), -1);
    maker(t.data());
    return t;
}

}  // namespace

TEST(ColourTables, EntriesOfEveryMaker)
{
    const std::vector<std::pair<std::string, std::vector<int>>> tables = {
        {"red", Made([](int *t) { makeColTable(t, 256, 0xFF0000); })},
        {"804020", Made([](int *t) { makeColTable(t, 256, 0x804020); })},
        {"rainbow", Made([](int *t) { makeRainbowColTable(t, 256); })},
        {"reverse", Made([](int *t) { makeReverseRainbowColTable(t, 256); })},
        {"seismic", Made([](int *t) { makeSeismicColTable(t, 256); })},
        {"od red", Made([](int *t) { makeODColTable(t, 256, 0xFF0000, 6); })},
    };
    const Entry entries[] = {
        {"red", 0, 0x000000}, {"red", 1, 0x010000}, {"red", 128, 0x800000}, {"red", 255, 0xFF0000},
        // 128, 64 and 32 times i / 255, each rounded to the nearest integer.
        {"804020", 1, 0x010000}, {"804020", 2, 0x010100}, {"804020", 4, 0x020101},
        {"804020", 255, 0x804020},
        {"rainbow", 0, 0x000000}, {"rainbow", 1, 0x0003FF}, {"rainbow", 84, 0x00FCFF},
        {"rainbow", 85, 0x00FFFF}, {"rainbow", 169, 0xFCFF03}, {"rainbow", 170, 0xFFFF00},
        {"rainbow", 254, 0xFF0300}, {"rainbow", 255, 0xFFFFFF},
        {"reverse", 0, 0x000000}, {"reverse", 1, 0xFF0300}, {"reverse", 254, 0x0003FF},
        {"reverse", 255, 0xFFFFFF},
        {"seismic", 0, 0x000000}, {"seismic", 1, 0x00004B}, {"seismic", 126, 0xF7F7FF},
        {"seismic", 127, 0xFFFFFF}, {"seismic", 128, 0xFFFFFF}, {"seismic", 129, 0xFFF7F7},
        {"seismic", 254, 0x4B0000}, {"seismic", 255, 0xFFFFFF},
        // Optical density truncates: 239.75 gives 0xEF, 254.99999999999997
        // gives 0xFE, 111.75 gives 0x6F and 10.62 gives 0x0A.
        {"od red", 0, 0xFFFFFF}, {"od red", 1, 0xFFF7F7}, {"od red", 2, 0xFFEFEF},
        {"od red", 3, 0xFEE8E8}, {"od red", 100, 0x6F0000}, {"od red", 255, 0x0A0000},
    };
    for (const Entry &e : entries) {
        for (const auto &[name, t] : tables) {
            if (name == e.table) {
                EXPECT_EQ(t[static_cast<size_t>(e.index)], e.colour)
                    << name << " entry " << e.index << std::hex << ": 0x" << t[e.index];
            }
        }
    }
}

// Every entry of a single-colour ramp is its channels times i / 255, the
// quotient taken as a float, rounded to the nearest integer.
TEST(ColourTables, RampsFollowTheirFormula)
{
    for (int colour : {0xFFFFFF, 0x00FF00, 0x0000FF, 0x804020, 0x0A7F81}) {
        const std::vector<int> t = Made([&](int *p) { makeColTable(p, 256, colour); });
        for (int i = 0; i < 256; ++i) {
            int expected = 0;
            for (int shift : {16, 8, 0}) {
                const float c = static_cast<float>((colour >> shift) & 0xFF) / 255.0f;
                expected |= static_cast<int>(std::lround(c * static_cast<float>(i))) << shift;
            }
            ASSERT_EQ(t[static_cast<size_t>(i)], expected) << std::hex << colour << " entry " << std::dec << i;
        }
    }
    const std::vector<int> grey = Made([](int *p) { makeColTable(p, 256, 0xFFFFFF); });
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(grey[static_cast<size_t>(i)], i * 0x010101);
    }
}

// An optical-density table only darkens, and its hue stays. (Truncation
// lets the main channel of a light entry show 254 beside 255, as entry 3
// of the red table above does, while the other two fall.)
TEST(ColourTables, OpticalDensityDarkensMonotonically)
{
    const std::vector<int> t = Made([](int *p) { makeODColTable(p, 256, 0x00FF00, 3); });
    auto sum = [](int c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); };
    for (size_t i = 1; i < t.size(); ++i) {
        EXPECT_LE(sum(t[i]), sum(t[i - 1])) << i;
        EXPECT_EQ(t[i] & 0xFF, (t[i] >> 16) & 0xFF) << i;   // red and blue alike
    }
    EXPECT_EQ(t[0], 0xFFFFFF);
    // maxOD 0 or below gives no lightness to follow: white, not garbage.
    for (int maxOD : {0, -2}) {
        const std::vector<int> w = Made([&](int *p) { makeODColTable(p, 8, 0xFF0000, maxOD); }, 8);
        EXPECT_EQ(w, std::vector<int>(8, 0xFFFFFF)) << maxOD;
    }
}

// Tables of other lengths: the general rainbow formula, a reverse rainbow
// longer than 256 entries and an odd seismic table stay inside the table.
TEST(ColourTables, OtherLengths)
{
    // n 7: t1 2, t2 4, ramps 0 3 6 and 6 3 0.
    EXPECT_EQ(Made([](int *p) { makeRainbowColTable(p, 7); }, 7),
              (std::vector<int>{0x000000, 0x0003FF, 0x00FF06, 0x03FF03, 0xFF0600, 0xFF0300,
                                0xFFFFFF}));

    std::vector<int> longer(301, -1);
    makeReverseRainbowColTable(longer.data(), 300);
    EXPECT_EQ(longer[300], -1);
    EXPECT_EQ(longer[0], 0);
    EXPECT_EQ(longer[299], 0xFFFFFF);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(longer[static_cast<size_t>(i)] & ~0xFFFFFF, 0) << i;
    }
    EXPECT_EQ(longer[1] & 0xFF0000, 0xFF0000);   // red end first
    EXPECT_EQ(longer[298] & 0xFF, 0xFF);         // blue end last

    // n 5: half 3; the blue half reversed, the red half cut to two entries.
    std::vector<int> odd(6, -1);
    makeSeismicColTable(odd.data(), 5);
    EXPECT_EQ(odd, (std::vector<int>{0x000000, 0xF7F7FF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, -1}));

    std::vector<int> none(2, -1);
    makeRainbowColTable(none.data(), 0);
    makeReverseRainbowColTable(none.data(), 0);
    makeSeismicColTable(none.data(), 0);
    EXPECT_EQ(none, (std::vector<int>{-1, -1}));
}

TEST(ColourTables, CountLogAndAdjust)
{
    std::vector<int> t(257, -1);
    makeCountColTable(t.data(), 10, 0xFF0000, 20, 0x00FF00, 10, 0x0000FF);
    EXPECT_EQ(t[10], 0x0000FF);   // the later colour wins
    EXPECT_EQ(t[20], 0x00FF00);
    EXPECT_EQ(t[11], 11 * 0x010101);
    makeCountColTable(t.data(), -1, 1, 256, 2, 5000, 3);   // outside the table: ignored
    EXPECT_EQ(t[256], -1);
    EXPECT_EQ(t[0], 0);

    createLogColTable(t.data(), 1, 0);
    // 255 log10(16) / log10(255) = 127.59
    EXPECT_EQ(t[16], 128 * 0x010101);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[1], 0);
    EXPECT_EQ(t[255], 0xFFFFFF);
    createLogColTable(t.data(), 1, -10);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[16], 118 * 0x010101);   // 117.59
    createLogColTable(t.data(), INT_MAX, 300);
    EXPECT_EQ(t[0], 0xFFFFFF);
    EXPECT_EQ(t[2], 0xFFFFFF);

    std::vector<int> a = {0x102030, 0x030100, 0xFF0080};
    adjustColTable(a.data(), 3, 2.0, -10.0);
    EXPECT_EQ(a, (std::vector<int>{0x163656, 0x000000, 0xFF00F6}));
    a = {0x030105};
    adjustColTable(a.data(), 1, 0.35, 0.0);   // 1.05, 0.35, 1.75 -> 1, 0, 2
    EXPECT_EQ(a[0], 0x010002);
    adjustColTable(a.data(), 1, std::nan(""), 0.0);
    EXPECT_EQ(a[0], 0);
}

TEST(ColourSpace, RgbAndHls)
{
    struct Case {
        double r, g, b, h, l, s;
    } cases[] = {
        {1, 0, 0, 0, 0.5, 1},
        {0, 1, 0, 120, 0.5, 1},
        {0, 0, 1, 240, 0.5, 1},
        {0.5, 0.5, 0.5, 32767, 0.5, 0},
        {1, 0, 1, 300, 0.5, 1},
        {0.25, 0.5, 0.75, 210, 0.5, 0.5},
        {0.9, 0.8, 0.6, 40, 0.75, 0.6},
    };
    for (const Case &c : cases) {
        double h = -1, l = -1, s = -1;
        EXPECT_EQ(TWN_RGBToHLS(c.r, c.g, c.b, &h, &l, &s), 0);
        EXPECT_NEAR(h, c.h, 1e-9) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(l, c.l, 1e-12);
        EXPECT_NEAR(s, c.s, 1e-12);
        double r = -1, g = -1, b = -1;
        EXPECT_EQ(TWN_HLSToRGB(h, l, s, &r, &g, &b), 0);
        EXPECT_NEAR(r, c.r, 1e-12);
        EXPECT_NEAR(g, c.g, 1e-12);
        EXPECT_NEAR(b, c.b, 1e-12);
    }
    EXPECT_DOUBLE_EQ(max_of(1, -3, 2), 2);
    EXPECT_DOUBLE_EQ(min_of(1, -3, 2), -3);
    // Hues out of 0..360 come back once; 30 degrees is half way up.
    EXPECT_DOUBLE_EQ(RGB(0.2, 0.8, 390), 0.5);
    EXPECT_DOUBLE_EQ(RGB(0.2, 0.8, -240), 0.8);
    EXPECT_DOUBLE_EQ(RGB(0.2, 0.8, 210), 0.5);
    EXPECT_DOUBLE_EQ(RGB(0.2, 0.8, 300), 0.2);
}
