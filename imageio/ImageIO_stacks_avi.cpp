// Image-file library: stacks of images as AVI movies, the width crop of BMP
// and AVI saves, and the converters between colour planes and packed pixels.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ImageIO.h"
#include "ImageIO_internal.h"
#include "ImageIO_stacks.h"
#include "avi.h"
#include "memavail.h"
#include "userint.h"

using namespace imageio;

namespace {

const char kNoImages[] =
    "TWN_saveImageStackToAVIFileWithColourTable\nImage stack contains no images.";
const char kInput[] = "TWN_saveImageStackToAVIFileWithColourTable\nError reading the input image.";
const char kCreate[] = "Error %d creating AVI file.";
const char kMemory[] = "TWN_saveImageStackToAVIFileWithColourTable\nMemory allocation error.";
const char kNotSupported[] =
    "TWN_saveImageStackToAVIFileWithColourTable\nImage format not supported by AVI.";
const char kWriteFailed[] =
    "TWN_saveImageStackToAVIFileWithColourTable\nThere was an error writing the AVI file.\n"
    "Not enough space on disk?";
const char kRead[] = "Error %d reading AVI file.";
const char kReadMemory[] = "Memory allocation error.";

constexpr int kFramesPerSecond = 15;
constexpr int kLargestSide = 100000;

struct Block {
    void *p = nullptr;
    ~Block() { std::free(p); }
    unsigned char *bytes() const { return static_cast<unsigned char *>(p); }
};

// The movie is closed whatever way the function leaves; Close gives
// AVI_Close's answer once.
class OpenMovie {
public:
    ~OpenMovie()
    {
        if (open_) {
            AVI_Close();
        }
    }
    void Opened() { open_ = true; }
    int Close()
    {
        open_ = false;
        return AVI_Close();
    }

private:
    bool open_ = false;
};

// 16-bit frames hold 5 bits each of red, green and blue (blue lowest): they
// become 4-byte pixels blue, green, red, 0, each 5-bit value scaled to 8.
void Expand555(const unsigned char *in, unsigned char *out, size_t pixels)
{
    for (size_t i = pixels; i-- > 0;) {
        const unsigned v = unsigned(in[2 * i]) | unsigned(in[2 * i + 1]) << 8;
        const unsigned b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
        out[4 * i + 0] = static_cast<unsigned char>(b << 3 | b >> 2);
        out[4 * i + 1] = static_cast<unsigned char>(g << 3 | g >> 2);
        out[4 * i + 2] = static_cast<unsigned char>(r << 3 | r >> 2);
        out[4 * i + 3] = 0;
    }
}

}  // namespace

int TWN_saveImageStackToAVIFileWithColourTable(const char *path, IPIImageRef *images, int count,
                                               const int *colourTable)
{
    if (count < 1 || !images) {
        ShowError(kNoImages);
        return -21;
    }
    IPIImageInfo first{};
    if (IPI_GetImageInfo(images[0], &first) != 0) {
        ShowError(kInput);
        return -22;
    }
    int table[256];
    if (colourTable) {
        std::memcpy(table, colourTable, sizeof table);
    } else {
        GreyColourTable(table);
    }
    // Colour and complex images are refused before the movie is made: the
    // movie module takes 8- and 24-bit frames only.
    int cviType = 0;
    if (DataTypeIPI2CVI(first.pixelType, &cviType) != 0) {
        ShowError(kNotSupported);
        return -24;
    }
    StagedFile staged(path);
    int rowBytes = first.width * first.bytesPerPixel;
    int height = first.height;
    int frames = count;
    int rate = kFramesPerSecond;
    int bits = 8 * first.bytesPerPixel;
    // A refused destination is a movie that cannot be created.
    const int created = staged.ShortPath() ? AVI_Init(AVI_MODE_WRITE, staged.ShortPath(), &rowBytes,
                                                      &height, &frames, &rate, &bits, table)
                                           : AVI_ERR_FILE;
    if (created != 0) {
        ShowErrorCode(kCreate, created);
        return created;
    }
    OpenMovie movie;
    movie.Opened();
    const uint64_t frameBytes = BlockBytes(uint64_t(first.width), uint64_t(first.height),
                                           uint64_t(first.bytesPerPixel));
    Block buffer;
    buffer.p = frameBytes > 0 ? std::malloc(size_t(frameBytes)) : nullptr;
    if (!buffer.p) {
        ShowError(kMemory);
        return -23;
    }
    {
        WaitCursor cursor;
        ProgressDialog dialog("Saving AVI Image");
        for (int i = 0; i < count; ++i) {
            // A frame is the first image's size and type, or it is refused.
            IPIImageInfo info{};
            if (IPI_GetImageInfo(images[i], &info) != 0 || info.width != first.width ||
                info.height != first.height || info.pixelType != first.pixelType) {
                dialog.Close();
                ShowError(kInput);
                return -22;
            }
            IPI_ImageToArray(images[i], kWholeImage, cviType, buffer.p, nullptr, nullptr);
            AVI_Write(buffer.p, i, 1);
            if (dialog.Cancelled(int(100.0 * i / count))) {
                return -25;
            }
        }
    }
    // The module keeps the first failed frame write until the movie closes.
    if (movie.Close() == 0 || !staged.Commit()) {
        ShowError(kWriteFailed);
        return -26;
    }
    return 0;
}

int TWN_saveImageStackToAVIFile(const char *path, IPIImageRef *images, int count)
{
    return TWN_saveImageStackToAVIFileWithColourTable(path, images, count, nullptr);
}

int TWN_readImageStackFromAVIFileWithColourTable(const char *path, IPIImageRef *images, int max,
                                                 int *nDims, int dims[3], int *colourTable)
{
    int rowBytes = 0, height = 0, frames = 0, rate = 0, bits = 0;
    const int opened = AVI_Init(AVI_MODE_READ, path, &rowBytes, &height, &frames, &rate, &bits,
                                colourTable);
    if (opened != 0) {
        ShowErrorCode(kRead, opened);
        return opened;
    }
    OpenMovie movie;
    movie.Opened();
    // Depths that are not whole bytes give no width; they are refused with
    // the sizes the movie reports.
    const int pixelBytes = bits / 8;
    const int width = pixelBytes > 0 && bits % 8 == 0 ? rowBytes / pixelBytes : 0;
    const int n = max < frames ? (max > 0 ? max : 0) : frames;
    const bool grey = bits <= 8;
    if (width < 1 || width > kLargestSide || height > kLargestSide || frames > kLargestSide) {
        char text[256];
        std::snprintf(text, sizeof text, kExtremelyLargeStack, width, height, frames);
        ShowError(text);
        return -21;
    }
    // RGB frames are delivered with 4 bytes per pixel (16-bit ones with 2,
    // expanded here); the buffer holds the larger of the two.
    const uint64_t delivered = BlockBytes(uint64_t(rowBytes), uint64_t(height));
    const uint64_t bufferBytes =
        grey ? delivered : BlockBytes(uint64_t(width), uint64_t(height), 4);
    // The images, the frame buffer and the movie's own frames are all held
    // at once: they must fit in the memory available before any is made.
    const uint64_t imageBytes = BlockBytes(uint64_t(width), uint64_t(height), grey ? 1 : 4);
    const uint64_t imagesBytes = BlockBytes(imageBytes, uint64_t(n));
    if (n > 0 && (imagesBytes == 0 || bufferBytes == 0 ||
                  !sysmem::Fits(imagesBytes + bufferBytes + uint64_t(AVI_ReadingBytes())))) {
        ShowError(kReadMemory);
        return -22;
    }
    if ((n > 0 && !images) || SetUpStack(images, n, grey ? IPI_PIXEL_U8 : IPI_PIXEL_RGB32) != 0) {
        return -22;
    }
    WaitCursor cursor;
    ProgressDialog dialog("Loading AVI Stack");
    Block buffer;
    buffer.p = n > 0 ? std::calloc(size_t(bufferBytes), 1) : nullptr;
    if (n > 0 && !buffer.p) {
        ShowError(kReadMemory);
        return -22;
    }
    for (int i = 0; i < n; ++i) {
        // A frame that cannot be read shows as black.
        if (AVI_Read(buffer.p, i) != 0) {
            std::memset(buffer.p, 0, size_t(bufferBytes));
        } else if (bits == 16) {
            Expand555(buffer.bytes(), buffer.bytes(), size_t(width) * size_t(height));
        }
        if (grey) {
            IPI_ArrayToImage(images[i], IPI_ARRAY_UNSIGNED_CHAR, buffer.p, width, height);
        } else {
            IPI_ArrayToColorImage(images[i], buffer.p, width, height);
        }
        IPI_Symmetry(images[i], images[i], 0);
        if (dialog.Cancelled(int(100.0 * i / frames))) {
            return -23;
        }
    }
    if (nDims) {
        *nDims = frames < 2 ? 2 : 3;
        dims[0] = width;
        dims[1] = height;
        dims[2] = frames;
    }
    return 0;
}

int TWN_readImageStackFromAVIFile(const char *path, IPIImageRef *images, int max, int *nDims,
                                  int dims[3])
{
    return TWN_readImageStackFromAVIFileWithColourTable(path, images, max, nDims, dims, nullptr);
}

int CheckImageWidth_bmp_avi(IPIImageRef *images, int count)
{
    IPIImageInfo info{};
    if (!images || count < 1 || IPI_GetImageInfo(images[0], &info) != 0 || info.width % 4 == 0) {
        return 0;
    }
    // Images narrower than 4 pixels are kept whole: cropping would leave
    // nothing to save.
    if (info.width < 4) {
        return 0;
    }
    const IPIRect rect = {0, 0, info.height, info.width & ~3};
    for (int i = 0; i < count; ++i) {
        IPI_Extract(images[i], images[i], 1, 1, rect);
    }
    return 1;
}

int Copy3U8toRGB(const unsigned char *red, const unsigned char *green, const unsigned char *blue,
                 unsigned char *packed, int count, int stride)
{
    if (!red || !green || !blue || !packed) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        unsigned char *p = packed + size_t(i) * size_t(stride);
        p[0] = blue[i];
        p[1] = green[i];
        p[2] = red[i];
        p[3] = 0;
    }
    return 0;
}

int CopyRGBto3U8(const unsigned char *packed, unsigned char *first, unsigned char *second,
                 unsigned char *third, int count, int stride)
{
    if (!packed || !first || !second || !third) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        const unsigned char *p = packed + size_t(i) * size_t(stride);
        first[i] = p[0];
        second[i] = p[1];
        third[i] = p[2];
    }
    return 0;
}
