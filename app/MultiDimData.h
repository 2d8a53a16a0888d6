// Multi-dimensional data sets: the MdData record's operations on raw data
// (making a new data set, loading an ICS file into one, scanning its range,
// moving along dimensions 3 to 8, finding planes, summing along one
// dimension, interleaving colour planes, reordering dimensions).
//
// Element types are the engine's data-type codes (userint.h): 0 char,
// 1 int, 2 short, 3 float, 4 double, 6 unsigned short, 7 unsigned int,
// 8 unsigned char.
#pragma once

#include "ImageIO.h"            // HistoryLine
#include "ImageSpaceRecord.h"   // ImageSpace
#include "MdData.h"

// ---------------------------------------------------------------------------
// Data sets

// Fills out with a new data set of nDims (1..8) dimensions, dims in file
// order (x first; entries past nDims are ignored and stored as 1). The
// elements are not initialised; out owns the new block. 0, or -27 after the
// out-of-memory popup when the block cannot be had (a type, nDims or size
// the record cannot describe included); out then holds no block (data and
// daa null, the rest untouched).
int SetupNewMdData(int type, int nDims, const int dims[8], MdData *out);

// The "Memory Allocation Error" popup.
void DisplayNoMemoryError(void);

// Loads an ICS file into a new data set; its history replaces the image-file
// library's history table. Returns the module's loaded record (valid until
// the next load; the caller copies it at once and owns its block), or null
// after the popup "There was an error loading the ICS file." (nothing is
// then allocated); null without a popup when the user cancelled the read.
// code, when given, receives the readers' result (kIcsReadCancelled for a
// cancel).
constexpr int kIcsReadCancelled = -17;
MdData *TWNLoadMultiDimDataFromICSFile(const char *path, int *code = nullptr);

// Smallest and largest of the nBytes / element-size elements of data, as
// 32-bit floats (unsigned int as its unsigned value). The 1-byte types are
// not scanned: 0 and 255. No element at all gives 0 and 0. Returns 0, or -1
// for an unknown type (min and max not written).
int GetNewDataSetMinMax(const void *data, int type, int nBytes, float *min, float *max);

// ---------------------------------------------------------------------------
// Position along dimensions 3 to 8 of an image window's data set

// Store index as the position along dimension 3 (entry 2 of indexes) ...
// dimension 8 (entry 7). 0, or -1 (nothing stored) when is is null or index
// lies outside 0 .. dims[entry] - 1.
int Set3DIndexVal(ImageSpace *is, int index);
int Set4DIndexVal(ImageSpace *is, int index);
int Set5DIndexVal(ImageSpace *is, int index);
int Set6DIndexVal(ImageSpace *is, int index);
int Set7DIndexVal(ImageSpace *is, int index);
int Set8DIndexVal(ImageSpace *is, int index);

// ---------------------------------------------------------------------------
// Planes

// The element at (indexes[0], indexes[1]) of the plane at indexes[2] ..
// indexes[nDims-1] of the array whose top pointer is daa; with indexes 0 and
// 1 at 0, the start of the plane (dims[0] x dims[1] contiguous elements).
// The indexes must lie inside the array. Null for a type that is not one of
// the eight, for nDims outside 2..8, or a null daa or indexes.
void *Get2DImageDataPtrForIndexes(void *daa, int type, int nDims, const int indexes[8]);
// The same for a data set's own array, type, nDims and indexes.
void *GetCurrent2DImageDataPtr(const MdData *d);

// The sum over the window's intensityDim (2 .. nDims-1) of the planes at
// indexes: a new calloc'd array of dims[0] x dims[1] floats that the caller
// frees. Each element is added as a 32-bit float into a 32-bit float sum.
// On return indexes[intensityDim] holds that dimension's size - 1 (the
// other entries are unchanged). Null when is or indexes is null, the
// summed dimension is outside the data set, or the sums cannot be
// allocated (indexes then unchanged).
float *GetIntensityImageDataFromDaa(const ImageSpace *is, int indexes[8]);

// Interleaves three 8-bit planes of n pixels into dst: a, b, c, 0 per pixel
// when fourBytes is 1, else a, b, c. 0, or -1 when a pointer is null.
int Copy3UCharImagesToRGB(const unsigned char *a, const unsigned char *b, const unsigned char *c,
                          int n, unsigned char *dst, int fourBytes);

// ---------------------------------------------------------------------------
// Reordering

// Reorders the data set's dimensions to the axis letters newLabels (the
// letters of the history's "Labels" value in their new order, one per
// dimension at every other character) and the history's per-axis values
// with them. The data set gets a new block (the old one is freed) and its
// new dims; indexes are not touched. 0, or -1 with nothing changed when the
// history (which must be the window's own: null is refused) has no
// "Labels", or the letters or the data cannot be reordered.
int ReformatMultiDimensionalData(MdData *d, HistoryLine **history, int *historyCount,
                                 const char *newLabels);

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

// The display image of one plane of the window's data set, as its bitmap
// takes it: width x height pixels, rows packed, first row first; one byte
// per pixel, or in colour mode three (the planes redPlane, greenPlane and
// bluePlane of colourDim, in that order). Intensity mode shows the sum over
// intensityDim; the first sum drawn while maxIntensity is -1 sets the
// intensity range. plane, unless -1, is taken as the index along dimension
// 3. When *out is null it is allocated ((channels + 1) x width x height + 2
// bytes; the caller frees it). A channel whose plane lies outside the data
// set is black. indexes is used for the plane and restored before the
// return. 0, or -1 when an argument is null or *out cannot be allocated.
int Get2DPlaneImage(ImageSpace *is, int plane, unsigned char **out, int indexes[8]);

// ===========================================================================
// Histograms (MultiDimData_histogram.cpp)

// Counts the count elements of data (element type dataType) into nBins bins
// over min .. max: bin = nBins x (v - min) / (max - min) in double,
// truncated toward zero, so values less than one bin width below min land
// in bin 0; a value whose (v - min) / (max - min) lies in [1, 1.0001) goes
// to the last bin; anything else (and not-a-number) is dropped. histogram
// holds nBins counts and is zeroed first. 0 done; -1 count < 0; -2 nBins <
// 1; -3 max equals min (and -4 for an unknown type or a null pointer with
// count > 0); on an error histogram is left alone.
int genericMakeHistogram(const void *data, int dataType, int count, int *histogram, int nBins,
                         float min, float max);

// The plane of an image window that the histogram dialog reads: the plane
// at the window's indexes, in colour mode (colourOn 1) the colour plane of
// channel 0, 1 or 2 (redPlane, greenPlane, bluePlane); in intensity mode the
// sum over intensityDim, which this record owns and frees. data is null
// when the plane lies outside the data set or the sum cannot be made.
struct HistogramPlane {
    const void *data = nullptr;
    int type = 0;
    int count = 0;   // dims[0] x dims[1] elements
    float *summed = nullptr;

    HistogramPlane() = default;
    HistogramPlane(const HistogramPlane &) = delete;
    HistogramPlane &operator=(const HistogramPlane &) = delete;
    ~HistogramPlane();
};
// 0, or -1 (plane.data null) when is is null or the plane cannot be had.
int GetHistogramPlane(const ImageSpace *is, int channel, HistogramPlane &plane);

// ===========================================================================
// Arithmetic (MultiDimData_arithmetic.cpp)

// result = a operation b element by element, in a new data set of a's type
// and shape: operation 0 add, 1 subtract (a - b), 2 multiply, 3 divide
// (a / b). Integer results wrap to the type's width; division truncates
// toward zero, and a zero divisor gives 0 (2147483648 for unsigned int);
// float and double follow IEEE (infinities, NaN for 0 / 0). dataType and
// nBytes are a's. 0 done; -1 refused without a message when an operand has
// no data, the two differ in type, dimensions or size, or do not match
// dataType and nBytes, or the operation is unknown; -1 after the popups
// when the result cannot be allocated (result then holds no block).
int MdDataArithmetic(MdData a, MdData b, MdData *result, int operation, int dataType, int nBytes);
