// Every int-returning call of ipi.h as X(name without "IPI_", (parameters),
// (arguments)), for the library's exported wrappers and the program's
// loader. IPI_Get_MO_STD3X3Ptr, the one call returning a pointer, is not in
// the lists. IPI_PLAIN_CALLS holds the calls that the loader forwards
// without anything of its own to do on failure.
#pragma once

#include "ipi.h"

// Expanding IPI_INT_CALLS(X) applies X to GetLastError and Create and then to every entry of
// IPI_PLAIN_CALLS, so each int call is listed once. IPI_PLAIN_CALLS can be defined below because a
// macro name inside a definition is only looked up when the outer macro is expanded. Each
// parameter and argument list keeps its own parentheses, so X can place either one directly after
// a function name.
#define IPI_INT_CALLS(X) \
    X(GetLastError, (const char *function), (function)) \
    X(Create, (IPIImageRef *image, int pixelType, int border), (image, pixelType, border)) \
    IPI_PLAIN_CALLS(X)

// In each entry, the third list names the second list's parameters in the same order, so a wrapper
// built from it passes its own parameters on unchanged. A new call must keep the two lists in
// step. InitSys pairs (void) with (), which gives a declaration with no parameters and a call with
// no arguments.
#define IPI_PLAIN_CALLS(X) \
    X(InitSys, (void), ()) \
    X(Dispose, (IPIImageRef image), (image)) \
    X(GetImageInfo, (IPIImageRef image, IPIImageInfo *info), (image, info)) \
    X(SetImageSize, (IPIImageRef image, int width, int height), (image, width, height)) \
    X(SetImageOffset, (IPIImageRef image, IPIPoint offset), (image, offset)) \
    X(SetImageCalibration, (IPIImageRef image, IPICalibration calibration), (image, calibration)) \
    X(Copy, (IPIImageRef src, IPIImageRef dst), (src, dst)) \
    X(Cast, (IPIImageRef src, IPIImageRef dst, int pixelType), (src, dst, pixelType)) \
    X(ImageToArray, (IPIImageRef image, IPIRect rect, int arrayType, void *array, int *columns, int *rows), (image, rect, arrayType, array, columns, rows)) \
    X(ArrayToImage, (IPIImageRef image, int arrayType, const void *array, int width, int height), (image, arrayType, array, width, height)) \
    X(ArrayToColorImage, (IPIImageRef image, const void *array, int width, int height), (image, array, width, height)) \
    X(GetRowCol, (IPIImageRef image, int direction, int index, int arrayType, void *values, int *count), (image, direction, index, arrayType, values, count)) \
    X(GetPixelValue, (IPIImageRef image, int x, int y, float *value), (image, x, y, value)) \
    X(SetPixelValue, (IPIImageRef image, int x, int y, float value), (image, x, y, value)) \
    X(ImageToImage, (IPIImageRef src, IPIImageRef dst, IPIPoint offset), (src, dst, offset)) \
    X(Extract, (IPIImageRef src, IPIImageRef dst, int xStep, int yStep, IPIRect rect), (src, dst, xStep, yStep, rect)) \
    X(Symmetry, (IPIImageRef src, IPIImageRef dst, int type), (src, dst, type)) \
    X(ExtractColorPlanes, (IPIImageRef rgb, IPIImageRef red, IPIImageRef green, IPIImageRef blue, int colorMode), (rgb, red, green, blue, colorMode)) \
    X(ReplaceColorPlanes, (IPIImageRef dst, IPIImageRef src, IPIImageRef red, IPIImageRef green, IPIImageRef blue, int colorMode), (dst, src, red, green, blue, colorMode)) \
    X(Add, (IPIImageRef a, IPIImageRef b, float constant, IPIImageRef dst), (a, b, constant, dst)) \
    X(Subtract, (IPIImageRef a, IPIImageRef b, float constant, IPIImageRef dst), (a, b, constant, dst)) \
    X(Multiply, (IPIImageRef a, IPIImageRef b, float constant, IPIImageRef dst), (a, b, constant, dst)) \
    X(Divide, (IPIImageRef a, IPIImageRef b, float constant, IPIImageRef dst), (a, b, constant, dst)) \
    X(Compare, (IPIImageRef a, IPIImageRef b, IPIImageRef dst, int operation, float constant), (a, b, dst, operation, constant)) \
    X(Mask, (IPIImageRef src, IPIImageRef mask, IPIImageRef dst), (src, mask, dst)) \
    X(Threshold, (IPIImageRef src, IPIImageRef dst, float lo, float hi, float newValue, int replace), (src, dst, lo, hi, newValue, replace)) \
    X(UserLookup, (IPIImageRef src, IPIImageRef mask, IPIImageRef dst, int keepOutside, const int *table, int tableSize), (src, mask, dst, keepOutside, table, tableSize)) \
    X(ColorUserLookup, (IPIImageRef src, IPIImageRef mask, IPIImageRef dst, int colorMode, int keepOutside, const int *redTable, const int *greenTable, const int *blueTable), (src, mask, dst, colorMode, keepOutside, redTable, greenTable, blueTable)) \
    X(Histogram, (IPIImageRef image, IPIImageRef mask, int nClasses, float min, float max, int *histogram, IPIHistoReport *report), (image, mask, nClasses, min, max, histogram, report)) \
    X(Quantify, (IPIImageRef image, IPIImageRef mask, IPIQuantifyReport *report), (image, mask, report)) \
    X(DrawRect, (IPIImageRef src, IPIImageRef dst, IPIRect rect, int mode, float value), (src, dst, rect, mode, value)) \
    X(DrawLine, (IPIImageRef src, IPIImageRef dst, IPIPoint start, IPIPoint end, int mode, float value), (src, dst, start, end, mode, value)) \
    X(Morphology, (IPIImageRef src, IPIImageRef dst, int operation, const IPIStructElem *element), (src, dst, operation, element)) \
    X(GetFileInfo, (const char *path, IPIFileInfo *info), (path, info)) \
    X(ReadFile, (IPIImageRef image, const char *path, int readPalette, int *colourTable, int *colourCount), (image, path, readPalette, colourTable, colourCount)) \
    X(WriteFile, (IPIImageRef image, const char *path, int fileType, const int *colourTable, int colourCount), (image, path, fileType, colourTable, colourCount))
