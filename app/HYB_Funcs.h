// Image windows: panel, layout, zoom and field of view.
#pragma once

// Top of the free area of a workspace window (below its menu bar and
// toolbar band), and its left edge.
extern int gWorkSpaceTop;
extern int gWorkSpaceLeft;

int InitialiseWorkspaceDimensions(int workspacePanel, int *top, int *left);

// ===========================================================================
// Dimension controls (rings, sliders, playback, colour and intensity modes).
// Their control callbacks are declared with the resource.

#include "ImageSpaceRecord.h"

// Fills rings, sliders and mode boxes from the data set and its history's
// "Labels" (added, after a warning, with default letters when missing).
// 0, or -1 when the data set has not 2 .. 8 dimensions.
int SetHYXControlValues(ImageSpace *imageSpace);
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
