// Image spaces: creation, titles, the current one, drawing the current
// plane through the cache of display bitmaps, and releasing one.
#include "ImageSpace.h"

#include "HYB_Funcs.h"
#include "HYB_Panel.h"
#include "Kalmio_ui.h"
#include "MultiDimData.h"
#include "WorkSpace.h"
#include "newHistUtils.h"

#include "toolbox.h"
#include "userint.h"
#include "utility.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Starts on; SlotsNeeded reads it on each call, so a slot array made under one setting no longer
// matches once cbCacheBitmaps flips it, and DisplayCurrentImage rebuilds that array on the
// record's next draw.
int cacheBitmaps = 1;

namespace {

// Creation fills this one record and returns its address, so each call resets what the previous
// call returned.
ImageSpace newImageSpace = {};
ImageSpace spareImageSpace = {};
// List position (from 1) of the current image space in the current workspace's list;
// InitialiseImageSpaceControl sets it to 0, and GetCurrentImageSpace rejects only negative values.
int currentImageSpaceIndex = 0;

constexpr int kTitleSize = 256;   // bytes of a title block: 255 characters and the zero
// One entry per value of an 8-bit pixel.
constexpr int kColourTableSize = 256;

int *NewGreyTable()
{
    auto *table = static_cast<int *>(std::malloc(kColourTableSize * sizeof(int)));
    if (table) {
        for (int i = 0; i < kColourTableSize; ++i) {
            // Puts i into all three colour bytes, so 128 becomes 0x808080, a grey of equal red,
            // green and blue.
            table[i] = i * 0x010101;
        }
    }
    return table;
}

// Releases what creation took for a record that never became a window.
void ReleaseUnfinished(ImageSpace &is)
{
    // The record was reset at the start of creation, so parts not yet allocated are null and
    // freeing them does nothing.
    std::free(is.title);
    std::free(is.history);
    std::free(is.colourTable);
    std::free(is.originalColourTable);
    is = ImageSpace{};
}

// Slots the cache needs for the record's data set and the option as it is.
int SlotsNeeded(const ImageSpace &is)
{
    // With the cache on, a data set with dims[2] = 40 gets 40 slots, one per plane picked by
    // indexes[2]; a non-positive dims[2] still gets one.
    if (is.data.nDims <= 2 || !cacheBitmaps) {
        return 1;
    }
    return is.data.dims[2] > 0 ? is.data.dims[2] : 1;
}

ImageSpace *ImageSpaceOfCurrentWorkSpace(int position)
{
    const WorkSpace *ws = GetCurrentWorkSpace();
    // List positions start at 1, so 0 and negatives give null.
    if (!ws || !ws->imageSpaces || position < 1) {
        return nullptr;
    }
    return static_cast<ImageSpace *>(
        ListGetPtrToItem(ws->imageSpaces, static_cast<size_t>(position)));
}

}  // namespace

// ---------------------------------------------------------------------------
// The current image space

int InitialiseImageSpaceControl(void)
{
    currentImageSpaceIndex = 0;
    return 0;
}

void SetCurrentImageSpaceIndex(int index)
{
    currentImageSpaceIndex = index;
}

int GetCurrentImageSpaceIndex(void)
{
    return currentImageSpaceIndex;
}

ImageSpace *GetCurrentImageSpace(void)
{
    WorkSpace *ws = GetCurrentWorkSpace();
    // Only a missing workspace or a negative index is turned away here; other positions go
    // straight to the list lookup.
    if (!ws || currentImageSpaceIndex < 0) {
        return nullptr;
    }
    return static_cast<ImageSpace *>(
        ListGetPtrToItem(ws->imageSpaces, static_cast<size_t>(currentImageSpaceIndex)));
}

// ---------------------------------------------------------------------------
// Creation and titles

ImageSpace *CreateNewMultiDimensionalImageSpace(int kind, MdData *data, int historyCount,
                                                HistoryLine *history, const char *path)
{
    if (!data) {
        return nullptr;
    }
    ImageSpace &is = newImageSpace;
    is = ImageSpace{};
    // A struct copy: the data block pointer is shared with the caller's MdData, not duplicated.
    is.data = *data;
    // The kind is checked only after the reset and copy, so a rejected call still leaves the
    // module record holding the data description, but no allocations.
    if (kind != 1) {
        return nullptr;
    }
    // Zeroed, so the title is an empty string until setImageDisplayTitle writes it; a failed
    // allocation is caught with the others below.
    is.title = static_cast<char *>(std::calloc(kTitleSize, 1));

    GetNewDataSetMinMax(is.data.data, is.data.dataType, is.data.nBytes, &is.minVal, &is.maxVal);
    // Keep the range found in the data apart from minVal/maxVal, which SetActiveDisplayRange
    // overwrites while intensityOn is off.
    is.originalMinVal = is.minVal;
    is.originalMaxVal = is.maxVal;
    // These are what GetActiveDisplayRange reports while intensityOn is set, until the histogram
    // dialog stores a range.
    is.minIntensity = -1.0f;
    is.maxIntensity = -1.0f;

    if (history) {
        SetImageSpaceHistory(&is, history, historyCount);
    } else {
        // The history of the file just read, from the library's table.
        int lines = 0;
        TWN_GetNumberICSHistoryLines(&lines);
        // A negative line count is taken as none; with zero lines the library table is not read
        // and an empty history is stored.
        std::vector<HistoryLine> copy(static_cast<size_t>(lines > 0 ? lines : 0));
        if (!copy.empty()) {
            TWN_GetICSHistory(copy.data());
        }
        SetImageSpaceHistory(&is, copy.data(), static_cast<int>(copy.size()));
    }

    is.colourTable = NewGreyTable();
    is.originalColourTable = NewGreyTable();
    is.colourTableSize = kColourTableSize;

    // Any failed allocation or panel setup releases what was taken and leaves the module record
    // zeroed.
    if (!is.title || !is.colourTable || !is.originalColourTable || InitializeHYBPanel(&is) < 0) {
        ReleaseUnfinished(is);
        return nullptr;
    }
    SetHYXControlValues(&is);

    // The canvas matches one plane exactly: height dims[1], width dims[0].
    SetCtrlAttribute(is.panel, HYB_PANEL_CANVAS, ATTR_HEIGHT, is.data.dims[1]);
    SetCtrlAttribute(is.panel, HYB_PANEL_CANVAS, ATTR_WIDTH, is.data.dims[0]);
    DisplayPanel(is.panel);
    // After the panel exists, because the title routine compares panels to skip this window and
    // sets the panel's title.
    setImageDisplayTitle(&is, path);
    return &is;
}

int SetImageSpaceHistory(ImageSpace *is, const HistoryLine *history, int count)
{
    if (!is) {
        return -1;
    }
    return StoreHistory(history, count, &is->history, &is->historyCount, 0);
}

int setImageDisplayTitle(ImageSpace *is, const char *path)
{
    if (!is || !is->title) {
        return -1;
    }
    constexpr size_t kMaxTitle = kTitleSize - 1;
    if (path) {
        char name[MAX_FILENAME_LEN + 1] = "";
        SplitPath(path, nullptr, nullptr, name);
        StringCopyMax(is->title, name, kMaxTitle);
    }
    // Each window whose title equals this one adds a "~". At full length
    // the "~"s replace the last characters instead, so the title stays
    // within its block and still differs from the ones it met.
    const std::string base = is->title;
    // Number of "~"s added so far.
    size_t tildes = 0;
    auto candidate = [&] {
        // Keeps as much of the base as still fits in 255 characters: base "a.ics" with 2 tildes
        // gives "a.ics~~"; a 255-character base with 1 tilde keeps 254 characters and then "~".
        const size_t keep = tildes >= kMaxTitle ? 0 : std::min(base.size(), kMaxTitle - tildes);
        return base.substr(0, keep) + std::string(std::min(tildes, kMaxTitle), '~');
    };
    std::string title = base;
    const WorkSpace *ws = GetCurrentWorkSpace();
    const int count = ws ? ws->nImageSpaces : 0;
    // Passes repeat until one finds no equal title, because a lengthened title can now equal a
    // window already passed; 255 tildes ends the search.
    for (bool lengthened = true; lengthened && tildes < kMaxTitle;) {
        lengthened = false;
        for (int k = 1; k <= count && tildes < kMaxTitle; ++k) {
            const ImageSpace *other = ImageSpaceOfCurrentWorkSpace(k);
            if (!other) {
                // A missing list item stops here with the stored title unchanged.
                return -1;
            }
            if (other->panel != is->panel && other->title && title == other->title) {
                ++tildes;
                title = candidate();
                lengthened = true;
            }
        }
    }
    // Fits the block, since candidates never exceed 255 characters.
    std::snprintf(is->title, kTitleSize, "%s", title.c_str());
    char panelTitle[kTitleSize + 16];
    // The zoom is truncated to a whole percent: scale 0.5 gives "name 50%".
    std::snprintf(panelTitle, sizeof panelTitle, "%s %d%%", is->title,
                  static_cast<int>(100.0f * is->scale));
    SetPanelAttribute(is->panel, ATTR_TITLE, panelTitle);
    return 0;
}

ImageSpace *CopyMultiDimensionalImageSpace(void)
{
    return &spareImageSpace;
}

// ---------------------------------------------------------------------------
// Drawing

int DisplayCurrentImage(ImageSpace *is, int resetCache)
{
    if (!is) {
        return -1;
    }
    // A slot array made for another cache setting (the option was switched
    // while another window was current) is made again first.
    if (resetCache == 1 || (is->cachedBitmaps && is->cachedBitmapCount != SlotsNeeded(*is))) {
        FreeCachedBitmaps(is);
    }
    // Cache off always uses slot 0, whose bitmap AssignCurrent2DPlaneToImageSpace rebuilds for
    // every draw.
    const int slot = cacheBitmaps ? is->data.indexes[2] : 0;
    // On failure the slot array is rebuilt empty and nothing is drawn, yet 0 is returned.
    if (AssignCurrent2DPlaneToImageSpace(is, slot) != 0) {
        FreeCachedBitmaps(is);
        return 0;
    }
    CanvasDrawBitmap(is->panel, HYB_PANEL_CANVAS, is->currentBitmap, is->fov,
                     MakeRect(0, 0, VAL_TO_EDGE, VAL_TO_EDGE));
    UpdateOverviewIfNecessary(is);
    return 0;
}

int FreeCachedBitmaps(ImageSpace *is)
{
    if (!is) {
        return 0;
    }
    if (is->cachedBitmaps) {
        for (int i = 0; i < is->cachedBitmapCount; ++i) {
            // A positive id is a bitmap; 0 marks an empty slot.
            if (is->cachedBitmaps[i] > 0) {
                DiscardBitmap(is->cachedBitmaps[i]);
            }
        }
    }
    std::free(is->cachedBitmaps);
    // The bitmap on display went with the others.
    is->currentBitmap = 0;
    const int slots = SlotsNeeded(*is);
    // calloc zeroes every slot, so each plane is built on first display; if it fails the count is
    // 0 and every slot is then out of range.
    is->cachedBitmaps = static_cast<int *>(std::calloc(static_cast<size_t>(slots), sizeof(int)));
    is->cachedBitmapCount = is->cachedBitmaps ? slots : 0;
    return 0;
}

int AssignCurrent2DPlaneToImageSpace(ImageSpace *is, int slot)
{
    if (!is || !is->cachedBitmaps || slot < 0 || slot >= is->cachedBitmapCount) {
        return -1;
    }
    int *bitmap = &is->cachedBitmaps[slot];
    // With the cache off, the one slot holds whatever plane was shown last, so it is always built
    // again.
    if (*bitmap == 0 || !cacheBitmaps) {
        if (CreateCachedBitmap(is, is->data.indexes, bitmap) != 0) {
            return -1;
        }
    }
    is->currentBitmap = *bitmap;
    return 0;
}

int CreateCachedBitmap(ImageSpace *is, int indexes[8], int *slot)
{
    if (!is || !slot) {
        return -1;
    }
    // An 8-bit bitmap made again (the cache off) takes the plane in place.
    if (*slot != 0 && is->colourOn != 1) {
        unsigned char *pixels = UpdateBitmapPixels(*slot, is->data.dims[0], is->data.dims[1], is->colourTable);
        if (pixels) {
            return Get2DPlaneImage(is, -1, &pixels, indexes);
        }
    }
    unsigned char *bits = nullptr;
    // Get2DPlaneImage supplies the pixel block, which is freed once the bitmap has taken it.
    if (Get2DPlaneImage(is, -1, &bits, indexes) != 0) {
        DisplayNoMemoryError();
        return -1;
    }
    const bool colour = is->colourOn == 1;
    // Colour is drawn as 24-bit with no table; grey is 8-bit through the record's colour table.
    const int depth = colour ? 24 : 8;
    const int *table = colour ? nullptr : is->colourTable;
    int result = 0;
    char message[64];
    if (*slot == 0) {
        int id = 0;
        const int error =
            NewBitmap(-1, depth, is->data.dims[0], is->data.dims[1], table, bits, nullptr, &id);
        if (error < 0) {
            std::snprintf(message, sizeof message, "Bitmap could not be created, error %d\n", error);
            MessagePopup("Error", message);
            result = -1;
        } else {
            *slot = id;
        }
    } else {
        // Keeps the bitmap id in the slot and replaces only its pixels.
        const int error = SetBitmapData(*slot, -1, depth, table, bits, nullptr);
        if (error < 0) {
            std::snprintf(message, sizeof message, "Bitmap could not be modified, error %d", error);
            MessagePopup("Error", message);
            result = -1;
        }
    }
    // Freed on success and failure alike.
    std::free(bits);
    return result;
}

int IfDoCacheBitmap(void)
{
    return cacheBitmaps;
}

// ---------------------------------------------------------------------------
// Release

int DiscardImageSpace(ImageSpace *is)
{
    if (!is) {
        return 0;
    }
    // The record owns the data block from creation on, so it goes with the record.
    std::free(is->data.data);
    is->data.data = nullptr;
    is->data.daa = nullptr;   // pointed into the block
    std::free(is->history);
    is->history = nullptr;
    is->historyCount = 0;
    std::free(is->colourTable);
    is->colourTable = nullptr;
    std::free(is->originalColourTable);
    is->originalColourTable = nullptr;
    std::free(is->ringIds);
    is->ringIds = nullptr;
    // Panel handles above 0 are real panels; the field is zeroed either way.
    if (is->panel > 0) {
        DiscardPanel(is->panel);
    }
    is->panel = 0;
    if (is->cachedBitmaps) {
        for (int i = 0; i < is->cachedBitmapCount; ++i) {
            if (is->cachedBitmaps[i] > 0) {
                DiscardBitmap(is->cachedBitmaps[i]);
            }
        }
    }
    std::free(is->cachedBitmaps);
    is->cachedBitmaps = nullptr;
    is->cachedBitmapCount = 0;
    is->currentBitmap = 0;
    std::free(is->title);
    is->title = nullptr;
    return 0;
}

// ---------------------------------------------------------------------------
// Options > Cache Display Bitmaps

void cbCacheBitmaps(int, int, void *, int)
{
    // The option is one for the whole program: every workspace's menu shows
    // it the same way, whichever menu bar it was chosen from.
    cacheBitmaps = cacheBitmaps ? 0 : 1;
    // Workspaces occupy list positions 1 to the count.
    for (int i = 1; i <= GetNumberOfWorkSpaces(); ++i) {
        const auto *ws = static_cast<const WorkSpace *>(
            ListGetPtrToItem(gWorkspaces, static_cast<size_t>(i)));
        if (ws) {
            SetMenuBarAttribute(GetPanelMenuBar(ws->panel), MAINMENU_OPTIONS_CACHEBITMAPS,
                                ATTR_CHECKED, cacheBitmaps);
        }
    }
    // Only the current window is rebuilt now; the others rebuild their slot arrays when next
    // drawn, since their counts no longer match SlotsNeeded.
    DisplayCurrentImage(GetCurrentImageSpace(), 1);
}
