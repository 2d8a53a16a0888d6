// The program's own scroll bar, drawn on a graph control.
//
// Public: ScrollBar_Create, ScrollBar_ConvertFromGraph, ScrollBar_RevertToGraph,
// ScrollBar_SetAttribute, ScrollBar_GetAttribute, ScrollBar_EventValue.
// Inside: the table of live bars, making and ending a bar's record, hit
// testing, the graph's callback (mouse and keys), the deferred call that
// repeats a held button, and the attributes. The picture is drawn by
// ScrollBar_draw.cpp.
#include "ScrollBar.h"
#include "ScrollBar_internal.h"

#include "utility.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

using namespace scrollbar_detail;

const int kDefaultColor = 0xC0C0C0;
const int kMaxExtent = 32767;
const int kButtonRepeatDelayMs = 500;

// Live bars by identity. A bar is in the table from its creation until it is
// discarded; nothing outside the table is ever taken for a bar.
std::map<unsigned, ScrollBarInfo *> &LiveBars()
{
    static std::map<unsigned, ScrollBarInfo *> bars;
    return bars;
}

unsigned gNextBarId = 1;

ScrollBarInfo *BarById(unsigned id)
{
    auto it = LiveBars().find(id);
    return it == LiveBars().end() ? nullptr : it->second;
}

ScrollBarInfo *BarByRecord(const void *record)
{
    for (const auto &entry : LiveBars()) {
        if (entry.second == record) {
            return entry.second;
        }
    }
    return nullptr;
}

int GraphCallback(int panel, int control, int event, void *callbackData, int eventData1,
                  int eventData2);
void ScrollBarDeferredCall(void *data);

// ---------------------------------------------------------------------------
// Values offered to the caller's callback. A pointer does not fit in the int
// event data, so the callback gets a ticket that ScrollBar_EventValue turns
// into the address while the callback runs.

struct OfferedValue {
    int ticket;
    int *address;
};

std::vector<OfferedValue> &OfferedValues()
{
    static std::vector<OfferedValue> offered;
    return offered;
}

int gNextTicket = 1;

class ValueOffer {
public:
    explicit ValueOffer(int *address)
    {
        ticket_ = gNextTicket;
        gNextTicket = gNextTicket == INT_MAX ? 1 : gNextTicket + 1;
        OfferedValues().push_back({ticket_, address});
    }
    ~ValueOffer()
    {
        auto &offered = OfferedValues();
        offered.erase(std::remove_if(offered.begin(), offered.end(),
                                     [this](const OfferedValue &o) { return o.ticket == ticket_; }),
                      offered.end());
    }
    ValueOffer(const ValueOffer &) = delete;
    ValueOffer &operator=(const ValueOffer &) = delete;
    int ticket() const { return ticket_; }

private:
    int ticket_;
};

// ---------------------------------------------------------------------------
// Numbers

// A proposed value limited to [minimum, maximum].
int64_t Limit(const ScrollBarInfo *bar, int64_t proposed)
{
    if (proposed < static_cast<int64_t>(bar->minimum)) {
        return bar->minimum;
    }
    if (proposed > static_cast<int64_t>(bar->maximum)) {
        return bar->maximum;
    }
    return proposed;
}

// The graph cursor's position along the bar, rounded.
int CursorPosition(const ScrollBarInfo *bar)
{
    double x = 0.0;
    double y = 0.0;
    GetGraphCursor(bar->panel, bar->control, kGraphCursor, &x, &y);
    return Round(IsVertical(bar) ? y : x);
}

int DoHitTest(const ScrollBarInfo *bar)
{
    if (bar->thumbHighEdge == -1 || bar->thumbLowEdge == -1) {
        return kNone;
    }
    const int p = CursorPosition(bar);
    const bool vertical = IsVertical(bar);
    if (vertical) {
        if (p > bar->height - 17) {
            return kUpButton;
        }
        if (p < 16) {
            return kDownButton;
        }
    } else {
        if (p < 15) {
            return kUpButton;
        }
        if (p > bar->width - 18) {
            return kDownButton;
        }
    }
    if (p > bar->thumbHighEdge) {
        return vertical ? kPageBack : kPageForward;
    }
    if (p < bar->thumbLowEdge) {
        return vertical ? kPageForward : kPageBack;
    }
    return kThumb;
}

int GetThumbClickOffsetFromMiddle(ScrollBarInfo *bar)
{
    const int middle = bar->thumbLowEdge + (bar->thumbHighEdge - bar->thumbLowEdge) / 2;
    bar->clickOffset = middle - CursorPosition(bar);
    return 0;
}

// ---------------------------------------------------------------------------
// Values and notifications

// Offers a proposed value to the caller's callback and stores it unless
// vetoed. Returns 0 when vetoed (or the bar went away meanwhile), else the
// result of the redraw.
int SetScrollBarPosition(ScrollBarInfo *bar, int64_t proposed, int event)
{
    const int64_t limited = Limit(bar, proposed);
    int64_t accepted = limited;
    if (bar->callback) {
        const unsigned id = bar->id;
        const int offered = static_cast<int>(static_cast<uint32_t>(limited));
        int answer = offered;
        int veto = 0;
        {
            ValueOffer offer(&answer);
            veto = bar->callback(bar->panel, bar->control, event, bar->callbackData, offered,
                                 offer.ticket());
        }
        if (BarById(id) != bar || veto != 0) {
            return 0;
        }
        // A changed value is limited again (as a signed number, so that a
        // callback's -1 means "below the minimum").
        if (answer != offered) {
            accepted = Limit(bar, answer);
        }
    }
    bar->value = static_cast<uint32_t>(accepted);
    return DrawScrollBar(bar);
}

// Tells the callback the bar has come to rest; a value the callback writes
// back is stored as it is.
void NotifyEnd(ScrollBarInfo *bar)
{
    if (!bar->callback) {
        return;
    }
    const unsigned id = bar->id;
    const int current = static_cast<int>(bar->value);
    int copy = current;
    {
        ValueOffer offer(&copy);
        bar->callback(bar->panel, bar->control, SCROLLBAR_EVENT_END, bar->callbackData, current,
                      offer.ticket());
    }
    if (BarById(id) == bar && copy != current) {
        bar->value = static_cast<uint32_t>(copy);
        DrawScrollBar(bar);
    }
}

// The value for the thumb's centre at position p along the bar, from the
// thumb as last drawn. The drawing puts the centre at thumbOrigin + f x travel
// on a horizontal bar and at height - thumbOrigin - f x travel on a vertical
// one, so a vertical bar measures from one pixel lower (the centre of its
// thumb at the maximum) to invert that exactly.
bool ValueAtThumbPosition(const ScrollBarInfo *bar, int p, uint32_t *value)
{
    // A thumb that fills the track cannot move: no value follows from it.
    if (!(bar->travel > 0.0)) {
        return false;
    }
    const bool vertical = IsVertical(bar);
    const double start = vertical ? bar->thumbOrigin - 1.0 : bar->thumbOrigin;
    double t = double(p) - start + bar->clickOffset;
    t = std::clamp(t, 0.0, bar->travel);
    const double fraction = vertical ? 1.0 - t / bar->travel : t / bar->travel;
    const double v = double(bar->minimum) + fraction * double(bar->maximum - bar->minimum);
    *value = static_cast<uint32_t>(std::clamp(v, 0.0, double(UINT32_MAX)));
    return true;
}

// One step of the held region.
void UpdateScrollBarPosition(ScrollBarInfo *bar, int region)
{
    const int64_t value = bar->value;
    const int64_t page = bar->pageSize;
    // A held button or trough steps only while the pointer is still on it.
    if (region >= kUpButton && region <= kPageForward && DoHitTest(bar) != region) {
        return;
    }
    switch (region) {
    case kUpButton:
        SetScrollBarPosition(bar, value - 1, SCROLLBAR_EVENT_LINE_UP);
        break;
    case kDownButton:
        SetScrollBarPosition(bar, value + 1, SCROLLBAR_EVENT_LINE_DOWN);
        break;
    case kPageBack:
        SetScrollBarPosition(bar, value - page, SCROLLBAR_EVENT_PAGE_UP);
        break;
    case kPageForward:
        SetScrollBarPosition(bar, value + page, SCROLLBAR_EVENT_PAGE_DOWN);
        break;
    case kThumb: {
        const int p = CursorPosition(bar);
        uint32_t target = bar->pressValue;
        // Where the thumb was pressed, it shows the value it had: pressing
        // it without moving changes nothing.
        if (p != bar->pressPosition && !ValueAtThumbPosition(bar, p, &target)) {
            return;
        }
        if (target != bar->value) {
            SetScrollBarPosition(bar, target, SCROLLBAR_EVENT_TRACK);
        }
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Record

// Holds a bar's lock for a scope; releases it only if the bar is still live
// (discarding a bar releases and discards its lock).
class BarLock {
public:
    explicit BarLock(ScrollBarInfo *bar) : id_(bar->id), lock_(bar->lock)
    {
        status_ = CmtGetLock(lock_);
    }
    ~BarLock()
    {
        if (status_ >= 0 && BarById(id_) != nullptr) {
            CmtReleaseLock(lock_);
        }
    }
    BarLock(const BarLock &) = delete;
    BarLock &operator=(const BarLock &) = delete;
    int status() const { return status_ < 0 ? status_ : 0; }

private:
    unsigned id_;
    int lock_;
    int status_;
};

// The live bar on (panel, control): one the module made, still in its table,
// whose graph still carries this module's callback with the record as data.
ScrollBarInfo *GetScrollBarPtr(int panel, int control)
{
    ScrollBarInfo *bar = nullptr;
    for (const auto &entry : LiveBars()) {
        if (entry.second->panel == panel && entry.second->control == control) {
            bar = entry.second;
            break;
        }
    }
    if (!bar || !bar->valid) {
        return nullptr;
    }
    CtrlCallbackPtr function = nullptr;
    void *data = nullptr;
    if (GetCtrlAttribute(panel, control, ATTR_CALLBACK_FUNCTION_POINTER, &function) < 0 ||
        GetCtrlAttribute(panel, control, ATTR_CALLBACK_DATA, &data) < 0 ||
        function != &GraphCallback || data != bar) {
        return nullptr;
    }
    return bar;
}

// Runs action(bar) on the live bar of (panel, control) with its lock held.
// Returns the action's result, -1 when there is no live bar, or the lock's
// code.
template <typename Action>
int WithLockedBar(int panel, int control, Action action)
{
    ScrollBarInfo *bar = GetScrollBarPtr(panel, control);
    if (!bar) {
        return SCROLLBAR_ERR_NOT_A_BAR;
    }
    BarLock lock(bar);
    if (lock.status() < 0) {
        return lock.status();
    }
    return action(bar);
}

// Makes the record of a new bar and sets up its graph. Returns 0 with the
// bar's lock held, or -1 (nothing made).
int CreateScrollBarInfo(int panel, int control, int vertical, CtrlCallbackPtr callback,
                        void *callbackData, int height, int width, int color,
                        ScrollBarInfo **record)
{
    *record = nullptr;
    auto *bar = static_cast<ScrollBarInfo *>(calloc(1, sizeof(ScrollBarInfo)));
    if (!bar) {
        return -1;
    }
    if (CmtNewLock(nullptr, 0, &bar->lock) < 0) {
        free(bar);
        return -1;
    }
    if (CmtGetLock(bar->lock) < 0) {
        CmtDiscardLock(bar->lock);
        free(bar);
        return -1;
    }
    bar->id = gNextBarId++;
    bar->valid = 1;
    bar->panel = panel;
    bar->control = control;
    bar->thumbHighEdge = -1;
    bar->thumbLowEdge = -1;
    LiveBars()[bar->id] = bar;

    // The graph shows nothing of its own, only the bar's plots; cursor 1 is
    // invisible and follows the mouse.
    SetCtrlAttribute(panel, control, ATTR_LABEL_VISIBLE, 0);
    SetCtrlAttribute(panel, control, ATTR_BORDER_VISIBLE, 0);
    SetCtrlAttribute(panel, control, ATTR_XLABEL_VISIBLE, 0);
    SetCtrlAttribute(panel, control, ATTR_YLABEL_VISIBLE, 0);
    SetCtrlAttribute(panel, control, ATTR_XGRID_VISIBLE, 0);
    SetCtrlAttribute(panel, control, ATTR_YGRID_VISIBLE, 0);
    SetCtrlAttribute(panel, control, ATTR_GRAPH_BGCOLOR, VAL_BLACK);
    SetCtrlAttribute(panel, control, ATTR_PLOT_BGCOLOR, VAL_BLACK);
    SetCursorAttribute(panel, control, kGraphCursor, ATTR_CURSOR_MODE, VAL_FREE_FORM);
    SetCursorAttribute(panel, control, kGraphCursor, ATTR_CROSS_HAIR_STYLE, VAL_NO_CROSS);
    SetCursorAttribute(panel, control, kGraphCursor, ATTR_CURSOR_POINT_STYLE, VAL_NO_POINT);
    SetCursorAttribute(panel, control, kGraphCursor, ATTR_CURSOR_COLOR, VAL_TRANSPARENT);
    InstallCtrlCallback(panel, control, &GraphCallback, bar);

    bar->flags = kProportional | (vertical ? kVertical : 0u);
    SetBarHeight(bar, height);
    SetBarWidth(bar, width);
    bar->callback = callback;
    bar->callbackData = callbackData;
    bar->color = color;
    bar->pageSize = 10;
    bar->minimum = 0;
    bar->maximum = 100;
    bar->value = 0;
    bar->hitRegion = kNone;
    bar->repeatCall = &ScrollBarDeferredCall;
    *record = bar;
    return 0;
}

// Ends a live bar: out of the table, lock released and discarded, the
// graph's callback removed, the record freed.
int DiscardScrollBarInfo(ScrollBarInfo *bar, bool lockHeld)
{
    if (!bar || !bar->valid) {
        return 0;
    }
    bar->valid = 0;
    LiveBars().erase(bar->id);
    if (!lockHeld) {
        CmtGetLock(bar->lock);
    }
    CmtReleaseLock(bar->lock);
    CmtDiscardLock(bar->lock);
    InstallCtrlCallback(bar->panel, bar->control, nullptr, nullptr);
    free(bar);
    return 0;
}

// Draws a new bar and ends its creation: the lock taken by
// CreateScrollBarInfo is released, or on a failed drawing the record is
// discarded. Returns the control id or -1.
int FinishCreation(ScrollBarInfo *bar)
{
    const int control = bar->control;
    if (DrawScrollBar(bar) < 0) {
        DiscardScrollBarInfo(bar, true);
        return -1;
    }
    CmtReleaseLock(bar->lock);
    return control;
}

// ---------------------------------------------------------------------------
// Mouse, keys and the repeat

// The repeat call carries the bar's identity and the press it belongs to,
// never the record's address: a bar discarded meanwhile, or a later press,
// ends it without anything being touched.
void *RepeatTicket(const ScrollBarInfo *bar)
{
    const uint64_t ticket = (uint64_t(bar->id) << 32) | bar->pressCount;
    return reinterpret_cast<void *>(static_cast<uintptr_t>(ticket));
}

void ScrollBarDeferredCall(void *data)
{
    const auto ticket = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data));
    ScrollBarInfo *bar = BarById(static_cast<unsigned>(ticket >> 32));
    if (!bar || bar->pressCount != static_cast<unsigned>(ticket & 0xFFFFFFFFu) ||
        bar->hitRegion == kNone) {
        return;
    }
    {
        BarLock lock(bar);
        if (lock.status() < 0) {
            return;
        }
        const uint32_t ticks = static_cast<uint32_t>(EngineClock() - bar->pressTime);
        const uint64_t elapsedMs = uint64_t(ticks) * 1000u / ENGINE_CLOCKS_PER_SEC;
        const unsigned id = bar->id;
        if (elapsedMs > kButtonRepeatDelayMs) {
            UpdateScrollBarPosition(bar, bar->hitRegion);
        }
        if (BarById(id) != bar) {
            return;
        }
    }
    PostDeferredCallToThread(bar->repeatCall, data, CurrThreadId());
}

void OnPress(ScrollBarInfo *bar)
{
    bar->pressTime = static_cast<unsigned long>(EngineClock());
    bar->pressCount++;
    bar->hitRegion = DoHitTest(bar);
    bar->pressPosition = CursorPosition(bar);
    bar->pressValue = bar->value;
    GetThumbClickOffsetFromMiddle(bar);
    const unsigned id = bar->id;
    UpdateScrollBarPosition(bar, bar->hitRegion);
    if (BarById(id) == bar && bar->hitRegion != kThumb) {
        PostDeferredCallToThread(bar->repeatCall, RepeatTicket(bar), CurrThreadId());
    }
}

void OnRelease(ScrollBarInfo *bar)
{
    // The cursor is parked so that the next press moves it again.
    SetGraphCursor(bar->panel, bar->control, kGraphCursor, 1.0, 1.0);
    bar->hitRegion = kNone;
    DrawScrollBar(bar);
    NotifyEnd(bar);
}

// Keys of a focused bar. The bar takes Up, Down, Page Up, Page Down, Home
// and End without modifiers, and only those: they act on the bar and are
// swallowed even when the value is already at its end, so that a key never
// acts on the bar at one moment and reaches the menus at the next. The menu
// shortcuts on the same keys (Contrast Up/Down, Zoom In/Out) act whenever the
// focus is not on a bar. Every other key, modified arrows, Left, Right,
// Enter, Esc and Tab included, is passed on (result 0) to the menus and the
// window, so that no shortcut is lost while a bar has the focus.
int OnKey(ScrollBarInfo *bar, int keyCode)
{
    const int64_t value = bar->value;
    const int64_t page = bar->pageSize;
    int64_t proposed = 0;
    int event = 0;
    switch (keyCode) {
    case VAL_UP_ARROW_VKEY:
        proposed = value - 1;
        event = SCROLLBAR_EVENT_LINE_UP;
        break;
    case VAL_DOWN_ARROW_VKEY:
        proposed = value + 1;
        event = SCROLLBAR_EVENT_LINE_DOWN;
        break;
    case VAL_PAGE_UP_VKEY:
        proposed = value - page;
        event = SCROLLBAR_EVENT_PAGE_UP;
        break;
    case VAL_PAGE_DOWN_VKEY:
        proposed = value + page;
        event = SCROLLBAR_EVENT_PAGE_DOWN;
        break;
    case VAL_HOME_VKEY:
        proposed = bar->minimum;
        event = SCROLLBAR_EVENT_TRACK;
        break;
    case VAL_END_VKEY:
        proposed = bar->maximum;
        event = SCROLLBAR_EVENT_TRACK;
        break;
    default:
        return 0;
    }
    const unsigned id = bar->id;
    const uint32_t before = bar->value;
    SetScrollBarPosition(bar, proposed, event);
    if (BarById(id) == bar && bar->value != before) {
        NotifyEnd(bar);
    }
    return 1;
}

int GraphCallback(int, int, int event, void *callbackData, int eventData1, int)
{
    ScrollBarInfo *bar = BarByRecord(callbackData);
    if (!bar || !bar->valid) {
        return 0;
    }
    if (event == EVENT_DISCARD) {
        DiscardScrollBarInfo(bar, false);
        return 0;
    }
    BarLock lock(bar);
    if (lock.status() < 0) {
        return 0;
    }
    switch (event) {
    case EVENT_VAL_CHANGED:
        if (bar->hitRegion == kNone) {
            OnPress(bar);
        } else if (bar->hitRegion == kThumb) {
            UpdateScrollBarPosition(bar, kThumb);
        }
        return 0;
    case EVENT_COMMIT:
        OnRelease(bar);
        return 0;
    case EVENT_KEYPRESS:
        return OnKey(bar, eventData1);
    default:
        return 0;
    }
}

// Checks an attribute value and applies it. Returns 0, -3 or -4; *changed
// tells whether the bar needs a redraw.
int ApplyAttribute(ScrollBarInfo *bar, int attribute, int value, bool *changed)
{
    const auto u = static_cast<uint32_t>(value);
    const bool vertical = IsVertical(bar);
    *changed = false;
    switch (attribute) {
    case ATTR_SCROLLBAR_VALUE:
        if (u < bar->minimum || u > bar->maximum) {
            return SCROLLBAR_ERR_OUT_OF_RANGE;
        }
        bar->value = u;
        break;
    case ATTR_SCROLLBAR_PAGE_SIZE:
        bar->pageSize = u;
        break;
    case ATTR_SCROLLBAR_MIN:
        if (u >= bar->maximum) {
            return SCROLLBAR_ERR_OUT_OF_RANGE;
        }
        bar->minimum = u;
        break;
    case ATTR_SCROLLBAR_MAX:
        if (u <= bar->minimum) {
            return SCROLLBAR_ERR_OUT_OF_RANGE;
        }
        bar->maximum = u;
        break;
    case ATTR_SCROLLBAR_COLOR:
        if (value < 0 || value > 0xFFFFFF) {
            return SCROLLBAR_ERR_OUT_OF_RANGE;
        }
        bar->color = value;
        break;
    case ATTR_SCROLLBAR_WIDTH:
        if (value < (vertical ? 16 : 64) || value > kMaxExtent) {
            return SCROLLBAR_ERR_OUT_OF_RANGE;
        }
        SetBarWidth(bar, value);
        break;
    case ATTR_SCROLLBAR_HEIGHT:
        if (value < (vertical ? 64 : 16) || value > kMaxExtent) {
            return SCROLLBAR_ERR_OUT_OF_RANGE;
        }
        SetBarHeight(bar, value);
        break;
    case ATTR_SCROLLBAR_VERTICAL: {
        if ((value != 0) == vertical) {
            return 0;
        }
        bar->flags ^= kVertical;
        const int oldWidth = bar->width;
        const int oldHeight = bar->height;
        SetBarWidth(bar, oldHeight);
        SetBarHeight(bar, oldWidth);
        break;
    }
    case ATTR_SCROLLBAR_PROPORTIONAL_THUMB:
        if ((value != 0) == ((bar->flags & kProportional) != 0)) {
            return 0;
        }
        bar->flags ^= kProportional;
        break;
    default:
        return SCROLLBAR_ERR_UNKNOWN_ATTR;
    }
    *changed = true;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------

int ScrollBar_Create(int panel, int top, int left, int vertical, CtrlCallbackPtr callback,
                     void *callbackData)
{
    const int control = NewCtrl(panel, CTRL_GRAPH, "scroll bar", top, left);
    if (control <= 0) {
        return SCROLLBAR_ERR_NOT_A_BAR;
    }
    ScrollBarInfo *bar = nullptr;
    const int height = vertical ? 120 : 16;
    const int width = vertical ? 16 : 120;
    if (CreateScrollBarInfo(panel, control, vertical, callback, callbackData, height, width,
                            kDefaultColor, &bar) < 0 ||
        FinishCreation(bar) < 0) {
        DiscardCtrl(panel, control);
        return SCROLLBAR_ERR_NOT_A_BAR;
    }
    return control;
}

int ScrollBar_ConvertFromGraph(int panel, int control, CtrlCallbackPtr callback,
                               void *callbackData)
{
    int style = 0;
    if (GetCtrlAttribute(panel, control, ATTR_CTRL_STYLE, &style) < 0) {
        return SCROLLBAR_ERR_NOT_A_BAR;
    }
    if (style != CTRL_GRAPH) {
        return SCROLLBAR_ERR_NOT_A_GRAPH;
    }
    // A bar already: its record holds the graph's callback, and converting
    // again would lose it.
    if (GetScrollBarPtr(panel, control)) {
        return SCROLLBAR_ERR_NOT_A_BAR;
    }
    if (!callback) {
        GetCtrlAttribute(panel, control, ATTR_CALLBACK_FUNCTION_POINTER, &callback);
        GetCtrlAttribute(panel, control, ATTR_CALLBACK_DATA, &callbackData);
    }
    int width = 0;
    int height = 0;
    int color = 0;
    if (GetCtrlAttribute(panel, control, ATTR_WIDTH, &width) < 0 ||
        GetCtrlAttribute(panel, control, ATTR_HEIGHT, &height) < 0 ||
        GetCtrlAttribute(panel, control, ATTR_PLOT_BGCOLOR, &color) < 0) {
        return SCROLLBAR_ERR_NOT_A_BAR;
    }
    const bool vertical = width <= height;
    if (vertical) {
        width = std::clamp(width, 16, kMaxExtent);
        height = std::clamp(height, 64, kMaxExtent);
    } else {
        width = std::clamp(width, 64, kMaxExtent);
        height = std::clamp(height, 16, kMaxExtent);
    }
    ScrollBarInfo *bar = nullptr;
    if (CreateScrollBarInfo(panel, control, vertical, callback, callbackData, height, width,
                            color, &bar) < 0) {
        return SCROLLBAR_ERR_NOT_A_BAR;
    }
    return FinishCreation(bar);
}

int ScrollBar_RevertToGraph(int panel, int control)
{
    ScrollBarInfo *bar = GetScrollBarPtr(panel, control);
    if (!bar) {
        return SCROLLBAR_ERR_NOT_A_BAR;
    }
    SetCtrlAttribute(panel, control, ATTR_PLOT_BGCOLOR, bar->color);
    DiscardScrollBarInfo(bar, false);
    return control;
}

int ScrollBar_SetAttribute(int panel, int control, int attribute, int value)
{
    return WithLockedBar(panel, control, [&](ScrollBarInfo *bar) {
        bool changed = false;
        const int result = ApplyAttribute(bar, attribute, value, &changed);
        if (changed) {
            DrawScrollBar(bar);
        }
        return result;
    });
}

int ScrollBar_GetAttribute(int panel, int control, int attribute, int *value)
{
    return WithLockedBar(panel, control, [&](ScrollBarInfo *bar) {
        int v = 0;
        switch (attribute) {
        case ATTR_SCROLLBAR_VALUE: v = static_cast<int>(bar->value); break;
        case ATTR_SCROLLBAR_PAGE_SIZE: v = static_cast<int>(bar->pageSize); break;
        case ATTR_SCROLLBAR_MIN: v = static_cast<int>(bar->minimum); break;
        case ATTR_SCROLLBAR_MAX: v = static_cast<int>(bar->maximum); break;
        case ATTR_SCROLLBAR_COLOR: v = bar->color; break;
        case ATTR_SCROLLBAR_WIDTH: v = bar->width; break;
        case ATTR_SCROLLBAR_HEIGHT: v = bar->height; break;
        case ATTR_SCROLLBAR_VERTICAL: v = IsVertical(bar) ? 1 : 0; break;
        case ATTR_SCROLLBAR_PROPORTIONAL_THUMB: v = (bar->flags & kProportional) ? 1 : 0; break;
        default: return int(SCROLLBAR_ERR_UNKNOWN_ATTR);
        }
        *value = v;
        return 0;
    });
}

int *ScrollBar_EventValue(int eventData2)
{
    for (const OfferedValue &o : OfferedValues()) {
        if (o.ticket == eventData2) {
            return o.address;
        }
    }
    return nullptr;
}
