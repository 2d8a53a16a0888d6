// The Arithmetic dialog's buttons: OK combines the two image windows picked
// element by element into a new image window of the current workspace,
// which takes the first window's history; Cancel hides the dialog.
#include "HYB_Funcs.h"

#include "ImageSpace.h"
#include "Kalmio.h"
#include "Kalmio_ui.h"
#include "MultiDimData.h"
#include "WindowMenu.h"
#include "WorkSpace.h"
#include "newHistUtils.h"

#include "toolbox.h"
#include "userint.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kMaxTitle = 255;   // a window's title block holds 255 characters

// The image window at a 1-based position of the current workspace's list;
// null for a position outside it (the dialog's rings may be older than the
// list, and position 0 would name the list's last item).
ImageSpace *ImageAtPosition(int position)
{
    const WorkSpace *ws = GetCurrentWorkSpace();
    if (!ws || position < 1 || position > ws->nImageSpaces) {
        return nullptr;
    }
    return static_cast<ImageSpace *>(
        ListGetPtrToItem(ws->imageSpaces, static_cast<size_t>(position)));
}

// The refusal of a pair of operands, or null when they can be combined.
const char *Refusal(const ImageSpace *a, const ImageSpace *b)
{
    if (!a || !b) {
        return "Error obtaining image for arithmetic.";
    }
    if (a->data.nDims != b->data.nDims) {
        return "Images must have the same number of dimensions for arithmetic.";
    }
    for (int i = 0; i < a->data.nDims && i < 8; ++i) {
        if (a->data.dims[i] != b->data.dims[i]) {
            return "The number of dimensions in the two images selected need to be identical.";
        }
    }
    if (a->data.dataType != b->data.dataType) {
        return "Images must have the same number of data format for arithmetic.";
    }
    return nullptr;
}

// "first op second", cut to a title's length without splitting a UTF-8
// character.
std::string CombinedTitle(const ImageSpace *a, const ImageSpace *b, int operation)
{
    static const char *const kSymbols[] = {" + ", " - ", " x ", " / "};
    const char *symbol = operation >= 0 && operation < 4 ? kSymbols[operation] : " ? ";
    std::string title = std::string(a->title ? a->title : "") + symbol + (b->title ? b->title : "");
    if (title.size() > kMaxTitle) {
        size_t n = kMaxTitle;
        while (n > 0 && (static_cast<unsigned char>(title[n]) & 0xC0) == 0x80) {
            --n;
        }
        title.resize(n);
    }
    return title;
}

}  // namespace

int cbArithmeticOk(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) {
        return 0;
    }
    int first = 0;
    int second = 0;
    int operation = 0;
    GetCtrlVal(panel, ARITHMETIC_IMAGE1, &first);
    GetCtrlVal(panel, ARITHMETIC_IMAGE2, &second);
    GetCtrlVal(panel, ARITHMETIC_OPERATOR, &operation);

    const ImageSpace *a = ImageAtPosition(first);
    const ImageSpace *b = ImageAtPosition(second);
    if (const char *refusal = Refusal(a, b)) {
        MessagePopup("Error", refusal);
        return -1;
    }
    const std::string title = CombinedTitle(a, b, operation);

    SetWaitCursor(1);
    MdData combined{};
    if (MdDataArithmetic(a->data, b->data, &combined, operation, a->data.dataType,
                         a->data.nBytes) != 0) {
        SetWaitCursor(0);
        return -1;
    }
    // The new window's own copy of the first image's history (a block even
    // for no lines, so that no other history is taken in its place).
    HistoryLine *history = nullptr;
    int historyCount = 0;
    if (StoreHistory(a->history, a->historyCount, &history, &historyCount, 0) != 0) {
        std::free(combined.data);
        SetWaitCursor(0);
        DisplayNoMemoryError();
        return -1;
    }
    // The title is set as it stands: a "/" between the two names is no
    // folder separator.
    ImageSpace *record =
        CreateNewMultiDimensionalImageSpace(1, &combined, historyCount, history, nullptr);
    std::free(history);
    if (!record) {
        std::free(combined.data);
        SetWaitCursor(0);
        return -1;
    }
    std::snprintf(record->title, kMaxTitle + 1, "%s", title.c_str());
    setImageDisplayTitle(record, nullptr);
    if (AddNewImageSpaceToCurrentWorkSpace(record) < 0) {
        DiscardImageSpace(record);
        SetWaitCursor(0);
        return -1;
    }
    ImageSpace *is = GetCurrentImageSpace();
    SetupImageSpaceCanvas(is, 0);
    DisplayCurrentImage(is, 1);
    WindowMenuHidePanel(panel);
    SetActivePanel(is->panel);
    SetWaitCursor(0);
    return 0;
}

int cbCancelArithmetic(int panel, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT) {
        WindowMenuHidePanel(panel);
    }
    return 0;
}
