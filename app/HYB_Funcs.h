// Image windows: panel, layout, zoom and field of view.
#pragma once

#include "ImageSpaceRecord.h"
#include "userint.h"   // Rect

// Top of the free area of a workspace window (below its menu bar and
// toolbar band), and its left edge.
extern int gWorkSpaceTop;
extern int gWorkSpaceLeft;

int InitialiseWorkspaceDimensions(int workspacePanel, int *top, int *left);

// Loads and places the image window of a record whose data set is filled
// in: panel, control groups of the dimensions it has, scroll bars, panel
// sized to the control box. 0, or -1 (record untouched) when the panel
// cannot be made.
int InitializeHYBPanel(ImageSpace *imageSpace);
// Height of the control box for nDims dimensions; discards the control
// groups of absent dimensions not yet discarded (flags: one per dimension).
// 0, or -1 for nDims outside 2 .. 8 (nothing discarded).
int GetControlBoxHeight(int panel, int nDims, int *height, int discarded[8]);
// Allocates the 8-entry table of dimension-ring ids when *ringIds is null,
// and fills it with the rings of dimension positions 1 .. 8.
int SetupMenuRingControlIDs(int **ringIds);
// Move every control group of the image window on panel by new - old
// pixels down (or right). -1 when the panel is no image window or its data
// has a dimension count outside 2 .. 8.
int MoveHYBControlBoxVertical(int panel, int oldTop, int newTop);
int MoveHYBControlBoxHorizontal(int panel, int oldLeft, int newLeft);
// Sizes canvas, scroll bars, control box and (unless resized by the user)
// the panel for the zoom, then the field of view and the title. -1 for null.
int SetupImageSpaceCanvas(ImageSpace *imageSpace, int resized);
int SetupImageSpacePanelHeight(ImageSpace *imageSpace, int resized, int scaledHeight,
                               int *verticalBar);
int SetupImageSpacePanelWidth(ImageSpace *imageSpace, int resized, int scaledWidth,
                              int verticalBar);
// Field of view from the scroll bars, the canvas size and the zoom.
int SetCurrentFOVValues(ImageSpace *imageSpace);
// Zoom of a newly opened image: 0 when it fits the workspace (zoom kept),
// -1 when it was reduced.
int GetScaleFactorForNewImage(ImageSpace *imageSpace);
// Keeps the image window below the workspace's toolbar band.
int CheckISNotOverToolbar(ImageSpace *imageSpace);
int AddScrollBarsToPanel(int panel, int horizontalBar, int verticalBar, int verticalMax,
                         int horizontalMax, double divisor);
int GetHybPanelPtrForPanelHandle(void);
// Scroll-bar callback of both bars of every image window.
int HYBScrollBarCallback(int panel, int control, int event, void *callbackData, int eventData1,
                         int eventData2);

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

// ===========================================================================
// Dimension controls (rings, sliders, playback, colour and intensity modes).
// Their control callbacks are declared with the resource.

#include "ImageSpaceRecord.h"

// Fills rings, sliders and mode boxes from the data set and its history's
// "Labels" (added, after a warning, with default letters when missing).
// 0, or -1 when the data set has not 2 .. 8 dimensions.
int SetHYXControlValues(ImageSpace *imageSpace);
// Sliders (range and position), colour and intensity boxes of dimensions 3
// and up from the record as it stands: the sliders of the colour and the
// summed dimension dimmed, the colour dimension's hues button enabled. 0,
// or -1 for null.
int SetDimensionGroupValues(ImageSpace *imageSpace);
// The first ring of the current image window, in position order, that shows
// item labelIndex and is not ringToSkip; -1 when there is none.
int GetRingControlForDimensionIndex(int labelIndex, int ringToSkip);
// The axis letters as the rings show them, separated by blanks, in a static
// buffer of 19 characters.
char *GetUIDimensionString(int panel, int nDims, const int *ringIds);
// Ring `ring` of the current image window has been changed from item
// oldIndex to newIndex: the ring that showed newIndex takes oldIndex, and the
// data set and its history are reordered to match. 0, or -1 when no other
// ring showed newIndex or the data could not be reordered (the rings then
// show the data's order again).
int SwapDimensions(int oldIndex, int newIndex, int panel, int ring);

// ===========================================================================
// Histogram dialog (HYB_Funcs_histogram.cpp)

// Bins, Min and Max of the dialog: on commit, the range becomes the display
// range of the current image window's mode, the histogram of its plane (one
// curve per colour channel) is plotted over it and the image is redrawn.
int cbHistogram(int panel, int control, int event, void *callbackData, int eventData1,
                int eventData2);
// Close: removes the dialog.
int cbCloseHistogram(int panel, int control, int event, void *callbackData, int eventData1,
                     int eventData2);
// The display range of the window's current mode: minIntensity/maxIntensity
// while intensity display is on, else minVal/maxVal.
void GetActiveDisplayRange(const ImageSpace *is, float *min, float *max);
void SetActiveDisplayRange(ImageSpace *is, float min, float max);

// ===========================================================================
// Image information (HYB_Funcs_info.cpp): File > View Image Information.

// Shows the information dialog for the current image window.
void mcbImageInfo(int menuBar, int menuItem, void *callbackData, int panel);
// Writes the lines about the image window into the dialog's text box:
// title, plane size, dimension count, bytes of element data, element type
// and the history as "key: value". 0, or -1 for no window (box left empty).
int doInfo(ImageSpace *imageSpace);
// Close button: removes the dialog.
int cbCancelImageInfo(int panel, int control, int event, void *callbackData, int eventData1,
                      int eventData2);

// ===========================================================================
// Extract/Delete dialog (HYB_Funcs_extract.cpp): a range of the last
// dimension of the current image window goes to a new window or is deleted
// in place; another dimension is first swapped into the last place.

// Processing > Extract/Delete data: fills the dialog for the current image
// window (whole last dimension selected) and, from the menu (callbackData
// null), shows it.
void cbExtractDeleteData(int menuBar, int menuItem, void *callbackData, int panel);
int cbExtractDimensionChanged(int panel, int control, int event, void *callbackData,
                              int eventData1, int eventData2);
// Process: 0 done, -1 refused (the dialog stays open, nothing changed).
int cbProcessRegion(int panel, int control, int event, void *callbackData, int eventData1,
                    int eventData2);
int cbCancelExtract(int panel, int control, int event, void *callbackData, int eventData1,
                    int eventData2);
// Per-dimension history values ("labels", "units", "extents", "offsets",
// "dimensions" and keys ending in "*") read as nDims blank-separated tokens
// and rewritten without token dim (0-based). 0.
int removeDimensionFromHistory(int count, HistoryLine *history, int nDims, int dim);
// Token dim (1-based) of "extents" scaled by newSize / oldSize and of
// "dimensions" set to newSize. The old extent of the last "extents" line
// rewritten, 0.0 when none.
double truncateHistoryEntriesForDimension(int count, HistoryLine *history, int nDims, int dim,
                                          int oldSize, int newSize);
// Token dim (1-based) of "offsets" moved by extent x firstIndex / oldSize.
// The old offset truncated to an integer (0 when none).
int truncateOffsetEntriesForDimension(int count, HistoryLine *history, int nDims, int dim,
                                      int oldSize, int firstIndex, double extent);
// Replaces the history by a new block without its "offsets" and "extents"
// lines. 0, or -1 (history unchanged) when the block cannot be had.
int removeInvalidHistoryItems(int count, HistoryLine **history, int *newCount);
