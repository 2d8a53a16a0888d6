// JPEG files: pixel buffers written as JPEG files and read back, into a
// buffer and optionally into a bitmap; the picture of a panel or control
// saved as a JPEG file, and a JPEG file shown in a picture control.
//
// Pixel buffers are packed rows of rowBytes bytes, top row first:
//   8 bits per pixel   one grey level        -> grey JPEG (1 component)
//   24 bits per pixel  red, green, blue      -> colour JPEG (3 components)
//   32 bits per pixel  blue, green, red, unused (writing only): converted in
//                      place to packed red, green, blue before compression.
//
// Results: 0 for success, 1 for failure. A file that cannot be opened is
// reported on stderr as "can't open <name>"; library errors print the
// library's message on stderr. No popup is shown by the reader or writer.
#pragma once

struct jpeg_common_struct;

// Writes data as a baseline JPEG file of the given quality (0-100). A 32-bit
// buffer is converted in place to packed 24-bit pixels (the caller's buffer
// is changed). A buffer of another depth than 8, 24 or 32 bits leaves an
// empty file behind; a library error leaves what was written so far.
int Jpg_SaveBitmapToFile(unsigned char *data, int rowBytes, int bitsPerPixel, int width,
                         int height, char *fileName, int quality);

// Reads a grey or colour JPEG file. *data receives a malloc'd block of
// 3 x width x height bytes holding the decoded rows (rowBytes = width for
// grey, 3 x width for colour), which the caller frees. When bitmap is not
// null it also receives a new bitmap of the picture (8-bit with a grey
// colour table, or 24-bit), which the caller discards; a failure to make the
// bitmap returns 1 with the outputs written and *data the caller's.
// On every other failure the outputs are left untouched. Files that decode
// to neither 1 nor 3 components (CMYK), files that end before their end marker,
// and pictures whose 3 x width x height bytes exceed INT_MAX are refused.
int Jpg_ReadBitmapFromFile(int *bitmap, unsigned char **data, int *rowBytes, int *bitsPerPixel,
                           int *width, int *height, char *fileName);

// destination[3i..3i+2] = source[4i+2], source[4i+1], source[4i]: blue,
// green, red, unused becomes red, green, blue. destination may be source.
void Jpg_CopyRGB32to24(unsigned char *destination, unsigned char *source, int pixelCount);

// grey[i] = pixels[1 + i x pixelBytes]: the middle (green) byte of each pixel.
void Jpg_CopyRGBtoGray(unsigned char *grey, unsigned char *pixels, int pixelCount,
                       int pixelBytes);

// Saves the on-screen picture of a control (without its label), or of the
// whole panel when control is 0, as a JPEG file.
int Jpg_SavePanelControlToFile(int panel, int control, char *fileName, int quality);

// Shows a JPEG file in a picture control.
int Jpg_ReadControlFromFile(int panel, int control, int imageIndex, char *fileName);

// Error exit of the module's error manager: prints the library's message and
// returns to the failure path of the call that owns cinfo. Never returns.
[[noreturn]] void Jpg_ErrorExit(struct jpeg_common_struct *cinfo);
