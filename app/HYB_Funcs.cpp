// Image windows: panel, layout, zoom and field of view.
#include "HYB_Funcs.h"

#include "HYB_Panel.h"
#include "Kalmio_ui.h"
#include "ImageSpace.h"
#include "PanelAttributes.h"
#include "ScrollBar.h"
#include "WorkSpace.h"

#include "userint.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>

// ===========================================================================
// Layout arithmetic

namespace {

// The shortest a clipped canvas side may be, unless the scaled image side is itself shorter. For
// example, a 40-pixel image side keeps 40 pixels, and a 500-pixel side is clipped to no less than
// 65.
constexpr int kMinClippedCanvas = 65;

// A double as an int, truncated toward zero and held within [lo, hi]
// (NaN gives lo).
int TruncateWithin(double v, int lo, int hi)
{
    // Written as a negated >= so that NaN, for which every comparison is false, also lands on lo.
    if (!(v >= lo)) {
        return lo;
    }
    if (v >= hi) {
        return hi;
    }
    // Reached only when lo <= v < hi, so the truncating cast stays within the int range.
    return static_cast<int>(v);
}

}  // namespace

int ScaledImageSize(int size, float scale)
{
    // For example, 500 image pixels at scale 0.5 gives 250. The cap keeps later sums of canvas,
    // control box and margin within int.
    return TruncateWithin(static_cast<double>(size) * scale, 0, kMaxScaledSize);
}

float ZoomedScale(float scale, int zoomIn)
{
    // For example, 1.0 zoomed in gives 2.0. A scale of 1024 zoomed in stays at 1024 after the
    // clamp. Because the limits are powers of two, halving and doubling return to the same scale
    // exactly.
    const float next = zoomIn ? scale * 2.0f : scale / 2.0f;
    return std::clamp(next, kMinImageScale, kMaxImageScale);
}

// Not resized: room is the workspace height below the panel's top. With workspace 800, top 100,
// control box 120, margin 10 and sH 500, the room is 700; 620 < 690, so the canvas is 500, the
// panel 630 and there is no bar. With sH 600 the canvas becomes 570, the panel 700, and a bar is
// added. Resized: the panel height is kept and only the canvas height and the bar are chosen.
CanvasHeightLayout LayoutCanvasHeight(const ImageWindowGeometry &g, int sH, int resized)
{
    const int m = g.margin;
    const int cbH = g.controlBoxHeight;
    const int pH = g.panelHeight;
    CanvasHeightLayout out{};
    // c is the floor for a clipped canvas; it equals sH when the image is shorter than
    // kMinClippedCanvas.
    const int c = std::min(sH, kMinClippedCanvas);
    if (!resized) {
        const int avail = g.workspaceHeight - g.panelTop;
        if (sH + cbH < avail - m) {
            out = {sH, sH + cbH + m, 0};
        } else {
            // The canvas fills the room left above the control box but never goes under c, and the
            // panel takes all the height down to the workspace's bottom.
            out = {avail - cbH - m < c ? c : avail - cbH - m, avail, 1};
        }
    } else if (sH + cbH <= pH) {
        // The user's panel already holds the whole image and the control box, so no bar is needed.
        out = {sH, -1, 0};
    } else if (pH - m < cbH + c) {
        // The panel is too short even for the floor. The canvas keeps c, and needs a bar only if
        // it had to be cut below sH.
        out = {c, -1, sH > kMinClippedCanvas ? 1 : 0};
    } else {
        const int room = pH - cbH - m;
        // The canvas gets what the control box and margin leave. A bar is shown once sH reaches
        // that room.
        out = {std::min(sH, room), -1, sH >= room ? 1 : 0};
    }
    out.canvasHeight = std::max(out.canvasHeight, 1);
    if (out.panelHeight != -1) {
        out.panelHeight = std::max(out.panelHeight, 1);
    }
    return out;
}

// Runs after the height rule, whose bar answer widens every sum by 16 pixels. Not resized, with
// workspace 1000, left 200, margin 10, control box 300 and sW 900 plus a bar: 916 > 300 and 926 >
// 800, so the canvas is 774, the panel 800, and a horizontal bar is added.
CanvasWidthLayout LayoutCanvasWidth(const ImageWindowGeometry &g, int sW, int resized,
                                    int verticalBar)
{
    const int m = g.margin;
    const int cbW = g.controlBoxWidth;
    const int pW = g.panelWidth;
    const int vb = verticalBar ? kScrollBarThickness : 0;
    CanvasWidthLayout out{};
    if (!resized) {
        const int availW = g.workspaceWidth - g.panelLeft;
        if (sW + vb > cbW) {
            if (sW + m + vb > availW) {
                out = {availW - m - vb, availW, 1};
            } else {
                out = {sW, sW + m + vb, 0};
            }
        } else {
            // The control box is at least as wide as image plus bar, so the panel is sized to the
            // box and the canvas to the image.
            out = {sW, cbW + m, 0};
        }
    } else if (sW + vb <= pW - m) {
        out = {sW, -1, 0};
    } else {
        const int c = std::min(sW, kMinClippedCanvas);
        if (pW - m < c + vb) {
            out = {c, -1, sW > kMinClippedCanvas ? 1 : 0};
        } else {
            // The room is the wider of the panel's interior and the control box, less the bar. The
            // canvas may therefore use width the control box already forces on the layout.
            const int room = std::max(pW - m, cbW) - vb;
            out = {std::min(sW, room), -1, sW >= room ? 1 : 0};
        }
    }
    // Near the workspace's right edge the room can run out altogether.
    out.canvasWidth = std::max(out.canvasWidth, 1);
    if (out.panelWidth != -1) {
        out.panelWidth = std::max(out.panelWidth, 1);
    }
    return out;
}

// For example, panel height 600, margin 10, control box 120, bar 16 and canvas 300: 590 > 436, so
// top = 454 / 2 - 150 = 77. When the canvas does not fit, top and left stay 0.
CanvasPosition PlaceCanvas(const ImageWindowGeometry &g, int cW, int cH, int horizontalBar,
                           int verticalBar)
{
    const int m = g.margin;
    const int hb = horizontalBar ? kScrollBarThickness : 0;
    const int vb = verticalBar ? kScrollBarThickness : 0;
    const int pW = g.panelWidth;
    const int pH = g.panelHeight;
    CanvasPosition out{0, 0};
    if (pH - m > cH + g.controlBoxHeight + hb) {
        out.top = std::max(0, (pH - m - g.controlBoxHeight - hb) / 2 - cH / 2);
    }
    // Since pW - m - vb is at least cW + 1, half of it is at least cW / 2, so left never goes
    // below 0.
    if (pW > cW + vb + m) {
        out.left = (pW - m - vb) / 2 - cW / 2;
    }
    return out;
}

// For example, a canvas at top 20 with height 300 and a horizontal bar: the canvas drops to 284,
// the bar starts at 304, and the control box top is 40 + 284 + 16 = 340. This leaves below the bar
// the same gap as above the canvas.
CanvasSurroundings PlaceCanvasSurroundings(const ImageWindowGeometry &g, Rect canvas,
                                           int horizontalBar, int verticalBar)
{
    const int bar = kScrollBarThickness;
    CanvasSurroundings out{};
    out.canvasHeight = canvas.height;
    if (horizontalBar) {
        out.canvasHeight = std::max(canvas.height - bar, 1);
        out.horizontalBar = MakeRect(canvas.top + out.canvasHeight, canvas.left, bar, canvas.width);
    }
    if (verticalBar) {
        // The vertical bar sits right of the canvas and uses the shortened height, so it stops
        // where the horizontal bar begins.
        out.verticalBar =
            MakeRect(canvas.top, canvas.left + canvas.width, out.canvasHeight, bar);
    }
    out.controlBoxTop = 2 * canvas.top + out.canvasHeight + (horizontalBar ? bar : 0);
    const int vb = verticalBar ? bar : 0;
    // The box is centred in the width not taken by the vertical bar and margin. It is pinned to 0
    // when it is wider than the panel.
    out.controlBoxLeft = g.controlBoxWidth > g.panelWidth
                             ? 0
                             : (g.panelWidth - vb - g.margin) / 2 - g.controlBoxWidth / 2;
    return out;
}

int ScrollBarPage(int canvasSize, float scale)
{
    // The page is in image pixels. For example, a 400-pixel canvas at scale 2 shows 200 image
    // pixels.
    return TruncateWithin(canvasSize / static_cast<double>(scale), 0, INT_MAX);
}

// Each axis works the same way. The visible length is canvas / scale, held in 1 .. size. The bar
// value, as a fraction of size, picks the start across size - visible. For W 1000, canvas 400,
// scale 1 and value 500, the start is 0.5 x 600 = 300 and the width 400.
Rect FieldOfView(int hv, int vv, int W, int H, int cW, int cH, float scale)
{
    auto axis = [scale](int value, int size, int canvasSize, int *start, int *length) {
        const double visible = canvasSize / static_cast<double>(scale);
        *length = TruncateWithin(visible, 1, std::max(size, 1));
        const double v = std::clamp(value, 0, std::max(size, 0));
        // When the image is narrower than the canvas, size - visible is negative; the clamp on the
        // next line then takes the start to 0.
        const double first = size > 0 ? v / size * (size - visible) : 0.0;
        *start = TruncateWithin(first, 0, std::max(size - *length, 0));
    };
    Rect fov{};
    axis(hv, W, cW, &fov.left, &fov.width);
    axis(vv, H, cH, &fov.top, &fov.height);
    return fov;
}

// For example, a 4000 x 3000 image in a 1200 x 900 workspace: d runs 1, 2, 4. At 4, 750 < 900 and
// 1000 < 1200, so the scale becomes 0.25 with result -1.
InitialZoom InitialImageScale(int W, int H, int wsW, int wsH, float scale)
{
    if (W <= wsW && H <= wsH) {
        return {scale, 0};
    }
    const double maxDivisor = 1.0 / kMinImageScale;
    double d = 1.0;
    // A side equal to the workspace's still counts as too big here, unlike the <= test above. The
    // maxDivisor bound stops at 2^20, the smallest scale allowed.
    while ((H / d >= wsH || W / d >= wsW) && d < maxDivisor) {
        d *= 2.0;
    }
    return {static_cast<float>(1.0 / d), -1};
}

// ===========================================================================
// The image window

int gWorkSpaceTop = 0;
int gWorkSpaceLeft = 0;

namespace {

// The lowest top of an image window lies this far below gWorkSpaceTop.
constexpr int kToolbarBand = 22;

// Control group of one dimension (3 .. 8).
struct DimensionGroup {
    // The six control ids of one dimension's group, in the order ForEachControlOfGroup visits
    // them.
    int ring, slide, decoration, colourBox, intensityBox, huesButton;
};
// Indexed by dimension - 3, so entry 0 holds dimension 3.
const DimensionGroup kGroups[6] = {
    {HYB_PANEL_DIM_3_RING, HYB_PANEL_DIM_3_SLIDE, HYB_PANEL_DIM_3_DECORATION,
     HYB_PANEL_DIM3_COLOUR_CHECKBOX, HYB_PANEL_DIM3_INTENSITY_CHKBOX, HYB_PANEL_DIM3_HUESBUTTON},
    {HYB_PANEL_DIM_4_RING, HYB_PANEL_DIM_4_SLIDE, HYB_PANEL_DIM_4_DECORATION,
     HYB_PANEL_DIM4_COLOUR_CHECKBOX, HYB_PANEL_DIM4_INTENSITY_CHKBOX, HYB_PANEL_DIM4_HUESBUTTON},
    {HYB_PANEL_DIM_5_RING, HYB_PANEL_DIM_5_SLIDE, HYB_PANEL_DIM_5_DECORATION,
     HYB_PANEL_DIM5_COLOUR_CHECKBOX, HYB_PANEL_DIM5_INTENSITY_CHKBOX, HYB_PANEL_DIM5_HUESBUTTON},
    {HYB_PANEL_DIM_6_RING, HYB_PANEL_DIM_6_SLIDE, HYB_PANEL_DIM_6_DECORATION,
     HYB_PANEL_DIM6_COLOUR_CHECKBOX, HYB_PANEL_DIM6_INTENSITY_CHKBOX, HYB_PANEL_DIM6_HUESBUTTON},
    {HYB_PANEL_DIM_7_RING, HYB_PANEL_DIM_7_SLIDE, HYB_PANEL_DIM_7_DECORATION,
     HYB_PANEL_DIM7_COLOUR_CHECKBOX, HYB_PANEL_DIM7_INTENSITY_CHKBOX, HYB_PANEL_DIM7_HUESBUTTON},
    {HYB_PANEL_DIM_8_RING, HYB_PANEL_DIM_8_SLIDE, HYB_PANEL_DIM_8_DECORATION,
     HYB_PANEL_DIM8_COLOUR_CHECKBOX, HYB_PANEL_DIM8_INTENSITY_CHKBOX, HYB_PANEL_DIM8_HUESBUTTON},
};
// Group 3 also holds the top frame and what it shows, and the playback.
const int kGroup3Extras[] = {HYB_PANEL_DIM_1_RING, HYB_PANEL_DIM_2_RING, HYB_PANEL_DECORATION,
                             HYB_PANEL_TEXTMSG,    HYB_PANEL_TEXTMSG_2,  HYB_PANEL_PLAY_BUTTON,
                             HYB_PANEL_STOP_BUTTON, HYB_PANEL_SPEEDKNOB};

// Ring ids of dimension positions 1 .. 8.
const int kRingIds[8] = {HYB_PANEL_DIM_1_RING, HYB_PANEL_DIM_2_RING, HYB_PANEL_DIM_3_RING,
                         HYB_PANEL_DIM_4_RING, HYB_PANEL_DIM_5_RING, HYB_PANEL_DIM_6_RING,
                         HYB_PANEL_DIM_7_RING, HYB_PANEL_DIM_8_RING};

// Calls f on the six ids of group (3 .. 8; any other value indexes past kGroups). For group 3 it
// also calls f on the shared extras.
template <typename F>
void ForEachControlOfGroup(int group, F &&f)
{
    const DimensionGroup &g = kGroups[group - 3];
    for (int id : {g.ring, g.slide, g.decoration, g.colourBox, g.intensityBox, g.huesButton}) {
        f(id);
    }
    if (group == 3) {
        for (int id : kGroup3Extras) {
            f(id);
        }
    }
}

// Moves the control groups of the window on panel by delta along attribute
// (ATTR_TOP or ATTR_LEFT).
int MoveControlBox(int panel, int attribute, int delta)
{
    const ImageSpace *is = GetImageSpacePointerForPanelHandle(panel);
    // For nDims 2 the loop below has no group to visit, so nothing moves and the call still
    // returns 0.
    if (!is || is->data.nDims < 2 || is->data.nDims > 8) {
        return -1;
    }
    // Only groups 3 .. nDims are visited; GetControlBoxHeight discards the groups above nDims.
    for (int group = is->data.nDims; group >= 3; --group) {
        ForEachControlOfGroup(group, [&](int id) {
            int position = 0;
            // A control whose attribute cannot be read is left where it is rather than moved from
            // a bogus position.
            if (GetCtrlAttribute(panel, id, attribute, &position) == 0) {
                SetCtrlAttribute(panel, id, attribute, position + delta);
            }
        });
    }
    return 0;
}

// What the layout rules read, as the panels report it now.
ImageWindowGeometry ReadGeometry(const ImageSpace &is)
{
    // The workspace fields stay 0 when there is no current workspace.
    ImageWindowGeometry g{};
    if (const WorkSpace *ws = GetCurrentWorkSpace()) {
        g.workspaceWidth = PanelInt(ws->panel, ATTR_WIDTH);
        g.workspaceHeight = PanelInt(ws->panel, ATTR_HEIGHT);
    }
    g.panelTop = PanelInt(is.panel, ATTR_TOP);
    g.panelLeft = PanelInt(is.panel, ATTR_LEFT);
    g.panelWidth = PanelInt(is.panel, ATTR_WIDTH);
    g.panelHeight = PanelInt(is.panel, ATTR_HEIGHT);
    g.controlBoxWidth = is.controlBoxWidth;
    g.controlBoxHeight = is.controlBoxHeight;
    g.margin = PanelInt(is.panel, ATTR_PANEL_MARGIN);
    return g;
}

// The canvas as the panel holds it now, so later steps see any adjustment the panel made to the
// sizes set.
Rect CanvasRect(int panel)
{
    return MakeRect(CtrlInt(panel, HYB_PANEL_CANVAS, ATTR_TOP),
                    CtrlInt(panel, HYB_PANEL_CANVAS, ATTR_LEFT),
                    CtrlInt(panel, HYB_PANEL_CANVAS, ATTR_HEIGHT),
                    CtrlInt(panel, HYB_PANEL_CANVAS, ATTR_WIDTH));
}

// Places, sizes and shows a scroll bar along the canvas with maximum max
// and the page of a canvas side; a value left above a lowered maximum is
// brought down to it. A canvas side shorter than the shortest bar gets no
// bar: one of the bar's own length would reach over the control box.
void ShowScrollBar(int panel, int bar, Rect where, int max, int page)
{
    // Sizes are set before anything else. If either is refused, the bar is hidden and keeps its
    // old place and range.
    if (ScrollBar_SetAttribute(panel, bar, ATTR_SCROLLBAR_WIDTH, where.width) < 0 ||
        ScrollBar_SetAttribute(panel, bar, ATTR_SCROLLBAR_HEIGHT, where.height) < 0) {
        SetCtrlAttribute(panel, bar, ATTR_VISIBLE, 0);
        return;
    }
    SetCtrlAttribute(panel, bar, ATTR_TOP, where.top);
    SetCtrlAttribute(panel, bar, ATTR_LEFT, where.left);
    SetCtrlAttribute(panel, bar, ATTR_VISIBLE, 1);
    ScrollBar_SetAttribute(panel, bar, ATTR_SCROLLBAR_MAX, max);
    ScrollBar_SetAttribute(panel, bar, ATTR_SCROLLBAR_PAGE_SIZE, page);
    int value = 0;
    // Lowering the maximum does not pull the value down by itself, so a value above max is reset
    // here to max.
    if (ScrollBar_GetAttribute(panel, bar, ATTR_SCROLLBAR_VALUE, &value) == 0 && value > max) {
        ScrollBar_SetAttribute(panel, bar, ATTR_SCROLLBAR_VALUE, max);
    }
}

int ScrollBarValue(int panel, int bar)
{
    // Starts at 0, which is what callers get if the query leaves it unset.
    int value = 0;
    ScrollBar_GetAttribute(panel, bar, ATTR_SCROLLBAR_VALUE, &value);
    return value;
}

}  // namespace

int InitialiseWorkspaceDimensions(int workspacePanel, int *top, int *left)
{
    int menuHeight = 0;
    GetPanelAttribute(workspacePanel, ATTR_MENU_HEIGHT, &menuHeight);
    // The free area starts below the workspace's menu bar and the toolbar.
    gWorkSpaceTop = menuHeight + gToolbarHeight;
    gWorkSpaceLeft = 0;
    if (top) {
        *top = gWorkSpaceTop;
    }
    if (left) {
        *left = gWorkSpaceLeft;
    }
    return 0;
}

// The record is changed only after the panel and both bars exist.
int InitializeHYBPanel(ImageSpace *is)
{
    WorkSpace *ws = GetCurrentWorkSpace();
    if (!is || !ws) {
        return -1;
    }
    const int panel = LoadPanel(ws->panel, "HYB_Panel.uir", HYB_PANEL);
    if (panel < 0) {
        return -1;
    }
    const int hBar = ScrollBar_Create(panel, 0, 0, 0, HYBScrollBarCallback, nullptr);
    const int vBar = ScrollBar_Create(panel, 0, 0, 1, HYBScrollBarCallback, nullptr);
    if (hBar < 0 || vBar < 0) {
        DiscardPanel(panel);   // takes the bars with it
        return -1;
    }
    is->panel = panel;
    is->hScrollBar = hBar;
    is->vScrollBar = vBar;
    // A scale of 0 is taken as not yet chosen and becomes 1.
    if (is->scale == 0.0f) {
        is->scale = 1.0f;
    }
    // The panel's width as loaded, before any resize, is the control box width.
    is->controlBoxWidth = PanelInt(panel, ATTR_WIDTH);
    const int f = PanelInt(panel, ATTR_FRAME_THICKNESS);
    const int t = PanelInt(panel, ATTR_TITLEBAR_THICKNESS);
    // Also discards the groups of absent dimensions. For nDims outside 2 .. 8 it returns -1, and
    // controlBoxHeight keeps its previous value.
    GetControlBoxHeight(panel, is->data.nDims, &is->controlBoxHeight, is->controlsDiscarded);
    is->controlBoxTop = 0;
    is->controlBoxLeft = 0;

    // Each new window one cascade step further from the workspace's origin.
    if (ws->firstImage == 1) {
        ws->firstImage = 0;
        ws->nextTop += t + f;
        ws->nextLeft += f;
    }
    SetPanelPos(panel, ws->nextTop, ws->nextLeft);
    ws->nextLeft += f;
    ws->nextTop += t + f;
    // The panel starts just the size of the control box; SetupImageSpaceCanvas grows it around the
    // canvas later.
    SetPanelSize(panel, is->controlBoxHeight, is->controlBoxWidth);
    return 0;
}

int GetControlBoxHeight(int panel, int nDims, int *height, int discarded[8])
{
    if (nDims < 2 || nDims > 8) {
        return -1;
    }
    if (nDims == 2) {
        *height = 1;
    } else {
        // The height spans from the top decoration to the bottom of the last present group's
        // decoration, plus a frame at each end.
        const int top0 = CtrlInt(panel, HYB_PANEL_DECORATION, ATTR_TOP);
        const int last = kGroups[nDims - 3].decoration;
        *height = CtrlInt(panel, last, ATTR_TOP) + CtrlInt(panel, last, ATTR_HEIGHT) - top0 +
                  2 * PanelInt(panel, ATTR_FRAME_THICKNESS);
    }
    for (int group = 8; group >= 3; --group) {
        // Flags are indexed group - 1, so only entries 2 .. 7 are used. A set flag prevents a
        // second discard of the same controls.
        if (nDims < group && discarded[group - 1] == 0) {
            ForEachControlOfGroup(group, [panel](int id) { DiscardCtrl(panel, id); });
            discarded[group - 1] = 1;
        }
    }
    return 0;
}

int SetupMenuRingControlIDs(int **ringIds)
{
    if (!ringIds) {
        return -1;
    }
    // An existing buffer is reused and must hold 8 ints. A new one is the caller's to free.
    if (!*ringIds) {
        *ringIds = static_cast<int *>(std::malloc(sizeof kRingIds));
        if (!*ringIds) {
            return -1;
        }
    }
    std::copy(std::begin(kRingIds), std::end(kRingIds), *ringIds);
    return 0;
}

int MoveHYBControlBoxVertical(int panel, int oldTop, int newTop)
{
    // For example, oldTop 100 and newTop 140 move every control 40 pixels down.
    return MoveControlBox(panel, ATTR_TOP, newTop - oldTop);
}

int MoveHYBControlBoxHorizontal(int panel, int oldLeft, int newLeft)
{
    return MoveControlBox(panel, ATTR_LEFT, newLeft - oldLeft);
}

int SetupImageSpaceCanvas(ImageSpace *is, int resized)
{
    if (!is) {
        return -1;
    }
    int verticalBar = 1;
    // The height is set first because its bar answer feeds the width rule. dims[1] is the image
    // height and dims[0] its width.
    SetupImageSpacePanelHeight(is, resized, ScaledImageSize(is->data.dims[1], is->scale),
                               &verticalBar);
    SetupImageSpacePanelWidth(is, resized, ScaledImageSize(is->data.dims[0], is->scale),
                              verticalBar);
    setImageDisplayTitle(is, nullptr);
    return 0;
}

int SetupImageSpacePanelHeight(ImageSpace *is, int resized, int scaledHeight, int *verticalBar)
{
    if (!is) {
        return -1;
    }
    const ImageWindowGeometry g = ReadGeometry(*is);
    const CanvasHeightLayout layout = LayoutCanvasHeight(g, scaledHeight, resized);
    SetCtrlAttribute(is->panel, HYB_PANEL_CANVAS, ATTR_HEIGHT, layout.canvasHeight);
    if (layout.panelHeight != -1) {
        // Only the height changes; the width is the one read before the change.
        SetPanelSize(is->panel, layout.panelHeight, g.panelWidth);
    }
    if (verticalBar) {
        *verticalBar = layout.verticalBar;
    }
    return 0;
}

int SetupImageSpacePanelWidth(ImageSpace *is, int resized, int scaledWidth, int verticalBar)
{
    if (!is) {
        return -1;
    }
    const int panel = is->panel;
    SetPanelAttribute(panel, ATTR_HSCROLL_OFFSET, 0);
    ImageWindowGeometry g = ReadGeometry(*is);
    const CanvasWidthLayout layout = LayoutCanvasWidth(g, scaledWidth, resized, verticalBar);
    SetCtrlAttribute(panel, HYB_PANEL_CANVAS, ATTR_WIDTH, layout.canvasWidth);
    if (layout.panelWidth != -1) {
        SetPanelSize(panel, g.panelHeight, layout.panelWidth);
    }

    // Read again because the size set above changes the panel dimensions that placement depends
    // on.
    g = ReadGeometry(*is);
    const int horizontalBar = layout.horizontalBar;
    Rect canvas = CanvasRect(panel);
    const CanvasPosition position =
        PlaceCanvas(g, canvas.width, canvas.height, horizontalBar, verticalBar);
    SetCtrlAttribute(panel, HYB_PANEL_CANVAS, ATTR_TOP, position.top);
    SetCtrlAttribute(panel, HYB_PANEL_CANVAS, ATTR_LEFT, position.left);
    canvas = CanvasRect(panel);

    const CanvasSurroundings around =
        PlaceCanvasSurroundings(g, canvas, horizontalBar, verticalBar);
    if (horizontalBar) {
        // The canvas is shortened here so that the vertical bar's page, read back below, uses the
        // height left after the horizontal bar.
        SetCtrlAttribute(panel, HYB_PANEL_CANVAS, ATTR_HEIGHT, around.canvasHeight);
        // The bar runs over the image's width in image pixels, with a page of the canvas width in
        // image pixels.
        ShowScrollBar(panel, is->hScrollBar, around.horizontalBar, is->data.dims[0],
                      ScrollBarPage(canvas.width, is->scale));
    } else {
        SetCtrlAttribute(panel, is->hScrollBar, ATTR_VISIBLE, 0);
    }
    canvas = CanvasRect(panel);
    if (verticalBar) {
        ShowScrollBar(panel, is->vScrollBar, around.verticalBar, is->data.dims[1],
                      ScrollBarPage(canvas.height, is->scale));
    } else {
        SetCtrlAttribute(panel, is->vScrollBar, ATTR_VISIBLE, 0);
    }

    // The move uses the offset from the stored position, so the record must be updated right after
    // each move. Otherwise the next layout would shift by the wrong amount.
    MoveHYBControlBoxVertical(panel, is->controlBoxTop, around.controlBoxTop);
    is->controlBoxTop = around.controlBoxTop;
    MoveHYBControlBoxHorizontal(panel, is->controlBoxLeft, around.controlBoxLeft);
    is->controlBoxLeft = around.controlBoxLeft;

    // The field of view reads these stored sizes, so they must be set before SetCurrentFOVValues.
    is->canvasWidth = canvas.width;
    is->canvasHeight = canvas.height;
    SetCurrentFOVValues(is);
    return 0;
}

int SetCurrentFOVValues(ImageSpace *is)
{
    if (!is) {
        return -1;
    }
    // Bar values are read live, so this reflects any drag in progress.
    is->fov = FieldOfView(ScrollBarValue(is->panel, is->hScrollBar),
                          ScrollBarValue(is->panel, is->vScrollBar), is->data.dims[0],
                          is->data.dims[1], is->canvasWidth, is->canvasHeight, is->scale);
    return 0;
}

int GetScaleFactorForNewImage(ImageSpace *is)
{
    const WorkSpace *ws = GetCurrentWorkSpace();
    if (!is || !ws) {
        // The scale is left untouched, with result 0, when there is no record or workspace.
        return 0;
    }
    const InitialZoom zoom =
        InitialImageScale(is->data.dims[0], is->data.dims[1], PanelInt(ws->panel, ATTR_WIDTH),
                          PanelInt(ws->panel, ATTR_HEIGHT), is->scale);
    is->scale = zoom.scale;
    // 0 when the image fits the workspace, -1 when its scale was reduced.
    return zoom.result;
}

int CheckISNotOverToolbar(ImageSpace *is)
{
    // For example, with gWorkSpaceTop 50, a top of 71 or less is moved to 72.
    if (is && PanelInt(is->panel, ATTR_TOP) <= gWorkSpaceTop + kToolbarBand - 1) {
        SetPanelAttribute(is->panel, ATTR_TOP, gWorkSpaceTop + kToolbarBand);
    }
    return 0;
}

int AddScrollBarsToPanel(int panel, int horizontalBar, int verticalBar, int verticalMax,
                         int horizontalMax, double divisor)
{
    const Rect c = CanvasRect(panel);
    // One page serves both bars, taken from the canvas width. For example, width 400 with divisor
    // 800 gives 200.
    const double page = c.width / divisor * c.width;
    // NaN and negative pages become 0; pages beyond the int range become INT_MAX.
    const int pageSize = !(page >= 0) ? 0 : page >= INT_MAX ? INT_MAX : static_cast<int>(page);
    const struct {
        int bar;
        Rect where;
        int max;
    } bars[] = {
        {verticalBar, MakeRect(c.top, c.left + c.width, c.height, kScrollBarThickness),
         verticalMax},
        {horizontalBar, MakeRect(c.top + c.height, c.left, kScrollBarThickness, c.width),
         horizontalMax},
    };
    // The bars sit along the canvas edges without shortening the canvas, and their visibility is
    // not changed here.
    for (const auto &b : bars) {
        SetCtrlAttribute(panel, b.bar, ATTR_TOP, b.where.top);
        SetCtrlAttribute(panel, b.bar, ATTR_LEFT, b.where.left);
        ScrollBar_SetAttribute(panel, b.bar, ATTR_SCROLLBAR_WIDTH, b.where.width);
        ScrollBar_SetAttribute(panel, b.bar, ATTR_SCROLLBAR_HEIGHT, b.where.height);
        ScrollBar_SetAttribute(panel, b.bar, ATTR_SCROLLBAR_MAX, b.max);
        ScrollBar_SetAttribute(panel, b.bar, ATTR_SCROLLBAR_PAGE_SIZE, pageSize);
    }
    return 0;
}

int GetHybPanelPtrForPanelHandle(void)
{
    return 0;
}

// ---------------------------------------------------------------------------
// Callbacks

int cbHYBPanelCallback(int panel, int event, void *, int, int)
{
    // The window the event is about (which the focus has normally made
    // the current one).
    ImageSpace *is = GetImageSpacePointerForPanelHandle(panel);
    if (!is) {
        return 0;
    }
    if (event == EVENT_PANEL_SIZE) {
        // Resized as 1 keeps the size the user gave the panel, and only the canvas, bars and
        // control box are refitted before the redraw.
        SetupImageSpaceCanvas(is, 1);
        DisplayCurrentImage(is, 0);
    } else if (event == EVENT_PANEL_MOVE) {
        CheckISNotOverToolbar(is);
    } else if (event == EVENT_CLOSE) {
        // The window's close box closes its file, as Close File does.
        GetCurrentTWNSpaceForPanelHandle(panel);
        cbCloseImage(0, 0, nullptr, 0);
    }
    return 0;
}

int cbHYBCanvasClicked(int, int, int, void *, int, int)
{
    return 0;
}

int HYBScrollBarCallback(int panel, int, int event, void *, int, int)
{
    // While the thumb is dragged the timer redraws the view. At the end the timer stops, and one
    // last update and redraw follow.
    if (event == SCROLLBAR_EVENT_TRACK) {
        SetCtrlAttribute(panel, HYB_PANEL_SCROLLBAR_TIMER, ATTR_ENABLED, 1);
    } else if (event == SCROLLBAR_EVENT_END) {
        SetCtrlAttribute(panel, HYB_PANEL_SCROLLBAR_TIMER, ATTR_ENABLED, 0);
        ImageSpace *is = GetImageSpacePointerForPanelHandle(panel);
        if (!is) {
            // -1 when the panel is no longer an image window.
            return -1;
        }
        SetCurrentFOVValues(is);
        DisplayCurrentImage(is, 0);
    }
    return 0;
}

int cbScrollbarTimerTicked(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_TIMER_TICK) {
        return 0;
    }
    ImageSpace *is = GetImageSpacePointerForPanelHandle(panel);
    if (!is) {
        return -1;
    }
    // Each tick brings the field of view up to the bars' current values before the redraw.
    SetCurrentFOVValues(is);
    DisplayCurrentImage(is, 0);
    // Scroll events and the next ticks are handled while the drag goes on;
    // the record may be gone after this.
    ProcessSystemEvents();
    return 0;
}
