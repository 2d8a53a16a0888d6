// Multi-dimensional data sets, display half: turning one plane of a data set
// into the 8-bit (or 24-bit colour) picture an image window shows.
//
// Public: GetUCharImage, Get2DPlaneImage.
//
// The mapping of a value to 8 bits is fixed in 32-bit float arithmetic:
//   v' = scale * (v - min), scale = 255 / (max - min) (1 when max is 0),
//   v' < 0 -> 0, v' > 255 or not a number -> 255, else v' truncated.
// Every path below gives exactly those bytes: 1-byte types through a table
// built per call from that formula, 2-byte types through explicit vector
// code for the formula (through a 65536-entry table where the processor has
// no 256-bit vectors), the other types through a loop the compiler
// vectorises, which evaluates the same operations; it is built for three
// vector widths and the widest the processor runs is used.
#include "MultiDimData.h"
#include "MultiDimData_internal.h"

#include <immintrin.h>

// The intrinsics' headers of some compilers leave the upper part of a
// widening result "undefined", which their own analysis then reports.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <algorithm>
#include <array>
#include <bit>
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
[[gnu::always_inline]] inline void MapRunBody(const T *src, uint8_t *dst, size_t n,
                                              const Mapping &m)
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
    // The clamp in the operand order of the processor's max and min, which
    // return their second operand when either is NaN: the max with 0 keeps
    // a NaN, the min with 255 then turns it into 255. Two instructions,
    // the same bytes as the formula.
    for (size_t i = 0; i < n; ++i) {
        const float p = scale * (AsFloat(src[i]) - min);
        float c = 0.0f > p ? 0.0f : p;
        c = c < 255.0f ? c : 255.0f;
        dst[i] = static_cast<uint8_t>(static_cast<int>(c));
    }
}

// The same loop built for wider vector units (the same IEEE operations,
// so the same bytes).
template <typename T>
void MapRunPortable(const T *src, uint8_t *dst, size_t n, const Mapping &m)
{
    MapRunBody(src, dst, n, m);
}

template <typename T>
[[gnu::target("avx2")]] void MapRunAvx2(const T *src, uint8_t *dst, size_t n, const Mapping &m)
{
    MapRunBody(src, dst, n, m);
}

template <typename T>
[[gnu::target("avx512f,avx512bw,avx512vl")]] void MapRunAvx512(const T *src, uint8_t *dst,
                                                                size_t n, const Mapping &m)
{
    MapRunBody(src, dst, n, m);
}

// 2-byte elements by the formula with explicit vectors: widen, convert,
// subtract, multiply, clamp with max and min (see MapRunBody), truncate,
// narrow. 16 elements a step; the rest by the common loop.
template <typename T>
[[gnu::target("avx512f,avx512bw,avx512vl")]] void Map16Avx512(const T *src, uint8_t *dst,
                                                               size_t n, const Mapping &m)
{
    static_assert(sizeof(T) == 2);
    const __m512 min = _mm512_set1_ps(m.min);
    const __m512 scale = _mm512_set1_ps(m.scale);
    const __m512 zero = _mm512_setzero_ps();
    const __m512 top = _mm512_set1_ps(255.0f);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
        const __m512i wide = std::is_signed_v<T> ? _mm512_cvtepi16_epi32(raw) : _mm512_cvtepu16_epi32(raw);
        const __m512 p = _mm512_mul_ps(scale, _mm512_sub_ps(_mm512_cvtepi32_ps(wide), min));
        const __m512 c = _mm512_min_ps(_mm512_max_ps(zero, p), top);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), _mm512_cvtepi32_epi8(_mm512_cvttps_epi32(c)));
    }
    MapRunBody(src + i, dst + i, n - i, m);
}

template <typename T>
[[gnu::target("avx2")]] inline __m256i Map8Avx2(const T *src, __m256 min, __m256 scale)
{
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    const __m256i wide = std::is_signed_v<T> ? _mm256_cvtepi16_epi32(raw) : _mm256_cvtepu16_epi32(raw);
    const __m256 p = _mm256_mul_ps(scale, _mm256_sub_ps(_mm256_cvtepi32_ps(wide), min));
    const __m256 c = _mm256_min_ps(_mm256_max_ps(_mm256_setzero_ps(), p), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(c);
}

template <typename T>
[[gnu::target("avx2")]] void Map16Avx2(const T *src, uint8_t *dst, size_t n, const Mapping &m)
{
    static_assert(sizeof(T) == 2);
    const __m256 min = _mm256_set1_ps(m.min);
    const __m256 scale = _mm256_set1_ps(m.scale);
    // The two in-lane packs leave the four-byte groups of a, b, c and d as
    // a0 b0 c0 d0 | a1 b1 c1 d1 in the two lanes; this puts them in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i a = Map8Avx2(src + i, min, scale);
        const __m256i b = Map8Avx2(src + i + 8, min, scale);
        const __m256i c = Map8Avx2(src + i + 16, min, scale);
        const __m256i d = Map8Avx2(src + i + 24, min, scale);
        const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i),
                            _mm256_permutevar8x32_epi32(bytes, order));
    }
    MapRunBody(src + i, dst + i, n - i, m);
}

display_mapping::Kernel DetectKernel()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi")) {
        return display_mapping::Kernel::Avx512;
    }
    if (__builtin_cpu_supports("avx2")) {
        return display_mapping::Kernel::Avx2;
    }
    return display_mapping::Kernel::Portable;
}

display_mapping::Kernel &KernelInUse()
{
    static display_mapping::Kernel kernel = DetectKernel();
    return kernel;
}

template <typename T>
void MapRun(const T *src, uint8_t *dst, size_t n, const Mapping &m)
{
    if constexpr (sizeof(T) == 2) {
        if (!m.threshold) {
            switch (KernelInUse()) {
            case display_mapping::Kernel::Avx512: Map16Avx512(src, dst, n, m); return;
            case display_mapping::Kernel::Avx2: Map16Avx2(src, dst, n, m); return;
            case display_mapping::Kernel::Portable: break;
            }
        }
    }
    switch (KernelInUse()) {
    case display_mapping::Kernel::Avx512: MapRunAvx512(src, dst, n, m); return;
    case display_mapping::Kernel::Avx2: MapRunAvx2(src, dst, n, m); return;
    case display_mapping::Kernel::Portable: MapRunPortable(src, dst, n, m); return;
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

// 1-byte elements through a 256-entry table: 64 at a time with byte
// permutes where the processor has them.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void LookUp8Avx512(const uint8_t *src,
                                                                  uint8_t *dst, size_t n,
                                                                  const uint8_t *table)
{
    const __m512i t0 = _mm512_loadu_si512(table);
    const __m512i t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128);
    const __m512i t3 = _mm512_loadu_si512(table + 192);
#define LOOK(x)                                                                         \
    _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), _mm512_permutex2var_epi8(t0, x, t1),  \
                           _mm512_permutex2var_epi8(t2, x, t3))
    size_t i = 0;
    // Planes streamed from a stack come in from memory faster when asked
    // for two pages ahead than when left to the processor's own prefetch.
    constexpr size_t kAhead = 8192;
    for (; i + 128 <= n; i += 128) {
        _mm_prefetch(reinterpret_cast<const char *>(src + i + kAhead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(src + i + kAhead + 64), _MM_HINT_T0);
        const __m512i x = _mm512_loadu_si512(src + i);
        const __m512i y = _mm512_loadu_si512(src + i + 64);
        _mm512_storeu_si512(dst + i, LOOK(x));
        _mm512_storeu_si512(dst + i + 64, LOOK(y));
    }
    for (; i + 64 <= n; i += 64) {
        const __m512i x = _mm512_loadu_si512(src + i);
        _mm512_storeu_si512(dst + i, LOOK(x));
    }
#undef LOOK
    for (; i < n; ++i) {
        dst[i] = table[src[i]];
    }
}

void LookUp8(const uint8_t *src, uint8_t *dst, size_t n, const uint8_t *table)
{
    if (KernelInUse() == display_mapping::Kernel::Avx512) {
        LookUp8Avx512(src, dst, n, table);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        dst[i] = table[src[i]];
    }
}

// 2-byte elements through a 65536-entry table, eight at a time: two wide
// loads and one wide store for eight lookups (little-endian order).
static_assert(std::endian::native == std::endian::little);
void LookUp16(const uint16_t *src, uint8_t *dst, size_t n, const uint8_t *table)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t a;
        uint64_t b;
        std::memcpy(&a, src + i, 8);
        std::memcpy(&b, src + i + 4, 8);
        uint64_t r = 0;
        for (int k = 0; k < 4; ++k) {
            r |= uint64_t{table[(a >> (16 * k)) & 0xFFFF]} << (8 * k);
            r |= uint64_t{table[(b >> (16 * k)) & 0xFFFF]} << (8 * k + 32);
        }
        std::memcpy(dst + i, &r, 8);
    }
    for (; i < n; ++i) {
        dst[i] = table[src[i]];
    }
}

template <typename T>
void LookUpRun(const T *src, uint8_t *dst, size_t n, const uint8_t *table)
{
    using Bits = std::make_unsigned_t<T>;
    const auto *bits = reinterpret_cast<const Bits *>(src);
    if constexpr (sizeof(T) == 1) {
        LookUp8(bits, dst, n, table);
    } else {
        LookUp16(bits, dst, n, table);
    }
}

// Whether a 2-byte plane of `count` elements goes through the table. Below
// 16384 elements building the 65536-entry table would cost more than it
// saves; with 256- or 512-bit vectors the formula itself runs faster than
// the table lookups (measured on a 2048 x 2048 plane: 3 to 6 times).
bool UseTable16(size_t count)
{
    return count >= 16384 && KernelInUse() == display_mapping::Kernel::Portable;
}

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
        if (UseTable16(count)) {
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

constexpr int kMaxDims = 8;

// Smallest and largest of n floats, scanned in pieces the range scan takes.
void FloatRange(const float *values, size_t n, float *min, float *max)
{
    constexpr size_t kPiece = size_t{1} << 28;   // floats per scan, bytes within an int
    bool first = true;
    for (size_t start = 0; start < n || first; start += kPiece) {
        const size_t count = std::min(kPiece, n - start);
        float lo = 0.0f;
        float hi = 0.0f;
        GetNewDataSetMinMax(values + start, VAL_FLOAT, static_cast<int>(count * sizeof(float)),
                            &lo, &hi);
        if (first || lo < *min) {
            *min = lo;
        }
        if (first || hi > *max) {
            *max = hi;
        }
        first = false;
    }
}

// Whether indexes name a plane of the data set (entries 2 .. nDims-1 in
// range; `free` is an entry the caller sets itself, or -1).
bool PlaneExists(const MdData &d, const int indexes[8], int free)
{
    for (int k = 2; k < d.nDims && k < kMaxDims; ++k) {
        if (k != free && (indexes[k] < 0 || indexes[k] >= d.dims[k])) {
            return false;
        }
    }
    return d.nDims >= 2 && d.nDims <= kMaxDims;
}

// One channel of the display image: the plane at indexes (or the sum
// through it) mapped to 8 bits. A plane that is not in the data set, or a
// sum that cannot be made, gives a black channel.
void MapChannel(ImageSpace *is, int indexes[8], uint8_t *dst, size_t n)
{
    const MdData &d = is->data;
    const int w = d.dims[0];
    const int h = d.dims[1];
    const Rect whole = MakeRect(0, 0, h, w);
    const int summed = is->intensityOn == 1 ? is->intensityDim : -1;
    if (!PlaneExists(d, indexes, summed)) {
        std::memset(dst, 0, n);
        return;
    }
    if (summed >= 0) {
        float *sum = GetIntensityImageDataFromDaa(is, indexes);
        if (!sum) {
            std::memset(dst, 0, n);
            return;
        }
        if (is->maxIntensity == -1.0f) {
            // The first sum drawn sets the range of the intensity display.
            FloatRange(sum, n, &is->minIntensity, &is->maxIntensity);
        }
        GetUCharImage(sum, VAL_FLOAT, w, h, dst, whole, is->minIntensity, is->maxIntensity);
        std::free(sum);
        return;
    }
    int at[kMaxDims];
    std::memcpy(at, indexes, sizeof at);
    at[0] = 0;
    at[1] = 0;
    const void *plane = Get2DImageDataPtrForIndexes(d.daa, d.dataType, d.nDims, at);
    if (!plane || GetUCharImage(plane, d.dataType, w, h, dst, whole, is->minVal, is->maxVal) != 0) {
        std::memset(dst, 0, n);
    }
}

}  // namespace

int Get2DPlaneImage(ImageSpace *is, int plane, unsigned char **out, int indexes[8])
{
    if (!is || !out || !indexes || is->data.dims[0] < 0 || is->data.dims[1] < 0) {
        return -1;
    }
    const size_t n = static_cast<size_t>(is->data.dims[0]) * static_cast<size_t>(is->data.dims[1]);
    const bool colour = is->colourOn == 1;
    const int channels = colour ? 3 : 1;
    if (!*out) {
        *out = static_cast<unsigned char *>(std::malloc((channels + 1) * n + 2));
        if (!*out) {
            return -1;
        }
    }
    std::vector<uint8_t> planes;
    if (colour) {
        planes.resize(3 * n);
    }
    int saved[kMaxDims];
    std::memcpy(saved, indexes, sizeof saved);
    const int colourPlanes[3] = {is->redPlane, is->greenPlane, is->bluePlane};
    const bool colourDimValid = is->colourDim >= 2 && is->colourDim < kMaxDims;
    for (int k = 0; k < channels; ++k) {
        if (plane != -1) {
            indexes[2] = plane;
        }
        if (colour && colourDimValid) {
            indexes[is->colourDim] = colourPlanes[k];
        }
        uint8_t *dst = colour ? planes.data() + k * n : *out;
        if (colour && !colourDimValid) {
            // Colour planes along x or y are no planes at all.
            std::memset(dst, 0, n);
        } else {
            MapChannel(is, indexes, dst, n);
        }
    }
    if (colour) {
        // Pixels of three bytes, the first channel first.
        Copy3UCharImagesToRGB(planes.data(), planes.data() + n, planes.data() + 2 * n,
                              static_cast<int>(n), *out, 0);
    }
    std::memcpy(indexes, saved, sizeof saved);
    return 0;
}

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
    const bool known = WithElementType(type, [&](auto t) {
        using T = typename decltype(t)::type;
        MapPlane(static_cast<const T *>(src), width, height, dst, rect, m);
    });
    return known ? 0 : -1;
}

namespace display_mapping {

Kernel BestKernel()
{
    return DetectKernel();
}

Kernel UseKernel(Kernel kernel)
{
    const Kernel previous = KernelInUse();
    KernelInUse() = kernel;
    return previous;
}

}  // namespace display_mapping
