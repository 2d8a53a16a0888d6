// Image objects at memory speed: copies between images and arrays of a
// 4096 x 4096 image (8 and 16 bits), a cast of 8 bits to float and a
// 256-entry lookup, each timed against a memcpy of the same bytes in the same
// iteration (buffers allocated with malloc and touched before timing).
//
// Each benchmark reports the counter "ratio" (operation time / memcpy time)
// per repetition and its min, median and max over the repetitions. Goals:
// within 1.5 for the copies, within 3 for the cast and the lookup.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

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
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times op against a memcpy of `bytes` bytes, alternating within each
// iteration, and reports the ratio of the totals.
void Compare(benchmark::State &state, size_t bytes, const std::function<int()> &op)
{
    Buffer from(bytes), to(bytes);
    if (op() != 0) {  // touches the image buffers once
        state.SkipWithError("operation failed");
        return;
    }
    double copyTime = 0, opTime = 0;
    for (auto _ : state) {
        copyTime += Seconds([&] {
            std::memcpy(to.data, from.data, bytes);
            benchmark::ClobberMemory();
        });
        opTime += Seconds([&] {
            benchmark::DoNotOptimize(op());
            benchmark::ClobberMemory();
        });
    }
    state.counters["ratio"] = opTime / copyTime;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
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
    Compare(state, bytes, [&] { return IPI_ImageToArray(img, kWhole, arrayType, out.data, nullptr, nullptr); });
    IPI_Dispose(img);
}

void BM_ArrayToImage(benchmark::State &state)
{
    const int type = int(state.range(0));
    const int arrayType = type == IPI_PIXEL_U8 ? IPI_ARRAY_UNSIGNED_CHAR : IPI_ARRAY_SHORT;
    const size_t bytes = kPixels * (type == IPI_PIXEL_U8 ? 1 : 2);
    Buffer pattern(bytes);
    const IPIImageRef img = NewImage(type);
    Compare(state, bytes, [&] { return IPI_ArrayToImage(img, arrayType, pattern.data, kSide, kSide); });
    IPI_Dispose(img);
}

// The cast writes 4 bytes per pixel: compared with a memcpy of those bytes.
void BM_CastU8ToFloat(benchmark::State &state)
{
    Buffer pattern(kPixels);
    const IPIImageRef src = Filled(IPI_PIXEL_U8, pattern);
    const IPIImageRef dst = NewImage(IPI_PIXEL_SGL);
    Compare(state, kPixels * 4, [&] { return IPI_Cast(src, dst, IPI_PIXEL_SGL); });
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
    Compare(state, kPixels, [&] { return IPI_UserLookup(src, 0, dst, 1, table, 256); });
    IPI_Dispose(src);
    IPI_Dispose(dst);
}

double Min(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }
double Max(const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); }

void Settings(benchmark::internal::Benchmark *b)
{
    b->Unit(benchmark::kMillisecond)
        ->MinTime(0.5)
        ->Repetitions(5)
        ->ComputeStatistics("min", Min)
        ->ComputeStatistics("max", Max)
        ->UseRealTime();
}

}  // namespace

BENCHMARK(BM_ImageToArray)->Arg(IPI_PIXEL_U8)->Arg(IPI_PIXEL_I16)->Apply(Settings);
BENCHMARK(BM_ArrayToImage)->Arg(IPI_PIXEL_U8)->Arg(IPI_PIXEL_I16)->Apply(Settings);
BENCHMARK(BM_CastU8ToFloat)->Apply(Settings);
BENCHMARK(BM_UserLookup256)->Apply(Settings);

BENCHMARK_MAIN();
