// The Histogram dialog on image windows: opened through Processing >
// Histogram with the range of the window's mode, the curves it plots, the
// range typed in, Normalise, Estimate Scale, and no image window at all.
#include "imagewin_fixture.h"

#include "Kalmio.h"
#include "Kalmio_ui.h"
#include "WorkSpace.h"
#include "newHistUtils.h"
#include "internal/bitmaps.h"
#include "toolbox.h"

#include <cmath>
#include <vector>

namespace {

using Value = std::function<double(int x, int y, int plane)>;

class HistogramDialogTest : public ImageWindowTest {
protected:
    void SetUp() override
    {
        ImageWindowTest::SetUp();
        Start();
    }
    void TearDown() override
    {
        RemovePopup(1);
        ImageWindowTest::TearDown();
    }

    // An image window on a data set of these sizes (x first) and element
    // type, with the letters x y z ... as its labels; the current window.
    ImageSpace *OpenData(std::vector<int> sizes, int type, const Value &value)
    {
        int dims[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        long long planes = 1;
        for (size_t k = 0; k < sizes.size(); ++k) {
            dims[k] = sizes[k];
            if (k >= 2) planes *= sizes[k];
        }
        MdData data{};
        EXPECT_EQ(SetupNewMdData(type, int(sizes.size()), dims, &data), 0);
        long long i = 0;
        for (long long p = 0; p < planes; ++p) {
            for (int y = 0; y < dims[1]; ++y) {
                for (int x = 0; x < dims[0]; ++x, ++i) {
                    WithElementType(type, [&](auto t) {
                        using T = typename decltype(t)::type;
                        static_cast<T *>(data.data)[i] = static_cast<T>(value(x, y, int(p)));
                    });
                }
            }
        }
        const char *labels[] = {"x", "y", "x y z", "x y z t"};
        HistoryLine *lines = nullptr;
        int n = 0;
        EXPECT_EQ(StoreHistory(nullptr, 0, &lines, &n, 0), 0);
        EXPECT_EQ(addHistoryLine(&lines, &n, "Labels", labels[sizes.size() - 1]), 0);
        ImageSpace *made = CreateNewMultiDimensionalImageSpace(1, &data, n, lines, "h.ics");
        std::free(lines);
        EXPECT_NE(made, nullptr);
        if (!made) return nullptr;
        EXPECT_GT(AddNewImageSpaceToCurrentWorkSpace(made), 0);
        ImageSpace *is = GetCurrentImageSpace();
        SetupImageSpaceCanvas(is, 0);
        DisplayCurrentImage(is, 1);
        enginetest::Focus(is->panel);
        return is;
    }

    static float Val(int control)
    {
        float v = -12345.0f;
        GetCtrlVal(histogramPanel, control, &v);
        return v;
    }

    static bool Shown(int panel)
    {
        int visible = 0;
        GetPanelAttribute(panel, ATTR_VISIBLE, &visible);
        return visible == 1;
    }

    // Graph pixels in axis units: labels hidden, x from 0 with
    // unitsPerPixel units per pixel, y from 0 one count per pixel.
    static uint32_t GraphAt(double x, double y, double unitsPerPixel)
    {
        const int g = HISTOGRAM_GRAPH;
        for (int a : {ATTR_LABEL_VISIBLE, ATTR_XLABEL_VISIBLE, ATTR_YLABEL_VISIBLE}) {
            SetCtrlAttribute(histogramPanel, g, a, 0);
        }
        int w = 0, h = 0;
        GetCtrlAttribute(histogramPanel, g, ATTR_WIDTH, &w);
        GetCtrlAttribute(histogramPanel, g, ATTR_HEIGHT, &h);
        SetAxisRange(histogramPanel, g, VAL_MANUAL, 0, (w - 3) * unitsPerPixel, VAL_MANUAL, 0, h - 3);
        int bitmap = 0;
        EXPECT_EQ(GetCtrlDisplayBitmap(histogramPanel, g, 0, &bitmap), 0);
        const engine::BitmapData *b = engine::FindBitmap(bitmap);
        const uint32_t colour =
            b ? b->Pixel(1 + int(std::lround(x / unitsPerPixel)), 1 + (h - 3) - int(y)) : 0xDEADu;
        DiscardBitmap(bitmap);
        return colour;
    }

    // A curve of this colour passes through each (bin edge, count) and not
    // well above or below it.
    static void ExpectCurve(uint32_t colour, const std::vector<double> &xs,
                            const std::vector<int> &counts, double unitsPerPixel = 1)
    {
        for (size_t i = 0; i < xs.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(GraphAt(xs[i], counts[i], unitsPerPixel), colour);
            EXPECT_NE(GraphAt(xs[i], counts[i] + 8, unitsPerPixel), colour);
            if (counts[i] >= 8) {
                EXPECT_NE(GraphAt(xs[i], counts[i] - 8, unitsPerPixel), colour);
            }
        }
    }
};

// 16 x 16 floats: 10 at 50, 200 at 150, 40 at 250, 3 at 350 and 3 at 400.
double FourBins(int x, int y, int)
{
    const int i = y * 16 + x;
    return i < 10 ? 50 : i < 210 ? 150 : i < 250 ? 250 : i < 253 ? 350 : 400;
}

TEST_F(HistogramDialogTest, OpensOnTheWindowAndAppliesTheRangeTypedIn)
{
    ImageSpace *is = OpenData({16, 16}, VAL_FLOAT, FourBins);
    ASSERT_NE(is, nullptr);
    is->minVal = 0.0f;
    is->maxVal = 400.0f;
    SetCtrlVal(histogramPanel, HISTOGRAM_BINS, 4);
    ASSERT_EQ(enginetest::ChooseMenuItem(Bar(currentWorkSpace), MAINMENU_PROCESSING_HISTOGRAM), 0);
    EXPECT_TRUE(Shown(histogramPanel));
    EXPECT_EQ(Val(HISTOGRAM_MIN), 0.0f);
    EXPECT_EQ(Val(HISTOGRAM_MAX), 400.0f);
    EXPECT_EQ(is->minVal, 0.0f);
    EXPECT_EQ(is->maxVal, 400.0f);
    // One red curve: the value at max is counted in the last bin.
    ExpectCurve(0xFF0000, {0, 100, 200, 300}, {10, 200, 40, 6});

    ASSERT_EQ(enginetest::SetValueAsUser(histogramPanel, HISTOGRAM_MAX, 800), 0);
    EXPECT_EQ(is->minVal, 0.0f);
    EXPECT_EQ(is->maxVal, 800.0f);
    ExpectCurve(0xFF0000, {0, 200, 400, 600}, {210, 43, 3, 0}, 2);
    ExpectCanvasShowsItsPlane(is);

    ASSERT_EQ(enginetest::SetValueAsUser(histogramPanel, HISTOGRAM_BINS, 2), 0);
    ExpectCurve(0xFF0000, {0, 400}, {253, 3}, 2);

    ASSERT_EQ(enginetest::Commit(histogramPanel, HISTOGRAM_CANCEL), 0);
    EXPECT_FALSE(Shown(histogramPanel));
    EXPECT_EQ(is->maxVal, 800.0f);
    // The next opening takes the range from the window again and keeps the bins.
    is->maxVal = 400.0f;
    ASSERT_EQ(enginetest::ChooseMenuItem(Bar(currentWorkSpace), MAINMENU_PROCESSING_HISTOGRAM), 0);
    EXPECT_EQ(Val(HISTOGRAM_MAX), 400.0f);
    ExpectCurve(0xFF0000, {0, 200}, {210, 46});
}

// Colour mode: one curve per colour plane, red, green and blue.
TEST_F(HistogramDialogTest, ColourModePlotsThreeCurves)
{
    ImageSpace *is = OpenData({16, 16, 3}, VAL_UNSIGNED_CHAR,
                              [](int, int, int p) { return 10 + 100 * p; });
    ASSERT_NE(is, nullptr);
    ASSERT_EQ(enginetest::Commit(is->panel, HYB_PANEL_DIM3_COLOUR_CHECKBOX), 0);
    ASSERT_EQ(is->colourOn, 1);
    is->minVal = 0.0f;
    is->maxVal = 400.0f;
    SetCtrlVal(histogramPanel, HISTOGRAM_BINS, 4);
    ASSERT_EQ(enginetest::ChooseMenuItem(Bar(currentWorkSpace), MAINMENU_PROCESSING_HISTOGRAM), 0);
    EXPECT_EQ(GraphAt(0, 256, 1), 0xFF0000u);
    EXPECT_EQ(GraphAt(100, 256, 1), 0x00FF00u);
    EXPECT_EQ(GraphAt(200, 256, 1), 0x0000FFu);
    EXPECT_NE(GraphAt(300, 256, 1), 0x0000FFu);
}

// The summed display has a range pair of its own: the dialog shows and
// sets that pair and leaves the plane's alone.
TEST_F(HistogramDialogTest, IntensityModeUsesItsOwnRange)
{
    // Two planes of 16 x 16: the sums are 100 (first 128 pixels) and 300.
    ImageSpace *is = OpenData({16, 16, 2}, VAL_UNSIGNED_SHORT_INTEGER,
                              [](int, int y, int p) { return y < 8 ? 50 : 100 + 100 * p; });
    ASSERT_NE(is, nullptr);
    ASSERT_EQ(enginetest::SetValueAsUser(is->panel, HYB_PANEL_DIM3_INTENSITY_CHKBOX, 1), 0);
    ASSERT_EQ(is->intensityOn, 1);
    is->minVal = 7.0f;
    is->maxVal = 9.0f;
    is->minIntensity = 0.0f;
    is->maxIntensity = 400.0f;
    SetCtrlVal(histogramPanel, HISTOGRAM_BINS, 4);
    ASSERT_EQ(enginetest::ChooseMenuItem(Bar(currentWorkSpace), MAINMENU_PROCESSING_HISTOGRAM), 0);
    EXPECT_EQ(Val(HISTOGRAM_MIN), 0.0f);
    EXPECT_EQ(Val(HISTOGRAM_MAX), 400.0f);
    ExpectCurve(0xFF0000, {0, 100, 200, 300}, {0, 128, 0, 128});

    ASSERT_EQ(enginetest::SetValueAsUser(histogramPanel, HISTOGRAM_MIN, 50), 0);
    EXPECT_EQ(is->minIntensity, 50.0f);
    ASSERT_EQ(enginetest::Commit(histogramPanel, HISTOGRAM_NORMALISE), 0);
    EXPECT_EQ(is->minIntensity, 100.0f);
    EXPECT_EQ(is->maxIntensity, 300.0f);
    ASSERT_EQ(enginetest::Commit(histogramPanel, HISTOGRAM_ESTSCALE), 0);
    // 128 pixels at 100 in bin 0 (never looked at) and 128 at 300 in the
    // last bin: an estimate of no width, so the whole range.
    EXPECT_EQ(is->minIntensity, 100.0f);
    EXPECT_EQ(is->maxIntensity, 300.0f);
    EXPECT_EQ(is->minVal, 7.0f);
    EXPECT_EQ(is->maxVal, 9.0f);
}

TEST_F(HistogramDialogTest, NormaliseTakesThePlanesRange)
{
    const struct {
        const char *name;
        int type;
        std::vector<int> sizes;
        Value value;
        bool colour;
        float min, max;
    } cases[] = {
        {"bytes are always 0 .. 255", VAL_UNSIGNED_CHAR, {8, 8}, [](int x, int, int) { return 20 + x; },
         false, 0.0f, 255.0f},
        {"floats anywhere in the plane", VAL_FLOAT, {8, 8},
         [](int x, int y, int) { return x == 5 && y == 6 ? 2.5 : x == 1 && y == 7 ? 7.25 : 4.0; },
         false, 2.5f, 7.25f},
        {"the current plane only", VAL_SHORT_INTEGER, {4, 4, 3},
         [](int x, int, int p) { return p == 1 ? -3 * x : 1000 * p; }, false, -9.0f, 0.0f},
        {"colour mode: the red plane", VAL_INTEGER, {4, 4, 3},
         [](int x, int, int p) { return (p + 1) * 100 + x; }, true, 100.0f, 103.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImageSpace *is = OpenData(c.sizes, c.type, c.value);
        ASSERT_NE(is, nullptr);
        if (c.sizes.size() > 2 && !c.colour) Set3DIndexVal(is, 1);
        if (c.colour) {
            ASSERT_EQ(enginetest::Commit(is->panel, HYB_PANEL_DIM3_COLOUR_CHECKBOX), 0);
        }
        ASSERT_EQ(enginetest::ChooseMenuItem(Bar(currentWorkSpace), MAINMENU_PROCESSING_HISTOGRAM), 0);
        ASSERT_EQ(enginetest::Commit(histogramPanel, HISTOGRAM_NORMALISE), 0);
        EXPECT_EQ(Val(HISTOGRAM_MIN), c.min);
        EXPECT_EQ(Val(HISTOGRAM_MAX), c.max);
        EXPECT_EQ(is->minVal, c.min);
        EXPECT_EQ(is->maxVal, c.max);
        if (!c.colour) ExpectCanvasShowsItsPlane(is);
        ASSERT_EQ(enginetest::Commit(histogramPanel, HISTOGRAM_CANCEL), 0);
    }
}

// value(i) of the estimate's 1000 bins over min .. max.
float BinValue(float min, float max, int i)
{
    return static_cast<float>(min + (static_cast<double>(max) - min) * i / 999);
}

TEST_F(HistogramDialogTest, EstimateScaleCutsTheSparseEnds)
{
    // 100 x 100 pixels: 1 at 100, the rest 100 + (i % 101), and 10 single
    // outliers at 1000, 2000, ..., 10000. Threshold 1: a bin needs 2 pixels.
    auto dense = [](int x, int y, int) {
        const int i = y * 100 + x;
        return i < 10 ? 1000.0 * (i + 1) : 100.0 + i % 101;
    };
    const struct {
        const char *name;
        int type;
        Value value;
        float low, high;
    } cases[] = {
        // Bin i covers 9.9 units and stands for 100 + 9.9 i: 100 .. 109 fall
        // in bin 0, 199 .. 200 in bin 10.
        {"dense middle, single outliers", VAL_FLOAT, dense, 109.90991f, 199.09910f},
        {"all in bin 0 but singles", VAL_FLOAT,
         [](int x, int y, int) { return y == 0 && x < 5 ? 100.0 * (x + 1) : 0.0; }, 0.0f, 500.0f},
        {"estimate at or below 0", VAL_SHORT_INTEGER,
         [](int x, int, int) { return x - 50; }, -50.0f, 49.0f},
        {"constant plane", VAL_FLOAT, [](int, int, int) { return 3.5; }, 3.5f, 3.5f},
        {"one bin above the threshold", VAL_FLOAT,
         [](int x, int y, int) { return y > 0 ? 500.0 : x == 0 ? 100.0 : x == 1 ? 1000.0 : 500.0; },
         100.0f, 1000.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImageSpace *is = OpenData({100, 100}, c.type, c.value);
        ASSERT_NE(is, nullptr);
        ASSERT_EQ(enginetest::ChooseMenuItem(Bar(currentWorkSpace), MAINMENU_PROCESSING_HISTOGRAM), 0);
        ASSERT_EQ(enginetest::Commit(histogramPanel, HISTOGRAM_ESTSCALE), 0);
        EXPECT_EQ(is->minVal, c.low);
        EXPECT_EQ(is->maxVal, c.high);
        EXPECT_EQ(Val(HISTOGRAM_MIN), c.low);
        EXPECT_EQ(Val(HISTOGRAM_MAX), c.high);
        ExpectCanvasShowsItsPlane(is);
        ASSERT_EQ(enginetest::Commit(histogramPanel, HISTOGRAM_CANCEL), 0);
    }
}

// In colour mode the estimate is made on the plane drawn red.
TEST_F(HistogramDialogTest, EstimateScaleInColourModeUsesTheRedPlane)
{
    // Plane 1 as the dense plane of the test above; the others constant.
    ImageSpace *is = OpenData({100, 100, 3}, VAL_FLOAT, [](int x, int y, int p) {
        const int i = y * 100 + x;
        return p != 1 ? 5.0 * (p + 1) : i < 10 ? 1000.0 * (i + 1) : 100.0 + i % 101;
    });
    ASSERT_NE(is, nullptr);
    ASSERT_EQ(enginetest::Commit(is->panel, HYB_PANEL_DIM3_COLOUR_CHECKBOX), 0);
    is = GetCurrentImageSpace();
    ASSERT_EQ(is->colourOn, 1);
    is->redPlane = 1;
    is->greenPlane = 0;
    is->bluePlane = 2;
    ASSERT_EQ(enginetest::ChooseMenuItem(Bar(currentWorkSpace), MAINMENU_PROCESSING_HISTOGRAM), 0);
    ASSERT_EQ(enginetest::Commit(histogramPanel, HISTOGRAM_ESTSCALE), 0);
    EXPECT_EQ(is->minVal, 109.90991f);
    EXPECT_EQ(is->maxVal, 199.09910f);
    EXPECT_EQ(Val(HISTOGRAM_MIN), 109.90991f);
    EXPECT_EQ(Val(HISTOGRAM_MAX), 199.09910f);
}

// The count a bin must exceed is the pixel count x 0.0001 rounded to the
// nearest integer, halves away from zero: 0.5 gives 1 and 1.5 gives 2.
TEST_F(HistogramDialogTest, EstimateThresholdIsRounded)
{
    const struct {
        int width;     // x 100 pixels
        int atTop;     // pixels at 1000
        bool counted;  // whether the top bin passes
    } cases[] = {
        {50, 1, false}, {50, 2, true}, {150, 2, false}, {150, 3, true}, {140, 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x 100, " << c.atTop << " at the top");
        // One pixel at 0, the top ones at 1000, the rest at 400 and 600.
        ImageSpace *is = OpenData({c.width, 100}, VAL_FLOAT, [&](int x, int y, int) {
            const int i = y * c.width + x;
            return i == 0 ? 0.0 : i <= c.atTop ? 1000.0 : i % 2 ? 400.0 : 600.0;
        });
        ASSERT_NE(is, nullptr);
        ASSERT_EQ(enginetest::ChooseMenuItem(Bar(currentWorkSpace), MAINMENU_PROCESSING_HISTOGRAM), 0);
        ASSERT_EQ(enginetest::Commit(histogramPanel, HISTOGRAM_ESTSCALE), 0);
        EXPECT_EQ(is->minVal, BinValue(0, 1000, 400));
        EXPECT_EQ(is->maxVal, c.counted ? 1000.0f : BinValue(0, 1000, 600));
        ASSERT_EQ(enginetest::Commit(histogramPanel, HISTOGRAM_CANCEL), 0);
    }
}

// Min equal to Max: no bins to count, no curve; the image is drawn with the
// range as a threshold.
TEST_F(HistogramDialogTest, RangeOfNoWidth)
{
    ImageSpace *is = OpenData({16, 16}, VAL_FLOAT, FourBins);
    ASSERT_NE(is, nullptr);
    SetCtrlVal(histogramPanel, HISTOGRAM_BINS, 4);
    ASSERT_EQ(enginetest::ChooseMenuItem(Bar(currentWorkSpace), MAINMENU_PROCESSING_HISTOGRAM), 0);
    ASSERT_EQ(enginetest::SetValueAsUser(histogramPanel, HISTOGRAM_MIN, 150), 0);
    ASSERT_EQ(enginetest::SetValueAsUser(histogramPanel, HISTOGRAM_MAX, 150), 0);
    EXPECT_EQ(is->minVal, 150.0f);
    EXPECT_EQ(is->maxVal, 150.0f);
    int bitmap = 0;
    ASSERT_EQ(GetCtrlDisplayBitmap(histogramPanel, HISTOGRAM_GRAPH, 0, &bitmap), 0);
    const engine::BitmapData *b = engine::FindBitmap(bitmap);
    ASSERT_NE(b, nullptr);
    int width = 0, height = 0;
    GetCtrlAttribute(histogramPanel, HISTOGRAM_GRAPH, ATTR_WIDTH, &width);
    GetCtrlAttribute(histogramPanel, HISTOGRAM_GRAPH, ATTR_HEIGHT, &height);
    int red = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) red += b->Pixel(x, y) == 0xFF0000u;
    }
    EXPECT_EQ(red, 0);
    DiscardBitmap(bitmap);
    ExpectCanvasShowsItsPlane(is);
}

TEST_F(HistogramDialogTest, NoImageWindow)
{
    ASSERT_EQ(GetCurrentImageSpace(), nullptr);
    enginetest::ChooseMenuItem(Bar(currentWorkSpace), MAINMENU_PROCESSING_HISTOGRAM);
    EXPECT_FALSE(Shown(histogramPanel));
    cbDoHistogram(Bar(currentWorkSpace), MAINMENU_PROCESSING_HISTOGRAM, nullptr, 0);
    EXPECT_FALSE(Shown(histogramPanel));
    EXPECT_EQ(cbNormaliseHistogram(histogramPanel, HISTOGRAM_NORMALISE, EVENT_COMMIT, nullptr, 0, 0), -1);
    EXPECT_EQ(cbEstimateScale(histogramPanel, HISTOGRAM_ESTSCALE, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_EQ(cbHistogram(histogramPanel, HISTOGRAM_BINS, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_FALSE(Shown(histogramPanel));
}

}  // namespace
