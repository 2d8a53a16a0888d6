// Image spaces: the records behind the image windows, which one of the
// current workspace is current, their titles, and the drawing of the
// current plane with its cache of display bitmaps.
#pragma once

#include "ImageIO.h"   // HistoryLine
#include "ImageSpaceRecord.h"

// Display-bitmap cache option: 1 keeps one bitmap per plane of dimension 3.
extern int cacheBitmaps;

int InitialiseImageSpaceControl(void);
void SetCurrentImageSpaceIndex(int index);
int GetCurrentImageSpaceIndex(void);
// The current image space of the current workspace, or null.
ImageSpace *GetCurrentImageSpace(void);

// Makes the image window of a data set (kind 1): display range from the
// data, history (the image-file library's table when history is null),
// grey colour tables, the panel with its controls, the title from path.
// Returns the module's new record, which the caller copies into the
// current workspace at once; null for a null data set, a kind other than
// 1, or when the panel cannot be made (nothing is then kept; the data block
// stays the caller's).
ImageSpace *CreateNewMultiDimensionalImageSpace(int kind, MdData *data, int historyCount,
                                                HistoryLine *history, const char *path);
// Replaces the record's history with a copy of count lines.
int SetImageSpaceHistory(ImageSpace *imageSpace, const HistoryLine *history, int count);
// Title from the file name of path (or the title kept, with path null),
// made unique among the current workspace's image windows with "~"s, and
// the panel title "title zoom%". -1 for a null record or a missing list item.
int setImageDisplayTitle(ImageSpace *imageSpace, const char *path);
// The module's spare record (all zero).
ImageSpace *CopyMultiDimensionalImageSpace(void);

// Draws the current plane: the field of view of its bitmap stretched over
// the whole canvas. resetCache 1 discards the cached bitmaps first. -1 for
// a null record, else 0.
int DisplayCurrentImage(ImageSpace *imageSpace, int resetCache);
// Discards the cached bitmaps and makes a new empty slot array: one slot per
// plane of dimension 3 while the cache is on (one for 2-dimensional data or
// with the cache off).
int FreeCachedBitmaps(ImageSpace *imageSpace);
// Makes the bitmap of the current plane (building it when its slot is
// empty or the cache is off) the one on display. -1 when there is no slot
// array, the slot is outside it, or the bitmap cannot be built.
int AssignCurrent2DPlaneToImageSpace(ImageSpace *imageSpace, int slot);
// Builds the display bitmap of the plane at indexes into *slot (a new
// bitmap for an empty slot, new pixels for a full one). 0, or -1 after an
// "Error" popup.
int CreateCachedBitmap(ImageSpace *imageSpace, int indexes[8], int *slot);
int IfDoCacheBitmap(void);

// Releases everything the record owns: data block, history, both colour
// tables, ring-id table, title, display bitmaps and their slot array, and
// its panel; those pointers are left null. A copy of the record that
// outlives it (the image clipboard) must hold blocks of its own. Nothing
// for null.
int DiscardImageSpace(ImageSpace *imageSpace);

// Options > Cache Display Bitmaps.
void cbCacheBitmaps(int menuBar, int menuItem, void *callbackData, int panel);

// ===========================================================================
// The overview window: the whole current plane of an image window, reduced
// by a whole number, with the window's field of view framed in yellow.

// Reduction of the last overview drawn (image pixels per overview pixel, at
// least 1); a drag on the overview turns canvas positions into scroll values
// with it.
extern int ratio;

// Draws the overview of the current workspace while it is shown, from an
// image window of that workspace. Always 0.
int UpdateOverviewIfNecessary(ImageSpace *imageSpace);
// Sizes and centres the overview canvas for an image of width x height
// pixels above the canvas label, writes the reduction into the label and
// returns it.
int SetOverviewPanelCanvasSize(int overviewPanel, int width, int height);
// Frames, in yellow, the image rectangle (top, left, height, width) on the
// overview canvas reduced by ratio. Always 0.
int DrawOverviewCanvasFOVBox(int overviewPanel, int top, int left, int height, int width,
                             int ratio);
