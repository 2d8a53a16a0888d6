// Edit > Cut, Copy and Paste: whole image windows through the image
// clipboard. The clipboard record holds its own copy of everything a window
// owns (data, history, both colour tables, title) and no panel, bitmaps or
// control ids; each pasted window gets its own copies again. Copy also puts
// the picture on display on the desktop's clipboard.
#include "Kalmio.h"

#include "HYB_Funcs.h"
#include "HYB_Panel.h"
#include "ImageSpace.h"
#include "Kalmio_ui.h"
#include "MultiDimData.h"
#include "WorkSpace.h"
#include "newHistUtils.h"

#include "toolbar.h"
#include "toolbox.h"
#include "userint.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kTitleSize = 256;
constexpr int kToolbarPaste = 9;   // toolbar position of Paste (separators counted)

int *CopyTable(const int *table, int entries)
{
    if (!table || entries <= 0) {
        return nullptr;
    }
    const size_t bytes = sizeof(int) * static_cast<size_t>(entries);
    auto *copy = static_cast<int *>(std::malloc(bytes));
    if (copy) {
        std::memcpy(copy, table, bytes);
    }
    return copy;
}

// A record with the settings of source and its own copies of the data set,
// history, colour tables and title; no panel, bitmaps, ring ids or scroll
// bars. False when a block cannot be had (the popup of SetupNewMdData shown
// for the data set); out then owns nothing.
bool CopyRecord(const ImageSpace &source, ImageSpace &out)
{
    out = source;
    out.panel = 0;
    out.ringIds = nullptr;
    out.hScrollBar = 0;
    out.vScrollBar = 0;
    out.cachedBitmaps = nullptr;
    out.cachedBitmapCount = 0;
    out.currentBitmap = 0;
    std::memset(out.controlsDiscarded, 0, sizeof out.controlsDiscarded);
    out.data.data = nullptr;
    out.data.daa = nullptr;
    out.history = nullptr;
    out.historyCount = 0;
    out.colourTable = nullptr;
    out.originalColourTable = nullptr;
    out.title = nullptr;

    const MdData &d = source.data;
    if (!d.data || SetupNewMdData(d.dataType, d.nDims, d.dims, &out.data) != 0) {
        out = ImageSpace{};
        return false;
    }
    std::memcpy(out.data.data, d.data, static_cast<size_t>(d.nBytes));
    std::memcpy(out.data.indexes, d.indexes, sizeof d.indexes);

    const int entries = source.colourTableSize;
    out.colourTable = CopyTable(source.colourTable, entries);
    out.originalColourTable = CopyTable(source.originalColourTable, entries);
    out.title = static_cast<char *>(std::calloc(kTitleSize, 1));
    const bool complete =
        StoreHistory(source.history, source.historyCount, &out.history, &out.historyCount, 0) ==
            0 &&
        out.title && (out.colourTable || !source.colourTable) &&
        (out.originalColourTable || !source.originalColourTable);
    if (!complete) {
        DiscardImageSpace(&out);
        out = ImageSpace{};
        return false;
    }
    if (source.title) {
        StringCopyMax(out.title, source.title, kTitleSize - 1);
    }
    return true;
}

// Copy: the current image window to the clipboard. 0, or -1 when there is
// no window or the copy failed (the clipboard is then empty).
int CopyCurrentImageSpace()
{
    const ImageSpace *source = GetCurrentImageSpace();
    if (!source) {
        return -1;
    }
    SetWaitCursor(1);
    DiscardImageSpace(&copyIS);
    copyIS = ImageSpace{};
    SetPasteAvailable(0);
    ImageSpace copy{};
    if (!CopyRecord(*source, copy)) {
        MessagePopup("Error copying image", "The copy command cannot be completed.");
        SetWaitCursor(0);
        return -1;
    }
    copyIS = copy;
    SetPasteAvailable(1);
    ClipboardPutBitmap(source->currentBitmap);
    SetWaitCursor(0);
    return 0;
}

}  // namespace

void SetPasteAvailable(int available)
{
    gPasteISAvailable = available ? 1 : 0;
    for (int i = 1; i <= GetNumberOfWorkSpaces(); ++i) {
        const auto *ws = static_cast<const WorkSpace *>(
            ListGetPtrToItem(gWorkspaces, static_cast<size_t>(i)));
        if (!ws) {
            continue;
        }
        SetMenuBarAttribute(GetPanelMenuBar(ws->panel), MAINMENU_EDIT_PASTE, ATTR_DIMMED,
                            1 - gPasteISAvailable);
        if (ws->toolbar) {
            Toolbar_SetItemDimmed(ws->toolbar, kToolbarPaste, 1 - gPasteISAvailable);
        }
    }
}

void cbCopyImageSpace(int, int, void *, int)
{
    CopyCurrentImageSpace();
}

void cbCutImageSpace(int, int, void *, int)
{
    // A window whose copy failed stays: nothing of it would be left.
    if (CopyCurrentImageSpace() == 0) {
        cbCloseImage(0, 0, nullptr, 0);
    }
}

void cbPasteImageSpace(int, int, void *, int)
{
    if (gPasteISAvailable != 1 || !GetCurrentWorkSpace()) {
        return;
    }
    SetWaitCursor(1);
    ImageSpace record{};
    if (!CopyRecord(copyIS, record)) {
        MessagePopup("Error pasteing image", "The paste command cannot be completed.");
        SetWaitCursor(0);
        return;
    }
    if (InitializeHYBPanel(&record) < 0) {
        DiscardImageSpace(&record);
        SetWaitCursor(0);
        return;
    }
    // The controls are filled from the data set and its labels, which take
    // a "c" dimension for colour with its first three planes; the window
    // shows the modes and planes the copied one showed.
    const ImageSpace modes = record;
    SetHYXControlValues(&record);
    record.colourOn = modes.colourOn;
    record.colourDim = modes.colourDim;
    record.redPlane = modes.redPlane;
    record.greenPlane = modes.greenPlane;
    record.bluePlane = modes.bluePlane;
    record.intensityOn = modes.intensityOn;
    record.intensityDim = modes.intensityDim;
    SetDimensionGroupValues(&record);

    setImageDisplayTitle(&record, nullptr);
    SetCtrlAttribute(record.panel, HYB_PANEL_CANVAS, ATTR_HEIGHT, record.data.dims[1]);
    SetCtrlAttribute(record.panel, HYB_PANEL_CANVAS, ATTR_WIDTH, record.data.dims[0]);
    if (AddNewImageSpaceToCurrentWorkSpace(&record) < 0) {
        DiscardImageSpace(&record);
        SetWaitCursor(0);
        return;
    }
    ImageSpace *is = GetCurrentImageSpace();
    DisplayPanel(is->panel);
    SetupImageSpaceCanvas(is, 0);
    DisplayCurrentImage(is, 1);
    SetActivePanel(is->panel);
    SetWaitCursor(0);
}
