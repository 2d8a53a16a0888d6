// Image-file library: image stacks opened and saved by file extension, with
// and without a file dialog, and the helpers the stack readers and writers
// share.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ImageIO.h"
#include "ImageIO_internal.h"
#include "ImageIO_stacks.h"
#include "ecw.h"
#include "userint.h"
#include "utility.h"

namespace imageio {

// The pattern the dialogs offer by default; each open or save branch overwrites it with its
// format's pattern whatever the result, and DialogDefaults may overwrite it from the caller's path
// before a save dialog.
char lastImageFileSpec[256] = "*.ics";
int defaultJPEGCompression = 75;

// Takes three ints in order: width, height, frame count; the AVI reader fills them with snprintf,
// so any edit must keep exactly three %d.
const char kExtremelyLargeStack[] =
    "Extremely large stack.\nPossibly a corrupt file.\nx %d\ny %d\nz %d\nAborting file read.";

// Restores the same values as the static initializers above, so tests can start from the defaults.
void ResetStackSettings()
{
    std::snprintf(lastImageFileSpec, sizeof lastImageFileSpec, "%s", "*.ics");
    defaultJPEGCompression = 75;
}

// Zero doubles as the failure value, so a zero factor and an oversized product look the same to
// callers, which treat 0 as refusal.
uint64_t BlockBytes(uint64_t a, uint64_t b, uint64_t c)
{
    if (a == 0 || b == 0 || c == 0) {
        return 0;
    }
    // Dividing instead of multiplying avoids overflow: a > L/b exactly when a*b > L for whole
    // numbers. Example: 1e6 x 1e6 x 4 passes the first test (1e12 is at most 2^40), but 1e12
    // exceeds 2^40/4, so 0 is returned.
    if (a > kLargestBlock / b || a * b > kLargestBlock / c) {
        return 0;
    }
    return a * b * c;
}

WaitCursor::WaitCursor()
{
    SetWaitCursor(1);
}

WaitCursor::~WaitCursor()
{
    SetWaitCursor(0);
}

void ShowError(const char *text)
{
    MessagePopup(kErrorTitle, text);
}

void ShowErrorCode(const char *format, int code)
{
    // Messages longer than 255 characters are cut by snprintf; the format must hold at most one
    // int conversion, since only code is passed.
    char text[256];
    std::snprintf(text, sizeof text, format, code);
    MessagePopup(kErrorTitle, text);
}

void GreyColourTable(int table[256])
{
    for (int i = 0; i < 256; ++i) {
        // Puts i in each of the three low bytes, e.g. 128 gives 0x808080, a grey ramp from black
        // to white.
        table[i] = i * 0x010101;
    }
}

}  // namespace imageio

using namespace imageio;

namespace {

const char kOpenList[] = "*.aipd;*.avi;*.bmp;*.ecw;*.ics;*.jpg;*.pic;*.tif";
const char kNoSpace[] = "There is not enough space on the disk.";

bool Is(const char *path, const char *extension)
{
    // A zero answer from TWN_CompareFileExtension is read as a match.
    return TWN_CompareFileExtension(path, extension) == 0;
}

void Remember(const char *spec)
{
    // snprintf keeps the copy inside the 256-byte buffer, cutting long patterns.
    std::snprintf(lastImageFileSpec, sizeof lastImageFileSpec, "%s", spec);
}

// The pattern remembered for a file of the image-object library's formats.
const char *StandardSpec(const char *path)
{
    // Any extension other than bmp or tif falls to "*.aipd".
    return Is(path, "bmp") ? "*.bmp" : (Is(path, "tif") ? "*.tif" : "*.aipd");
}

// Grey ramp and 256 colours, for the readers that give no palette.
void GiveGreyTable(int *colourTable, int *colourCount)
{
    // Either pointer may be null; only the ones given are filled.
    if (colourTable) {
        GreyColourTable(colourTable);
    }
    if (colourCount) {
        *colourCount = 256;
    }
}

bool EnoughSpace(const IPIImageInfo &info, const char *path)
{
    // Only an answer of exactly 1 counts as enough space; anything else shows the popup and
    // refuses.
    if (TWN_okSpaceOnDisk(info, path) == 1) {
        return true;
    }
    MessagePopup("Problem", kNoSpace);
    return false;
}

// The file-type list of the save dialog for the stack's shape and type.
const char *SaveList(int nDims, int pixelType)
{
    // Single grey images may go to every format; RGB32 images lose avi and ics; other pixel types
    // get aipd or ics. Grey stacks may be avi or ics; every other stack is ics only.
    if (nDims == 2) {
        if (pixelType == IPI_PIXEL_U8) {
            return "*.aipd;*.avi;*.bmp;*.ecw;*.ics;*.jpg;*.tif";
        }
        return pixelType == IPI_PIXEL_RGB32 ? "*.aipd;*.bmp;*.ecw;*.jpg;*.tif" : "*.aipd;*.ics";
    }
    return nDims == 3 && pixelType == IPI_PIXEL_U8 ? "*.avi;*.ics" : "*.ics";
}

// Default directory and file pattern of the dialogs for a caller's path.
// With remember, a file name with an extension also becomes the remembered
// pattern "*" + extension and offers stem + "*" + extension.
void DialogDefaults(const char *path, bool remember, char directory[MAX_PATHNAME_LEN],
                    char spec[MAX_PATHNAME_LEN])
{
    // Example: path "/data/cell.tif" with remember gives the remembered pattern "*.tif" and the
    // dialog pattern "cell*.tif"; without remember the pattern is "cell.tif". strrchr takes the
    // last dot, so "a.b.tif" keeps "a.b" as stem.
    directory[0] = '\0';
    std::snprintf(spec, MAX_PATHNAME_LEN, "%s", lastImageFileSpec);
    if (path) {
        char file[MAX_FILENAME_LEN] = "";
        SplitForDialog(path, directory, file);
        const char *dot = std::strrchr(file, '.');
        if (file[0] == '\0') {
            // the remembered pattern stands
        } else if (remember && dot) {
            std::snprintf(lastImageFileSpec, sizeof lastImageFileSpec, "*%s", dot);
            std::snprintf(spec, MAX_PATHNAME_LEN, "%.*s*%s", int(dot - file), file, dot);
        } else {
            std::snprintf(spec, MAX_PATHNAME_LEN, "%s", file);
        }
    }
    // A pattern of just "." is emptied before it reaches the dialog.
    if (std::strcmp(spec, ".") == 0) {
        spec[0] = '\0';
    }
}

void CopyChosenPath(char *path, const char *chosen)
{
    // The caller's buffer is assumed to hold MAX_PATHNAME_LEN characters; a null path is skipped.
    if (path) {
        std::snprintf(path, MAX_PATHNAME_LEN, "%s", chosen);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Saving

int TWN_SaveImageStackWithColourTableNoPrompt(IPIImageRef *images, int nDims, int dims[],
                                              const int *colourTable, int colourCount,
                                              const char *path)
{
    // Error codes: -1 no images, -2 fewer than two dimensions, -3 a stack without dims, -4 an
    // empty image, -5 not enough disk space.
    if (!images) {
        return -1;
    }
    if (nDims < 2) {
        return -2;
    }
    if (nDims >= 3 && !dims) {
        return -3;
    }
    int plane[2] = {0, 0};
    int *dimensions = dims;
    // A single image ignores dims and takes its sizes from the first image; the disk check is
    // skipped for ics and avi, whose writers are not asked about space here.
    if (nDims == 2) {
        IPIImageInfo info{};
        IPI_GetImageInfo(images[0], &info);
        if (info.width == 0 && info.height == 0) {
            return -4;
        }
        plane[0] = info.width;
        plane[1] = info.height;
        dimensions = plane;
        if (!Is(path, "ics") && !Is(path, "avi") && !EnoughSpace(info, path)) {
            return -5;
        }
    }

    int result = 0;
    if (Is(path, "ics")) {
        // A negative level means "ask the user"; without a prompt, 0 is used instead.
        const int level = defaultICSCompression < 0 ? 0 : defaultICSCompression;
        result = TWN_saveImageStackToICSFile(path, images, nDims, dimensions, level);
        Remember("*.ics");
    } else if (Is(path, "avi")) {
        // dims is non-null here for stacks, as checked above.
        const int n = nDims == 2 ? 1 : dims[2];
        // The movie reads 256 colours: a shorter table is completed with
        // black.
        int table[256] = {};
        if (colourTable) {
            // Clamped to 0..256: e.g. 16 given colours fill entries 0 to 15 and the rest stay
            // black. With no table, null is passed on and the AVI writer uses its grey ramp.
            const int given = colourCount < 0 ? 0 : (colourCount > 256 ? 256 : colourCount);
            std::memcpy(table, colourTable, sizeof(int) * size_t(given));
        }
        // Crops the caller's images in place to a width that is a multiple of 4, e.g. 639 becomes
        // 636; widths under 4 are left whole.
        CheckImageWidth_bmp_avi(images, n);
        result = TWN_saveImageStackToAVIFileWithColourTable(path, images, n,
                                                            colourTable ? table : nullptr);
        Remember("*.avi");
    } else if (Is(path, "ecw")) {
        // ECW, JPEG and the standard formats save only the first image, even for a stack.
        result = ECW_CompressImage(images[0], path, float(defaultECWCompression), nullptr,
                                   nullptr);
        Remember("*.ecw");
    } else if (Is(path, "jpg")) {
        result = TWN_saveImageToJPEGFile(images[0], path, defaultJPEGCompression);
        Remember("*.jpg");
    } else {
        if (Is(path, "bmp")) {
            CheckImageWidth_bmp_avi(images, 1);
        }
        result = IPI_WriteFile(images[0], path, TWN_GetImageFileType(path), colourTable,
                               colourCount);
        Remember(StandardSpec(path));
    }
    return result;
}

int TWN_SaveImageStackWithColourTable(IPIImageRef *images, int nDims, int dims[],
                                      const int *colourTable, int colourCount, char *path,
                                      int restrictExtension)
{
    // A null first image is refused before its info is read.
    if (!images || images[0] == 0) {
        return -1;
    }
    IPIImageInfo info{};
    IPI_GetImageInfo(images[0], &info);
    if (nDims < 2) {
        return -2;
    }
    const char *list = SaveList(nDims, info.pixelType);
    if (nDims >= 3 && !dims) {
        return -3;
    }
    char directory[MAX_PATHNAME_LEN];
    char spec[MAX_PATHNAME_LEN];
    // With remember set, the extension of the caller's path becomes the remembered pattern even if
    // the dialog is then cancelled.
    DialogDefaults(path, true, directory, spec);

    char chosen[MAX_PATHNAME_LEN] = "";
    for (;;) {
        if (FileSelectPopup(directory, spec, list, "Save Image", VAL_SAVE_BUTTON, 0,
                            restrictExtension, 1, 1, chosen) < 1) {
            // Cancelling gives -4 for a single image but -6 for a stack, since -4 and -5 are taken
            // by other refusals of a single image.
            return nDims == 2 ? -4 : -6;
        }
        // The dialog comes back until the name has one of the list's
        // extensions; only then is the disk asked.
        if (TWN_CheckFileExtension(chosen, list) != 0) {
            continue;
        }
        // The space check uses the chosen name; the no-prompt save repeats it for single images.
        if (nDims == 2 && !Is(chosen, "ics") && !Is(chosen, "avi") && !EnoughSpace(info, chosen)) {
            return -5;
        }
        break;
    }

    // The asked level holds only for this save: restoring it means the next ics save asks again.
    const int savedLevel = defaultICSCompression;
    if (Is(chosen, "ics") && defaultICSCompression < 0) {
        defaultICSCompression = AskICSCompressionLevel();
    }
    const int result = TWN_SaveImageStackWithColourTableNoPrompt(images, nDims, dims, colourTable,
                                                                 colourCount, chosen);
    defaultICSCompression = savedLevel;
    // The JPEG writer answers 1 for a failure: only a save that succeeded
    // gives the caller its path.
    if (result == 0) {
        CopyChosenPath(path, chosen);
    }
    return result;
}

int TWN_SaveImageStack(IPIImageRef *images, int nDims, int dims[], char *path,
                       int restrictExtension)
{
    // With no table the count 256 is passed along; the AVI branch uses the count only when a table
    // is given.
    return TWN_SaveImageStackWithColourTable(images, nDims, dims, nullptr, 256, path,
                                             restrictExtension);
}

int TWN_SaveImageWithColourTable(IPIImageRef image, const int *colourTable, int colourCount,
                                 char *path, int restrictExtension)
{
    return TWN_SaveImageStackWithColourTable(&image, 2, nullptr, colourTable, colourCount, path,
                                             restrictExtension);
}

int TWN_SaveImage(IPIImageRef image, char *path, int restrictExtension)
{
    return TWN_SaveImageStackWithColourTable(&image, 2, nullptr, nullptr, 256, path,
                                             restrictExtension);
}

int TWN_SaveImageStackNoPrompt(IPIImageRef *images, int nDims, int dims[], const char *path)
{
    return TWN_SaveImageStackWithColourTableNoPrompt(images, nDims, dims, nullptr, 256, path);
}

int TWN_SaveImageWithColourTableNoPrompt(IPIImageRef image, const int *colourTable,
                                         int colourCount, const char *path)
{
    return TWN_SaveImageStackWithColourTableNoPrompt(&image, 2, nullptr, colourTable, colourCount,
                                                     path);
}

int TWN_SaveImageNoPrompt(IPIImageRef image, const char *path)
{
    return TWN_SaveImageStackWithColourTableNoPrompt(&image, 2, nullptr, nullptr, 256, path);
}

// ---------------------------------------------------------------------------
// Opening

int TWN_OpenImageStackWithColourTableNoPrompt(IPIImageRef *images, int max, int *nDims,
                                              int dims[], int *colourTable, int *colourCount,
                                              const char *path)
{
    // Readers that return no palette give the grey ramp and 256 colours; the standard reader fills
    // the table and count itself. ECW and JPEG read a single image and ignore max.
    if (!images) {
        return -1;
    }
    int result = 0;
    if (Is(path, "ics")) {
        result = TWN_readImageStackFromICSFile(path, images, max, nDims, dims);
        GiveGreyTable(colourTable, colourCount);
        Remember("*.ics");
    } else if (Is(path, "avi")) {
        result = TWN_readImageStackFromAVIFileWithColourTable(path, images, max, nDims, dims,
                                                             colourTable);
        Remember("*.avi");
    } else if (Is(path, "pic")) {
        result = TWN_readImageStackFromBioradPICFile(path, images, max, nDims, dims);
        GiveGreyTable(colourTable, colourCount);
        Remember("*.pic");
    } else if (Is(path, "ecw")) {
        result = TWN_readImageFromECWFile(path, images, nDims, dims);
        GiveGreyTable(colourTable, colourCount);
        Remember("*.ecw");
    } else if (Is(path, "jpg")) {
        result = TWN_readImageFromJPEGFile(path, images, nDims, dims);
        GiveGreyTable(colourTable, colourCount);
        Remember("*.jpg");
    } else {
        result = readStandardImageIntoStack(path, images, nDims, dims, colourTable, colourCount);
        Remember(StandardSpec(path));
    }
    return result;
}

int TWN_OpenImageStackWithColourTable(IPIImageRef *images, int max, int *nDims, int dims[],
                                      int *colourTable, int *colourCount, char *path,
                                      int restrictExtension)
{
    if (!images) {
        return -1;
    }
    char directory[MAX_PATHNAME_LEN];
    char spec[MAX_PATHNAME_LEN];
    // Opening does not touch the remembered pattern; the dialog offers the caller's own file name.
    DialogDefaults(path, false, directory, spec);
    char chosen[MAX_PATHNAME_LEN] = "";
    if (FileSelectPopup(directory, spec, kOpenList, "Open Image", VAL_LOAD_BUTTON, 0,
                        restrictExtension, 1, 1, chosen) < 1) {
        return -2;
    }
    const int result = TWN_OpenImageStackWithColourTableNoPrompt(images, max, nDims, dims,
                                                                 colourTable, colourCount, chosen);
    // Unlike the save path, the chosen name is copied back even when the read fails.
    CopyChosenPath(path, chosen);
    return result;
}

int TWN_OpenImageStack(IPIImageRef *images, int max, int *nDims, int dims[], char *path,
                       int restrictExtension)
{
    return TWN_OpenImageStackWithColourTable(images, max, nDims, dims, nullptr, nullptr, path,
                                             restrictExtension);
}

int TWN_OpenImageWithColourTable(IPIImageRef *image, int *colourTable, int *colourCount,
                                 char *path, int restrictExtension)
{
    // A single image is a stack of at most one, with no dimensions asked for.
    return TWN_OpenImageStackWithColourTable(image, 1, nullptr, nullptr, colourTable, colourCount,
                                             path, restrictExtension);
}

int TWN_OpenImage(IPIImageRef *image, char *path, int restrictExtension)
{
    return TWN_OpenImageStackWithColourTable(image, 1, nullptr, nullptr, nullptr, nullptr, path,
                                             restrictExtension);
}

int TWN_OpenImageStackNoPrompt(IPIImageRef *images, int max, int *nDims, int dims[],
                               const char *path)
{
    return TWN_OpenImageStackWithColourTableNoPrompt(images, max, nDims, dims, nullptr, nullptr,
                                                     path);
}

int TWN_OpenImageWithColourTableNoPrompt(IPIImageRef *image, int *colourTable, int *colourCount,
                                         const char *path)
{
    return TWN_OpenImageStackWithColourTableNoPrompt(image, 1, nullptr, nullptr, colourTable,
                                                     colourCount, path);
}

int TWN_OpenImageNoPrompt(IPIImageRef *image, const char *path)
{
    return TWN_OpenImageStackWithColourTableNoPrompt(image, 1, nullptr, nullptr, nullptr, nullptr,
                                                     path);
}
