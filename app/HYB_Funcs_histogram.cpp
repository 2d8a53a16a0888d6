// The histogram dialog's plot: the histogram of the current image window's
// plane over the range typed in, which becomes the window's display range.
#include "HYB_Funcs.h"

#include "ImageSpace.h"
#include "Kalmio_ui.h"
#include "MultiDimData.h"
#include "userint.h"

#include <vector>

namespace {

// Curve colours of the channels: red, green, blue (a grey image's one curve is red).
constexpr int kChannelColours[3] = {0xFF0000, 0x00FF00, 0x0000FF};

}  // namespace

void GetActiveDisplayRange(const ImageSpace *is, float *min, float *max)
{
    *min = is->intensityOn ? is->minIntensity : is->minVal;
    *max = is->intensityOn ? is->maxIntensity : is->maxVal;
}

void SetActiveDisplayRange(ImageSpace *is, float min, float max)
{
    if (is->intensityOn) {
        is->minIntensity = min;
        is->maxIntensity = max;
    } else {
        is->minVal = min;
        is->maxVal = max;
    }
}

int cbHistogram(int panel, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT) {
        return 0;
    }
    ImageSpace *is = GetCurrentImageSpace();
    if (!is) {
        return 0;
    }
    int nBins = 0;
    float min = 0.0f;
    float max = 0.0f;
    GetCtrlVal(panel, HISTOGRAM_BINS, &nBins);
    GetCtrlVal(panel, HISTOGRAM_MIN, &min);
    GetCtrlVal(panel, HISTOGRAM_MAX, &max);
    const int channels = is->colourOn == 1 ? 3 : 1;
    DeleteGraphPlot(panel, HISTOGRAM_GRAPH, VAL_ALL_PLOTS, VAL_IMMEDIATE_DRAW);
    for (int c = 0; c < channels; ++c) {
        SetActiveDisplayRange(is, min, max);
        HistogramPlane plane;
        if (nBins < 1 || GetHistogramPlane(is, c, plane) != 0) {
            continue;
        }
        std::vector<int> counts(static_cast<size_t>(nBins));
        // A range of no width has no bins: the curve is left out.
        if (genericMakeHistogram(plane.data, plane.type, plane.count, counts.data(), nBins, min,
                                 max) != 0) {
            continue;
        }
        // Each count is drawn at the lower edge of its bin.
        std::vector<float> xs(static_cast<size_t>(nBins));
        for (int i = 0; i < nBins; ++i) {
            xs[static_cast<size_t>(i)] =
                static_cast<float>(min + (static_cast<double>(max) - min) * i / nBins);
        }
        PlotXY(panel, HISTOGRAM_GRAPH, xs.data(), counts.data(), nBins, VAL_FLOAT, VAL_INTEGER,
               VAL_THIN_LINE, VAL_NO_POINT, VAL_SOLID, 1, kChannelColours[c]);
    }
    // The cached bitmaps were drawn with the old range.
    DisplayCurrentImage(is, 1);
    return 0;
}

int cbCloseHistogram(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT) {
        RemovePopup(0);
    }
    return 0;
}
