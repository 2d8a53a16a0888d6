// Image objects at memory speed: copies between images and arrays of a
// 4096 x 4096 image (8 and 16 bits), a cast of 8 bits to float and a
// 256-entry lookup, each timed against a memcpy of the same bytes in the same
// iteration (buffers allocated with malloc and touched before timing).
//
// Reading 4096 x 4096 grey TIFF files (8 and 16 bits; LZW and deflate
// strips, uncompressed tiles), each timed against libtiff decoding the same
// strips or tiles into a block allocated alike (calloc, freed after each
// read), in the same iteration.
//
// Statistics of 4096 x 4096 U8, I16 and SGL images (IPI_Quantify, and
// IPI_Histogram over a given range into 256 classes), each timed against one
// plain pass over the same pixels that sums values and squares in double
// (for the histogram also counting each value into the same classes).
//
// The ratio lines give operation time / baseline time per repetition (min,
// median, max). Goals: within 1.5 for the copies, within 3 for the cast and
// the lookup, within 1.15 for compressed strips, 1.5 for tiles, 1.5 for the
// statistics.
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "ipi.h"

namespace {

constexpr int kSide = 4096;
constexpr size_t kPixels = size_t(kSide) * kSide;
const IPIRect kWhole{0, 0, IPI_FULL, IPI_FULL};

// A malloc'd block, every page written before use.
struct Buffer {
    explicit Buffer(size_t n) : bytes(n), data(static_cast<uint8_t *>(std::malloc(n)))
    {
        for (size_t i = 0; i < n; ++i) data[i] = uint8_t(i * 2654435761u >> 24);
    }
    ~Buffer() { std::free(data); }
    size_t bytes;
    uint8_t *data;
};

IPIImageRef NewImage(int type)
{
    IPIImageRef ref = 0;
    IPI_Create(&ref, type, 0);
    return ref;
}

double Seconds(const std::function<void()> &f)
{
    const auto start = kbench::Clock::now();
    f();
    return kbench::Since(start);
}

// Times op against baseline, alternating within each iteration; records
// them under name and name + suffix.
void CompareWith(benchmark::State &state, const std::string &name, const std::string &suffix, size_t bytes,
                 const std::function<int()> &op, const std::function<void()> &baseline)
{
    if (op() != 0) {  // touches the image buffers once
        state.SkipWithError("operation failed");
        return;
    }
    baseline();
    double baseTime = 0, opTime = 0;
    for (auto _ : state) {
        baseTime += Seconds([&] {
            baseline();
            benchmark::ClobberMemory();
        });
        opTime += Seconds([&] {
            benchmark::DoNotOptimize(op());
            benchmark::ClobberMemory();
        });
    }
    kbench::Record(state, name, opTime);
    kbench::Record(state, name + suffix, baseTime);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Times op against a memcpy of `bytes` bytes.
void Compare(benchmark::State &state, const std::string &name, size_t bytes, const std::function<int()> &op)
{
    Buffer from(bytes), to(bytes);
    CompareWith(state, name, " memcpy", bytes, op, [&] { std::memcpy(to.data, from.data, bytes); });
}

std::string Name(const char *call, int type)
{
    return std::string(call) + (type == IPI_PIXEL_U8 ? " 8-bit" : " 16-bit");
}

// An image of the type filled from a pattern.
IPIImageRef Filled(int type, const Buffer &pattern)
{
    const IPIImageRef img = NewImage(type);
    IPI_ArrayToImage(img, type == IPI_PIXEL_U8 ? IPI_ARRAY_UNSIGNED_CHAR : IPI_ARRAY_SHORT, pattern.data, kSide,
                     kSide);
    return img;
}

void BM_ImageToArray(benchmark::State &state)
{
    const int type = int(state.range(0));
    const int arrayType = type == IPI_PIXEL_U8 ? IPI_ARRAY_UNSIGNED_CHAR : IPI_ARRAY_SHORT;
    const size_t bytes = kPixels * (type == IPI_PIXEL_U8 ? 1 : 2);
    Buffer pattern(bytes), out(bytes);
    const IPIImageRef img = Filled(type, pattern);
    Compare(state, Name("ImageToArray", type), bytes, [&] { return IPI_ImageToArray(img, kWhole, arrayType, out.data, nullptr, nullptr); });
    IPI_Dispose(img);
}

void BM_ArrayToImage(benchmark::State &state)
{
    const int type = int(state.range(0));
    const int arrayType = type == IPI_PIXEL_U8 ? IPI_ARRAY_UNSIGNED_CHAR : IPI_ARRAY_SHORT;
    const size_t bytes = kPixels * (type == IPI_PIXEL_U8 ? 1 : 2);
    Buffer pattern(bytes);
    const IPIImageRef img = NewImage(type);
    Compare(state, Name("ArrayToImage", type), bytes, [&] { return IPI_ArrayToImage(img, arrayType, pattern.data, kSide, kSide); });
    IPI_Dispose(img);
}

// The cast writes 4 bytes per pixel: compared with a memcpy of those bytes.
void BM_CastU8ToFloat(benchmark::State &state)
{
    Buffer pattern(kPixels);
    const IPIImageRef src = Filled(IPI_PIXEL_U8, pattern);
    const IPIImageRef dst = NewImage(IPI_PIXEL_SGL);
    Compare(state, "Cast U8 to float", kPixels * 4, [&] { return IPI_Cast(src, dst, IPI_PIXEL_SGL); });
    IPI_Dispose(src);
    IPI_Dispose(dst);
}

void BM_UserLookup256(benchmark::State &state)
{
    Buffer pattern(kPixels);
    const IPIImageRef src = Filled(IPI_PIXEL_U8, pattern);
    const IPIImageRef dst = NewImage(IPI_PIXEL_U8);
    int table[256];
    for (int i = 0; i < 256; ++i) table[i] = 255 - i;
    Compare(state, "UserLookup 256", kPixels, [&] { return IPI_UserLookup(src, 0, dst, 1, table, 256); });
    IPI_Dispose(src);
    IPI_Dispose(dst);
}

// ----- TIFF reading --------------------------------------------------------------

// Microscope-like grey values: a smooth background with a little noise.
uint32_t Grey(int x, int y, int bits)
{
    const uint32_t noise = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) >> 27;  // 0 .. 31
    const uint32_t smooth = uint32_t(x / 32 + y / 32);
    return bits == 8 ? (smooth + noise / 8) & 0xFF : (smooth * 97 + noise) & 0x7FFF;
}

enum TiffKind { kLzwStrips, kDeflateStrips, kPlainTiles };

// A 4096 x 4096 grey TIFF file in the temporary folder (removed when done).
class TiffFile {
public:
    TiffFile(int bits, TiffKind kind)
    {
        path_ = "/tmp/kalmio-bench-vision-" + std::to_string(getpid()) + ".tif";
        TIFFSetWarningHandler(nullptr);
        TIFF *t = TIFFOpen(path_.c_str(), "w");
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(kSide));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(kSide));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, uint16_t(bits == 16 ? SAMPLEFORMAT_INT : SAMPLEFORMAT_UINT));
        TIFFSetField(t, TIFFTAG_COMPRESSION,
                     uint16_t(kind == kLzwStrips ? COMPRESSION_LZW : kind == kDeflateStrips ? COMPRESSION_ADOBE_DEFLATE
                                                                                          : COMPRESSION_NONE));
        const size_t bpp = size_t(bits / 8), line = kSide * bpp;
        std::vector<uint8_t> picture(kPixels * bpp);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const uint32_t v = Grey(x, y, bits);
                std::memcpy(&picture[y * line + x * bpp], &v, bpp);
            }
        if (kind == kPlainTiles) {
            const int tile = 256;
            TIFFSetField(t, TIFFTAG_TILEWIDTH, uint32_t(tile));
            TIFFSetField(t, TIFFTAG_TILELENGTH, uint32_t(tile));
            std::vector<uint8_t> block(size_t(tile) * tile * bpp);
            for (int ty = 0; ty < kSide; ty += tile)
                for (int tx = 0; tx < kSide; tx += tile) {
                    for (int y = 0; y < tile; ++y)
                        std::memcpy(&block[size_t(y) * tile * bpp], &picture[(ty + y) * line + tx * bpp], tile * bpp);
                    TIFFWriteTile(t, block.data(), uint32_t(tx), uint32_t(ty), 0, 0);
                }
        } else {
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
            for (int y = 0; y < kSide; ++y) TIFFWriteScanline(t, &picture[y * line], uint32_t(y), 0);
        }
        TIFFClose(t);
    }
    ~TiffFile() { unlink(path_.c_str()); }
    const char *path() const { return path_.c_str(); }

private:
    std::string path_;
};

// libtiff alone: every strip or tile decoded in order into a block of the
// picture's size, allocated and freed like the image's.
int BareDecode(const char *path)
{
    TIFF *t = TIFFOpen(path, "rc");
    if (!t) return -1;
    const bool tiled = TIFFIsTiled(t);
    const tmsize_t piece = tiled ? TIFFTileSize(t) : TIFFStripSize(t);
    const uint32_t pieces = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    uint32_t width = 0, height = 0;
    uint16_t bits = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
    const size_t bytes = size_t(width) * height * bits / 8;
    uint8_t *block = static_cast<uint8_t *>(std::calloc(bytes, 1));
    int status = 0;
    size_t at = 0;
    for (uint32_t i = 0; i < pieces && status == 0; ++i) {
        const tmsize_t n = std::min<tmsize_t>(piece, tmsize_t(bytes - at));
        const tmsize_t got = tiled ? TIFFReadEncodedTile(t, i, block + at, n) : TIFFReadEncodedStrip(t, i, block + at, n);
        if (got < 0) status = -1;
        at += size_t(got);
    }
    std::free(block);
    TIFFClose(t);
    return status;
}

const char *KindName(TiffKind kind)
{
    return kind == kLzwStrips ? "LZW strips" : kind == kDeflateStrips ? "deflate strips" : "uncompressed tiles";
}

std::string TiffName(int bits, TiffKind kind)
{
    return "TIFF read " + std::to_string(bits) + "-bit " + KindName(kind);
}

void BM_TiffRead(benchmark::State &state)
{
    const int bits = int(state.range(0));
    const TiffKind kind = TiffKind(state.range(1));
    const TiffFile file(bits, kind);
    const IPIImageRef img = NewImage(bits == 8 ? IPI_PIXEL_U8 : IPI_PIXEL_I16);
    CompareWith(state, TiffName(bits, kind), " libtiff", kPixels * size_t(bits / 8),
                [&] { return IPI_ReadFile(img, file.path(), 0, nullptr, nullptr); },
                [&] { benchmark::DoNotOptimize(BareDecode(file.path())); });
    IPI_Dispose(img);
}

// ----- statistics --------------------------------------------------------------------

const char *TypeName(int type)
{
    return type == IPI_PIXEL_U8 ? "U8" : type == IPI_PIXEL_I16 ? "I16" : "SGL";
}

// An image of the type with grey values over its range (floats around a
// large offset).
IPIImageRef Statistical(int type)
{
    std::vector<float> values(kPixels);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const float g = float(Grey(x, y, 16));
            values[size_t(y) * kSide + x] = type == IPI_PIXEL_U8 ? float(Grey(x, y, 8))
                                            : type == IPI_PIXEL_I16 ? g - 16384
                                                                    : 1000.0f + g / 64;
        }
    const IPIImageRef img = NewImage(type);
    IPI_ArrayToImage(img, IPI_ARRAY_FLOAT, values.data(), kSide, kSide);
    return img;
}

// One plain pass over the image's pixels: the sum of values and of squares
// in double, and with classes given each value counted into them.
template <class P>
double PlainPass(const IPIImageInfo &info, int *classes, int count, double lo, double hi)
{
    double sum = 0, squares = 0;
    const double perClass = count / (hi - lo);
    for (int y = 0; y < info.height; ++y) {
        const P *row = reinterpret_cast<const P *>(static_cast<const uint8_t *>(info.firstPixel) +
                                                   size_t(y) * info.pixelsPerLine * sizeof(P));
        for (int x = 0; x < info.width; ++x) {
            const double v = row[x];
            sum += v;
            squares += v * v;
            if (classes) {
                const int k = int((v - lo) * perClass);
                ++classes[k < count ? k : count - 1];
            }
        }
    }
    return sum + squares;
}

double PlainPassOf(int type, IPIImageRef img, int *classes, int count, double lo, double hi)
{
    IPIImageInfo info{};
    IPI_GetImageInfo(img, &info);
    switch (type) {
    case IPI_PIXEL_U8: return PlainPass<uint8_t>(info, classes, count, lo, hi);
    case IPI_PIXEL_I16: return PlainPass<int16_t>(info, classes, count, lo, hi);
    default: return PlainPass<float>(info, classes, count, lo, hi);
    }
}

void BM_Quantify(benchmark::State &state)
{
    const int type = int(state.range(0));
    const IPIImageRef img = Statistical(type);
    IPIQuantifyReport report{};
    CompareWith(state, std::string("Quantify ") + TypeName(type), " plain pass", kPixels, [&] { return IPI_Quantify(img, 0, &report); },
                [&] { benchmark::DoNotOptimize(PlainPassOf(type, img, nullptr, 0, 0, 1)); });
    IPI_Dispose(img);
}

void BM_HistogramOverRange(benchmark::State &state)
{
    const int type = int(state.range(0));
    const IPIImageRef img = Statistical(type);
    IPIHistoReport report{};
    IPI_Histogram(img, 0, 256, 0, 0, nullptr, &report);
    const float lo = report.min, hi = report.max;
    std::vector<int> classes(256), plain(256);
    CompareWith(state, std::string("Histogram ") + TypeName(type), " plain pass", kPixels,
                [&] { return IPI_Histogram(img, 0, 256, lo, hi, classes.data(), &report); },
                [&] {
                    std::fill(plain.begin(), plain.end(), 0);
                    benchmark::DoNotOptimize(PlainPassOf(type, img, plain.data(), 256, lo, hi));
                });
    IPI_Dispose(img);
}

void Settings(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)->MinTime(0.5)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_ImageToArray)->Arg(IPI_PIXEL_U8)->Arg(IPI_PIXEL_I16)->Apply(Settings);
BENCHMARK(BM_ArrayToImage)->Arg(IPI_PIXEL_U8)->Arg(IPI_PIXEL_I16)->Apply(Settings);
BENCHMARK(BM_CastU8ToFloat)->Apply(Settings);
BENCHMARK(BM_UserLookup256)->Apply(Settings);
BENCHMARK(BM_TiffRead)
    ->Args({8, kLzwStrips})
    ->Args({16, kLzwStrips})
    ->Args({8, kDeflateStrips})
    ->Args({16, kDeflateStrips})
    ->Args({8, kPlainTiles})
    ->Args({16, kPlainTiles})
    ->Apply(Settings);
BENCHMARK(BM_Quantify)->Arg(IPI_PIXEL_U8)->Arg(IPI_PIXEL_I16)->Arg(IPI_PIXEL_SGL)->Apply(Settings);
BENCHMARK(BM_HistogramOverRange)->Arg(IPI_PIXEL_U8)->Arg(IPI_PIXEL_I16)->Arg(IPI_PIXEL_SGL)->Apply(Settings);

int main(int argc, char **argv)
{
    return kbench::Main(argc, argv, [] {
        for (const char *copy : {"ImageToArray 8-bit", "ImageToArray 16-bit", "ArrayToImage 8-bit",
                                 "ArrayToImage 16-bit"})
            kbench::PrintRatio(copy, copy, std::string(copy) + " memcpy", "memcpy", 1.5);
        for (const char *op : {"Cast U8 to float", "UserLookup 256"})
            kbench::PrintRatio(op, op, std::string(op) + " memcpy", "memcpy of the written bytes", 3.0);
        for (TiffKind kind : {kLzwStrips, kDeflateStrips, kPlainTiles})
            for (int bits : {8, 16}) {
                const std::string name = TiffName(bits, kind);
                kbench::PrintRatio(name, name, name + " libtiff", "bare libtiff decode", kind == kPlainTiles ? 1.5 : 1.15);
            }
        for (const char *call : {"Quantify", "Histogram"})
            for (int type : {IPI_PIXEL_U8, IPI_PIXEL_I16, IPI_PIXEL_SGL}) {
                const std::string name = std::string(call) + " " + TypeName(type);
                kbench::PrintRatio(name, name, name + " plain pass", "plain pass", 1.5);
            }
    });
}
