// Image-file library: frames and frame stacks saved as AVI movies, JPEG and
// BMP files, with a colour table for 8-bit frames.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "ImageIO_internal.h"
#include "avi.h"
#include "jpg.h"
#include "toolbox.h"
#include "userint.h"
#include "utility.h"

using namespace imageio;

namespace {

// Frame rate for every later AVI save made through the dispatcher; SetAVIFramePerSecond overwrites
// it without any range check.
int aviFramesPerSecond = 15;

// Shown when closing the movie reports a failure or its staged file cannot be committed.
constexpr const char *kAviWriteError =
    "TWN_saveImageStackToAVIFileWithColourTable\nThere was an error writing the AVI file.\n"
    "Not enough space on disk?";

// Default directory and file pattern of the save dialog for a caller's
// path; a path whose file name has an extension also makes "*" + extension
// the default file pattern of the data-file dialogs.
void DialogDefaults(const char *path, char directory[MAX_PATHNAME_LEN],
                    char spec[MAX_PATHNAME_LEN])
{
    // The dialog pattern starts from the last data-file pattern, so it stays the same when no path
    // is given.
    std::snprintf(spec, MAX_PATHNAME_LEN, "%s", lastDataFileSpec);
    if (path) {
        char file[MAX_FILENAME_LEN] = "";
        // Example: for a path ending in "run.bmp", file becomes "run.bmp" and the dot points at
        // ".bmp".
        SplitForDialog(path, directory, file);
        const char *dot = std::strrchr(file, '.');
        if (dot) {
            std::snprintf(lastDataFileSpec, sizeof lastDataFileSpec, "*%s", dot);
            // The name before the dot, a star, then the extension: "run.bmp" gives "run*.bmp", and
            // the shared pattern becomes "*.bmp".
            std::snprintf(spec, MAX_PATHNAME_LEN, "%.*s*%s", static_cast<int>(dot - file), file,
                          dot);
        } else if (file[0] != '\0') {
            std::snprintf(spec, MAX_PATHNAME_LEN, "%s", file);
        }
    }
    // A pattern of just "." would be no useful filter, so it is cleared.
    if (std::strcmp(spec, ".") == 0) {
        spec[0] = '\0';
    }
}

bool HasExtension(const char *fileName, const char *extension)
{
    // The comparison returns 0 on a match, as it is used throughout this module.
    return TWN_CompareFileExtension(fileName, extension) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------

void SetAVIFramePerSecond(int framesPerSecond)
{
    aviFramesPerSecond = framesPerSecond;
}

int TWN_SaveImageStackDataWithColourTableToFile(char *path, int restrictExtension, void *data,
                                                int width, int height, int nFrames,
                                                int bitsPerPixel, int colourTableSize,
                                                const int *colourTable)
{
    // An empty or negative stack is refused before any dialog opens.
    if (nFrames < 1) {
        return -1;
    }
    // A single frame may be saved in any of the three formats; a stack of several frames can only
    // become a movie.
    const char *types = nFrames == 1 ? "*.avi;*.bmp;*.jpg;" : "*.avi;";
    char directory[MAX_PATHNAME_LEN] = "";
    char spec[MAX_PATHNAME_LEN] = "";
    DialogDefaults(path, directory, spec);
    char chosen[MAX_PATHNAME_LEN] = "";
    if (FileSelectPopup(directory, spec, types, "Save Image", VAL_SAVE_BUTTON, 0,
                        restrictExtension, 1, 1, chosen) <= 0) {
        // Any dialog result of zero or below, a cancel included, gives -6 and leaves the caller's
        // path untouched.
        return -6;
    }
    if (HasExtension(chosen, "ics") && defaultICSCompression < 0) {
        // The compression level is only asked for while no default has been set, so the question
        // comes up once.
        AskICSCompressionLevel();
    }
    int result = TWN_SaveImageStackDataWithColourTableToFileNoPrompt(
        chosen, data, width, height, nFrames, bitsPerPixel, colourTableSize, colourTable);
    if (result > 0 && HasExtension(chosen, "jpg")) {
        // The JPEG module reports a failure as 1; here it must not pass for
        // a success, and the user hears of it.
        MessagePopup("Error", "There was an error writing the JPEG file.");
        // Example: a JPEG write that returns 1 becomes -26, so every positive JPEG result counts
        // as a failure here.
        result = -26;
    }
    // Only errors below -1 get this popup; -1 from the colour-table check has already shown its
    // own message.
    if (result < -1 && HasExtension(chosen, "bmp")) {
        // A refused colour table (-1) has said so already.
        MessagePopup("Error", "There was an error writing the bitmap file.");
    }
    if (path && result >= 0) {
        // The chosen path is written back only on success, so the caller's buffer must hold
        // MAX_PATHNAME_LEN bytes.
        std::snprintf(path, MAX_PATHNAME_LEN, "%s", chosen);
    }
    return result;
}

int TWN_SaveImageStackDataWithColourTableToFileNoPrompt(const char *fileName, void *data,
                                                        int width, int height, int nFrames,
                                                        int bitsPerPixel, int colourTableSize,
                                                        const int *colourTable)
{
    // A missing name or buffer, or an empty frame, gives -1 before any extension is looked at.
    if (!fileName || !data || width < 1 || height < 1) {
        return -1;
    }
    if (HasExtension(fileName, "avi")) {
        // The frame rate comes from the module-wide setting, not from the caller.
        return TWN_SaveImageDataWithColourTableToAVIFile(fileName, data, colourTable,
                                                         colourTableSize, width, height, nFrames,
                                                         bitsPerPixel, aviFramesPerSecond);
    }
    if (HasExtension(fileName, "jpg")) {
        // JPEG is always written at quality 100 on this path.
        return TWN_SaveImageDataWithColourTableToJPEGFile(fileName, data, width, height,
                                                          bitsPerPixel, 100, colourTableSize,
                                                          colourTable);
    }
    if (HasExtension(fileName, "bmp")) {
        return TWN_SaveImageDataWithColourTableToBitmapFile(fileName, data, width, height,
                                                            bitsPerPixel, colourTableSize,
                                                            colourTable);
    }
    if (HasExtension(fileName, "ics")) {
        return 0;   // raw frames are not written as ICS files
    }
    // Any extension not handled above gives -1.
    return -1;
}

int TWN_SaveImageDataWithColourTableToFile(char *path, int restrictExtension, void *data,
                                           int width, int height, int bitsPerPixel,
                                           int colourTableSize, const int *colourTable)
{
    // The single-frame form is a one-frame stack, so it offers all three file types.
    return TWN_SaveImageStackDataWithColourTableToFile(path, restrictExtension, data, width,
                                                       height, 1, bitsPerPixel, colourTableSize,
                                                       colourTable);
}

int TWN_SaveImageDataToFile(char *path, int restrictExtension, void *data, int width, int height,
                            int bitsPerPixel)
{
    // A null table with a size of 0 makes every writer skip the colour-table handling.
    return TWN_SaveImageDataWithColourTableToFile(path, restrictExtension, data, width, height,
                                                  bitsPerPixel, 0, nullptr);
}

int TWN_SaveImageStackDataToFile(char *path, int restrictExtension, void *data, int width,
                                 int height, int nFrames, int bitsPerPixel)
{
    return TWN_SaveImageStackDataWithColourTableToFile(path, restrictExtension, data, width,
                                                       height, nFrames, bitsPerPixel, 0, nullptr);
}

int TWN_SaveImageDataWithColourTableToFileNoPrompt(const char *fileName, void *data, int width,
                                                   int height, int bitsPerPixel,
                                                   int colourTableSize, const int *colourTable)
{
    return TWN_SaveImageStackDataWithColourTableToFileNoPrompt(
        fileName, data, width, height, 1, bitsPerPixel, colourTableSize, colourTable);
}

int TWN_SaveImageDataToFileNoPrompt(const char *fileName, void *data, int width, int height,
                                    int bitsPerPixel)
{
    return TWN_SaveImageDataWithColourTableToFileNoPrompt(fileName, data, width, height,
                                                          bitsPerPixel, 0, nullptr);
}

int TWN_SaveImageStackDataToFileNoPrompt(const char *fileName, void *data, int width, int height,
                                         int nFrames, int bitsPerPixel)
{
    return TWN_SaveImageStackDataWithColourTableToFileNoPrompt(fileName, data, width, height,
                                                               nFrames, bitsPerPixel, 0, nullptr);
}

// ---------------------------------------------------------------------------
// Movies

int TWN_SaveImageDataWithColourTableToAVIFile(const char *fileName, void *data,
                                              const int *colourTable, int /*colourTableSize*/,
                                              int width, int height, int nFrames,
                                              int bitsPerPixel, int framesPerSecond)
{
    // Worked in 64 bits so that a wide row cannot wrap; depth is taken in whole bytes, so 640
    // pixels at 24 bits give 1920 bytes.
    const long long rowBytes64 = static_cast<long long>(width) * (bitsPerPixel / 8);
    StagedFile staged(fileName);
    // Stays the result only when the row length does not fit in an int.
    int result = AVI_ERR_MEMORY;   // rows too long to describe
    int rowBytes = 0;
    if (!staged.Path()) {
        result = AVI_ERR_FILE;     // a refused destination: the movie cannot be created
    } else if (rowBytes64 >= INT_MIN && rowBytes64 <= INT_MAX) {
        rowBytes = static_cast<int>(rowBytes64);
        // In write mode the module only reads the colour table.
        result = AVI_Init(AVI_MODE_WRITE, staged.ShortPath(), &rowBytes, &height, &nFrames,
                          &framesPerSecond, &bitsPerPixel, const_cast<int *>(colourTable));
    }
    // Every setup failure is reported with the module's own code and returned unchanged.
    if (result != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Error %d creating AVI file.", result);
        MessagePopup(kErrorTitle, text);
        return result;
    }

    SetWaitCursor(1);
    ProgressDialog progress("Saving AVI Image");
    // Frames are packed back to back: 480 rows of 1920 bytes put frame i at i times 921600 bytes.
    const size_t frameBytes = static_cast<size_t>(height) * static_cast<size_t>(rowBytes);
    const auto *frames = static_cast<const unsigned char *>(data);
    for (int i = 0; i < nFrames; ++i) {
        // A failed frame write is remembered by the module and reported by
        // AVI_Close.
        AVI_WriteData(frames + static_cast<size_t>(i) * frameBytes, i, 1);
        // The percentage runs from 0 up to just below 100; frame 3 of 10 reports 30.
        if (progress.Cancelled(static_cast<int>(100.0 * i / nFrames))) {
            progress.Close();
            // The module is closed before returning so that a cancelled movie does not leave it
            // open; the staged file is not committed.
            AVI_Close();
            SetWaitCursor(0);
            return -25;
        }
    }
    progress.Close();
    SetWaitCursor(0);

    // The close result of 0 is treated as failure; the commit is only tried after a successful
    // close, because the || operator stops at the first true operand.
    if (AVI_Close() == 0 || !staged.Commit()) {
        MessagePopup(kErrorTitle, kAviWriteError);
        return -26;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// JPEG files

int imageio::SaveJpegFile(unsigned char *data, int rowBytes, int bitsPerPixel, int width,
                          int height, const char *path, int quality)
{
    StagedFile staged(path);
    if (!staged.Path()) {
        // As the module reports a file it cannot open.
        if (path) {
            std::fprintf(stderr, "can't open %s\n", path);
        }
        // 1 is the same value the JPEG module returns for a file it cannot open, so callers see
        // one failure code.
        return 1;
    }
    const int result = Jpg_SaveBitmapToFile(data, rowBytes, bitsPerPixel, width, height,
                                            staged.Path(), quality);
    // A successful encode whose commit fails becomes 1, and a nonzero module result passes through
    // as it is.
    return result == 0 && !staged.Commit() ? 1 : result;
}

int TWN_SaveImageDataToJPEGFile(const char *fileName, void *data, int width, int height,
                                int bitsPerPixel, int quality)
{
    ProgressDialog progress("Saving JPEG Image");
    (void)progress.Cancelled(0);   // the save cannot be cancelled
    // 1 remains the result when there is no file name or the row length does not fit in an int.
    int result = 1;
    // Example: 800 pixels at 24 bits give 2400 bytes a row.
    const long long rowBytes = static_cast<long long>(bitsPerPixel / 8) * width;
    if (fileName && rowBytes >= INT_MIN && rowBytes <= INT_MAX) {
        result = SaveJpegFile(static_cast<unsigned char *>(data), static_cast<int>(rowBytes),
                              bitsPerPixel, width, height, fileName, quality);
    }
    (void)progress.Cancelled(100);
    progress.Close();
    return result;
}

int TWN_SaveImageDataWithColourTableToJPEGFile(const char *fileName, void *data, int width,
                                               int height, int bitsPerPixel, int quality,
                                               int /*colourTableSize*/, const int *colourTable)
{
    // Frames deeper than 16 bits, or frames without a table, are saved as their raw bytes.
    if (bitsPerPixel > 16 || !colourTable) {
        return TWN_SaveImageDataToJPEGFile(fileName, data, width, height, bitsPerPixel, quality);
    }
    // The engine renders the indexes through the table.
    int bitmap = -1;
    if (NewBitmap(-1, bitsPerPixel, width, height, colourTable,
                  static_cast<const unsigned char *>(data), nullptr, &bitmap) < 0) {
        // A bitmap that cannot be made is reported with the JPEG failure value of 1.
        return 1;
    }
    int depth = 0, bitmapWidth = 0, bitmapHeight = 0;
    // The rendered bitmap can have a different depth from the indexes, so its own depth and size
    // are read back.
    GetBitmapData(bitmap, nullptr, &depth, &bitmapWidth, &bitmapHeight, nullptr, nullptr, nullptr);
    // Example: a 100 by 50 bitmap at 24 bits needs 15000 bytes.
    const uint64_t bytes = static_cast<uint64_t>(bitmapWidth) *
                           static_cast<uint64_t>(bitmapHeight) * static_cast<uint64_t>(depth / 8);
    std::vector<unsigned char> pixels;
    try {
        pixels.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc &) {
        // The bitmap is freed on this path too, so it does not outlive a failed allocation.
        DiscardBitmap(bitmap);
        return 1;
    }
    GetBitmapData(bitmap, nullptr, nullptr, nullptr, nullptr, nullptr, pixels.data(), nullptr);
    // The pixels are already copied out, so the bitmap can go before the slower file write.
    DiscardBitmap(bitmap);
    // The JPEG is written at the depth of the rendered bitmap, not at the caller's bitsPerPixel.
    return TWN_SaveImageDataToJPEGFile(fileName, pixels.data(), bitmapWidth, bitmapHeight, depth,
                                       quality);
}

// ---------------------------------------------------------------------------
// BMP files

int TWN_SaveImageDataWithColourTableToBitmapFile(const char *fileName, void *data, int width,
                                                 int height, int bitsPerPixel,
                                                 int colourTableSize, const int *colourTable)
{
    // A table is only checked for depths up to 16 bits; it must hold exactly 2 to the depth
    // entries, so 8 bits needs 256. A negative depth is refused as well.
    if (colourTable && colourTableSize != 0 && bitsPerPixel <= 16 &&
        (bitsPerPixel < 0 || (1 << bitsPerPixel) != colourTableSize)) {
        MessagePopup("Error Saving Bitmap",
                     "The number of colours in the colour table is insufficient for the current "
                     "pixel depth.");
        // This -1 is the value the prompting saver treats as already reported.
        return -1;
    }
    ProgressDialog progress("Saving Bitmap Image");
    (void)progress.Cancelled(0);   // the save cannot be cancelled
    int bitmap = -1;
    // A negative result from the bitmap engine is returned as the error of the whole save.
    int result = NewBitmap(-1, bitsPerPixel, width, height, colourTable,
                           static_cast<const unsigned char *>(data), nullptr, &bitmap);
    (void)progress.Cancelled(50);
    if (result >= 0) {
        // The toolbox writes the file under a temporary name and moves it in
        // place, so a failed save leaves no partial file.
        result = SaveBitmapToFile(fileName, bitmap);
        // The bitmap is freed whether or not the file was saved.
        DiscardBitmap(bitmap);
    }
    (void)progress.Cancelled(100);
    progress.Close();
    return result;
}

int TWN_SaveImageDataToBitmapFile(const char *fileName, void *data, int width, int height,
                                  int bitsPerPixel)
{
    // The BMP path without a table: a size of 0 skips the colour-table check.
    return TWN_SaveImageDataWithColourTableToBitmapFile(fileName, data, width, height,
                                                        bitsPerPixel, 0, nullptr);
}
