// Swapping dimensions through the rings.
#include "dimctl_fixture.h"

namespace {

using DimCtlSwap = DimCtlTest;

TEST_F(DimCtlSwap, ChoosingZInRingOneSwapsXAndZ)
{
    const int panel = Open({4, 3, 2}, {{"Labels", "x y z"}, {"units", "ux uy uz"}});
    ASSERT_EQ(enginetest::SetValueAsUser(panel, HYB_PANEL_DIM_3_SLIDE, 1), 0);
    ASSERT_EQ(Is(panel)->data.indexes[2], 1);

    ASSERT_EQ(enginetest::SelectRingIndexAsUser(panel, HYB_PANEL_DIM_1_RING, 2), 0);

    const ImageSpace *is = Is(panel);
    EXPECT_EQ(History(is, "Labels"), "z y x");
    EXPECT_EQ(History(is, "units"), "uz uy ux");
    EXPECT_EQ(RingLetters(panel, 3), "zyx");
    EXPECT_EQ(Dims(is), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(Elements(is), Permuted({4, 3, 2}, {2, 1, 0}));
    for (int k = 0; k < 8; ++k) EXPECT_EQ(is->data.indexes[k], 0) << k;
    EXPECT_EQ(Val(panel, HYB_PANEL_DIM_3_SLIDE), 0);
    int max = -1;
    GetCtrlAttribute(panel, HYB_PANEL_DIM_3_SLIDE, ATTR_MAX_VALUE, &max);
    EXPECT_EQ(max, 3);
    EXPECT_EQ(is->canvasWidth, 2);
    EXPECT_EQ(is->canvasHeight, 3);
    // The plane now drawn is the new x-y plane: element (1, 2) is old (0, 2, 1).
    EXPECT_EQ(Elements(is)[1 + 2 * 2], 0 + 2 * 4 + 1 * 12);
}

// The two "t" of the default labels of 7 dimensions are different axes:
// each ring change moves exactly the axes the rings show.
TEST_F(DimCtlSwap, SevenDimensionalDefaultsSwapByPlace)
{
    const std::vector<int> dims = {2, 1, 1, 2, 1, 3, 4};
    const struct {
        int ring;   // position, 1-based
        int item;
        std::vector<int> order;
        const char *labels;
    } cases[] = {
        {4, 5, {0, 1, 2, 5, 4, 3, 6}, "x y z t w t p"},   // the two "t"
        {6, 3, {0, 1, 2, 5, 4, 3, 6}, "x y z t w t p"},
        {4, 6, {0, 1, 2, 6, 4, 5, 3}, "x y z p w t t"},   // first "t" to the end
        {7, 5, {0, 1, 2, 3, 4, 6, 5}, "x y z t w p t"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "ring " << c.ring << " item " << c.item);
        const int panel = Open(dims, {});
        ASSERT_EQ(enginetest::SelectRingIndexAsUser(panel, kRings[c.ring - 1], c.item), 0);
        const ImageSpace *is = Is(panel);
        std::vector<int> newDims;
        for (int o : c.order) newDims.push_back(dims[size_t(o)]);
        EXPECT_EQ(Dims(is), newDims);
        EXPECT_EQ(Elements(is), Permuted(dims, c.order));
        EXPECT_EQ(History(is, "Labels"), c.labels);
        for (int n = 3; n <= 7; ++n) {
            int max = -1;
            GetCtrlAttribute(panel, GroupOf(n).slide, ATTR_MAX_VALUE, &max);
            EXPECT_EQ(max, newDims[size_t(n - 1)] - 1) << n;
        }
    }
}

// Choosing the letter a ring already shows keeps the order and switches off
// the modes of that dimension; a swap that moves a mode's dimension does too.
TEST_F(DimCtlSwap, RingChangesLeaveTheModesOfTheirDimensions)
{
    const struct {
        int box;
        int ring, item;
        const char *labels;
    } cases[] = {
        {HYB_PANEL_DIM3_COLOUR_CHECKBOX, HYB_PANEL_DIM_3_RING, 2, "x y z"},
        {HYB_PANEL_DIM3_INTENSITY_CHKBOX, HYB_PANEL_DIM_3_RING, 2, "x y z"},
        {HYB_PANEL_DIM3_COLOUR_CHECKBOX, HYB_PANEL_DIM_1_RING, 2, "z y x"},
        {HYB_PANEL_DIM3_INTENSITY_CHKBOX, HYB_PANEL_DIM_2_RING, 2, "x z y"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.labels);
        const int panel = Open({4, 3, 3}, {{"Labels", "x y z"}});
        const std::vector<int> before = Elements(Is(panel));
        ASSERT_EQ(enginetest::Commit(panel, c.box), 0);
        ASSERT_EQ(Is(panel)->colourOn + Is(panel)->intensityOn, 1);

        ASSERT_EQ(enginetest::SelectRingIndexAsUser(panel, c.ring, c.item), 0);
        const ImageSpace *is = Is(panel);
        EXPECT_EQ(History(is, "Labels"), c.labels);
        if (std::string(c.labels) == "x y z") {
            EXPECT_EQ(Elements(is), before);
        }
        EXPECT_EQ(is->colourOn, 0);
        EXPECT_EQ(is->intensityOn, 0);
        EXPECT_EQ(Val(panel, c.box), 0);
        EXPECT_FALSE(CtrlDimmed(panel, HYB_PANEL_DIM_3_SLIDE));
        EXPECT_FALSE(PlaybackDimmed(panel));
    }
}

// A reordering the user cancels moves nothing, and the rings show the
// data's own order again.
TEST_F(DimCtlSwap, CancelledReorderingKeepsDataAndRings)
{
    const int panel = Open({4, 3, 2}, {{"Labels", "x y z"}});
    const std::vector<int> before = Elements(Is(panel));
    enginetest::CancelProgressAtUpdate(1);
    ASSERT_EQ(enginetest::SelectRingIndexAsUser(panel, HYB_PANEL_DIM_1_RING, 2), 0);
    const ImageSpace *is = Is(panel);
    EXPECT_EQ(History(is, "Labels"), "x y z");
    EXPECT_EQ(Dims(is), (std::vector<int>{4, 3, 2}));
    EXPECT_EQ(Elements(is), before);
    EXPECT_EQ(RingLetters(panel, 3), "xyz");
    for (int p = 0; p < 3; ++p) {
        int index = -1;
        GetCtrlIndex(panel, kRings[p], &index);
        EXPECT_EQ(index, p) << "ring " << p + 1;
    }

    // With the rings back, the next change swaps what it shows.
    enginetest::CancelProgressAtUpdate(0);
    ASSERT_EQ(enginetest::SelectRingIndexAsUser(panel, HYB_PANEL_DIM_1_RING, 1), 0);
    EXPECT_EQ(History(Is(panel), "Labels"), "y x z");
    EXPECT_EQ(Elements(Is(panel)), Permuted({4, 3, 2}, {1, 0, 2}));
}

// A ring changed from the keyboard (typing a letter), without a click,
// swaps what it showed.
TEST_F(DimCtlSwap, RingChangedFromTheKeyboard)
{
    const int panel = Open({4, 3, 2}, {{"Labels", "x y z"}});
    // A click on another ring first, choosing what it shows.
    ASSERT_EQ(enginetest::SelectRingIndexAsUser(panel, HYB_PANEL_DIM_3_RING, 2), 0);
    ASSERT_EQ(enginetest::KeyPress(panel, HYB_PANEL_DIM_1_RING, 'y'), 0);
    const ImageSpace *is = Is(panel);
    EXPECT_EQ(History(is, "Labels"), "y x z");
    EXPECT_EQ(Dims(is), (std::vector<int>{3, 4, 2}));
    EXPECT_EQ(Elements(is), Permuted({4, 3, 2}, {1, 0, 2}));
    EXPECT_EQ(RingLetters(panel, 3), "yxz");
}

// u8 planes along dimension 3 of value 10, 20, 30, ...
int PlaneValue(long long, const std::vector<int> &c) { return 10 * (c[2] + 1); }

// A swap that leaves the "c" dimension in place fills the controls again
// from the labels; the dimension the user shows summed stays summed and
// does not become the colour dimension as well.
TEST_F(DimCtlSwap, SummedColourDimensionStaysSummedAfterASwap)
{
    const int panel = Open({2, 2, 3, 2}, {{"Labels", "x y c t"}}, VAL_UNSIGNED_CHAR, PlaneValue);
    ASSERT_EQ(enginetest::Commit(panel, HYB_PANEL_DIM3_INTENSITY_CHKBOX), 0);
    ASSERT_EQ(Is(panel)->colourOn, 0);

    ASSERT_EQ(enginetest::SelectRingIndexAsUser(panel, HYB_PANEL_DIM_1_RING, 1), 0);

    const ImageSpace *is = Is(panel);
    ASSERT_EQ(History(is, "Labels"), "y x c t");
    EXPECT_EQ(is->colourOn, 0);
    EXPECT_EQ(is->intensityOn, 1);
    EXPECT_EQ(is->intensityDim, 2);
    EXPECT_EQ(Val(panel, HYB_PANEL_DIM3_COLOUR_CHECKBOX), 0);
    EXPECT_EQ(Val(panel, HYB_PANEL_DIM3_INTENSITY_CHKBOX), 1);
    // The sum of the three planes, drawn grey.
    const int pixel = Pixel(panel, 0, 0);
    EXPECT_EQ(pixel & 0xFF, (pixel >> 8) & 0xFF);
    EXPECT_EQ(pixel & 0xFF, (pixel >> 16) & 0xFF);
}

// A swap keeps the colour planes of a window in colour: blue first for a
// movie, or those picked in the dialog.
TEST_F(DimCtlSwap, SwapKeepsTheColourPlanes)
{
    const struct {
        const char *name;
        int bgr;
        std::vector<int> planes;
        int pixel;
    } cases[] = {
        {"movie", 1, {2, 1, 0}, 0x1E140A},
        {"picked", 0, {1, 2, 0}, 0x141E0A},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int panel = Open({2, 2, 3}, {{"Labels", "x y c"}}, VAL_UNSIGNED_CHAR, PlaneValue);
        Is(panel)->bgrOrder = c.bgr;
        const int sliders[] = {COLORPANEL_PLANE1SLIDE, COLORPANEL_PLANE2SLIDE,
                               COLORPANEL_PLANE3SLIDE};
        enginetest::OnNextModal([&] {
            for (int p = 0; p < 3; ++p) {
                ASSERT_EQ(enginetest::SetValueAsUser(colourPanel, sliders[p], c.planes[size_t(p)]),
                          0);
            }
            ASSERT_EQ(enginetest::Commit(colourPanel, COLORPANEL_CLOSECOLOUR), 0);
        });
        ASSERT_EQ(enginetest::Commit(panel, HYB_PANEL_DIM3_HUESBUTTON), 0);
        ASSERT_EQ(Planes(Is(panel)), c.planes);

        ASSERT_EQ(enginetest::SelectRingIndexAsUser(panel, HYB_PANEL_DIM_1_RING, 1), 0);

        const ImageSpace *is = Is(panel);
        ASSERT_EQ(History(is, "Labels"), "y x c");
        EXPECT_EQ(is->colourOn, 1);
        EXPECT_EQ(Planes(is), c.planes);
        EXPECT_EQ(Pixel(panel, 0, 0), c.pixel);
    }
}

}  // namespace
