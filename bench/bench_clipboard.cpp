// Edit > Copy then Edit > Paste of an image window holding a 512 MB
// unsigned 16-bit data set (1024 x 1024 x 256), against two memcpy of
// 512 MB measured in the same iteration. The program runs offscreen; the
// pasted window is made (a panel, one plane drawn), and closed after the
// timing. The memcpys copy into fresh blocks from malloc, as Copy and Paste
// take theirs; malloc is told to keep freed memory and each runs once
// untimed, so that both reuse mapped pages and the ratio compares the
// copies, not the system's page faults.
//
// The line printed at the end gives the smallest, median and largest ratio
// over the repetitions. Goal: within 1.5.
#include "bench_ratio.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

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

double TwoMemcpys(const void *data, size_t bytes)
{
    const auto start = kbench::Clock::now();
    for (int k = 0; k < 2; ++k) {
        void *copy = std::malloc(bytes);
        std::memcpy(copy, data, bytes);
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
        std::free(copy);
    }
    return kbench::Since(start);
}

// Copy then Paste from the source window; -1 when no window was pasted. The
// pasted window is closed after the timing.
double CopyThenPaste(int sourcePanel)
{
    SetActivePanel(sourcePanel);
    const auto start = kbench::Clock::now();
    cbCopyImageSpace(0, 0, nullptr, 0);
    cbPasteImageSpace(0, 0, nullptr, 0);
    const double seconds = kbench::Since(start);
    const bool pasted = GetCurrentWorkSpace()->nImageSpaces == 2;
    if (pasted) {
        DiscardCurrentImageSpace();
    }
    return pasted ? seconds : -1.0;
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
    // Once untimed, so that the blocks both take are mapped already.
    TwoMemcpys(data, bytes);
    if (CopyThenPaste(sourcePanel) < 0) {
        state.SkipWithError("copy and paste made no window");
        return;
    }
    double work = 0;
    double baseline = 0;
    for (auto _ : state) {
        baseline += TwoMemcpys(data, bytes);
        const double seconds = CopyThenPaste(sourcePanel);
        work += seconds;
        state.SetIterationTime(seconds);
    }
    kbench::Record(state, "copy then paste", work);
    kbench::Record(state, "two memcpy", baseline);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

}  // namespace

BENCHMARK(BM_CopyThenPaste)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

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
    return kbench::Main(argc, argv, [] {
        kbench::PrintRatio("copy then paste of a 512 MB unsigned 16-bit window", "copy then paste",
                           "two memcpy", "two memcpy of 512 MB", 1.5);
    });
}
