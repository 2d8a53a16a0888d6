// Playing through a data set: each tick of an image window's play timer
// moves to the next plane of dimension 3, maps it to 8 bits, makes its
// bitmap and draws it on the canvas. Here over the 100 planes of a
// 1024 x 1024 x 100 unsigned 16-bit stack, the bitmap cache off, offscreen,
// against a memcpy of another plane of the stack timed in the same
// iteration (goal: within 3 x); the planes per second are reported too.
// Ratios per repetition are printed at the end (bench_ratio.h).
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "HYB_Funcs.h"
#include "HYB_Panel.h"
#include "ImageSpace.h"
#include "Kalmio.h"
#include "MultiDimData.h"
#include "WorkSpace.h"
#include "testhooks.h"
#include "userint.h"

#include <QTemporaryDir>

int cbPlayTimerTicked(int panel, int control, int event, void *callbackData, int eventData1,
                      int eventData2);

namespace {

constexpr int kSide = 1024;
constexpr int kPlanes = 100;
constexpr size_t kPlaneCount = size_t(kSide) * kSide;

// An image window of the stack in the program's first workspace, its canvas
// 1024 x 1024 showing a whole plane at zoom 1, the bitmap cache off.
ImageSpace *PlayingWindow()
{
    static ImageSpace *window = []() -> ImageSpace * {
        static QTemporaryDir config;
        setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
        enginetest::Init();
        if (InitializeApplication() != 0) {
            return nullptr;
        }
        cacheBitmaps = 0;
        MdData data{};
        const int dims[8] = {kSide, kSide, kPlanes, 1, 1, 1, 1, 1};
        if (SetupNewMdData(VAL_UNSIGNED_SHORT_INTEGER, 3, dims, &data) != 0) {
            return nullptr;
        }
        auto *v = static_cast<uint16_t *>(data.data);
        for (size_t i = 0; i < kPlaneCount * kPlanes; ++i) {
            v[i] = uint16_t((i * 2654435761u) >> 20);
        }
        ImageSpace *is = CreateNewMultiDimensionalImageSpace(1, &data, 0, nullptr, "play.ics");
        if (!is || AddNewImageSpaceToCurrentWorkSpace(is) < 0) {
            return nullptr;
        }
        is = GetCurrentImageSpace();
        is->scale = 1.0f;
        // Laid out as the program lays out a new window, in a workspace
        // with room for the whole plane: the controls below the canvas,
        // not under it (where each redraw of the canvas repaints them).
        const WorkSpace *ws = GetCurrentWorkSpace();
        if (!ws || SetPanelSize(ws->panel, 2 * kSide, 2 * kSide) != 0 || SetupImageSpaceCanvas(is, 0) != 0 ||
            is->canvasWidth != kSide || is->canvasHeight != kSide) {
            return nullptr;
        }
        DisplayCurrentImage(is, 1);
        // The window's first showing is not part of playing.
        ProcessSystemEvents();
        return is;
    }();
    return window;
}

void BM_Play(benchmark::State &state)
{
    ImageSpace *is = PlayingWindow();
    if (!is) {
        state.SkipWithError("no image window");
        return;
    }
    const auto *stack = static_cast<const uint16_t *>(is->data.data);
    std::vector<uint16_t> copy(kPlaneCount, 1);
    double total = 0, baseline = 0;
    size_t planes = 0;
    for (auto _ : state) {
        for (int p = 0; p < kPlanes; ++p) {
            auto start = kbench::Clock::now();
            if (cbPlayTimerTicked(is->panel, HYB_PANEL_PLAY_TIMER, EVENT_TIMER_TICK, nullptr, 0, 0) != 0) {
                state.SkipWithError("the tick failed");
                return;
            }
            total += kbench::Since(start);
            // Another plane than the one just drawn, so that it comes from memory.
            const size_t other = size_t((is->data.indexes[2] + kPlanes / 2) % kPlanes);
            start = kbench::Clock::now();
            std::memcpy(copy.data(), stack + other * kPlaneCount, kPlaneCount * sizeof(uint16_t));
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
            baseline += kbench::Since(start);
            ++planes;
        }
    }
    state.counters["planes/s"] = benchmark::Counter(double(planes), benchmark::Counter::kIsRate);
    kbench::Record(state, "play 100 planes", total);
    kbench::Record(state, "play 100 planes baseline", baseline);
}

}  // namespace

BENCHMARK(BM_Play)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

int main(int argc, char **argv)
{
    PlayingWindow();
    return kbench::Main(argc, argv, [] {
        kbench::PrintRatio("play, 100 planes of 1024 x 1024 unsigned 16-bit, cache off",
                           "play 100 planes", "play 100 planes baseline", "100 memcpy of a plane", 3.0);
        const auto &t = kbench::Times();
        if (t.count("play 100 planes")) {
            std::vector<double> rates;
            for (double seconds : t.at("play 100 planes")) rates.push_back(kPlanes / seconds);
            std::sort(rates.begin(), rates.end());
            std::printf("  planes per second while playing (drawing only): %.0f / %.0f / %.0f (min / median / max)\n",
                        rates.front(), rates[rates.size() / 2], rates.back());
        }
    });
}
