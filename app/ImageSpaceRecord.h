// The record behind one image window. Image spaces live by value in their
// workspace's list; the list copy is the live one and owns the data block,
// history, colour table, panel and display bitmaps.
#pragma once

#include <cstdint>

#include "ImageIO.h"   // HistoryLine
#include "MdData.h"
#include "userint.h"   // Rect

typedef struct {
    int panel;                   // image-window panel (child of the workspace panel); 0 once discarded
    int *ringIds;                // the 8 dimension-ring control ids
    int controlBoxWidth;
    int controlBoxHeight;
    int controlBoxTop;
    int controlBoxLeft;
    int hScrollBar;              // control ids of the canvas scroll bars
    int vScrollBar;
    MdData data;                 // the data set (owned)
    HistoryLine *history;        // the image's own history (owned)
    int historyCount;
    float scale;                 // zoom: screen pixels per image pixel
    float minVal, maxVal;        // display range: values drawn as 0 and 255
    float minIntensity, maxIntensity;   // range of the sum display; max -1 = still to compute
    float originalMinVal, originalMaxVal;
    int *colourTable;            // colour table in use, 256 entries 0x00RRGGBB (owned)
    int *originalColourTable;    // grey ramp restored by Colour > Reset
    int colourTableSize;
    int controlsDiscarded[8];    // 1 once the control group of an absent dimension is removed
    int colourOn;                // RGB display of three planes of colourDim
    int colourDim;               // 0-based; -1 after colour mode was switched off
    int intensityOn;             // display of the sum over intensityDim
    int intensityDim;            // 0-based; -1 after intensity mode was switched off
    Rect fov;                    // field of view in image pixels (top, left, height, width)
    int canvasWidth, canvasHeight;
    int redPlane, greenPlane, bluePlane;   // planes of colourDim drawn as R, G and B
    int *cachedBitmaps;          // slot array of display-bitmap ids, 0 = empty
    int cachedBitmapCount;
    int currentBitmap;           // bitmap on display
    int bgrOrder;                // colour planes stored blue first
    char *title;                 // 256-byte title block
} ImageSpace;
