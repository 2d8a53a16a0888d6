// AVI movies: the module's state and its public functions AVI_Init,
// AVI_WriteData, AVI_Write, AVI_ReadData, AVI_Read, AVI_Close and
// AVI_ShowError. Files are written by avi::Writer (avi_write.cpp) and read
// through avi::Reader (avi_read.cpp).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "avi.h"
#include "avi_internal.h"

namespace avi {

// Stores each field little-endian, low byte first: a width of 640 (0x280) puts 0x80 at out[4],
// 0x02 at out[5] and zeros at out[6] and out[7]. Offset 0 holds the header's own size, 40.
void PutDibHeader(const DibHeader &h, unsigned char out[kDibHeaderBytes])
{
    auto put = [&out](int at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out[at + i] = static_cast<unsigned char>(v >> (8 * i));
        }
    };
    put(0, kDibHeaderBytes, 4);
    put(4, static_cast<uint32_t>(h.width), 4);
    put(8, static_cast<uint32_t>(h.height), 4);
    put(12, h.planes, 2);
    put(14, h.bitCount, 2);
    put(16, h.compression, 4);
    put(20, h.sizeImage, 4);
    put(24, static_cast<uint32_t>(h.xPelsPerMeter), 4);
    put(28, static_cast<uint32_t>(h.yPelsPerMeter), 4);
    put(32, h.clrUsed, 4);
    put(36, h.clrImportant, 4);
}

// Reads each field from its highest byte down, shifting left, which undoes PutDibHeader. The size
// field at offset 0 is not read back.
DibHeader GetDibHeader(const unsigned char in[kDibHeaderBytes])
{
    auto get = [&in](int at, int bytes) {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            v = v << 8 | in[at + i];
        }
        return v;
    };
    DibHeader h;
    h.width = static_cast<int32_t>(get(4, 4));
    h.height = static_cast<int32_t>(get(8, 4));
    h.planes = static_cast<uint16_t>(get(12, 2));
    h.bitCount = static_cast<uint16_t>(get(14, 2));
    h.compression = get(16, 4);
    h.sizeImage = get(20, 4);
    h.xPelsPerMeter = static_cast<int32_t>(get(24, 4));
    h.yPelsPerMeter = static_cast<int32_t>(get(28, 4));
    h.clrUsed = get(32, 4);
    h.clrImportant = get(36, 4);
    return h;
}

}  // namespace avi

namespace {

// A path may hold at most 259 characters, leaving room for the NUL; AVI_Init checks this with
// strlen before strcpy.
constexpr int kPathSize = 260;
constexpr int kPaletteEntries = 256;

// ----- module state: one movie at a time ------------------------------------

short gopenMode = AVI_MODE_WRITE;
char gaviPath[kPathSize] = {};
unsigned char gColorTable[kPaletteEntries][4] = {};   // blue, green, red, 0
int gframeRowBytes = 0;     // bytes of a row as the caller holds it
int gframeWidth = 0;        // pixels (set when writing)
int gframeHeight = 0;
int gframeRate = 0;         // frames per second
int gpixelDepth = 0;        // bits per pixel
int gnbFrames = 0;          // frames of the movie being read
// Last recorded result: 0, or the code of the failure. While writing, a
// failure stays recorded until the movie is closed.
int hr = 0;
// At most one of these is set at a time, because AVI_Init refuses to open while either exists.
// AVI_Close resets both.
std::unique_ptr<avi::Writer> writer;
std::unique_ptr<avi::Reader> reader;
// Sized once in AVI_InitWrite and reused for every frame, so its zeroed row padding stays zero,
// since MakeDib never writes past the pixels.
std::vector<unsigned char> dibRows;   // the stored rows of the frame being written

struct Message {
    int code;
    const char *text;
};
constexpr Message kMessages[] = {
    {AVI_ERR_VERSION, "Your version of Video for Windows is too old"},
    {AVI_ERR_PARAMETER, "Invalid Parameter"},
    {AVI_ERR_FILE, "File Error"},
    {AVI_ERR_INTERNAL, "Internal Error"},
    {AVI_ERR_MEMORY, "Memory Allocation Error"},
    {AVI_ERR_COMPRESSION, "Bad Compression Format"},
    {AVI_ERR_CANCELED, "Operation canceled by user"},
    {AVI_ERR_NO_COMPRESSOR, "Compressor not installed"},
    {AVI_ERR_NOT_ENOUGH_MEMORY, "Not enough memory"},
    {AVI_ERR_BUFFER_TOO_SMALL, "Buffer too small"},
};
constexpr char kUnknownError[] = "Error Unknown";

// The upper 16 bits of each runtime version number are its major version, compared with the major
// version of the headers this code was built with.
bool LibrariesRecentEnough()
{
    return (avformat_version() >> 16) >= LIBAVFORMAT_VERSION_MAJOR &&
           (avcodec_version() >> 16) >= LIBAVCODEC_VERSION_MAJOR;
}

// Creates the movie from the gframe... values and gColorTable.
int AVI_InitWrite()
{
    // The width comes from rowBytes / bytes per pixel, so a rowBytes smaller than one pixel gives
    // 0 here.
    if (gframeWidth < 1 || gframeHeight < 1) {
        return AVI_ERR_PARAMETER;
    }
    // Example: width 101 at 24 bits gives a stride of (2424 + 31) / 32 * 4 = 304 bytes; with
    // height 10 the frame is 3040 bytes.
    const int64_t sizeImage = avi::DibStride(gframeWidth, gpixelDepth) * gframeHeight;
    if (sizeImage > INT_MAX) {
        return AVI_ERR_MEMORY;
    }
    dibRows.assign(static_cast<size_t>(sizeImage), 0);

    avi::DibHeader dib;
    dib.width = gframeWidth;
    dib.height = gframeHeight;
    dib.bitCount = static_cast<uint16_t>(gpixelDepth);
    dib.sizeImage = static_cast<uint32_t>(sizeImage);
    // 8-bit movies carry a 256-entry palette, making the format 40 + 1024 bytes; 24-bit movies
    // carry none and the format is 40 bytes.
    dib.clrUsed = gpixelDepth <= 8 ? 1u << gpixelDepth : 0;
    std::vector<unsigned char> format(avi::kDibHeaderBytes + 4 * dib.clrUsed);
    avi::PutDibHeader(dib, format.data());
    std::memcpy(format.data() + avi::kDibHeaderBytes, gColorTable, 4 * dib.clrUsed);

    auto w = std::make_unique<avi::Writer>();
    // The result is recorded in hr so that AVI_Close reports it. On failure the writer is dropped,
    // leaving nothing open.
    hr = w->Create(gaviPath, format, dib, gframeRate);
    if (hr != 0) {
        dibRows = {};
        return hr;
    }
    writer = std::move(w);
    return 0;
}

// Opens gaviPath and takes the movie's geometry, frame count, rate and
// palette into the module state.
int AVI_InitRead()
{
    auto r = std::make_unique<avi::Reader>();
    hr = r->Open(gaviPath);
    if (hr != 0) {
        return hr;
    }
    gframeHeight = r->Height();
    gpixelDepth = r->BitCount();
    // Rows are unpadded, width times whole bytes per pixel, which is what ReadFrame copies when it
    // does not widen.
    gframeRowBytes = r->Width() * (r->BitCount() / 8);
    gnbFrames = r->FrameCount();
    const avi::DibHeader &h = r->Header();
    if (h.bitCount <= 8) {
        // Palette entries the format actually holds. The copy is bounded by clrUsed, the table
        // size and this count; entries beyond it keep their earlier values.
        const size_t held = (r->Format().size() - avi::kDibHeaderBytes) / 4;
        const size_t n = std::min({size_t(h.clrUsed), size_t(kPaletteEntries), held});
        std::memcpy(gColorTable, r->Format().data() + avi::kDibHeaderBytes, 4 * n);
    }
    // Integer division: a rate of 30000 with a scale of 1001 gives 29 frames per second.
    const uint32_t rate = r->Scale() == 0 ? 0 : r->Rate() / r->Scale();
    gframeRate = static_cast<int>(std::min<uint32_t>(rate, INT_MAX));
    reader = std::move(r);
    return 0;
}

// The stored rows of a frame: bottom row first, padded to the stride with
// zeros. A 24-bit source pixel of 3 bytes (red, green, blue) is stored blue,
// green, red; one of 4 bytes keeps its first three bytes in their order. With
// flip the caller's first row is stored last, as the top of the picture.
void MakeDib(const unsigned char *pixels, int pixelBytes, int flip)
{
    const int w = gframeWidth;
    const int h = gframeHeight;
    const size_t stride = static_cast<size_t>(avi::DibStride(w, gpixelDepth));
    const size_t sourceRow = size_t(w) * size_t(pixelBytes);
    for (int r = 0; r < h; ++r) {
        // With flip, stored row r comes from source row h - 1 - r, so the caller's first row
        // becomes the last stored row, the top of the picture.
        const unsigned char *s = pixels + sourceRow * size_t(flip ? h - 1 - r : r);
        unsigned char *d = dibRows.data() + stride * size_t(r);
        if (gpixelDepth == 8) {
            std::memcpy(d, s, size_t(w));
        } else if (pixelBytes == 3) {
            for (int x = 0; x < w; ++x, s += 3, d += 3) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
            }
        } else {
            // A 4-byte source pixel loses its fourth byte; the first three bytes are stored in
            // their own order.
            for (int x = 0; x < w; ++x, s += 4, d += 3) {
                std::memcpy(d, s, 3);
            }
        }
    }
}

// A null frame yields -4. Any failure is kept in hr until close, and a later success does not
// clear it.
int WriteFrame(const void *frame, int frameIndex, int flip, int pixelBytes)
{
    if (!writer) {
        return AVI_ERR_INTERNAL;
    }
    int r = AVI_ERR_INTERNAL;
    if (frame) {
        MakeDib(static_cast<const unsigned char *>(frame), pixelBytes, flip);
        r = writer->WriteFrame(frameIndex, dibRows);
    }
    if (r != 0) {
        hr = r;
    }
    return r;
}

// Every attempt sets hr, so AVI_Close after reading reflects the last read. The rows point into
// the reader and are valid only until its next GetFrame.
int ReadFrame(void *buffer, int frameIndex, bool widen)
{
    if (!reader) {
        return AVI_ERR_INTERNAL;
    }
    avi::FrameRows rows;
    hr = buffer ? reader->GetFrame(frameIndex, &rows) : AVI_ERR_INTERNAL;
    if (hr != 0) {
        return hr;
    }
    const int w = reader->Width();
    const size_t rowBytes = size_t(w) * size_t(rows.bytesPerPixel);
    auto *out = static_cast<unsigned char *>(buffer);
    for (int r = 0; r < reader->Height(); ++r) {
        // step is negative for frames stored top first, so walking from bottom always fills the
        // buffer bottom row first.
        const unsigned char *s = rows.bottom + rows.step * r;
        if (widen && rows.bytesPerPixel == 3) {
            for (int x = 0; x < w; ++x, s += 3, out += 4) {
                std::memcpy(out, s, 3);
                // The fourth byte repeats the pixel's first byte. Pixels of other sizes, such as
                // 32-bit stored frames, are copied whole.
                out[3] = s[0];
            }
        } else {
            std::memcpy(out, s, rowBytes);
            out += rowBytes;
        }
    }
    return 0;
}

}  // namespace

int AVI_Init(short mode, const char *path, int *rowBytes, int *height, int *nbFrames,
             int *frameRate, int *pixelDepth, int *colourTable)
{
    // Returning here leaves every piece of module state, including gopenMode, untouched.
    if (writer || reader) {
        return AVI_ERR_PARAMETER;   // the open movie stays as it is
    }
    gopenMode = mode;
    if (!LibrariesRecentEnough()) {
        return AVI_ERR_VERSION;
    }
    if ((mode != AVI_MODE_WRITE && mode != AVI_MODE_READ) || !path ||
        std::strlen(path) >= sizeof gaviPath || !rowBytes || !height || !frameRate ||
        !pixelDepth || (mode == AVI_MODE_READ && !nbFrames)) {
        return AVI_ERR_PARAMETER;
    }
    // Limits FFmpeg's logging to errors.
    av_log_set_level(AV_LOG_ERROR);
    std::strcpy(gaviPath, path);
    try {
        if (mode == AVI_MODE_WRITE) {
            if (*pixelDepth != 8 && *pixelDepth != 24) {
                return AVI_ERR_PARAMETER;
            }
            for (int i = 0; i < kPaletteEntries; ++i) {
                // Without a table an 8-bit movie shows its indexes as grey.
                const auto c = colourTable ? static_cast<uint32_t>(colourTable[i]) : 0x010101u * i;
                gColorTable[i][0] = static_cast<unsigned char>(c);
                gColorTable[i][1] = static_cast<unsigned char>(c >> 8);
                gColorTable[i][2] = static_cast<unsigned char>(c >> 16);
                gColorTable[i][3] = 0;
            }
            gframeRowBytes = *rowBytes;
            gframeHeight = *height;
            gpixelDepth = *pixelDepth;
            // Example: rowBytes 300 at 24 bits gives a width of 100. A remainder is dropped.
            gframeWidth = *rowBytes / (*pixelDepth / 8);
            gframeRate = *frameRate;
            return AVI_InitWrite();
        }
        const int r = AVI_InitRead();
        if (r != 0) {
            return r;
        }
    } catch (const std::bad_alloc &) {
        writer.reset();
        reader.reset();
        dibRows = {};
        return AVI_ERR_MEMORY;
    }
    *rowBytes = gframeRowBytes;
    *height = gframeHeight;
    *pixelDepth = gpixelDepth;
    *frameRate = gframeRate;
    *nbFrames = gnbFrames;
    // Packs the stored blue, green and red bytes back into 0x00RRGGBB, with blue in the low byte.
    if (colourTable) {
        for (int i = 0; i < kPaletteEntries; ++i) {
            const unsigned char *c = gColorTable[i];
            colourTable[i] = c[0] + (c[1] << 8) + (c[2] << 16);
        }
    }
    return 0;
}

int AVI_WriteData(const void *frame, int frameIndex, int flip)
{
    // 24-bit frames come as 3 bytes per pixel here and 8-bit frames as 1 byte.
    return WriteFrame(frame, frameIndex, flip, gpixelDepth > 16 ? 3 : 1);
}

int AVI_Write(const void *frame, int frameIndex, int flip)
{
    return WriteFrame(frame, frameIndex, flip, gpixelDepth > 16 ? 4 : 1);
}

int AVI_ReadData(void *buffer, int frameIndex)
{
    try {
        return ReadFrame(buffer, frameIndex, false);
    } catch (const std::bad_alloc &) {
        // Memory running out during the read is recorded in hr as well as returned.
        return hr = AVI_ERR_NOT_ENOUGH_MEMORY;
    }
}

int AVI_Read(void *buffer, int frameIndex)
{
    try {
        return ReadFrame(buffer, frameIndex, true);
    } catch (const std::bad_alloc &) {
        return hr = AVI_ERR_NOT_ENOUGH_MEMORY;
    }
}

int AVI_Close(void)
{
    // A failure while finishing the file is recorded in hr before the writer is destroyed.
    if (writer && !writer->Finish()) {
        hr = AVI_ERR_INTERNAL;
    }
    writer.reset();
    reader.reset();
    dibRows = {};
    // The result depends only on hr as it was last set, by opening, a frame call or finishing.
    return hr == 0 ? 1 : 0;
}

// Callers add this to their own buffers when they measure memory; it is 0 while writing.
long long AVI_ReadingBytes(void)
{
    return reader ? reader->HeldBytes() : 0;
}

int AVI_ShowError(int code, char *text)
{
    const char *message = kUnknownError;
    // Result codes are unique, so at most one entry matches; with no match the text is "Error
    // Unknown".
    for (const Message &m : kMessages) {
        if (m.code == code) {
            message = m.text;
        }
    }
    if (text) {
        // text must have room for the longest message and its NUL.
        std::strcpy(text, message);
    }
    return 0;
}
