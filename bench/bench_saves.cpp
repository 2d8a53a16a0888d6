// A series of small new files saved as the writers that write through a
// descriptor save them (replace.h: made without a name in the
// destination's folder, written, linked into place), against writing the same
// bytes under a temporary name beside the destination and renaming it, both
// in each iteration, in turns, on the disk that holds /tmp (or
// $KALMIO_BENCH_DIR): 500 files of 16 KiB, as a stack saved plane by plane.
// The ratio line gives the saves' time / the bare writes' time.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "replace.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 500;
constexpr size_t kFileBytes = 16 * 1024;

std::string BenchFolder()
{
    const char *base = std::getenv("KALMIO_BENCH_DIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kalmio-bench-saves-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "cannot make a folder in %s\n", pattern.c_str());
        std::exit(1);
    }
    return pattern;
}

// Writes the series into folder (made empty); false on any failure.
bool Saves(const std::string &folder, const std::vector<char> &bytes)
{
    for (int i = 0; i < kFiles; ++i) {
        replacing::Replacement file;
        if (!file.Begin(folder + "/plane-" + std::to_string(i) + ".raw") ||
            !replacing::WriteAll(file.Descriptor(), bytes.data(), bytes.size()) ||
            !file.Commit()) {
            return false;
        }
    }
    return true;
}

bool BareWrites(const std::string &folder, const std::vector<char> &bytes)
{
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = folder + "/plane-" + std::to_string(i) + ".raw";
        const std::string temporary = folder + "/.plane-" + std::to_string(i) + ".tmp";
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const bool written = fd >= 0 && replacing::WriteAll(fd, bytes.data(), bytes.size());
        if (fd >= 0 && close(fd) != 0) return false;
        if (!written || rename(temporary.c_str(), name.c_str()) != 0) return false;
    }
    return true;
}

void BM_NewFileSeries(benchmark::State &state)
{
    const std::string root = BenchFolder();
    std::vector<char> bytes(kFileBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31);
    double saves = 0, bare = 0;
    int turn = 0;
    for (auto _ : state) {
        // Each series into a new empty folder, made and removed untimed.
        const std::string a = root + "/a", b = root + "/b";
        fs::create_directory(a);
        fs::create_directory(b);
        const bool savesFirst = (turn++ % 2) == 0;
        for (int part = 0; part < 2; ++part) {
            const bool timingSaves = (part == 0) == savesFirst;
            const auto start = kbench::Clock::now();
            const bool ok = timingSaves ? Saves(a, bytes) : BareWrites(b, bytes);
            (timingSaves ? saves : bare) += kbench::Since(start);
            if (!ok) {
                state.SkipWithError("a write failed");
                break;
            }
        }
        fs::remove_all(a);
        fs::remove_all(b);
    }
    fs::remove_all(root);
    kbench::Record(state, "saves", saves);
    kbench::Record(state, "bare", bare);
}

}  // namespace

BENCHMARK(BM_NewFileSeries)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char **argv)
{
    return kbench::Main(argc, argv, [] {
        kbench::PrintRatio("500 new files of 16 KiB, saved", "saves", "bare",
                           "writing and renaming the same bytes", 4);
    });
}
