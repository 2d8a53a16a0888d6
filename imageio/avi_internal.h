// AVI movies: the file writer and the frame reader under the AVI_ functions
// (avi.cpp). Not for use outside imageio/ and the module's tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

namespace avi {

// The device-independent bitmap header (BITMAPINFOHEADER) that describes the
// frames of a video stream; 40 bytes in the file, little-endian.
struct DibHeader {
    int32_t width = 0;
    int32_t height = 0;          // positive: bottom row stored first
    uint16_t planes = 1;
    uint16_t bitCount = 0;       // bits per pixel
    uint32_t compression = 0;    // 0: uncompressed, else a fourcc
    uint32_t sizeImage = 0;      // bytes of the pixel rows
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;        // palette entries behind the header
    uint32_t clrImportant = 0;
};
constexpr int kDibHeaderBytes = 40;

// Bytes of one stored row: rows are padded to a multiple of 4 bytes.
inline int64_t DibStride(int64_t width, int64_t bitCount)
{
    return ((width * bitCount + 31) / 32) * 4;
}

// The 40 header bytes as they stand in a file.
void PutDibHeader(const DibHeader &h, unsigned char out[kDibHeaderBytes]);
DibHeader GetDibHeader(const unsigned char in[kDibHeaderBytes]);

// Largest movie file the writer makes; a frame that would take the file
// beyond it is refused. Older readers take RIFF sizes as signed 32-bit
// numbers. Tests lower it.
extern int64_t fileSizeLimit;

// Writes an AVI file with one uncompressed video stream. Every result is
// checked: the first failure is kept and reported by Finish.
class Writer {
public:
    Writer() = default;
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Creates the file and writes its headers. format is the stream format:
    // the 40-byte DIB header and the palette. -3 when the file cannot be
    // created, -4 when the headers cannot be written.
    int Create(const char *path, std::span<const unsigned char> format, const DibHeader &dib,
               int frameRate);
    // Appends frame index (which must be the number of frames written so
    // far) as a key frame. 0 or -4.
    int WriteFrame(int index, std::span<const unsigned char> rows);
    // Writes the index, completes the headers and closes the file. false
    // when anything since Create failed.
    bool Finish();

private:
    bool Put(const void *data, size_t size);
    bool PatchU32(int64_t position, uint32_t v);

    std::FILE *file_ = nullptr;
    bool failed_ = false;
    int64_t size_ = 0;               // bytes written so far
    int64_t moviPosition_ = 0;       // position of the 'movi' list type
    int64_t riffSizePosition_ = 0;
    int64_t moviSizePosition_ = 0;
    int64_t totalFramesPosition_ = 0;
    int64_t lengthPosition_ = 0;
    std::vector<unsigned char> index_;   // idx1 entries, 16 bytes each
    int frames_ = 0;
};

// Pixel rows of a frame ready for the caller: `bottom` points at the bottom
// row of the picture, `step` is the distance to the row above it (negative
// for rows stored top first); each row holds width x bytesPerPixel bytes.
struct FrameRows {
    const unsigned char *bottom = nullptr;
    ptrdiff_t step = 0;
    int bytesPerPixel = 0;
};

// Reads the frames of the first video stream of an AVI file. The headers are
// read here; the file's chunks are found, and compressed frames decoded,
// through FFmpeg.
class Reader {
public:
    Reader();
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Opens the movie: 0, -3 (cannot be opened, not an AVI movie, no video
    // stream, or stored frames larger than the file), -4 (bad stream format
    // or sizes too large for the frames), -5 (the frame buffers do not fit
    // in the memory available, or no memory), -6 (the decoder refuses the
    // stream) or -8 (no decoder).
    int Open(const char *path);

    // The stream format: the DIB header and whatever follows it.
    const std::vector<unsigned char> &Format() const { return format_; }
    const DibHeader &Header() const { return header_; }
    uint32_t Rate() const { return rate_; }
    uint32_t Scale() const { return scale_; }
    // Geometry of the frames delivered.
    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitCount() const { return bitCount_; }
    int FrameCount() const { return frameCount_; }
    int64_t FileSize() const { return fileSize_; }
    // Bytes held while frames are read: a stored frame as read from the
    // file, or the decoder's pictures and the converted frame.
    int64_t HeldBytes() const;

    // Frame index, valid until the next call: 0, -3, -4 or -9.
    int GetFrame(int index, FrameRows *rows);

private:
    struct Media;   // FFmpeg's contexts

    int ReadHeaders(const char *path);
    int CountFrames();
    int RawFrame(int64_t timestamp, FrameRows *rows);
    int DecodedFrame(int64_t timestamp, FrameRows *rows);
    int StartAt(int64_t timestamp);
    int DecodeUntil(int64_t timestamp);
    int Seek(int64_t timestamp, bool anyFrame);
    int Convert(FrameRows *rows);

    std::unique_ptr<Media> media_;
    std::vector<unsigned char> format_;
    DibHeader header_;
    uint32_t rate_ = 0;
    uint32_t scale_ = 0;
    int64_t fileSize_ = 0;
    int streamNumber_ = -1;   // among the file's streams
    bool raw_ = false;        // frames delivered as stored
    bool topDown_ = false;
    int width_ = 0;
    int height_ = 0;
    int bitCount_ = 0;
    int frameCount_ = 0;
    int64_t firstTimestamp_ = 0;
};

}  // namespace avi
