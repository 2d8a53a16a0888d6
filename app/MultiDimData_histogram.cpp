// Histograms of planes: counting the elements of any element type into bins,
// and the plane of an image window that the histogram dialog reads.
#include "MultiDimData.h"
#include "MultiDimData_internal.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxDims = 8;
// A value at max, or up to this fraction of the range above it, still goes
// to the last bin.
constexpr double kLastBinTolerance = 1.0001;

template <typename T>
void CountElements(const T *p, int count, int *histogram, int nBins, float min, float max)
{
    const double lo = min;
    const double width = static_cast<double>(max) - lo;
    const double bins = nBins;
    for (int i = 0; i < count; ++i) {
        const double v = static_cast<float>(p[i]);
        const double position = bins * (v - lo) / width;
        // Truncation toward zero keeps (-1, nBins + 1) within 0 .. nBins;
        // the rest (and not-a-number) is dropped before it is converted.
        if (!(position > -1.0 && position < bins + 1.0)) {
            continue;
        }
        const int bin = static_cast<int>(position);
        if (bin < nBins) {
            ++histogram[bin];
        } else if ((v - lo) / width < kLastBinTolerance) {
            ++histogram[nBins - 1];
        }
    }
}

}  // namespace

int genericMakeHistogram(const void *data, int dataType, int count, int *histogram, int nBins,
                         float min, float max)
{
    if (count < 0) {
        return -1;
    }
    if (nBins < 1) {
        return -2;
    }
    if (max == min) {
        return -3;
    }
    if (!histogram || (count > 0 && !data) || getPixelSizeForCviDatatype(dataType) < 0) {
        return -4;
    }
    std::memset(histogram, 0, static_cast<size_t>(nBins) * sizeof(int));
    WithElementType(dataType, [&](auto tag) {
        using T = typename decltype(tag)::type;
        CountElements(static_cast<const T *>(data), count, histogram, nBins, min, max);
    });
    return 0;
}

HistogramPlane::~HistogramPlane() { std::free(summed); }

int GetHistogramPlane(const ImageSpace *is, int channel, HistogramPlane &plane)
{
    std::free(plane.summed);
    plane.summed = nullptr;
    plane.data = nullptr;
    plane.type = 0;
    plane.count = 0;
    if (!is) {
        return -1;
    }
    const MdData &d = is->data;
    if (d.nDims < 2 || d.nDims > kMaxDims || d.dims[0] < 0 || d.dims[1] < 0) {
        return -1;
    }
    int indexes[kMaxDims];
    std::memcpy(indexes, d.indexes, sizeof indexes);
    if (is->colourOn == 1) {
        const int planes[3] = {is->redPlane, is->greenPlane, is->bluePlane};
        if (channel < 0 || channel > 2 || is->colourDim < 2 || is->colourDim >= d.nDims) {
            return -1;
        }
        indexes[is->colourDim] = planes[channel];
    }
    indexes[0] = 0;
    indexes[1] = 0;
    // Every position must lie inside the data set (the summed dimension is
    // walked whole).
    const int summedDim = is->intensityOn ? is->intensityDim : -1;
    for (int k = 2; k < d.nDims; ++k) {
        if (k != summedDim && (indexes[k] < 0 || indexes[k] >= d.dims[k])) {
            return -1;
        }
    }
    // The element count of a plane fits the data set's byte count, an int.
    plane.count = static_cast<int>(static_cast<long long>(d.dims[0]) * d.dims[1]);
    if (is->intensityOn) {
        plane.summed = GetIntensityImageDataFromDaa(is, indexes);
        plane.data = plane.summed;
        plane.type = VAL_FLOAT;
    } else {
        plane.data = Get2DImageDataPtrForIndexes(d.daa, d.dataType, d.nDims, indexes);
        plane.type = d.dataType;
    }
    return plane.data ? 0 : -1;
}
