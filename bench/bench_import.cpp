// Importing legacy files without the window: a 256 MiB uncompressed 8-bit
// AVI movie (1024 x 1024 pixels, 256 frames) and a 256 MiB 8-bit Bio-Rad PIC
// stack (2048 x 2048 pixels, 64 planes), each against reading the same file
// into memory in the same run.
//
// Both sides allocate a new block of the data's size inside the timing (the
// importer its data set, the baseline the buffer it reads the file into),
// and both read a file the page cache holds (it was just written, and is read
// once before timing). Each repetition times the baseline and the importer
// one after the other, each going first in turn; the lines at the end give
// importer time / baseline time over the repetitions as min / median / max
// (goal: within 1.5).
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Kalmio_import.h"
#include "avi.h"
#include "testhooks.h"

namespace {

namespace fs = std::filesystem;
using kbench::Clock;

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
    const double seconds = kbench::Since(start);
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
    const double seconds = kbench::Since(start);
    if (result != 0) Fail("the import failed");
    return seconds;
}

// One pass of the baseline and one of the importer per iteration, recorded
// as `name` and `name` + " read".
void Compare(benchmark::State &state, const std::string &name, const std::string &path,
             int (*read)(const char *, ImportedDataSet &))
{
    ReadWhole(path);   // into the page cache
    double baseline = 0, imported = 0;
    static int runs = 0;
    for (auto _ : state) {
        // Which one goes first alternates, so that neither always meets the
        // memory the other has just given back.
        const bool baselineFirst = runs++ % 2 == 0;
        if (baselineFirst) baseline += ReadWhole(path);
        const double seconds = Import(read, path);
        if (!baselineFirst) baseline += ReadWhole(path);
        state.SetIterationTime(seconds);
        imported += seconds;
    }
    kbench::Record(state, name + " read", baseline);
    kbench::Record(state, name, imported);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
}

const char kAvi[] = "AVI 8-bit, 256 MiB";
const char kPic[] = "PIC 8-bit, 256 MiB";

void BM_ImportAvi(benchmark::State &state)
{
    Compare(state, kAvi, MovieFile(), ReadAVIDataSet);
}

void BM_ImportPic(benchmark::State &state)
{
    Compare(state, kPic, PicFile(), ReadBioradPICDataSet);
}

}  // namespace

BENCHMARK(BM_ImportAvi)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_ImportPic)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char **argv)
{
    // The importers' progress dialogs and messages go to the layer's record,
    // not to the screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    enginetest::Init();
    const int result = kbench::Main(argc, argv, [] {
        for (const char *name : {kAvi, kPic}) {
            kbench::PrintRatio(std::string("import of ") + name, name, std::string(name) + " read",
                               "reading the file", 1.5);
        }
    });
    enginetest::Reset();
    return result;
}
