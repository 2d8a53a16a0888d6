// Image windows: panel, layout, zoom and field of view.
#include "HYB_Funcs.h"

#include <algorithm>
#include <climits>
#include <cmath>

// ===========================================================================
// Layout arithmetic

namespace {

constexpr int kMinClippedCanvas = 65;

// A double as an int, truncated toward zero and held within [lo, hi]
// (NaN gives lo).
int TruncateWithin(double v, int lo, int hi)
{
    if (!(v >= lo)) {
        return lo;
    }
    if (v >= hi) {
        return hi;
    }
    return static_cast<int>(v);
}

}  // namespace

int ScaledImageSize(int size, float scale)
{
    return TruncateWithin(static_cast<double>(size) * scale, 0, kMaxScaledSize);
}

float ZoomedScale(float scale, int zoomIn)
{
    const float next = zoomIn ? scale * 2.0f : scale / 2.0f;
    return std::clamp(next, kMinImageScale, kMaxImageScale);
}

CanvasHeightLayout LayoutCanvasHeight(const ImageWindowGeometry &g, int sH, int resized)
{
    const int m = g.margin;
    const int cbH = g.controlBoxHeight;
    const int pH = g.panelHeight;
    CanvasHeightLayout out{};
    const int c = std::min(sH, kMinClippedCanvas);
    if (!resized) {
        const int avail = g.workspaceHeight - g.panelTop;
        if (sH + cbH < avail - m) {
            out = {sH, sH + cbH + m, 0};
        } else {
            out = {avail - cbH - m < c ? c : avail - cbH - m, avail, 1};
        }
    } else if (sH + cbH <= pH) {
        out = {sH, -1, 0};
    } else if (pH - m < cbH + c) {
        out = {c, -1, sH > kMinClippedCanvas ? 1 : 0};
    } else {
        const int room = pH - cbH - m;
        out = {std::min(sH, room), -1, sH >= room ? 1 : 0};
    }
    out.canvasHeight = std::max(out.canvasHeight, 1);
    if (out.panelHeight != -1) {
        out.panelHeight = std::max(out.panelHeight, 1);
    }
    return out;
}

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
            out = {sW, cbW + m, 0};
        }
    } else if (sW + vb <= pW - m) {
        out = {sW, -1, 0};
    } else {
        const int c = std::min(sW, kMinClippedCanvas);
        if (pW - m < c + vb) {
            out = {c, -1, sW > kMinClippedCanvas ? 1 : 0};
        } else {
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
    if (pW > cW + vb + m) {
        out.left = (pW - m - vb) / 2 - cW / 2;
    }
    return out;
}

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
        out.verticalBar =
            MakeRect(canvas.top, canvas.left + canvas.width, out.canvasHeight, bar);
    }
    out.controlBoxTop = 2 * canvas.top + out.canvasHeight + (horizontalBar ? bar : 0);
    const int vb = verticalBar ? bar : 0;
    out.controlBoxLeft = g.controlBoxWidth > g.panelWidth
                             ? 0
                             : (g.panelWidth - vb - g.margin) / 2 - g.controlBoxWidth / 2;
    return out;
}

int ScrollBarPage(int canvasSize, float scale)
{
    return TruncateWithin(canvasSize / static_cast<double>(scale), 0, INT_MAX);
}

Rect FieldOfView(int hv, int vv, int W, int H, int cW, int cH, float scale)
{
    auto axis = [scale](int value, int size, int canvasSize, int *start, int *length) {
        const double visible = canvasSize / static_cast<double>(scale);
        *length = TruncateWithin(visible, 1, std::max(size, 1));
        const double v = std::clamp(value, 0, std::max(size, 0));
        const double first = size > 0 ? v / size * (size - visible) : 0.0;
        *start = TruncateWithin(first, 0, std::max(size - *length, 0));
    };
    Rect fov{};
    axis(hv, W, cW, &fov.left, &fov.width);
    axis(vv, H, cH, &fov.top, &fov.height);
    return fov;
}

InitialZoom InitialImageScale(int W, int H, int wsW, int wsH, float scale)
{
    if (W <= wsW && H <= wsH) {
        return {scale, 0};
    }
    const double maxDivisor = 1.0 / kMinImageScale;
    double d = 1.0;
    while ((H / d >= wsH || W / d >= wsW) && d < maxDivisor) {
        d *= 2.0;
    }
    return {static_cast<float>(1.0 / d), -1};
}
