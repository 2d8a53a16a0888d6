// The display pipeline on large planes, each against a baseline measured in
// the same run:
//   - GetUCharImage on a 2048 x 2048 plane of every element type, against a
//     memcpy of the plane's bytes (goal: within 1.3 x for the 1- and 2-byte
//     types, within 3 x for the others) and against the plain formula loop
//     (one element at a time, as the formula reads);
//   - DisplayCurrentImage of an already cached 2048 x 2048 plane on a
//     1024 x 1024 canvas, offscreen, against filling that canvas once
//     (goal: 1.5 x shrunk, 1.3 x enlarged): the whole plane, and parts of it
//     shrunk and enlarged; and, for the whole plane, against reading the rows of
//     the 8-bit plane that the redraw takes its pixels from.
// The ratio lines printed at the end give the measured time / baseline per
// repetition (bench_ratio.h).
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "HYB_Panel.h"
#include "ImageSpace.h"
#include "Kalmio.h"
#include "MultiDimData.h"
#include "WorkSpace.h"
#include "testhooks.h"
#include "userint.h"

#include <QTemporaryDir>

namespace {

constexpr int kSide = 2048;
constexpr size_t kCount = size_t(kSide) * kSide;

using kbench::Clock;
using kbench::Since;

// The planes the benchmarks read: one plane read again and again ("hot":
// it stays in the processor's cache, as when a colour change redraws the
// plane on display), or the planes of a 256 MB stack one after the other
// ("stack": from memory, as when playing through a data set).
constexpr size_t kStackBytes = size_t{256} << 20;

template <typename T>
size_t StackPlanes()
{
    return kStackBytes / (kCount * sizeof(T));
}

// One buffer serves every type; it is filled for the type in use with
// scrambled values spread over the type's range (-1000 .. 5000 for the
// floating types).
std::vector<char> &StackBuffer()
{
    static std::vector<char> buffer(kStackBytes);
    return buffer;
}

// The type the buffer holds now.
const void *&FilledFor()
{
    static const void *filledFor = nullptr;
    return filledFor;
}

template <typename T>
const T *Stack()
{
    static const char key = 0;   // one per type
    std::vector<char> &buffer = StackBuffer();
    if (FilledFor() != &key) {
        T *v = reinterpret_cast<T *>(buffer.data());
        const size_t n = kStackBytes / sizeof(T);
        for (size_t i = 0; i < n; ++i) {
            const uint32_t r = static_cast<uint32_t>(i * 2654435761u) >> 3;
            if constexpr (std::is_floating_point_v<T>) {
                v[i] = static_cast<T>(static_cast<int>(r % 6000) - 1000) + T(0.25);
            } else {
                T t;
                std::memcpy(&t, &r, sizeof t);
                v[i] = t;
            }
        }
        FilledFor() = &key;
    }
    return reinterpret_cast<const T *>(buffer.data());
}

// The plane an iteration reads.
template <typename T>
const T *PlaneFor(bool stack, size_t iteration)
{
    return Stack<T>() + (stack ? iteration % StackPlanes<T>() : 0) * kCount;
}

// The formula one element at a time, with its branches as written.
template <typename T>
void PlainFormula(const T *src, uint8_t *dst, size_t n, float min, float max)
{
    for (size_t i = 0; i < n; ++i) {
        const float scale = max == 0.0f ? 1.0f : 255.0f / (max - min);
        const float p = scale * (static_cast<float>(src[i]) - min);
        if (p < 0.0f) {
            dst[i] = 0;
        } else if (p > 255.0f || std::isnan(p)) {
            dst[i] = 255;
        } else {
            dst[i] = static_cast<uint8_t>(p);
        }
    }
}

enum class Work { Plain, Map };
const char *const kWorkNames[] = {"plain", "map"};

// Each iteration times the work on one plane and a memcpy of another plane
// (the same one when hot), so that the work and its baseline share whatever
// else the machine does at that moment.
template <typename T>
void BM_Plane(benchmark::State &state, Work work, int type, const char *name, bool stack)
{
    std::vector<uint8_t> out(kCount * sizeof(T), 1);
    std::vector<uint8_t> copy(kCount * sizeof(T), 1);
    size_t iteration = 0;
    PlaneFor<T>(stack, 0);
    double total = 0, baseline = 0;
    for (auto _ : state) {
        const T *plane = PlaneFor<T>(stack, iteration);
        const T *other = PlaneFor<T>(stack, iteration + StackPlanes<T>() / 2);
        ++iteration;
        auto start = Clock::now();
        switch (work) {
        case Work::Plain: PlainFormula(plane, out.data(), kCount, 100.0f, 3000.0f); break;
        case Work::Map:
            if (GetUCharImage(plane, type, kSide, kSide, out.data(), MakeRect(0, 0, kSide, kSide),
                              100.0f, 3000.0f) != 0) {
                state.SkipWithError("mapping failed");
                return;
            }
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        total += Since(start);
        start = Clock::now();
        std::memcpy(copy.data(), other, kCount * sizeof(T));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        baseline += Since(start);
    }
    const std::string key = std::string(kWorkNames[int(work)]) + " " + name + (stack ? " stack" : " hot");
    kbench::Record(state, key, total);
    kbench::Record(state, key + " baseline", baseline);
}

struct TypeEntry {
    const char *name;
    double goal;
};
const TypeEntry kTypes[] = {{"u8", 1.3}, {"s8", 1.3},  {"u16", 1.3}, {"s16", 1.3},
                            {"s32", 3}, {"u32", 3}, {"float", 3}, {"double", 3}};

template <typename T>
void RegisterType(int type, const char *name)
{
    for (bool stack : {false, true}) {
        for (Work work : {Work::Plain, Work::Map}) {
            static const char *const labels[] = {"PlainFormula", "GetUCharImage"};
            const std::string label = std::string(labels[int(work)]) + "/" + name +
                                      (stack ? "/stack" : "/hot");
            benchmark::RegisterBenchmark(label.c_str(),
                                         [=](benchmark::State &s) {
                                             BM_Plane<T>(s, work, type, name, stack);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5);
        }
    }
}

// ----- drawing a cached plane --------------------------------------------

constexpr int kCanvasSide = 1024;

// An image window of a 2048 x 2048 unsigned 16-bit data set in the
// program's first workspace, its canvas 1024 x 1024 showing the whole
// plane (zoom 1/2), the plane's bitmap already cached.
ImageSpace *CachedWindow()
{
    static ImageSpace *window = [] () -> ImageSpace * {
        static QTemporaryDir config;
        setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
        enginetest::Init();
        if (InitializeApplication() != 0) {
            return nullptr;
        }
        MdData data{};
        const int dims[8] = {kSide, kSide, 1, 1, 1, 1, 1, 1};
        if (SetupNewMdData(VAL_UNSIGNED_SHORT_INTEGER, 2, dims, &data) != 0) {
            return nullptr;
        }
        std::memcpy(data.data, Stack<uint16_t>(), kCount * sizeof(uint16_t));
        ImageSpace *is = CreateNewMultiDimensionalImageSpace(1, &data, 0, nullptr, "bench.ics");
        if (!is || AddNewImageSpaceToCurrentWorkSpace(is) < 0) {
            return nullptr;
        }
        is = GetCurrentImageSpace();
        is->scale = 0.5f;
        SetCtrlAttribute(is->panel, HYB_PANEL_CANVAS, ATTR_WIDTH, kCanvasSide);
        SetCtrlAttribute(is->panel, HYB_PANEL_CANVAS, ATTR_HEIGHT, kCanvasSide);
        is->canvasWidth = kCanvasSide;
        is->canvasHeight = kCanvasSide;
        is->fov = MakeRect(0, 0, kSide, kSide);
        DisplayCurrentImage(is, 1);
        return is;
    }();
    return window;
}

void BM_FillCanvas(benchmark::State &state)
{
    ImageSpace *is = CachedWindow();
    if (!is) {
        state.SkipWithError("no image window");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        CanvasClear(is->panel, HYB_PANEL_CANVAS, MakeRect(0, 0, VAL_TO_EDGE, VAL_TO_EDGE));
        total += Since(start);
    }
    kbench::Record(state, "fill canvas", total);
}

// Redraws of the cached plane with the field of view `fov` pixels square
// from the plane's top left corner on the 1024 x 1024 canvas: 2048 (the
// whole plane, zoom 1/2), 1400 (shrunk by 1024/1400), 700 (enlarged by
// 1024/700), 512 (zoom 2); each until the canvas's picture is made.
void BM_DisplayCached(benchmark::State &state)
{
    ImageSpace *is = CachedWindow();
    if (!is) {
        state.SkipWithError("no image window");
        return;
    }
    const int fov = static_cast<int>(state.range(0));
    const Rect whole = is->fov;
    is->fov = MakeRect(0, 0, fov, fov);
    const int bitmap = is->currentBitmap;
    double total = 0, baseline = 0;
    int pixel = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        DisplayCurrentImage(is, 0);
        // The canvas's picture made (a redraw over the whole canvas may
        // leave it to the paint, which this window never gets).
        CanvasGetPixel(is->panel, HYB_PANEL_CANVAS, 0, 0, &pixel);
        total += Since(start);
        start = Clock::now();
        CanvasClear(is->panel, HYB_PANEL_CANVAS, MakeRect(0, 0, VAL_TO_EDGE, VAL_TO_EDGE));
        baseline += Since(start);
    }
    is->fov = whole;
    if (is->currentBitmap != bitmap) {
        state.SkipWithError("the cached bitmap was rebuilt");
    }
    kbench::Record(state, "display cached " + std::to_string(fov), total);
    kbench::Record(state, "display cached " + std::to_string(fov) + " baseline", baseline);
}

// What the whole-plane redraw cannot do without: reading every other row
// of the 8-bit plane (the rows it takes pixels from), here copied one after
// the other into a row that stays in the processor's cache.
void BM_ReadSourceRows(benchmark::State &state)
{
    static std::vector<uint8_t> plane(kCount, 0x5A);
    std::vector<uint8_t> row(kSide);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int y = 1; y < kSide; y += 2) {
            std::memcpy(row.data(), plane.data() + size_t(y) * kSide, kSide);
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(row.data());
        total += Since(start);
    }
    kbench::Record(state, "read rows", total);
}

}  // namespace

BENCHMARK(BM_FillCanvas)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_DisplayCached)->Arg(2048)->Arg(1400)->Arg(700)->Arg(512)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ReadSourceRows)->Unit(benchmark::kMillisecond)->MinTime(0.5);

int main(int argc, char **argv)
{
    RegisterType<uint8_t>(VAL_UNSIGNED_CHAR, "u8");
    RegisterType<int8_t>(VAL_CHAR, "s8");
    RegisterType<uint16_t>(VAL_UNSIGNED_SHORT_INTEGER, "u16");
    RegisterType<int16_t>(VAL_SHORT_INTEGER, "s16");
    RegisterType<int32_t>(VAL_INTEGER, "s32");
    RegisterType<uint32_t>(VAL_UNSIGNED_INTEGER, "u32");
    RegisterType<float>(VAL_FLOAT, "float");
    RegisterType<double>(VAL_DOUBLE, "double");
    return kbench::Main(argc, argv, [] {
        for (const TypeEntry &t : kTypes) {
            for (const char *where : {" hot", " stack"}) {
                const std::string n = std::string(t.name) + where;
                kbench::PrintRatio("GetUCharImage " + n, "map " + n, "map " + n + " baseline", "memcpy", t.goal);
                kbench::PrintRatio("GetUCharImage " + n, "map " + n, "plain " + n, "the plain loop", 0);
            }
        }
        for (const char *fov : {"2048", "1400", "700", "512"}) {
            const std::string n = std::string("display cached ") + fov;
            const bool enlarged = std::atoi(fov) < 1024;
            kbench::PrintRatio(std::string("DisplayCurrentImage, cached 2048 x 2048 plane, ") + fov + " x " + fov +
                                   " of it on a 1024 x 1024 canvas",
                               n, n + " baseline", "filling the canvas", enlarged ? 1.3 : 1.5);
        }
        kbench::PrintRatio("  reading the rows the whole plane takes pixels from", "read rows", "fill canvas",
                           "filling the canvas", 0);
    });
}
