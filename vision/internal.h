// Image objects of the library and the helpers its source files share.
// Nothing here is exported: the exported IPI_ calls are thin wrappers
// (exports.cpp) over these, so that calls inside the library never go
// through the dynamic symbol table.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

#include "ipi.h"

namespace vision {

using Status = int;  // 0 or an IPI_ERR_* code

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// Pixel element of each type.
struct Rgb32 {
    uint8_t b, g, r, spare;
};
static_assert(sizeof(Rgb32) == 4);
static_assert(sizeof(IPIComplex) == 8);

int BytesPerPixel(int pixelType);  // 0 for an unknown type

struct Image {
    int type = IPI_PIXEL_U8;
    int width = 0;
    int height = 0;
    int border = 0;
    int pixelsPerLine = 0;
    IPIPoint offset{0, 0};
    IPICalibration calibration{1.0f, 1.0f, 0};
    std::unique_ptr<uint8_t, FreeDeleter> data;  // whole buffer, border rows included
    size_t bytes = 0;

    int bpp() const { return BytesPerPixel(type); }
    size_t rowBytes() const { return static_cast<size_t>(pixelsPerLine) * bpp(); }
    uint8_t *row(int y) const
    {
        return data.get() + (static_cast<size_t>(y) + border) * rowBytes() +
               static_cast<size_t>(border) * bpp();
    }
    template <class T>
    T *rowAs(int y) const
    {
        return reinterpret_cast<T *>(row(y));
    }
    bool sameSize(const Image &o) const { return width == o.width && height == o.height; }
};

// ----- the table of images -------------------------------------------------
Image *Find(IPIImageRef ref);  // NULL when there is no such image
Status Lookup(IPIImageRef ref, Image *&out);

// Gives the image a new type and size (with its own border); the pixels
// become 0. Keeps the buffer when the layout does not change and
// keepPixels is true (the caller overwrites every pixel).
Status Reshape(Image &img, int type, int width, int height, bool keepPixels = false);
// Whether Reshape could give an image of the type, size and border with
// bytes beside it held at once: its own answer for a size, border or type
// it refuses, IPI_ERR_NO_MEMORY when the memory available cannot hold both.
// The image's bytes go to imageBytes (when given) once the layout is valid.
Status CheckImageMemory(int type, int width, int height, int border, unsigned long long beside,
                        unsigned long long *imageBytes = nullptr);
// Gives the image another border, keeping its pixels.
Status SetBorder(Image &img, int border);
// A deep copy (for a source that is also the destination).
std::unique_ptr<Image> Clone(const Image &img, Status &status);
void CopyInto(const Image &src, Image &dst);  // dst has src's layout

// When dst is the same object as src and its layout is about to change,
// the source is read from a copy taken first.
class SourceCopy {
public:
    Status take(const Image *&src, const Image &dst, bool layoutChanges);

private:
    std::unique_ptr<Image> copy_;
};

// ----- conversions ---------------------------------------------------------

// Converts a value to an element type: floats truncated toward zero and
// limited to the target's range, NaN 0; integers limited to the range.
template <class D, class S>
inline D Convert(S s)
{
    if constexpr (std::is_floating_point_v<D>) {
        return static_cast<D>(s);
    } else if constexpr (std::is_integral_v<S>) {
        if constexpr (std::cmp_greater_equal(std::numeric_limits<S>::min(), std::numeric_limits<D>::min()) &&
                      std::cmp_less_equal(std::numeric_limits<S>::max(), std::numeric_limits<D>::max())) {
            return static_cast<D>(s);
        } else {
            using W = long long;
            W v = static_cast<W>(s);
            if constexpr (std::is_unsigned_v<S>) {
                if (static_cast<unsigned long long>(s) > static_cast<unsigned long long>(std::numeric_limits<W>::max()))
                    v = std::numeric_limits<W>::max();
            }
            if (v < static_cast<W>(std::numeric_limits<D>::min())) return std::numeric_limits<D>::min();
            if (v > static_cast<W>(std::numeric_limits<D>::max())) return std::numeric_limits<D>::max();
            return static_cast<D>(v);
        }
    } else {
        const double v = static_cast<double>(s);
        if (!(v == v)) return 0;
        if (v <= static_cast<double>(std::numeric_limits<D>::min())) return std::numeric_limits<D>::min();
        if (v >= static_cast<double>(std::numeric_limits<D>::max())) return std::numeric_limits<D>::max();
        return static_cast<D>(v);
    }
}

// Calls f with a null pointer of the element type of a scalar pixel type
// (U8, I16, SGL); IPI_ERR_BAD_TYPE for the others.
template <class F>
Status WithScalar(int type, F &&f)
{
    switch (type) {
    case IPI_PIXEL_U8: return f(static_cast<uint8_t *>(nullptr));
    case IPI_PIXEL_I16: return f(static_cast<int16_t *>(nullptr));
    case IPI_PIXEL_SGL: return f(static_cast<float *>(nullptr));
    default: return IPI_ERR_BAD_TYPE;
    }
}

// The same for the element types of arrays.
template <class F>
Status WithArrayType(int arrayType, F &&f)
{
    switch (arrayType) {
    case IPI_ARRAY_CHAR: return f(static_cast<int8_t *>(nullptr));
    case IPI_ARRAY_INT: return f(static_cast<int32_t *>(nullptr));
    case IPI_ARRAY_SHORT: return f(static_cast<int16_t *>(nullptr));
    case IPI_ARRAY_FLOAT: return f(static_cast<float *>(nullptr));
    case IPI_ARRAY_DOUBLE: return f(static_cast<double *>(nullptr));
    case IPI_ARRAY_UNSIGNED_SHORT: return f(static_cast<uint16_t *>(nullptr));
    case IPI_ARRAY_UNSIGNED_INT: return f(static_cast<uint32_t *>(nullptr));
    case IPI_ARRAY_UNSIGNED_CHAR: return f(static_cast<uint8_t *>(nullptr));
    default: return IPI_ERR_BAD_TYPE;
    }
}

// A pixel of a scalar image as a double, and a double stored into one.
double ScalarAt(const Image &img, int x, int y);
void StoreScalar(Image &img, int x, int y, double v);

// rect with each side of IPI_FULL reaching at least to the image's edge.
IPIRect ReachEdges(const Image &img, IPIRect rect);
// Clips rect (its IPI_FULL sides reaching the edges) to the image; false
// when nothing is left.
bool ClipRect(const Image &img, IPIRect rect, int &x0, int &y0, int &w, int &h);

// ----- errors ----------------------------------------------------------------
void RecordError(const char *function, Status status);
int LastError(const char *function);

// ----- operations (ops.cpp, files.cpp) ---------------------------------------
const IPIStructElem *Standard3x3();

}  // namespace vision
