// Controls: values and coercion, list items, user changes and their events,
// shortcut keys, timers, controls made and discarded at run time.
#include "ui_support.h"

#include <cstring>
#include <functional>
#include <set>

namespace {

using enginetest::kNotDelivered;

class Controls : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        panel = LoadPanel(0, "ui_test.uir", KINDS);
        ASSERT_GT(panel, 0);
        DisplayPanel(panel);
        enginetest::Focus(panel);
        Log().clear();
    }
    // Collects, in logged order, the events of records marked "control" with this id, leaving out
    // EVENT_GOT_FOCUS so that exact event lists don't depend on whether a focus change was logged.
    // The panel is not checked, only the id.
    std::vector<int> Events(int control)
    {
        std::vector<int> out;
        for (const auto &r : Log()) {
            if (r.who == "control" && r.id == control && r.event != EVENT_GOT_FOCUS) out.push_back(r.event);
        }
        return out;
    }
    // Handle of the KINDS panel. It is 0 until SetUp, which asserts it is positive.
    int panel = 0;
};

TEST_F(Controls, ValuesAreCoercedToTheControlsRangeAndType)
{
    // Each case sets a value and expects the coerced read-back. Numeric 5000 reads 1000 and -3
    // reads 1, clamped to its range. Numeric 2.7 reads 2, truncated and not rounded. Knob 0.1
    // reads its minimum 0.5. Check 5 reads 1.
    struct {
        int control;
        double set;
        double expected;
    } cases[] = {
        {KINDS_NUMERIC, 5000, 1000}, {KINDS_NUMERIC, -3, 1},     {KINDS_NUMERIC, 2.7, 2},
        {KINDS_SLIDE, 12, 9},        {KINDS_SLIDE, -1, 0},       {KINDS_KNOB, 0.1, 0.5},
        {KINDS_KNOB, 3.25, 3.25},    {KINDS_CHECK, 5, 1},        {KINDS_TOGGLE, 0, 0},
        {KINDS_RING, 2, 2},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(SetCtrlVal(panel, c.control, c.set), 0) << c.control << " " << c.set;
        // The -99 sentinel makes a GetCtrlVal that writes nothing fail the comparison.
        double v = -99;
        ASSERT_EQ(GetCtrlVal(panel, c.control, &v), 0);
        EXPECT_EQ(v, c.expected) << c.control << " " << c.set;
    }
    // A value no ring item has is refused and the selection stays.
    EXPECT_EQ(SetCtrlVal(panel, KINDS_RING, 7), UIE_InvalidValue);
    // The -1 sentinel guards the read. The expected index 2 is the selection left by the last
    // case, which set the ring to value 2.
    int index = -1;
    GetCtrlIndex(panel, KINDS_RING, &index);
    EXPECT_EQ(index, 2);
    // Typed reads of one value.
    SetCtrlVal(panel, KINDS_NUMERIC, 300);
    // The value 300 is read into three types. The unsigned char read is expected to give 255, so a
    // narrower read saturates rather than wrapping.
    unsigned char byte = 0;
    short s = 0;
    float f = 0;
    GetCtrlVal(panel, KINDS_NUMERIC, &byte);
    GetCtrlVal(panel, KINDS_NUMERIC, &s);
    GetCtrlVal(panel, KINDS_NUMERIC, &f);
    EXPECT_EQ(byte, 255);
    EXPECT_EQ(s, 300);
    EXPECT_EQ(f, 300.0f);
    EXPECT_TRUE(Log().empty()) << "setting from code fires no callback";
}

TEST_F(Controls, MovingTheRangePastTheValueCoercesTheValue)
{
    // The value is set before the limit. For example, slide 8 with its maximum lowered to 3 reads
    // 3. Numeric 900 with maximum 52.5 reads 52 because its data is integer, while the limit
    // itself reads back as 52.5.
    struct {
        int control, attribute;
        double value, limit;  // value set first, then the limit
        double expected;
    } cases[] = {
        {KINDS_SLIDE, ATTR_MAX_VALUE, 2, 6, 2},      {KINDS_SLIDE, ATTR_MAX_VALUE, 8, 3, 3},
        {KINDS_SLIDE, ATTR_MAX_VALUE, 8, 0, 0},      {KINDS_NUMERIC, ATTR_MIN_VALUE, 5, 40, 40},
        {KINDS_NUMERIC, ATTR_MAX_VALUE, 900, 52.5, 52},  // integer data: truncated
        {KINDS_KNOB, ATTR_MIN_VALUE, 1, 4.5, 4.5},   {KINDS_KNOB, ATTR_MAX_VALUE, 9, 6.25, 6.25},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(SetCtrlVal(panel, c.control, c.value), 0);
        ASSERT_EQ(SetCtrlAttribute(panel, c.control, c.attribute, c.limit), 0) << c.control;
        // The limit is read as a double so a fractional limit such as 52.5 is compared exactly.
        double v = 0, limit = 0;
        GetCtrlVal(panel, c.control, &v);
        GetCtrlAttribute(panel, c.control, c.attribute, &limit);
        EXPECT_EQ(v, c.expected) << c.control << " " << c.limit;
        EXPECT_EQ(limit, c.limit) << c.control;
    }
    // A maximum below the minimum (or a minimum above the maximum) is refused.
    SetCtrlAttribute(panel, KINDS_SLIDE, ATTR_MAX_VALUE, 0);
    // After the maximum drops to 0, the slide's range is [0, 0], since -1 was earlier coerced to
    // 0. A maximum of -1 and a minimum of 1 would both invert the range.
    EXPECT_EQ(SetCtrlAttribute(panel, KINDS_SLIDE, ATTR_MAX_VALUE, -1), UIE_InvalidValue);
    EXPECT_EQ(SetCtrlAttribute(panel, KINDS_SLIDE, ATTR_MIN_VALUE, 1), UIE_InvalidValue);
    // The 99 sentinel must be overwritten by 0, showing the two refused calls left the maximum as
    // it was.
    int max = 99;
    GetCtrlAttribute(panel, KINDS_SLIDE, ATTR_MAX_VALUE, &max);
    EXPECT_EQ(max, 0);
    // Range changes, even ones that coerce the value, log no callback.
    EXPECT_TRUE(Log().empty());
}

TEST_F(Controls, ProgrammaticChangesFireNoCallback)
{
    // Each call changes a value, selection, attribute or item list from code. The log must stay
    // empty, including after the ring's items are replaced.
    SetCtrlVal(panel, KINDS_STRING, "text");
    SetCtrlVal(panel, KINDS_CHECK, 1);
    SetCtrlIndex(panel, KINDS_RING, 0);
    SetCtrlIndex(panel, KINDS_RADIO, 1);
    SetCtrlAttribute(panel, KINDS_KNOB, ATTR_CTRL_VAL, 4.0);
    SetCtrlAttribute(panel, KINDS_BUTTON, ATTR_LABEL_TEXT, "Again");
    SetCtrlAttribute(panel, KINDS_BUTTON, ATTR_TOP, 20);
    ClearListCtrl(panel, KINDS_RING);
    InsertListItem(panel, KINDS_RING, -1, "t", 3);
    EXPECT_TRUE(Log().empty());
}

TEST_F(Controls, UserChangesSendValueChangedThenCommit)
{
    struct {
        int control;
        double value;
        double expected;
    } cases[] = {{KINDS_NUMERIC, 64, 64}, {KINDS_SLIDE, 4, 4}, {KINDS_KNOB, 2.5, 2.5}, {KINDS_CHECK, 1, 1},
                 {KINDS_TOGGLE, 1, 1}};
    for (const auto &c : cases) {
        // Cleared per case so Events holds only this control's events from this change.
        Log().clear();
        ASSERT_EQ(enginetest::SetValueAsUser(panel, c.control, c.value), 0) << c.control;
        // The order is exact: VAL_CHANGED comes before COMMIT, with focus events filtered out by
        // Events.
        EXPECT_EQ(Events(c.control), std::vector<int>({EVENT_VAL_CHANGED, EVENT_COMMIT})) << c.control;
        double v = 0;
        GetCtrlVal(panel, c.control, &v);
        EXPECT_EQ(v, c.expected) << c.control;
    }
}

TEST_F(Controls, RingSelectionSendsLeftClickBeforeTheChangeThenCommit)
{
    std::vector<int> indexSeen;
    // The ring's events are now recorded in indexSeen, not read from Log(). Each entry is event *
    // 100 + the index seen inside the callback, so one number carries both the event and the
    // selection at that moment.
    InstallCtrlCallback(
        panel, KINDS_RING,
        [](int p, int c, int event, void *data, int, int) {
            int index = -1;
            GetCtrlIndex(p, c, &index);
            if (event == EVENT_LEFT_CLICK || event == EVENT_COMMIT) {
                static_cast<std::vector<int> *>(data)->push_back(event * 100 + index);
            }
            return 0;
        },
        &indexSeen);
    ASSERT_EQ(enginetest::SelectRingIndexAsUser(panel, KINDS_RING, 2), 0);
    // The left click sees index 1, the selection before the user's choice, and the commit sees the
    // new index 2. So the click is sent before the selection changes.
    EXPECT_EQ(indexSeen, std::vector<int>({EVENT_LEFT_CLICK * 100 + 1, EVENT_COMMIT * 100 + 2}));
    Log().clear();
    ASSERT_EQ(enginetest::SelectRingIndexAsUser(panel, KINDS_RADIO, 1), 0);
    // The radio's events come through Log(). Only the first and last are checked, so other events
    // may fall between them.
    auto events = Events(KINDS_RADIO);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), EVENT_LEFT_CLICK);
    EXPECT_EQ(events.back(), EVENT_COMMIT);
    int index = 0;
    GetCtrlIndex(panel, KINDS_RADIO, &index);
    EXPECT_EQ(index, 1);
}

TEST_F(Controls, RingItemsAreClearedAppendedAndReadByIndex)
{
    ASSERT_EQ(ClearListCtrl(panel, KINDS_RING), 0);
    int n = -1;
    GetNumListItems(panel, KINDS_RING, &n);
    EXPECT_EQ(n, 0);
    int v = 0;
    // With no items the ring has no value to report, so reading it fails.
    EXPECT_EQ(GetCtrlVal(panel, KINDS_RING, &v), UIE_InvalidValue);
    const char *labels[] = {"t", "z", "c"};
    for (int i = 0; i < 3; ++i) {
        // Index -1 appends, so the items end in insert order: t, z, c with values 10, 11, 12.
        ASSERT_EQ(InsertListItem(panel, KINDS_RING, -1, labels[i], 10 + i), 0);
    }
    GetNumListItems(panel, KINDS_RING, &n);
    EXPECT_EQ(n, 3);
    for (int i = 0; i < 3; ++i) {
        char label[16] = {};
        int value = 0, index = -1;
        GetLabelFromIndex(panel, KINDS_RING, i, label);
        GetValueFromIndex(panel, KINDS_RING, i, &value);
        // This is the reverse lookup: value 10 + i must lead back to index i.
        GetIndexFromValue(panel, KINDS_RING, &index, 10 + i);
        EXPECT_STREQ(label, labels[i]);
        EXPECT_EQ(value, 10 + i);
        EXPECT_EQ(index, i);
    }
    char label[16];
    // Index 3 is one past the last item.
    EXPECT_EQ(GetLabelFromIndex(panel, KINDS_RING, 3, label), UIE_InvalidValue);
    // Only list controls take items; a button is refused as an invalid control.
    EXPECT_EQ(InsertListItem(panel, KINDS_BUTTON, -1, "x", 1), UIE_InvalidControl);
    // Setting value 12 selects the item that holds it, which is at index 2.
    ASSERT_EQ(SetCtrlVal(panel, KINDS_RING, 12), 0);
    int index = 0;
    GetCtrlIndex(panel, KINDS_RING, &index);
    EXPECT_EQ(index, 2);
}

TEST_F(Controls, StringsKeepTheirMaximumLengthAndCommitWhatTheUserTyped)
{
    // The buffer is well beyond any text this test reads.
    char text[300] = {};
    GetCtrlVal(panel, KINDS_STRING, text);
    // "abc" is the value the panel is loaded with.
    EXPECT_STREQ(text, "abc");
    SetCtrlVal(panel, KINDS_STRING, "0123456789");
    GetCtrlVal(panel, KINDS_STRING, text);
    // Ten characters set from code are cut to eight, the longest this control keeps.
    EXPECT_STREQ(text, "01234567");
    ASSERT_EQ(enginetest::SetStringAsUser(panel, KINDS_STRING, "new"), 0);
    // Typed text sends only COMMIT, unlike the numeric controls above, which also send
    // VAL_CHANGED.
    EXPECT_EQ(Events(KINDS_STRING), std::vector<int>({EVENT_COMMIT}));
    GetCtrlVal(panel, KINDS_STRING, text);
    EXPECT_STREQ(text, "new");
    int length = 0;
    // The length is that of "new" without its terminator.
    GetCtrlAttribute(panel, KINDS_STRING, ATTR_STRING_TEXT_LENGTH, &length);
    EXPECT_EQ(length, 3);
}

TEST_F(Controls, EnterAndEscPressTheirButtonsAfterTheFocusedControlSawTheKey)
{
    int dialog = LoadPanel(0, "ui_test.uir", DIALOG);
    DisplayPanel(dialog);
    for (int key : {VAL_ENTER_VKEY, VAL_ESC_VKEY}) {
        Log().clear();
        // The key goes to DIALOG_TITLE. Exactly one key press must reach that control, carrying
        // the key in data1, and then exactly one commit must reach OK for Enter or Cancel for Esc.
        ASSERT_EQ(enginetest::KeyPress(dialog, DIALOG_TITLE, key), 0);
        auto keys = Only("control", EVENT_KEYPRESS);
        auto commits = Only("control", EVENT_COMMIT);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].id, DIALOG_TITLE);
        EXPECT_EQ(keys[0].data1, key);
        ASSERT_EQ(commits.size(), 1u);
        EXPECT_EQ(commits[0].id, key == VAL_ENTER_VKEY ? DIALOG_OK : DIALOG_CANCEL);
    }
    // A key press callback that answers nonzero keeps the key from the shortcut.
    Log().clear();
    SetCallbackResult(1);
    enginetest::KeyPress(dialog, DIALOG_TITLE, VAL_ENTER_VKEY);
    EXPECT_TRUE(Only("control", EVENT_COMMIT).empty());
}

TEST_F(Controls, HiddenButtonsStayInvocableAndDimmedControlsTakeNoInput)
{
    int main = LoadPanel(0, "ui_test.uir", MAINP);
    DisplayPanel(main);
    Log().clear();
    // MAINP_QUIT on the newly displayed panel is expected to commit once.
    ASSERT_EQ(enginetest::Commit(main, MAINP_QUIT), 0);
    EXPECT_EQ(Only("control", EVENT_COMMIT).size(), 1u);

    SetCtrlAttribute(panel, KINDS_BUTTON, ATTR_DIMMED, 1);
    SetCtrlAttribute(panel, KINDS_NUMERIC, ATTR_DIMMED, 1);
    Log().clear();
    // Simulated input to a dimmed control is not delivered, and nothing at all is logged.
    EXPECT_EQ(enginetest::Commit(panel, KINDS_BUTTON), kNotDelivered);
    EXPECT_EQ(enginetest::SetValueAsUser(panel, KINDS_NUMERIC, 3), kNotDelivered);
    EXPECT_TRUE(Log().empty());
}

TEST_F(Controls, TimersTickWhileEnabledAndNeverReenterTheirCallback)
{
    int main = LoadPanel(0, "ui_test.uir", MAINP);
    Log().clear();
    // Before the timer is enabled, a tick is not delivered.
    EXPECT_EQ(enginetest::TickTimer(main, MAINP_TIMER), kNotDelivered);
    // Ticks of the timers' own clocks (this one's every 0.05 s, the other
    // panel's every 0.1 s) would add to the counts on a slow machine: only
    // the test's ticks arrive within the hour.
    ASSERT_EQ(SetCtrlAttribute(panel, KINDS_TIMER, ATTR_ENABLED, 0), 0);
    ASSERT_EQ(SetCtrlAttribute(main, MAINP_TIMER, ATTR_INTERVAL, 3600.0), 0);
    ASSERT_EQ(SetCtrlAttribute(main, MAINP_TIMER, ATTR_ENABLED, 1), 0);
    // A tick arriving while the callback runs waits; several collapse into one.
    DuringNextCallback([main] {
        EXPECT_EQ(enginetest::TickTimer(main, MAINP_TIMER), kNotDelivered);
        EXPECT_EQ(enginetest::TickTimer(main, MAINP_TIMER), kNotDelivered);
    });
    ASSERT_EQ(enginetest::TickTimer(main, MAINP_TIMER), 0);
    EXPECT_EQ(Only("timer", EVENT_TIMER_TICK).size(), 1u);
    enginetest::ProcessEvents();
    EXPECT_EQ(Only("timer", EVENT_TIMER_TICK).size(), 2u);
    double interval = 0;
    // A negative interval is not kept; it reads back as 0.0.
    SetCtrlAttribute(main, MAINP_TIMER, ATTR_INTERVAL, -2.0);
    GetCtrlAttribute(main, MAINP_TIMER, ATTR_INTERVAL, &interval);
    EXPECT_EQ(interval, 0.0);
    SetCtrlAttribute(main, MAINP_TIMER, ATTR_ENABLED, 0);
    // Once the timer is disabled, ticks stop being delivered again.
    EXPECT_EQ(enginetest::TickTimer(main, MAINP_TIMER), kNotDelivered);
}

TEST_F(Controls, ControlsMadeAtRunTimeGetFreshIdsAndTheirDiscardEvent)
{
    // A new control must get an id above KINDS_TOGGLE, the bound this test uses for ids loaded
    // from the panel.
    int a = NewCtrl(panel, CTRL_GRAPH, "scroll bar", 0, 0);
    ASSERT_GT(a, KINDS_TOGGLE);
    // OnControl is installed so that the discard event reaches the log.
    InstallCtrlCallback(panel, a, OnControl, nullptr);
    ASSERT_EQ(DiscardCtrl(panel, a), 0);
    // Discarding sends EVENT_DISCARD once, to the discarded control's own callback, with its id.
    ASSERT_EQ(Only("control", EVENT_DISCARD).size(), 1u);
    EXPECT_EQ(Only("control", EVENT_DISCARD)[0].id, a);
    int v = 0;
    // After the discard the id is invalid for every call, even a second discard.
    EXPECT_EQ(GetCtrlAttribute(panel, a, ATTR_WIDTH, &v), UIE_InvalidControl);
    EXPECT_EQ(DiscardCtrl(panel, a), UIE_InvalidControl);
    int b = NewCtrl(panel, CTRL_GRAPH, "", 0, 0);
    // The discarded id a is not given to the next new control.
    EXPECT_GT(b, a);
    int style = 0;
    GetCtrlAttribute(panel, b, ATTR_CTRL_STYLE, &style);
    EXPECT_EQ(style, CTRL_GRAPH);
    // 99 is not a control style, so the call is refused.
    EXPECT_EQ(NewCtrl(panel, 99, "", 0, 0), UIE_InvalidValue);
    // A control discarded from its own callback.
    Log().clear();
    // The button discards itself from inside its commit callback. ProcessEvents then drains
    // anything queued by that, and afterwards the button's id must be gone.
    DuringNextCallback([this] { DiscardCtrl(panel, KINDS_BUTTON); });
    enginetest::Commit(panel, KINDS_BUTTON);
    enginetest::ProcessEvents();
    EXPECT_EQ(SetCtrlVal(panel, KINDS_BUTTON, 1), UIE_InvalidControl);
}

TEST_F(Controls, DiscardedControlsAndTheirPanelsRefuseEveryOperation)
{
    // Each operation with the (panel, control) it is given.
    const unsigned char rgb[3] = {1, 2, 3};
    int bitmap = 0;
    // A 1x1, 24-bit bitmap from rgb gives the canvas and picture operations a valid bitmap handle.
    // That way, only the missing controls can make them fail.
    ASSERT_EQ(NewBitmap(-1, 24, 1, 1, nullptr, rgb, nullptr, &bitmap), 0);
    // A second KINDS panel with the same control ids; it will be discarded whole.
    int other = LoadPanel(0, "ui_test.uir", KINDS);
    DisplayPanel(other);
    using Op = std::function<int(int p, int c)>;
    const struct {
        const char *what;
        int control;
        Op op;
    } ops[] = {
        {"SetCtrlVal", KINDS_NUMERIC, [](int p, int c) { return SetCtrlVal(p, c, 3); }},
        {"GetCtrlVal", KINDS_NUMERIC, [](int p, int c) { double v; return GetCtrlVal(p, c, &v); }},
        {"SetCtrlVal text", KINDS_STRING, [](int p, int c) { return SetCtrlVal(p, c, "x"); }},
        {"GetCtrlVal text", KINDS_STRING, [](int p, int c) { char t[300]; return GetCtrlVal(p, c, t); }},
        {"SetCtrlAttribute", KINDS_NUMERIC, [](int p, int c) { return SetCtrlAttribute(p, c, ATTR_MAX_VALUE, 5); }},
        {"GetCtrlAttribute", KINDS_NUMERIC, [](int p, int c) { int v; return GetCtrlAttribute(p, c, ATTR_TOP, &v); }},
        {"GetCtrlAttribute label", KINDS_BUTTON, [](int p, int c) { char t[300]; return GetCtrlAttribute(p, c, ATTR_LABEL_TEXT, t); }},
        {"GetCtrlAttribute data", KINDS_BUTTON, [](int p, int c) { void *d; return GetCtrlAttribute(p, c, ATTR_CALLBACK_DATA, &d); }},
        {"InstallCtrlCallback", KINDS_BUTTON, [](int p, int c) { return InstallCtrlCallback(p, c, OnControl, nullptr); }},
        {"SetActiveCtrl", KINDS_NUMERIC, [](int p, int c) { return SetActiveCtrl(p, c); }},
        {"SetInputMode", KINDS_NUMERIC, [](int p, int c) { return SetInputMode(p, c, 0); }},
        {"DiscardCtrl", KINDS_BUTTON, [](int p, int c) { return DiscardCtrl(p, c); }},
        {"ClearListCtrl", KINDS_RING, [](int p, int c) { return ClearListCtrl(p, c); }},
        {"InsertListItem", KINDS_RING, [](int p, int c) { return InsertListItem(p, c, -1, "w", 5); }},
        {"DeleteListItem", KINDS_RING, [](int p, int c) { return DeleteListItem(p, c, 0, 1); }},
        {"SetCtrlIndex", KINDS_RING, [](int p, int c) { return SetCtrlIndex(p, c, 0); }},
        {"GetLabelFromIndex", KINDS_RING, [](int p, int c) { char t[300]; return GetLabelFromIndex(p, c, 0, t); }},
        {"GetIndexFromValue", KINDS_RING, [](int p, int c) { int i; return GetIndexFromValue(p, c, &i, 1); }},
        {"ResetTextBox", KINDS_TEXTBOX, [](int p, int c) { return ResetTextBox(p, c, "a"); }},
        {"InsertTextBoxLine", KINDS_TEXTBOX, [](int p, int c) { return InsertTextBoxLine(p, c, -1, "a"); }},
        {"CanvasDrawBitmap", KINDS_CANVAS,
         [bitmap](int p, int c) { return CanvasDrawBitmap(p, c, bitmap, VAL_EMPTY_RECT, MakeRect(0, 0, 5, 5)); }},
        {"CanvasDrawRect", KINDS_CANVAS, [](int p, int c) { return CanvasDrawRect(p, c, MakeRect(0, 0, 5, 5), VAL_DRAW_FRAME); }},
        {"CanvasClear", KINDS_CANVAS, [](int p, int c) { return CanvasClear(p, c, MakeRect(0, 0, 5, 5)); }},
        {"CanvasGetPixel", KINDS_CANVAS, [](int p, int c) { int v; return CanvasGetPixel(p, c, 0, 0, &v); }},
        {"GetCtrlDisplayBitmap", KINDS_CANVAS, [](int p, int c) { int b; return GetCtrlDisplayBitmap(p, c, 0, &b); }},
        {"SetCtrlBitmap", KINDS_PICTURE, [bitmap](int p, int c) { return SetCtrlBitmap(p, c, 0, bitmap); }},
        {"SetAxisRange", KINDS_GRAPH, [](int p, int c) { return SetAxisRange(p, c, VAL_MANUAL, 0, 1, VAL_MANUAL, 0, 1); }},
        {"PlotLine", KINDS_GRAPH, [](int p, int c) { return PlotLine(p, c, 0, 0, 1, 1, VAL_RED); }},
        {"PlotRectangle", KINDS_GRAPH, [](int p, int c) { return PlotRectangle(p, c, 0, 0, 1, 1, VAL_RED, VAL_RED); }},
        {"DeleteGraphPlot", KINDS_GRAPH, [](int p, int c) { return DeleteGraphPlot(p, c, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW); }},
        {"SetGraphCursor", KINDS_GRAPH, [](int p, int c) { return SetGraphCursor(p, c, 1, 0, 0); }},
        {"GetRelativeMouseState", KINDS_CANVAS,
         [](int p, int c) { int x, y; return GetRelativeMouseState(p, c, &x, &y, nullptr, nullptr, nullptr); }},
        {"user commit", KINDS_BUTTON, [](int p, int c) { return enginetest::Commit(p, c); }},
        {"user value", KINDS_NUMERIC, [](int p, int c) { return enginetest::SetValueAsUser(p, c, 4); }},
        {"user ring", KINDS_RING, [](int p, int c) { return enginetest::SelectRingIndexAsUser(p, c, 0); }},
        {"user focus", KINDS_NUMERIC, [](int p, int c) { return enginetest::Focus(p, c); }},
        {"user key", KINDS_STRING, [](int p, int c) { return enginetest::KeyPress(p, c, 'a'); }},
        {"user mouse", KINDS_CANVAS, [](int p, int c) { return enginetest::MouseDown(p, c, 1, 1); }},
        {"timer tick", KINDS_TIMER, [](int p, int c) { return enginetest::TickTimer(p, c); }},
    };
    // The controls go, one panel keeps living; the other panel goes whole.
    std::set<int> controls;
    // The set removes duplicates among the controls the operations share, so each control is
    // discarded once and every discard is expected to succeed.
    for (const auto &op : ops) controls.insert(op.control);
    for (int c : controls) {
        ASSERT_EQ(DiscardCtrl(panel, c), 0) << c;
    }
    ASSERT_EQ(DiscardPanel(other), 0);
    Log().clear();
    for (int p : {panel, other}) {
        for (const auto &op : ops) {
            // Any negative code passes. Every operation, including simulated user input and timer
            // ticks, must fail both on the panel whose controls are gone and on the discarded
            // panel.
            EXPECT_LT(op.op(p, op.control), 0) << op.what << " on panel " << p;
        }
    }
    // No failed operation may reach a callback.
    EXPECT_TRUE(Log().empty());
    // Ids of discarded controls are not given again.
    int fresh = NewCtrl(panel, CTRL_NUMERIC, "", 0, 0);
    EXPECT_GT(fresh, KINDS_TOGGLE);
}

TEST_F(Controls, CallbackAndItsDataAreAttributes)
{
    int marker = 0;
    // The data is set through an attribute before the function. The callback then counts only
    // commits, through that pointer.
    ASSERT_EQ(SetCtrlAttribute(panel, KINDS_BUTTON, ATTR_CALLBACK_DATA, static_cast<void *>(&marker)), 0);
    ASSERT_EQ(SetCtrlAttribute(panel, KINDS_BUTTON, ATTR_CALLBACK_FUNCTION_POINTER,
                               static_cast<CtrlCallbackPtr>([](int, int, int event, void *data, int, int) {
                                   if (event == EVENT_COMMIT) ++*static_cast<int *>(data);
                                   return 0;
                               })),
              0);
    enginetest::Commit(panel, KINDS_BUTTON);
    EXPECT_EQ(marker, 1);
    void *data = nullptr;
    GetCtrlAttribute(panel, KINDS_BUTTON, ATTR_CALLBACK_DATA, &data);
    EXPECT_EQ(data, &marker);
    // Setting the pointer to 0 removes the callback, so the second commit leaves the marker at 1.
    ASSERT_EQ(SetCtrlAttribute(panel, KINDS_BUTTON, ATTR_CALLBACK_FUNCTION_POINTER, 0), 0);
    enginetest::Commit(panel, KINDS_BUTTON);
    EXPECT_EQ(marker, 1);
    char name[64];
    // The string control's callback name, as loaded from the panel, is expected to be "OnControl".
    GetCtrlAttribute(panel, KINDS_STRING, ATTR_CALLBACK_NAME, name);
    EXPECT_STREQ(name, "OnControl");
}

TEST_F(Controls, TextBoxesSplitLinesAndAppend)
{
    // Reset to "" is expected to leave no lines. Appending "first" and then "second\nthird" gives
    // first, second, third, because the newline splits the text into two lines. Inserting at 0
    // gives zero, first, second, third: four lines, with "third" at index 3.
    ASSERT_EQ(ResetTextBox(panel, KINDS_TEXTBOX, ""), 0);
    InsertTextBoxLine(panel, KINDS_TEXTBOX, -1, "first");
    InsertTextBoxLine(panel, KINDS_TEXTBOX, -1, "second\nthird");
    InsertTextBoxLine(panel, KINDS_TEXTBOX, 0, "zero");
    int n = 0;
    GetNumTextBoxLines(panel, KINDS_TEXTBOX, &n);
    ASSERT_EQ(n, 4);
    char line[32];
    GetTextBoxLine(panel, KINDS_TEXTBOX, 3, line);
    EXPECT_STREQ(line, "third");
    // Index 4 is one past the last line.
    EXPECT_EQ(GetTextBoxLine(panel, KINDS_TEXTBOX, 4, line), UIE_InvalidValue);
    // A string control is not a text box, so it cannot be reset as one.
    EXPECT_EQ(ResetTextBox(panel, KINDS_STRING, ""), UIE_InvalidControl);
}

}  // namespace
