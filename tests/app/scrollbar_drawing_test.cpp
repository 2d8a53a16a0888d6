// The bar's picture: where the thumb is drawn for each orientation, value,
// range, page size and thumb mode, and the colours of the bevels.
#include "scrollbar_fixture.h"

namespace sbtest {
namespace {

struct GeometryCase {
    const char *name;
    bool vertical;
    int length;        // width (horizontal) or height (vertical)
    int minimum, maximum, value, page;
    bool proportional;
    Thumb expected;
};

// Horizontal 120 x 16, range 0..100, page 10: track 87, half 4.35 -> 4,
// raised to 8; travel 71; origin 23.
const GeometryCase kGeometry[] = {
    {"new horizontal bar", false, 120, 0, 100, 0, 10, true, {15, 31}},
    {"horizontal at the maximum", false, 120, 0, 100, 100, 10, true, {86, 102}},
    {"horizontal halfway: 23 + 35.5 rounds to 59", false, 120, 0, 100, 50, 10, true, {51, 67}},
    {"vertical at the minimum", true, 120, 0, 100, 0, 10, true, {87, 103}},
    {"vertical at the maximum", true, 120, 0, 100, 100, 10, true, {16, 32}},
    // vertical origin 8 + 17 = 25
    {"vertical halfway: 120 - 25 - 35.5 rounds to 60", true, 120, 0, 100, 50, 10, true, {52, 68}},
    // page 50: half 87 * 50 / 100 / 2 = 21.75 -> 22, travel 43, origin 37
    {"proportional half page", false, 120, 0, 100, 0, 50, true, {15, 59}},
    {"proportional half page at the end", false, 120, 0, 100, 100, 50, true, {58, 102}},
    {"fixed thumb ignores the page", false, 120, 0, 100, 0, 50, false, {15, 31}},
    {"fixed thumb, vertical", true, 120, 0, 100, 100, 90, false, {16, 32}},
    // a page larger than the range is cut to it: half 44, travel -1; the
    // centre is held at most (120 - 18) - 44 = 58
    {"page beyond the range", false, 120, 0, 100, 0, 500, true, {14, 102}},
    // 300 long: track 267, half 267 * 10 / 1000 / 2 -> 1, raised to 8;
    // travel 251; 23 + 0.25 * 251 = 85.75 -> 86
    {"longer bar, other range", false, 300, 1000, 2000, 1250, 10, true, {78, 94}},
    {"no page: no thumb", false, 120, 0, 100, 50, 0, true, {-1, -1}},
};

TEST_F(ScrollBarTest, ThumbIsDrawnWhereValueRangeAndPagePutIt)
{
    for (const GeometryCase &c : kGeometry) {
        SCOPED_TRACE(c.name);
        const int bar = NewBar(c.vertical, nullptr);
        Set(bar, c.vertical ? ATTR_SCROLLBAR_HEIGHT : ATTR_SCROLLBAR_WIDTH, c.length);
        Set(bar, ATTR_SCROLLBAR_MAX, c.maximum);
        Set(bar, ATTR_SCROLLBAR_MIN, c.minimum);
        if (c.value >= c.minimum) {
            Set(bar, ATTR_SCROLLBAR_VALUE, c.value);
        }
        Set(bar, ATTR_SCROLLBAR_PAGE_SIZE, c.page);
        Set(bar, ATTR_SCROLLBAR_PROPORTIONAL_THUMB, c.proportional ? 1 : 0);
        EXPECT_EQ(ThumbInPicture(panel, bar), c.expected);
        DiscardCtrl(panel, bar);
    }
}

TEST_F(ScrollBarTest, ValueLeftOutsideNewLimitsDrawsAtTheEndOfTheTrack)
{
    const int bar = NewBar(false, nullptr);
    Set(bar, ATTR_SCROLLBAR_VALUE, 80);
    Set(bar, ATTR_SCROLLBAR_MAX, 50);   // half 87 * 10 / 50 / 2 = 8.7 -> 9
    EXPECT_EQ(Attr(panel, bar, ATTR_SCROLLBAR_VALUE), 80);
    EXPECT_EQ(ThumbInPicture(panel, bar), (Thumb{84, 102}));
    Set(bar, ATTR_SCROLLBAR_MAX, 1000);
    Set(bar, ATTR_SCROLLBAR_MIN, 90);
    EXPECT_EQ(Attr(panel, bar, ATTR_SCROLLBAR_VALUE), 80);
    EXPECT_EQ(ThumbInPicture(panel, bar), (Thumb{15, 31}));
}

TEST_F(ScrollBarTest, BevelsAndArrowsUseTheBarColour)
{
    struct Case {
        int color;
        int highlight;
        int shade;
    };
    const Case cases[] = {
        {0xC0C0C0, 0xF0F0F0, 0x909090},
        {0x000000, 0xC0C0C0, 0x000000},
        {0xFF4010, 0xFFD0C4, 0xBD300C},
    };
    const int bar = NewBar(false, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.color);
        Set(bar, ATTR_SCROLLBAR_COLOR, c.color);
        const Picture picture(panel, bar);
        // value 0: thumb 15..31, its left edge highlight, right edge shade,
        // face in the bar colour
        EXPECT_EQ(picture.At(PixelAlong(panel, bar, 15)), c.highlight);
        EXPECT_EQ(picture.At(PixelAlong(panel, bar, 31)), c.shade);
        EXPECT_EQ(picture.At(PixelAlong(panel, bar, 23)), c.color);
        EXPECT_EQ(picture.At(PixelAlong(panel, bar, 60)), c.color);   // trough
        // raised left button: edge at 0 highlight, 13 shade, separator 14 black
        EXPECT_EQ(picture.At(PixelAlong(panel, bar, 0)), c.highlight);
        EXPECT_EQ(picture.At(PixelAlong(panel, bar, 13)), c.shade);
        EXPECT_EQ(picture.At(PixelAlong(panel, bar, 14)), 0);
    }
}

TEST_F(ScrollBarTest, ArrowsPointOutward)
{
    // Points in axis units of 120 x 16 and 16 x 120 bars: the arrow's tip,
    // the button face just beyond it, and the middle of its shaft.
    struct Point {
        double x, y;
    };
    struct Case {
        const char *name;
        bool vertical;
        Point tip, beyond, shaft;
    };
    const Case cases[] = {
        {"left", false, {3, 8}, {2, 8}, {9, 8}},
        {"right", false, {113, 8}, {114, 8}, {107, 8}},
        {"up", true, {6, 115}, {6, 116}, {6, 109}},
        {"down", true, {6, 5}, {6, 4}, {6, 11}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int bar = NewBar(c.vertical, nullptr);
        const Picture picture(panel, bar);
        auto at = [&](Point p) { return picture.At(PixelAt(panel, bar, p.x, p.y)); };
        EXPECT_EQ(at(c.tip), 0);
        EXPECT_EQ(at(c.shaft), 0);
        EXPECT_EQ(at(c.beyond), 0xC0C0C0);
        DiscardCtrl(panel, bar);
    }
}

}  // namespace
}  // namespace sbtest
