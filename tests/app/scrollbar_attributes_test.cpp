// Making bars, their attributes, and what answers -1 as not being a bar.
#include "scrollbar_fixture.h"

#include <string>

namespace sbtest {
namespace {

// One row per attribute write: a fresh bar of the given orientation gets `attribute` set to
// `value`. `result` is the expected return, 0 for accepted and -3 for refused. For value writes,
// `readBack` is checked only when the write is accepted.
struct AttributeCase {
    const char *name;
    bool vertical;
    int attribute;
    int value;
    int result;
    int readBack;  // what the attribute reads after the call
};

// A new bar: range 0..100, value 0, page 10, 120 x 16 or 16 x 120.
const AttributeCase kAttributes[] = {
    {"value inside", false, ATTR_SCROLLBAR_VALUE, 100, 0, 100},
    {"value above the maximum", false, ATTR_SCROLLBAR_VALUE, 101, -3, 0},
    {"negative value is a huge unsigned one", false, ATTR_SCROLLBAR_VALUE, -1, -3, 0},
    {"page size, any", false, ATTR_SCROLLBAR_PAGE_SIZE, 0, 0, 0},
    {"page size beyond the range", false, ATTR_SCROLLBAR_PAGE_SIZE, 5000, 0, 5000},
    {"minimum below the maximum", false, ATTR_SCROLLBAR_MIN, 99, 0, 99},
    {"minimum equal to the maximum", false, ATTR_SCROLLBAR_MIN, 100, -3, 0},
    {"negative minimum (unsigned, above the maximum)", false, ATTR_SCROLLBAR_MIN, -1, -3, 0},
    {"maximum above the minimum", false, ATTR_SCROLLBAR_MAX, 1, 0, 1},
    {"maximum equal to the minimum", false, ATTR_SCROLLBAR_MAX, 0, -3, 100},
    {"negative maximum is the largest unsigned", false, ATTR_SCROLLBAR_MAX, -1, 0, -1},
    {"colour", false, ATTR_SCROLLBAR_COLOR, 0xFFFFFF, 0, 0xFFFFFF},
    {"colour beyond 24 bits", false, ATTR_SCROLLBAR_COLOR, 0x1000000, -3, 0xC0C0C0},
    {"negative colour", false, ATTR_SCROLLBAR_COLOR, -1, -3, 0xC0C0C0},
    {"horizontal width at its minimum", false, ATTR_SCROLLBAR_WIDTH, 64, 0, 64},
    {"horizontal width too small", false, ATTR_SCROLLBAR_WIDTH, 63, -3, 120},
    {"width too large", false, ATTR_SCROLLBAR_WIDTH, 32768, -3, 120},
    {"width at its largest", false, ATTR_SCROLLBAR_WIDTH, 32767, 0, 32767},
    {"horizontal height at its minimum", false, ATTR_SCROLLBAR_HEIGHT, 16, 0, 16},
    {"horizontal height too small", false, ATTR_SCROLLBAR_HEIGHT, 15, -3, 16},
    {"vertical width at its minimum", true, ATTR_SCROLLBAR_WIDTH, 16, 0, 16},
    {"vertical width too small", true, ATTR_SCROLLBAR_WIDTH, 15, -3, 16},
    {"vertical height at its minimum", true, ATTR_SCROLLBAR_HEIGHT, 64, 0, 64},
    {"vertical height too small", true, ATTR_SCROLLBAR_HEIGHT, 63, -3, 120},
    {"height too large", true, ATTR_SCROLLBAR_HEIGHT, 32768, -3, 120},
    {"proportional off", false, ATTR_SCROLLBAR_PROPORTIONAL_THUMB, 0, 0, 0},
    {"proportional: nonzero counts as 1", false, ATTR_SCROLLBAR_PROPORTIONAL_THUMB, 7, 0, 1},
    {"vertical: nonzero counts as 1", false, ATTR_SCROLLBAR_VERTICAL, -5, 0, 1},
    {"vertical off", true, ATTR_SCROLLBAR_VERTICAL, 0, 0, 0},
};

// Each case runs on its own new bar. The bar's value is moved off its default first, so the test
// can also check that other attributes never drag the value along.
TEST_F(ScrollBarTest, AttributesAreCheckedAndRefusalsChangeNothing)
{
    for (const AttributeCase &c : kAttributes) {
        SCOPED_TRACE(c.name);
        const int bar = NewBar(c.vertical, nullptr);
        // Value 40 is not the default 0, so a refused value write is visible as 40 staying put.
        // Limit changes are shown not to clamp it: setting the maximum to 1 still reads 40
        // afterwards.
        Set(bar, ATTR_SCROLLBAR_VALUE, 40);
        EXPECT_EQ(ScrollBar_SetAttribute(panel, bar, c.attribute, c.value), c.result);
        // Refused value rows carry a `readBack` of 0, which would match the default. The value
        // branch therefore compares against 40 whenever `result` is nonzero.
        if (c.attribute != ATTR_SCROLLBAR_VALUE) {
            EXPECT_EQ(Attr(panel, bar, c.attribute), c.readBack);
            EXPECT_EQ(Value(bar), 40);
        } else {
            EXPECT_EQ(Value(bar), c.result == 0 ? c.readBack : 40);
        }
        // Discarding keeps one case's attribute changes from leaking into the next case's bar.
        DiscardCtrl(panel, bar);
    }
}

// An unknown code is refused with -4 by both the getter and the setter. A refused get must leave
// the caller's variable untouched.
TEST_F(ScrollBarTest, UnknownAttributesAreRefused)
{
    const int bar = NewBar(false, nullptr);
    for (int attribute : {0, 10, -1, 100}) {
        SCOPED_TRACE(attribute);
        // The sentinel 77 shows whether the refused get wrote through the pointer.
        int v = 77;
        EXPECT_EQ(ScrollBar_SetAttribute(panel, bar, attribute, 1), -4);
        EXPECT_EQ(ScrollBar_GetAttribute(panel, bar, attribute, &v), -4);
        EXPECT_EQ(v, 77);
    }
}

// The bar's own width and height attributes must be mirrored onto the graph control's ATTR_WIDTH
// and ATTR_HEIGHT.
TEST_F(ScrollBarTest, SizesReachTheGraph)
{
    const int bar = NewBar(false, nullptr);
    int w = 0, h = 0;
    GetCtrlAttribute(panel, bar, ATTR_WIDTH, &w);
    GetCtrlAttribute(panel, bar, ATTR_HEIGHT, &h);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 16);
    Set(bar, ATTR_SCROLLBAR_WIDTH, 250);
    Set(bar, ATTR_SCROLLBAR_HEIGHT, 20);
    GetCtrlAttribute(panel, bar, ATTR_WIDTH, &w);
    GetCtrlAttribute(panel, bar, ATTR_HEIGHT, &h);
    EXPECT_EQ(w, 250);
    EXPECT_EQ(h, 20);
    // the thumb at the maximum ends at w - 18
    Set(bar, ATTR_SCROLLBAR_VALUE, 100);
    // Per the rule above, 250 - 18 = 232. The default 120-wide bar would give 102.
    EXPECT_EQ(ThumbInPicture(panel, bar).high, 232);

    // turning the bar swaps width and height, on the graph too
    Set(bar, ATTR_SCROLLBAR_VERTICAL, 1);
    // After the turn, the 250 x 20 horizontal bar reads as 20 wide by 250 tall.
    EXPECT_EQ(Attr(panel, bar, ATTR_SCROLLBAR_WIDTH), 20);
    EXPECT_EQ(Attr(panel, bar, ATTR_SCROLLBAR_HEIGHT), 250);
    GetCtrlAttribute(panel, bar, ATTR_WIDTH, &w);
    GetCtrlAttribute(panel, bar, ATTR_HEIGHT, &h);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 250);
    // vertical at the maximum: the thumb's low edge at 16
    EXPECT_EQ(ThumbInPicture(panel, bar).low, 16);
}

// Repeating the current orientation or thumb mode must not redraw. Repeating the current value
// must redraw.
TEST_F(ScrollBarTest, SettingAnUnchangedOrientationOrThumbModeDoesNotRedraw)
{
    const int bar = NewBar(false, nullptr);
    const Picture drawn(panel, bar);
    // Take the picture away behind the bar's back: only a redraw brings
    // it back.
    DeleteGraphPlot(panel, bar, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
    // The refresh makes the emptied graph what the next display bitmap captures.
    RefreshGraph(panel, bar);
    const Picture cleared(panel, bar);
    // If deleting the plots left the picture unchanged, the equality checks below would prove
    // nothing, so the test stops here.
    ASSERT_FALSE(cleared == drawn);
    // A new bar is horizontal with a proportional thumb, as CreatedBarsHaveTheirDefaults checks.
    // Both writes therefore repeat stored values.
    Set(bar, ATTR_SCROLLBAR_VERTICAL, 0);
    Set(bar, ATTR_SCROLLBAR_PROPORTIONAL_THUMB, 1);
    EXPECT_TRUE(Picture(panel, bar) == cleared);
    Set(bar, ATTR_SCROLLBAR_VALUE, 0);   // same value: still stored and redrawn
    // Value 0 is the new bar's value, so the redraw reproduces exactly the first picture.
    EXPECT_TRUE(Picture(panel, bar) == drawn);
}

TEST_F(ScrollBarTest, OnlyLiveBarsAnswer)
{
    // A stranger's record behind a graph: anything a control's callback data
    // may point at must not be taken for a bar.
    struct Stranger {
        // Nonzero fields are checked again at the end to catch any write into memory that is not a
        // bar.
        unsigned flags = 1;
        int panel = 0, control = 0;
        int valid[32] = {1, 1, 1, 1};
    } stranger;
    auto strangerCallback = [](int, int, int, void *, int, int) { return 0; };

    const int plainGraph = NewCtrl(panel, CTRL_GRAPH, "graph", 200, 10);
    const int graphWithData = NewCtrl(panel, CTRL_GRAPH, "graph", 200, 150);
    // This graph's callback data points at the stranger record.
    InstallCtrlCallback(panel, graphWithData, strangerCallback, &stranger);
    const int canvas = NewCtrl(panel, CTRL_CANVAS, "canvas", 300, 10);
    const int reverted = NewBar(false, nullptr);
    // RevertToGraph answers the control's own id on success; the id then no longer names a bar.
    ASSERT_EQ(ScrollBar_RevertToGraph(panel, reverted), reverted);
    const int discarded = NewBar(false, nullptr);
    DiscardCtrl(panel, discarded);
    const int otherPanel = NewPanel(0, "other", 10, 10, 200, 200);
    // A bar whose panel is discarded next, so its ids refer to nothing live.
    const int onDiscardedPanel = ScrollBar_Create(otherPanel, 10, 10, 0, nullptr, nullptr);
    ASSERT_GT(onDiscardedPanel, 0);
    DiscardPanel(otherPanel);

    struct Case {
        const char *name;
        int panel;
        int control;
    };
    const Case cases[] = {
        {"graph without callback", panel, plainGraph},
        {"graph with another callback and data", panel, graphWithData},
        {"canvas", panel, canvas},
        {"reverted bar", panel, reverted},
        {"discarded bar", panel, discarded},
        {"bar of a discarded panel", otherPanel, onDiscardedPanel},
        {"no such control", panel, 9999},
        {"no such panel", 9999, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int v = 55;
        // Every case must get -1 from set, get and revert alike.
        EXPECT_EQ(ScrollBar_SetAttribute(c.panel, c.control, ATTR_SCROLLBAR_VALUE, 1), -1);
        EXPECT_EQ(ScrollBar_GetAttribute(c.panel, c.control, ATTR_SCROLLBAR_VALUE, &v), -1);
        // A refused get must not touch the output, so the sentinel 55 stays.
        EXPECT_EQ(v, 55);
        EXPECT_EQ(ScrollBar_RevertToGraph(c.panel, c.control), -1);
    }
    // None of the calls may have written into the stranger's record.
    EXPECT_EQ(stranger.valid[0], 1);
    EXPECT_EQ(stranger.flags, 1u);
}

// A failed create must report -1 for either orientation.
TEST_F(ScrollBarTest, CreationOnANonexistentPanelLeavesNothing)
{
    EXPECT_EQ(ScrollBar_Create(9999, 0, 0, 0, nullptr, nullptr), -1);
    EXPECT_EQ(ScrollBar_Create(0, 0, 0, 1, nullptr, nullptr), -1);
}

TEST_F(ScrollBarTest, CreatedBarsHaveTheirDefaults)
{
    struct Case {
        bool vertical;
        int width, height;
    };
    for (const Case &c : {Case{false, 120, 16}, Case{true, 16, 120}}) {
        SCOPED_TRACE(c.vertical);
        // The expectations below show 30 landing in ATTR_TOP and 40 in ATTR_LEFT.
        const int bar = ScrollBar_Create(panel, 30, 40, c.vertical, nullptr, nullptr);
        ASSERT_GT(bar, 0);
        // Pairs of attribute and expected default. Width and height swap with orientation: 120 x
        // 16 horizontal, 16 x 120 vertical.
        const int expected[][2] = {
            {ATTR_SCROLLBAR_VALUE, 0},       {ATTR_SCROLLBAR_PAGE_SIZE, 10},
            {ATTR_SCROLLBAR_MIN, 0},         {ATTR_SCROLLBAR_MAX, 100},
            {ATTR_SCROLLBAR_COLOR, 0xC0C0C0}, {ATTR_SCROLLBAR_WIDTH, c.width},
            {ATTR_SCROLLBAR_HEIGHT, c.height}, {ATTR_SCROLLBAR_VERTICAL, c.vertical ? 1 : 0},
            {ATTR_SCROLLBAR_PROPORTIONAL_THUMB, 1},
        };
        for (const auto &e : expected) {
            EXPECT_EQ(Attr(panel, bar, e[0]), e[1]) << "attribute " << e[0];
        }
        int top = 0, left = 0, style = 0;
        char label[256] = "";
        GetCtrlAttribute(panel, bar, ATTR_TOP, &top);
        GetCtrlAttribute(panel, bar, ATTR_LEFT, &left);
        GetCtrlAttribute(panel, bar, ATTR_CTRL_STYLE, &style);
        GetCtrlAttribute(panel, bar, ATTR_LABEL_TEXT, label);
        EXPECT_EQ(top, 30);
        EXPECT_EQ(left, 40);
        // A bar is a graph control labelled "scroll bar".
        EXPECT_EQ(style, CTRL_GRAPH);
        EXPECT_EQ(std::string(label), "scroll bar");
    }
}

// ----- turning graphs into bars and back -------------------------------------

int GraphOwnCallback(int, int, int event, void *data, int, int)
{
    // Only scroll-bar events from LINE_UP through END are counted, so other graph events leave the
    // count alone. `data` must point at an int.
    if (event >= SCROLLBAR_EVENT_LINE_UP && event <= SCROLLBAR_EVENT_END) {
        ++*static_cast<int *>(data);
    }
    return 0;
}

// Conversion picks the orientation and minimum sizes from the graph's shape. The bar's colour
// comes from the plot background.
TEST_F(ScrollBarTest, GraphsBecomeBarsOfTheirShape)
{
    struct Case {
        const char *name;
        int width, height;
        int vertical, barWidth, barHeight;
    };
    // A graph at least as tall as it is wide becomes vertical, as 10 x 10 shows. The length is
    // raised to at least 64 and the thickness to at least 16. For example, 50 x 20 is horizontal,
    // with its width raised to 64.
    const Case cases[] = {
        {"tall graph", 30, 200, 1, 30, 200},
        {"square graph is vertical, lengthened", 10, 10, 1, 16, 64},
        {"wide flat graph is raised to 16", 100, 10, 0, 100, 16},
        {"short wide graph is lengthened", 50, 20, 0, 64, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int graph = NewCtrl(panel, CTRL_GRAPH, "graph", 10, 10);
        SetCtrlAttribute(panel, graph, ATTR_WIDTH, c.width);
        SetCtrlAttribute(panel, graph, ATTR_HEIGHT, c.height);
        SetCtrlAttribute(panel, graph, ATTR_PLOT_BGCOLOR, 0x336699);
        ASSERT_EQ(ScrollBar_ConvertFromGraph(panel, graph, nullptr, nullptr), graph);
        EXPECT_EQ(Attr(panel, graph, ATTR_SCROLLBAR_VERTICAL), c.vertical);
        EXPECT_EQ(Attr(panel, graph, ATTR_SCROLLBAR_WIDTH), c.barWidth);
        EXPECT_EQ(Attr(panel, graph, ATTR_SCROLLBAR_HEIGHT), c.barHeight);
        EXPECT_EQ(Attr(panel, graph, ATTR_SCROLLBAR_COLOR), 0x336699);
        int w = 0;
        GetCtrlAttribute(panel, graph, ATTR_WIDTH, &w);
        // The graph control's own width follows the bar's adjusted width.
        EXPECT_EQ(w, c.barWidth);
        DiscardCtrl(panel, graph);
    }
}

TEST_F(ScrollBarTest, ConvertingTakesTheGraphsCallbackAndRevertingGivesTheColourBack)
{
    int ownEvents = 0;
    const int graph = NewCtrl(panel, CTRL_GRAPH, "graph", 10, 10);
    SetCtrlAttribute(panel, graph, ATTR_WIDTH, 150);
    SetCtrlAttribute(panel, graph, ATTR_HEIGHT, 16);
    InstallCtrlCallback(panel, graph, &GraphOwnCallback, &ownEvents);
    // With a null callback, conversion keeps the graph's installed callback and its data as the
    // bar's event receiver.
    ASSERT_EQ(ScrollBar_ConvertFromGraph(panel, graph, nullptr, nullptr), graph);
    // A click on the right button: LINE_DOWN, then END, to the graph's own callback.
    ClickAt(panel, graph, 140);
    EXPECT_EQ(ownEvents, 2);
    // One line step moved the value from 0 to 1.
    EXPECT_EQ(Value(graph), 1);
    // Converting again would lose the bar's hold on the graph.
    EXPECT_EQ(ScrollBar_ConvertFromGraph(panel, graph, nullptr, nullptr), -1);

    Set(graph, ATTR_SCROLLBAR_COLOR, 0x102030);
    // The pixel is taken while the control is still a bar, because PixelAlong reads bar attributes
    // that are refused after reverting.
    const Pixel arrow = PixelAlong(panel, graph, 140);
    ASSERT_EQ(ScrollBar_RevertToGraph(panel, graph), graph);
    int bg = 0;
    // Starting non-null makes the later check prove that the read returned nullptr.
    CtrlCallbackPtr callback = &GraphOwnCallback;
    GetCtrlAttribute(panel, graph, ATTR_PLOT_BGCOLOR, &bg);
    GetCtrlAttribute(panel, graph, ATTR_CALLBACK_FUNCTION_POINTER, &callback);
    // Reverting writes the bar's last colour into the plot background.
    EXPECT_EQ(bg, 0x102030);
    // After reverting, no callback is installed, not even the graph's original one.
    EXPECT_EQ(callback, nullptr);
    // Raw mouse events go straight to the engine, since ClickAt's cursor check needs bar
    // attributes. The count must stay at 2.
    enginetest::MouseDown(panel, graph, arrow.x, arrow.y);
    enginetest::MouseUp(panel, graph, arrow.x, arrow.y);
    EXPECT_EQ(ownEvents, 2);

    // and it can be a bar again, with a callback of the caller's
    Recorder rec;
    ASSERT_EQ(ScrollBar_ConvertFromGraph(panel, graph, &RecordingCallback, &rec), graph);
    // The new bar again takes its colour from the plot background that the revert set.
    EXPECT_EQ(Attr(panel, graph, ATTR_SCROLLBAR_COLOR), 0x102030);
    ClickAt(panel, graph, 140);
    // Value 1 after one line step shows the reconverted bar started again from 0.
    EXPECT_EQ(rec.events, (std::vector<Event>{{SCROLLBAR_EVENT_LINE_DOWN, 1},
                                              {SCROLLBAR_EVENT_END, 1}}));
}

// A non-graph control is refused with -2; an id naming no control is refused with -1.
TEST_F(ScrollBarTest, OnlyGraphsConvert)
{
    const int canvas = NewCtrl(panel, CTRL_CANVAS, "canvas", 10, 10);
    const int button = NewCtrl(panel, CTRL_COMMAND_BUTTON, "button", 100, 10);
    EXPECT_EQ(ScrollBar_ConvertFromGraph(panel, canvas, nullptr, nullptr), -2);
    EXPECT_EQ(ScrollBar_ConvertFromGraph(panel, button, nullptr, nullptr), -2);
    EXPECT_EQ(ScrollBar_ConvertFromGraph(panel, 9999, nullptr, nullptr), -1);
    int v = 0;
    // A refused conversion must not leave the canvas answering as a bar.
    EXPECT_EQ(ScrollBar_GetAttribute(panel, canvas, ATTR_SCROLLBAR_VALUE, &v), -1);
}

}  // namespace
}  // namespace sbtest
