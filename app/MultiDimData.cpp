// Multi-dimensional data sets: the raw-data operations on MdData records.
//
// Public: SetupNewMdData, DisplayNoMemoryError, TWNLoadMultiDimDataFromICSFile,
// GetNewDataSetMinMax, Set3DIndexVal .. Set8DIndexVal,
// Get2DImageDataPtrForIndexes, GetCurrent2DImageDataPtr,
// GetIntensityImageDataFromDaa, Copy3UCharImagesToRGB,
// ReformatMultiDimensionalData.
//
// Scans and sums over whole data sets are tight loops per element type over
// contiguous memory; the type is chosen once per call, never per element.
#include "MultiDimData.h"
#include "MultiDimData_internal.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "daa.h"
#include "memavail.h"
#include "userint.h"

namespace {

constexpr int kMaxDims = 8;
constexpr int kNoMemory = -27;

}  // namespace

// ---------------------------------------------------------------------------
// Data sets

void DisplayNoMemoryError(void)
{
    MessagePopup("Memory Allocation Error",
                 "There is not enough free memory to perform the requested operation.\n"
                 "Try closing any open images you no longer require.\n"
                 "Also, try disabling 'Cache Play Dimension Bitmaps' from the menu.\n"
                 "If this problem persists, please seeks assistance.");
}

namespace {

// The record the ICS loader fills and hands out; valid until the next load.
MdData loadedMdData;

// Fills a record for a new array. Every maker of a record goes through here,
// so that the sizes past nDims are always 1 and plane arithmetic never
// multiplies by 0.
void Describe(MdData &d, int type, void *block, void *top, int nDims, const int dims[],
              int nBytes)
{
    d.dataType = type;
    d.data = block;
    d.daa = top;
    d.nDims = nDims;
    for (int k = 0; k < kMaxDims; ++k) {
        d.dims[k] = k < nDims ? dims[k] : 1;
        d.indexes[k] = 0;
    }
    d.nBytes = nBytes;
}

}  // namespace

int SetupNewMdData(int type, int nDims, const int dims[8], MdData *out)
{
    const int elementSize = getPixelSizeForCviDatatype(type);
    void *block = nullptr;
    void *top = nullptr;
    long long nBytes = 0;
    if (dims && nDims >= 1 && nDims <= kMaxDims && elementSize > 0) {
        // The array is indexed slowest dimension first.
        int reversed[kMaxDims];
        for (int k = 0; k < nDims; ++k) {
            reversed[k] = dims[nDims - 1 - k];
        }
        int error = 0;
        const int size = das(elementSize, nDims, reversed, &error);
        if (size > 0) {
            nBytes = elementSize;   // every size accepted above: no overflow in 64 bits
            for (int k = 0; k < nDims; ++k) {
                nBytes *= dims[k];
            }
        }
        // A block the machine cannot hold is refused before it is taken:
        // Linux would give it and end the program while it is filled.
        if (size > 0 && nBytes <= INT32_MAX && sysmem::Fits(uint64_t(size))) {
            block = std::malloc(static_cast<size_t>(size));
        }
        if (block) {
            const int zeros[kMaxDims] = {};
            top = daa(elementSize, nDims, reversed, zeros, &error, block, nullptr);
        }
    }
    if (!top) {
        std::free(block);
        out->data = nullptr;
        out->daa = nullptr;
        DisplayNoMemoryError();
        return kNoMemory;
    }
    Describe(*out, type, block, top, nDims, dims, static_cast<int>(nBytes));
    return 0;
}

MdData *TWNLoadMultiDimDataFromICSFile(const char *path, int *code)
{
    int nDims = 0;
    int dims[kMaxDims] = {};
    int type = 0;
    int nBytes = 0;
    void *top = nullptr;
    void *block = nullptr;
    // The layout tells the type to read in; a file it cannot describe is not
    // read at all.
    int result = TWN_getICSFileInfo(path, &nDims, dims, &type, &nBytes);
    if (result >= 0) {
        result = TWN_readDaaFromICSFile(path, &top, &block, &nDims, dims, type, &nBytes);
    }
    if (code) {
        *code = result;
    }
    if (result < 0) {
        // A cancel is the user's own choice, not an error.
        if (result != kIcsReadCancelled) {
            MessagePopup("Error", "There was an error loading the ICS file.");
        }
        return nullptr;
    }
    Describe(loadedMdData, type, block, top, nDims, dims, nBytes);
    return &loadedMdData;
}

namespace {

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Integer types: the smallest and largest value, then converted (the
// conversion to float keeps order, so this is the float scan's answer).
template <typename T>
[[gnu::always_inline]] inline void ScanIntegers(const T *p, size_t count, float *min, float *max)
{
    T lo = p[0];
    T hi = p[0];
    for (size_t i = 1; i < count; ++i) {
        lo = p[i] < lo ? p[i] : lo;
        hi = p[i] > hi ? p[i] : hi;
    }
    *min = static_cast<float>(lo);
    *max = static_cast<float>(hi);
}

// The same loop built for AVX2, which has the 16- and 32-bit unsigned
// minimum and maximum that SSE2 lacks: twice as fast, at memory speed.
template <typename T>
[[gnu::target("avx2")]] void ScanIntegersAvx2(const T *p, size_t count, float *min, float *max)
{
    ScanIntegers(p, count, min, max);
}

template <typename T>
void ScanRange(const T *p, size_t count, float *min, float *max)
{
    if constexpr (std::is_integral_v<T>) {
        if (HasAvx2()) {
            ScanIntegersAvx2(p, count, min, max);
        } else {
            ScanIntegers(p, count, min, max);
        }
    } else {
        // Compared as floats in reading order: a NaN never replaces a bound.
        float lo = static_cast<float>(p[0]);
        float hi = lo;
        for (size_t i = 1; i < count; ++i) {
            const float v = static_cast<float>(p[i]);
            if (v < lo) {
                lo = v;
            }
            if (v > hi) {
                hi = v;
            }
        }
        *min = lo;
        *max = hi;
    }
}

}  // namespace

int GetNewDataSetMinMax(const void *data, int type, int nBytes, float *min, float *max)
{
    const int elementSize = getPixelSizeForCviDatatype(type);
    if (elementSize < 0) {
        return -1;
    }
    if (elementSize == 1) {
        *min = 0.0f;
        *max = 255.0f;
        return 0;
    }
    const long long count = nBytes / elementSize;
    if (!data || count <= 0) {
        *min = 0.0f;
        *max = 0.0f;
        return 0;
    }
    WithElementType(type, [&](auto tag) {
        using T = typename decltype(tag)::type;
        ScanRange(static_cast<const T *>(data), static_cast<size_t>(count), min, max);
    });
    return 0;
}

// ---------------------------------------------------------------------------
// Position along dimensions 3 to 8

namespace {

int SetIndexVal(ImageSpace *is, int entry, int index)
{
    if (!is || index < 0 || index >= is->data.dims[entry]) {
        return -1;
    }
    is->data.indexes[entry] = index;
    return 0;
}

}  // namespace

int Set3DIndexVal(ImageSpace *is, int index) { return SetIndexVal(is, 2, index); }
int Set4DIndexVal(ImageSpace *is, int index) { return SetIndexVal(is, 3, index); }
int Set5DIndexVal(ImageSpace *is, int index) { return SetIndexVal(is, 4, index); }
int Set6DIndexVal(ImageSpace *is, int index) { return SetIndexVal(is, 5, index); }
int Set7DIndexVal(ImageSpace *is, int index) { return SetIndexVal(is, 6, index); }
int Set8DIndexVal(ImageSpace *is, int index) { return SetIndexVal(is, 7, index); }

// ---------------------------------------------------------------------------
// Planes

void *Get2DImageDataPtrForIndexes(void *daa, int type, int nDims, const int indexes[8])
{
    const int elementSize = getPixelSizeForCviDatatype(type);
    if (!daa || !indexes || elementSize < 0 || nDims < 2 || nDims > kMaxDims) {
        return nullptr;
    }
    // Each table level is indexed by one dimension, the slowest first; the
    // last one gives the row.
    void *p = daa;
    for (int k = nDims - 1; k >= 1; --k) {
        p = static_cast<void **>(p)[indexes[k]];
    }
    return static_cast<unsigned char *>(p) + static_cast<ptrdiff_t>(indexes[0]) * elementSize;
}

void *GetCurrent2DImageDataPtr(const MdData *d)
{
    if (!d) {
        return nullptr;
    }
    return Get2DImageDataPtrForIndexes(d->daa, d->dataType, d->nDims, d->indexes);
}

namespace {

// Each element is converted and added on its own, so the sums are the same
// whatever the vector width.
template <typename T>
[[gnu::always_inline]] inline void AddPlaneLoop(float *sum, const T *plane, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        sum[i] += static_cast<float>(plane[i]);
    }
}

template <typename T>
[[gnu::target("avx2")]] void AddPlaneAvx2(float *sum, const T *plane, size_t count)
{
    AddPlaneLoop(sum, plane, count);
}

template <typename T>
void AddPlane(float *sum, const T *plane, size_t count)
{
    if (HasAvx2()) {
        AddPlaneAvx2(sum, plane, count);
    } else {
        AddPlaneLoop(sum, plane, count);
    }
}

}  // namespace

float *GetIntensityImageDataFromDaa(const ImageSpace *is, int indexes[8])
{
    if (!is || !indexes) {
        return nullptr;
    }
    const MdData &d = is->data;
    const int summed = is->intensityDim;
    if (summed < 2 || summed >= d.nDims || d.nDims > kMaxDims ||
        getPixelSizeForCviDatatype(d.dataType) < 0) {
        return nullptr;
    }
    const size_t pixels = static_cast<size_t>(d.dims[0]) * static_cast<size_t>(d.dims[1]);
    auto *sum = static_cast<float *>(std::calloc(pixels > 0 ? pixels : 1, sizeof(float)));
    if (!sum) {
        return nullptr;
    }
    // Planes start at x = y = 0 whatever the caller's first two entries say.
    int at[kMaxDims];
    std::memcpy(at, indexes, sizeof at);
    at[0] = 0;
    at[1] = 0;
    for (int k = 0; k < d.dims[summed]; ++k) {
        at[summed] = k;
        indexes[summed] = k;
        const void *plane = Get2DImageDataPtrForIndexes(d.daa, d.dataType, d.nDims, at);
        WithElementType(d.dataType, [&](auto tag) {
            using T = typename decltype(tag)::type;
            AddPlane(sum, static_cast<const T *>(plane), pixels);
        });
    }
    return sum;
}

int Copy3UCharImagesToRGB(const unsigned char *a, const unsigned char *b, const unsigned char *c,
                          int n, unsigned char *dst, int fourBytes)
{
    if (!a || !b || !c || !dst) {
        return -1;
    }
    if (fourBytes == 1) {
        for (int i = 0; i < n; ++i) {
            dst[4 * i] = a[i];
            dst[4 * i + 1] = b[i];
            dst[4 * i + 2] = c[i];
            dst[4 * i + 3] = 0;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            dst[3 * i] = a[i];
            dst[3 * i + 1] = b[i];
            dst[3 * i + 2] = c[i];
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Reordering

int ReformatMultiDimensionalData(MdData *d, HistoryLine **history, int *historyCount,
                                 const char *newLabels)
{
    // Only the window's own history: the library would answer a null one
    // from its process-wide table, which belongs to the last file read.
    if (!d || !history || !*history || !historyCount || !newLabels || d->nDims < 1 ||
        d->nDims > kMaxDims) {
        return -1;
    }
    char labels[sizeof(HistoryLine::value)];
    if (TWN_GetICSHistoryInfoFromKey("Labels", *history, *historyCount, labels) < 0) {
        return -1;
    }
    void *top = nullptr;
    void *block = nullptr;
    int newDims[DAA_MAX_DIMS];
    if (TWN_reformatDaaDataAndHistory(d->data, d->nBytes, d->dataType, d->nDims, d->dims, labels,
                                      newLabels, &top, &block, newDims, *historyCount,
                                      *history) < 0) {
        return -1;
    }
    std::free(d->data);
    d->data = block;
    d->daa = top;
    for (int k = 0; k < d->nDims; ++k) {
        d->dims[k] = newDims[k];
    }
    return TWN_GetICSHistoryInfoFromKey("Labels", *history, *historyCount, labels) < 0 ? -1 : 0;
}
