// Colour (RGB) and intensity (sum) modes, and the colour-plane dialog.
#include "dimctl_fixture.h"

#include <set>

namespace {

using DimCtlModes = DimCtlTest;

// u8 planes along dimension 3 of value 10, 20, 30, ...
int PlaneValue(long long, const std::vector<int> &c) { return 10 * (c[2] + 1); }

TEST_F(DimCtlModes, BoxesSwitchModesAndDimTheirSliders)
{
    // C3 .. C5 are the colour boxes of dimensions 3 to 5, and I3 .. I5 their intensity boxes.
    // control() maps a box to group 3 + b, or to group 3 + b - I3 for intensity boxes.
    enum Box { C3, C4, C5, I3, I4, I5 };
    const auto control = [](Box b) {
        return b < I3 ? GroupOf(3 + b).colour : GroupOf(3 + b - I3).intensity;
    };
    // colourDim and intensityDim are zero-based, so dimension n is n - 1. dimmedSliders uses the
    // one-based dimension numbers.
    const struct {
        const char *name;
        std::vector<Box> presses;
        int colourDim, intensityDim;   // -1: mode off
        std::set<int> dimmedSliders;   // dimensions 3 .. 5
    } cases[] = {
        {"colour 4 while 5 is colour", {C5, C4}, 3, -1, {4}},
        {"colour leaves 3 through 4", {C3, C4}, 3, -1, {4}},
        {"colour 3 off", {C3, C3}, -1, -1, {}},
        {"intensity on the colour dimension", {C4, I4}, -1, 3, {4}},
        {"colour on the summed dimension", {I4, C4}, 3, -1, {4}},
        {"intensity leaves 3 through 5", {I3, I5}, -1, 4, {5}},
        {"intensity 3 off", {I3, I3}, -1, -1, {}},
        {"colour and a sum together", {C4, I5}, 3, 4, {4, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh window with three planes on each of dimensions 3 to 5.
        const int panel = Open({2, 2, 3, 3, 3}, {{"Labels", "x y z t w"}}, VAL_UNSIGNED_CHAR,
                               PlaneValue);
        for (Box b : c.presses) ASSERT_EQ(enginetest::Commit(panel, control(b)), 0);
        const ImageSpace *is = Is(panel);
        // A mode that is off reports -1, whatever dimension is still stored for it.
        EXPECT_EQ(is->colourOn == 1 ? is->colourDim : -1, c.colourDim);
        EXPECT_EQ(is->intensityOn == 1 ? is->intensityDim : -1, c.intensityDim);
        for (int n = 3; n <= 5; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(Val(panel, GroupOf(n).colour), c.colourDim == n - 1 ? 1 : 0);
            EXPECT_EQ(Val(panel, GroupOf(n).intensity), c.intensityDim == n - 1 ? 1 : 0);
            // Only the colour dimension's hues button is enabled.
            EXPECT_EQ(CtrlDimmed(panel, GroupOf(n).hues), c.colourDim != n - 1);
            EXPECT_EQ(CtrlDimmed(panel, GroupOf(n).slide), c.dimmedSliders.count(n) == 1);
        }
        // The playback controls follow dimension 3's slider: they are dimmed exactly when that
        // slider is.
        EXPECT_EQ(PlaybackDimmed(panel), c.dimmedSliders.count(3) == 1);
    }
}

// Colour on a two-plane dimension: each dialog slider tops out at 1 and blue falls back to plane
// 1. The planes read 10, 20, 20, giving 0x0A1414.
TEST_F(DimCtlModes, ColourPlanesStayWithinTheDimension)
{
    const int panel = Open({2, 2, 2}, {{"Labels", "x y z"}}, VAL_UNSIGNED_CHAR, PlaneValue);
    ASSERT_EQ(enginetest::Commit(panel, HYB_PANEL_DIM3_COLOUR_CHECKBOX), 0);
    const ImageSpace *is = Is(panel);
    const int sliders[] = {COLORPANEL_PLANE1SLIDE, COLORPANEL_PLANE2SLIDE, COLORPANEL_PLANE3SLIDE};
    for (int slider : sliders) {
        int max = -1;
        GetCtrlAttribute(colourPanel, slider, ATTR_MAX_VALUE, &max);
        EXPECT_EQ(max, 1);
    }
    EXPECT_EQ(Planes(is), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(DialogPlanes(), Planes(is));
    EXPECT_EQ(Pixel(panel, 0, 0), 0x0A1414);
}

// Unchecking the colour box puts the dialog back to the planes in their
// stored order: blue first for a movie import.
TEST_F(DimCtlModes, LeavingColourResetsTheDialog)
{
    // bgrOrder is set directly. Moving dialog slider 1 beforehand makes the reset visible. With
    // bgr set, the reset order is {2, 1, 0}, and colour shown again puts plane 2 (30) in red,
    // giving 0x1E140A.
    for (int bgr : {0, 1}) {
        SCOPED_TRACE(bgr);
        const int panel = Open({2, 2, 3}, {{"Labels", "x y c"}}, VAL_UNSIGNED_CHAR, PlaneValue);
        ImageSpace *is = Is(panel);
        is->bgrOrder = bgr;
        SetCtrlVal(colourPanel, COLORPANEL_PLANE1SLIDE, 1);
        ASSERT_EQ(enginetest::Commit(panel, HYB_PANEL_DIM3_COLOUR_CHECKBOX), 0);
        is = Is(panel);
        EXPECT_EQ(is->colourOn, 0);
        EXPECT_EQ(is->colourDim, -1);
        EXPECT_EQ(DialogPlanes(), bgr ? (std::vector<int>{2, 1, 0}) : (std::vector<int>{0, 1, 2}));
        EXPECT_FALSE(PlaybackDimmed(panel));
        EXPECT_EQ(Pixel(panel, 0, 0), 0x0A0A0A);

        // Back in colour: the planes in their stored order.
        ASSERT_EQ(enginetest::Commit(panel, HYB_PANEL_DIM3_COLOUR_CHECKBOX), 0);
        EXPECT_EQ(Pixel(panel, 0, 0), bgr ? 0x1E140A : 0x0A141E);
    }
}

// The dialog is shared by every window: it shows, and changes, the planes
// of the window whose hues button opened it.
TEST_F(DimCtlModes, HuesDialogWorksOnTheWindowThatOpensIt)
{
    // Both windows hold the same data. Each OnNextModal body runs while the dialog is modal, reads
    // what it shows, changes one slider and closes it.
    const int a = Open({2, 2, 3}, {{"Labels", "x y c"}}, VAL_UNSIGNED_CHAR, PlaneValue);
    const int b = Open({2, 2, 3}, {{"Labels", "x y c"}}, VAL_UNSIGNED_CHAR, PlaneValue);

    std::vector<int> shown;
    enginetest::OnNextModal([&] {
        shown = DialogPlanes();
        ASSERT_EQ(enginetest::SetValueAsUser(colourPanel, COLORPANEL_PLANE1SLIDE, 2), 0);
        ASSERT_EQ(enginetest::Commit(colourPanel, COLORPANEL_CLOSECOLOUR), 0);
    });
    ASSERT_EQ(enginetest::Commit(a, HYB_PANEL_DIM3_HUESBUTTON), 0);
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2}));
    // Red moved to plane 2, so the planes hold 30, 20, 30, giving 0x1E141E.
    EXPECT_EQ(Planes(Is(a)), (std::vector<int>{2, 1, 2}));
    EXPECT_EQ(Pixel(a, 0, 0), 0x1E141E);

    enginetest::OnNextModal([&] {
        shown = DialogPlanes();
        ASSERT_EQ(enginetest::SetValueAsUser(colourPanel, COLORPANEL_PLANE3SLIDE, 0), 0);
        ASSERT_EQ(enginetest::Commit(colourPanel, COLORPANEL_CLOSECOLOUR), 0);
    });
    ASSERT_EQ(enginetest::Commit(b, HYB_PANEL_DIM3_HUESBUTTON), 0);
    // Window b's dialog shows {0, 1, 2} despite a's change, so the dialog is loaded from the
    // window that opened it.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Planes(Is(b)), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(Pixel(b, 0, 0), 0x0A140A);
    EXPECT_EQ(Planes(Is(a)), (std::vector<int>{2, 1, 2}));

    // The dialog is closed: the windows take input again.
    EXPECT_EQ(enginetest::Commit(a, HYB_PANEL_DIM3_COLOUR_CHECKBOX), 0);
}

}  // namespace
