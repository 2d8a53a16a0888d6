// ECW files: wavelet-compressed images read into, and compressed from,
// image-object images through the ECW SDK.
//
// The SDK is not part of the program: its two libraries (reading and
// compression) are loaded by name at their first use (ncs_sdk.h). Without
// them, reading fails with "Error 1 reading image file." and -39, and
// compressing fails with 1 (-1 through TWN_saveImageToECSFile).
//
// Images are image-object references (vision/ipi.h). An image stack is the
// caller's array of references; the ECW reader uses its first entry only.
#pragma once

#include "ipi.h"

namespace imageio {

// Target compression ratio of TWN_saveImageToECSFile (at least 1, initially 20).
extern int defaultECWCompression;
// Largest width and height of a TWN_readImageFromECWFile read (at least 0,
// initially 800).
extern int defaultECWImageSize;

}  // namespace imageio

// Settings. Both return 0; values below the least allowed one store that one.
int TWN_SetECWTargetCompression(int ratio);
int TWN_SetECWMaxImageSize(int size);

// Reads an ECW file into a new image in images[0], scaled down (aspect kept)
// to at most the library's largest width and height. When nDims is not NULL,
// *nDims = 2 and dims[0], dims[1] receive the file's own width and height
// (not the size read). 0, or -39 after "Error 1 reading image file.".
int TWN_readImageFromECWFile(const char *path, IPIImageRef *images, int *nDims, int *dims);

// Compresses one image into an ECW file at the library's target ratio. The
// ratio reached and the time taken are written when their pointers are not
// NULL. 0, or -1 on any failure.
int TWN_saveImageToECSFile(const char *path, IPIImageRef image, double *actualRatio, double *seconds);

// Opens the file and reads it at a size that fits *width by *height (never
// enlarged, aspect kept); *width and *height receive the size read,
// *fileWidth and *fileHeight the file's size. 0, or 1 on any failure.
int LoadEcwFile(IPIImageRef *images, const char *path, int *width, int *height, int *fileWidth,
                int *fileHeight);

// Reads the file rectangle (topLeftX, topLeftY)-(bottomRightX, bottomRightY)
// of the open file view, resampled to outputWidth by outputHeight, into a new
// image in images[0]: a grey (U8) image for one band, an RGB image for three
// or four. Closes the view whatever happens. 0, or 1 on any failure.
int ReadECWfile(IPIImageRef *images, int nBands, int topLeftX, int topLeftY, int bottomRightX,
                int bottomRightY, int outputWidth, int outputHeight);

// Compresses an image into an ECW file at the target ratio: an RGB image as
// three bands (red, green, blue), any other image as one grey band (images of
// another type than U8 are scaled so that their maximum becomes 255 and cast,
// on a copy). Shows a progress dialog with a Cancel button. The ratio reached
// and the time taken are written on success when asked for. 0, or 1.
int ECW_CompressImage(IPIImageRef image, const char *path, float targetRatio, double *actualRatio,
                      double *seconds);

// destination = source scaled so that the source's maximum becomes 255.
void NormaliseImage(IPIImageRef source, IPIImageRef destination);

// Formats the arguments as printf does (at most 199 characters) and shows
// the text in a popup titled "Error".
void ReportError(const char *format, ...) __attribute__((format(printf, 1, 2)));
