// Reading a 256 MB unsigned 16-bit ICS file into an array, uncompressed,
// gzip level 1 and compress -b 16 (a version 1 file's .ids.Z, which the
// library decodes itself), against a bare libics read of the same file into
// a malloc'd buffer measured in the same run; and the uncompressed file opened as File >
// Open ICS File reads it, with its progress dialog shown (offscreen), against
// a bare read into a block allocated alike in the same iteration.
//
// The ratio lines printed at the end give read time / bare read time (goals:
// within 1.1 for the array read, 1.15 with the progress shown). The files are
// written once into a temporary folder.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include <libics.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "ImageIO_internal.h"
#include "MultiDimData.h"
#include "userint.h"

#include <time.h>

namespace {

constexpr int kSide = 512;  // 512 x 512 x 512 x 2 bytes = 256 MB
constexpr size_t kCount = size_t(kSide) * kSide * kSide;

struct Files {
    std::string folder;
    std::string plain;
    std::string gzip;
    std::string compress;
    Files()
    {
        char pattern[] = "/tmp/kalmio-bench-XXXXXX";
        folder = mkdtemp(pattern);
        plain = folder + "/plain.ics";
        gzip = folder + "/gzip.ics";
        std::vector<uint16_t> data(kCount);
        uint32_t state = 1;
        for (size_t i = 0; i < kCount; ++i) {  // smooth data with noise, like an image
            state = state * 1664525u + 1013904223u;
            data[i] = uint16_t(1000 + (i % kSide) + (state >> 28));
        }
        const int dims[] = {kSide, kSide, kSide};
        TWN_UseImageIOProgressBar(0);
        if (TWN_writeDaaToICSFile(plain.c_str(), data.data(), int(kCount * 2),
                                  VAL_UNSIGNED_SHORT_INTEGER, 3, dims, 0) != 0 ||
            TWN_writeDaaToICSFile(gzip.c_str(), data.data(), int(kCount * 2),
                                  VAL_UNSIGNED_SHORT_INTEGER, 3, dims, 1) != 0) {
            std::fprintf(stderr, "cannot write the test files\n");
            std::exit(1);
        }
        // Version 1: the data in compress.ids, then compressed to .ids.Z.
        compress = folder + "/compress.ics";
        ICS *ics = nullptr;
        const size_t sizes[] = {kSide, kSide, kSide};
        const std::string ids = folder + "/compress.ids";
        if (IcsOpen(&ics, compress.c_str(), "w1") != IcsErr_Ok ||
            IcsSetLayout(ics, Ics_uint16, 3, sizes) != IcsErr_Ok ||
            IcsSetData(ics, data.data(), kCount * 2) != IcsErr_Ok || IcsClose(ics) != IcsErr_Ok ||
            std::system(("compress -f -b 16 " + ids).c_str()) != 0) {
            std::fprintf(stderr, "cannot write the compress file\n");
            std::exit(1);
        }
    }
    ~Files()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Files &TestFiles()
{
    static Files files;
    return files;
}

template <typename Read>
void Measure(benchmark::State &state, const std::string &name, Read read)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!read()) {
            state.SkipWithError("read failed");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCount * 2));
    kbench::Record(state, name, total);
}

// A bare libics read; with hugePages, into a buffer allocated as the
// library allocates array blocks (to tell the allocation from the rest).
bool BareRead(const std::string &path, bool hugePages = false)
{
    ICS *ics = nullptr;
    if (IcsOpen(&ics, path.c_str(), "r") != IcsErr_Ok) {
        return false;
    }
    const size_t bytes = IcsGetDataSize(ics);
    void *buffer = hugePages ? imageio::AllocateBlock(bytes) : std::malloc(bytes);
    const bool ok = buffer && IcsGetData(ics, buffer, bytes) == IcsErr_Ok;
    benchmark::DoNotOptimize(buffer);
    std::free(buffer);
    return IcsClose(ics) == IcsErr_Ok && ok;
}

bool ArrayRead(const std::string &path)
{
    void *top = nullptr, *block = nullptr;
    int nDims = 0, dims[8], nBytes = 0;
    const int result = TWN_readDaaFromICSFile(path.c_str(), &top, &block, &nDims, dims,
                                              VAL_UNSIGNED_SHORT_INTEGER, &nBytes);
    benchmark::DoNotOptimize(block);
    std::free(block);
    return result == 0;
}

void BM_BareReadUncompressed(benchmark::State &state)
{
    Measure(state, "bare plain", [] { return BareRead(TestFiles().plain); });
}
void BM_BareReadUncompressedSameAllocation(benchmark::State &state)
{
    Measure(state, "bare plain, same allocation", [] { return BareRead(TestFiles().plain, true); });
}
void BM_ArrayReadUncompressed(benchmark::State &state)
{
    Measure(state, "array plain", [] { return ArrayRead(TestFiles().plain); });
}
void BM_BareReadGzip1(benchmark::State &state)
{
    Measure(state, "bare gzip", [] { return BareRead(TestFiles().gzip); });
}
void BM_BareReadGzip1SameAllocation(benchmark::State &state)
{
    Measure(state, "bare gzip, same allocation", [] { return BareRead(TestFiles().gzip, true); });
}
void BM_ArrayReadGzip1(benchmark::State &state)
{
    Measure(state, "array gzip", [] { return ArrayRead(TestFiles().gzip); });
}

void BM_BareReadCompress(benchmark::State &state)
{
    Measure(state, "bare compress", [] { return BareRead(TestFiles().compress); });
}
void BM_BareReadCompressSameAllocation(benchmark::State &state)
{
    Measure(state, "bare compress, same allocation",
            [] { return BareRead(TestFiles().compress, true); });
}
void BM_ArrayReadCompress(benchmark::State &state)
{
    Measure(state, "array compress", [] { return ArrayRead(TestFiles().compress); });
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Spent {
    double wall = 0, cpu = 0;
};

template <typename Read>
Spent Timed(Read read)
{
    const double cpu = CpuSeconds();
    const auto start = kbench::Clock::now();
    if (!read()) {
        std::fprintf(stderr, "a read failed\n");
        std::exit(1);
    }
    return {kbench::Since(start), CpuSeconds() - cpu};
}

// The file read as File > Open ICS File reads it: the wait cursor on, the
// program's loader, its progress dialog shown.
bool OpenAsTheMenuDoes(const std::string &path)
{
    TWN_UseImageIOProgressBar(1);
    SetWaitCursor(1);
    int code = 0;
    MdData *loaded = TWNLoadMultiDimDataFromICSFile(path.c_str(), &code);
    SetWaitCursor(0);
    TWN_UseImageIOProgressBar(0);
    if (!loaded) {
        return false;
    }
    benchmark::DoNotOptimize(loaded->data);
    std::free(loaded->data);
    return code == 0;
}

// One bare read into a block allocated alike and one opening per iteration,
// in turns, so that both share whatever else the machine does; wall and CPU
// times recorded.
void BM_OpenWithProgressShown(benchmark::State &state)
{
    const std::string &path = TestFiles().plain;
    BareRead(path, true);  // into the page cache
    Spent bare, open;
    static int runs = 0;
    for (auto _ : state) {
        const bool bareFirst = runs++ % 2 == 0;
        const auto add = [](Spent &to, Spent s) {
            to.wall += s.wall;
            to.cpu += s.cpu;
        };
        if (bareFirst) add(bare, Timed([&] { return BareRead(path, true); }));
        const Spent s = Timed([&] { return OpenAsTheMenuDoes(path); });
        if (!bareFirst) add(bare, Timed([&] { return BareRead(path, true); }));
        add(open, s);
        state.SetIterationTime(s.wall);
    }
    kbench::Record(state, "bare plain, alike", bare.wall);
    kbench::Record(state, "bare plain, alike, cpu", bare.cpu);
    kbench::Record(state, "open plain", open.wall);
    kbench::Record(state, "open plain, cpu", open.cpu);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kCount * 2));
}

}  // namespace

BENCHMARK(BM_BareReadUncompressed)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareReadUncompressedSameAllocation)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ArrayReadUncompressed)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareReadGzip1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_BareReadGzip1SameAllocation)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ArrayReadGzip1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_BareReadCompress)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_BareReadCompressSameAllocation)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ArrayReadCompress)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_OpenWithProgressShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

int main(int argc, char **argv)
{
    // The progress dialog is a real one, drawn offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (InitCVIRTE(nullptr, argv, nullptr) == 0) {
        std::fprintf(stderr, "cannot start the user interface\n");
        return 1;
    }
    TestFiles();  // written before anything is timed
    return kbench::Main(argc, argv, [] {
        for (const char *kind : {"plain", "gzip", "compress"}) {
            const std::string array = std::string("array ") + kind;
            kbench::PrintRatio(std::string(kind) + ": array read", array, std::string("bare ") + kind,
                               "bare libics read", 0);
            kbench::PrintRatio(std::string(kind) + ": array read", array,
                               std::string("bare ") + kind + ", same allocation",
                               "bare libics read into a block allocated alike", 1.1);
        }
        kbench::PrintRatio("plain: File > Open ICS File, progress shown", "open plain",
                           "bare plain, alike", "bare libics read into a block allocated alike",
                           1.15);
        kbench::PrintRatio("plain: File > Open ICS File, progress shown, CPU time",
                           "open plain, cpu", "bare plain, alike, cpu",
                           "bare libics read into a block allocated alike", 0);
    });
}
