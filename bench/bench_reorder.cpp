// Reordering the axes of unsigned 16-bit arrays, each against a memcpy of the
// same bytes measured in the same run:
//   - 3-D and 5-D arrays of 512 KiB and 4 MiB, and 1024 x 1024 pixels of 3
//     channels side by side or in planes, every permutation of their axes,
//     against a memcpy into a buffer already touched (the reorder's new
//     block of these sizes comes back from the allocator warm); goal within
//     3 x;
//   - a 256 x 256 x 256 array (32 MiB), two permutations, against a memcpy
//     into a block freshly allocated as the library allocates array blocks;
//     goal within 1.5 x.
// Ratios per repetition are printed at the end (bench_ratio.h).
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "ImageIO_internal.h"
#include "userint.h"

namespace {

struct Shape {
    const char *name;
    std::vector<int> dims;
    bool large;
};

const Shape kShapes[] = {
    {"3-D 512 KiB", {64, 64, 64}, false},
    {"3-D 4 MiB", {128, 128, 128}, false},
    {"5-D 512 KiB", {16, 16, 16, 16, 4}, false},
    {"5-D 4 MiB", {32, 32, 16, 16, 8}, false},
    {"3-channel pixels 6 MiB", {3, 1024, 1024}, false},
    {"3 planes 6 MiB", {1024, 1024, 3}, false},
    {"3-D 32 MiB", {256, 256, 256}, true},
};

size_t Count(const Shape &shape)
{
    size_t n = 1;
    for (int d : shape.dims) n *= size_t(d);
    return n;
}

// The source array of each shape, allocated as the library allocates the
// blocks it reads, filled before anything is timed.
const uint16_t *Source(const Shape &shape)
{
    static std::map<const Shape *, uint16_t *> sources;
    uint16_t *&data = sources[&shape];
    if (!data) {
        const size_t n = Count(shape);
        data = static_cast<uint16_t *>(imageio::AllocateBlock(n * sizeof(uint16_t)));
        for (size_t i = 0; i < n; ++i) data[i] = uint16_t(i * 2654435761u);
    }
    return data;
}

// "a b c ..." with one letter per axis.
std::string Labels(const std::vector<int> &axes)
{
    std::string s;
    for (size_t i = 0; i < axes.size(); ++i) {
        if (i) s += ' ';
        s += char('a' + axes[i]);
    }
    return s;
}

// The baseline of a shape: a memcpy of its bytes into a buffer already
// touched, or into a block freshly allocated as the library allocates array
// blocks.
double TimeMemcpy(const Shape &shape, void *warm)
{
    const size_t bytes = Count(shape) * sizeof(uint16_t);
    const auto start = kbench::Clock::now();
    void *dst = shape.large ? imageio::AllocateBlock(bytes) : warm;
    std::memcpy(dst, Source(shape), bytes);
    benchmark::DoNotOptimize(dst);
    benchmark::ClobberMemory();
    const double t = kbench::Since(start);
    if (shape.large) std::free(dst);
    return t;
}

// Each iteration times one reorder and one baseline copy, so that the two
// share whatever else the machine is doing at that moment.
void Reorder(benchmark::State &state, const Shape &shape, const std::string &to,
             const std::string &name)
{
    TWN_UseImageIOProgressBar(0);
    const size_t bytes = Count(shape) * sizeof(uint16_t);
    const uint16_t *src = Source(shape);
    // The baseline's touched buffer is a block of the kind the reorder
    // writes into.
    std::unique_ptr<void, decltype(&std::free)> warm(
        shape.large ? nullptr : imageio::AllocateBlock(bytes), std::free);
    if (warm) std::memset(warm.get(), 1, bytes);
    std::vector<int> identity(shape.dims.size());
    for (size_t i = 0; i < identity.size(); ++i) identity[i] = int(i);
    const std::string from = Labels(identity);
    // Untimed rounds first: the allocator's blocks of this size and the
    // baseline's buffer are then warm, as they are in steady use (the
    // allocator may take a few rounds to keep a block of a new size).
    for (int round = 0; round < 4; ++round) {
        void *top = nullptr, *block = nullptr;
        int newDims[8];
        TWN_reformatDaaData(src, int(bytes), VAL_UNSIGNED_SHORT_INTEGER, int(shape.dims.size()),
                            shape.dims.data(), from.c_str(), to.c_str(), &top, &block, newDims);
        std::free(block);
        TimeMemcpy(shape, warm.get());
    }
    double total = 0, baseline = 0;
    for (auto _ : state) {
        void *top = nullptr, *block = nullptr;
        int newDims[8];
        const auto start = kbench::Clock::now();
        if (TWN_reformatDaaData(src, int(bytes), VAL_UNSIGNED_SHORT_INTEGER, int(shape.dims.size()),
                                shape.dims.data(), from.c_str(), to.c_str(), &top, &block,
                                newDims) != 0) {
            state.SkipWithError("reordering failed");
            return;
        }
        benchmark::DoNotOptimize(block);
        total += kbench::Since(start);
        std::free(block);
        baseline += TimeMemcpy(shape, warm.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    kbench::Record(state, name, total);
    kbench::Record(state, name + " baseline", baseline);
}

struct Group {
    const Shape *shape;
    std::vector<std::string> names;  // one per permutation measured
};
std::vector<Group> &Groups()
{
    static std::vector<Group> groups;
    return groups;
}

void RegisterAll()
{
    for (const Shape &shape : kShapes) {
        const double minTime = shape.large ? 1.0 : 0.05;
        Group group{&shape, {}};
        std::vector<int> axes(shape.dims.size());
        for (size_t i = 0; i < axes.size(); ++i) axes[i] = int(i);
        std::vector<std::vector<int>> permutations;
        if (shape.large) {
            permutations = {{2, 0, 1}, {2, 1, 0}};
        } else {
            while (std::next_permutation(axes.begin(), axes.end())) permutations.push_back(axes);
        }
        for (const auto &p : permutations) {
            const std::string to = Labels(p);
            const std::string name = std::string(shape.name) + " -> " + to;
            group.names.push_back(name);
            benchmark::RegisterBenchmark(("Reorder/" + name).c_str(),
                                         [&shape, to, name](benchmark::State &s) {
                                             Reorder(s, shape, to, name);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(minTime);
        }
        Groups().push_back(group);
    }
}

void Report()
{
    for (const Group &g : Groups()) {
        const char *baselineName = g.shape->large ? "memcpy into a fresh block" : "memcpy into touched memory";
        const double goal = g.shape->large ? 1.5 : 3.0;
        if (g.names.size() <= 5) {
            for (const std::string &n : g.names) kbench::PrintRatio(n, n, n + " baseline", baselineName, goal);
            continue;
        }
        // Many permutations: how many meet the goal, and the three slowest.
        std::vector<std::pair<double, std::string>> medians;
        for (const std::string &n : g.names) {
            const kbench::Spread s = kbench::Ratio(n, n + " baseline");
            if (s.valid) medians.emplace_back(s.median, n);
        }
        std::sort(medians.begin(), medians.end());
        const auto met = std::count_if(medians.begin(), medians.end(),
                                       [goal](const auto &m) { return m.first <= goal; });
        std::printf("%s: %ld of %zu permutations within %.1f x %s (median of each)\n", g.shape->name,
                    long(met), medians.size(), goal, baselineName);
        // The others by name, the letters of each after the arrow.
        std::string others;
        for (const auto &[median, name] : medians) {
            if (median <= goal) continue;
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, " %.1f", median);
            others += "  " + name.substr(name.find("-> ") + 3) + ratio;
        }
        if (!others.empty()) std::printf("  not within:%s\n", others.c_str());
        for (size_t i = medians.size() >= 3 ? medians.size() - 3 : 0; i < medians.size(); ++i) {
            kbench::PrintRatio("  slowest: " + medians[i].second, medians[i].second,
                               medians[i].second + " baseline", baselineName, goal);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    for (const Shape &shape : kShapes) Source(shape);
    RegisterAll();
    return kbench::Main(argc, argv, Report);
}
