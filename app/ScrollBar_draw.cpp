// The scroll bar's picture: background, the two buttons with their bevels
// and arrows, the trough and the thumb, plotted on the bar's graph in axis
// units; and the bar's size on the graph.
//
// Module-internal: GetHiliteAndShade, DrawScrollBar, SetBarHeight, SetBarWidth.
#include "ScrollBar_internal.h"

#include <algorithm>
#include <utility>

namespace scrollbar_detail {
namespace {

// One straight line between (x1, y1) and (x2, y2) in the graph's axis units, where y grows
// upwards, so the largest y is the top of the bar.
struct Segment {
    double x1, y1, x2, y2;
};

// Reduces the plot handle PlotLine returns to -1 when it is negative and 0 otherwise, so callers
// can chain calls with ||.
int PlotSegment(const ScrollBarInfo *bar, const Segment &s, int color)
{
    return PlotLine(bar->panel, bar->control, s.x1, s.y1, s.x2, s.y2, color) < 0 ? -1 : 0;
}

// Both the frame and the fill use the bar colour, so the rectangle has no visible border.
int PlotFilled(const ScrollBarInfo *bar, double x1, double y1, double x2, double y2)
{
    return PlotRectangle(bar->panel, bar->control, x1, y1, x2, y2, bar->color, bar->color) < 0
               ? -1
               : 0;
}

// A button's black separator line and its four edges: two drawn in the
// highlight colour and two in the shade colour when raised, exchanged when
// pressed.
struct ButtonLines {
    Segment separator;
    Segment edge[4];
};

// The entries are listed so that DrawButton can give the first two edges the highlight and the
// last two the shade. For the raised left button that puts the highlight on its left edge (x 0)
// and top edge (y h-2), and the shade on its right edge (x 13) and bottom edge (y 1).
ButtonLines ButtonGeometry(bool vertical, bool upButton, double w, double h)
{
    if (!vertical && upButton) {  // left
        return {{14, 0, 14, h},
                {{0, 0, 0, h}, {0, h - 2, 13, h - 2}, {13, 0, 13, h}, {0, 1, 13, 1}}};
    }
    if (!vertical) {  // right
        return {{w - 17, 0, w - 17, h},
                {{w - 16, 0, w - 16, h}, {w - 16, h - 2, w, h - 2}, {w - 3, 0, w - 3, h},
                 {w - 16, 1, w, 1}}};
    }
    if (upButton) {  // top
        return {{0, h - 16, w, h - 16},
                {{0, h - 2, w, h - 2}, {0, h, 0, h - 15}, {0, h - 15, w, h - 15},
                 {w - 3, h, w - 3, h - 15}}};
    }
    return {{0, 15, w, 15},  // bottom
            {{0, 14, w, 14}, {0, 1, 0, 14}, {0, 1, w, 1}, {w - 3, 1, w - 3, 14}}};
}

// The default branch of DrawButtonArrow's switch handles kArrowRight.
enum ArrowDirection { kArrowUp = 0, kArrowDown = 1, kArrowLeft = 2, kArrowRight = 3 };

// Seven black lines: a shaft three pixels wide, then a head 7, 5, 3 and 1
// pixels wide ending in the tip.
int DrawButtonArrow(const ScrollBarInfo *bar, int direction)
{
    // Each row holds the start and end offsets across the arrow. Row k lies k steps from the base,
    // so row 6, from 1 to 1, is the single-pixel tip.
    static const int rows[7][2] = {{0, 2}, {0, 2}, {0, 2}, {-2, 4}, {-1, 3}, {0, 2}, {1, 1}};
    const int w = bar->width;
    const int h = bar->height;
    for (int k = 0; k < 7; ++k) {
        const int a = rows[k][0];
        const int b = rows[k][1];
        Segment s{};
        switch (direction) {
        case kArrowUp: {
            // Example for a 16-wide vertical bar: x0 is 5, so the shaft covers x 5 to 7, the
            // widest row x 3 to 9, and the tip sits at x 6. Rows run upwards from h-11 to h-5.
            const int x0 = w / 2 - 3, y0 = h - 11;
            s = {double(x0 + a), double(y0 + k), double(x0 + b), double(y0 + k)};
            break;
        }
        case kArrowDown: {
            const int x0 = w / 2 - 3, y0 = 11;
            s = {double(x0 + a), double(y0 - k), double(x0 + b), double(y0 - k)};
            break;
        }
        case kArrowLeft: {
            const int x0 = 9, y0 = h / 2 + 1;
            s = {double(x0 - k), double(y0 - a), double(x0 - k), double(y0 - b)};
            break;
        }
        default: {
            const int x0 = w - 13, y0 = h / 2 + 1;
            s = {double(x0 + k), double(y0 - a), double(x0 + k), double(y0 - b)};
            break;
        }
        }
        // Drawing stops at the first failed line, and the lines already plotted stay on the graph.
        if (PlotSegment(bar, s, VAL_BLACK) < 0) {
            return -1;
        }
    }
    return 0;
}

int DrawButton(const ScrollBarInfo *bar, bool upButton)
{
    int highlight = 0;
    int shade = 0;
    GetHiliteAndShade(bar->color, &highlight, &shade);
    const bool vertical = IsVertical(bar);
    const ButtonLines lines = ButtonGeometry(vertical, upButton, bar->width, bar->height);
    // The button counts as pressed while the recorded hit region is this button. Exchanging the
    // two colours then makes the bevel look sunk.
    const bool pressed = bar->hitRegion == (upButton ? kUpButton : kDownButton);
    if (pressed) {
        std::swap(highlight, shade);
    } else if (PlotSegment(bar, lines.separator, VAL_BLACK) < 0) {
        return -1;
    }
    const int colors[4] = {highlight, highlight, shade, shade};
    for (int i = 0; i < 4; ++i) {
        if (PlotSegment(bar, lines.edge[i], colors[i]) < 0) {
            return -1;
        }
    }
    const int direction = vertical ? (upButton ? kArrowUp : kArrowDown)
                                   : (upButton ? kArrowLeft : kArrowRight);
    return DrawButtonArrow(bar, direction);
}

int DrawUpButton(const ScrollBarInfo *bar) { return DrawButton(bar, true); }
int DrawDownButton(const ScrollBarInfo *bar) { return DrawButton(bar, false); }

// Paints the trough, works out the thumb (kept in the record for hit
// testing and dragging) and draws it.
int DrawScrollBarThumb(ScrollBarInfo *bar)
{
    const bool vertical = IsVertical(bar);
    const int w = bar->width;
    const int h = bar->height;
    // The trough leaves 15 units at the low end and 17 at the high end for the buttons and their
    // separators.
    const int trough = vertical ? PlotFilled(bar, 0, 15, w - 2, h - 17)
                                : PlotFilled(bar, 15, 0, w - 17, h - 2);
    if (trough < 0) {
        return -1;
    }

    // The subtraction is unsigned, so the attribute rule that the maximum exceeds the minimum
    // keeps it from wrapping. A thumb edge of -1 tells the hit tests that no thumb is drawn.
    const uint32_t range = bar->maximum - bar->minimum;
    const uint32_t page = std::min(bar->pageSize, range);
    bar->thumbHighEdge = -1;
    bar->thumbLowEdge = -1;
    if (range == 0 || page == 0) {
        return 0;
    }

    // 33 units are taken out for the two buttons. Example, horizontal, width 400, page 10, range
    // 100: track 367, half 18, travel 331, origin 33.
    const int track = (vertical ? h : w) - 33;
    int half = 8;
    if (bar->flags & kProportional) {
        half = std::max(8, Round(double(track) * double(page) / double(range) / 2.0));
    }
    bar->travel = double(track) - 2.0 * half;
    bar->thumbOrigin = half + (vertical ? 17 : 15);
    // A value at or below the minimum gives fraction 0, which avoids an unsigned wrap. A value
    // above the maximum gives more than 1 and is caught by the clamps below.
    const double fraction =
        bar->value > bar->minimum ? double(bar->value - bar->minimum) / double(range) : 0.0;
    // Vertical bars subtract because y grows upwards, so the minimum puts the thumb at the top. In
    // the example above, value 0 gives centre 33 and edges 15 and 51, and value 100 gives centre
    // 364.
    int centre = vertical ? Round(h - bar->thumbOrigin - fraction * bar->travel)
                          : Round(bar->thumbOrigin + fraction * bar->travel);
    // The thumb stays between the separators whatever the value.
    centre = std::max(centre, half + (vertical ? 16 : 15));
    centre = std::min(centre, (vertical ? h - 17 : w - 18) - half);
    bar->thumbHighEdge = centre + half;
    bar->thumbLowEdge = centre - half;

    const double lo = centre - half;
    const double hi = centre + half;
    int highlight = 0;
    int shade = 0;
    GetHiliteAndShade(bar->color, &highlight, &shade);
    if (vertical) {
        if (PlotFilled(bar, 0, lo, w, hi) < 0 ||
            PlotSegment(bar, {0, hi, double(w - 3), hi}, highlight) < 0 ||
            PlotSegment(bar, {0, lo, 0, hi}, highlight) < 0 ||
            PlotSegment(bar, {0, lo, double(w - 3), lo}, shade) < 0 ||
            PlotSegment(bar, {double(w - 3), lo, double(w - 3), hi}, shade) < 0) {
            return -1;
        }
    } else {
        if (PlotFilled(bar, lo, 0, hi, h) < 0 ||
            PlotSegment(bar, {lo, 0, lo, double(h - 2)}, highlight) < 0 ||
            PlotSegment(bar, {lo, double(h - 2), hi, double(h - 2)}, highlight) < 0 ||
            PlotSegment(bar, {hi, 0, hi, double(h - 2)}, shade) < 0 ||
            PlotSegment(bar, {lo, 1, hi, 1}, shade) < 0) {
            return -1;
        }
    }
    return 0;
}

}  // namespace

// Each of the low three bytes is treated separately. The highlight is c/4 plus 192 and the shade
// is three quarters of c, so 0xC0C0C0 gives 0xF0F0F0 and 0x909090.
void GetHiliteAndShade(int color, int *highlight, int *shade)
{
    int hi = 0;
    int sh = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int c = (color >> shift) & 0xFF;
        hi |= ((c + 768) >> 2) << shift;
        sh |= (3 * (c >> 2)) << shift;
    }
    *highlight = hi;
    *shade = sh;
}

// Redraws the whole bar: every plot deleted, background, both buttons,
// trough and thumb, then one refresh.
int DrawScrollBar(ScrollBarInfo *bar)
{
    // VAL_NO_DRAW holds off the screen update until the single RefreshGraph, avoiding flicker. A
    // failure returns before that refresh.
    DeleteGraphPlot(bar->panel, bar->control, VAL_ALL_PLOTS, VAL_NO_DRAW);
    if (PlotFilled(bar, 0, 0, bar->width, bar->height) < 0 || DrawUpButton(bar) < 0 ||
        DrawDownButton(bar) < 0 || DrawScrollBarThumb(bar) < 0) {
        return -1;
    }
    RefreshGraph(bar->panel, bar->control);
    return 0;
}

// The record is updated before the axis, because the drawing code reads the size from the record.
// The manual y range keeps axis units in step with the new height.
void SetBarHeight(ScrollBarInfo *bar, int height)
{
    bar->height = height;
    SetCtrlAttribute(bar->panel, bar->control, ATTR_HEIGHT, height);
    SetAxisRange(bar->panel, bar->control, VAL_NO_CHANGE, 0.0, 0.0, VAL_MANUAL, 1.0,
                 double(height - 2));
}

// The x axis spans 0 to width-3, so the coordinates that ButtonGeometry and the arrow code derive
// from the width keep their place.
void SetBarWidth(ScrollBarInfo *bar, int width)
{
    bar->width = width;
    SetCtrlAttribute(bar->panel, bar->control, ATTR_WIDTH, width);
    SetAxisRange(bar->panel, bar->control, VAL_MANUAL, 0.0, double(width - 3), VAL_NO_CHANGE,
                 0.0, 0.0);
}

}  // namespace scrollbar_detail
