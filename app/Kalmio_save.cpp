// Saving and export: the whole data set as an ICS file with its history, the
// plane on display as a BMP, JPEG or one-frame AVI file, and the planes of
// the third dimension as an AVI movie, with the dialog of movie options.
#include "Kalmio.h"

#include "ImageIO.h"
#include "ImageSpace.h"
#include "Kalmio_ui.h"
#include "MultiDimData.h"
#include "WorkSpace.h"
#include "userint.h"
#include "utility.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The number of pixels n becomes at zoom scale, truncated: 0 for a scale
// that is not a number or not above zero, -1 when the result does not fit
// an int. The movie and the resampler size their frames with this one
// expression, so that they always agree.
int ScaledLength(int n, float scale)
{
    const float length = static_cast<float>(n) * scale;
    if (!(length >= 1.0f)) {
        return 0;
    }
    if (length >= 2147483648.0f) {
        return -1;
    }
    return static_cast<int>(length);
}

int BytesPerPixel(const ImageSpace *image) { return image->colourOn == 1 ? 3 : 1; }

// Frame positions of plane f of n in the movie, for each play order.
int FirstPosition(int order, int f, int n)
{
    switch (order) {
    case 1: return n - 1 - f;
    case 3: return n + f;
    default: return f;
    }
}

int SecondPosition(int order, int f, int n)
{
    switch (order) {
    case 2: return 2 * n - 1 - f;
    case 3: return n - 1 - f;
    default: return -1;
    }
}

// The part of the plane a movie shows: the field of view kept inside the
// plane, or the whole plane.
Rect MovieRegion(const ImageSpace *image, int mode, int width, int height)
{
    Rect region{0, 0, height, width};
    if (mode == 2) {
        const Rect &f = image->fov;
        region.top = std::clamp(f.top, 0, height);
        region.left = std::clamp(f.left, 0, width);
        region.height = std::clamp(f.height, 0, height - region.top);
        region.width = std::clamp(f.width, 0, width - region.left);
    }
    return region;
}

// Builds every frame of the movie into one block (null after a message when
// memory runs out). frames holds outW x outH pixels per frame.
unsigned char *BuildMovieFrames(ImageSpace *image, int mode, int order, Rect region, int rw,
                                int outW, int outH, int bpp, int n, int nFrames)
{
    const int width = image->data.dims[0];
    const size_t frameBytes = static_cast<size_t>(outW) * static_cast<size_t>(outH) * bpp;
    size_t totalBytes = 0;
    unsigned char *frames = nullptr;
    if (!__builtin_mul_overflow(frameBytes, static_cast<size_t>(nFrames), &totalBytes)) {
        frames = static_cast<unsigned char *>(std::malloc(totalBytes));
    }
    if (!frames) {
        DisplayNoMemoryError();
        return nullptr;
    }
    const size_t cutRowBytes = static_cast<size_t>(rw) * bpp;
    const size_t cutBytes = cutRowBytes * static_cast<size_t>(region.height);
    const bool resample = mode != 0 && image->scale != 1.0f;
    for (int f = 0; f < n; ++f) {
        unsigned char *plane = nullptr;
        if (Get2DPlaneImage(image, f, &plane, image->data.indexes) < 0) {
            std::free(plane);
            std::free(frames);
            DisplayNoMemoryError();
            return nullptr;
        }
        auto *cut = static_cast<unsigned char *>(std::malloc(cutBytes));
        if (!cut) {
            std::free(plane);
            std::free(frames);
            DisplayNoMemoryError();
            return nullptr;
        }
        for (int r = 0; r < region.height; ++r) {
            const size_t from =
                (static_cast<size_t>(region.top + r) * width + region.left) * bpp;
            std::memcpy(cut + r * cutRowBytes, plane + from, cutRowBytes);
        }
        std::free(plane);
        if (resample) {
            unsigned char *resized =
                ResampleCharImage(rw, region.height, image->scale, cut, bpp);
            if (!resized) {
                std::free(cut);
                std::free(frames);
                DisplayNoMemoryError();
                return nullptr;
            }
            cut = resized;
        }
        std::memcpy(frames + FirstPosition(order, f, n) * frameBytes, cut, frameBytes);
        const int second = SecondPosition(order, f, n);
        if (second >= 0) {
            std::memcpy(frames + second * frameBytes, cut, frameBytes);
        }
        std::free(cut);
    }
    return frames;
}

}  // namespace

void cbSaveImage(int, int, void *, int)
{
    ImageSpace *image = GetCurrentImageSpace();
    if (!image) {
        return;
    }
    TWN_SetICSHistory(image->historyCount, image->history);
    // The library reports its own failures and cancels.
    TWN_saveIcsStackFromDaa(image->data.data, image->data.dataType, image->data.nDims,
                            image->data.dims, nullptr);
}

void cbSaveAllImageSpaces(int, int, void *, int)
{
    SetWaitCursor(1);
    SaveAllImageSpacesInWorkSpace();
    SetWaitCursor(0);
}

void cbSaveAsImage(int, int, void *, int)
{
    ImageSpace *image = GetCurrentImageSpace();
    if (!image) {
        return;
    }
    const int bpp = BytesPerPixel(image);
    unsigned char *buffer = nullptr;
    if (Get2DPlaneImage(image, -1, &buffer, image->data.indexes) == 0) {
        // The library asks for the file name and reports its own failures,
        // but takes an .ics name without writing anything.
        char chosen[MAX_PATHNAME_LEN] = "";
        const int result = TWN_SaveImageDataWithColourTableToFile(
            chosen, 0, buffer, image->data.dims[0], image->data.dims[1], 8 * bpp,
            image->colourTableSize, image->colourTable);
        if (result >= 0 && TWN_CompareFileExtension(chosen, "ics") == 0) {
            MessagePopup("Error", "A plane cannot be exported as an ICS file: nothing was "
                                  "written. Choose a BMP, JPEG or AVI file name.");
        }
    } else {
        DisplayNoMemoryError();
    }
    std::free(buffer);
}

void cbSaveAsAVI(int, int, void *, int)
{
    SetWaitCursor(1);
    CreateNewAVI(GetCurrentImageSpace());
    SetWaitCursor(0);
}

void cbMovieOptions(int, int, void *, int) { InstallPopup(aviOptionsPanel); }

int cbDoneAVIOptions(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT) {
        RemovePopup(0);
    }
    return 0;
}

int CreateNewAVI(ImageSpace *image)
{
    if (!image) {
        return -1;
    }
    InstallPopup(movieWaitPanel);
    int mode = 0;
    int order = 0;
    int fps = 0;
    GetCtrlIndex(aviOptionsPanel, AVI_OPTION_EXPORT_RADGROUP, &mode);
    GetCtrlIndex(aviOptionsPanel, AVI_OPTION_PLAYDIR_RADGROUP, &order);
    GetCtrlVal(aviOptionsPanel, AVI_OPTION_FPS_CONTROL, &fps);

    const MdData &d = image->data;
    const int width = d.dims[0];
    const int height = d.dims[1];
    // A two-dimensional data set is one plane, whatever stands past its
    // dimensions.
    const int n = d.nDims > 2 ? d.dims[2] : 1;
    const Rect region = MovieRegion(image, mode, width, height);
    const int bpp = BytesPerPixel(image);
    const int rw = region.width - region.width % 4;
    const int rh = region.height;
    int outW = rw;
    int outH = rh;
    if (mode == 1 || mode == 2) {
        outW = ScaledLength(rw, image->scale);
        outH = ScaledLength(rh, image->scale);
    }
    const int nFrames = order == 2 || order == 3 ? 2 * n : n;
    unsigned char *frames = nullptr;
    int result = -1;
    // Frames narrower than 4 pixels, or made empty by the zoom, cannot be
    // written; nor can more than an int's worth of frames.
    if (outW > 0 && outH > 0 && n > 0 && n <= INT_MAX / 2) {
        frames = BuildMovieFrames(image, mode, order, region, rw, outW, outH, bpp, n, nFrames);
    }
    if (frames) {
        SetAVIFramePerSecond(fps);
        char chosen[MAX_PATHNAME_LEN] = "";
        result = TWN_SaveImageStackDataWithColourTableToFile(chosen, 0, frames, outW, outH,
                                                             nFrames, 8 * bpp,
                                                             image->colourTableSize,
                                                             image->colourTable);
        // The library takes an .ics name without writing anything.
        if (result >= 0 && TWN_CompareFileExtension(chosen, "ics") == 0) {
            result = -1;
        }
    }
    if (result < 0) {
        MessagePopup("Error", "Movie could not be created.");
    }
    std::free(frames);
    RemovePopup(1);
    return result < 0 ? -1 : 0;
}

unsigned char *ResampleCharImage(int width, int height, float scale, unsigned char *image,
                                 int bytesPerPixel)
{
    if (!image || width < 1 || height < 1 || bytesPerPixel < 1) {
        return nullptr;
    }
    const int newW = ScaledLength(width, scale);
    const int newH = ScaledLength(height, scale);
    if (newW < 0 || newH < 0) {
        return nullptr;
    }
    if (newW == 0 || newH == 0) {
        // Nothing to hold: the buffer stays as it is.
        return image;
    }
    const size_t bpp = static_cast<size_t>(bytesPerPixel);
    const size_t rowBytes = static_cast<size_t>(width) * bpp;
    const size_t newRowBytes = static_cast<size_t>(newW) * bpp;
    const size_t newBytes = newRowBytes * static_cast<size_t>(newH);
    auto *work = static_cast<unsigned char *>(std::malloc(newBytes));
    if (!work) {
        return nullptr;
    }
    for (int y = 0; y < newH; ++y) {
        const double sy = static_cast<double>(y) / scale;
        const int iy = static_cast<int>(std::floor(sy));
        const double fy = sy - iy;
        const float oneMinusFy = static_cast<float>(1.0 - fy);
        unsigned char *out = work + y * newRowBytes;
        for (int x = 0; x < newW; ++x) {
            const double sx = static_cast<double>(x) / scale;
            const int ix = static_cast<int>(std::floor(sx));
            const double fx = sx - ix;
            const float oneMinusFx = static_cast<float>(1.0 - fx);
            // The outermost source row and column on every side give black.
            const bool border = iy < 1 || iy > height - 2 || ix < 1 || ix > width - 2;
            for (size_t c = 0; c < bpp; ++c) {
                if (border) {
                    out[x * bpp + c] = 0;
                    continue;
                }
                const unsigned char *p = image + iy * rowBytes + ix * bpp + c;
                const float s00 = p[0];
                const float s10 = p[bpp];
                const float s01 = p[rowBytes];
                const float s11 = p[rowBytes + bpp];
                const double v = s00 * oneMinusFx * oneMinusFy + s10 * fx * oneMinusFy +
                                 s01 * oneMinusFx * fy + s11 * fx * fy;
                out[x * bpp + c] = static_cast<unsigned char>(std::clamp(v, 0.0, 255.0));
            }
        }
    }
    auto *resized = static_cast<unsigned char *>(std::realloc(image, newBytes));
    if (!resized) {
        std::free(work);
        return nullptr;
    }
    std::memcpy(resized, work, newBytes);
    std::free(work);
    return resized;
}
