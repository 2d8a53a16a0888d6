// The bar under the mouse and the keyboard: hit regions, dragging, held
// buttons repeating on the layer's clock, keys, vetoes and changed values,
// and bars that go away while a repeat is pending.
#include "scrollbar_fixture.h"

namespace sbtest {
namespace {

using Events = std::vector<Event>;

// Short names for the event codes. Each Event in the tables below is one of these codes paired
// with the value the recorder saw with it.
const int LINE_UP = SCROLLBAR_EVENT_LINE_UP;
const int LINE_DOWN = SCROLLBAR_EVENT_LINE_DOWN;
const int PAGE_UP = SCROLLBAR_EVENT_PAGE_UP;
const int PAGE_DOWN = SCROLLBAR_EVENT_PAGE_DOWN;
const int TRACK = SCROLLBAR_EVENT_TRACK;
const int END = SCROLLBAR_EVENT_END;

// ----- hit regions -------------------------------------------------------------

struct HitCase {
    // True for a vertical bar, where values grow as p falls: the line-up button lies near 118 and
    // the line-down button near 1.
    bool vertical;
    int p;          // position along the bar
    Events events;  // a click there, on a bar at value 50 (0..100, page 10)
};

// A click off the thumb gives one step event with the proposed value and then END with the stored
// value. A click on the thumb gives END alone. Line buttons step by 1 and the troughs by the page
// of 10, so from 50 the values are 49, 51, 40 or 60.
TEST_F(ScrollBarTest, ClicksActOnTheRegionUnderThePointer)
{
    // At value 50 the horizontal thumb spans 51..67 (buttons up to 14 and
    // from 103), the vertical one 52..68 (buttons from 104 and up to 15).
    const HitCase cases[] = {
        {false, 0, {{LINE_UP, 49}, {END, 49}}},
        {false, 14, {{LINE_UP, 49}, {END, 49}}},
        {false, 15, {{PAGE_UP, 40}, {END, 40}}},
        {false, 50, {{PAGE_UP, 40}, {END, 40}}},
        {false, 51, {{END, 50}}},
        {false, 67, {{END, 50}}},
        {false, 68, {{PAGE_DOWN, 60}, {END, 60}}},
        {false, 102, {{PAGE_DOWN, 60}, {END, 60}}},
        {false, 103, {{LINE_DOWN, 51}, {END, 51}}},
        {false, 117, {{LINE_DOWN, 51}, {END, 51}}},
        {true, 118, {{LINE_UP, 49}, {END, 49}}},
        {true, 104, {{LINE_UP, 49}, {END, 49}}},
        {true, 103, {{PAGE_UP, 40}, {END, 40}}},
        {true, 69, {{PAGE_UP, 40}, {END, 40}}},
        {true, 68, {{END, 50}}},
        {true, 52, {{END, 50}}},
        {true, 51, {{PAGE_DOWN, 60}, {END, 60}}},
        {true, 16, {{PAGE_DOWN, 60}, {END, 60}}},
        {true, 15, {{LINE_DOWN, 51}, {END, 51}}},
        {true, 1, {{LINE_DOWN, 51}, {END, 51}}},
    };
    for (const HitCase &c : cases) {
        SCOPED_TRACE((c.vertical ? "vertical, p = " : "horizontal, p = ") + std::to_string(c.p));
        Recorder rec;
        const int bar = NewBar(c.vertical, &rec);
        Set(bar, ATTR_SCROLLBAR_VALUE, 50);
        ClickAt(panel, bar, c.p);
        EXPECT_EQ(rec.events, c.events);
        // The stored value must equal the one the last event reported, and the recorder must have
        // seen this panel and control as the sender.
        EXPECT_EQ(Value(bar), c.events.back().value);
        EXPECT_EQ(rec.lastPanel, panel);
        EXPECT_EQ(rec.lastControl, bar);
        DiscardCtrl(panel, bar);
    }
}

// With page size 0 there is no thumb. Clicks on either button, either trough or the middle send
// END with the unchanged value and start no repeat, even after a second of clock and five rounds
// of posted calls.
TEST_F(ScrollBarTest, WithoutAThumbTheMouseDoesNothingButEnd)
{
    Recorder rec;
    const int bar = NewBar(false, &rec);
    Set(bar, ATTR_SCROLLBAR_VALUE, 50);
    Set(bar, ATTR_SCROLLBAR_PAGE_SIZE, 0);
    for (int p : {0, 40, 60, 117}) {
        ClickAt(panel, bar, p);
    }
    enginetest::AdvanceClockMs(1000);
    enginetest::ProcessEvents(5);
    EXPECT_EQ(rec.events, (Events{{END, 50}, {END, 50}, {END, 50}, {END, 50}}));
}

// ----- dragging the thumb --------------------------------------------------------

TEST_F(ScrollBarTest, DraggingTheThumbTracksThenEnds)
{
    Recorder rec;
    const int bar = NewBar(false, &rec);
    // value 0: thumb 15..31, middle 23; pressed 3 left of the middle
    PressAt(panel, bar, 20);
    MoveTo(panel, bar, 56);    // t = 56 - 23 + 3 = 36: 36/71 of 100
    MoveTo(panel, bar, 117);   // beyond the end of travel
    MoveTo(panel, bar, 0);     // beyond the start
    ReleaseAt(panel, bar, 0);
    // The first move works out as 36 * 100 / 71 = 50.7, reported as 50. Moves past either end of
    // travel stop at 100 and at 0, and the release sends END with the last tracked value, here 0.
    EXPECT_EQ(rec.events, (Events{{TRACK, 50}, {TRACK, 100}, {TRACK, 0}, {END, 0}}));

    rec.events.clear();
    Set(bar, ATTR_SCROLLBAR_MIN, 40);
    Set(bar, ATTR_SCROLLBAR_MAX, 240);
    Set(bar, ATTR_SCROLLBAR_VALUE, 40);
    // 23 is the middle of the thumb at the minimum, so the move to 59 is again 36 pixels.
    PressAt(panel, bar, 23);
    MoveTo(panel, bar, 59);    // 40 + 36/71 of 200
    ReleaseAt(panel, bar, 59);
    EXPECT_EQ(rec.events, (Events{{TRACK, 141}, {END, 141}}));
    // After the release the thumb is redrawn for 141. Since 101 of 200 is about 36 of the 71
    // pixels of travel, its middle is 23 + 36 = 59 and it spans 51..67.
    EXPECT_EQ(ThumbInPicture(panel, bar), (Thumb{51, 67}));
}

// A press and release on the thumb with no move sends only END with the same value. Moving one
// pixel away and then back to the press point must restore that value exactly, even where the
// pixel maps to a fraction.
TEST_F(ScrollBarTest, PressingTheThumbWithoutMovingKeepsTheValue)
{
    struct Case {
        const char *name;
        bool vertical;
        int value;
        int press;               // the thumb's middle (or near it)
        int moveTo;              // then one pixel on
        // One pixel of the 71 of travel is about 1.4 on the range 0..100, so the move proposes one
        // above the value. On the vertical bar that pixel lies toward 0.
        Event afterMove;
    };
    const Case cases[] = {
        // vertical at 0: thumb 87..103, middle 95; one pixel down is 1/71
        {"vertical at the minimum", true, 0, 95, 94, {TRACK, 1}},
        {"vertical, off the middle", true, 0, 99, 98, {TRACK, 1}},
        // horizontal at 51: 23 + 36.21 rounds to 59, which maps back to 50.7
        {"horizontal where the pixel is coarser than the value", false, 51, 59, 60, {TRACK, 52}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder rec;
        const int bar = NewBar(c.vertical, &rec);
        Set(bar, ATTR_SCROLLBAR_VALUE, c.value);
        ClickAt(panel, bar, c.press);
        EXPECT_EQ(rec.events, (Events{{END, c.value}}));
        EXPECT_EQ(Value(bar), c.value);

        rec.events.clear();
        PressAt(panel, bar, c.press);
        MoveTo(panel, bar, c.moveTo);
        MoveTo(panel, bar, c.press);   // back where it was pressed: the value it had
        ReleaseAt(panel, bar, c.press);
        EXPECT_EQ(rec.events, (Events{c.afterMove, {TRACK, c.value}, {END, c.value}}));
        DiscardCtrl(panel, bar);
    }
}

// At page 100 the thumb is as long as the 88-pixel track, so there is no travel. Moves propose
// nothing, and the release sends only END with the value kept.
TEST_F(ScrollBarTest, AThumbThatFillsTheTrackCannotBeDragged)
{
    Recorder rec;
    const int bar = NewBar(false, &rec);
    Set(bar, ATTR_SCROLLBAR_PAGE_SIZE, 100);   // half 44: travel -1
    Set(bar, ATTR_SCROLLBAR_VALUE, 30);
    PressAt(panel, bar, 58);
    MoveTo(panel, bar, 30);
    MoveTo(panel, bar, 90);
    ReleaseAt(panel, bar, 90);
    EXPECT_EQ(rec.events, (Events{{END, 30}}));
    EXPECT_EQ(Value(bar), 30);
}

// ----- held buttons and troughs ---------------------------------------------------

// Runs one round of posted calls; returns how many ran.
int RunPosted() { return enginetest::ProcessEvents(1); }

// The press steps once at once. Posted calls then run on each round but step only when the layer's
// clock is more than 500 ms past the press; from then on each run steps once more.
TEST_F(ScrollBarTest, AHeldButtonStepsAtThePressThenRepeatsAfterHalfASecond)
{
    Recorder rec;
    const int bar = NewBar(false, &rec);
    int highlight = 0, shade = 0;
    HiliteAndShade(0xC0C0C0, &highlight, &shade);

    PressAt(panel, bar, 110);   // right button, at clock 0
    EXPECT_EQ(rec.events, (Events{{LINE_DOWN, 1}}));
    // drawn pressed: its left edge in shade, its right edge in highlight
    EXPECT_EQ(Picture(panel, bar).At(PixelAlong(panel, bar, 104)), shade);
    EXPECT_EQ(Picture(panel, bar).At(PixelAlong(panel, bar, 117)), highlight);

    // At least one posted call runs at clock 0 and again at 500 ms, and neither of them steps.
    EXPECT_GE(RunPosted(), 1);
    enginetest::AdvanceClockMs(500);
    EXPECT_GE(RunPosted(), 1);
    EXPECT_EQ(Value(bar), 1) << "no repeat until more than 500 ms have passed";

    enginetest::AdvanceClockMs(1);
    // From 501 ms exactly one posted call runs per round, and each steps by 1, so four rounds take
    // the value from 1 to 5.
    for (int round = 0; round < 4; ++round) {
        EXPECT_EQ(RunPosted(), 1);
    }
    EXPECT_EQ(Value(bar), 5) << "one step for each run of the posted call";

    // off the button the repeat pauses; back on it, it goes on
    MoveTo(panel, bar, 60);
    // Two rounds with the pointer over the trough leave the value at 5: the bar makes neither a
    // line step nor a page step.
    RunPosted();
    RunPosted();
    EXPECT_EQ(Value(bar), 5);
    MoveTo(panel, bar, 110);
    RunPosted();
    EXPECT_EQ(Value(bar), 6);

    ReleaseAt(panel, bar, 110);
    enginetest::ProcessEvents(10);
    EXPECT_EQ(enginetest::ProcessEvents(10), 0) << "the repeat ends with the release";
    EXPECT_EQ(Value(bar), 6);
    EXPECT_EQ(rec.events, (Events{{LINE_DOWN, 1}, {LINE_DOWN, 2}, {LINE_DOWN, 3}, {LINE_DOWN, 4},
                                  {LINE_DOWN, 5}, {LINE_DOWN, 6}, {END, 6}}));
    // After the release the button is drawn raised again, with the bevel colours swapped back to
    // highlight on the left and shade on the right.
    EXPECT_EQ(Picture(panel, bar).At(PixelAlong(panel, bar, 104)), highlight);
    EXPECT_EQ(Picture(panel, bar).At(PixelAlong(panel, bar, 117)), shade);
}

// The press pages at once to 10, and from 501 ms each posted call pages again. The repeat stops by
// itself at 90, though twenty rounds are allowed and the pointer never moves.
TEST_F(ScrollBarTest, AHeldTroughPagesUntilTheThumbReachesThePointer)
{
    Recorder rec;
    const int bar = NewBar(false, &rec);
    PressAt(panel, bar, 90);
    enginetest::AdvanceClockMs(501);
    enginetest::ProcessEvents(20);
    ReleaseAt(panel, bar, 90);
    // at 90 the thumb spans 79..95 and covers the pointer
    Events expected;
    for (int v = 10; v <= 90; v += 10) {
        expected.push_back({PAGE_DOWN, v});
    }
    expected.push_back({END, 90});
    EXPECT_EQ(rec.events, expected);
}

// A click and then a press on the same button give 2. Two rounds past 500 ms add only 2 more, one
// per round, so a single repeat runs, not one per press.
TEST_F(ScrollBarTest, AQuickSecondPressDoesNotDoubleTheRepeat)
{
    Recorder rec;
    const int bar = NewBar(false, &rec);
    ClickAt(panel, bar, 110);
    PressAt(panel, bar, 110);
    EXPECT_EQ(Value(bar), 2);
    enginetest::AdvanceClockMs(501);
    RunPosted();
    RunPosted();
    EXPECT_EQ(Value(bar), 4);
    ReleaseAt(panel, bar, 110);
}

// ----- the callback's say ------------------------------------------------------------

TEST_F(ScrollBarTest, AVetoKeepsTheValueAndThePicture)
{
    Recorder rec;
    // The recorder turns these three events down. END is still sent after each of them, carrying
    // the value actually stored.
    rec.behaviour.veto = {LINE_DOWN, PAGE_DOWN, TRACK};
    const int bar = NewBar(false, &rec);
    const Picture before(panel, bar);

    PressAt(panel, bar, 110);
    EXPECT_TRUE(Picture(panel, bar) == before) << "a vetoed step draws nothing";
    ReleaseAt(panel, bar, 110);
    PressAt(panel, bar, 60);
    ReleaseAt(panel, bar, 60);
    PressAt(panel, bar, 23);
    MoveTo(panel, bar, 59);
    EXPECT_TRUE(Picture(panel, bar) == before);
    ReleaseAt(panel, bar, 59);
    // Each vetoed event is still recorded with the value it proposed (1, 10, 50), while every END
    // reports 0, the value that stayed.
    EXPECT_EQ(rec.events, (Events{{LINE_DOWN, 1}, {END, 0}, {PAGE_DOWN, 10}, {END, 0},
                                  {TRACK, 50}, {END, 0}}));
    EXPECT_EQ(Value(bar), 0);
    EXPECT_EQ(ThumbInPicture(panel, bar), (Thumb{15, 31}));
}

TEST_F(ScrollBarTest, TheCallbackMayChangeTheProposedValue)
{
    struct Case {
        const char *name;
        int changeTo;
        int stored;
    };
    const Case cases[] = {
        {"inside the range", 42, 42},
        {"below the minimum", -5, 0},
        {"above the maximum", 500, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder rec;
        // The callback rewrites the proposed value on LINE_DOWN only. The bar keeps the result
        // inside 0..100, so -5 is stored as 0 and 500 as 100, and END reports the stored value.
        rec.behaviour.edit = [&c](int event, int *value) {
            if (event == LINE_DOWN) {
                *value = c.changeTo;
            }
        };
        const int bar = NewBar(false, &rec);
        ClickAt(panel, bar, 110);
        EXPECT_EQ(rec.events, (Events{{LINE_DOWN, 1}, {END, c.stored}}));
        EXPECT_EQ(Value(bar), c.stored);
        DiscardCtrl(panel, bar);
    }
}

TEST_F(ScrollBarTest, AValueWrittenBackAtTheEndIsStoredAsItIs)
{
    Recorder rec;
    rec.behaviour.veto = {END};   // the answer to END is ignored
    rec.behaviour.edit = [](int event, int *value) {
        if (event == END) {
            *value = 1000;
        }
    };
    const int bar = NewBar(false, &rec);
    ClickAt(panel, bar, 60);
    // A value written back on END is stored without being limited to 0..100, and the thumb is
    // drawn at the end of its travel, 86..102.
    EXPECT_EQ(Value(bar), 1000);
    EXPECT_EQ(ThumbInPicture(panel, bar), (Thumb{86, 102}));
    // and the next step starts from there (limited to the maximum)
    rec.behaviour.edit = nullptr;
    rec.events.clear();
    ClickAt(panel, bar, 0);
    // The callback is offered 100, not 999, so the stepped value is brought into range before it
    // is proposed.
    EXPECT_EQ(rec.events, (Events{{LINE_UP, 100}, {END, 100}}));
}

// ----- keys --------------------------------------------------------------------------

struct KeyCase {
    // The value and page are set on the bar before the key; events and final are the expected
    // callback log and the stored value.
    const char *name;
    int value;
    int page;
    int key;
    Events events;
    int final;
};

// Up, Down, Page Up, Page Down, Home and End step a focused bar, with END following only when the
// stored value changed. A modifier, or any other key, makes the bar send nothing and keep its
// value.
TEST_F(ScrollBarTest, KeysStepTheFocusedBar)
{
    const int shift = VAL_SHIFT_MODIFIER;
    const int ctrl = VAL_MENUKEY_MODIFIER;
    const KeyCase cases[] = {
        {"Down", 50, 10, VAL_DOWN_ARROW_VKEY, {{LINE_DOWN, 51}, {END, 51}}, 51},
        {"Up", 50, 10, VAL_UP_ARROW_VKEY, {{LINE_UP, 49}, {END, 49}}, 49},
        {"Up at the minimum: no END", 0, 10, VAL_UP_ARROW_VKEY, {{LINE_UP, 0}}, 0},
        {"Down at the maximum", 100, 10, VAL_DOWN_ARROW_VKEY, {{LINE_DOWN, 100}}, 100},
        {"Page Down to the maximum", 95, 10, VAL_PAGE_DOWN_VKEY, {{PAGE_DOWN, 100}, {END, 100}}, 100},
        {"Page Up", 50, 10, VAL_PAGE_UP_VKEY, {{PAGE_UP, 40}, {END, 40}}, 40},
        {"Page Up to the minimum", 5, 10, VAL_PAGE_UP_VKEY, {{PAGE_UP, 0}, {END, 0}}, 0},
        {"Home", 50, 10, VAL_HOME_VKEY, {{TRACK, 0}, {END, 0}}, 0},
        {"End", 50, 10, VAL_END_VKEY, {{TRACK, 100}, {END, 100}}, 100},
        {"Home at the minimum", 0, 10, VAL_HOME_VKEY, {{TRACK, 0}}, 0},
        {"Page Down with no page", 50, 0, VAL_PAGE_DOWN_VKEY, {{PAGE_DOWN, 50}}, 50},
        {"Down with no page", 50, 0, VAL_DOWN_ARROW_VKEY, {{LINE_DOWN, 51}, {END, 51}}, 51},
        {"End with no page", 50, 0, VAL_END_VKEY, {{TRACK, 100}, {END, 100}}, 100},
        {"Shift+Up", 50, 10, VAL_UP_ARROW_VKEY | shift, {}, 50},
        {"Ctrl+Page Down", 50, 10, VAL_PAGE_DOWN_VKEY | ctrl, {}, 50},
        {"Left", 50, 10, VAL_LEFT_ARROW_VKEY, {}, 50},
        {"Right", 50, 10, VAL_RIGHT_ARROW_VKEY, {}, 50},
        {"Enter", 50, 10, VAL_ENTER_VKEY, {}, 50},
        {"Esc", 50, 10, VAL_ESC_VKEY, {}, 50},
        {"Tab", 50, 10, VAL_TAB_VKEY, {}, 50},
        {"a letter", 50, 10, 'a', {}, 50},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder rec;
        const int bar = NewBar(false, &rec);
        Set(bar, ATTR_SCROLLBAR_VALUE, c.value);
        Set(bar, ATTR_SCROLLBAR_PAGE_SIZE, c.page);
        SetActiveCtrl(panel, bar);
        enginetest::KeyPress(panel, bar, c.key);
        EXPECT_EQ(rec.events, c.events);
        EXPECT_EQ(Value(bar), c.final);
        DiscardCtrl(panel, bar);
    }
}

// The attributes are ints, so the cases are written as unsigned and cast. This lets the table use
// values past 2^31 and check that steps and pages do not wrap round.
TEST_F(ScrollBarTest, LargeValuesStepWithoutWrapping)
{
    struct Case {
        const char *name;
        unsigned minimum, maximum, value, page;
        int key;
        Events events;
        unsigned final;
    };
    const unsigned top = 4294967295u;
    const unsigned half = 2147483648u;   // reads as INT_MIN
    // At the top, Down proposes the top again (read as -1 as an int) and sends no END. A page of
    // 2^32 - 1 lands on the limit instead of wrapping. At a raised minimum, Up stays where it is.
    const Case cases[] = {
        {"Down at the largest maximum", 0, top, top, 10, VAL_DOWN_ARROW_VKEY,
         {{LINE_DOWN, -1}}, top},
        {"Down past 2^31", 0, top, half, 10, VAL_DOWN_ARROW_VKEY,
         {{LINE_DOWN, int(half + 1)}, {END, int(half + 1)}}, half + 1},
        {"Up from 2^31", 0, top, half, 10, VAL_UP_ARROW_VKEY,
         {{LINE_UP, int(half - 1)}, {END, int(half - 1)}}, half - 1},
        {"a page of 2^32 - 1 up from the top", 0, top, top, top, VAL_PAGE_UP_VKEY,
         {{PAGE_UP, 0}, {END, 0}}, 0},
        {"a page of 2^32 - 1 down", 5, 1000, 7, top, VAL_PAGE_DOWN_VKEY,
         {{PAGE_DOWN, 1000}, {END, 1000}}, 1000},
        {"Up at a raised minimum", 3000000000u, top, 3000000000u, 10, VAL_UP_ARROW_VKEY,
         {{LINE_UP, int(3000000000u)}}, 3000000000u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder rec;
        const int bar = NewBar(false, &rec);
        Set(bar, ATTR_SCROLLBAR_MAX, int(c.maximum));
        Set(bar, ATTR_SCROLLBAR_MIN, int(c.minimum));
        Set(bar, ATTR_SCROLLBAR_VALUE, int(c.value));
        Set(bar, ATTR_SCROLLBAR_PAGE_SIZE, int(c.page));
        SetActiveCtrl(panel, bar);
        enginetest::KeyPress(panel, bar, c.key);
        EXPECT_EQ(rec.events, c.events);
        EXPECT_EQ(unsigned(Value(bar)), c.final);
        DiscardCtrl(panel, bar);
    }
}

// ----- bars that go away --------------------------------------------------------------

TEST_F(ScrollBarTest, ARepeatPendingWhenTheBarGoesAwayTouchesNothing)
{
    // There are four ways for the bar to go while its button repeat is pending: discarding the
    // panel, discarding the control, reverting the bar to a graph, or the callback discarding the
    // panel during the press's first step.
    enum class Ending { DiscardPanel, DiscardControl, Revert, DiscardInCallback };
    for (Ending ending : {Ending::DiscardPanel, Ending::DiscardControl, Ending::Revert,
                          Ending::DiscardInCallback}) {
        SCOPED_TRACE(static_cast<int>(ending));
        const int host = NewPanel(0, "host", 50, 50, 200, 200);
        Recorder rec;
        // The bar lives on a panel of its own, so that discarding that panel leaves the fixture's
        // panel alone.
        const int bar = ScrollBar_Create(host, 10, 10, 0, &RecordingCallback, &rec);
        ASSERT_GT(bar, 0);
        if (ending == Ending::DiscardInCallback) {
            rec.behaviour.edit = [host](int event, int *) {
                if (event == LINE_DOWN) {
                    DiscardPanel(host);
                }
            };
        }
        PressAt(host, bar, 110);
        switch (ending) {
        case Ending::DiscardPanel: DiscardPanel(host); break;
        case Ending::DiscardControl: DiscardCtrl(host, bar); break;
        case Ending::Revert: ASSERT_EQ(ScrollBar_RevertToGraph(host, bar), bar); break;
        case Ending::DiscardInCallback: break;
        }
        // This count includes the press's LINE_DOWN; no event may be added after it.
        const size_t seen = rec.events.size();
        enginetest::AdvanceClockMs(1000);
        enginetest::ProcessEvents(10);
        // Once the clock passes the repeat delay, a second batch of processing must find nothing
        // left to run.
        EXPECT_EQ(enginetest::ProcessEvents(10), 0);
        EXPECT_EQ(rec.events.size(), seen);
        int v = 0;
        // With the bar gone or reverted, reading its value fails with -1.
        EXPECT_EQ(ScrollBar_GetAttribute(host, bar, ATTR_SCROLLBAR_VALUE, &v), -1);
        DiscardPanel(host);
    }
}

}  // namespace
}  // namespace sbtest
