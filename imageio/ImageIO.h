// Image-file library: element types and settings, the ICS history table,
// ICS files and arrays, and the reordering of an array's dimensions.
//
// Element types are the engine's data-type codes (userint.h): VAL_CHAR 0,
// VAL_INTEGER 1, VAL_SHORT_INTEGER 2, VAL_FLOAT 3, VAL_DOUBLE 4, VAL_STRING 5
// (never the type of data), VAL_UNSIGNED_SHORT_INTEGER 6,
// VAL_UNSIGNED_INTEGER 7, VAL_UNSIGNED_CHAR 8. libics types are the
// enumerators of Ics_DataType, passed as int.
//
// Data sets are described x first: dims[0] is the fastest-varying dimension
// of the file. Arrays (daa.h) are built with the dimensions reversed, so that
// the element bytes of a block are exactly the file's data block.
//
// Every function returns 0 on success unless said otherwise. Blocks handed to
// the caller are malloc'd; the caller frees them with free().
#pragma once

// One history record: a key of at most 15 characters and a value of at most
// 238, each NUL-terminated. Histories are contiguous arrays of records.
struct HistoryLine {
    char key[16];
    char value[239];
};
static_assert(sizeof(HistoryLine) == 255, "history records are 255 bytes");

enum {
    ICS_MAX_READ_DIMS = 8,       // arrays of dims given to the readers hold 8 entries
    ICS_MAX_DIMENSION = 100000,  // largest single dimension a reader accepts
};

// ---------------------------------------------------------------------------
// Element types

int getPixelSizeForCviDatatype(int cviType);   // bytes, -1 for 5 and unknown codes
int getPixelSizeForIcsDatatype(int icsType);   // bytes, -1 outside the eight numeric types
int DataTypeICS2CVI(int icsType, int *cviType);   // 0 or -1 (output not written)
int DataTypeCVI2ICS(int cviType, int *icsType);   // 0 or -1
// IMAQ image types: 0 U8, 1 I16, 2 SGL, 3 complex, 4 RGB. -1 complex, -2 RGB,
// -3 other.
int DataTypeIPI2CVI(int ipiType, int *cviType);
int DataTypeCVI2IPI(int cviType, int *ipiType);   // 0 or -1

// ---------------------------------------------------------------------------
// Library settings

int TWN_UseImageIOProgressBar(int on);
// -1 asks at each save, 0 writes uncompressed, 1..9 gzip level; clamped.
int TWN_SetICSCompression(int level);
int TWN_PromptForICSCompression(void);
void TWN_SetIPI16bitAlwaysUnsigned(int value);
void TWN_SetIPI16bitAlwaysSigned(int value);
// Writes the library's build string (8 bytes with its NUL) into buffer.
int TWN_GetImageIOLibraryBuild(char *buffer);

// ---------------------------------------------------------------------------
// File names

// 0 when the text after the path's last "." equals extension (no dot),
// ignoring case; 1 when it differs; -1 without "."; -2 for a NULL argument.
int TWN_CompareFileExtension(const char *path, const char *extension);
// list: "*.avi;*.bmp;*.jpg;". 0 when the path's extension is in it, 1 when
// not, -1 for a NULL argument.
int TWN_CheckFileExtension(const char *path, const char *list);
// 3 for bmp, 2 for tif, 1 for aipd or apd, 0 otherwise.
int TWN_GetImageFileType(const char *path);

// ---------------------------------------------------------------------------
// ICS history table (process-wide; replaced by every ICS read, written by
// every ICS write)

int TWN_DestroyICSHistory(void);
// Replaces the table by a copy of n records, leaving out records with an
// empty key (no file can hold one). -1 (empty table) when the copy cannot be
// allocated.
int TWN_SetICSHistory(int n, const HistoryLine *lines);
int TWN_GetNumberICSHistoryLines(int *n);
// out must hold the current number of records.
int TWN_GetICSHistory(HistoryLine *out);
// Index of the first record of lines (the table when lines is NULL) whose key
// equals key ignoring case, with its value copied into value (239 bytes);
// -1 when there is none (value not written).
int TWN_GetICSHistoryInfoFromKey(const char *key, const HistoryLine *lines, int n, char *value);
// The token of values that belongs to the axis letter in labels; out holds
// 239 bytes. 0, or -1 when the labels do not hold the letter.
int TWN_GetICSHistoryInfoForLabel(const char *labels, const char *values, char axis, char *out);
// The same for the value of the table's record `key`, through its "Labels"
// record. 0 or -1.
int TWN_GetICSHistoryValueForLabel(const char *key, char axis, char *out);
// Replaces the table with an ICS file's history: 0, -1 (not opened) or -2
// (not closed).
int TWN_LoadICSHistory(const char *path);
// All history strings of an ICS file, each followed by a line feed, as one
// malloc'd text (*text is not written when the file has no history; NULL
// when the text cannot be allocated): 0, -8 (not an .ics path), -1 (not
// opened) or -9 (not closed).
int TWN_ReadHistoryFromICSFile(const char *path, char **text);
// Splits "key<TAB>value" into a record (no TAB: all of it is the key, the
// value empty). A key longer than the key field keeps its rest with the
// record, where the writer finds it.
int splitHistoryString(const char *historyString, HistoryLine *line);

// ---------------------------------------------------------------------------
// ICS files and arrays

// Layout of an ICS file: number of dimensions (the true count, even above 8),
// at most 8 dims, element type and data bytes. 0, -11 (not opened), -13 (data
// too large to describe), -15 (type not supported) or -18 (not closed).
int TWN_getICSFileInfo(const char *path, int *nDims, int dims[8], int *cviType, int *nBytes);
// Reads a file into a new array of elements of cviType. nDims may be NULL;
// otherwise *nDims and the 8 entries of dims (padded with 1) are written.
// 0, -1, -11, -12, -13, -14, -15, -17 or -18; on failure the outputs are not
// to be used and the history table is unchanged.
int TWN_readDaaFromICSFile(const char *path, void **top, void **block, int *nDims, int dims[8],
                           int cviType, int *nBytes);
// Writes nBytes of data as a one-file ICS 2.0 file with the history table;
// level 0 uncompressed, 1..9 gzip. 0, -12 (not opened, also a destination
// refused as README says), -15 or -17; a failed or cancelled write leaves no
// file behind and an existing file of that name unchanged.
int TWN_writeDaaToICSFile(const char *path, const void *data, int nBytes, int cviType, int nDims,
                          const int dims[], int level);
// Asks for a file name and a compression level, then writes. path, when not
// NULL, seeds the dialog and (MAX_PATHNAME_LEN bytes) receives the chosen
// path after a successful write. The writer's result, -1 (bad layout) or -6
// (no file chosen).
int TWN_saveIcsStackFromDaa(const void *data, int cviType, int nDims, const int dims[],
                            char *path);
// Opens a file (with a dialog when prompt is non-zero or path is NULL) into an
// array of cviType whose axes are reordered to wantedLabels. path and history
// may be NULL; path (MAX_PATHNAME_LEN bytes) receives the chosen path. 0, -1
// (wrong number of dimensions or reordering failed), -2 (no file chosen), or
// the failing reader's code.
int TWN_openIcsStackIntoDaa(char *path, int prompt, void **top, int *nBytes, int cviType,
                            int requiredNDims, int *nDims, int dims[], const char *wantedLabels,
                            void **block, HistoryLine *history);
// Converts count elements from srcType to destType, with a progress dialog.
// 0, or -17 when the user cancels. Floating values become integers by
// truncation toward zero; NaN and values outside the 32-bit integer range
// become 0x80000000 before the low 8, 16 or 32 bits are taken (so 0 for the
// 8- and 16-bit types); the unsigned types take values from 2^31 as
// 2^31 + (value - 2^31), so that values from 2^32 and NaN give 0.
int CopyAndConvertIcsDataToDaa(void *dest, const void *src, int count, int destType, int srcType);

// ---------------------------------------------------------------------------
// Reordering of dimensions

// Copies the element part of a block (dims x first) into a new array whose
// dimensions follow the letter order of toLabels. The label strings hold one
// letter per dimension at positions 0, 2, 4, ...; repeated letters pair in
// order of occurrence. 0, -1 (strings not a permutation of each other or not
// one letter per dimension, or sourceBytes not the size of the data), -2 (new
// block not allocated) or -17 (cancelled). On failure nothing is written.
int TWN_reformatDaaData(const void *source, int sourceBytes, int cviType, int nDims,
                        const int dims[], const char *fromLabels, const char *toLabels,
                        void **top, void **block, int newDims[]);
// The same, with the letters taken at every position where neither string
// holds a space.
int TWN_reformatDaaData2(const void *source, int sourceBytes, int cviType, int nDims,
                         const int dims[], const char *fromLabels, const char *toLabels,
                         void **top, void **block, int newDims[]);
// Rewrites the per-dimension values ("labels", "units", "extents",
// "offsets", "dimensions" and keys ending in "*") in the order given: new
// token p = old token order[p].
int reformatHistory(int nLines, HistoryLine *lines, int nDims, const int order[]);
// TWN_reformatDaaData, then reformatHistory on the given history. 0 or -1
// (the history is then unchanged).
int TWN_reformatDaaDataAndHistory(const void *source, int sourceBytes, int cviType, int nDims,
                                  const int dims[], const char *fromLabels, const char *toLabels,
                                  void **top, void **block, int newDims[], int nLines,
                                  HistoryLine *lines);

// ---------------------------------------------------------------------------
// Frames and frame stacks saved as AVI movies, JPEG or BMP files
//
// A stack is nFrames frames one after the other, each height rows of
// width x (bitsPerPixel / 8) bytes, top row first, nothing between rows or
// frames: 8 bits (one colour-table index per pixel) or 24 bits (red, green,
// blue). Colour tables are ints 0x00RRGGBB, colourTableSize of them (NULL and
// 0 for none); the movie and JPEG writers read 256 entries. The writers leave
// no partial file behind: a failed or cancelled save keeps an existing file
// of that name unchanged.

// Asks for a file name ("Save Image"; .avi, .bmp or .jpg for one frame, .avi
// for more) and saves by its extension. path, when not NULL, seeds the dialog
// and (MAX_PATHNAME_LEN bytes) receives the chosen path when the result is 0
// or more. The writer's result, -1 (nFrames < 1) or -6 (no file chosen).
int TWN_SaveImageStackDataWithColourTableToFile(char *path, int restrictExtension, void *data,
                                                int width, int height, int nFrames,
                                                int bitsPerPixel, int colourTableSize,
                                                const int *colourTable);
// Saves by the extension of fileName, ignoring case: .avi all frames at the
// rate of SetAVIFramePerSecond; .jpg (quality 100) and .bmp the first frame.
// 0 for .ics (nothing is written); -1 for another extension, a NULL name or
// data, or a width or height below 1.
int TWN_SaveImageStackDataWithColourTableToFileNoPrompt(const char *fileName, void *data,
                                                        int width, int height, int nFrames,
                                                        int bitsPerPixel, int colourTableSize,
                                                        const int *colourTable);
int TWN_SaveImageDataWithColourTableToFile(char *path, int restrictExtension, void *data,
                                           int width, int height, int bitsPerPixel,
                                           int colourTableSize, const int *colourTable);
int TWN_SaveImageDataToFile(char *path, int restrictExtension, void *data, int width, int height,
                            int bitsPerPixel);
int TWN_SaveImageStackDataToFile(char *path, int restrictExtension, void *data, int width,
                                 int height, int nFrames, int bitsPerPixel);
int TWN_SaveImageDataWithColourTableToFileNoPrompt(const char *fileName, void *data, int width,
                                                   int height, int bitsPerPixel,
                                                   int colourTableSize, const int *colourTable);
int TWN_SaveImageDataToFileNoPrompt(const char *fileName, void *data, int width, int height,
                                    int bitsPerPixel);
int TWN_SaveImageStackDataToFileNoPrompt(const char *fileName, void *data, int width, int height,
                                         int nFrames, int bitsPerPixel);
// Writes every frame into an uncompressed movie, the caller's top row at the
// top of the picture, with a progress dialog. 0; the AVI module's code when
// the movie cannot be created (shown in a message); -25 when cancelled; -26
// when the movie could not be written completely (shown in a message).
int TWN_SaveImageDataWithColourTableToAVIFile(const char *fileName, void *data,
                                              const int *colourTable, int colourTableSize,
                                              int width, int height, int nFrames,
                                              int bitsPerPixel, int framesPerSecond);
// 8-bit frames with a colour table are saved in the table's colours; others
// as the JPEG module takes them (8 bits grey, 24 bits colour). 0, or 1 on
// failure.
int TWN_SaveImageDataWithColourTableToJPEGFile(const char *fileName, void *data, int width,
                                               int height, int bitsPerPixel, int quality,
                                               int colourTableSize, const int *colourTable);
int TWN_SaveImageDataToJPEGFile(const char *fileName, void *data, int width, int height,
                                int bitsPerPixel, int quality);
// 0 or the bitmap layer's negative code; -1 (with a message) when a colour
// table is given for up to 16 bits and its size is not 2^bitsPerPixel.
int TWN_SaveImageDataWithColourTableToBitmapFile(const char *fileName, void *data, int width,
                                                 int height, int bitsPerPixel,
                                                 int colourTableSize, const int *colourTable);
int TWN_SaveImageDataToBitmapFile(const char *fileName, void *data, int width, int height,
                                  int bitsPerPixel);
// Frame rate of the movies saved by extension (15 until set).
void SetAVIFramePerSecond(int framesPerSecond);

// ---------------------------------------------------------------------------
// Image objects (vision/ipi.h, through the program's loader)

#include "ipi.h"

// Creates n images of the pixel type, border 0, into images[0 .. n-1]. -1
// after the message "Error %d in setting up image stack." (the library's
// code) when one cannot be created; those created before stay in the array
// and belong to the caller.
int SetUpStack(IPIImageRef *images, int n, int pixelType);
// 1 when the disk that holds path has more free bytes than the image
// (width x height x bytes per pixel) needs plus 50, 0 when not, or the
// negative code of the free-space query.
int TWN_okSpaceOnDisk(IPIImageInfo info, const char *path);

// ---------------------------------------------------------------------------
// Image stacks
//
// A stack is the caller's array of image references with a count beside it:
// the number of images to write, or on a read the most images the array can
// take. The caller owns every image in it, including those a reader creates
// (in the first entries, with SetUpStack). Entry i is the i-th x-y plane of
// the data in file order. Writers leave no file behind when they fail or are
// cancelled, and an existing file of that name unchanged; a destination that
// opening for writing would refuse (a folder, a file that may not be written)
// or that cannot be replaced fails as a file not opened or created.

// ICS: writes dims[2] x ... x dims[nDims-1] images (1 for 2 dimensions) of
// dims[0] x dims[1] pixels as a one-file ICS 2.0 file with the history table;
// level 0 uncompressed, else gzip. 0, or -11 (no images), -12 (not opened),
// -13 (an image unreadable, or not of the first image's size and type), -14
// (no memory), -15 (pixel type not representable), -16 (cancelled), -17 (not
// written).
int TWN_saveImageStackToICSFile(const char *path, IPIImageRef *images, int nDims, int dims[],
                                int level);
// Reads min(planes, max) planes into new images of the file's type and loads
// the file's history into the history table. nDims may be NULL; otherwise
// *nDims and dims[0..7] (padded with 1) are written. 0, or -11 (not opened,
// or more than 8 dimensions), -12 (no memory), -13 (a dimension above 100000,
// or sizes that do not describe the data), -14 (data not read), -15 (type not
// representable as an image), -16 (images not created), -17 (cancelled), -18
// (not closed).
int TWN_readImageStackFromICSFile(const char *path, IPIImageRef *images, int max, int *nDims,
                                  int dims[8]);

// Bio-Rad PIC files: the header fields and notes (nx, ny and npic are not
// kept).
struct BioradPICInfo {
    int ramp1_min;
    int ramp1_max;
    int notes;
    int byte_format;
    int image_number;
    int merged;
    int colour1;
    int file_id;
    int ramp2_min;
    int ramp2_max;
    int colour2;
    int edited;
    int lens;
    float mag_factor;
    char name[256];
    char note_list[256][96];   // raw, in file order; later slots untouched
};
// 0, or -1 (not opened, or cancelled).
int TWN_readInfoFromBioradPICFile(const char *path, BioradPICInfo *info);
// Reads min(npic, max) planes: 8-bit files (byte_format 1) into U8 images,
// 16-bit files (byte_format 0) into I16 images holding the unsigned values'
// bits. npic is the header's count of planes, or the number of planes the
// file holds when it is cut short (a partly held last plane counts; what it
// lacks reads as 0). When nDims is not NULL, *nDims is 2 for npic < 2, else
// 3, and dims {nx, ny, npic}. 0, or -31 (not opened), -33 (images not
// created, a plane larger than the whole file, or no image data at all),
// -34 (cancelled).
int TWN_readImageStackFromBioradPICFile(const char *path, IPIImageRef *images, int max,
                                        int *nDims, int dims[3]);

// AVI movies at 15 frames per second, one frame per image; U8 images with
// colourTable (256 entries 0x00RRGGBB, NULL for grey). 0, the AVI module's
// code when the movie cannot be created, -21 (count < 1), -22 (first image
// unreadable), -23 (no memory), -24 (pixel type not supported), -25
// (cancelled), -26 (not written completely).
int TWN_saveImageStackToAVIFileWithColourTable(const char *path, IPIImageRef *images, int count,
                                               const int *colourTable);
int TWN_saveImageStackToAVIFile(const char *path, IPIImageRef *images, int count);
// Reads min(frames, max) frames: movies of up to 8 bits per pixel into U8
// images (colourTable, when not NULL, receives the palette), deeper ones into
// RGB images. nDims (may be NULL) gets 2 for one frame, else 3; dims
// {width, height, frames}; a frame that cannot be read is left black. 0, the
// AVI module's code when the movie cannot be opened, -21 (a size above 100000 or a depth that
// is not whole bytes), -22 (images not created), -23 (cancelled).
int TWN_readImageStackFromAVIFileWithColourTable(const char *path, IPIImageRef *images, int max,
                                                 int *nDims, int dims[3], int *colourTable);
int TWN_readImageStackFromAVIFile(const char *path, IPIImageRef *images, int max, int *nDims,
                                  int dims[3]);

// JPEG quality of the saves by extension (0..100, 75 until set).
int TWN_SetJPEGCompression(int quality);
// U8 images as grey JPEG, RGB images as colour JPEG. 0, 1 (the JPEG module
// failed: an I16 image, or the file not opened or not written; also for a
// NULL path), -31, -32, -34 (no memory),
// -35, -36, -38 (cancelled), -39 (complex and float images).
int TWN_saveImageToJPEGFile(IPIImageRef image, const char *path, int quality);
// One image into images[0]: U8 for grey files, RGB for colour ones. 0, -49
// (not read), -52, -53 (image not created, or cancelled), -54 (no memory),
// -57, -58 (cancelled), -59 (neither grey nor colour, or cancelled).
int TWN_readImageFromJPEGFile(const char *path, IPIImageRef *images, int *nDims, int dims[2]);
// BMP, TIFF and AIPD files into images[0] through the image-object library.
// The palette of BMP and TIFF files goes to colourTable (may be NULL) and
// *colourCount. 0, the library's code, -62 (a depth not read), -63 (a kind
// not read).
int readStandardImageIntoStack(const char *path, IPIImageRef *images, int *nDims, int dims[2],
                               int *colourTable, int *colourCount);
// Crops the count images in place to the largest multiple of 4 not above the
// first image's width: 0 when nothing was cropped, 1 when it was.
int CheckImageWidth_bmp_avi(IPIImageRef *images, int count);
// packed[i x stride + 0..3] = blue, green, red, 0. -1 for a NULL buffer.
int Copy3U8toRGB(const unsigned char *red, const unsigned char *green, const unsigned char *blue,
                 unsigned char *packed, int count, int stride);
// first[i], second[i], third[i] = packed[i x stride + 0, 1, 2]. -1 for a
// NULL buffer.
int CopyRGBto3U8(const unsigned char *packed, unsigned char *first, unsigned char *second,
                 unsigned char *third, int count, int stride);

// ---------------------------------------------------------------------------
// Open and save image stacks by file extension
//
// Extensions: ics, avi, pic (open only), ecw, jpg; any other goes to the
// image-object library (bmp, tif, aipd and apd; other names are written as
// BMP). Colour tables are 256 ints 0x00RRGGBB with a count. Paths given to
// the prompting functions may be NULL; otherwise they seed the dialog and
// (MAX_PATHNAME_LEN bytes) receive the chosen path. nDims and dims of the
// opens may be NULL (dims then not written); dims holds 8 values.
//
// Results: the reader's or writer's, or -1 (no images), -2 (saves: nDims < 2;
// prompting open: no file chosen), -3 (3 or more dimensions without dims),
// -4 (a 2-D image of no size; prompting save of 2 dimensions: no file
// chosen), -5 (not enough disk space), -6 (prompting save of more
// dimensions: no file chosen). The JPEG and ECW writers answer 1 for a
// failure (ECW_CompressImage's result, not TWN_saveImageToECSFile's -1).

int TWN_SaveImageStackWithColourTableNoPrompt(IPIImageRef *images, int nDims, int dims[],
                                              const int *colourTable, int colourCount,
                                              const char *path);
int TWN_SaveImageStackWithColourTable(IPIImageRef *images, int nDims, int dims[],
                                      const int *colourTable, int colourCount, char *path,
                                      int restrictExtension);
int TWN_SaveImageStack(IPIImageRef *images, int nDims, int dims[], char *path,
                       int restrictExtension);
int TWN_SaveImageWithColourTable(IPIImageRef image, const int *colourTable, int colourCount,
                                 char *path, int restrictExtension);
int TWN_SaveImage(IPIImageRef image, char *path, int restrictExtension);
int TWN_SaveImageStackNoPrompt(IPIImageRef *images, int nDims, int dims[], const char *path);
int TWN_SaveImageWithColourTableNoPrompt(IPIImageRef image, const int *colourTable,
                                         int colourCount, const char *path);
int TWN_SaveImageNoPrompt(IPIImageRef image, const char *path);

int TWN_OpenImageStackWithColourTableNoPrompt(IPIImageRef *images, int max, int *nDims,
                                              int dims[], int *colourTable, int *colourCount,
                                              const char *path);
int TWN_OpenImageStackWithColourTable(IPIImageRef *images, int max, int *nDims, int dims[],
                                      int *colourTable, int *colourCount, char *path,
                                      int restrictExtension);
int TWN_OpenImageStack(IPIImageRef *images, int max, int *nDims, int dims[], char *path,
                       int restrictExtension);
int TWN_OpenImageWithColourTable(IPIImageRef *image, int *colourTable, int *colourCount,
                                 char *path, int restrictExtension);
int TWN_OpenImage(IPIImageRef *image, char *path, int restrictExtension);
int TWN_OpenImageStackNoPrompt(IPIImageRef *images, int max, int *nDims, int dims[],
                               const char *path);
int TWN_OpenImageWithColourTableNoPrompt(IPIImageRef *image, int *colourTable, int *colourCount,
                                         const char *path);
int TWN_OpenImageNoPrompt(IPIImageRef *image, const char *path);
