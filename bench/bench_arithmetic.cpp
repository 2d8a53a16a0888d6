// Image arithmetic (MdDataArithmetic) on two 256 MB unsigned 16-bit data
// sets, each operation against a memcpy of 256 MB measured in the same
// iteration. Both make their destination the same way: a fresh block of the
// same size from malloc, freed after the timing (the arithmetic allocates
// its result, so the memcpy takes a new block too); the sources are filled,
// so touched, before any timing. malloc is told to keep freed memory (no
// mmap of its own, no trimming), so that from the second iteration on both
// reuse pages already mapped and the ratio compares the passes over memory,
// not the system's page faults.
//
// Every iteration gives one ratio (operation time / memcpy time); the lines
// printed at the end give their minimum, median and maximum per operation.
// Goals: add, subtract and multiply within 2.0, divide within 4.0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <map>
#include <string>
#include <vector>

#include "MultiDimData.h"
#include "userint.h"

namespace {

constexpr int kWidth = 16384;
constexpr int kHeight = 8192;   // 16384 x 8192 x 2 bytes = 256 MB

// A data set made as the program makes one, filled with scrambled values
// (the second one holds some zeros, as divisors).
const MdData &Operand(int which)
{
    static MdData sets[2] = {};
    MdData &d = sets[which];
    if (!d.data) {
        const int dims[8] = {kWidth, kHeight, 1, 1, 1, 1, 1, 1};
        if (SetupNewMdData(VAL_UNSIGNED_SHORT_INTEGER, 2, dims, &d) != 0) {
            std::fprintf(stderr, "no memory for the data sets\n");
            std::exit(1);
        }
        auto *p = static_cast<uint16_t *>(d.data);
        const size_t count = static_cast<size_t>(d.nBytes) / 2;
        const uint32_t salt = which ? 40503u : 2654435761u;
        for (size_t i = 0; i < count; ++i) {
            p[i] = uint16_t((i * salt) >> (which ? 3 : 7));
        }
    }
    return d;
}

std::map<std::string, std::vector<double>> &Ratios()
{
    static std::map<std::string, std::vector<double>> r;
    return r;
}

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Operation(benchmark::State &state, int operation, const char *name)
{
    const MdData &a = Operand(0);
    const MdData &b = Operand(1);
    const size_t bytes = static_cast<size_t>(a.nBytes);
    for (auto _ : state) {
        auto start = Clock::now();
        void *copy = std::malloc(bytes);
        if (!copy) {
            state.SkipWithError("no memory for the copy");
            return;
        }
        std::memcpy(copy, a.data, bytes);
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        std::free(copy);
        const double baseline = Since(start);

        MdData result{};
        start = Clock::now();
        const int r = MdDataArithmetic(a, b, &result, operation, a.dataType, a.nBytes);
        benchmark::DoNotOptimize(result.data);
        benchmark::ClobberMemory();
        std::free(result.data);
        const double seconds = Since(start);
        if (r != 0) {
            state.SkipWithError("the operation failed");
            return;
        }
        state.SetIterationTime(seconds);
        Ratios()[name].push_back(seconds / baseline);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_Add(benchmark::State &state) { Operation(state, 0, "add"); }
void BM_Subtract(benchmark::State &state) { Operation(state, 1, "subtract"); }
void BM_Multiply(benchmark::State &state) { Operation(state, 2, "multiply"); }
void BM_Divide(benchmark::State &state) { Operation(state, 3, "divide"); }

}  // namespace

BENCHMARK(BM_Add)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(BM_Subtract)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(BM_Multiply)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK(BM_Divide)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

int main(int argc, char **argv)
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char *name : {"add", "subtract", "multiply", "divide"}) {
        auto it = Ratios().find(name);
        if (it == Ratios().end() || it->second.empty()) {
            continue;
        }
        // The first iteration maps the pages of the new blocks: left out.
        std::vector<double> r(it->second.begin() + (it->second.size() > 1), it->second.end());
        std::sort(r.begin(), r.end());
        std::printf("%-8s of two 256 MB unsigned 16-bit sets: x memcpy of 256 MB "
                    "min %.2f median %.2f max %.2f (%zu iterations)\n",
                    name, r.front(), r[r.size() / 2], r.back(), r.size());
    }
    return 0;
}
