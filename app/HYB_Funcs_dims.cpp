// Image windows: the dimension controls below the canvas.
//
// One group per dimension beyond x and y: a ring that names the axis shown
// at that position (choosing another letter swaps two axes), a slider that
// picks the plane, a colour box (three planes of the dimension as red, green
// and blue), an intensity box (the sum over the dimension) and the hues
// button that opens the colour-plane dialog. The dimension-3 group also
// plays through its planes with the panel's own timer, so every window
// plays on its own.
//
// Between events ring k of a window always shows item k (the axis of data
// dimension k): every fill and every refused change puts them back so.
#include "HYB_Funcs.h"

#include "HYB_Panel.h"
#include "ImageIO.h"
#include "ImageSpace.h"
#include "Kalmio.h"
#include "MultiDimData.h"
#include "WorkSpace.h"
#include "newHistUtils.h"
#include "userint.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxDims = 8;
constexpr int kFirstGroup = 3;   // dimensions 1 and 2 (x and y) have no group

struct DimensionGroup {
    int slide;
    int colourBox;
    int intensityBox;
    int huesButton;
};

// The groups of dimensions 3 .. 8.
constexpr DimensionGroup kGroups[] = {
    {HYB_PANEL_DIM_3_SLIDE, HYB_PANEL_DIM3_COLOUR_CHECKBOX, HYB_PANEL_DIM3_INTENSITY_CHKBOX,
     HYB_PANEL_DIM3_HUESBUTTON},
    {HYB_PANEL_DIM_4_SLIDE, HYB_PANEL_DIM4_COLOUR_CHECKBOX, HYB_PANEL_DIM4_INTENSITY_CHKBOX,
     HYB_PANEL_DIM4_HUESBUTTON},
    {HYB_PANEL_DIM_5_SLIDE, HYB_PANEL_DIM5_COLOUR_CHECKBOX, HYB_PANEL_DIM5_INTENSITY_CHKBOX,
     HYB_PANEL_DIM5_HUESBUTTON},
    {HYB_PANEL_DIM_6_SLIDE, HYB_PANEL_DIM6_COLOUR_CHECKBOX, HYB_PANEL_DIM6_INTENSITY_CHKBOX,
     HYB_PANEL_DIM6_HUESBUTTON},
    {HYB_PANEL_DIM_7_SLIDE, HYB_PANEL_DIM7_COLOUR_CHECKBOX, HYB_PANEL_DIM7_INTENSITY_CHKBOX,
     HYB_PANEL_DIM7_HUESBUTTON},
    {HYB_PANEL_DIM_8_SLIDE, HYB_PANEL_DIM8_COLOUR_CHECKBOX, HYB_PANEL_DIM8_INTENSITY_CHKBOX,
     HYB_PANEL_DIM8_HUESBUTTON},
};

// Index setters of dimensions 3 .. 8.
int (*const kIndexSetters[])(ImageSpace *, int) = {Set3DIndexVal, Set4DIndexVal, Set5DIndexVal,
                                                    Set6DIndexVal, Set7DIndexVal, Set8DIndexVal};

// Dimmed and undimmed with the dimension-3 slider.
constexpr int kPlaybackControls[] = {HYB_PANEL_PLAY_BUTTON, HYB_PANEL_STOP_BUTTON,
                                     HYB_PANEL_REPEAT_BUTTON, HYB_PANEL_SPEEDKNOB};

// Axis letters of a data set whose history names none, by number of dimensions.
const char *const kDefaultLabels[kMaxDims + 1] = {
    nullptr, nullptr, "x y", "x y z", "x y z t", "x y z t w", "x y z t w r", "x y z t w t p",
    "x y z t w t p q"};

constexpr char kNoLabelsWarning[] =
    "'Labels' entry not found in Image History. Default dimensional titles will be used, and "
    "added to the file History.";

// The dialog's plane sliders, red first.
constexpr int kPlaneSliders[3] = {COLORPANEL_PLANE1SLIDE, COLORPANEL_PLANE2SLIDE,
                                  COLORPANEL_PLANE3SLIDE};

char uiDimensionString[19];

const DimensionGroup &Group(int n) { return kGroups[n - kFirstGroup]; }

// The dimension (3 .. 8) whose group holds control in the given role; 0 for none.
int DimensionOf(int control, int DimensionGroup::*role)
{
    for (int n = kFirstGroup; n <= kMaxDims; ++n) {
        if (Group(n).*role == control) {
            return n;
        }
    }
    return 0;
}

int DisplayedDims(const ImageSpace *is) { return std::clamp(is->data.nDims, 0, kMaxDims); }

bool Checked(int panel, int control)
{
    int value = 0;
    GetCtrlVal(panel, control, &value);
    return value != 0;
}

int IntValue(int panel, int control)
{
    int value = 0;
    GetCtrlVal(panel, control, &value);
    return value;
}

void Dim(int panel, int control, int dimmed)
{
    SetCtrlAttribute(panel, control, ATTR_DIMMED, dimmed);
}

// A dimension's slider and, for dimension 3, the playback controls with it.
void DimSlider(int panel, int n, int dimmed)
{
    Dim(panel, Group(n).slide, dimmed);
    if (n == kFirstGroup) {
        for (int control : kPlaybackControls) {
            Dim(panel, control, dimmed);
        }
    }
}

// The letter of dimension i in a "Labels" value: the character at 2 x i.
// Labels too short for the data set (or holding a blank there) give '?'.
char LabelLetter(const char *labels, int i)
{
    const size_t at = 2 * static_cast<size_t>(i);
    if (at >= std::strlen(labels) || labels[at] == ' ') {
        return '?';
    }
    return labels[at];
}

// Puts every ring back on the axis of its own position.
void ResetRings(const ImageSpace *is)
{
    for (int k = 0; k < DisplayedDims(is); ++k) {
        SetCtrlIndex(is->panel, is->ringIds[k], k);
    }
}

// order[p] = the data dimension that ring p shows; false unless every
// dimension is shown exactly once.
bool RingOrder(const ImageSpace *is, int order[kMaxDims])
{
    const int nDims = DisplayedDims(is);
    bool shown[kMaxDims] = {};
    for (int p = 0; p < nDims; ++p) {
        order[p] = -1;
        GetCtrlIndex(is->panel, is->ringIds[p], &order[p]);
        if (order[p] < 0 || order[p] >= nDims || shown[order[p]]) {
            return false;
        }
        shown[order[p]] = true;
    }
    return true;
}

// Reorders the window's data set and history to the axis order the rings
// show. The reordering pairs axes by their letters, and two axes may share
// one ("t" twice in the default labels of 7 and 8 dimensions); so for the
// reordering the axes are named by their places, and the letters as the
// rings show them are put in afterwards.
int ReorderToRings(ImageSpace *is)
{
    const int nDims = DisplayedDims(is);
    int order[kMaxDims];
    char labels[sizeof(HistoryLine::value)] = "";
    const int line = is->history
                         ? TWN_GetICSHistoryInfoFromKey("Labels", is->history, is->historyCount,
                                                        labels)
                         : -1;
    if (!RingOrder(is, order) || line < 0) {
        return -1;
    }
    // One place number per axis, separated by single blanks.
    const auto add = [](std::string &word, char letter) {
        if (!word.empty()) {
            word += ' ';
        }
        word += letter;
    };
    std::string places, target;
    for (int p = 0; p < nDims; ++p) {
        add(places, static_cast<char>('0' + p));
        add(target, static_cast<char>('0' + order[p]));
    }
    const std::string letters = GetUIDimensionString(is->panel, nDims, is->ringIds);
    std::snprintf(is->history[line].value, sizeof is->history[line].value, "%s", places.c_str());
    const bool done = ReformatMultiDimensionalData(&is->data, &is->history, &is->historyCount,
                                                   target.c_str()) == 0;
    HistoryLine &labelsLine = is->history[line];
    std::snprintf(labelsLine.value, sizeof labelsLine.value, "%s",
                  done ? letters.c_str() : labels);
    return done ? 0 : -1;
}

// The item that no ring of the window shows any more: what the changed ring
// showed before. A ring that was set to the item it showed leaves none
// missing, and keeps its item.
int ItemLeftByRing(const ImageSpace *is, int newIndex)
{
    const int nDims = DisplayedDims(is);
    bool shown[kMaxDims] = {};
    for (int p = 0; p < nDims; ++p) {
        int index = -1;
        GetCtrlIndex(is->panel, is->ringIds[p], &index);
        if (index >= 0 && index < nDims) {
            shown[index] = true;
        }
    }
    for (int k = 0; k < nDims; ++k) {
        if (!shown[k]) {
            return k;
        }
    }
    return newIndex;
}

// Unchecks a checked mode box and tells its callback, as unchecking it by
// hand does. True when the box was checked.
bool SwitchOff(int panel, int box, CtrlCallbackPtr callback)
{
    if (!Checked(panel, box)) {
        return false;
    }
    SetCtrlVal(panel, box, 0);
    callback(panel, box, EVENT_COMMIT, nullptr, 0, 0);
    return true;
}

// Switches colour and intensity mode off for dimension index k (0-based).
void LeaveModesOf(int panel, int k, int nDims)
{
    if (k < kFirstGroup - 1 || k >= nDims) {
        return;
    }
    SwitchOff(panel, Group(k + 1).colourBox, cbColourCheckBoxPressed);
    SwitchOff(panel, Group(k + 1).intensityBox, cbViewAsIntensityImage);
}

// The image window of a mode box's panel, made current, and the box's
// dimension m (0 for a control that is no such box of the data set). Null
// when the panel is no image window or its data set cannot be shown.
ImageSpace *ModeWindow(int panel, int control, int DimensionGroup::*role, int *m)
{
    if (GetCurrentTWNSpaceForPanelHandle(panel) != 0) {
        return nullptr;
    }
    ImageSpace *is = GetCurrentImageSpace();
    if (!is || is->data.nDims < 2 || is->data.nDims > kMaxDims) {
        return nullptr;
    }
    *m = DimensionOf(control, role);
    if (*m > is->data.nDims) {
        *m = 0;
    }
    return is;
}

// Gives the dialog's plane sliders the range of a colour dimension of
// `planes` planes and the values wanted (a value beyond the range takes its
// end), and reads them back.
void SetDialogPlanes(int planes, const int wanted[3], int out[3])
{
    for (int c = 0; c < 3; ++c) {
        SetCtrlAttribute(colourPanel, kPlaneSliders[c], ATTR_MAX_VALUE, std::max(planes - 1, 0));
        SetCtrlVal(colourPanel, kPlaneSliders[c], wanted[c]);
        out[c] = IntValue(colourPanel, kPlaneSliders[c]);
    }
}

// Seconds between playback ticks for a speed-knob value.
double PlayTimerInterval(double speed)
{
    if (speed == 0.5) {
        return 0.0;
    }
    // Speeds just below 0.5 would give a negative interval: as fast as it goes.
    return std::max(0.5 - (speed + 0.01), 0.0);
}

void DefaultPlanes(const ImageSpace *is, int planes[3])
{
    for (int c = 0; c < 3; ++c) {
        planes[c] = is->bgrOrder == 1 ? 2 - c : c;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Filling the controls

int SetHYXControlValues(ImageSpace *is)
{
    if (!is) {
        return -1;
    }
    const int panel = is->panel;
    const int nDims = DisplayedDims(is);

    char labels[sizeof(HistoryLine::value)] = "";
    const bool named =
        is->history &&
        TWN_GetICSHistoryInfoFromKey("Labels", is->history, is->historyCount, labels) >= 0;
    if (!named && nDims >= 2) {
        std::snprintf(labels, sizeof labels, "%s", kDefaultLabels[nDims]);
        addHistoryLine(&is->history, &is->historyCount, "Labels", labels);
        MessagePopup("Warning", kNoLabelsWarning);
    }

    if (SetupMenuRingControlIDs(&is->ringIds) < 0 || !is->ringIds) {
        return -1;
    }
    for (int p = 0; p < nDims; ++p) {
        ClearListCtrl(panel, is->ringIds[p]);
    }
    for (int i = 0; i < nDims; ++i) {
        const char letter[2] = {LabelLetter(labels, i), '\0'};
        for (int p = 0; p < nDims; ++p) {
            InsertListItem(panel, is->ringIds[p], -1, letter, i);
        }
        // The colour dimension; x and y span the plane and cannot be one,
        // and a dimension of fewer than three planes repeats its last. A
        // dimension shown summed stays so (no dimension is both), and a
        // window already in colour on it keeps its planes (filled again
        // after a swap, it must not trade red and blue of a movie or lose
        // the planes picked in the dialog).
        const bool summed = is->intensityOn == 1 && is->intensityDim == i;
        if (letter[0] == 'c' && i >= kFirstGroup - 1 && !summed) {
            int planes[3] = {is->redPlane, is->greenPlane, is->bluePlane};
            if (is->colourOn != 1 || is->colourDim != i) {
                DefaultPlanes(is, planes);
            }
            is->colourDim = i;
            is->colourOn = 1;
            const int last = std::max(is->data.dims[i] - 1, 0);
            is->redPlane = std::clamp(planes[0], 0, last);
            is->greenPlane = std::clamp(planes[1], 0, last);
            is->bluePlane = std::clamp(planes[2], 0, last);
        }
    }
    ResetRings(is);
    SetDimensionGroupValues(is);
    return nDims >= 2 && is->data.nDims <= kMaxDims ? 0 : -1;
}

int SetDimensionGroupValues(ImageSpace *is)
{
    if (!is) {
        return -1;
    }
    const int panel = is->panel;
    for (int n = DisplayedDims(is); n >= kFirstGroup; --n) {
        const int k = n - 1;
        const DimensionGroup &group = Group(n);
        SetCtrlAttribute(panel, group.slide, ATTR_MAX_VALUE, std::max(is->data.dims[k] - 1, 0));
        SetCtrlVal(panel, group.slide, is->data.indexes[k]);
        const bool coloured = is->colourOn == 1 && is->colourDim == k;
        const bool summed = is->intensityOn == 1 && is->intensityDim == k;
        SetCtrlVal(panel, group.colourBox, coloured ? 1 : 0);
        Dim(panel, group.huesButton, coloured ? 0 : 1);
        SetCtrlVal(panel, group.intensityBox, summed ? 1 : 0);
        DimSlider(panel, n, coloured || summed ? 1 : 0);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Rings

int GetRingControlForDimensionIndex(int labelIndex, int ringToSkip)
{
    const ImageSpace *is = GetCurrentImageSpace();
    if (!is || !is->ringIds) {
        return -1;
    }
    for (int p = 0; p < DisplayedDims(is); ++p) {
        const int ring = is->ringIds[p];
        int index = -1;
        if (ring != ringToSkip && GetCtrlIndex(is->panel, ring, &index) == 0 &&
            index == labelIndex) {
            return ring;
        }
    }
    return -1;
}

char *GetUIDimensionString(int panel, int nDims, const int *ringIds)
{
    std::memset(uiDimensionString, 0, sizeof uiDimensionString);
    if (!ringIds) {
        return uiDimensionString;
    }
    const int n = std::clamp(nDims, 0, kMaxDims);
    for (int p = 0; p < n; ++p) {
        int index = -1;
        char label[256] = "";
        GetCtrlIndex(panel, ringIds[p], &index);
        GetLabelFromIndex(panel, ringIds[p], index, label);
        uiDimensionString[2 * p] = label[0] ? label[0] : '?';
        if (p + 1 < n) {
            uiDimensionString[2 * p + 1] = ' ';
        }
    }
    return uiDimensionString;
}

int SwapDimensions(int oldIndex, int newIndex, int panel, int ring)
{
    ImageSpace *is = GetCurrentImageSpace();
    if (!is || is->panel != panel || !is->ringIds || is->data.nDims < 2 ||
        is->data.nDims > kMaxDims) {
        return -1;
    }
    const int other = GetRingControlForDimensionIndex(newIndex, ring);
    if (other < 0) {
        return -1;
    }
    SetCtrlIndex(panel, other, oldIndex);
    if (ReorderToRings(is) < 0) {
        // Nothing moved: the rings show the data's order again.
        ResetRings(is);
        return -1;
    }
    for (int n = is->data.nDims; n >= kFirstGroup; --n) {
        SetCtrlVal(panel, Group(n).slide, 0);
    }
    std::fill(std::begin(is->data.indexes), std::end(is->data.indexes), 0);
    SetHYXControlValues(is);
    SetCurrentFOVValues(is);
    SetupImageSpaceCanvas(is, 0);
    return 0;
}

int cbDimRingChanged(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT || GetCurrentTWNSpaceForPanelHandle(panel) != 0) {
        return 0;
    }
    const ImageSpace *is = GetCurrentImageSpace();
    if (!is || !is->ringIds) {
        return 0;
    }
    int newIndex = 0;
    GetCtrlIndex(panel, control, &newIndex);
    // Taken from the rings rather than remembered from a click, so that a
    // ring changed from the keyboard swaps the axes it shows too.
    const int oldIndex = ItemLeftByRing(is, newIndex);
    const int nDims = is->data.nDims;
    SwapDimensions(oldIndex, newIndex, panel, control);
    LeaveModesOf(panel, oldIndex, nDims);
    LeaveModesOf(panel, newIndex, nDims);
    DisplayCurrentImage(GetCurrentImageSpace(), 1);
    return 0;
}

// ---------------------------------------------------------------------------
// Sliders and playback

int cbDimValChanged(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_VAL_CHANGED) {
        return 0;
    }
    ImageSpace *is = GetImageSpacePointerForPanelHandle(panel);
    if (!is) {
        return -1;
    }
    const int n = DimensionOf(control, &DimensionGroup::slide);
    if (n == 0) {
        return 0;
    }
    kIndexSetters[n - kFirstGroup](is, IntValue(panel, control));
    // The bitmap cache holds one bitmap per plane of dimension 3.
    DisplayCurrentImage(is, n == kFirstGroup ? 0 : 1);
    ProcessSystemEvents();
    return 0;
}

int cbPlayButtonPressed(int panel, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT) {
        SetCtrlAttribute(panel, HYB_PANEL_PLAY_TIMER, ATTR_ENABLED, 1);
        Dim(panel, HYB_PANEL_DIM3_COLOUR_CHECKBOX, 1);
        Dim(panel, HYB_PANEL_DIM3_INTENSITY_CHKBOX, 1);
    }
    return 0;
}

int cbStopButtonPressed(int panel, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT) {
        SetCtrlAttribute(panel, HYB_PANEL_PLAY_TIMER, ATTR_ENABLED, 0);
        Dim(panel, HYB_PANEL_DIM3_COLOUR_CHECKBOX, 0);
        Dim(panel, HYB_PANEL_DIM3_INTENSITY_CHKBOX, 0);
    }
    return 0;
}

int cbPlayTimerTicked(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_TIMER_TICK) {
        return 0;
    }
    const ImageSpace *is = GetImageSpacePointerForPanelHandle(panel);
    if (!is) {
        return -1;
    }
    if (is->data.nDims < 3) {
        // Nothing left to play through.
        SetCtrlAttribute(panel, HYB_PANEL_PLAY_TIMER, ATTR_ENABLED, 0);
        return 0;
    }
    int value = 0;
    int last = 0;
    GetCtrlVal(panel, HYB_PANEL_DIM_3_SLIDE, &value);
    GetCtrlAttribute(panel, HYB_PANEL_DIM_3_SLIDE, ATTR_MAX_VALUE, &last);
    SetCtrlVal(panel, HYB_PANEL_DIM_3_SLIDE, value < last ? value + 1 : 0);
    return cbDimValChanged(panel, HYB_PANEL_DIM_3_SLIDE, EVENT_VAL_CHANGED, nullptr, 0, 0);
}

int cbPlaySpeedChanged(int panel, int control, int event, void *, int, int)
{
    if (event == EVENT_COMMIT || event == EVENT_VAL_CHANGED) {
        double speed = 0.0;
        GetCtrlVal(panel, control, &speed);
        SetCtrlAttribute(panel, HYB_PANEL_PLAY_TIMER, ATTR_INTERVAL, PlayTimerInterval(speed));
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Colour and intensity modes

int cbColourCheckBoxPressed(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) {
        return 0;
    }
    int m = 0;
    ImageSpace *is = ModeWindow(panel, control, &DimensionGroup::colourBox, &m);
    if (!is) {
        return -1;
    }
    if (m == 0) {
        return 0;
    }
    const int wasColourDim = is->colourOn == 1 ? is->colourDim : -1;
    for (int n = is->data.nDims; n >= kFirstGroup; --n) {
        const DimensionGroup &group = Group(n);
        if (n != m) {
            SetCtrlVal(panel, group.colourBox, 0);
            if (wasColourDim == n - 1) {
                // Colour leaves this dimension as if through its own box.
                DimSlider(panel, n, 0);
            }
        }
        Dim(panel, group.huesButton, 1);
        Dim(panel, group.slide, 0);
    }

    const DimensionGroup &group = Group(m);
    if (!Checked(panel, control)) {
        is->colourOn = 0;
        is->colourDim = -1;
        Dim(panel, group.huesButton, 1);
        DimSlider(panel, m, 0);
        // The dialog starts again from the planes in their stored order;
        // the record keeps its own.
        int planes[3];
        DefaultPlanes(is, planes);
        for (int c = 0; c < 3; ++c) {
            SetCtrlVal(colourPanel, kPlaneSliders[c], planes[c]);
        }
        DisplayCurrentImage(is, 1);
        return 0;
    }

    // A window already in colour keeps its planes for the new dimension;
    // one that was not starts from the planes in their stored order. Either
    // way they are held within the dimension before anything is drawn.
    int wanted[3] = {is->redPlane, is->greenPlane, is->bluePlane};
    if (wasColourDim < 0) {
        DefaultPlanes(is, wanted);
    }
    int planes[3];
    SetDialogPlanes(is->data.dims[m - 1], wanted, planes);
    is->colourOn = 1;
    is->colourDim = m - 1;
    is->redPlane = planes[0];
    is->greenPlane = planes[1];
    is->bluePlane = planes[2];
    Dim(panel, group.huesButton, 0);
    if (SwitchOff(panel, group.intensityBox, cbViewAsIntensityImage)) {
        is = GetCurrentImageSpace();
    }
    DimSlider(panel, m, 1);
    DisplayCurrentImage(is, 1);
    return 0;
}

int cbViewAsIntensityImage(int panel, int control, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) {
        return 0;
    }
    int m = 0;
    ImageSpace *is = ModeWindow(panel, control, &DimensionGroup::intensityBox, &m);
    if (!is) {
        return -1;
    }
    if (m == 0) {
        return 0;
    }
    for (int n = is->data.nDims; n >= kFirstGroup; --n) {
        if (n == m) {
            continue;
        }
        SetCtrlVal(panel, Group(n).intensityBox, 0);
        if (is->intensityOn == 1 && is->intensityDim == n - 1) {
            // The sum leaves this dimension as if through its own box.
            DimSlider(panel, n, 0);
            is->data.indexes[n - 1] = IntValue(panel, Group(n).slide);
        }
    }

    const DimensionGroup &group = Group(m);
    if (!Checked(panel, control)) {
        is->intensityOn = 0;
        is->intensityDim = -1;
        DimSlider(panel, m, 0);
        is->data.indexes[m - 1] = IntValue(panel, group.slide);
    } else {
        is->intensityOn = 1;
        is->intensityDim = m - 1;
        if (SwitchOff(panel, group.colourBox, cbColourCheckBoxPressed)) {
            is = GetCurrentImageSpace();
        }
        DimSlider(panel, m, 1);
    }
    DisplayCurrentImage(is, 1);
    return 0;
}

// ---------------------------------------------------------------------------
// Colour-plane dialog

int cbDisplayHuesPanel(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) {
        return 0;
    }
    // The dialog is shared by all windows: it shows this window's planes.
    if (GetCurrentTWNSpaceForPanelHandle(panel) == 0) {
        if (const ImageSpace *is = GetCurrentImageSpace();
            is && is->colourOn == 1 && is->colourDim >= 0 && is->colourDim < is->data.nDims) {
            const int wanted[3] = {is->redPlane, is->greenPlane, is->bluePlane};
            int shown[3];
            SetDialogPlanes(is->data.dims[is->colourDim], wanted, shown);
        }
    }
    InstallPopup(colourPanel);
    return 0;
}

int cbCloseColourPanelButton(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT) {
        RemovePopup(0);
    }
    return 0;
}
