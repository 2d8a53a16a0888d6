// The Colour menu on an open image window: tables applied and drawn, the
// display range of the window's mode moved by contrast and brightness,
// Reset bringing back the grey table and the first range, and the keys
// that reach these commands from the image window.
#include "imagewin_fixture.h"

#include "utilsTemplate.h"

#include <array>
#include <cfloat>

namespace {

// Columns 0..3 hold 100, 150, 200 and 1000 in every plane but the last
// column, which holds 1000 + 500 * plane.
int Columns(int x, int, int plane)
{
    static const int values[4] = {100, 150, 200, 1000};
    return x < 3 ? values[x] : 1000 + 500 * plane;
}

std::vector<int> Table(const ImageSpace *is)
{
    return std::vector<int>(is->colourTable, is->colourTable + is->colourTableSize);
}

std::vector<int> Grey()
{
    std::vector<int> t(256);
    for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = i * 0x010101;
    return t;
}

class ColourMenuTest : public ImageWindowTest {
protected:
    // The canvas pixel at the middle of image pixel (x, y).
    static int CanvasAt(const ImageSpace *is, int x, int y)
    {
        const int cW = Ctrl(is->panel, HYB_PANEL_CANVAS, ATTR_WIDTH);
        const int cH = Ctrl(is->panel, HYB_PANEL_CANVAS, ATTR_HEIGHT);
        const Rect f = is->fov;
        int colour = -1;
        CanvasGetPixel(is->panel, HYB_PANEL_CANVAS, (2 * (x - f.left) + 1) * cW / (2 * f.width),
                       (2 * (y - f.top) + 1) * cH / (2 * f.height), &colour);
        return colour;
    }

    // Each column of the first row shows its value's byte through the
    // window's table and normal range.
    static void ExpectDrawnThroughTable(const ImageSpace *is, int plane = 0)
    {
        for (int x = 0; x < 4; ++x) {
            const int byte = Byte(static_cast<float>(Columns(x, 0, plane)), is->minVal, is->maxVal);
            EXPECT_EQ(CanvasAt(is, x, 0), is->colourTable[byte])
                << "column " << x << " byte " << byte;
        }
    }

    ImageSpace *OpenColumns(std::vector<size_t> dims = {4, 2})
    {
        Start();
        ImageSpace *is = Open(WriteU16("columns.ics", dims, Columns));
        if (is) enginetest::Focus(is->panel);
        return is;
    }
};

}  // namespace

// Each table item rewrites the window's table and redraws through it; the
// range stays as it was; an item of no table only redraws.
TEST_F(ColourMenuTest, ApplyTables)
{
    ImageSpace *is = OpenColumns();
    ASSERT_NE(is, nullptr);
    ASSERT_EQ(is->minVal, 100.0f);
    ASSERT_EQ(is->maxVal, 1000.0f);
    struct Case {
        int item, index, colour;
    } cases[] = {
        {MAINMENU_COLOUR_APPLY_REDCT, 200, 200 << 16},
        {MAINMENU_COLOUR_APPLY_GREENCT, 200, 200 << 8},
        {MAINMENU_COLOUR_APPLY_BLUECT, 200, 200},
        {MAINMENU_COLOUR_APPLY_GRAYCT, 200, 200 * 0x010101},
        {MAINMENU_COLOUR_APPLY_RAINBOW, 85, 0x00FFFF},
        {MAINMENU_COLOUR_APPLY_REVRAINBOW, 1, 0xFF0300},
        {MAINMENU_COLOUR_APPLY_SEISMIC, 1, 0x00004B},
    };
    for (const Case &c : cases) {
        const int before = is->currentBitmap;
        Choose(c.item);
        EXPECT_EQ(is->colourTable[c.index], c.colour) << "item " << c.item;
        EXPECT_EQ(is->colourTable[0], 0);
        EXPECT_NE(is->currentBitmap, before) << "not redrawn, item " << c.item;
        ExpectDrawnThroughTable(is);
        EXPECT_EQ(is->minVal, 100.0f);
        EXPECT_EQ(is->maxVal, 1000.0f);
    }

    const std::vector<int> seismic = Table(is);
    const int before = is->currentBitmap;
    cbApplyColTable(Bar(currentWorkSpace), MAINMENU_COLOUR_RESET, nullptr, is->panel);
    EXPECT_EQ(Table(is), seismic);
    EXPECT_NE(is->currentBitmap, before);
}

// Contrast moves the top of the range, brightness the whole range by a
// tenth of its width, each result stored as a float; the canvas follows.
TEST_F(ColourMenuTest, ContrastAndBrightnessMoveTheRange)
{
    ImageSpace *is = OpenColumns();
    ASSERT_NE(is, nullptr);
    is->minVal = 0.0f;
    Choose(MAINMENU_COLOUR_CONTRAST_UP);
    Choose(MAINMENU_COLOUR_CONTRAST_UP);
    Choose(MAINMENU_COLOUR_CONTRAST_UP);
    float top = 1000.0f;
    for (int k = 0; k < 3; ++k) top = static_cast<float>(top / 1.2);
    EXPECT_EQ(is->maxVal, top);
    EXPECT_FLOAT_EQ(is->maxVal, 578.703735f);
    EXPECT_EQ(is->minVal, 0.0f);
    ExpectDrawnThroughTable(is);
    Choose(MAINMENU_COLOUR_CONTRAST_DOWN);
    EXPECT_EQ(is->maxVal, static_cast<float>(top * 1.2));

    struct Case {
        int item;
        float min, max, newMin, newMax;
    } cases[] = {
        {MAINMENU_COLOUR_BRIGHTNESS_UP, 100, 200, 90, 190},
        {MAINMENU_COLOUR_BRIGHTNESS_DOWN, 100, 200, 110, 210},
        {MAINMENU_COLOUR_BRIGHTNESS_UP, -50, 50, -60, 40},
        // An inverted range moves the other way, keeping its width.
        {MAINMENU_COLOUR_BRIGHTNESS_UP, 200, 100, 210, 110},
    };
    for (const Case &c : cases) {
        is->minVal = c.min;
        is->maxVal = c.max;
        Choose(c.item);
        EXPECT_FLOAT_EQ(is->minVal, c.newMin) << c.min << ".." << c.max;
        EXPECT_FLOAT_EQ(is->maxVal, c.newMax) << c.min << ".." << c.max;
        ExpectDrawnThroughTable(is);
    }

    // Steps at the edge of the float range stay finite.
    is->minVal = -3.0e38f;
    is->maxVal = 3.0e38f;
    Choose(MAINMENU_COLOUR_CONTRAST_DOWN);
    EXPECT_EQ(is->maxVal, FLT_MAX);
    Choose(MAINMENU_COLOUR_BRIGHTNESS_DOWN);
    EXPECT_TRUE(std::isfinite(is->minVal));
    EXPECT_EQ(is->maxVal, FLT_MAX);
    EXPECT_GT(is->minVal, -3.0e38f);
}

// With the sum of a dimension on display, contrast and brightness move the
// intensity range only; Reset lets the next sum set it afresh.
TEST_F(ColourMenuTest, IntensityModeHasItsOwnRange)
{
    ImageSpace *is = OpenColumns({4, 2, 3});
    ASSERT_NE(is, nullptr);
    ASSERT_EQ(enginetest::SetValueAsUser(is->panel, HYB_PANEL_DIM3_INTENSITY_CHKBOX, 1), 0);
    ASSERT_EQ(is->intensityOn, 1);
    // Sums: 300, 450, 600 and 1000 + 1500 + 2000.
    ASSERT_EQ(is->minIntensity, 300.0f);
    ASSERT_EQ(is->maxIntensity, 4500.0f);
    const float minVal = is->minVal, maxVal = is->maxVal;

    Choose(MAINMENU_COLOUR_CONTRAST_UP);
    EXPECT_EQ(is->maxIntensity, static_cast<float>(4500.0f / 1.2));
    Choose(MAINMENU_COLOUR_BRIGHTNESS_DOWN);
    const double w = static_cast<double>(static_cast<float>(4500.0f / 1.2)) - 300.0;
    EXPECT_EQ(is->minIntensity, static_cast<float>(300.0 + 0.1 * w));
    EXPECT_EQ(is->minVal, minVal);
    EXPECT_EQ(is->maxVal, maxVal);
    // The canvas shows the sums through the moved range.
    EXPECT_EQ(CanvasAt(is, 3, 0),
              Byte(4500.0f, is->minIntensity, is->maxIntensity) * 0x010101);
    EXPECT_EQ(CanvasAt(is, 1, 0), Byte(450.0f, is->minIntensity, is->maxIntensity) * 0x010101);

    Choose(MAINMENU_COLOUR_APPLY_RESETCT);   // redraws the sum: its range again
    EXPECT_EQ(is->minIntensity, 300.0f);
    EXPECT_EQ(is->maxIntensity, 4500.0f);

    ASSERT_EQ(enginetest::SetValueAsUser(is->panel, HYB_PANEL_DIM3_INTENSITY_CHKBOX, 0), 0);
    EXPECT_EQ(is->minVal, minVal);
    EXPECT_EQ(is->maxVal, maxVal);
    ExpectDrawnThroughTable(is);
}

// Reset, from either of its items, brings back the grey table, the range
// the window opened with and an intensity range still to compute.
TEST_F(ColourMenuTest, ResetRestoresTableAndRange)
{
    ImageSpace *is = OpenColumns();
    ASSERT_NE(is, nullptr);
    for (int resetItem : {MAINMENU_COLOUR_APPLY_RESETCT, MAINMENU_COLOUR_RESET}) {
        Choose(MAINMENU_COLOUR_APPLY_RAINBOW);
        Choose(MAINMENU_COLOUR_CONTRAST_UP);
        Choose(MAINMENU_COLOUR_BRIGHTNESS_UP);
        is->minIntensity = 5.0f;
        is->maxIntensity = 7.0f;
        ASSERT_NE(Table(is), Grey());
        Choose(resetItem);
        EXPECT_EQ(Table(is), Grey()) << resetItem;
        EXPECT_EQ(is->minVal, 100.0f);
        EXPECT_EQ(is->maxVal, 1000.0f);
        EXPECT_EQ(is->minIntensity, -1.0f);
        EXPECT_EQ(is->maxIntensity, -1.0f);
        ExpectCanvasShowsItsPlane(is);
    }
}

// In colour display the table is not used: Apply still redraws, with the
// same pixels.
TEST_F(ColourMenuTest, ColourDisplayRedrawsUnchanged)
{
    ImageSpace *is = OpenColumns({4, 2, 3});
    ASSERT_NE(is, nullptr);
    ASSERT_EQ(enginetest::SetValueAsUser(is->panel, HYB_PANEL_DIM3_COLOUR_CHECKBOX, 1), 0);
    ASSERT_EQ(is->colourOn, 1);
    std::array<int, 4> before{};
    for (int x = 0; x < 4; ++x) before[static_cast<size_t>(x)] = CanvasAt(is, x, 1);
    const int bitmap = is->currentBitmap;
    Choose(MAINMENU_COLOUR_APPLY_REDCT);
    EXPECT_EQ(is->colourTable[255], 0xFF0000);
    EXPECT_NE(is->currentBitmap, bitmap);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(CanvasAt(is, x, 1), before[static_cast<size_t>(x)]);
}

// The keys of the Colour menu act on the image window that has the focus.
TEST_F(ColourMenuTest, KeysReachTheCommands)
{
    ImageSpace *is = OpenColumns();
    ASSERT_NE(is, nullptr);
    const float contrastUp = static_cast<float>(1000 / 1.2);
    struct Case {
        int key;
        float fromMin, fromMax, min, max;
    } cases[] = {
        {VAL_UP_ARROW_VKEY, 100, 1000, 100, contrastUp},
        {VAL_DOWN_ARROW_VKEY, 100, contrastUp, 100, static_cast<float>(contrastUp * 1.2)},
        {VAL_SHIFT_MODIFIER | VAL_UP_ARROW_VKEY, 100, 1000, 10, 910},
        {VAL_SHIFT_MODIFIER | VAL_DOWN_ARROW_VKEY, 100, 1000, 190, 1090},
        {VAL_FWD_DELETE_VKEY, 5, 7, 100, 1000},
    };
    // The window itself, or its canvas after a click, has the focus.
    for (int focus : {0, int(HYB_PANEL_CANVAS)}) {
        Choose(MAINMENU_COLOUR_APPLY_BLUECT);
        ASSERT_EQ(enginetest::Focus(is->panel, focus), 0);
        for (const Case &c : cases) {
            is->minVal = c.fromMin;
            is->maxVal = c.fromMax;
            const int bitmap = is->currentBitmap;
            ASSERT_EQ(enginetest::PressShortcut(is->panel, c.key), 0) << std::hex << c.key;
            EXPECT_EQ(is->minVal, c.min) << std::hex << c.key << " focus " << focus;
            EXPECT_EQ(is->maxVal, c.max) << std::hex << c.key << " focus " << focus;
            EXPECT_NE(is->currentBitmap, bitmap) << std::hex << c.key << " focus " << focus;
        }
        EXPECT_EQ(Table(is), Grey());   // Delete reset the blue table
    }
}

// Without an image window the commands do nothing.
TEST_F(ColourMenuTest, NothingWithoutAnImageWindow)
{
    Start();
    ASSERT_EQ(GetCurrentImageSpace(), nullptr);
    const int bar = Bar(currentWorkSpace);
    cbApplyColTable(bar, MAINMENU_COLOUR_APPLY_RAINBOW, nullptr, 0);
    cbResetColTable(bar, MAINMENU_COLOUR_RESET, nullptr, 0);
    cbContrastUp(bar, MAINMENU_COLOUR_CONTRAST_UP, nullptr, 0);
    cbContrastDown(bar, MAINMENU_COLOUR_CONTRAST_DOWN, nullptr, 0);
    cbBrightnessUp(bar, MAINMENU_COLOUR_BRIGHTNESS_UP, nullptr, 0);
    cbBrightnessDown(bar, MAINMENU_COLOUR_BRIGHTNESS_DOWN, nullptr, 0);
    Choose(MAINMENU_COLOUR_RESET);
    EXPECT_TRUE(enginetest::PopupLog().empty());
    EXPECT_EQ(GetCurrentImageSpace(), nullptr);
}
