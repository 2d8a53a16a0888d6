// Scales files loaded into the image windows of a workspace (Scales > Load
// Image Scales): the header, the count, the numbers, and the windows drawn
// with the ranges they get.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "HYB_Funcs.h"
#include "ImageSpace.h"
#include "Kalmio.h"
#include "MultiDimData.h"
#include "WorkSpace.h"
#include "fuzz_support.h"
#include "testhooks.h"
#include "toolbox.h"
#include "userint.h"

namespace {

constexpr int kWindows = 3;

// An image window on a small 16-bit data set of three planes.
void OpenWindow()
{
    const int dims[8] = {6, 4, 3, 1, 1, 1, 1, 1};
    MdData data{};
    if (SetupNewMdData(VAL_UNSIGNED_SHORT_INTEGER, 3, dims, &data) != 0) {
        std::abort();
    }
    auto *values = static_cast<uint16_t *>(data.data);
    for (int i = 0; i < 6 * 4 * 3; ++i) {
        values[i] = static_cast<uint16_t>(i * 997);
    }
    ImageSpace *is = CreateNewMultiDimensionalImageSpace(1, &data, 0, nullptr, "scales.ics");
    if (!is || AddNewImageSpaceToCurrentWorkSpace(is) < 0) {
        std::abort();
    }
    is = GetCurrentImageSpace();
    SetupImageSpaceCanvas(is, 0);
    DisplayCurrentImage(is, 1);
}

// The program started once, with its settings in the harness's own folder
// and a workspace of a few image windows that every input is loaded into.
void Start()
{
    const uint8_t nothing = 0;
    const std::string input = fuzz::WriteInput(&nothing, 0, ".txt");
    setenv("XDG_CONFIG_HOME", input.substr(0, input.rfind('/')).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    enginetest::Init();
    if (InitializeApplication() != 0) {
        std::abort();
    }
    for (int k = 0; k < kWindows; ++k) {
        OpenWindow();
    }
    // The windows go with all they own before the engine does.
    std::atexit([] { CloseAllWorkSpaces(); });
}

}  // namespace

// Starting the program takes longer than an input may: it is done before
// the first one.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The loader's questions (a Temporix file, a very large count) are
    // answered yes once each input, so that the reading goes on past them;
    // an answer not asked for waits for the next input.
    static int answersWaiting = 0;
    if (answersWaiting == 0) {
        enginetest::AnswerConfirm(1);
        answersWaiting = 1;
    }
    // Every input starts from the same ranges.
    WorkSpace *ws = GetCurrentWorkSpace();
    for (int k = 1; k <= ws->nImageSpaces; ++k) {
        auto *is = static_cast<ImageSpace *>(ListGetPtrToItem(ws->imageSpaces, size_t(k)));
        is->minIntensity = is->minVal = 0.0f;
        is->maxIntensity = is->maxVal = 65535.0f;
    }
    enginetest::ClearPopupLog();
    loadScales(fuzz::WriteInput(data, size, ".txt"));
    for (const enginetest::PopupRecord &p : enginetest::PopupLog()) {
        if (p.kind == enginetest::PopupKind::Confirm && answersWaiting > 0) {
            --answersWaiting;
        }
    }
    return 0;
}
