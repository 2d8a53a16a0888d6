// The Colour menu: colour tables applied to the current image window, the
// reset to its grey table and first range, and contrast and brightness,
// which move the display range of the window's current mode.
#include "Kalmio.h"

#include "ImageSpace.h"
#include "Kalmio_ui.h"
#include "utilsTemplate.h"

#include <cfloat>
#include <cstring>

namespace {

// A range value back in its float, kept finite so that repeated steps
// cannot leave the float's range.
float StoreRange(double v)
{
    if (v > FLT_MAX) {
        return FLT_MAX;
    }
    if (v < -FLT_MAX) {
        return -FLT_MAX;
    }
    return static_cast<float>(v);
}

// Changes the range pair of the current window's mode (the sum's while
// intensity display is on, else the plane's) and redraws.
void ChangeActiveRange(void (*change)(float &min, float &max))
{
    ImageSpace *is = GetCurrentImageSpace();
    if (!is) {
        return;
    }
    if (is->intensityOn) {
        change(is->minIntensity, is->maxIntensity);
    } else {
        change(is->minVal, is->maxVal);
    }
    DisplayCurrentImage(is, 1);
}

// Brightness moves the range by a tenth of its width: up for +1, down for -1.
void Shift(float &min, float &max, int direction)
{
    const double step = 0.1 * (static_cast<double>(max) - min) * direction;
    min = StoreRange(min + step);
    max = StoreRange(max + step);
}

}  // namespace

void cbApplyColTable(int, int menuItem, void *, int)
{
    ImageSpace *is = GetCurrentImageSpace();
    if (!is) {
        return;
    }
    int *table = is->colourTable;
    const int n = table ? is->colourTableSize : 0;
    switch (menuItem) {
    case MAINMENU_COLOUR_APPLY_REDCT: makeColTable(table, n, 0xFF0000); break;
    case MAINMENU_COLOUR_APPLY_GREENCT: makeColTable(table, n, 0x00FF00); break;
    case MAINMENU_COLOUR_APPLY_BLUECT: makeColTable(table, n, 0x0000FF); break;
    case MAINMENU_COLOUR_APPLY_GRAYCT: makeColTable(table, n, 0xFFFFFF); break;
    case MAINMENU_COLOUR_APPLY_RAINBOW: makeRainbowColTable(table, n); break;
    case MAINMENU_COLOUR_APPLY_REVRAINBOW: makeReverseRainbowColTable(table, n); break;
    case MAINMENU_COLOUR_APPLY_SEISMIC: makeSeismicColTable(table, n); break;
    default: break;
    }
    DisplayCurrentImage(is, 1);
}

void cbResetColTable(int, int, void *, int)
{
    ImageSpace *is = GetCurrentImageSpace();
    if (!is) {
        return;
    }
    if (is->colourTable && is->originalColourTable && is->colourTableSize > 0) {
        std::memcpy(is->colourTable, is->originalColourTable,
                    static_cast<size_t>(is->colourTableSize) * sizeof(int));
    }
    is->minVal = is->originalMinVal;
    is->maxVal = is->originalMaxVal;
    // The next sum drawn sets the intensity range afresh.
    is->minIntensity = -1.0f;
    is->maxIntensity = -1.0f;
    DisplayCurrentImage(is, 1);
}

// Contrast divides (up) or multiplies (down) the top of the range by 1.2.
void cbContrastUp(int, int, void *, int)
{
    ChangeActiveRange([](float &, float &max) { max = StoreRange(max / 1.2); });
}

void cbContrastDown(int, int, void *, int)
{
    ChangeActiveRange([](float &, float &max) { max = StoreRange(max * 1.2); });
}

void cbBrightnessUp(int, int, void *, int)
{
    ChangeActiveRange([](float &min, float &max) { Shift(min, max, -1); });
}

void cbBrightnessDown(int, int, void *, int)
{
    ChangeActiveRange([](float &min, float &max) { Shift(min, max, +1); });
}
