// Shared set-up of the overview tests: real image windows opened from ICS
// files, the overview of the current workspace, and what its canvas should
// show.
#pragma once

#include "imagewin_fixture.h"

#include "Overview.h"
#include "Overview_ui.h"
#include "ScrollBar.h"

#include <string>

class OverviewTest : public ImageWindowTest {
protected:
    // A plane whose neighbouring pixels differ, so that a misplaced sample shows.
    std::string WriteImage(const std::string &name, int width, int height)
    {
        return WriteU16(name, {size_t(width), size_t(height)},
                        [](int x, int y, int) { return (x * 7 + y * 13) % 1000; });
    }

    static int OverviewPanel() { return GetCurrentWorkSpace()->overviewPanel; }

    static std::string Label(int overview)
    {
        char text[64] = "";
        GetCtrlAttribute(overview, OVERVPANEL_OV_CANVAS, ATTR_LABEL_TEXT, text);
        return text;
    }

    static int MenuChecked(int workspace)
    {
        int checked = -1;
        GetMenuBarAttribute(Bar(workspace), MAINMENU_OPTIONS_OVERVIEW, ATTR_CHECKED, &checked);
        return checked;
    }

    // The overview on or off, its flag, check mark and window agreeing.
    static void ExpectOverviewState(int workspace, int on)
    {
        EXPECT_EQ(Ws(workspace)->overviewShown, on);
        EXPECT_EQ(MenuChecked(workspace), on);
        EXPECT_EQ(Attr(Ws(workspace)->overviewPanel, ATTR_VISIBLE), on);
    }

    // The overview canvas shows the whole plane of the window reduced by
    // `reduction` (nearest neighbour over the canvas, each image pixel a grey
    // of its display byte) with the field of view / reduction framed in
    // yellow, one pixel wide.
    static void ExpectOverviewShows(const ImageSpace *is, int reduction)
    {
        const int ov = GetCurrentWorkSpace()->overviewPanel;
        const int W = is->data.dims[0];
        const int H = is->data.dims[1];
        const int cW = Ctrl(ov, OVERVPANEL_OV_CANVAS, ATTR_WIDTH);
        const int cH = Ctrl(ov, OVERVPANEL_OV_CANVAS, ATTR_HEIGHT);
        ASSERT_EQ(cW, W / reduction);
        ASSERT_EQ(cH, H / reduction);
        EXPECT_EQ(Label(ov), "1:" + std::to_string(reduction));
        const Rect f = is->fov;
        const Rect frame = MakeRect(f.top / reduction, f.left / reduction, f.height / reduction,
                                    f.width / reduction);
        const auto *data = static_cast<const uint16_t *>(GetCurrent2DImageDataPtr(&is->data));
        ASSERT_NE(data, nullptr);
        int wrong = 0;
        for (int y = 0; y < cH && wrong < 5; ++y) {
            for (int x = 0; x < cW && wrong < 5; ++x) {
                const bool inside = y >= frame.top && y < frame.top + frame.height &&
                                    x >= frame.left && x < frame.left + frame.width;
                const bool edge = inside && (y == frame.top || y == frame.top + frame.height - 1 ||
                                             x == frame.left || x == frame.left + frame.width - 1);
                const int sx = static_cast<int>((2LL * x + 1) * W / (2LL * cW));
                const int sy = static_cast<int>((2LL * y + 1) * H / (2LL * cH));
                const int expected =
                    edge ? 0xFFFF00
                         : Byte(static_cast<float>(data[size_t(sy) * W + sx]), is->minVal,
                                is->maxVal) * 0x010101;
                int colour = -1;
                CanvasGetPixel(ov, OVERVPANEL_OV_CANVAS, x, y, &colour);
                if (colour != expected) {
                    ADD_FAILURE() << "overview pixel (" << x << ", " << y << ") shows " << std::hex
                                  << colour << ", expected " << expected;
                    ++wrong;
                }
            }
        }
    }
};
