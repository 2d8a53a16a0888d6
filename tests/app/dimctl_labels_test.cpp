// Filling the dimension controls from a data set's "Labels" history line.
#include "dimctl_fixture.h"

namespace {

using DimCtlLabels = DimCtlTest;

// u8 planes along dimension 3 of value 10, 20, 30, ...
int PlaneValue(long long, const std::vector<int> &c) { return 10 * (c[2] + 1); }

// The key is found whatever its case ("labels" works). With no such key, default letters are used,
// a warning is logged and one history line is added.
TEST_F(DimCtlLabels, RingsShowTheLabelLetters)
{
    const struct {
        std::vector<int> dims;
        Lines history;
        std::string labels;   // the window's "Labels" afterwards
        std::string rings;    // each ring's letter in position order
        std::string items;    // the items of every ring
        bool warned;
    } cases[] = {
        {{4, 3, 2}, {{"Labels", "x y z"}}, "x y z", "xyz", "xyz", false},
        {{4, 3, 2}, {{"labels", "y x q"}}, "y x q", "yxq", "yxq", false},
        {{4, 3, 2}, {{"units", "a b c"}}, "x y z", "xyz", "xyz", true},
        // Too few letters: the missing ones show as '?'.
        {{4, 3, 2, 2}, {{"Labels", "x y"}}, "x y", "xy??", "xy??", false},
    };
    // The log is cleared per case so a warning from an earlier case is not counted.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.labels);
        enginetest::ClearPopupLog();
        const int panel = Open(c.dims, c.history);
        const ImageSpace *is = Is(panel);
        ASSERT_NE(is, nullptr);
        EXPECT_EQ(History(is, "Labels"), c.labels);
        // Exactly one line, the default "Labels", is appended when the warning is raised.
        EXPECT_EQ(is->historyCount, int(c.history.size()) + (c.warned ? 1 : 0));
        EXPECT_EQ(Messages(), c.warned ? std::vector<std::string>{kNoLabelsWarning}
                                       : std::vector<std::string>{});
        EXPECT_EQ(RingLetters(panel, is->data.nDims), c.rings);
        // Every ring lists the letters of all dimensions, and each item's value equals its index.
        for (int p = 0; p < is->data.nDims; ++p) {
            std::string items;
            int count = 0;
            GetNumListItems(panel, kRings[p], &count);
            for (int i = 0; i < count; ++i) {
                char label[256] = "";
                int value = -1;
                GetLabelFromIndex(panel, kRings[p], i, label);
                GetValueFromIndex(panel, kRings[p], i, &value);
                items += label;
                EXPECT_EQ(value, i);
            }
            EXPECT_EQ(items, c.items);
        }
    }
}

// Default label strings for 2 to 8 dimensions, exactly as the program writes them.
TEST_F(DimCtlLabels, DefaultLettersByNumberOfDimensions)
{
    const char *const expected[] = {"x y", "x y z", "x y z t", "x y z t w", "x y z t w r",
                                    "x y z t w t p", "x y z t w t p q"};
    for (int nDims = 2; nDims <= 8; ++nDims) {
        SCOPED_TRACE(nDims);
        enginetest::ClearPopupLog();
        const int panel = Open(std::vector<int>(size_t(nDims), 2), {});
        const ImageSpace *is = Is(panel);
        ASSERT_NE(is, nullptr);
        const std::string labels = expected[nDims - 2];
        EXPECT_EQ(History(is, "Labels"), labels);
        EXPECT_EQ(Messages(), std::vector<std::string>{kNoLabelsWarning});
        if (nDims >= 3) {   // a 2-dimensional window has no rings
            std::string letters;
            // Every other character drops the spaces: "x y z" gives "xyz".
            for (size_t i = 0; i < labels.size(); i += 2) letters += labels[i];
            EXPECT_EQ(RingLetters(panel, nDims), letters);
        }
        // Every slider's maximum is size - 1, here 1. No dimension starts in colour, so every hues
        // button is dimmed.
        for (int n = nDims; n >= 3; --n) {
            int max = -1;
            GetCtrlAttribute(panel, GroupOf(n).slide, ATTR_MAX_VALUE, &max);
            EXPECT_EQ(max, 1);
            EXPECT_FALSE(CtrlDimmed(panel, GroupOf(n).slide));
            EXPECT_TRUE(CtrlDimmed(panel, GroupOf(n).hues));
        }
    }
}

// A "c" letter on dimension 3 switches colour on at data dimension 2 with planes 0, 1 and 2. Those
// planes hold 10, 20 and 30, so the pixel reads 0x0A141E. The colour dimension's slider and the
// playback controls are dimmed.
TEST_F(DimCtlLabels, ColourLetterOpensInColourMode)
{
    const int panel = Open({2, 2, 3}, {{"Labels", "x y c"}}, VAL_UNSIGNED_CHAR, PlaneValue);
    const ImageSpace *is = Is(panel);
    ASSERT_NE(is, nullptr);
    EXPECT_EQ(is->colourOn, 1);
    EXPECT_EQ(is->colourDim, 2);
    EXPECT_EQ(Planes(is), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Val(panel, HYB_PANEL_DIM3_COLOUR_CHECKBOX), 1);
    EXPECT_EQ(Val(panel, HYB_PANEL_DIM3_INTENSITY_CHKBOX), 0);
    EXPECT_TRUE(CtrlDimmed(panel, HYB_PANEL_DIM_3_SLIDE));
    EXPECT_TRUE(PlaybackDimmed(panel));
    EXPECT_FALSE(CtrlDimmed(panel, HYB_PANEL_DIM3_HUESBUTTON));
    EXPECT_EQ(Pixel(panel, 1, 1), 0x0A141E);
}

// A "c" on a dimension of fewer than three planes, or on x or y, never
// names a plane outside the data set.
TEST_F(DimCtlLabels, ColourLetterOnShortOrPlaneDimensions)
{
    // With two planes the blue channel reuses plane 1 (10, 20, 20 gives 0x0A1414). With one plane
    // all three channels use plane 0. A "c" on dimension 4 reads planes that all lie at plane 0 of
    // dimension 3, so the pixel is grey. A "c" on x or y leaves colour off.
    const struct {
        std::vector<int> dims;
        const char *labels;
        int colourOn;
        std::vector<int> planes;
        int pixel;
    } cases[] = {
        {{2, 2, 2}, "x y c", 1, {0, 1, 1}, 0x0A1414},
        {{2, 2, 1}, "x y c", 1, {0, 0, 0}, 0x0A0A0A},
        {{2, 2, 2, 3}, "x y z c", 1, {0, 1, 2}, 0x0A0A0A},
        {{2, 2, 3}, "c y z", 0, {0, 1, 2}, 0x0A0A0A},
        {{2, 2, 3}, "x c z", 0, {0, 1, 2}, 0x0A0A0A},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.labels);
        const int panel = Open(c.dims, {{"Labels", c.labels}}, VAL_UNSIGNED_CHAR, PlaneValue);
        const ImageSpace *is = Is(panel);
        ASSERT_NE(is, nullptr);
        EXPECT_EQ(is->colourOn, c.colourOn);
        if (c.colourOn) {
            EXPECT_EQ(Planes(is), c.planes);
        }
        // The pixel is checked in every case, including those where colour stays off.
        EXPECT_EQ(Pixel(panel, 0, 0), c.pixel);
    }
}

}  // namespace
