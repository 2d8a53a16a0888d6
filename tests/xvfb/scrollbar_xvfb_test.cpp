// A real bar on a real X display: the X server's own pointer (moved and
// pressed through the XTEST extension) holds the bar's right arrow; the
// value must grow while it is held, on the real clock, and END must arrive
// with the release.
#include "../app/scrollbar_fixture.h"

#include "utility.h"

#include <dlfcn.h>

#include <string>

namespace sbtest {
namespace {

// The few Xlib and XTEST entry points needed, looked up at run time (the
// libraries come with the X client packages; no headers needed).
class XPointer {
public:
    XPointer()
    {
        x11_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x11_ || !xtst_) {
            return;
        }
        openDisplay_ = reinterpret_cast<OpenDisplay>(dlsym(x11_, "XOpenDisplay"));
        closeDisplay_ = reinterpret_cast<CloseDisplay>(dlsym(x11_, "XCloseDisplay"));
        flush_ = reinterpret_cast<Flush>(dlsym(x11_, "XFlush"));
        motion_ = reinterpret_cast<FakeMotion>(dlsym(xtst_, "XTestFakeMotionEvent"));
        button_ = reinterpret_cast<FakeButton>(dlsym(xtst_, "XTestFakeButtonEvent"));
        if (openDisplay_ && closeDisplay_ && flush_ && motion_ && button_) {
            display_ = openDisplay_(nullptr);
        }
    }
    ~XPointer()
    {
        if (display_) {
            closeDisplay_(display_);
        }
        if (xtst_) {
            dlclose(xtst_);
        }
        if (x11_) {
            dlclose(x11_);
        }
    }
    bool ready() const { return display_ != nullptr; }
    void MoveTo(int x, int y)
    {
        motion_(display_, -1, x, y, 0);
        flush_(display_);
    }
    void Button(bool press)
    {
        button_(display_, 1, press ? 1 : 0, 0);
        flush_(display_);
    }

private:
    using OpenDisplay = void *(*)(const char *);
    using CloseDisplay = int (*)(void *);
    using Flush = int (*)(void *);
    using FakeMotion = int (*)(void *, int, int, int, unsigned long);
    using FakeButton = int (*)(void *, unsigned, int, unsigned long);
    void *x11_ = nullptr;
    void *xtst_ = nullptr;
    void *display_ = nullptr;
    OpenDisplay openDisplay_ = nullptr;
    CloseDisplay closeDisplay_ = nullptr;
    Flush flush_ = nullptr;
    FakeMotion motion_ = nullptr;
    FakeButton button_ = nullptr;
};

// Lets the program run for `ms` milliseconds of the real clock, or until
// `done` says so.
template <typename Done>
void RunFor(long long ms, Done done)
{
    const long long start = EngineClockMs();
    while (EngineClockMs() - start < ms && !done()) {
        ProcessSystemEvents();
    }
}

void RunFor(long long ms)
{
    RunFor(ms, [] { return false; });
}

size_t Count(const std::vector<Event> &events, int event)
{
    size_t n = 0;
    for (const Event &e : events) {
        n += e.event == event ? 1 : 0;
    }
    return n;
}

TEST(ScrollBarOnScreen, HoldingTheArrowRepeatsUntilTheRelease)
{
    // Started as the program starts (not in the layer's test mode), so that
    // the mouse state the layer reports is the X server's.
    char name[] = "kalmio";
    char *argv[] = {name, nullptr};
    ASSERT_NE(InitCVIRTE(nullptr, argv, nullptr), 0);
    XPointer pointer;
    ASSERT_TRUE(pointer.ready()) << "no X display, or libXtst.so.6 missing";

    const int panel = NewPanel(0, "scroll bar", 100, 100, 200, 320);
    ASSERT_GT(panel, 0);
    Recorder rec;
    const int bar = ScrollBar_Create(panel, 40, 20, 0, &RecordingCallback, &rec);
    ASSERT_GT(bar, 0);
    ASSERT_EQ(ScrollBar_SetAttribute(panel, bar, ATTR_SCROLLBAR_WIDTH, 260), 0);
    ASSERT_EQ(ScrollBar_SetAttribute(panel, bar, ATTR_SCROLLBAR_MAX, 1000000), 0);
    DisplayPanel(panel);
    RunFor(300);

    // Where the control is on the screen: put the pointer somewhere and ask
    // the layer where that is relative to the control.
    pointer.MoveTo(600, 500);
    int rx = 0, ry = 0, left = 0, right = 0, keys = 0;
    RunFor(100);
    ASSERT_GE(GetRelativeMouseState(panel, bar, &rx, &ry, &left, &right, &keys), 0);
    const int originX = 600 - rx;
    const int originY = 500 - ry;

    // Hold the right arrow (its middle, x = w - 10).
    const Pixel arrow = PixelAlong(panel, bar, 250);
    pointer.MoveTo(originX + arrow.x, originY + arrow.y);
    RunFor(100);
    pointer.Button(true);
    RunFor(200, [&] { return !rec.events.empty(); });
    ASSERT_FALSE(rec.events.empty()) << "the press did not reach the bar";
    EXPECT_EQ(rec.events.front(), (Event{SCROLLBAR_EVENT_LINE_DOWN, 1}));

    RunFor(1200);
    const int held = Attr(panel, bar, ATTR_SCROLLBAR_VALUE);
    EXPECT_GT(held, 1) << "the held arrow did not repeat";
    EXPECT_EQ(Count(rec.events, SCROLLBAR_EVENT_END), 0u);

    pointer.Button(false);
    RunFor(2000, [&] { return Count(rec.events, SCROLLBAR_EVENT_END) > 0; });
    ASSERT_EQ(Count(rec.events, SCROLLBAR_EVENT_END), 1u) << "no END after the release";
    const int released = Attr(panel, bar, ATTR_SCROLLBAR_VALUE);
    EXPECT_EQ(rec.events.back(), (Event{SCROLLBAR_EVENT_END, released}));
    EXPECT_GE(released, held);
    EXPECT_EQ(Count(rec.events, SCROLLBAR_EVENT_LINE_DOWN), static_cast<size_t>(released));

    // nothing repeats after the release
    RunFor(300);
    EXPECT_EQ(Attr(panel, bar, ATTR_SCROLLBAR_VALUE), released);
    EXPECT_EQ(rec.events.back().event, SCROLLBAR_EVENT_END);

    DiscardPanel(panel);
}

}  // namespace
}  // namespace sbtest
