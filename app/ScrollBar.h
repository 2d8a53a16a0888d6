// The program's own scroll bar: a graph control whose picture this module
// plots itself (two arrow buttons, a trough and a thumb) and whose graph
// cursor reports where the user presses and drags.
//
// The module takes over the graph's callback and callback data. The caller
// gives a control callback of its own, called on the user-interface thread
// with the events below; it may veto or change a proposed value.
#pragma once

#include "userint.h"

// Attributes (int values), for ScrollBar_SetAttribute / ScrollBar_GetAttribute.
enum {
    ATTR_SCROLLBAR_VALUE = 1,              // minimum <= v <= maximum (unsigned); default 0
    ATTR_SCROLLBAR_PAGE_SIZE = 2,          // page step, any value (unsigned); default 10
    ATTR_SCROLLBAR_MIN = 3,                // v < maximum (unsigned); default 0; the value is not moved
    ATTR_SCROLLBAR_MAX = 4,                // v > minimum (unsigned); default 100; the value is not moved
    ATTR_SCROLLBAR_COLOR = 5,              // 0x00RRGGBB; default 0xC0C0C0
    ATTR_SCROLLBAR_WIDTH = 6,              // pixels, 64 (horizontal) or 16 (vertical) .. 32767
    ATTR_SCROLLBAR_HEIGHT = 7,             // pixels, 16 (horizontal) or 64 (vertical) .. 32767
    ATTR_SCROLLBAR_VERTICAL = 8,           // 0 or 1; a change swaps width and height
    ATTR_SCROLLBAR_PROPORTIONAL_THUMB = 9, // 0 or 1; default 1
};

// Events passed to the caller's callback (`event` argument).
// For 1..5, eventData1 is the proposed value, already limited to
// [minimum, maximum], and ScrollBar_EventValue(eventData2) the address of
// that value, which the callback may change; a nonzero return vetoes the
// change. For END, eventData1 is the current value and
// ScrollBar_EventValue(eventData2) the address of a copy: a changed copy is
// stored as the new value (not limited); the return value is ignored.
enum {
    SCROLLBAR_EVENT_LINE_UP = 1,    // up/left button pressed or repeating; Up key
    SCROLLBAR_EVENT_LINE_DOWN = 2,  // down/right button; Down key
    SCROLLBAR_EVENT_PAGE_UP = 3,    // trough before the thumb; Page Up key
    SCROLLBAR_EVENT_PAGE_DOWN = 4,  // trough after the thumb; Page Down key
    SCROLLBAR_EVENT_TRACK = 5,      // thumb dragged; Home (minimum); End (maximum)
    SCROLLBAR_EVENT_END = 6,        // mouse released (always); after a key that changed the value
};

// Result codes. Success is the control id (creation) or 0.
enum {
    SCROLLBAR_ERR_NOT_A_BAR = -1,       // not a live scroll bar; creation or drawing failed
    SCROLLBAR_ERR_NOT_A_GRAPH = -2,     // ScrollBar_ConvertFromGraph: the control is no graph
    SCROLLBAR_ERR_OUT_OF_RANGE = -3,    // attribute value refused; nothing changed
    SCROLLBAR_ERR_UNKNOWN_ATTR = -4,    // unknown attribute; nothing changed
};

// Creates a graph control labelled "scroll bar" at (top, left) of the panel
// and makes it a scroll bar: 120 x 16 pixels (vertical 0) or 16 x 120
// (vertical nonzero), colour 0xC0C0C0, range 0..100, value 0, page 10,
// proportional thumb. callback may be nullptr. Returns the control id, or -1
// (nothing is left behind).
int ScrollBar_Create(int panel, int top, int left, int vertical, CtrlCallbackPtr callback,
                     void *callbackData);

// Turns an existing graph control into a scroll bar: vertical when its width
// is at most its height, enlarged to at least 16 across and 64 along, in the
// colour of its plot-area background. Without a callback, the graph's own
// callback and data become the bar's. Returns the control id, -2 when the
// control is no graph, or -1 (the control is kept as it was made).
int ScrollBar_ConvertFromGraph(int panel, int control, CtrlCallbackPtr callback,
                               void *callbackData);

// Gives the graph back the bar colour as its plot-area background and ends
// the scroll bar (the graph keeps its picture and has no callback after).
// Returns the control id, or -1 when the control is not a live scroll bar.
int ScrollBar_RevertToGraph(int panel, int control);

// Sets an attribute and redraws the bar. Returns 0, -1 (not a live scroll
// bar), -3 (value refused), -4 (unknown attribute) or the negative code of
// the bar's lock. A drawing failure is not reported; the change stands.
int ScrollBar_SetAttribute(int panel, int control, int attribute, int value);

// Reads an attribute into *value (8 and 9 read as 0 or 1). Returns 0, -1,
// -4 or the negative code of the bar's lock.
int ScrollBar_GetAttribute(int panel, int control, int attribute, int *value);

// The address of the value an event offers its callback (see the events
// above), given the event's eventData2. Valid only while that callback runs;
// nullptr for any other number. (A control callback's event data are ints,
// too small to carry an address on this platform.)
int *ScrollBar_EventValue(int eventData2);
