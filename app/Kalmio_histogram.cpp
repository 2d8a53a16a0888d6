// The Histogram dialog: opened on the current image window with the display
// range of its mode; Normalise takes the plane's minimum and maximum,
// Estimate Scale cuts off the sparse ends of the plane's histogram.
#include "Kalmio.h"

#include "HYB_Funcs.h"
#include "ImageIO.h"
#include "ImageSpace.h"
#include "Kalmio_ui.h"
#include "MultiDimData.h"
#include "toolbox.h"
#include "userint.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Estimate Scale: bins of its histogram, the share of the pixels a bin must
// exceed to count, and the range a usable estimate lies in.
constexpr int kEstimateBins = 1000;
constexpr double kEstimateThreshold = 0.0001;
constexpr double kEstimateLowest = 1e-10;
constexpr double kEstimateHighest = 1e10;

// Smallest and largest element of the plane (0 and 255 for the 1-byte
// types). A summed plane has 4-byte elements whatever the data's type, so
// its bytes may not fit an int: the scan goes in pieces that do.
void PlaneRange(const HistogramPlane &plane, float *min, float *max)
{
    const int size = getPixelSizeForCviDatatype(plane.type);
    const long long perPiece = INT_MAX / size;
    const char *bytes = static_cast<const char *>(plane.data);
    long long done = 0;
    do {
        const long long n = std::min(perPiece, plane.count - done);
        float lo = 0.0f;
        float hi = 0.0f;
        GetNewDataSetMinMax(bytes + done * size, plane.type, static_cast<int>(n * size), &lo, &hi);
        if (done == 0 || lo < *min) {
            *min = lo;
        }
        if (done == 0 || hi > *max) {
            *max = hi;
        }
        done += n;
    } while (done < plane.count);
}

bool UsableEstimate(double v) { return v >= kEstimateLowest && v <= kEstimateHighest; }

// Shows the range in the dialog, makes it the window's and replots.
void ApplyRange(int panel, ImageSpace *is, float min, float max)
{
    SetCtrlVal(panel, HISTOGRAM_MIN, static_cast<double>(min));
    SetCtrlVal(panel, HISTOGRAM_MAX, static_cast<double>(max));
    SetActiveDisplayRange(is, min, max);
    cbHistogram(panel, 0, EVENT_COMMIT, nullptr, 0, 0);
}

}  // namespace

void cbDoHistogram(int, int, void *, int)
{
    ImageSpace *is = GetCurrentImageSpace();
    if (!is) {
        return;
    }
    float min = 0.0f;
    float max = 0.0f;
    GetActiveDisplayRange(is, &min, &max);
    SetCtrlVal(histogramPanel, HISTOGRAM_MIN, static_cast<double>(min));
    SetCtrlVal(histogramPanel, HISTOGRAM_MAX, static_cast<double>(max));
    cbHistogram(histogramPanel, 0, EVENT_COMMIT, nullptr, 0, 0);
    InstallPopup(histogramPanel);
}

int cbNormaliseHistogram(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) {
        return 0;
    }
    ImageSpace *is = GetCurrentImageSpace();
    if (!is) {
        return -1;
    }
    SetWaitCursor(1);
    // In colour mode the red channel's plane stands for all three.
    HistogramPlane plane;
    if (GetHistogramPlane(is, 0, plane) == 0) {
        float min = 0.0f;
        float max = 0.0f;
        PlaneRange(plane, &min, &max);
        ApplyRange(panel, is, min, max);
    }
    SetWaitCursor(0);
    return 0;
}

int cbEstimateScale(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) {
        return 0;
    }
    ImageSpace *is = GetCurrentImageSpace();
    HistogramPlane plane;
    if (!is || GetHistogramPlane(is, 0, plane) != 0) {
        return 0;
    }
    float min = 0.0f;
    float max = 0.0f;
    PlaneRange(plane, &min, &max);
    // The first bin from either end holding more than a ten-thousandth of
    // the pixels; bin 0 is never looked at.
    double low = 0.0;
    double high = 0.0;
    std::vector<int> counts(kEstimateBins);
    if (genericMakeHistogram(plane.data, plane.type, plane.count, counts.data(), kEstimateBins,
                             min, max) == 0) {
        // Bin i stands for min + (max - min) x i / 999: bin 0 for min, the
        // last bin for max.
        float value[kEstimateBins];
        for (int i = 0; i < kEstimateBins; ++i) {
            value[i] = static_cast<float>(min + (static_cast<double>(max) - min) * i /
                                                    (kEstimateBins - 1));
        }
        const int threshold = RoundRealToNearestInteger(plane.count * kEstimateThreshold);
        for (int i = 1; i < kEstimateBins; ++i) {
            if (counts[static_cast<size_t>(i)] > threshold) {
                low = value[i];
                break;
            }
        }
        for (int i = kEstimateBins - 1; i >= 1; --i) {
            if (counts[static_cast<size_t>(i)] > threshold) {
                high = value[i];
                break;
            }
        }
    }
    // An estimate of no width (a constant plane, or a single bin above the
    // threshold) or outside the usable range gives way to the whole range.
    if (low != high && UsableEstimate(low) && UsableEstimate(high)) {
        ApplyRange(panel, is, static_cast<float>(low), static_cast<float>(high));
    } else {
        ApplyRange(panel, is, min, max);
    }
    return 0;
}
