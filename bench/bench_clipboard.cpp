// Edit > Copy then Edit > Paste of an image window holding a 512 MB
// unsigned 16-bit data set (1024 x 1024 x 256), against two memcpy of
// 512 MB measured in the same iteration. The program runs offscreen; the
// pasted window is made (a panel, one plane drawn), and closed after the
// timing. The memcpys copy into fresh blocks from malloc, as Copy and Paste
// take theirs; malloc is told to keep freed memory, so that from the second
// iteration on both reuse mapped pages and the ratio compares the copies,
// not the system's page faults.
//
// Every iteration gives one ratio; the line printed at the end gives their
// minimum, median and maximum. Goal: within 1.5.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <vector>

#include "ImageSpace.h"
#include "Kalmio.h"
#include "Kalmio_ui.h"
#include "MultiDimData.h"
#include "WorkSpace.h"
#include "newHistUtils.h"
#include "testhooks.h"
#include "userint.h"

namespace {

constexpr int kDims[8] = {1024, 1024, 256, 1, 1, 1, 1, 1};

std::vector<double> &Ratios()
{
    static std::vector<double> r;
    return r;
}

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The program started offscreen with one image window of the data set.
bool StartWithWindow()
{
    enginetest::Init();
    if (InitializeApplication() != 0) {
        return false;
    }
    MdData d{};
    if (SetupNewMdData(VAL_UNSIGNED_SHORT_INTEGER, 3, kDims, &d) != 0) {
        return false;
    }
    auto *p = static_cast<uint16_t *>(d.data);
    for (size_t i = 0; i < static_cast<size_t>(d.nBytes) / 2; ++i) {
        p[i] = uint16_t((i * 2654435761u) >> 9);
    }
    HistoryLine *history = nullptr;
    int count = 0;
    addHistoryLine(&history, &count, "labels", "x y z");
    ImageSpace *record = CreateNewMultiDimensionalImageSpace(1, &d, count, history, "big.ics");
    std::free(history);
    if (!record || AddNewImageSpaceToCurrentWorkSpace(record) < 0) {
        return false;
    }
    DisplayCurrentImage(GetCurrentImageSpace(), 1);
    return true;
}

void BM_CopyThenPaste(benchmark::State &state)
{
    static const bool started = StartWithWindow();
    if (!started) {
        state.SkipWithError("the program could not start with its window");
        return;
    }
    const ImageSpace *source = GetCurrentImageSpace();
    const int sourcePanel = source->panel;
    const void *data = source->data.data;
    const size_t bytes = static_cast<size_t>(source->data.nBytes);
    for (auto _ : state) {
        auto start = Clock::now();
        for (int k = 0; k < 2; ++k) {
            void *copy = std::malloc(bytes);
            std::memcpy(copy, data, bytes);
            benchmark::DoNotOptimize(copy);
            benchmark::ClobberMemory();
            std::free(copy);
        }
        const double baseline = Since(start);

        SetActivePanel(sourcePanel);
        start = Clock::now();
        cbCopyImageSpace(0, 0, nullptr, 0);
        cbPasteImageSpace(0, 0, nullptr, 0);
        const double seconds = Since(start);
        if (GetCurrentWorkSpace()->nImageSpaces != 2) {
            state.SkipWithError("copy and paste made no window");
            return;
        }
        CloseCurrentImageSpace();
        state.SetIterationTime(seconds);
        Ratios().push_back(seconds / baseline);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

}  // namespace

BENCHMARK(BM_CopyThenPaste)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The program's settings go to a folder of the run's own, not the user's.
    char config[] = "/tmp/kalmio-bench-XXXXXX";
    if (mkdtemp(config)) {
        setenv("XDG_CONFIG_HOME", config, 1);
    }
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The first iteration maps the pages of the new blocks: left out.
    std::vector<double> r(Ratios().begin() + (Ratios().size() > 1), Ratios().end());
    if (!r.empty()) {
        std::sort(r.begin(), r.end());
        std::printf("copy then paste of a 512 MB unsigned 16-bit window: x two memcpy of 512 MB "
                    "min %.2f median %.2f max %.2f (%zu iterations)\n",
                    r.front(), r[r.size() / 2], r.back(), r.size());
    }
    return 0;
}
