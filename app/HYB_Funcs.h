// Image windows: panel, layout, zoom and field of view.
#pragma once

#include "userint.h"   // Rect

// ===========================================================================
// Layout arithmetic of an image window. Pure functions of their arguments;
// the window code reads the arguments from the panels and applies the
// results. All sizes are pixels; scale is screen pixels per image pixel.

// The zoom stays within these limits (powers of two, so that zooming in and
// out again returns to the same scale exactly).
inline constexpr float kMinImageScale = 1.0f / 1048576.0f;   // 2^-20
inline constexpr float kMaxImageScale = 1024.0f;             // 2^10
// Scaled sizes are held below this, so that layout sums stay in range.
inline constexpr int kMaxScaledSize = 1 << 28;

// trunc(size x scale), at most kMaxScaledSize, 0 for a negative product.
int ScaledImageSize(int size, float scale);
// The zoom after Zoom In (doubled) or Zoom Out (halved), kept within the limits.
float ZoomedScale(float scale, int zoomIn);

// What the layout needs to know of the workspace window, the image window
// and its control box.
struct ImageWindowGeometry {
    int workspaceWidth, workspaceHeight;
    int panelTop, panelLeft, panelWidth, panelHeight;
    int controlBoxWidth, controlBoxHeight;
    int margin;   // panel margin, added once to the canvas in each direction
};

// Canvas height for a scaled image height. Not resized: the panel is sized
// to fit (panelHeight); resized (by the user): the panel keeps its size
// (panelHeight -1). A canvas that must be clipped keeps at least
// min(scaled height, 65) pixels; every canvas keeps at least 1.
struct CanvasHeightLayout {
    int canvasHeight;
    int panelHeight;   // -1: the panel keeps its height
    int verticalBar;   // 1 when a vertical scroll bar is needed
};
CanvasHeightLayout LayoutCanvasHeight(const ImageWindowGeometry &g, int scaledHeight,
                                      int resized);

// Canvas width for a scaled image width, given the vertical-bar answer of
// the height rule; the same conventions.
struct CanvasWidthLayout {
    int canvasWidth;
    int panelWidth;      // -1: the panel keeps its width
    int horizontalBar;   // 1 when a horizontal scroll bar is needed
};
CanvasWidthLayout LayoutCanvasWidth(const ImageWindowGeometry &g, int scaledWidth, int resized,
                                    int verticalBar);

// Top left of the canvas in a panel of the given (final) size: centred in
// the room left by the control box and the bars, never above or left of 0.
struct CanvasPosition {
    int top, left;
};
CanvasPosition PlaceCanvas(const ImageWindowGeometry &g, int canvasWidth, int canvasHeight,
                           int horizontalBar, int verticalBar);

// Scroll bars and control box around a placed canvas (its geometry as read
// back from the panel). A horizontal bar takes its 16 pixels from the
// canvas's height. The control box sits under the canvas and its bar, with
// a gap equal to the canvas's top margin, centred in the panel.
struct CanvasSurroundings {
    int canvasHeight;   // after the horizontal bar took its share
    Rect horizontalBar;
    Rect verticalBar;
    int controlBoxTop, controlBoxLeft;
};
CanvasSurroundings PlaceCanvasSurroundings(const ImageWindowGeometry &g, Rect canvas,
                                           int horizontalBar, int verticalBar);

// Thickness of the scroll bars.
inline constexpr int kScrollBarThickness = 16;

// Scroll-bar page: trunc(canvas size / scale), held in the int range.
int ScrollBarPage(int canvasSize, float scale);

// Field of view (image pixels) for the bar values: left = trunc(h / W x
// (W - cW / scale)), width = trunc(cW / scale), and the same downwards.
// Values outside 0 .. W (or H) are taken as the nearest end; the view is at
// least 1 pixel and lies inside the image.
Rect FieldOfView(int horizontalValue, int verticalValue, int imageWidth, int imageHeight,
                 int canvasWidth, int canvasHeight, float scale);

// Zoom of a newly opened image: unchanged (result 0) when it fits the
// workspace window; otherwise 1/d for the first power of two d at which
// both sides divided by d are below the workspace's (result -1), never
// below kMinImageScale.
struct InitialZoom {
    float scale;
    int result;
};
InitialZoom InitialImageScale(int imageWidth, int imageHeight, int workspaceWidth,
                              int workspaceHeight, float scale);
