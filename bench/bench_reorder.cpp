// Reordering the axes of a 256 x 256 x 256 unsigned 16-bit array, against a
// memcpy of the same bytes measured in the same run.
//
// Each benchmark reports bytes per second; the ratio line printed at the
// end gives reorder time / memcpy time (goal: within 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "ImageIO_internal.h"
#include "userint.h"

namespace {

constexpr int kSide = 256;
constexpr size_t kCount = size_t(kSide) * kSide * kSide;
constexpr size_t kBytes = kCount * sizeof(uint16_t);

// The source array, allocated as the library allocates the blocks it reads.
const uint16_t *Source()
{
    static const uint16_t *data = [] {
        auto *v = static_cast<uint16_t *>(imageio::AllocateBlock(kBytes));
        for (size_t i = 0; i < kCount; ++i) v[i] = uint16_t(i * 2654435761u);
        return v;
    }();
    return data;
}

std::map<std::string, double> &Seconds()
{
    static std::map<std::string, double> s;
    return s;
}

void Record(benchmark::State &state, const std::string &name, double seconds)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
    Seconds()[name] = seconds / double(state.iterations());
}

void BM_Memcpy(benchmark::State &state)
{
    const uint16_t *src = Source();
    void *dst = std::malloc(kBytes);
    std::memset(dst, 1, kBytes);
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::memcpy(dst, src, kBytes);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    std::free(dst);
    Record(state, "memcpy", total);
}

void Reorder(benchmark::State &state, const char *to, const char *name)
{
    TWN_UseImageIOProgressBar(0);
    const uint16_t *src = Source();
    const int dims[] = {kSide, kSide, kSide};
    double total = 0;
    for (auto _ : state) {
        void *top = nullptr, *block = nullptr;
        int newDims[3];
        auto start = std::chrono::steady_clock::now();
        if (TWN_reformatDaaData(src, int(kBytes), VAL_UNSIGNED_SHORT_INTEGER, 3, dims,
                                "x y z", to, &top, &block, newDims) != 0) {
            state.SkipWithError("reordering failed");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::free(block);
    }
    Record(state, name, total);
}

void BM_ReorderXYZtoZXY(benchmark::State &state)
{
    Reorder(state, "z x y", "x y z -> z x y");
}

void BM_ReorderSwapXZ(benchmark::State &state)
{
    Reorder(state, "z y x", "x y z -> z y x");
}

// A memcpy into a freshly allocated block, as the reorder allocates one per
// call (allocated the same way as the library's array blocks).
void BM_MemcpyFreshBlock(benchmark::State &state)
{
    const uint16_t *src = Source();
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        void *dst = imageio::AllocateBlock(kBytes);
        std::memcpy(dst, src, kBytes);
        benchmark::DoNotOptimize(dst);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::free(dst);
    }
    Record(state, "memcpy fresh", total);
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MemcpyFreshBlock)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReorderXYZtoZXY)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReorderSwapXZ)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto &s = Seconds();
    if (s.count("memcpy") && s.count("memcpy fresh")) {
        for (const char *name : {"x y z -> z x y", "x y z -> z y x"}) {
            if (s.count(name)) {
                std::printf("%s: %.2f x memcpy, %.2f x memcpy into a fresh block\n", name,
                            s.at(name) / s.at("memcpy"), s.at(name) / s.at("memcpy fresh"));
            }
        }
    }
    return 0;
}
