// Reading SDT files: a generated uncompressed 64 MiB image (256 x 512 pixels
// of 256 channels) against memcpy of the same bytes, and the compressed real
// sample (its first 128 MiB block) against zlib inflating the same stream,
// each measured in the same run.
//
// Baselines go into a buffer written before (warm) and into a new block
// allocated as the reader allocates its arrays (cold), which tells the cost
// of the reading from the cost of fresh memory. The ratio lines at the end
// give reader time / baseline time. The real sample is taken from
// $KALMIO_REALDATA_DIR or the shared folder beside the source tree; without
// it those benchmarks are skipped.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include <zlib.h>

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

#include "ImageIO_internal.h"
#include "sdt_convert.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 256, kColumns = 512, kChannels = 256;
constexpr size_t kCountBytes = size_t(kRows) * kColumns * kChannels * 2;  // 64 MiB

void Put(std::vector<uint8_t> &b, size_t at, uint32_t value, int n)
{
    for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// An SDT file of one image in one block, and its counts.
struct Generated {
    std::string folder, path;
    std::vector<uint8_t> counts;
    Generated()
    {
        char pattern[] = "/tmp/kalmio-bench-sdt-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/image.sdt";
        constexpr size_t kMd = 42, kBlock = kMd + 512;
        std::vector<uint8_t> head(kBlock + 22, 0);
        Put(head, 14, kBlock, 4);              // data_block_offset
        Put(head, 18, 1, 2);                   // data_block_count
        Put(head, 20, uint32_t(kCountBytes), 4);  // data_block_length
        Put(head, 24, kMd, 4);                 // meas_desc_offset
        Put(head, kMd + 68, 1, 2);             // tac_g
        Put(head, kMd + 82, kChannels, 2);     // adc_re
        Put(head, kMd + 173, kColumns, 4);     // scan_x
        Put(head, kMd + 177, kRows, 4);        // scan_y
        Put(head, kBlock + 6, uint32_t(kBlock + 22 + kCountBytes), 4);
        counts.resize(kCountBytes);
        uint32_t state = 1;
        for (size_t i = 0; i < kCountBytes; i += 2) {  // a decay with noise
            state = state * 1664525u + 1013904223u;
            const uint32_t value = (200000u >> ((i / 2) % kChannels / 32)) / 100 + (state >> 29);
            Put(counts, i, value, 2);
        }
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(head.data()), std::streamsize(head.size()));
        out.write(reinterpret_cast<const char *>(counts.data()), std::streamsize(counts.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
    }
    ~Generated()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Generated &GeneratedFile()
{
    static Generated g;
    return g;
}

std::string RealSample()
{
    const char *dir = std::getenv("KALMIO_REALDATA_DIR");
    const fs::path base = dir ? fs::path(dir)
                              : fs::path(__FILE__).parent_path() / ".." / ".." / "shared" / "realdata";
    return (base / "sdt" / "SDT_c01.sdt").string();
}

// The raw deflate stream of the real sample's first block and its size.
struct Stream {
    std::vector<uint8_t> packed;
    size_t rawBytes = 0;
    bool ok = false;
    Stream()
    {
        std::ifstream in(RealSample(), std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto u16 = [&](size_t at) { return size_t(file[at] | file[at + 1] << 8); };
        auto u32 = [&](size_t at) { return size_t(u16(at) | u16(at + 2) << 16); };
        if (file.size() < 64) return;
        const size_t member = u32(14) + 22;  // the first block's counts: a ZIP member
        if (member + 30 > file.size()) return;
        const size_t data = member + 30 + u16(member + 26) + u16(member + 28);
        const size_t size = u32(member + 18);
        rawBytes = u32(member + 22);
        if (data + size > file.size()) return;
        packed.assign(file.begin() + ptrdiff_t(data), file.begin() + ptrdiff_t(data + size));
        ok = true;
    }
};

Stream &RealStream()
{
    static Stream s;
    return s;
}

template <typename Work>
void Measure(benchmark::State &state, const std::string &name, size_t bytes, Work work)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!work()) {
            state.SkipWithError("failed");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    kbench::Record(state, name, total);
}

bool ReadFile(const std::string &path)
{
    SdtDataInfo info{};
    void *top = nullptr;
    const int result = ReadSdtData(path.c_str(), &info, &top);
    benchmark::DoNotOptimize(info.data);
    std::free(info.data);
    return result == 0;
}

// A buffer of `bytes`, sized and touched before any timing starts.
std::vector<uint8_t> &WarmBuffer(size_t bytes)
{
    static std::map<size_t, std::vector<uint8_t>> warm;
    auto &buffer = warm[bytes];
    if (buffer.size() != bytes) buffer.assign(bytes, 1);
    return buffer;
}

// Runs fill on a warm buffer, or on a new block allocated as the reader's.
template <typename Fill>
bool IntoBuffer(size_t bytes, bool cold, Fill fill)
{
    if (cold) {
        void *block = imageio::AllocateBlock(bytes);
        const bool ok = block && fill(static_cast<uint8_t *>(block));
        benchmark::DoNotOptimize(block);
        std::free(block);
        return ok;
    }
    return fill(WarmBuffer(bytes).data());
}

bool Inflate(uint8_t *out)
{
    Stream &s = RealStream();
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    z.next_in = s.packed.data();
    z.avail_in = uInt(s.packed.size());
    z.next_out = out;
    z.avail_out = uInt(s.rawBytes);
    const int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return result == Z_STREAM_END && z.avail_out == 0;
}

void BM_MemcpyWarm(benchmark::State &state)
{
    Measure(state, "memcpy warm", kCountBytes, [] {
        return IntoBuffer(kCountBytes, false, [](uint8_t *out) {
            std::memcpy(out, GeneratedFile().counts.data(), kCountBytes);
            return true;
        });
    });
}
void BM_MemcpyCold(benchmark::State &state)
{
    Measure(state, "memcpy cold", kCountBytes, [] {
        return IntoBuffer(kCountBytes, true, [](uint8_t *out) {
            std::memcpy(out, GeneratedFile().counts.data(), kCountBytes);
            return true;
        });
    });
}
void BM_ReadPlain(benchmark::State &state)
{
    Measure(state, "read plain", kCountBytes, [] { return ReadFile(GeneratedFile().path); });
}

void BM_InflateWarm(benchmark::State &state)
{
    if (!RealStream().ok) return state.SkipWithError("no real sample");
    Measure(state, "inflate warm", RealStream().rawBytes,
            [] { return IntoBuffer(RealStream().rawBytes, false, Inflate); });
}
void BM_InflateCold(benchmark::State &state)
{
    if (!RealStream().ok) return state.SkipWithError("no real sample");
    Measure(state, "inflate cold", RealStream().rawBytes,
            [] { return IntoBuffer(RealStream().rawBytes, true, Inflate); });
}
void BM_ReadZipped(benchmark::State &state)
{
    if (!RealStream().ok) return state.SkipWithError("no real sample");
    Measure(state, "read zipped", RealStream().rawBytes, [] { return ReadFile(RealSample()); });
}

}  // namespace

BENCHMARK(BM_MemcpyWarm)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MemcpyCold)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadPlain)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_InflateWarm)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_InflateCold)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReadZipped)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char **argv)
{
    // Everything a baseline reads or writes exists before anything is timed.
    GeneratedFile();
    WarmBuffer(kCountBytes);
    if (RealStream().ok) WarmBuffer(RealStream().rawBytes);
    return kbench::Main(argc, argv, [] {
        kbench::PrintRatio("uncompressed 64 MiB, ReadSdtData", "read plain", "memcpy warm", "memcpy warm", 0);
        kbench::PrintRatio("uncompressed 64 MiB, ReadSdtData", "read plain", "memcpy cold",
                           "memcpy into a fresh block", 1.5);
        kbench::PrintRatio("compressed 128 MiB block, ReadSdtData", "read zipped", "inflate warm",
                           "inflate warm", 0);
        kbench::PrintRatio("compressed 128 MiB block, ReadSdtData", "read zipped", "inflate cold",
                           "inflate into a fresh block", 1.5);
    });
}
