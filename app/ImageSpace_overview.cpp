// The overview window's drawing: the whole plane of an image window, reduced
// by a whole number so that it fits above the canvas label, and the field of
// view as a yellow frame.
#include "ImageSpace.h"

#include "Overview_ui.h"
#include "WorkSpace.h"

#include "userint.h"

#include <algorithm>
#include <climits>
#include <cstdio>

int ratio = 1;

namespace {

// Whether the record is one of the current workspace's image windows (a
// window of another workspace, or one already taken out of its list, does
// not draw into this overview).
bool InCurrentWorkSpace(const WorkSpace &ws, const ImageSpace *is)
{
    for (int k = 1; k <= ws.nImageSpaces; ++k) {
        if (ListGetPtrToItem(ws.imageSpaces, k) == is) {
            return true;
        }
    }
    return false;
}

}  // namespace

int UpdateOverviewIfNecessary(ImageSpace *is)
{
    const WorkSpace *ws = GetCurrentWorkSpace();
    if (!is || !ws || ws->overviewShown != 1 || !InCurrentWorkSpace(*ws, is)) {
        return 0;
    }
    const int overview = ws->overviewPanel;
    ratio = SetOverviewPanelCanvasSize(overview, is->data.dims[0], is->data.dims[1]);
    const Rect whole = MakeRect(0, 0, VAL_ENTIRE_OBJECT, VAL_ENTIRE_OBJECT);
    CanvasDrawBitmap(overview, OVERVPANEL_OV_CANVAS, is->currentBitmap, whole, whole);
    DrawOverviewCanvasFOVBox(overview, is->fov.top, is->fov.left, is->fov.height, is->fov.width,
                             ratio);
    return 0;
}

int SetOverviewPanelCanvasSize(int overview, int w, int h)
{
    // Both are positive in the panel's design; a panel squeezed to nothing
    // still gets a reduction.
    int pw = 0;
    int ah = 0;
    GetPanelAttribute(overview, ATTR_WIDTH, &pw);
    GetCtrlAttribute(overview, OVERVPANEL_OV_CANVAS, ATTR_LABEL_TOP, &ah);
    pw = std::max(pw, 1);
    ah = std::max(ah, 1);
    int k = 1;
    int labelLeft = pw / 2;
    if (w > pw || h > ah) {
        // The smallest k, counting up from w / pw, with h / k < ah and
        // w / k < pw: each holds from h / ah + 1 (w / pw + 1) on.
        const long long smallest = std::max(static_cast<long long>(h) / ah + 1,
                                            static_cast<long long>(w) / pw + 1);
        k = static_cast<int>(std::min<long long>(smallest, INT_MAX));
        labelLeft = pw / 2 - 12;
    }
    // An image far narrower than high (or flatter than wide) still gets a
    // canvas of at least one pixel each way, so that it shows.
    const int cw = std::max(w / k, 1);
    const int ch = std::max(h / k, 1);
    SetCtrlAttribute(overview, OVERVPANEL_OV_CANVAS, ATTR_HEIGHT, ch);
    SetCtrlAttribute(overview, OVERVPANEL_OV_CANVAS, ATTR_WIDTH, cw);
    SetCtrlAttribute(overview, OVERVPANEL_OV_CANVAS, ATTR_LEFT, pw / 2 - cw / 2);
    SetCtrlAttribute(overview, OVERVPANEL_OV_CANVAS, ATTR_TOP, ah / 2 - ch / 2);
    char label[32];
    std::snprintf(label, sizeof label, "1:%d", k);
    SetCtrlAttribute(overview, OVERVPANEL_OV_CANVAS, ATTR_LABEL_TEXT, label);
    SetCtrlAttribute(overview, OVERVPANEL_OV_CANVAS, ATTR_LABEL_LEFT, labelLeft);
    SetCtrlAttribute(overview, OVERVPANEL_OV_CANVAS, ATTR_LABEL_TOP, ah);
    return k;
}

int DrawOverviewCanvasFOVBox(int overview, int top, int left, int height, int width, int r)
{
    r = std::max(r, 1);
    SetCtrlAttribute(overview, OVERVPANEL_OV_CANVAS, ATTR_PEN_COLOR, VAL_YELLOW);
    CanvasDrawRect(overview, OVERVPANEL_OV_CANVAS,
                   MakeRect(top / r, left / r, height / r, width / r), VAL_DRAW_FRAME);
    return 0;
}
