// Multi-dimensional data sets.
#pragma once

#include "ImageIO.h"            // HistoryLine
#include "ImageSpaceRecord.h"   // ImageSpace
#include "MdData.h"

// ===========================================================================
// Display: one plane of a data set as 8-bit grey or 24-bit colour pixels

// Maps the plane src (width x height elements of the element type `type`)
// to 8 bits through the display range min .. max:
//   v' = scale * (v - min) in 32-bit floats, scale = 255 / (max - min), or 1
//   when max is 0; v' below 0 gives 0, above 255 or not a number 255, else
//   v' truncated. With max equal to min (not 0), values below min give 0 and
//   the others 255.
// When rect covers width x height, the whole plane is converted in order
// (rect's top and left are not looked at); otherwise the rectangle's rows,
// packed. Returns 0, or -1 when src or dst is null, the type is unknown or
// the rectangle does not lie inside the plane (dst untouched).
int GetUCharImage(const void *src, int type, int width, int height, unsigned char *dst,
                  Rect rect, float min, float max);
