// Whole-data-set passes of the image windows, each against a memcpy of the
// same bytes measured in the same run:
//   - the range scan (GetNewDataSetMinMax) over 512 MB of unsigned 16-bit
//     data;
//   - the sum over dimension 3 (GetIntensityImageDataFromDaa) of a
//     512 x 512 x 256 unsigned 16-bit data set (128 MB).
// The ratio lines printed at the end give pass time / memcpy time (goal:
// within 1.5).
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "MultiDimData.h"
#include "userint.h"

namespace {

// A data set made as the program makes one, filled with a scrambled ramp.
const MdData &DataSet(int x, int y, int z)
{
    // One data set per shape, made on first use and kept for the whole run, so every benchmark
    // asking for the same shape reads the same memory and only the first request pays for
    // allocating and filling it.
    static std::map<long long, MdData> sets;
    // Each side is packed into its own 16 bits of the key, so keys stay distinct while every side
    // is below 65536.
    const long long key = (static_cast<long long>(x) * 65536 + y) * 65536 + z;
    auto found = sets.find(key);
    if (found == sets.end()) {
        MdData d{};
        const int dims[8] = {x, y, z, 1, 1, 1, 1, 1};
        if (SetupNewMdData(VAL_UNSIGNED_SHORT_INTEGER, 3, dims, &d) != 0) {
            std::fprintf(stderr, "no memory for the data set\n");
            std::exit(1);
        }
        auto *p = static_cast<uint16_t *>(d.data);
        const size_t count = static_cast<size_t>(d.nBytes) / 2;
        for (size_t i = 0; i < count; ++i) p[i] = uint16_t((i * 2654435761u) >> 7);
        // The map holds a copy of the MdData struct, whose data block is never freed.
        found = sets.emplace(key, d).first;
    }
    return found->second;
}

// 16384 x 16384 x 2 bytes = 512 MB in one plane.
const MdData &Scanned() { return DataSet(16384, 16384, 1); }     // 512 MB
// 512 x 512 x 256 x 2 bytes = 128 MB.
const MdData &Summed() { return DataSet(512, 512, 256); }        // 128 MB

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Called after the loop, when iterations() has its final count, so the reported throughput covers
// every timed pass.
void Record(benchmark::State &state, const std::string &name, double seconds, int64_t bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    kbench::Record(state, name, seconds);
}

void Memcpy(benchmark::State &state, const MdData &d, const std::string &name)
{
    void *dst = std::malloc(static_cast<size_t>(d.nBytes));
    // Writing the destination once maps its pages before timing, so the first timed copy does not
    // pay for page faults.
    std::memset(dst, 1, static_cast<size_t>(d.nBytes));
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::memcpy(dst, d.data, static_cast<size_t>(d.nBytes));
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
        total += Since(start);
    }
    std::free(dst);
    Record(state, name, total, d.nBytes);
}

void BM_Memcpy512MB(benchmark::State &state) { Memcpy(state, Scanned(), "memcpy 512 MB"); }
void BM_Memcpy128MB(benchmark::State &state) { Memcpy(state, Summed(), "memcpy 128 MB"); }

void BM_MinMax512MB(benchmark::State &state)
{
    const MdData &d = Scanned();
    double total = 0;
    for (auto _ : state) {
        float min = 0, max = 0;
        const auto start = Clock::now();
        GetNewDataSetMinMax(d.data, d.dataType, d.nBytes, &min, &max);
        benchmark::DoNotOptimize(min);
        benchmark::DoNotOptimize(max);
        total += Since(start);
    }
    Record(state, "min/max", total, d.nBytes);
}

void BM_SumOverDimension3(benchmark::State &state)
{
    // Only the data and intensityDim are set; the rest of the ImageSpace is zero.
    ImageSpace is{};
    is.data = Summed();
    // Index 2 is the third entry of the dims, the 256 planes summed.
    is.intensityDim = 2;
    double total = 0;
    for (auto _ : state) {
        int indexes[8] = {};
        const auto start = Clock::now();
        float *sum = GetIntensityImageDataFromDaa(&is, indexes);
        benchmark::DoNotOptimize(sum);
        total += Since(start);
        if (!sum) {
            state.SkipWithError("no sum");
            return;
        }
        // The sum's block is freed outside the timed span, so its cost is not counted.
        std::free(sum);
    }
    Record(state, "sum", total, is.data.nBytes);
}

}  // namespace

BENCHMARK(BM_Memcpy512MB)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MinMax512MB)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Memcpy128MB)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SumOverDimension3)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char **argv)
{
    return kbench::Main(argc, argv, [] {
        // The second and third arguments must match names given to Record: here "min/max" and
        // "memcpy 512 MB".
        kbench::PrintRatio("min/max over 512 MB of unsigned 16-bit", "min/max", "memcpy 512 MB", "memcpy", 0);
        kbench::PrintRatio("sum over dimension 3 of 512 x 512 x 256 unsigned 16-bit", "sum", "memcpy 128 MB",
                           "memcpy", 0);
    });
}
