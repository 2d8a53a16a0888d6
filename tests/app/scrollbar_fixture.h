// Shared fixture of the scroll-bar tests: a bare panel, a callback that
// records every event (and can veto or change values), and helpers that
// turn a position along a bar into the pixel the mouse must press and read
// the thumb back from the bar's picture.
#pragma once

#include "ScrollBar.h"
#include "testhooks.h"
#include "userint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace sbtest {

struct Event {
    int event;
    int value;  // eventData1
    bool operator==(const Event &o) const { return event == o.event && value == o.value; }
};

inline std::ostream &operator<<(std::ostream &os, const Event &e)
{
    static const char *names[] = {"?",     "LINE_UP", "LINE_DOWN", "PAGE_UP",
                                  "PAGE_DOWN", "TRACK", "END"};
    return os << (e.event >= 1 && e.event <= 6 ? names[e.event] : "?") << "(" << e.value << ")";
}

// What the recording callback does besides recording.
struct Behaviour {
    // Events (1..6) answered with a nonzero result.
    std::vector<int> veto;
    // Called with the event and the offered value's address; may change it.
    std::function<void(int event, int *value)> edit;
};

struct Recorder {
    std::vector<Event> events;
    Behaviour behaviour;
    int lastPanel = 0;
    int lastControl = 0;
};

inline int RecordingCallback(int panel, int control, int event, void *callbackData,
                             int eventData1, int eventData2)
{
    auto *rec = static_cast<Recorder *>(callbackData);
    rec->lastPanel = panel;
    rec->lastControl = control;
    rec->events.push_back({event, eventData1});
    int *offered = ScrollBar_EventValue(eventData2);
    EXPECT_NE(offered, nullptr) << "event " << event << " offers no value";
    if (offered) {
        EXPECT_EQ(*offered, eventData1);
        if (rec->behaviour.edit) {
            rec->behaviour.edit(event, offered);
        }
    }
    for (int v : rec->behaviour.veto) {
        if (v == event) {
            return 1;
        }
    }
    return 0;
}

inline int Attr(int panel, int bar, int attribute)
{
    int v = -12345;
    EXPECT_EQ(ScrollBar_GetAttribute(panel, bar, attribute, &v), 0);
    return v;
}

// Where the bar's axes put position p along the bar (axis units), in
// control pixels; the other coordinate is the middle of the bar across.
struct Pixel {
    int x;
    int y;
};

// Where the bar's axes put the point (x, y) (axis units), in control
// pixels: x 0 .. w - 3 over the plot area's columns, y 1 .. h - 2 over its
// rows, bottom up.
inline Pixel PixelAt(int panel, int bar, double x, double y)
{
    const int w = Attr(panel, bar, ATTR_SCROLLBAR_WIDTH);
    const int h = Attr(panel, bar, ATTR_SCROLLBAR_HEIGHT);
    int left = 0, top = 0, areaW = 0, areaH = 0;
    GetCtrlAttribute(panel, bar, ATTR_PLOT_AREA_LEFT, &left);
    GetCtrlAttribute(panel, bar, ATTR_PLOT_AREA_TOP, &top);
    GetCtrlAttribute(panel, bar, ATTR_PLOT_AREA_WIDTH, &areaW);
    GetCtrlAttribute(panel, bar, ATTR_PLOT_AREA_HEIGHT, &areaH);
    return {left + static_cast<int>(std::lround(x * (areaW - 1) / double(w - 3))),
            top + static_cast<int>(std::lround((h - 2 - y) * (areaH - 1) / double(h - 3)))};
}

// Position p along the bar, in the middle of the bar across.
inline Pixel PixelAlong(int panel, int bar, int p)
{
    const int w = Attr(panel, bar, ATTR_SCROLLBAR_WIDTH);
    const int h = Attr(panel, bar, ATTR_SCROLLBAR_HEIGHT);
    if (Attr(panel, bar, ATTR_SCROLLBAR_VERTICAL)) {
        return PixelAt(panel, bar, (w - 3) / 2.0, p);
    }
    return PixelAt(panel, bar, p, (h - 1) / 2.0);
}

// Presses (and optionally releases) the mouse at position p along the bar,
// checking that the graph's cursor lands on p.
inline void PressAt(int panel, int bar, int p)
{
    const bool vertical = Attr(panel, bar, ATTR_SCROLLBAR_VERTICAL) != 0;
    const Pixel px = PixelAlong(panel, bar, p);
    enginetest::MouseDown(panel, bar, px.x, px.y);
    double x = -1, y = -1;
    if (GetGraphCursor(panel, bar, 1, &x, &y) >= 0) {   // (the press may discard the bar)
        EXPECT_EQ(static_cast<int>((vertical ? y : x) + 0.5), p)
            << "the press did not land on " << p;
    }
}

inline void MoveTo(int panel, int bar, int p)
{
    const Pixel px = PixelAlong(panel, bar, p);
    enginetest::MouseMove(panel, bar, px.x, px.y);
}

inline void ReleaseAt(int panel, int bar, int p)
{
    const Pixel px = PixelAlong(panel, bar, p);
    enginetest::MouseUp(panel, bar, px.x, px.y);
}

inline void ClickAt(int panel, int bar, int p)
{
    PressAt(panel, bar, p);
    ReleaseAt(panel, bar, p);
}

// The bar's picture as the user sees it, pixel by pixel (0x00RRGGBB).
class Picture {
public:
    Picture(int panel, int bar)
    {
        int bitmap = 0;
        EXPECT_GE(GetCtrlDisplayBitmap(panel, bar, 0, &bitmap), 0);
        int rowBytes = 0, depth = 0;
        EXPECT_GE(GetBitmapData(bitmap, &rowBytes, &depth, &width_, &height_, nullptr, nullptr,
                                nullptr),
                  0);
        EXPECT_EQ(depth, 24);
        bits_.resize(static_cast<size_t>(width_) * height_ * 3);
        GetBitmapData(bitmap, nullptr, nullptr, nullptr, nullptr, nullptr, bits_.data(), nullptr);
        DiscardBitmap(bitmap);
    }
    int At(Pixel p) const
    {
        if (p.x < 0 || p.y < 0 || p.x >= width_ || p.y >= height_) {
            return -1;
        }
        const unsigned char *px = &bits_[(static_cast<size_t>(p.y) * width_ + p.x) * 3];
        return (px[0] << 16) | (px[1] << 8) | px[2];
    }
    bool operator==(const Picture &o) const { return bits_ == o.bits_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<unsigned char> bits_;
};

struct Thumb {
    int low;   // -1: no thumb
    int high;
    bool operator==(const Thumb &o) const { return low == o.low && high == o.high; }
};

inline std::ostream &operator<<(std::ostream &os, const Thumb &t)
{
    return os << "thumb " << t.low << ".." << t.high;
}

inline void HiliteAndShade(int color, int *highlight, int *shade)
{
    *highlight = 0;
    *shade = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int c = (color >> shift) & 0xFF;
        *highlight |= ((c + 768) >> 2) << shift;
        *shade |= (3 * (c >> 2)) << shift;
    }
}

// Reads the thumb's edges from the picture: along the middle of the bar,
// between the two separators, the thumb's raised bevel shows its lower
// edge in one colour and its higher edge in the other (horizontal: left
// highlight, right shade; vertical: top highlight, bottom shade).
inline Thumb ThumbInPicture(int panel, int bar)
{
    const bool vertical = Attr(panel, bar, ATTR_SCROLLBAR_VERTICAL) != 0;
    const int length = vertical ? Attr(panel, bar, ATTR_SCROLLBAR_HEIGHT)
                                : Attr(panel, bar, ATTR_SCROLLBAR_WIDTH);
    int highlight = 0, shade = 0;
    HiliteAndShade(Attr(panel, bar, ATTR_SCROLLBAR_COLOR), &highlight, &shade);
    const int lowColor = vertical ? shade : highlight;
    const int highColor = vertical ? highlight : shade;
    const Picture picture(panel, bar);
    const int first = vertical ? 15 : 14;
    const int last = length - (vertical ? 16 : 17);
    Thumb t{-1, -1};
    for (int p = first; p <= last; ++p) {
        const int c = picture.At(PixelAlong(panel, bar, p));
        if (c == lowColor && t.low == -1) {
            t.low = p;
        } else if (c == highColor) {
            t.high = p;
        }
    }
    return t;
}

class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        enginetest::Init();
        enginetest::SetClockMs(0);
        panel = NewPanel(0, "scroll bars", 20, 20, 400, 400);
        ASSERT_GT(panel, 0);
        DisplayPanel(panel);
    }
    void TearDown() override
    {
        // Discarded as the program does, so that its bars end with it.
        DiscardPanel(panel);
        enginetest::Reset();
    }

    int NewBar(bool vertical, Recorder *rec)
    {
        const int bar = ScrollBar_Create(panel, 10, 10, vertical ? 1 : 0,
                                         rec ? &RecordingCallback : nullptr, rec);
        EXPECT_GT(bar, 0);
        return bar;
    }
    void Set(int bar, int attribute, int value)
    {
        ASSERT_EQ(ScrollBar_SetAttribute(panel, bar, attribute, value), 0)
            << "attribute " << attribute << " = " << value;
    }
    int Value(int bar) { return Attr(panel, bar, ATTR_SCROLLBAR_VALUE); }

    int panel = 0;
};

}  // namespace sbtest
