// Image arithmetic (MdDataArithmetic) on two 256 MB unsigned 16-bit data
// sets, each operation against a memcpy of 256 MB measured in the same
// iteration. Both make their destination the same way: a fresh block of the
// same size from malloc, freed after the timing (the arithmetic allocates
// its result, so the memcpy takes a new block too); the sources are filled,
// so touched, before any timing. malloc is told to keep freed memory (no
// mmap of its own, no trimming) and each runs once untimed, so that both
// reuse pages already mapped and the ratio compares the passes over memory,
// not the system's page faults.
//
// The lines printed at the end give, per operation, the smallest, median and
// largest ratio of its time to the memcpy time over the repetitions.
// Goals: add, subtract and multiply within 2.0, divide within 4.0.
#include "bench_ratio.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>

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

double TimeMemcpy(const void *src, size_t bytes)
{
    const auto start = kbench::Clock::now();
    void *copy = std::malloc(bytes);
    std::memcpy(copy, src, bytes);
    benchmark::DoNotOptimize(copy);
    benchmark::ClobberMemory();
    std::free(copy);
    return kbench::Since(start);
}

// -1 when the operation failed.
double TimeOperation(const MdData &a, const MdData &b, int operation)
{
    MdData result{};
    const auto start = kbench::Clock::now();
    const int r = MdDataArithmetic(a, b, &result, operation, a.dataType, a.nBytes);
    benchmark::DoNotOptimize(result.data);
    benchmark::ClobberMemory();
    std::free(result.data);
    const double seconds = kbench::Since(start);
    return r == 0 ? seconds : -1.0;
}

void Operation(benchmark::State &state, int operation, const std::string &name)
{
    const MdData &a = Operand(0);
    const MdData &b = Operand(1);
    const size_t bytes = static_cast<size_t>(a.nBytes);
    // Once untimed, so that the blocks both take are mapped already.
    TimeMemcpy(a.data, bytes);
    if (TimeOperation(a, b, operation) < 0) {
        state.SkipWithError("the operation failed");
        return;
    }
    double work = 0;
    double baseline = 0;
    for (auto _ : state) {
        baseline += TimeMemcpy(a.data, bytes);
        const double seconds = TimeOperation(a, b, operation);
        work += seconds;
        state.SetIterationTime(seconds);
    }
    kbench::Record(state, name, work);
    kbench::Record(state, "memcpy beside " + name, baseline);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

const char *const kNames[] = {"add", "subtract", "multiply", "divide"};

void BM_Add(benchmark::State &state) { Operation(state, 0, kNames[0]); }
void BM_Subtract(benchmark::State &state) { Operation(state, 1, kNames[1]); }
void BM_Multiply(benchmark::State &state) { Operation(state, 2, kNames[2]); }
void BM_Divide(benchmark::State &state) { Operation(state, 3, kNames[3]); }

}  // namespace

BENCHMARK(BM_Add)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Subtract)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Multiply)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Divide)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

int main(int argc, char **argv)
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    return kbench::Main(argc, argv, [] {
        const double goals[] = {2.0, 2.0, 2.0, 4.0};
        for (int k = 0; k < 4; ++k) {
            const std::string name = kNames[k];
            kbench::PrintRatio(name + " of two 256 MB unsigned 16-bit sets", name,
                               "memcpy beside " + name, "memcpy of 256 MB", goals[k]);
        }
    });
}
