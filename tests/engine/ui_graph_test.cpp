// Graphs: axis units, the cursor that follows the mouse, plots clipped to
// the axes and drawn in order.
#include "ui_support.h"

#include "internal/bitmaps.h"

namespace {

// A graph laid out as a scroll bar lays it out: 120 x 16, labels hidden,
// x from 0 to width - 3 and y from 1 to height - 2, one unit per pixel.
class Graph : public UiTest {
protected:
    // Hides every label and the border so the plot area starts one pixel in. A width of 120 less a
    // one-pixel edge on each side leaves 118 columns for x 0..117, and a height of 16 leaves 14
    // rows for y 1..14. Every test relies on this one-unit-per-pixel layout.
    void SetUp() override
    {
        UiTest::SetUp();
        panel = LoadPanel(0, "ui_test.uir", KINDS);
        DisplayPanel(panel);
        graph = NewCtrl(panel, CTRL_GRAPH, "scroll bar", 0, 0);
        ASSERT_GT(graph, 0);
        for (int attribute : {ATTR_LABEL_VISIBLE, ATTR_XLABEL_VISIBLE, ATTR_YLABEL_VISIBLE, ATTR_BORDER_VISIBLE}) {
            ASSERT_EQ(SetCtrlAttribute(panel, graph, attribute, 0), 0);
        }
        // A plot background of 0 and a gray graph background let the pixel checks tell the plot
        // area from the edge around it.
        SetCtrlAttribute(panel, graph, ATTR_PLOT_BGCOLOR, 0);
        SetCtrlAttribute(panel, graph, ATTR_GRAPH_BGCOLOR, VAL_GRAY);
        // A transparent cursor keeps the cursor's own drawing out of the pixels the plot tests
        // read.
        SetCursorAttribute(panel, graph, 1, ATTR_CURSOR_COLOR, VAL_TRANSPARENT);
        SetCtrlAttribute(panel, graph, ATTR_WIDTH, 120);
        SetCtrlAttribute(panel, graph, ATTR_HEIGHT, 16);
        // Both ranges are manual, so the engine does not rescale them. Pixel column c maps to x =
        // c - 1, and pixel row r maps to y = 15 - r.
        ASSERT_EQ(SetAxisRange(panel, graph, VAL_MANUAL, 0, 117, VAL_MANUAL, 1, 14), 0);
        InstallCtrlCallback(panel, graph, OnControl, nullptr);
        // Clears what setup logged, so each test sees only the callbacks its own actions cause.
        Log().clear();
    }
    // Returns the events the graph's callback logged, in order. Focus events are dropped so the
    // compared sequences do not depend on focus changes.
    std::vector<int> Events()
    {
        std::vector<int> out;
        for (const auto &r : Only("control")) {
            if (r.id == graph && r.event != EVENT_GOT_FOCUS) out.push_back(r.event);
        }
        return out;
    }
    // Reads cursor 1. The -1 defaults show through only if the call fails, and the EXPECT reports
    // that failure too.
    std::pair<double, double> Cursor()
    {
        double x = -1, y = -1;
        EXPECT_EQ(GetGraphCursor(panel, graph, 1, &x, &y), 0);
        return {x, y};
    }
    // The graph's picture, pixel (x, y).
    uint32_t Shown(int x, int y)
    {
        // Reads the bitmap the graph currently displays. When no bitmap is found, a fixed value is
        // returned instead of dereferencing null.
        int bitmap = 0;
        EXPECT_EQ(GetCtrlDisplayBitmap(panel, graph, 0, &bitmap), 0);
        const engine::BitmapData *b = engine::FindBitmap(bitmap);
        return b ? b->Pixel(x, y) : 0xDEADu;
    }
    int panel = 0, graph = 0;
};

// The plot area is 1, 1, 118, 14: a one-pixel edge is left on each side once the labels and border
// are hidden.
TEST_F(Graph, PlotAreaGivesOneAxisUnitPerPixel)
{
    int left = 0, top = 0, width = 0, height = 0;
    GetCtrlAttribute(panel, graph, ATTR_PLOT_AREA_LEFT, &left);
    GetCtrlAttribute(panel, graph, ATTR_PLOT_AREA_TOP, &top);
    GetCtrlAttribute(panel, graph, ATTR_PLOT_AREA_WIDTH, &width);
    GetCtrlAttribute(panel, graph, ATTR_PLOT_AREA_HEIGHT, &height);
    EXPECT_EQ(std::vector<int>({left, top, width, height}), std::vector<int>({1, 1, 118, 14}));
}

TEST_F(Graph, CursorJumpsToThePressFollowsTheDragAndTheReleaseCommits)
{
    // Pixel (11, 5) maps to x = 11 - 1 = 10 and y = 15 - 5 = 10, so the press alone moves the
    // cursor there.
    ASSERT_EQ(enginetest::MouseDown(panel, graph, 11, 5), 0);
    EXPECT_EQ(Cursor(), std::make_pair(10.0, 10.0));
    enginetest::MouseMove(panel, graph, 21, 5);
    EXPECT_EQ(Cursor(), std::make_pair(20.0, 10.0));
    enginetest::MouseMove(panel, graph, 21, 5);  // no movement, no event
    enginetest::MouseMove(panel, graph, 500, -40);  // held outside: the cursor stays on the axes
    // 500 and -40 lie beyond both ends, so x clamps to its maximum of 117 and y to its maximum of
    // 14.
    EXPECT_EQ(Cursor(), std::make_pair(117.0, 14.0));
    enginetest::MouseUp(panel, graph, 500, -40);
    // The click comes first, then one value change each for the press, the first move and the
    // clamped move. The repeated move adds none, and the release commits.
    EXPECT_EQ(Events(), std::vector<int>({EVENT_LEFT_CLICK, EVENT_VAL_CHANGED, EVENT_VAL_CHANGED,
                                          EVENT_VAL_CHANGED, EVENT_COMMIT}));
    // A press outside the plot area moves nothing.
    Log().clear();
    // Column 0 is edge, not plot area, so the press there and the drag after it leave the cursor
    // at (1, 1) and send only the click.
    SetGraphCursor(panel, graph, 1, 1.0, 1.0);
    enginetest::MouseDown(panel, graph, 0, 5);
    enginetest::MouseMove(panel, graph, 30, 5);
    enginetest::MouseUp(panel, graph, 30, 5);
    EXPECT_EQ(Events(), std::vector<int>({EVENT_LEFT_CLICK}));
    EXPECT_EQ(Cursor(), std::make_pair(1.0, 1.0));
}

TEST_F(Graph, CursorSetFromCodeStaysOnTheAxes)
{
    // Values set from code need not fall on whole pixels: 50.5 reads back unchanged.
    ASSERT_EQ(SetGraphCursor(panel, graph, 1, 50.5, 3.0), 0);
    EXPECT_EQ(Cursor(), std::make_pair(50.5, 3.0));
    // Out-of-range values clamp the same way mouse positions do: -10 becomes the x minimum of 0,
    // and 100 becomes the y maximum of 14.
    SetGraphCursor(panel, graph, 1, -10, 100);
    EXPECT_EQ(Cursor(), std::make_pair(0.0, 14.0));
    // Cursor number 5 is rejected with UIE_InvalidValue, and a control that is not a graph is
    // rejected with UIE_InvalidControl.
    EXPECT_EQ(SetGraphCursor(panel, graph, 5, 1, 1), UIE_InvalidValue);
    EXPECT_EQ(SetGraphCursor(panel, KINDS_CANVAS, 1, 1, 1), UIE_InvalidControl);
    // Setting the cursor from code sends no value-changed or commit event.
    EXPECT_TRUE(Events().empty());
}

TEST_F(Graph, PlotsAreClippedToTheAxesAndLaterOnesLieOver)
{
    // Row of y = 5 is pixel row 1 + (14 - 5).
    ASSERT_GT(PlotRectangle(panel, graph, 0, 0, 120, 16, VAL_RED, VAL_RED), 0);
    // A line that runs far past both x limits is clipped, so it fills row 10 exactly from column 1
    // to column 118.
    ASSERT_GT(PlotLine(panel, graph, -1000, 5, 1e9, 5, VAL_WHITE), 0);
    // x 40..50 and y 2..12 land on columns 41..51 and rows 3..13. Row 10 crosses the rectangle's
    // interior, and column 41 is its left frame.
    ASSERT_GT(PlotRectangle(panel, graph, 40, 2, 50, 12, VAL_BLACK, VAL_BLUE), 0);
    RefreshGraph(panel, graph);
    EXPECT_EQ(Shown(0, 10), static_cast<uint32_t>(VAL_GRAY)) << "the edge is not plot area";
    EXPECT_EQ(Shown(119, 10), static_cast<uint32_t>(VAL_GRAY));
    EXPECT_EQ(Shown(1, 10), static_cast<uint32_t>(VAL_WHITE));
    EXPECT_EQ(Shown(118, 10), static_cast<uint32_t>(VAL_WHITE));
    // The plot-area corners, x 0 y 14 and x 117 y 1, show the red rectangle clipped to the axes.
    EXPECT_EQ(Shown(1, 1), static_cast<uint32_t>(VAL_RED));
    EXPECT_EQ(Shown(118, 14), static_cast<uint32_t>(VAL_RED));
    EXPECT_EQ(Shown(0, 0), static_cast<uint32_t>(VAL_GRAY));
    EXPECT_EQ(Shown(46, 10), static_cast<uint32_t>(VAL_BLUE)) << "a later rectangle covers the line";
    EXPECT_EQ(Shown(41, 10), static_cast<uint32_t>(VAL_BLACK)) << "its frame";
    // With every plot deleted and immediate draw, the plot background of 0 shows again.
    ASSERT_EQ(DeleteGraphPlot(panel, graph, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW), 0);
    EXPECT_EQ(Shown(46, 10), 0u);
}

TEST_F(Graph, XyPlotsTakeTypedArrays)
{
    // Both points sit at y 14, which is pixel row 1, and span x 0 to 117. The green line therefore
    // covers row 1 from column 1 to column 118, and it shows without a RefreshGraph call.
    float xs[] = {0.0f, 117.0f};
    int ys[] = {14, 14};
    int plot = PlotXY(panel, graph, xs, ys, 2, VAL_FLOAT, VAL_INTEGER, VAL_THIN_LINE, VAL_NO_POINT, VAL_SOLID, 1,
                      VAL_GREEN);
    ASSERT_GT(plot, 0);
    EXPECT_EQ(Shown(1, 1), static_cast<uint32_t>(VAL_GREEN));
    EXPECT_EQ(Shown(118, 1), static_cast<uint32_t>(VAL_GREEN));
    // An unknown x data type gives UIE_InvalidValue, and a point count of zero gives
    // UIE_InvalidArgument.
    EXPECT_EQ(PlotXY(panel, graph, xs, ys, 2, 77, VAL_INTEGER, VAL_THIN_LINE, 0, 0, 1, 0), UIE_InvalidValue);
    EXPECT_EQ(PlotXY(panel, graph, xs, ys, 0, VAL_FLOAT, VAL_INTEGER, VAL_THIN_LINE, 0, 0, 1, 0),
              UIE_InvalidArgument);
    ASSERT_EQ(DeleteGraphPlot(panel, graph, plot, VAL_IMMEDIATE_DRAW), 0);
    // A deleted plot handle no longer refers to a plot, so deleting it a second time fails.
    EXPECT_EQ(DeleteGraphPlot(panel, graph, plot, VAL_IMMEDIATE_DRAW), UIE_InvalidValue);
    EXPECT_EQ(Shown(1, 1), 0u);
}

TEST_F(Graph, AxisRangesAreCheckedAndCanBeLeftAlone)
{
    // A range whose minimum equals its maximum is rejected.
    EXPECT_EQ(SetAxisRange(panel, graph, VAL_MANUAL, 5, 5, VAL_NO_CHANGE, 0, 0), UIE_InvalidValue);
    // VAL_NO_CHANGE leaves x alone, so the 0, 0 passed for it is not read as a range.
    ASSERT_EQ(SetAxisRange(panel, graph, VAL_NO_CHANGE, 0, 0, VAL_MANUAL, 1, 28), 0);
    // x kept (0 .. 117), y now 1 .. 28: pixel row 1 is y 28.
    enginetest::MouseDown(panel, graph, 1, 1);
    // Pixel (1, 1) is the top-left corner of the plot area, so it maps to the x minimum and the
    // new y maximum.
    EXPECT_EQ(Cursor(), std::make_pair(0.0, 28.0));
    enginetest::MouseUp(panel, graph, 1, 1);
}

}  // namespace
