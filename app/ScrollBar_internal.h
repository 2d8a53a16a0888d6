// Inside the scroll-bar module: the record of one bar and what its drawing
// (ScrollBar_draw.cpp) and its handling of input and attributes
// (ScrollBar.cpp) share. Not for other modules.
#pragma once

#include "userint.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace scrollbar_detail {

// Everything is drawn and hit-tested in the graph's axis units, one unit per
// pixel: x runs from 0 at the left to width - 3, y from 1 at the bottom to
// height - 2 at the top. The y axis grows upward, so on a vertical bar the
// up button lies at high y and the value grows downward. "Position along the
// bar" is x on a horizontal bar and y on a vertical one.

enum : unsigned { kVertical = 1u << 0, kProportional = 1u << 1 };

enum HitRegion {
    kUpButton = 0,    // up/left button with its separator line
    kDownButton = 1,  // down/right button with its separator line
    kPageBack = 2,    // trough left of the thumb, or above it on a vertical bar
    kPageForward = 3, // trough right of the thumb, or below it
    kThumb = 4,
    kNone = 5,        // no button held, or no thumb drawn
};

const int kGraphCursor = 1;   // the graph cursor that follows the mouse

struct ScrollBarInfo {
    unsigned flags;          // kVertical, kProportional
    int panel;
    int control;
    int height;              // control height, pixels
    int width;               // control width, pixels
    int color;               // 0x00RRGGBB
    uint32_t pageSize;
    uint32_t minimum;
    uint32_t maximum;
    uint32_t value;
    int thumbHighEdge;       // thumb edge at the higher coordinate as last drawn; -1: no thumb
    int thumbLowEdge;        // thumb edge at the lower coordinate; -1: no thumb
    CtrlCallbackPtr callback;
    int hitRegion;           // region held since the press; kNone while no button is held
    DeferredCallbackPtr repeatCall;
    void *callbackData;
    double travel;           // pixels the thumb's centre can move, as last drawn
    double thumbOrigin;      // thumb centre along the bar at travel 0, as last drawn
    int clickOffset;         // at a press: thumb middle minus press position
    unsigned long pressTime; // layer clock ticks at the press
    int valid;               // 1 while live
    int lock;
    // Identity and press bookkeeping
    unsigned id;             // never reused; the repeat call finds the bar by it
    unsigned pressCount;     // the repeat call belongs to one press
    int pressPosition;       // rounded cursor position at the press
    uint32_t pressValue;     // value at the press
};


inline bool IsVertical(const ScrollBarInfo *bar) { return (bar->flags & kVertical) != 0; }

// Adds 0.5 and truncates toward zero; saturates instead of overflowing, and
// NaN gives 0.
inline int Round(double v)
{
    if (std::isnan(v)) {
        return 0;
    }
    v += 0.5;
    if (v >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (v <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

// Per channel c of 0x00RRGGBB: highlight (c + 768) >> 2, shade 3 * (c >> 2).
void GetHiliteAndShade(int color, int *highlight, int *shade);

// Redraws the whole bar: every plot deleted, background, both buttons,
// trough and thumb (whose edges, travel and origin the record keeps), then
// one refresh. 0, or -1 when a plot failed.
int DrawScrollBar(ScrollBarInfo *bar);

// Store a size and set it on the graph with the axis along it: x 0 .. width - 3,
// y 1 .. height - 2.
void SetBarHeight(ScrollBarInfo *bar, int height);
void SetBarWidth(ScrollBarInfo *bar, int width);

}  // namespace scrollbar_detail
