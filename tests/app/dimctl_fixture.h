// Shared set-up of the dimension-control tests: the program started as a
// user starts it, and image windows opened on small data sets made here.
#pragma once

#include "popup_messages.h"
#include "HYB_Funcs.h"
#include "HYB_Panel.h"
#include "ImageIO.h"
#include "ImageSpace.h"
#include "Kalmio.h"
#include "MultiDimData.h"
#include "WorkSpace.h"
#include "newHistUtils.h"

#include "shell_fixture.h"
#include "testhooks.h"
#include "userint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using Lines = std::vector<std::pair<std::string, std::string>>;

// Controls of the dimension groups 3 .. 8, by dimension.
struct GroupIds {
    // Control ids of one group: the ring choosing which data dimension is shown at that position,
    // the plane slider, the colour and intensity check boxes and the hues button.
    int ring, slide, colour, intensity, hues;
};
// n must lie in 3 .. 8. The table has six rows and dimension n is row n - 3, so GroupOf(3) is the
// first row and GroupOf(8) the last.
inline GroupIds GroupOf(int n)
{
    static const GroupIds kIds[] = {
        {HYB_PANEL_DIM_3_RING, HYB_PANEL_DIM_3_SLIDE, HYB_PANEL_DIM3_COLOUR_CHECKBOX,
         HYB_PANEL_DIM3_INTENSITY_CHKBOX, HYB_PANEL_DIM3_HUESBUTTON},
        {HYB_PANEL_DIM_4_RING, HYB_PANEL_DIM_4_SLIDE, HYB_PANEL_DIM4_COLOUR_CHECKBOX,
         HYB_PANEL_DIM4_INTENSITY_CHKBOX, HYB_PANEL_DIM4_HUESBUTTON},
        {HYB_PANEL_DIM_5_RING, HYB_PANEL_DIM_5_SLIDE, HYB_PANEL_DIM5_COLOUR_CHECKBOX,
         HYB_PANEL_DIM5_INTENSITY_CHKBOX, HYB_PANEL_DIM5_HUESBUTTON},
        {HYB_PANEL_DIM_6_RING, HYB_PANEL_DIM_6_SLIDE, HYB_PANEL_DIM6_COLOUR_CHECKBOX,
         HYB_PANEL_DIM6_INTENSITY_CHKBOX, HYB_PANEL_DIM6_HUESBUTTON},
        {HYB_PANEL_DIM_7_RING, HYB_PANEL_DIM_7_SLIDE, HYB_PANEL_DIM7_COLOUR_CHECKBOX,
         HYB_PANEL_DIM7_INTENSITY_CHKBOX, HYB_PANEL_DIM7_HUESBUTTON},
        {HYB_PANEL_DIM_8_RING, HYB_PANEL_DIM_8_SLIDE, HYB_PANEL_DIM8_COLOUR_CHECKBOX,
         HYB_PANEL_DIM8_INTENSITY_CHKBOX, HYB_PANEL_DIM8_HUESBUTTON},
    };
    return kIds[n - 3];
}

// Rings in position order.
inline constexpr int kRings[8] = {HYB_PANEL_DIM_1_RING, HYB_PANEL_DIM_2_RING,
                                  HYB_PANEL_DIM_3_RING, HYB_PANEL_DIM_4_RING,
                                  HYB_PANEL_DIM_5_RING, HYB_PANEL_DIM_6_RING,
                                  HYB_PANEL_DIM_7_RING, HYB_PANEL_DIM_8_RING};

// PlaybackDimmed tests these four controls together: play, stop, repeat and the speed knob.
inline constexpr int kPlayback[] = {HYB_PANEL_PLAY_BUTTON, HYB_PANEL_STOP_BUTTON,
                                    HYB_PANEL_REPEAT_BUTTON, HYB_PANEL_SPEEDKNOB};

// Exact popup text logged when a data set's history has no "Labels" line. Tests compare Messages()
// against it whole, so any change to the wording must be made here too.
inline constexpr char kNoLabelsWarning[] =
    "Warning|'Labels' entry not found in Image History. Default dimensional titles will be "
    "used, and added to the file History.";

// Each test gets a started program with an empty popup log. TearDown closes every work space, so
// no window carries over into the next test.
class DimCtlTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The shell's own set-up runs first. The popup log is cleared only after Start, so
        // messages raised while starting are not seen by Messages().
        Start();
        enginetest::ClearPopupLog();
    }

    void TearDown() override
    {
        // Windows are closed while the shell still exists, before its own tear-down runs.
        CloseAllWorkSpaces();
        ShellTest::TearDown();
    }

    // Element value at a flat position, as the window's data set is filled.
    using Fill = std::function<int(long long flat, const std::vector<int> &coords)>;

    // Each element holds its own flat index.
    static int Index(long long flat, const std::vector<int> &) { return int(flat); }

    // Opens an image window, as opening a file does, on a data set of these
    // sizes (x first) with these history lines; returns its panel.
    static int Open(const std::vector<int> &sizes, const Lines &history,
                    int type = VAL_UNSIGNED_SHORT_INTEGER, const Fill &fill = Index)
    {
        // Unused trailing dimensions are padded with 1, but only sizes.size() of them are handed
        // on, so at most eight sizes fit.
        int dims[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        for (size_t k = 0; k < sizes.size(); ++k) dims[k] = sizes[k];
        MdData data{};
        // On failure to make a window, data.data is released below with std::free.
        EXPECT_EQ(SetupNewMdData(type, int(sizes.size()), dims, &data), 0);
        // Element count is the product of the sizes: {4, 3, 2} gives 24.
        long long count = 1;
        for (int s : sizes) count *= s;
        std::vector<int> coords(sizes.size(), 0);
        for (long long flat = 0; flat < count; ++flat) {
            long long rest = flat;
            // Splits the flat index into coordinates with x varying fastest. With sizes {4, 3, 2},
            // flat 5 gives coords {1, 1, 0}.
            for (size_t k = 0; k < sizes.size(); ++k) {
                coords[k] = int(rest % sizes[k]);
                rest /= sizes[k];
            }
            const int v = fill(flat, coords);
            // Only VAL_UNSIGNED_CHAR is written as bytes. Every other type is written as 16-bit
            // values, so type must be one of these two.
            if (type == VAL_UNSIGNED_CHAR) {
                static_cast<uint8_t *>(data.data)[flat] = uint8_t(v);
            } else {
                static_cast<uint16_t *>(data.data)[flat] = uint16_t(v);
            }
        }
        // Starts from an empty history list, then appends each key/value pair in the given order.
        // n counts the lines.
        HistoryLine *lines = nullptr;
        int n = 0;
        EXPECT_EQ(StoreHistory(nullptr, 0, &lines, &n, 0), 0);
        for (const auto &[key, value] : history) {
            EXPECT_EQ(addHistoryLine(&lines, &n, key.c_str(), value.c_str()), 0);
        }
        // The lines array is freed right after this call.
        ImageSpace *made = CreateNewMultiDimensionalImageSpace(1, &data, n, lines, "dims.ics");
        std::free(lines);
        EXPECT_NE(made, nullptr);
        // Returns 0, which is no panel, after recording the failure, so the calling test fails
        // rather than crashing here.
        if (!made) {
            std::free(data.data);
            return 0;
        }
        // The window is added, its canvas is set up and drawn, and its panel is made active, in
        // the order a file open does it, so later user events reach this panel.
        EXPECT_GT(AddNewImageSpaceToCurrentWorkSpace(made), 0);
        ImageSpace *is = GetCurrentImageSpace();
        SetupImageSpaceCanvas(is, 0);
        DisplayCurrentImage(is, 1);
        SetActivePanel(is->panel);
        return is->panel;
    }

    // Tests fetch the pointer again after each user action rather than keeping an earlier one.
    static ImageSpace *Is(int panel) { return GetImageSpacePointerForPanelHandle(panel); }

    static std::string History(const ImageSpace *is, const char *key)
    {
        // The buffer is as large as a stored history value. A negative lookup result means the key
        // is absent, which gives "(none)".
        char value[sizeof(HistoryLine::value)] = "";
        if (TWN_GetICSHistoryInfoFromKey(key, is->history, is->historyCount, value) < 0) {
            return "(none)";
        }
        return value;
    }

    // The letter each ring of the window shows, in position order.
    static std::string RingLetters(int panel, int nDims)
    {
        // Joins the label of each ring's current item. Three rings showing x, y and z give "xyz".
        std::string out;
        for (int p = 0; p < nDims; ++p) {
            int index = -1;
            char label[256] = "";
            GetCtrlIndex(panel, kRings[p], &index);
            GetLabelFromIndex(panel, kRings[p], index, label);
            out += label;
        }
        return out;
    }

    static int Val(int panel, int control)
    {
        // The sentinel stays in place if the read fails, so a failed read shows up in test output.
        int value = -12345;
        GetCtrlVal(panel, control, &value);
        return value;
    }

    static bool CtrlDimmed(int panel, int control)
    {
        // Starts at -1, so only a read of exactly 1 counts as dimmed.
        int dimmed = -1;
        GetCtrlAttribute(panel, control, ATTR_DIMMED, &dimmed);
        return dimmed == 1;
    }

    static bool PlaybackDimmed(int panel)
    {
        // True only when every playback control is dimmed. One enabled control makes it false.
        bool all = true;
        for (int c : kPlayback) all = all && CtrlDimmed(panel, c);
        return all;
    }

    static std::vector<int> Dims(const ImageSpace *is)
    {
        return std::vector<int>(is->data.dims, is->data.dims + is->data.nDims);
    }

    // The elements of the window's data set (8 or 16 bits, unsigned).
    static std::vector<int> Elements(const ImageSpace *is)
    {
        // nBytes counts bytes, so 16-bit data holds nBytes / 2 elements.
        if (is->data.dataType == VAL_UNSIGNED_CHAR) {
            const auto *p = static_cast<const uint8_t *>(is->data.data);
            return std::vector<int>(p, p + is->data.nBytes);
        }
        const auto *p = static_cast<const uint16_t *>(is->data.data);
        return std::vector<int>(p, p + is->data.nBytes / 2);
    }

    // The elements of a data set of these sizes, holding their flat index,
    // after new dimension p has become old dimension order[p].
    static std::vector<int> Permuted(const std::vector<int> &dims, const std::vector<int> &order)
    {
        // Strides of the old layout, x fastest: dims {2, 3, 4} give {1, 2, 6}. Each new flat index
        // is split using the new sizes dims[order[p]], and each coordinate is weighted by the
        // stride of its old dimension. For dims {2, 2} and order {1, 0}, new flat 1 maps to old 1
        // * 2 = 2, so the result is {0, 2, 1, 3}.
        const size_t n = dims.size();
        std::vector<long long> stride(n, 1);
        for (size_t k = 1; k < n; ++k) stride[k] = stride[k - 1] * dims[k - 1];
        long long count = 1;
        for (int d : dims) count *= d;
        std::vector<int> out(static_cast<size_t>(count));
        for (long long flat = 0; flat < count; ++flat) {
            long long rest = flat;
            long long old = 0;
            for (size_t p = 0; p < n; ++p) {
                const int size = dims[size_t(order[p])];
                old += (rest % size) * stride[size_t(order[p])];
                rest /= size;
            }
            out[size_t(flat)] = int(old);
        }
        return out;
    }

    // Red is the high byte. Planes of 10, 20 and 30 shown as red, green and blue read 0x0A141E,
    // and a grey level g reads g * 0x010101.
    static int Pixel(int panel, int x, int y)
    {
        int colour = -1;
        EXPECT_EQ(CanvasGetPixel(panel, HYB_PANEL_CANVAS, x, y, &colour), 0);
        return colour;
    }

    static std::vector<std::string> Messages() { return testlog::Messages(); }

    // Reads the shared colour dialog's three plane sliders, whatever window it was last loaded
    // for.
    static std::vector<int> DialogPlanes()
    {
        return {Val(colourPanel, COLORPANEL_PLANE1SLIDE), Val(colourPanel, COLORPANEL_PLANE2SLIDE),
                Val(colourPanel, COLORPANEL_PLANE3SLIDE)};
    }

    // Plane indexes of the window's red, green and blue channels along its colour dimension.
    static std::vector<int> Planes(const ImageSpace *is)
    {
        return {is->redPlane, is->greenPlane, is->bluePlane};
    }
};
