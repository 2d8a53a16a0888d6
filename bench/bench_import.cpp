// Importing legacy files without the window: a 256 MiB uncompressed 8-bit
// AVI movie (1024 x 1024 pixels, 256 frames) and a 256 MiB 8-bit Bio-Rad PIC
// stack (2048 x 2048 pixels, 64 planes), each against reading the same file
// into memory in the same run.
//
// Both sides allocate a new block of the data's size inside the timing (the
// importer its data set, the baseline the buffer it reads the file into),
// and both read a file the page cache holds (it was just written, and is read
// once before timing). Each repetition times the baseline and the importer
// one after the other; the lines at the end give importer time / baseline
// time over the repetitions as min / median / max (goal: within 1.5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Kalmio_import.h"
#include "avi.h"
#include "testhooks.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMovieSide = 1024, kMovieFrames = 256;
constexpr int kPicSide = 2048, kPicPlanes = 64;

struct Folder {
    std::string path;
    Folder()
    {
        char pattern[] = "/tmp/kalmio-bench-import-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

Folder &TempFolder()
{
    static Folder f;
    return f;
}

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

std::vector<uint8_t> Frame(size_t bytes, int f)
{
    std::vector<uint8_t> b(bytes);
    for (size_t i = 0; i < bytes; ++i) b[i] = uint8_t(i * 7 + size_t(f) * 13);
    return b;
}

const std::string &MovieFile()
{
    static const std::string path = [] {
        const std::string p = TempFolder().path + "/movie.avi";
        int rowBytes = kMovieSide, height = kMovieSide, frames = 0, rate = 25, bits = 8;
        if (AVI_Init(AVI_MODE_WRITE, p.c_str(), &rowBytes, &height, &frames, &rate, &bits, nullptr) != 0)
            Fail("cannot create the movie");
        for (int f = 0; f < kMovieFrames; ++f) {
            if (AVI_WriteData(Frame(size_t(kMovieSide) * kMovieSide, f).data(), f, 0) != 0)
                Fail("cannot write the movie");
        }
        if (AVI_Close() != 1) Fail("cannot finish the movie");
        return p;
    }();
    return path;
}

const std::string &PicFile()
{
    static const std::string path = [] {
        const std::string p = TempFolder().path + "/stack.pic";
        std::vector<uint8_t> header(76, 0);
        const uint16_t fields[][2] = {{0, kPicSide}, {2, kPicSide}, {4, kPicPlanes}, {14, 1}, {54, 12345}};
        for (const auto &[at, value] : fields) {
            header[at] = uint8_t(value);
            header[at + 1u] = uint8_t(value >> 8);
        }
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char *>(header.data()), std::streamsize(header.size()));
        for (int k = 0; k < kPicPlanes; ++k) {
            const std::vector<uint8_t> plane = Frame(size_t(kPicSide) * kPicSide, k);
            out.write(reinterpret_cast<const char *>(plane.data()), std::streamsize(plane.size()));
        }
        if (!out) Fail("cannot write the stack");
        return p;
    }();
    return path;
}

// The baseline: the whole file read into a new block.
double ReadWhole(const std::string &path)
{
    const size_t bytes = size_t(fs::file_size(path));
    const auto start = Clock::now();
    auto *block = static_cast<uint8_t *>(std::malloc(bytes));
    FILE *f = std::fopen(path.c_str(), "rb");
    const bool ok = block && f && std::fread(block, 1, bytes, f) == bytes;
    if (f) std::fclose(f);
    benchmark::DoNotOptimize(block);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::free(block);
    if (!ok) Fail("cannot read the file");
    return seconds;
}

double Import(int (*read)(const char *, ImportedDataSet &), const std::string &path)
{
    const auto start = Clock::now();
    ImportedDataSet set;
    const int result = read(path.c_str(), set);
    benchmark::DoNotOptimize(set.data.data);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (result != 0) Fail("the import failed");
    return seconds;
}

std::map<std::string, std::vector<double>> &Ratios()
{
    static std::map<std::string, std::vector<double>> r;
    return r;
}

void Compare(benchmark::State &state, const std::string &name, const std::string &path,
             int (*read)(const char *, ImportedDataSet &))
{
    ReadWhole(path);   // into the page cache
    for (auto _ : state) {
        const double baseline = ReadWhole(path);
        const double imported = Import(read, path);
        state.SetIterationTime(imported);
        Ratios()[name].push_back(imported / baseline);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
}

void BM_ImportAvi(benchmark::State &state)
{
    Compare(state, "AVI 8-bit, 256 MiB", MovieFile(), ReadAVIDataSet);
}

void BM_ImportPic(benchmark::State &state)
{
    Compare(state, "PIC 8-bit, 256 MiB", PicFile(), ReadBioradPICDataSet);
}

}  // namespace

BENCHMARK(BM_ImportAvi)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(7);
BENCHMARK(BM_ImportPic)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(7);

int main(int argc, char **argv)
{
    // The importers' progress dialogs and messages go to the layer's record,
    // not to the screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    enginetest::Init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto &[name, ratios] : Ratios()) {
        std::sort(ratios.begin(), ratios.end());
        std::printf("import of %s / reading the file: min %.2f, median %.2f, max %.2f (%zu repetitions)\n",
                    name.c_str(), ratios.front(), ratios[ratios.size() / 2], ratios.back(), ratios.size());
    }
    enginetest::Reset();
    return 0;
}
