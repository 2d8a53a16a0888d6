// Multi-dimensional data sets, display half: turning one plane of a data set
// into the 8-bit (or 24-bit colour) picture an image window shows.
//
// Public: GetUCharImage, Get2DPlaneImage.
//
// The mapping of a value to 8 bits is fixed in 32-bit float arithmetic:
//   v' = scale * (v - min), scale = 255 / (max - min) (1 when max is 0),
//   v' < 0 -> 0, v' > 255 or not a number -> 255, else v' truncated.
// Every path below gives exactly those bytes: the 1- and 2-byte types
// through a table built per call from that formula, the other types through
// a loop the compiler can vectorise, which evaluates the same operations.
#include "MultiDimData.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "userint.h"

namespace {

// A range [min, max] as the formula uses it.
struct Mapping {
    float min = 0.0f;
    float scale = 1.0f;
    bool threshold = false;   // max equal to min and not 0: below min 0, else 255
};

Mapping MakeMapping(float min, float max)
{
    Mapping m;
    m.min = min;
    if (max == 0.0f) {
        m.scale = 1.0f;
    } else if (max == min) {
        // 255 / 0 would make the scale infinite: scale * (v - min) is then
        // -inf below min, NaN at min and +inf above, i.e. 0, 255, 255.
        m.threshold = true;
    } else {
        m.scale = 255.0f / (max - min);
    }
    return m;
}

// The element as a 32-bit float: integers rounded to nearest, doubles
// narrowed. (An unsigned int converts directly; going by way of a double
// gives the same float, since a double holds every unsigned int exactly.)
template <typename T>
inline float AsFloat(T v)
{
    return static_cast<float>(v);
}

// The formula for whole runs of elements. Written without early exits so
// that the compiler vectorises it; NaN fails both comparisons and ends at
// 255, as the formula says.
template <typename T>
void MapRun(const T *src, uint8_t *dst, size_t n, const Mapping &m)
{
    const float min = m.min;
    if (m.threshold) {
        for (size_t i = 0; i < n; ++i) {
            const float d = AsFloat(src[i]) - min;
            dst[i] = d < 0.0f ? 0 : 255;
        }
        return;
    }
    const float scale = m.scale;
    for (size_t i = 0; i < n; ++i) {
        const float p = scale * (AsFloat(src[i]) - min);
        float c = p < 0.0f ? 0.0f : p;
        c = c <= 255.0f ? c : 255.0f;
        dst[i] = static_cast<uint8_t>(static_cast<int>(c));
    }
}

// Table of the formula over every value of a 1- or 2-byte type, indexed by
// the element's bit pattern.
template <typename T>
void BuildTable(const Mapping &m, uint8_t *table)
{
    using Bits = std::make_unsigned_t<T>;
    constexpr size_t kValues = size_t{1} << (8 * sizeof(T));
    std::vector<T> values(kValues);
    for (size_t i = 0; i < kValues; ++i) {
        const Bits bits = static_cast<Bits>(i);
        std::memcpy(&values[i], &bits, sizeof bits);
    }
    MapRun(values.data(), table, kValues, m);
}

template <typename T>
void LookUpRun(const T *src, uint8_t *dst, size_t n, const uint8_t *table)
{
    using Bits = std::make_unsigned_t<T>;
    const auto *bits = reinterpret_cast<const Bits *>(src);
    for (size_t i = 0; i < n; ++i) {
        dst[i] = table[bits[i]];
    }
}

// Below this many elements a 2-byte plane is mapped directly: building the
// 65536-entry table would cost more than it saves.
constexpr size_t kTableThreshold16 = 16384;

// Converts the rectangle (or the whole plane) of src into packed rows of dst.
template <typename T>
void MapPlane(const T *src, int width, int height, uint8_t *dst, const Rect &rect,
              const Mapping &m)
{
    const bool whole = rect.width == width && rect.height == height;
    const size_t rowLength = static_cast<size_t>(whole ? width : rect.width);
    const size_t rows = static_cast<size_t>(whole ? height : rect.height);
    const size_t count = rowLength * rows;
    auto forEachRun = [&](auto &&run) {
        if (whole) {
            run(src, dst, count);
            return;
        }
        for (size_t r = 0; r < rows; ++r) {
            const size_t row = static_cast<size_t>(rect.top) + r;
            run(src + row * static_cast<size_t>(width) + static_cast<size_t>(rect.left),
                dst + r * rowLength, rowLength);
        }
    };
    if constexpr (sizeof(T) == 1) {
        std::array<uint8_t, 256> table;
        BuildTable<T>(m, table.data());
        forEachRun([&](const T *s, uint8_t *d, size_t n) { LookUpRun(s, d, n, table.data()); });
    } else if constexpr (sizeof(T) == 2) {
        if (count >= kTableThreshold16) {
            std::vector<uint8_t> table(65536);
            BuildTable<T>(m, table.data());
            forEachRun(
                [&](const T *s, uint8_t *d, size_t n) { LookUpRun(s, d, n, table.data()); });
        } else {
            forEachRun([&](const T *s, uint8_t *d, size_t n) { MapRun(s, d, n, m); });
        }
    } else {
        forEachRun([&](const T *s, uint8_t *d, size_t n) { MapRun(s, d, n, m); });
    }
}

template <typename Body>
bool WithDisplayType(int type, Body &&body)
{
    switch (type) {
    case VAL_CHAR: body(std::type_identity<int8_t>{}); return true;
    case VAL_INTEGER: body(std::type_identity<int32_t>{}); return true;
    case VAL_SHORT_INTEGER: body(std::type_identity<int16_t>{}); return true;
    case VAL_FLOAT: body(std::type_identity<float>{}); return true;
    case VAL_DOUBLE: body(std::type_identity<double>{}); return true;
    case VAL_UNSIGNED_SHORT_INTEGER: body(std::type_identity<uint16_t>{}); return true;
    case VAL_UNSIGNED_INTEGER: body(std::type_identity<uint32_t>{}); return true;
    case VAL_UNSIGNED_CHAR: body(std::type_identity<uint8_t>{}); return true;
    default: return false;
    }
}

}  // namespace

int GetUCharImage(const void *src, int type, int width, int height, unsigned char *dst,
                  Rect rect, float min, float max)
{
    if (!src || !dst || width < 0 || height < 0) {
        return -1;
    }
    const bool whole = rect.width == width && rect.height == height;
    if (!whole) {
        // A part of the plane must lie inside it.
        const long long right = static_cast<long long>(rect.left) + rect.width;
        const long long bottom = static_cast<long long>(rect.top) + rect.height;
        if (rect.left < 0 || rect.top < 0 || rect.width < 0 || rect.height < 0 ||
            right > width || bottom > height) {
            return -1;
        }
    }
    const Mapping m = MakeMapping(min, max);
    const bool known = WithDisplayType(type, [&](auto t) {
        using T = typename decltype(t)::type;
        MapPlane(static_cast<const T *>(src), width, height, dst, rect, m);
    });
    return known ? 0 : -1;
}
