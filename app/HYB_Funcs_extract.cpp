// Processing > Extract/Delete data: a range of indexes along the last
// dimension of the current image window (or everything outside it) is
// copied into a new image window, or the rest is kept and the window's data
// replaced in place. The last dimension is cut because its slices lie one
// after another in memory; any other dimension is swapped into the last
// place first. The history's per-dimension values follow the cut.
#include "HYB_Funcs.h"

#include "HYB_Panel.h"
#include "ImageSpace.h"
#include "Kalmio.h"
#include "MultiDimData.h"
#include "WorkSpace.h"
#include "newHistUtils.h"
#include "userint.h"
#include "utility.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr char kBadRegion[] =
    "Start of the region indicated is greater than the end of the indicated region.\n"
    "Please select a valid region to process.";
constexpr char kSplitWarning[] =
    "The operation you have requested will result in the creation of a data set\n"
    "that concatenates two seperate regions of data. Values in the image file History\n"
    "that describe the extent and offset of the data will be removed!\n"
    "Are you sure you wish to continue?";
constexpr char kAllData[] =
    "You have selected all current data. Please select a only subset of the data for "
    "extraction/deletion.";

// Index of the dimension ring remembered when the user clicks it, put back
// when the swap fails.
int rememberedRingIndex = 0;

std::string Key(const HistoryLine &line)
{
    return std::string(line.key, strnlen(line.key, sizeof line.key));
}

bool KeyIs(const HistoryLine &line, const char *key)
{
    return strcasecmp(Key(line).c_str(), key) == 0;
}

bool IsPerDimensionKey(const HistoryLine &line)
{
    const std::string key = Key(line);
    if (!key.empty() && key.back() == '*') {
        return true;
    }
    for (const char *k : {"labels", "units", "extents", "offsets", "dimensions"}) {
        if (strcasecmp(key.c_str(), k) == 0) {
            return true;
        }
    }
    return false;
}

// m tokens of a value: each runs to the next blank or the end, and the
// reading steps over one character after it (two blanks give an empty
// token); tokens missing at the end are empty.
std::vector<std::string> Tokens(const HistoryLine &line, int m)
{
    const std::string value(line.value, strnlen(line.value, sizeof line.value));
    std::vector<std::string> tokens;
    size_t pos = 0;
    for (int i = 0; i < m; ++i) {
        if (pos >= value.size()) {
            tokens.emplace_back();
            continue;
        }
        const size_t end = std::min(value.find(' ', pos), value.size());
        tokens.push_back(value.substr(pos, end - pos));
        pos = end + 1;
    }
    return tokens;
}

// The tokens joined by single blanks, cut to what the value holds.
void Rewrite(HistoryLine &line, const std::vector<std::string> &tokens)
{
    std::string value;
    for (size_t i = 0; i < tokens.size(); ++i) {
        value += (i ? " " : "") + tokens[i];
    }
    std::snprintf(line.value, sizeof line.value, "%s", value.c_str());
}

std::string Number(double x)
{
    char text[512];
    std::snprintf(text, sizeof text, (x < 1.0 || x > 1000.0) ? "%e" : "%f", x);
    return text;
}

// The token of a 1-based dimension of every line keyed `key`, rewritten by
// change (which gets the old token). Lines whose dimension is outside
// nDims are left alone.
template <typename Change>
void RewriteToken(int count, HistoryLine *history, int nDims, int dim, const char *key,
                  Change change)
{
    if (!history || dim < 1 || dim > nDims) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (KeyIs(history[i], key)) {
            std::vector<std::string> tokens = Tokens(history[i], nDims);
            tokens[dim - 1] = change(tokens[dim - 1]);
            Rewrite(history[i], tokens);
        }
    }
}

// A double as an int without undefined behaviour: truncated, held in range,
// 0 for not-a-number.
int TruncatedInt(double x)
{
    if (std::isnan(x)) {
        return 0;
    }
    return static_cast<int>(std::clamp(x, static_cast<double>(INT32_MIN),
                                       static_cast<double>(INT32_MAX)));
}

int Refuse(const char *message)
{
    MessagePopup("Error", message);
    SetWaitCursor(0);
    return -1;
}

// The window's data set cut to the slices kept: [low, high] when
// keepInside, else everything outside it. nDims of the result is one less
// when a single slice of a set of more than two dimensions is kept. 0, or
// -1 after the memory popup.
int CutLastDimension(const MdData &d, int low, int high, bool keepInside, int newSize,
                     MdData *out)
{
    const int n = d.nDims;
    const int last = n - 1;
    int dims[8];
    std::copy(std::begin(d.dims), std::end(d.dims), dims);
    // A two-dimensional set keeps its second dimension as a single row, so
    // that it can still be shown.
    const int newDims = (newSize == 1 && n > 2) ? n - 1 : n;
    dims[last] = newSize;
    if (SetupNewMdData(d.dataType, newDims, dims, out) < 0) {
        return -1;
    }
    int planeIndexes[8] = {};
    const auto slice = [&](int k) {
        planeIndexes[last] = k;
        return static_cast<const char *>(
            Get2DImageDataPtrForIndexes(d.daa, d.dataType, n, planeIndexes));
    };
    const size_t sliceBytes = static_cast<size_t>(out->nBytes) / static_cast<size_t>(newSize);
    char *dst = static_cast<char *>(out->data);
    if (keepInside) {
        std::memcpy(dst, slice(low), sliceBytes * static_cast<size_t>(newSize));
    } else {
        if (low > 0) {
            std::memcpy(dst, slice(0), sliceBytes * static_cast<size_t>(low));
            dst += sliceBytes * static_cast<size_t>(low);
        }
        if (high < d.dims[last] - 1) {
            std::memcpy(dst, slice(high + 1),
                        sliceBytes * static_cast<size_t>(d.dims[last] - 1 - high));
        }
    }
    return 0;
}

// Colour and sum display that the cut leaves without their dimension are
// switched off; colour planes past the end of a shortened dimension are
// held on its last plane.
void KeepModesInsideData(ImageSpace *is)
{
    const MdData &d = is->data;
    if (is->colourOn == 1 && (is->colourDim < 0 || is->colourDim >= d.nDims)) {
        is->colourOn = 0;
        is->colourDim = -1;
    }
    if (is->colourOn == 1) {
        const int lastPlane = std::max(d.dims[is->colourDim] - 1, 0);
        is->redPlane = std::min(is->redPlane, lastPlane);
        is->greenPlane = std::min(is->greenPlane, lastPlane);
        is->bluePlane = std::min(is->bluePlane, lastPlane);
    }
    if (is->intensityOn == 1 && (is->intensityDim < 0 || is->intensityDim >= d.nDims)) {
        is->intensityOn = 0;
        is->intensityDim = -1;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// History

int removeDimensionFromHistory(int count, HistoryLine *history, int nDims, int dim)
{
    for (int i = 0; history && nDims >= 0 && i < count; ++i) {
        if (IsPerDimensionKey(history[i])) {
            std::vector<std::string> tokens = Tokens(history[i], nDims);
            if (dim >= 0 && dim < nDims) {
                tokens.erase(tokens.begin() + dim);
            }
            Rewrite(history[i], tokens);
        }
    }
    return 0;
}

double truncateHistoryEntriesForDimension(int count, HistoryLine *history, int nDims, int dim,
                                          int oldSize, int newSize)
{
    double oldExtent = -1.0;
    const double ratio = oldSize != 0 ? static_cast<double>(newSize) / oldSize : 0.0;
    RewriteToken(count, history, nDims, dim, "extents", [&](const std::string &token) {
        oldExtent = std::atof(token.c_str());
        return Number(oldExtent * ratio);
    });
    RewriteToken(count, history, nDims, dim, "dimensions",
                 [&](const std::string &) { return std::to_string(newSize); });
    return oldExtent == -1.0 ? 0.0 : oldExtent;
}

int truncateOffsetEntriesForDimension(int count, HistoryLine *history, int nDims, int dim,
                                      int oldSize, int firstIndex, double extent)
{
    double oldOffset = 0.0;
    const double shift =
        oldSize != 0 ? extent * (static_cast<double>(firstIndex) / oldSize) : 0.0;
    RewriteToken(count, history, nDims, dim, "offsets", [&](const std::string &token) {
        oldOffset = std::atof(token.c_str());
        return Number(oldOffset + shift);
    });
    return TruncatedInt(oldOffset);
}

int removeInvalidHistoryItems(int count, HistoryLine **history, int *newCount)
{
    if (!history || !newCount) {
        return -1;
    }
    const int n = *history ? std::max(count, 0) : 0;
    auto *kept = static_cast<HistoryLine *>(
        std::malloc(sizeof(HistoryLine) * static_cast<size_t>(std::max(n, 1))));
    if (!kept) {
        return -1;
    }
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (!KeyIs((*history)[i], "offsets") && !KeyIs((*history)[i], "extents")) {
            kept[k++] = (*history)[i];
        }
    }
    std::free(*history);
    *history = kept;
    *newCount = k;
    return 0;
}

// ---------------------------------------------------------------------------
// The dialog

void cbExtractDeleteData(int, int, void *callbackData, int)
{
    ImageSpace *is = GetCurrentImageSpace();
    if (!is || !is->ringIds || is->data.nDims < 2 || is->data.nDims > 8) {
        return;
    }
    const int n = is->data.nDims;
    ClearListCtrl(extractPanel, EXTRACTOR_DIMSELECT_RING);
    for (int i = 0; i < n; ++i) {
        SetCtrlIndex(is->panel, is->ringIds[i], i);
        char label[256] = "";
        GetLabelFromIndex(is->panel, is->ringIds[i], i, label);
        label[9] = '\0';   // labels are kept in fields of 10 characters
        InsertListItem(extractPanel, EXTRACTOR_DIMSELECT_RING, -1, label, i);
    }
    SetCtrlVal(extractPanel, EXTRACTOR_DIMSELECT_RING, n - 1);
    const int lastIndex = is->data.dims[n - 1] - 1;
    for (int control : {EXTRACTOR_LOW_INDEX, EXTRACTOR_HIGH_INDEX}) {
        SetCtrlAttribute(extractPanel, control, ATTR_MAX_VALUE, lastIndex);
    }
    SetCtrlVal(extractPanel, EXTRACTOR_LOW_INDEX, 0);
    SetCtrlVal(extractPanel, EXTRACTOR_HIGH_INDEX, lastIndex);
    if (!callbackData) {
        InstallPopup(extractPanel);
    }
}

int cbExtractDimensionChanged(int panel, int control, int event, void *, int, int)
{
    if (event == EVENT_LEFT_CLICK) {
        GetCtrlIndex(panel, control, &rememberedRingIndex);
        return 0;
    }
    if (event != EVENT_COMMIT) {
        return 0;
    }
    ImageSpace *is = GetCurrentImageSpace();
    if (!is || !is->ringIds || is->data.nDims < 2 || is->data.nDims > 8) {
        return 0;
    }
    int chosen = 0;
    GetCtrlIndex(panel, control, &chosen);
    const int lastRing = is->ringIds[is->data.nDims - 1];
    int oldIndex = 0;
    GetCtrlIndex(is->panel, lastRing, &oldIndex);
    SetCtrlIndex(is->panel, lastRing, chosen);
    if (SwapDimensions(oldIndex, chosen, is->panel, lastRing) < 0) {
        SetCtrlIndex(panel, control, rememberedRingIndex);
    }
    DisplayCurrentImage(GetCurrentImageSpace(), 1);
    static int refresh = 1;
    cbExtractDeleteData(0, 0, &refresh, 0);
    return 0;
}

int cbCancelExtract(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT) {
        RemovePopup(0);
    }
    return 0;
}

int cbProcessRegion(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) {
        return 0;
    }
    ImageSpace *is = GetCurrentImageSpace();
    if (!is || is->data.nDims < 2 || is->data.nDims > 8 || !is->data.daa) {
        return -1;
    }
    SetWaitCursor(1);
    int low = 0, high = 0, outside = 0, toBin = 0;
    GetCtrlVal(panel, EXTRACTOR_LOW_INDEX, &low);
    GetCtrlVal(panel, EXTRACTOR_HIGH_INDEX, &high);
    GetCtrlVal(panel, EXTRACTOR_INCLUDE_EXCLUDE_REG, &outside);
    GetCtrlVal(panel, EXTRACTOR_WINDOW_DELETE, &toBin);

    const int n = is->data.nDims;
    const int size = is->data.dims[n - 1];
    // A range reaching outside the dimension is no valid region either.
    if (low > high || low < 0 || high > size - 1) {
        return Refuse(kBadRegion);
    }
    // For the bin the choice names what goes; keep the other side.
    const bool keepOutside = (toBin == 1) ? outside == 0 : outside == 1;
    const bool split = keepOutside && low != 0 && high != size - 1;
    if (split && ConfirmPopup("Warning", kSplitWarning) != 1) {
        SetWaitCursor(0);
        return -1;
    }
    const int64_t range = static_cast<int64_t>(high) - low + 1;
    const int64_t newSize = keepOutside ? size - range : range;
    if (newSize == size || newSize <= 0) {
        return Refuse(kAllData);
    }
    const int kept = static_cast<int>(newSize);

    MdData cut{};
    if (CutLastDimension(is->data, low, high, !keepOutside, kept, &cut) < 0) {
        SetWaitCursor(0);
        return -1;
    }

    HistoryLine *history = nullptr;
    int count = 0;
    StoreHistory(is->history, is->historyCount, &history, &count, 0);
    if (cut.nDims < n) {
        removeDimensionFromHistory(count, history, n - 1, n);
    } else if (!split) {
        const double extent = truncateHistoryEntriesForDimension(count, history, n, n, size, kept);
        if (extent != 0.0) {
            const int first = !keepOutside ? low : (low == 0 ? high + 1 : 0);
            truncateOffsetEntriesForDimension(count, history, n, n, size, first, extent);
        }
    } else {
        truncateHistoryEntriesForDimension(count, history, n, n, size, kept);
        removeInvalidHistoryItems(count, &history, &count);
    }

    if (toBin == 0) {
        char title[256];
        std::snprintf(title, sizeof title, "%s extract", is->title ? is->title : "");
        ImageSpace *record = CreateNewMultiDimensionalImageSpace(1, &cut, count, history, title);
        std::free(history);
        if (!record) {
            std::free(cut.data);
            SetWaitCursor(0);
            return -1;
        }
        if (AddNewImageSpaceToCurrentWorkSpace(record) < 0) {
            DiscardImageSpace(record);
            SetWaitCursor(0);
            return -1;
        }
        is = GetCurrentImageSpace();
        SetupImageSpaceCanvas(is, 0);
        DisplayPanel(is->panel);
        DisplayCurrentImage(is, 1);
    } else {
        std::free(is->data.data);
        is->data = cut;
        GetNewDataSetMinMax(cut.data, cut.dataType, cut.nBytes, &is->minVal, &is->maxVal);
        std::free(is->history);
        is->history = history;
        is->historyCount = count;
        KeepModesInsideData(is);
        if (cut.nDims < 3) {
            // The playback controls go with dimension 3: stop playing first,
            // or the timer would go on with nothing left to stop it.
            cbStopButtonPressed(is->panel, HYB_PANEL_STOP_BUTTON, EVENT_COMMIT, nullptr, 0, 0);
        }
        GetControlBoxHeight(is->panel, cut.nDims, &is->controlBoxHeight, is->controlsDiscarded);
        SetPanelSize(is->panel, is->controlBoxHeight, is->controlBoxWidth);
        SetHYXControlValues(is);
        SetupImageSpaceCanvas(is, 0);
        DisplayCurrentImage(is, 1);
    }
    RemovePopup(0);
    SetActivePanel(is->panel);
    SetWaitCursor(0);
    return 0;
}
