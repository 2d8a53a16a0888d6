// Playback along dimension 3 with the window's own timer.
#include "dimctl_fixture.h"

namespace {

using DimCtlPlay = DimCtlTest;

// Current index along dimension 3 (data index 2) of the panel's window.
int Plane(int panel) { return GetImageSpacePointerForPanelHandle(panel)->data.indexes[2]; }

// Starts at -1, so a failed read counts as disabled.
bool TimerEnabled(int panel)
{
    int enabled = -1;
    GetCtrlAttribute(panel, HYB_PANEL_PLAY_TIMER, ATTR_ENABLED, &enabled);
    return enabled == 1;
}

TEST_F(DimCtlPlay, PlaysThroughFivePlanesAndLoops)
{
    const int panel = Open({2, 2, 5}, {{"Labels", "x y z"}});
    // Before play the timer is off, so a tick is not delivered.
    EXPECT_EQ(enginetest::TickTimer(panel, HYB_PANEL_PLAY_TIMER), enginetest::kNotDelivered);

    ASSERT_EQ(enginetest::Commit(panel, HYB_PANEL_PLAY_BUTTON), 0);
    EXPECT_TRUE(TimerEnabled(panel));
    // While playing, the colour and intensity boxes of dimension 3 are dimmed.
    EXPECT_TRUE(CtrlDimmed(panel, HYB_PANEL_DIM3_COLOUR_CHECKBOX));
    EXPECT_TRUE(CtrlDimmed(panel, HYB_PANEL_DIM3_INTENSITY_CHKBOX));

    std::vector<int> shown = {Plane(panel)};
    // Six ticks over five planes step 0 to 4, wrap to 0, then reach 1. Each shown plane uses its
    // cached bitmap.
    for (int tick = 0; tick < 6; ++tick) {
        ASSERT_EQ(enginetest::TickTimer(panel, HYB_PANEL_PLAY_TIMER), 0);
        shown.push_back(Plane(panel));
        EXPECT_EQ(Val(panel, HYB_PANEL_DIM_3_SLIDE), shown.back());
        const ImageSpace *is = Is(panel);
        EXPECT_EQ(is->currentBitmap, is->cachedBitmaps[shown.back()]);
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 0, 1}));

    ASSERT_EQ(enginetest::Commit(panel, HYB_PANEL_STOP_BUTTON), 0);
    EXPECT_FALSE(TimerEnabled(panel));
    EXPECT_FALSE(CtrlDimmed(panel, HYB_PANEL_DIM3_COLOUR_CHECKBOX));
    EXPECT_FALSE(CtrlDimmed(panel, HYB_PANEL_DIM3_INTENSITY_CHKBOX));
    EXPECT_EQ(enginetest::TickTimer(panel, HYB_PANEL_PLAY_TIMER), enginetest::kNotDelivered);
    // Stopping leaves the window on the plane it had reached.
    EXPECT_EQ(Plane(panel), 1);
}

// Each window has its own timer. b has four planes, so four ticks bring it back to plane 0 while a
// stays where it stopped.
TEST_F(DimCtlPlay, WindowsPlayIndependently)
{
    const int a = Open({2, 2, 5}, {{"Labels", "x y z"}});
    const int b = Open({2, 2, 4}, {{"Labels", "x y z"}});
    ASSERT_EQ(enginetest::Commit(a, HYB_PANEL_PLAY_BUTTON), 0);
    EXPECT_FALSE(TimerEnabled(b));
    ASSERT_EQ(enginetest::TickTimer(a, HYB_PANEL_PLAY_TIMER), 0);
    ASSERT_EQ(enginetest::TickTimer(a, HYB_PANEL_PLAY_TIMER), 0);
    EXPECT_EQ(enginetest::TickTimer(b, HYB_PANEL_PLAY_TIMER), enginetest::kNotDelivered);
    EXPECT_EQ(Plane(a), 2);
    EXPECT_EQ(Plane(b), 0);

    ASSERT_EQ(enginetest::Commit(b, HYB_PANEL_PLAY_BUTTON), 0);
    ASSERT_EQ(enginetest::Commit(a, HYB_PANEL_STOP_BUTTON), 0);
    for (int tick = 0; tick < 4; ++tick) {
        ASSERT_EQ(enginetest::TickTimer(b, HYB_PANEL_PLAY_TIMER), 0);
    }
    EXPECT_EQ(Plane(b), 0);   // four planes: back at the first
    EXPECT_EQ(Plane(a), 2);
    EXPECT_TRUE(TimerEnabled(b));
    EXPECT_FALSE(TimerEnabled(a));
}

TEST_F(DimCtlPlay, SpeedKnobSetsTheTimerInterval)
{
    const int panel = Open({2, 2, 5}, {{"Labels", "x y z"}});
    const struct {
        double speed, interval;
    } cases[] = {{0.5, 0.0}, {0.0, 0.49}, {0.25, 0.24}, {0.1, 0.39}, {0.49, 0.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.speed);
        ASSERT_EQ(enginetest::SetValueAsUser(panel, HYB_PANEL_SPEEDKNOB, c.speed), 0);
        double interval = -1.0;
        GetCtrlAttribute(panel, HYB_PANEL_PLAY_TIMER, ATTR_INTERVAL, &interval);
        EXPECT_NEAR(interval, c.interval, 1e-9);
    }
    // Between 0.49 and 0.5 the interval would be negative: the timer runs
    // as fast as it can.
    SetCtrlVal(panel, HYB_PANEL_SPEEDKNOB, 0.495);
    // The callback is called directly after SetCtrlVal. 0.49 - 0.495 = -0.005, and the interval
    // still reads 0.
    EXPECT_EQ(cbPlaySpeedChanged(panel, HYB_PANEL_SPEEDKNOB, EVENT_COMMIT, nullptr, 0, 0), 0);
    double interval = -1.0;
    GetCtrlAttribute(panel, HYB_PANEL_PLAY_TIMER, ATTR_INTERVAL, &interval);
    EXPECT_EQ(interval, 0.0);
}

}  // namespace
