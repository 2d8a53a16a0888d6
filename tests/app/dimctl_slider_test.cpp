// Browsing with the dimension sliders, and events for panels that are no
// image window.
#include "dimctl_fixture.h"

namespace {

using DimCtlSlider = DimCtlTest;

// The bitmap cache keeps one bitmap per plane of dimension 3: moving along
// dimension 3 reuses them, moving along any other dimension rebuilds.
TEST_F(DimCtlSlider, DimensionThreeKeepsTheCacheOthersResetIt)
{
    const int panel = Open({2, 2, 3, 2}, {{"Labels", "x y z t"}});
    const ImageSpace *is = Is(panel);
    ASSERT_EQ(is->cachedBitmapCount, 3);
    const int plane0 = is->cachedBitmaps[0];
    ASSERT_GT(plane0, 0);
    EXPECT_EQ(is->currentBitmap, plane0);

    ASSERT_EQ(enginetest::SetValueAsUser(panel, HYB_PANEL_DIM_3_SLIDE, 1), 0);
    is = Is(panel);
    EXPECT_EQ(is->data.indexes[2], 1);
    const int plane1 = is->cachedBitmaps[1];
    EXPECT_GT(plane1, 0);
    EXPECT_EQ(is->currentBitmap, plane1);
    EXPECT_EQ(is->cachedBitmaps[0], plane0);

    ASSERT_EQ(enginetest::SetValueAsUser(panel, HYB_PANEL_DIM_3_SLIDE, 0), 0);
    is = Is(panel);
    EXPECT_EQ(is->currentBitmap, plane0);   // not built again
    EXPECT_EQ(is->cachedBitmaps[1], plane1);

    ASSERT_EQ(enginetest::SetValueAsUser(panel, HYB_PANEL_DIM_4_SLIDE, 1), 0);
    is = Is(panel);
    EXPECT_EQ(is->data.indexes[3], 1);
    EXPECT_EQ(is->data.indexes[2], 0);
    EXPECT_GT(is->cachedBitmaps[0], 0);
    EXPECT_NE(is->cachedBitmaps[0], plane0);
    EXPECT_EQ(is->cachedBitmaps[1], 0);
    EXPECT_EQ(is->currentBitmap, is->cachedBitmaps[0]);
}

// Dimensions 5 to 8 reach their own index, whatever the order of the groups.
TEST_F(DimCtlSlider, EverySliderSetsItsOwnDimension)
{
    const int panel = Open({1, 1, 2, 2, 2, 2, 2, 2}, {});
    for (int n = 3; n <= 8; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(enginetest::SetValueAsUser(panel, GroupOf(n).slide, 1), 0);
        const ImageSpace *is = Is(panel);
        for (int k = 2; k < 8; ++k) EXPECT_EQ(is->data.indexes[k], k < n ? 1 : 0) << k;
    }
}

// Control events of a panel that no image window owns change nothing.
TEST_F(DimCtlSlider, PanelsWithoutImageWindowAreRefused)
{
    const int panel = Open({2, 2, 3}, {{"Labels", "x y z"}});
    const int workspace = GetCurrentWorkSpace()->panel;
    const struct {
        const char *name;
        CtrlCallbackPtr callback;
        int control, event;
    } cases[] = {
        {"slider", cbDimValChanged, HYB_PANEL_DIM_3_SLIDE, EVENT_VAL_CHANGED},
        {"tick", cbPlayTimerTicked, HYB_PANEL_PLAY_TIMER, EVENT_TIMER_TICK},
        {"colour", cbColourCheckBoxPressed, HYB_PANEL_DIM3_COLOUR_CHECKBOX, EVENT_COMMIT},
        {"intensity", cbViewAsIntensityImage, HYB_PANEL_DIM3_INTENSITY_CHKBOX, EVENT_COMMIT},
    };
    for (const int other : {workspace, colourPanel}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.callback(other, c.control, c.event, nullptr, 0, 0), -1);
            const ImageSpace *is = Is(panel);
            EXPECT_EQ(is->data.indexes[2], 0);
            EXPECT_EQ(is->colourOn, 0);
            EXPECT_EQ(is->intensityOn, 0);
        }
    }
}

}  // namespace
