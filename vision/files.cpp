// Image files: BMP and AIPD by our own code, TIFF through libtiff.
//
// AIPD is this program's own container (little-endian):
//   offset  0  "AIPD"
//           4  u32 version (1)
//           8  u32 pixel type (IPI_PIXEL_*)
//          12  u32 width
//          16  u32 height
//          20  u32 border of the image when it was written (for information)
//          24  i32 offset x, 28 i32 offset y
//          32  f32 calibration x step, 36 f32 y step, 40 i32 unit
//          44  u32 0 (reserved)
//          48  height rows of width pixels, first row first, no padding;
//              pixels as in memory (RGB32: blue, green, red, spare).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "replace.h"
#include "calls.h"

namespace vision {

namespace {

constexpr uint32_t kAipdVersion = 1;
constexpr size_t kAipdHeader = 48;

uint16_t U16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Put16(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct TiffCloser {
    void operator()(TIFF *t) const { TIFFClose(t); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

void QuietTiff()
{
    static const bool done = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)done;
}

long long FileSize(FILE *f)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

bool ReadAt(FILE *f, long long offset, void *buf, size_t n)
{
    return fseeko(f, offset, SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}

// A file written under a temporary name and renamed over the target only
// when complete, by the program's own replacing rules (replace.h): a refused
// target fails as a file not opened, a failed write leaves no file and an
// existing file of that name unchanged, and a replaced file keeps its owner,
// group, permissions, ACL, user attributes and the links that lead to it.
// The writers write through the descriptor the temporary file was created
// with.
class AtomicFile {
public:
    explicit AtomicFile(const char *path) : path_(path) {}
    ~AtomicFile()
    {
        if (file_) std::fclose(file_);
    }
    // Creates the temporary file; with keepOpen a stream is opened on it.
    Status create(bool keepOpen)
    {
        if (!temp_.Begin(path_)) {
            return IPI_ERR_FILE_OPEN;
        }
        if (keepOpen) {
            const int fd = dup(temp_.Descriptor());
            file_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
            if (!file_) {
                if (fd >= 0) close(fd);
                return IPI_ERR_FILE_OPEN;
            }
        }
        return 0;
    }
    FILE *file() const { return file_; }
    // A TIFF handle of its own on the temporary file.
    TIFF *openTiff()
    {
        QuietTiff();
        const int fd = dup(temp_.Descriptor());
        TIFF *t = fd >= 0 ? TIFFFdOpen(fd, path_.c_str(), "w") : nullptr;
        if (!t && fd >= 0) close(fd);
        return t;
    }
    Status commit()
    {
        if (file_) {
            const bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
            const bool closed = std::fclose(file_) == 0;
            file_ = nullptr;
            if (!ok || !closed) return IPI_ERR_FILE_WRITE;
        }
        return temp_.Commit() ? 0 : IPI_ERR_FILE_WRITE;
    }

private:
    std::string path_;
    replacing::Replacement temp_;
    FILE *file_ = nullptr;
};

// ----- what a file holds ----------------------------------------------------

struct Layout {
    IPIFileInfo info{};
    int pixelType = -1;  // the image type that receives the pixels; -1: not readable
    // BMP
    long long dataOffset = 0;
    bool topDown = false;
    bool fourBytePalette = true;
    long long paletteOffset = 0;
    int paletteCount = 0;
    int rle = 0;  // 8 or 4 for run-length encoded pixels
    int storedBits = 0;  // bits per pixel as stored (info.bitsPerPixel may differ)
    // TIFF
    int samplesPerPixel = 1, sampleFormat = SAMPLEFORMAT_UINT, photometric = 0;
};

Status BmpLayout(FILE *f, Layout &l)
{
    uint8_t h[14 + 124] = {};
    const long long size = FileSize(f);
    if (size < 26 || !ReadAt(f, 0, h, 18)) return IPI_ERR_FILE_FORMAT;
    const uint32_t infoSize = U32(h + 14);
    if (infoSize != 12 && (infoSize < 40 || infoSize > 124)) return IPI_ERR_FILE_FORMAT;
    if (!ReadAt(f, 14, h + 14, infoSize)) return IPI_ERR_FILE_READ;
    long long width, height;
    int bits, compression = 0;
    uint32_t colours = 0;
    if (infoSize == 12) {
        // The early header's sizes are unsigned; its rows are always stored
        // bottom-up.
        width = U16(h + 18);
        height = U16(h + 20);
        bits = U16(h + 24);
        l.fourBytePalette = false;
    } else {
        width = static_cast<int32_t>(U32(h + 18));
        height = static_cast<int32_t>(U32(h + 22));
        bits = U16(h + 28);
        compression = static_cast<int>(U32(h + 30));
        colours = U32(h + 46);
    }
    l.topDown = height < 0;
    height = height < 0 ? -height : height;
    l.info.fileType = IPI_FILE_BMP;
    l.storedBits = bits;
    // Palette files of fewer than 8 bits are read as 8-bit indices and
    // reported as such; 1-bit files keep their depth (they read as 0 and 255).
    l.info.bitsPerPixel = bits > 1 && bits < 8 ? 8 : bits;
    l.info.kind = bits >= 24 ? IPI_KIND_COLOUR : IPI_KIND_SCALAR;
    l.dataOffset = U32(h + 10);
    l.paletteOffset = 14 + infoSize;
    if (width < 1 || height < 1 || width > IPI_MAX_SIZE || height > IPI_MAX_SIZE) return IPI_ERR_FILE_FORMAT;
    l.info.width = static_cast<int>(width);
    l.info.height = static_cast<int>(height);
    if (bits <= 8) {
        const uint32_t most = 1u << bits;
        l.paletteCount = static_cast<int>(colours == 0 || colours > most ? most : colours);
    }
    bool plain = compression == 0;
    if (compression == 3 && bits == 32) {
        // Bit fields: only the usual 8-bit channels are read.
        // The masks follow a 40-byte header; longer headers hold them at the
        // same place.
        uint8_t masks[12];
        if (!ReadAt(f, 14 + 40, masks, 12)) return IPI_ERR_FILE_READ;
        plain = U32(masks) == 0xFF0000 && U32(masks + 4) == 0xFF00 && U32(masks + 8) == 0xFF;
        if (infoSize == 40) l.paletteOffset += 12;
    }
    if ((compression == 1 && bits == 8) || (compression == 2 && bits == 4)) {
        l.rle = bits;
        plain = !l.topDown;  // run-length files are stored bottom-up
    }
    if (plain && (bits == 1 || bits == 4 || bits == 8)) l.pixelType = IPI_PIXEL_U8;
    if (plain && (bits == 24 || bits == 32)) l.pixelType = IPI_PIXEL_RGB32;
    return 0;
}

Status AipdLayout(FILE *f, Layout &l)
{
    uint8_t h[kAipdHeader];
    if (!ReadAt(f, 0, h, kAipdHeader)) return IPI_ERR_FILE_FORMAT;
    const uint32_t type = U32(h + 8), width = U32(h + 12), height = U32(h + 16);
    if (U32(h + 4) != kAipdVersion || BytesPerPixel(static_cast<int>(type)) == 0 || type > 4 ||
        width > IPI_MAX_SIZE || height > IPI_MAX_SIZE)
        return IPI_ERR_FILE_FORMAT;
    l.info.fileType = IPI_FILE_AIPD;
    l.info.bitsPerPixel = 8 * BytesPerPixel(static_cast<int>(type));
    l.info.kind = type == IPI_PIXEL_COMPLEX ? IPI_KIND_COMPLEX
                  : type == IPI_PIXEL_RGB32 ? IPI_KIND_COLOUR
                                            : IPI_KIND_SCALAR;
    l.info.width = static_cast<int>(width);
    l.info.height = static_cast<int>(height);
    l.pixelType = static_cast<int>(type);
    l.dataOffset = kAipdHeader;
    return 0;
}

Status TiffLayout(TIFF *t, Layout &l)
{
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height))
        return IPI_ERR_FILE_FORMAT;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (width < 1 || height < 1 || width > IPI_MAX_SIZE || height > IPI_MAX_SIZE) return IPI_ERR_FILE_FORMAT;
    l.info.fileType = IPI_FILE_TIFF;
    l.info.width = static_cast<int>(width);
    l.info.height = static_cast<int>(height);
    l.samplesPerPixel = samples;
    l.sampleFormat = format;
    l.photometric = photometric;
    const bool colour = photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_YCBCR ||
                        photometric == PHOTOMETRIC_SEPARATED;
    // Bits and samples are each up to 65535: no pixel of a real file has
    // more than an int of bits.
    const long long pixelBits = static_cast<long long>(bits) * samples;
    if (pixelBits > INT_MAX) return IPI_ERR_FILE_FORMAT;
    if (format == SAMPLEFORMAT_COMPLEXIEEEFP || format == SAMPLEFORMAT_COMPLEXINT) {
        l.info.kind = IPI_KIND_COMPLEX;
        l.info.bitsPerPixel = static_cast<int>(pixelBits);
        return 0;
    }
    if (colour) {
        l.info.kind = IPI_KIND_COLOUR;
        l.info.bitsPerPixel = static_cast<int>(pixelBits);
        if (bits == 8 || bits == 16) l.pixelType = IPI_PIXEL_RGB32;
        return 0;
    }
    l.info.kind = IPI_KIND_SCALAR;
    l.info.bitsPerPixel = bits;
    if (samples != 1) return 0;
    if (bits == 1 && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE))
        l.pixelType = IPI_PIXEL_U8;
    else if (bits == 8 && format != SAMPLEFORMAT_IEEEFP)
        l.pixelType = IPI_PIXEL_U8;
    else if (bits == 16 && (format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_INT))
        l.pixelType = IPI_PIXEL_I16;
    else if (bits == 32 && format == SAMPLEFORMAT_IEEEFP)
        l.pixelType = IPI_PIXEL_SGL;
    if (photometric == PHOTOMETRIC_PALETTE && bits != 8) l.pixelType = -1;
    return 0;
}

enum class Format { None, Bmp, Tiff, Aipd };

Status Identify(const char *path, Format &format, File &file)
{
    if (!path || !*path) return IPI_ERR_ARGUMENT;
    file.reset(std::fopen(path, "rb"));
    if (!file) return IPI_ERR_FILE_OPEN;
    uint8_t magic[4] = {};
    if (std::fread(magic, 1, 4, file.get()) < 2) return IPI_ERR_FILE_FORMAT;
    if (magic[0] == 'B' && magic[1] == 'M') format = Format::Bmp;
    else if (!std::memcmp(magic, "AIPD", 4)) format = Format::Aipd;
    else if ((!std::memcmp(magic, "II", 2) && magic[2] == 42 && magic[3] == 0) ||
             (!std::memcmp(magic, "MM", 2) && magic[2] == 0 && magic[3] == 42))
        format = Format::Tiff;
    else
        return IPI_ERR_FILE_FORMAT;
    return 0;
}

Tiff OpenTiff(const char *path, const char *mode)
{
    QuietTiff();
    return Tiff(TIFFOpen(path, mode));
}

// ----- readers ----------------------------------------------------------------

long long BmpRowBytes(const Layout &l)
{
    return (static_cast<long long>(l.info.width) * l.storedBits + 31) / 32 * 4;
}

// No bound from the format: the memory the machine has is what limits the
// picture.
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// The largest ratio of decoded to stored bytes that a TIFF compression can
// reach, from the limits of its format (not from what encoders usually
// give); 0 for the fax codes, which are bounded by rows instead (a row can
// take a single bit); kUnbounded where the format sets no useful limit; -1
// for compressions that are not read.
double MaxTiffRatio(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    // A run code of two bytes gives at most 128 bytes.
    case COMPRESSION_PACKBITS: return 64;
    // Deflate's longest match, 258 bytes, takes at least 2 bits (a length
    // and a distance code of one bit each).
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: return 1032;
    // Codes are 9 to 12 bits wide and address a table of 4096 entries, the
    // first 258 single bytes and the two control codes. Each entry added
    // since the last clear code is an earlier entry's string and one byte
    // more, so entry k stands for at most k - 256 bytes: the longest string
    // a 12-bit code can reach is 3839 bytes, 2559 bytes for each stored
    // byte. Narrower codes reach less for their width (a 9-bit code at most
    // 255 bytes). Decoders that go on past a full table without a clear
    // code still cannot address more than those 4096 entries.
    case COMPRESSION_LZW: return 3839.0 * 8 / 12;
    // Arithmetic-coded JPEG streams, which the JPEG library decodes, can
    // take far less than one bit for an 8 x 8 block: no bound from the
    // format.
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return kUnbounded;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: return 0;
    // The format gives a block at most 128 KiB, but the library decodes a
    // whole frame at once without holding blocks to it (a run-length block
    // of 4 bytes can give 2 MiB, a run of literals as much): no bound.
    case COMPRESSION_ZSTD: return kUnbounded;
    // The range coder's probabilities stop at 31/2048 for the less likely
    // bit, so a decision costs at least 0.022 bits; the longest match, 273
    // bytes repeating the last distance, takes 14 decisions: about 7100
    // bytes for each stored byte, container and chunk headers aside, and
    // rounding in the coder kept well below the bound given here.
    case COMPRESSION_LZMA: return 8192;
    default: return -1;
    }
}

// Uncompressed formats must hold all the pixels they announce, run-length
// ones no more rows than their codes can reach: checked before anything is
// allocated for them.
Status CheckDataSize(Format format, FILE *f, const Layout &l)
{
    long long rowBytes = 0;
    if (format == Format::Bmp && l.rle) {
        // Codes move down one row by an end of line (2 bytes) or at most 255
        // rows by a delta (4 bytes), and right at most 255 pixels for every
        // 2 bytes (runs, pixels given one by one, deltas): rows and columns
        // past those they can reach are more than they describe.
        const long long bytes = FileSize(f) - l.dataOffset;
        if (bytes < 0) return IPI_ERR_FILE_READ;
        return l.info.height <= 2 + 255 * (bytes / 4) && l.info.width <= 255 * (bytes / 2 + 1) ? 0
                                                                                              : IPI_ERR_FILE_READ;
    }
    if (format == Format::Bmp) rowBytes = BmpRowBytes(l);
    else if (format == Format::Aipd) rowBytes = static_cast<long long>(l.info.width) * BytesPerPixel(l.pixelType);
    else return 0;
    return l.dataOffset + rowBytes * l.info.height > FileSize(f) ? IPI_ERR_FILE_READ : 0;
}

// Run-length encoded 8- or 4-bit pixels (bottom row first). Pixels the
// codes skip stay 0; codes that reach past the image are left out.
Status DecodeBmpRle(FILE *f, const Layout &l, Image &img)
{
    const long long size = FileSize(f) - l.dataOffset;
    if (size < 0) return IPI_ERR_FILE_READ;
    std::vector<uint8_t> in(static_cast<size_t>(size));
    if (!ReadAt(f, l.dataOffset, in.data(), in.size())) return IPI_ERR_FILE_READ;
    const int w = l.info.width, h = l.info.height;
    long long x = 0, y = 0;  // y counts rows from the bottom
    auto put = [&](uint8_t v) {
        if (x < w && y < h) img.row(static_cast<int>(h - 1 - y))[x] = v;
        ++x;
    };
    size_t i = 0;
    while (i + 1 < in.size() && y < h) {
        const uint8_t n = in[i], v = in[i + 1];
        i += 2;
        if (n > 0) {
            for (int k = 0; k < n; ++k) put(l.rle == 8 ? v : uint8_t(k % 2 ? v & 15 : v >> 4));
        } else if (v == 0) {
            x = 0;
            ++y;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            if (i + 1 >= in.size()) return IPI_ERR_FILE_READ;
            x += in[i];
            y += in[i + 1];
            i += 2;
        } else {
            const size_t bytes = l.rle == 8 ? v : (v + 1u) / 2;
            if (i + bytes > in.size()) return IPI_ERR_FILE_READ;
            for (int k = 0; k < v; ++k) put(l.rle == 8 ? in[i + k] : uint8_t(k % 2 ? in[i + k / 2] & 15 : in[i + k / 2] >> 4));
            i += bytes + (bytes & 1);
        }
    }
    return 0;
}

Status ReadBmp(FILE *f, const Layout &l, Image &img, int *table, int *count)
{
    const int w = l.info.width, h = l.info.height, bits = l.storedBits;
    const long long rowBytes = BmpRowBytes(l);
    std::vector<uint8_t> row(l.rle ? 0 : static_cast<size_t>(rowBytes));
    if (fseeko(f, l.dataOffset, SEEK_SET) != 0) return IPI_ERR_FILE_READ;
    if (l.rle)
        if (Status s = DecodeBmpRle(f, l, img)) return s;
    for (int i = 0; i < h && !l.rle; ++i) {
        if (std::fread(row.data(), 1, row.size(), f) != row.size()) return IPI_ERR_FILE_READ;
        const int y = l.topDown ? i : h - 1 - i;
        uint8_t *out = img.row(y);
        switch (bits) {
        case 1:
            for (int x = 0; x < w; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
            break;
        case 4:
            for (int x = 0; x < w; ++x) out[x] = (row[x >> 1] >> (x & 1 ? 0 : 4)) & 15;
            break;
        case 8: std::memcpy(out, row.data(), static_cast<size_t>(w)); break;
        default: {
            const int step = bits / 8;
            for (int x = 0; x < w; ++x) {
                const uint8_t *p = row.data() + static_cast<size_t>(x) * step;
                out[4 * x] = p[0];
                out[4 * x + 1] = p[1];
                out[4 * x + 2] = p[2];
                out[4 * x + 3] = 0;
            }
        }
        }
    }
    if (l.paletteCount > 0) {
        const int entry = l.fourBytePalette ? 4 : 3;
        std::vector<uint8_t> pal(static_cast<size_t>(l.paletteCount) * entry);
        if (!ReadAt(f, l.paletteOffset, pal.data(), pal.size())) return IPI_ERR_FILE_READ;
        if (table)
            for (int i = 0; i < l.paletteCount; ++i) {
                const uint8_t *p = pal.data() + static_cast<size_t>(i) * entry;
                table[i] = (p[2] << 16) | (p[1] << 8) | p[0];
            }
        if (count) *count = l.paletteCount;
    }
    return 0;
}

Status ReadAipd(FILE *f, const Layout &l, Image &img)
{
    const size_t rowBytes = static_cast<size_t>(l.info.width) * img.bpp();
    if (fseeko(f, l.dataOffset, SEEK_SET) != 0) return IPI_ERR_FILE_READ;
    for (int y = 0; y < l.info.height; ++y)
        if (std::fread(img.row(y), 1, rowBytes, f) != rowBytes) return IPI_ERR_FILE_READ;
    uint8_t h[kAipdHeader];
    if (!ReadAt(f, 0, h, kAipdHeader)) return IPI_ERR_FILE_READ;
    img.offset = IPIPoint{static_cast<int32_t>(U32(h + 24)), static_cast<int32_t>(U32(h + 28))};
    float xs, ys;
    std::memcpy(&xs, h + 32, 4);
    std::memcpy(&ys, h + 36, 4);
    img.calibration = IPICalibration{xs, ys, static_cast<int32_t>(U32(h + 40))};
    return 0;
}

// Colour files through libtiff's RGBA interface, one strip (or row of
// tiles) at a time, rows as stored: the Orientation tag is not applied.
Status ReadTiffColour(TIFF *t, const Layout &l, Image &img)
{
    const int w = l.info.width, h = l.info.height;
    char message[1024] = "";
    if (!TIFFRGBAImageOK(t, message)) return IPI_ERR_FILE_UNSUPPORTED;
    TIFFRGBAImage rgba{};
    // Stopping at the first error: a strip that does not decode fails the
    // read rather than leaving its rows blank.
    if (!TIFFRGBAImageBegin(&rgba, t, 1, message)) return IPI_ERR_FILE_UNSUPPORTED;
    struct End {
        TIFFRGBAImage *image;
        ~End() { TIFFRGBAImageEnd(image); }
    } end{&rgba};
    // Equal orientations: no rows or columns are flipped.
    rgba.orientation = ORIENTATION_TOPLEFT;
    rgba.req_orientation = ORIENTATION_TOPLEFT;
    uint32_t band = 0;
    if (TIFFIsTiled(t)) TIFFGetField(t, TIFFTAG_TILELENGTH, &band);
    else TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &band);
    band = std::clamp<uint32_t>(band, 1, static_cast<uint32_t>(h));
    std::vector<uint32_t> raster(static_cast<size_t>(w) * band);
    for (int y0 = 0; y0 < h; y0 += static_cast<int>(band)) {
        const int rows = std::min(static_cast<int>(band), h - y0);
        rgba.row_offset = y0;
        rgba.col_offset = 0;
        if (!TIFFRGBAImageGet(&rgba, raster.data(), static_cast<uint32_t>(w), static_cast<uint32_t>(rows)))
            return IPI_ERR_FILE_READ;
        for (int y = 0; y < rows; ++y) {
            Rgb32 *out = img.rowAs<Rgb32>(y0 + y);
            const uint32_t *in = raster.data() + static_cast<size_t>(y) * w;
            for (int x = 0; x < w; ++x)
                out[x] = Rgb32{uint8_t(TIFFGetB(in[x])), uint8_t(TIFFGetG(in[x])), uint8_t(TIFFGetR(in[x])), 0};
        }
    }
    return 0;
}

// Puts count stored samples of one scalar row into pixels of the image.
void PutScalarRow(const Layout &l, const uint8_t *in, int count, uint8_t *out, int bpp)
{
    const bool white = l.photometric == PHOTOMETRIC_MINISWHITE;
    switch (l.info.bitsPerPixel) {
    case 1:
        for (int x = 0; x < count; ++x) {
            const bool set = (in[static_cast<size_t>(x) >> 3] >> (7 - (x & 7))) & 1;
            out[x] = set != white ? 255 : 0;
        }
        break;
    case 8:
        for (int x = 0; x < count; ++x) out[x] = white ? uint8_t(255 - in[x]) : in[x];
        break;
    default: std::memcpy(out, in, static_cast<size_t>(count) * bpp);
    }
}

Status ReadTiffTiles(TIFF *t, const Layout &l, Image &img)
{
    const int w = l.info.width, h = l.info.height, bpp = img.bpp();
    uint32_t tw = 0, th = 0;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
    const tmsize_t tileBytes = TIFFTileSize(t), rowBytes = TIFFTileRowSize(t);
    if (tw == 0 || th == 0 || tileBytes <= 0 || rowBytes <= 0 ||
        rowBytes * 8LL < static_cast<long long>(tw) * l.info.bitsPerPixel ||
        static_cast<long long>(rowBytes) * th > tileBytes)
        return IPI_ERR_FILE_FORMAT;
    std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
    for (long long y = 0; y < h; y += th)
        for (long long x = 0; x < w; x += tw) {
            if (TIFFReadTile(t, tile.data(), static_cast<uint32_t>(x), static_cast<uint32_t>(y), 0, 0) < 0)
                return IPI_ERR_FILE_READ;
            const int rows = static_cast<int>(std::min<long long>(th, h - y));
            const int cols = static_cast<int>(std::min<long long>(tw, w - x));
            for (int r = 0; r < rows; ++r)
                PutScalarRow(l, tile.data() + static_cast<size_t>(r) * rowBytes, cols,
                             img.row(static_cast<int>(y) + r) + x * bpp, bpp);
        }
    return 0;
}

// Grey strips, decoded once and straight into the picture where its rows
// lie one after another as stored, else row by row; the first strip or row
// that does not decode ends the read.
Status ReadTiffStrips(TIFF *t, const Layout &l, Image &img)
{
    const int w = l.info.width, h = l.info.height, bpp = img.bpp();
    const tmsize_t lineSize = TIFFScanlineSize(t);
    const long long need = static_cast<long long>(w) * l.info.bitsPerPixel;
    if (lineSize <= 0 || lineSize * 8LL < need) return IPI_ERR_FILE_FORMAT;
    const bool asStored = l.info.bitsPerPixel == 8 * bpp && !(bpp == 1 && l.photometric == PHOTOMETRIC_MINISWHITE);
    if (asStored && static_cast<size_t>(lineSize) == img.rowBytes() && lineSize == static_cast<tmsize_t>(w) * bpp) {
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, static_cast<uint32_t>(h));
        const uint32_t strips = (static_cast<uint32_t>(h) + rowsPerStrip - 1) / rowsPerStrip;
        if (TIFFNumberOfStrips(t) < strips) return IPI_ERR_FILE_FORMAT;
        for (uint32_t i = 0; i < strips; ++i) {
            const int y = static_cast<int>(i * rowsPerStrip);
            const tmsize_t bytes = static_cast<tmsize_t>(std::min<long long>(rowsPerStrip, h - y)) * lineSize;
            if (TIFFReadEncodedStrip(t, i, img.row(y), bytes) != bytes) return IPI_ERR_FILE_READ;
        }
        return 0;
    }
    std::vector<uint8_t> line(static_cast<size_t>(lineSize));
    for (int y = 0; y < h; ++y) {
        if (TIFFReadScanline(t, line.data(), static_cast<uint32_t>(y), 0) < 0) return IPI_ERR_FILE_READ;
        PutScalarRow(l, line.data(), w, img.row(y), bpp);
    }
    return 0;
}

Status ReadTiff(TIFF *t, const Layout &l, Image &img, int *table, int *count)
{
    if (img.type == IPI_PIXEL_RGB32) return ReadTiffColour(t, l, img);
    if (Status s = TIFFIsTiled(t) ? ReadTiffTiles(t, l, img) : ReadTiffStrips(t, l, img)) return s;
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *r, *g, *b;
        if (TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b)) {
            if (table)
                for (int i = 0; i < 256; ++i) table[i] = ((r[i] >> 8) << 16) | ((g[i] >> 8) << 8) | (b[i] >> 8);
            if (count) *count = 256;
        }
    }
    return 0;
}

// A TIFF file must hold its picture: what its strips or tiles store (as far
// as they lie in the file) must be able to give what the picture needs,
// times the largest ratio of its compression. Checked before anything is
// allocated for the picture; compressions other than those of MaxTiffRatio
// are not read.
Status CheckTiffData(TIFF *t, const Layout &l, long long fileSize)
{
    uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    const int planes = planar == PLANARCONFIG_SEPARATE ? l.samplesPerPixel : 1;
    const uint32_t pieces = TIFFIsTiled(t) ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    double needed, rows;
    if (TIFFIsTiled(t)) {
        uint32_t tileLength = 0;
        TIFFGetField(t, TIFFTAG_TILELENGTH, &tileLength);
        needed = static_cast<double>(TIFFTileSize64(t)) * pieces;
        rows = static_cast<double>(tileLength) * pieces;
    } else {
        needed = static_cast<double>(TIFFVStripSize64(t, static_cast<uint32_t>(l.info.height))) * planes;
        rows = static_cast<double>(l.info.height) * planes;
    }
    if (pieces == 0 || !(needed > 0)) return IPI_ERR_FILE_FORMAT;
    double stored = 0;
    for (uint32_t i = 0; i < pieces; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(t, i), count = TIFFGetStrileByteCount(t, i);
        if (fileSize > 0 && offset < static_cast<uint64_t>(fileSize))
            stored += static_cast<double>(std::min<uint64_t>(count, static_cast<uint64_t>(fileSize) - offset));
    }
    const double ratio = MaxTiffRatio(compression);
    if (ratio < 0 || !TIFFIsCODECConfigured(compression)) return IPI_ERR_FILE_UNSUPPORTED;
    if (stored == 0) return IPI_ERR_FILE_READ;
    return (ratio == 0 ? rows > 8 * stored : needed > stored * ratio) ? IPI_ERR_FILE_READ : 0;
}

// What reading the file holds beside the picture, at most, all at once:
// the whole run-length data of a BMP file, or a row; for TIFF the largest
// compressed strip or tile as stored, which libtiff reads whole before
// decoding it (uncompressed ones it reads or copies straight into the
// buffer it is given), and our tile or row, or for colour pictures
// libtiff's decoded strip or tile (one for each sample plane stored apart)
// and the band of RGBA pixels it is turned into.
uint64_t ReadingBytes(Format format, FILE *f, TIFF *t, const Layout &l, int pixelType)
{
    const long long fileSize = FileSize(f);
    if (format == Format::Bmp)
        return static_cast<uint64_t>(l.rle ? std::max(fileSize - l.dataOffset, 0LL) : BmpRowBytes(l));
    if (format != Format::Tiff) return 0;
    const bool tiled = TIFFIsTiled(t);
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    uint64_t stored = 0;
    const uint32_t pieces = compression == COMPRESSION_NONE ? 0 : tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    for (uint32_t i = 0; i < pieces; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(t, i);
        if (fileSize > 0 && offset < static_cast<uint64_t>(fileSize))
            stored = std::max(stored, std::min<uint64_t>(TIFFGetStrileByteCount(t, i), fileSize - offset));
    }
    const uint64_t piece = tiled ? TIFFTileSize64(t) : TIFFStripSize64(t);
    if (pixelType != IPI_PIXEL_RGB32) return stored + (tiled ? piece : TIFFScanlineSize64(t));
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    uint32_t band = 0;
    if (tiled) TIFFGetField(t, TIFFTAG_TILELENGTH, &band);
    else TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &band);
    band = std::clamp<uint32_t>(band, 1, static_cast<uint32_t>(std::max(l.info.height, 1)));
    const uint64_t planes = planar == PLANARCONFIG_SEPARATE ? l.samplesPerPixel : 1;
    return stored + piece * planes + static_cast<uint64_t>(l.info.width) * band * sizeof(uint32_t);
}

// ----- writers ----------------------------------------------------------------

Status WriteBmp(const Image &img, const char *path, const int *table, int count)
{
    if (img.type != IPI_PIXEL_U8 && img.type != IPI_PIXEL_RGB32) return IPI_ERR_FILE_PIXEL_TYPE;
    if (img.width < 1 || img.height < 1) return IPI_ERR_SIZE;
    const bool indexed = img.type == IPI_PIXEL_U8;
    const int bits = indexed ? 8 : 24;
    const long long rowBytes = (static_cast<long long>(img.width) * bits + 31) / 32 * 4;
    const long long offBits = 14 + 40 + (indexed ? 1024 : 0);
    const long long total = offBits + rowBytes * img.height;
    if (total > 0xFFFFFFFFLL) return IPI_ERR_SIZE;
    uint8_t h[54] = {'B', 'M'};
    Put32(h + 2, static_cast<uint32_t>(total));
    Put32(h + 10, static_cast<uint32_t>(offBits));
    Put32(h + 14, 40);
    Put32(h + 18, static_cast<uint32_t>(img.width));
    Put32(h + 22, static_cast<uint32_t>(img.height));
    Put16(h + 26, 1);
    Put16(h + 28, static_cast<uint32_t>(bits));
    Put32(h + 34, static_cast<uint32_t>(rowBytes * img.height));
    Put32(h + 38, 2835);  // 72 dots per inch
    Put32(h + 42, 2835);
    Put32(h + 46, indexed ? 256 : 0);
    AtomicFile out(path);
    if (Status s = out.create(true)) return s;
    FILE *f = out.file();
    std::fwrite(h, 1, sizeof h, f);
    if (indexed) {
        uint8_t pal[1024] = {};
        const bool own = table && count >= 1;
        for (int i = 0; i < 256; ++i) {
            const int c = own ? (i < count ? table[i] : 0) : i * 0x010101;
            pal[4 * i] = uint8_t(c);
            pal[4 * i + 1] = uint8_t(c >> 8);
            pal[4 * i + 2] = uint8_t(c >> 16);
        }
        std::fwrite(pal, 1, sizeof pal, f);
    }
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
    for (int y = img.height - 1; y >= 0; --y) {
        const uint8_t *in = img.row(y);
        if (indexed) {
            std::memcpy(row.data(), in, static_cast<size_t>(img.width));
        } else {
            for (int x = 0; x < img.width; ++x) std::memcpy(row.data() + 3 * static_cast<size_t>(x), in + 4 * static_cast<size_t>(x), 3);
        }
        if (std::fwrite(row.data(), 1, row.size(), f) != row.size()) return IPI_ERR_FILE_WRITE;
    }
    return out.commit();
}

Status WriteAipd(const Image &img, const char *path)
{
    uint8_t h[kAipdHeader] = {'A', 'I', 'P', 'D'};
    Put32(h + 4, kAipdVersion);
    Put32(h + 8, static_cast<uint32_t>(img.type));
    Put32(h + 12, static_cast<uint32_t>(img.width));
    Put32(h + 16, static_cast<uint32_t>(img.height));
    Put32(h + 20, static_cast<uint32_t>(img.border));
    Put32(h + 24, static_cast<uint32_t>(img.offset.x));
    Put32(h + 28, static_cast<uint32_t>(img.offset.y));
    std::memcpy(h + 32, &img.calibration.xStep, 4);
    std::memcpy(h + 36, &img.calibration.yStep, 4);
    Put32(h + 40, static_cast<uint32_t>(img.calibration.unit));
    AtomicFile out(path);
    if (Status s = out.create(true)) return s;
    FILE *f = out.file();
    if (std::fwrite(h, 1, sizeof h, f) != sizeof h) return IPI_ERR_FILE_WRITE;
    const size_t rowBytes = static_cast<size_t>(img.width) * img.bpp();
    for (int y = 0; y < img.height; ++y)
        if (std::fwrite(img.row(y), 1, rowBytes, f) != rowBytes) return IPI_ERR_FILE_WRITE;
    return out.commit();
}

Status WriteTiff(const Image &img, const char *path, const int *table, int count)
{
    if (img.type == IPI_PIXEL_COMPLEX) return IPI_ERR_FILE_PIXEL_TYPE;
    if (img.width < 1 || img.height < 1) return IPI_ERR_SIZE;
    AtomicFile out(path);
    if (Status s = out.create(false)) return s;
    Tiff t(out.openTiff());
    if (!t) return IPI_ERR_FILE_OPEN;
    const bool rgb = img.type == IPI_PIXEL_RGB32;
    const bool palette = img.type == IPI_PIXEL_U8 && table && count >= 1;
    const int bits = rgb ? 8 : 8 * img.bpp();
    TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(img.width));
    TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(img.height));
    TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bits));
    TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(rgb ? 3 : 1));
    TIFFSetField(t.get(), TIFFTAG_SAMPLEFORMAT,
                 static_cast<uint16_t>(img.type == IPI_PIXEL_SGL   ? SAMPLEFORMAT_IEEEFP
                                       : img.type == IPI_PIXEL_I16 ? SAMPLEFORMAT_INT
                                                                   : SAMPLEFORMAT_UINT));
    TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC,
                 static_cast<uint16_t>(rgb ? PHOTOMETRIC_RGB : palette ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_MINISBLACK));
    TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, static_cast<uint16_t>(PLANARCONFIG_CONTIG));
    TIFFSetField(t.get(), TIFFTAG_COMPRESSION, static_cast<uint16_t>(COMPRESSION_NONE));
    TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t.get(), 0));
    if (palette) {
        std::vector<uint16_t> r(256, 0), g(256, 0), b(256, 0);
        for (int i = 0; i < 256 && i < count; ++i) {
            r[i] = static_cast<uint16_t>(((table[i] >> 16) & 0xFF) * 257);
            g[i] = static_cast<uint16_t>(((table[i] >> 8) & 0xFF) * 257);
            b[i] = static_cast<uint16_t>((table[i] & 0xFF) * 257);
        }
        TIFFSetField(t.get(), TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }
    std::vector<uint8_t> line(static_cast<size_t>(img.width) * (rgb ? 3 : img.bpp()));
    for (int y = 0; y < img.height; ++y) {
        const uint8_t *in = img.row(y);
        if (rgb) {
            for (int x = 0; x < img.width; ++x) {
                line[3 * static_cast<size_t>(x)] = in[4 * x + 2];
                line[3 * static_cast<size_t>(x) + 1] = in[4 * x + 1];
                line[3 * static_cast<size_t>(x) + 2] = in[4 * x];
            }
        } else {
            std::memcpy(line.data(), in, line.size());
        }
        if (TIFFWriteScanline(t.get(), line.data(), static_cast<uint32_t>(y), 0) < 0) return IPI_ERR_FILE_WRITE;
    }
    if (!TIFFFlush(t.get())) return IPI_ERR_FILE_WRITE;
    t.reset();
    return out.commit();
}

Status LayoutOf(const char *path, Format &format, File &file, Tiff &tiff, Layout &l)
{
    if (Status s = Identify(path, format, file)) return s;
    switch (format) {
    case Format::Bmp: return BmpLayout(file.get(), l);
    case Format::Aipd: return AipdLayout(file.get(), l);
    case Format::Tiff:
        // Without strip chopping: libtiff would otherwise lay out a strip
        // array for every few rows of a single-strip picture while opening
        // it, whatever the file holds.
        tiff = OpenTiff(path, "rc");
        if (!tiff) return IPI_ERR_FILE_FORMAT;
        return TiffLayout(tiff.get(), l);
    default: return IPI_ERR_FILE_FORMAT;
    }
}

}  // namespace

Status GetFileInfo(const char *path, IPIFileInfo *info)
{
    if (!info) return IPI_ERR_ARGUMENT;
    Format format = Format::None;
    File file;
    Tiff tiff;
    Layout l;
    if (Status s = LayoutOf(path, format, file, tiff, l)) return s;
    *info = l.info;
    return 0;
}

Status ReadFile(IPIImageRef ref, const char *path, int readPalette, int *colourTable, int *colourCount)
{
    Image *img;
    if (Status s = Lookup(ref, img)) return s;
    Format format = Format::None;
    File file;
    Tiff tiff;
    Layout l;
    if (Status s = LayoutOf(path, format, file, tiff, l)) return s;
    if (l.pixelType < 0) return IPI_ERR_FILE_UNSUPPORTED;
    if (l.pixelType != img->type) return IPI_ERR_FILE_PIXEL_TYPE;
    if (Status s = CheckDataSize(format, file.get(), l)) return s;
    if (format == Format::Tiff)
        if (Status s = CheckTiffData(tiff.get(), l, FileSize(file.get()))) return s;
    // Read into a new buffer, so that a failed read leaves the image as it
    // was; a picture the machine's memory cannot hold beside the buffers of
    // its reading is refused before any is allocated.
    if (Status s = CheckImageMemory(img->type, l.info.width, l.info.height, img->border,
                                    ReadingBytes(format, file.get(), tiff.get(), l, img->type)))
        return s;
    Image fresh;
    fresh.border = img->border;
    fresh.offset = img->offset;
    fresh.calibration = img->calibration;
    if (Status s = Reshape(fresh, img->type, l.info.width, l.info.height)) return s;
    int palette[256];
    int paletteCount = 0;
    Status s = 0;
    switch (format) {
    case Format::Bmp: s = ReadBmp(file.get(), l, fresh, palette, &paletteCount); break;
    case Format::Aipd: s = ReadAipd(file.get(), l, fresh); break;
    case Format::Tiff: s = ReadTiff(tiff.get(), l, fresh, palette, &paletteCount); break;
    default: s = IPI_ERR_FILE_FORMAT;
    }
    if (s) return s;
    *img = std::move(fresh);
    if (!readPalette) paletteCount = 0;
    if (colourTable)
        for (int i = 0; i < paletteCount; ++i) colourTable[i] = palette[i];
    if (colourCount) *colourCount = paletteCount;
    return 0;
}

Status WriteFile(IPIImageRef ref, const char *path, int fileType, const int *colourTable, int colourCount)
{
    Image *img;
    if (Status s = Lookup(ref, img)) return s;
    if (!path || !*path) return IPI_ERR_ARGUMENT;
    switch (fileType) {
    case IPI_FILE_AIPD: return WriteAipd(*img, path);
    case IPI_FILE_TIFF: return WriteTiff(*img, path, colourTable, colourCount);
    default: return WriteBmp(*img, path, colourTable, colourCount);
    }
}

}  // namespace vision
