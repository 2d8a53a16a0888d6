// Saves through the replacing rules (replace.h), each against a baseline in
// the same iteration, in turns, on the disk that holds /tmp (or
// $KALMIO_BENCH_DIR):
// - a series of small new files saved as the writers that write through a
//   descriptor save them (made without a name in the destination's folder,
//   written, linked into place), against writing the same bytes under a
//   temporary name beside the destination and renaming it: 500 files of
//   16 KiB, as a stack saved plane by plane;
// - the bitmap export of a 1024 x 1024 plane of 8 bits, as a new file and
//   over the file it wrote before, against the same file written as the
//   export wrote it before it followed those rules (QSaveFile, a write of
//   each row).
// The ratio lines give the saves' time / the baselines' time.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "replace.h"
#include "toolbox.h"
#include "userint.h"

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

constexpr int kSide = 1024;

// The bitmap export as it was before it followed the replacing rules: the
// header, then each row, bottom-up, through QSaveFile.
bool EarlierExport(const std::string &path, const std::string &header,
                   const std::vector<unsigned char> &pixels)
{
    QSaveFile file(QString::fromStdString(path));
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(header.data(), qint64(header.size())) != qint64(header.size())) {
        return false;
    }
    std::vector<unsigned char> line(kSide, 0);
    for (int y = kSide - 1; y >= 0; --y) {
        const unsigned char *row = pixels.data() + size_t(y) * kSide;
        std::copy(row, row + kSide, line.begin());
        if (file.write(reinterpret_cast<const char *>(line.data()), kSide) != kSide) {
            file.cancelWriting();
            return false;
        }
    }
    return file.commit();
}

// state.range(0): 1 when each export replaces the file of the one before.
void BM_BitmapExport(benchmark::State &state)
{
    const bool over = state.range(0) != 0;
    const std::string root = BenchFolder();
    const std::string exported = root + "/plane.bmp", earlier = root + "/earlier.bmp";
    std::vector<unsigned char> pixels(size_t(kSide) * kSide);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 13 + i / kSide);
    int table[256];
    for (int i = 0; i < 256; ++i) table[i] = i * 0x010101;
    int bitmap = 0;
    // The header is the export's own.
    std::string header(14 + 40 + 256 * 4, '\0');
    std::FILE *f = nullptr;
    if (NewBitmap(-1, 8, kSide, kSide, table, pixels.data(), nullptr, &bitmap) != 0 ||
        SaveBitmapToFile(exported.c_str(), bitmap) != 0 ||
        !(f = std::fopen(exported.c_str(), "rb")) ||
        std::fread(header.data(), 1, header.size(), f) != header.size() ||
        !EarlierExport(earlier, header, pixels) ||
        fs::file_size(earlier) != fs::file_size(exported)) {
        if (f) std::fclose(f);
        state.SkipWithError("the first export failed");
        return;
    }
    std::fclose(f);
    double exports = 0, earlierExports = 0;
    int turn = 0;
    for (auto _ : state) {
        if (!over) {
            unlink(exported.c_str());
            unlink(earlier.c_str());
        }
        const bool exportFirst = (turn++ % 2) == 0;
        bool ok = true;
        for (int part = 0; part < 2 && ok; ++part) {
            const bool timingExport = (part == 0) == exportFirst;
            const auto start = kbench::Clock::now();
            ok = timingExport ? SaveBitmapToFile(exported.c_str(), bitmap) == 0
                              : EarlierExport(earlier, header, pixels);
            (timingExport ? exports : earlierExports) += kbench::Since(start);
        }
        if (!ok) {
            state.SkipWithError("a write failed");
            break;
        }
    }
    DiscardBitmap(bitmap);
    fs::remove_all(root);
    const std::string suffix = over ? "_over" : "_new";
    kbench::Record(state, "export" + suffix, exports);
    kbench::Record(state, "earlier" + suffix, earlierExports);
}

}  // namespace

BENCHMARK(BM_NewFileSeries)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BitmapExport)->ArgName("over_old")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->Iterations(100);

int main(int argc, char **argv)
{
    return kbench::Main(argc, argv, [] {
        kbench::PrintRatio("500 new files of 16 KiB, saved", "saves", "bare",
                           "writing and renaming the same bytes", 4);
        kbench::PrintRatio("bitmap export of 1024 x 1024, new file", "export_new",
                           "earlier_new", "the export as it was before (QSaveFile)", 1.2);
        // Over an old file the export also flushes the folder after the
        // rename, which costs what the disk's journal takes (nothing on tmpfs).
        kbench::PrintRatio("bitmap export of 1024 x 1024, over the old file", "export_over",
                           "earlier_over", "the export as it was before (QSaveFile)", 1.5);
    });
}
