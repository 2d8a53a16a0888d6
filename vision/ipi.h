/* Kalmio image-object library: C interface.
 *
 * The library keeps images in memory and works on them through integer
 * references. It is a shared library (libkalmio_vision.so) that the program
 * never links: the program's loader opens it by name at the first call and
 * forwards each call to the entry point of the same name. Through the loader,
 * a library that cannot be opened makes every call fail with
 * IPI_ERR_LIBRARY_MISSING (-1103), and a missing entry point makes that call
 * fail with IPI_ERR_ENTRY_MISSING (-1104).
 *
 * Images
 * ------
 * An image reference is an int32; 0 is "no image". References are never
 * reused within a process: a call given a reference that does not exist, or
 * no longer exists, fails with IPI_ERR_NOT_IMAGE and touches nothing.
 *
 * Pixel types (IPI_PIXEL_*), with their bytes per pixel:
 *   U8 1 (unsigned 8-bit), I16 2 (signed 16-bit), SGL 4 (32-bit float),
 *   COMPLEX 8 (two floats: real, imaginary), RGB32 4 (bytes blue, green,
 *   red, spare, in this order in memory).
 *
 * Memory layout: rows of pixelsPerLine pixels, first row first. A row holds
 * `border` pixels on each side of the image's `width` pixels, and
 * pixelsPerLine is width + 2 x border rounded up to a multiple of 8 pixels,
 * so it is normally larger than the width. `border` rows lie above the first
 * and below the last image row. firstPixel in the information record is the
 * address of pixel (0, 0); pixel (x, y) is at
 * firstPixel + (y x pixelsPerLine + x) x bytesPerPixel. The address stays
 * valid until the image is resized, given another border, or disposed.
 * Border pixels are 0 after every call that changes the image's size or
 * border; morphology reads them as "outside the image" (see IPI_Morphology).
 *
 * Every call returns 0 or a negative IPI_ERR_* code unless said otherwise,
 * and records a failure code for IPI_GetLastError. A call that runs out of
 * memory answers IPI_ERR_NO_MEMORY; no call ends the process for it.
 *
 * Destination images take the size the operation gives them (usually the
 * source's) and keep their own border. Unless said otherwise, source and
 * destination may be the same image, and a destination keeps its own pixel
 * type only where a call says so; a call whose destination has a pixel type
 * that it cannot produce fails with IPI_ERR_BAD_TYPE.
 *
 * Conversions between pixel types and array element types:
 *   - to an integer type: floats are truncated toward zero, then every value
 *     is limited to the range of the target type (saturation); NaN gives 0;
 *   - between I16 images and unsigned short arrays the 16 bits are copied
 *     unchanged (so 40000 stored in an I16 image reads back as 40000);
 *   - to float or double: exact.
 *
 * Sizes: width and height are at least 0 and at most IPI_MAX_SIZE;
 * every size is computed in 64 bits and refused with IPI_ERR_SIZE or
 * IPI_ERR_NO_MEMORY before anything is allocated.
 */
#ifndef KALMIO_VISION_IPI_H
#define KALMIO_VISION_IPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(IPI_BUILDING_LIBRARY)
#define IPI_API __attribute__((visibility("default")))
#else
#define IPI_API
#endif

typedef int32_t IPIImageRef;

/* ----- pixel types ------------------------------------------------------ */
enum {
    IPI_PIXEL_U8 = 0,
    IPI_PIXEL_I16 = 1,
    IPI_PIXEL_SGL = 2,
    IPI_PIXEL_COMPLEX = 3,
    IPI_PIXEL_RGB32 = 4
};

/* ----- array element types (the engine's data-type codes) ---------------- */
enum {
    IPI_ARRAY_CHAR = 0,            /* signed 8-bit */
    IPI_ARRAY_INT = 1,             /* signed 32-bit */
    IPI_ARRAY_SHORT = 2,           /* signed 16-bit */
    IPI_ARRAY_FLOAT = 3,           /* 32-bit float */
    IPI_ARRAY_DOUBLE = 4,          /* 64-bit float */
    IPI_ARRAY_UNSIGNED_SHORT = 6,  /* unsigned 16-bit */
    IPI_ARRAY_UNSIGNED_INT = 7,    /* unsigned 32-bit */
    IPI_ARRAY_UNSIGNED_CHAR = 8    /* unsigned 8-bit */
};

/* ----- file types -------------------------------------------------------- */
enum {
    IPI_FILE_OTHER = 0,
    IPI_FILE_AIPD = 1, /* this program's own container, see the README */
    IPI_FILE_TIFF = 2,
    IPI_FILE_BMP = 3
};

/* Kinds of file contents (IPIFileInfo.kind). */
enum {
    IPI_KIND_SCALAR = 1,
    IPI_KIND_COMPLEX = 2,
    IPI_KIND_COLOUR = 3
};

/* ----- error codes ------------------------------------------------------- */
enum {
    IPI_ERR_NONE = 0,
    IPI_ERR_NOT_IMAGE = -200,      /* no image of that reference */
    IPI_ERR_BAD_TYPE = -201,       /* pixel or element type not supported by the call */
    IPI_ERR_SIZE = -202,           /* width, height or a size computed from them out of range */
    IPI_ERR_NO_MEMORY = -203,      /* allocation failed */
    IPI_ERR_ARGUMENT = -204,       /* NULL pointer or argument out of range */
    IPI_ERR_SIZE_MISMATCH = -205,  /* images of different sizes where equal ones are needed */
    IPI_ERR_BAD_BORDER = -308,     /* negative or too large border */
    IPI_ERR_FILE_OPEN = -400,      /* file could not be opened or created */
    IPI_ERR_FILE_READ = -401,      /* read failed or file truncated */
    IPI_ERR_FILE_WRITE = -402,     /* write failed (no file is left behind) */
    IPI_ERR_FILE_FORMAT = -403,    /* not a file of a known format, or a corrupt one */
    IPI_ERR_FILE_UNSUPPORTED = -404, /* known format, but a variant that is not read */
    IPI_ERR_FILE_PIXEL_TYPE = -405,  /* the image's pixel type cannot be stored in that format */
    IPI_ERR_LIBRARY_MISSING = -1103, /* given by the program's loader */
    IPI_ERR_ENTRY_MISSING = -1104    /* given by the program's loader */
};

enum {
    IPI_MAX_SIZE = 1 << 20, /* largest width or height */
    IPI_MAX_BORDER = 64,
    IPI_FULL = 32767,       /* a rectangle side that means "to the image's edge" */
    IPI_MAX_CLASSES = 1 << 24 /* most classes of a histogram */
};

/* ----- records ----------------------------------------------------------- */

typedef struct IPIPoint {
    int x;
    int y;
} IPIPoint;

/* A rectangle; it is clipped to the image. A side of IPI_FULL reaches from
 * its start to the image's edge, also in images wider or taller than
 * IPI_FULL, so {0, 0, IPI_FULL, IPI_FULL} is the whole image. Other sides are
 * taken as they are. */
typedef struct IPIRect {
    int top;
    int left;
    int height;
    int width;
} IPIRect;

/* Physical size of one pixel; unit is a free number kept with the image. */
typedef struct IPICalibration {
    float xStep;
    float yStep;
    int unit;
} IPICalibration;

typedef struct IPIImageInfo {
    int width;
    int height;
    int pixelType;     /* IPI_PIXEL_* */
    int bytesPerPixel; /* 1, 2, 4, 8 or 4 */
    int border;
    int pixelsPerLine; /* row stride in pixels, at least width + 2 x border */
    void *firstPixel;  /* address of pixel (0, 0) */
    IPIPoint offset;   /* position of the image's origin, kept with the image */
    IPICalibration calibration; /* new images: 1, 1, 0 */
} IPIImageInfo;

typedef struct IPIComplex {
    float re;
    float im;
} IPIComplex;

/* Histogram report. The first six fields are in the image's units. Classes
 * are of equal width (max - min) / nClasses, class k holding the values from
 * start + k x width up to the next class; a value equal to max is counted in
 * the last class; values outside min .. max are not counted. */
typedef struct IPIHistoReport {
    float min;      /* smallest counted value */
    float max;      /* largest counted value */
    float start;    /* lower edge of the first class */
    float width;    /* width of one class */
    float mean;     /* mean of the counted values */
    float stdDev;   /* population standard deviation of the counted values */
    int nPixels;    /* number of counted values */
} IPIHistoReport;

/* Statistics of the pixels of an image (inside a mask when one is given). */
typedef struct IPIQuantifyReport {
    float mean;
    float stdDev;
    float min;
    float max;
    int nPixels;
} IPIQuantifyReport;

/* Structuring element of the morphology: width x height cells, row by row,
 * non-zero cells are members; the centre cell is (width / 2, height / 2). */
typedef struct IPIStructElem {
    int width;
    int height;
    const int *cells;
} IPIStructElem;

typedef struct IPIFileInfo {
    int fileType;     /* IPI_FILE_* */
    int bitsPerPixel; /* as stored: 1, 8, 16, 24, 32 or 64; BMP palette files
                         of 2 to 7 bits give 8 (their pixels read as 8-bit
                         indices of the palette) */
    int kind;         /* IPI_KIND_* */
    int width;
    int height;
} IPIFileInfo;

/* Compare operations. */
enum {
    IPI_COMPARE_MEAN = 0, /* (a + b) / 2, truncated (colour planes and U8: rounded down) */
    IPI_COMPARE_MIN = 1,
    IPI_COMPARE_MAX = 2
};

/* Morphology operations. */
enum {
    IPI_MORPHO_ERODE = 0,
    IPI_MORPHO_DILATE = 1,
    IPI_MORPHO_INNER_BOUNDARY = 6 /* source - erosion: the pixels of a 0/1 mask on its edge */
};

/* Drawing modes. */
enum {
    IPI_DRAW_FRAME = 0, /* rectangles: the outline only */
    IPI_DRAW_PAINT = 1  /* rectangles: filled; lines: drawn */
};

/* ----- library ----------------------------------------------------------- */

/* Prepares the library; calling it is optional and harmless. */
IPI_API int IPI_InitSys(void);

/* The code of the last failure of the named call ("IPI_Create", ...), or of
 * any call when function is NULL or empty; 0 when there was none. A
 * successful call does not clear it. */
IPI_API int IPI_GetLastError(const char *function);

/* ----- image objects ----------------------------------------------------- */

/* A new 0 x 0 image of the pixel type with the given border into *image;
 * *image is 0 when the call fails. */
IPI_API int IPI_Create(IPIImageRef *image, int pixelType, int border);
IPI_API int IPI_Dispose(IPIImageRef image);
IPI_API int IPI_GetImageInfo(IPIImageRef image, IPIImageInfo *info);
/* Resizes; the pixels become 0. */
IPI_API int IPI_SetImageSize(IPIImageRef image, int width, int height);
IPI_API int IPI_SetImageOffset(IPIImageRef image, IPIPoint offset);
IPI_API int IPI_SetImageCalibration(IPIImageRef image, IPICalibration calibration);

/* dst becomes a copy of src: pixel type, size, border (with its pixels),
 * offset and calibration. */
IPI_API int IPI_Copy(IPIImageRef src, IPIImageRef dst);
/* dst becomes src converted to pixelType (U8, I16, SGL; RGB32 and COMPLEX
 * only from their own type). Conversions as above; to U8 and I16 they
 * saturate. */
IPI_API int IPI_Cast(IPIImageRef src, IPIImageRef dst, int pixelType);

/* ----- arrays ------------------------------------------------------------ */

/* Copies the pixels of rect (clipped to the image) into array, row by row,
 * first row first, as elements of arrayType (IPI_ARRAY_*). The array must hold
 * the clipped width x height elements; *columns and *rows (each may be NULL)
 * receive them. U8, I16 and SGL images only. */
IPI_API int IPI_ImageToArray(IPIImageRef image, IPIRect rect, int arrayType, void *array,
                             int *columns, int *rows);
/* The image takes the size width x height and, in its own pixel type (U8,
 * I16 or SGL), the values of array (row by row, first row first). */
IPI_API int IPI_ArrayToImage(IPIImageRef image, int arrayType, const void *array, int width,
                             int height);
/* An RGB32 image takes the size and the 4-byte pixels of array (blue, green,
 * red, spare). */
IPI_API int IPI_ArrayToColorImage(IPIImageRef image, const void *array, int width, int height);
/* One row (direction 0) or column (direction 1) of the image, as elements of
 * arrayType; values must hold width (row) or height (column) elements; *count
 * (may be NULL) receives their number. */
IPI_API int IPI_GetRowCol(IPIImageRef image, int direction, int index, int arrayType,
                          void *values, int *count);

/* ----- pixels ------------------------------------------------------------ */

/* The value of pixel (x, y): grey images their value; RGB32 the colour as
 * 0x00RRGGBB (exact in a float); COMPLEX the real part. */
IPI_API int IPI_GetPixelValue(IPIImageRef image, int x, int y, float *value);
/* Sets pixel (x, y), converting as IPI_Cast does. RGB32: value is 0x00RRGGBB;
 * COMPLEX: the real part, imaginary 0. */
IPI_API int IPI_SetPixelValue(IPIImageRef image, int x, int y, float value);

/* ----- geometry ---------------------------------------------------------- */

/* Pastes src into dst with src's pixel (0, 0) at offset; the part outside
 * dst is left out. Same pixel type. */
IPI_API int IPI_ImageToImage(IPIImageRef src, IPIImageRef dst, IPIPoint offset);
/* dst becomes the rectangle of src (clipped), taking every xStep-th column
 * and yStep-th row (steps at least 1). */
IPI_API int IPI_Extract(IPIImageRef src, IPIImageRef dst, int xStep, int yStep, IPIRect rect);
/* dst becomes src mirrored: type 0 top to bottom, 1 left to right. */
IPI_API int IPI_Symmetry(IPIImageRef src, IPIImageRef dst, int type);

/* ----- colour ------------------------------------------------------------ */

/* The red, green and blue planes of an RGB32 image into U8 images (a
 * reference of 0 skips that plane); each plane takes the image's size. Only
 * colour mode 0 (RGB). */
IPI_API int IPI_ExtractColorPlanes(IPIImageRef rgb, IPIImageRef red, IPIImageRef green,
                                   IPIImageRef blue, int colorMode);
/* dst (RGB32) becomes src with its red, green and blue planes replaced by the
 * U8 images given (0 keeps src's plane). dst takes the size of the planes
 * given; all of them, and src when a plane is kept, must be of one size. Only
 * colour mode 0. */
IPI_API int IPI_ReplaceColorPlanes(IPIImageRef dst, IPIImageRef src, IPIImageRef red,
                                   IPIImageRef green, IPIImageRef blue, int colorMode);

/* ----- arithmetic -------------------------------------------------------- */

/* dst = a op b, or a op constant when b is 0. dst takes a's pixel type and
 * size (b must be of a's size). U8, I16 and SGL images. Results are
 * computed in float and converted as IPI_Cast does (saturation: U8
 * arithmetic stays within 0 .. 255). Division by 0 gives 0 for U8 and
 * I16. */
IPI_API int IPI_Add(IPIImageRef a, IPIImageRef b, float constant, IPIImageRef dst);
IPI_API int IPI_Subtract(IPIImageRef a, IPIImageRef b, float constant, IPIImageRef dst);
IPI_API int IPI_Multiply(IPIImageRef a, IPIImageRef b, float constant, IPIImageRef dst);
IPI_API int IPI_Divide(IPIImageRef a, IPIImageRef b, float constant, IPIImageRef dst);
/* dst = operation(a, b) per pixel (IPI_COMPARE_*), or with constant when b
 * is 0. */
IPI_API int IPI_Compare(IPIImageRef a, IPIImageRef b, IPIImageRef dst, int operation,
                        float constant);

/* ----- masks, thresholds, lookups ---------------------------------------- */

/* dst = src where mask (U8, src's size) is not 0, else 0. */
IPI_API int IPI_Mask(IPIImageRef src, IPIImageRef mask, IPIImageRef dst);
/* Pixels within lo .. hi become newValue (replace non-zero) or keep their
 * value (replace 0); all others become 0. */
IPI_API int IPI_Threshold(IPIImageRef src, IPIImageRef dst, float lo, float hi, float newValue,
                          int replace);
/* dst = table[src] for U8 and I16 images; values at or past tableSize, and
 * negative ones, give 0. With a mask (0: none), pixels outside it keep the
 * source value when keepOutside is non-zero, else become 0. Table values are
 * limited to the pixel type's range. */
IPI_API int IPI_UserLookup(IPIImageRef src, IPIImageRef mask, IPIImageRef dst, int keepOutside,
                           const int *table, int tableSize);
/* The same for the three planes of an RGB32 image, each through its own
 * table of 256 entries (NULL leaves the plane unchanged); values limited to
 * 0 .. 255. Only colour mode 0. */
IPI_API int IPI_ColorUserLookup(IPIImageRef src, IPIImageRef mask, IPIImageRef dst, int colorMode,
                                int keepOutside, const int *redTable, const int *greenTable,
                                const int *blueTable);

/* ----- statistics -------------------------------------------------------- */

/* Histogram of a U8, I16 or SGL image (inside mask when not 0) in nClasses
 * (1 to IPI_MAX_CLASSES) classes over min .. max (finite, min <= max; other
 * ranges fail with IPI_ERR_ARGUMENT); min = max = 0
 * takes the range of the image's values. A value equal to max is counted in
 * the last class (so with min = max every counted value is); NaN and
 * infinite values are never counted. histogram (may be NULL) receives
 * nClasses counts (each at most INT32_MAX). With no counted pixel, min, max,
 * mean, stdDev and nPixels are 0. */
IPI_API int IPI_Histogram(IPIImageRef image, IPIImageRef mask, int nClasses, float min,
                          float max, int *histogram, IPIHistoReport *report);
IPI_API int IPI_Quantify(IPIImageRef image, IPIImageRef mask, IPIQuantifyReport *report);

/* ----- drawing ----------------------------------------------------------- */

/* dst becomes a copy of src with rect (clipped) drawn in value (mode
 * IPI_DRAW_FRAME or IPI_DRAW_PAINT). */
IPI_API int IPI_DrawRect(IPIImageRef src, IPIImageRef dst, IPIRect rect, int mode, float value);
/* dst becomes a copy of src with the line from start to end (both included;
 * the part outside the image left out) set to value. */
IPI_API int IPI_DrawLine(IPIImageRef src, IPIImageRef dst, IPIPoint start, IPIPoint end, int mode,
                         float value);

/* ----- morphology -------------------------------------------------------- */

/* Grey-level morphology of a U8 image with the structuring element (NULL:
 * the standard 3 x 3). Cells that fall outside the image are left out, so
 * the image's edge does not erode. dst may be src. */
IPI_API int IPI_Morphology(IPIImageRef src, IPIImageRef dst, int operation,
                           const IPIStructElem *element);
/* The standard 3 x 3 structuring element (all nine cells). Never NULL from
 * the library; NULL through the loader when the library is missing. */
IPI_API const IPIStructElem *IPI_Get_MO_STD3X3Ptr(void);

/* ----- files ------------------------------------------------------------- */

/* What a BMP, TIFF or AIPD file holds. */
IPI_API int IPI_GetFileInfo(const char *path, IPIFileInfo *info);
/* The image takes the file's size and pixels; its pixel type must suit the
 * file (IPI_ERR_FILE_PIXEL_TYPE otherwise). 1-bit files read as 0 and 255.
 * TIFF pixels are read as stored, first stored row first, for every kind of
 * file (grey, palette, float, colour; strips or tiles): the Orientation tag
 * is not applied. TIFF files are read uncompressed or compressed with
 * PackBits, LZW, deflate, JPEG, the CCITT fax codes, LZMA or ZSTD (other
 * compressions: IPI_ERR_FILE_UNSUPPORTED). A file that cannot hold the
 * picture it announces (missing uncompressed data, more than its
 * compression could give, run-length codes that cannot reach all its rows
 * and columns) fails with IPI_ERR_FILE_READ before anything is allocated
 * for the picture; a picture larger than the memory the machine can still
 * give fails with IPI_ERR_NO_MEMORY, also before allocating. Compressed
 * data that do not decode fail with IPI_ERR_FILE_READ. On any failure the
 * image is left as it was.
 * With readPalette non-zero and a palette in the file (BMP and TIFF),
 * colourTable (256 entries, may be NULL) receives it as 0x00RRGGBB and
 * *colourCount (may be NULL) its number of entries; otherwise *colourCount
 * is 0. */
IPI_API int IPI_ReadFile(IPIImageRef image, const char *path, int readPalette, int *colourTable,
                         int *colourCount);
/* Writes the image as fileType: IPI_FILE_AIPD (every pixel type),
 * IPI_FILE_TIFF (U8, I16, SGL, RGB32), anything else BMP (U8 with the colour
 * table, grey when colourTable is NULL or colourCount < 1; RGB32 as 24-bit).
 * A failed write leaves no file (an existing file of that name unchanged);
 * a replaced file keeps its permissions and the symbolic links that lead to
 * it. A destination that opening for writing would refuse, or one in a
 * folder where no file can be created, fails with IPI_ERR_FILE_OPEN. */
IPI_API int IPI_WriteFile(IPIImageRef image, const char *path, int fileType,
                          const int *colourTable, int colourCount);

#ifdef __cplusplus
}
#endif

#endif
