// Image-file library: reordering the dimensions of an array and of its
// per-dimension history values.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ImageIO.h"
#include "ImageIO_internal.h"
#include "daa.h"
#include "userint.h"

using namespace imageio;

namespace {

constexpr int kMaxLabels = 8;

enum class Pairing {
    EvenPositions,  // letters at 0, 2, 4, ... of each string
    NonSpaces,      // letters where neither string holds a space
};

// Builds order[p] = the old dimension whose letter stands at place p of the
// target. Repeated letters pair in order of occurrence. False when the
// strings do not hold one letter per dimension or are not permutations of
// each other.
bool OrderFromLabels(const char *from, const char *to, int nDims, Pairing pairing, int order[])
{
    if (!from || !to || nDims < 1 || nDims > kMaxLabels) {
        return false;
    }
    const size_t length = std::strlen(from);
    if (std::strlen(to) != length) {
        return false;
    }
    std::string source, target;
    for (size_t i = 0; i < length; ++i) {
        const bool take = pairing == Pairing::EvenPositions ? i % 2 == 0
                                                            : (from[i] != ' ' && to[i] != ' ');
        if (take) {
            source += from[i];
            target += to[i];
        }
    }
    if (source.size() != size_t(nDims)) {
        return false;
    }
    for (int p = 0; p < nDims; ++p) {
        const char letter = target[p];
        int occurrence = 0;
        for (int q = 0; q < p; ++q) {
            occurrence += target[q] == letter;
        }
        int found = -1;
        for (int a = 0; a < nDims && found < 0; ++a) {
            if (source[a] == letter && occurrence-- == 0) {
                found = a;
            }
        }
        if (found < 0) {
            return false;
        }
        order[p] = found;
    }
    return true;
}

// The vector extensions of this processor that the copies use, read once.
struct Cpu {
    bool avx2 = false;
    bool avx512 = false;      // F and BW
    bool avx512vbmi = false;  // with F and BW
};

const Cpu &ThisCpu()
{
    static const Cpu cpu = [] {
        Cpu c;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
        c.avx2 = __builtin_cpu_supports("avx2");
        c.avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
        c.avx512vbmi = c.avx512 && __builtin_cpu_supports("avx512vbmi");
#endif
        return c;
    }();
    return cpu;
}

// ----- the copy ------------------------------------------------------------

// The new array as the copy sees it: axes in new order (axis 0 fastest in
// the destination), with the source stride of each, in elements. Axes of
// size 1 are dropped and axes that stay neighbours in the source are merged.
struct CopyPlan {
    int axes = 0;
    long long size[DAA_MAX_DIMS];
    long long srcStride[DAA_MAX_DIMS];
    long long dstStride[DAA_MAX_DIMS];
};

CopyPlan MakePlan(int nDims, const int dims[], const int order[])
{
    long long oldStride[DAA_MAX_DIMS];
    long long stride = 1;
    for (int a = 0; a < nDims; ++a) {
        oldStride[a] = stride;
        stride *= dims[a];
    }
    CopyPlan plan;
    for (int p = 0; p < nDims; ++p) {
        const long long size = dims[order[p]];
        const long long srcStride = oldStride[order[p]];
        if (size == 1) {
            continue;
        }
        const int last = plan.axes - 1;
        if (last >= 0 && plan.srcStride[last] * plan.size[last] == srcStride) {
            plan.size[last] *= size;
            continue;
        }
        plan.size[plan.axes] = size;
        plan.srcStride[plan.axes] = srcStride;
        ++plan.axes;
    }
    long long dstStride = 1;
    for (int k = 0; k < plan.axes; ++k) {
        plan.dstStride[k] = dstStride;
        dstStride *= plan.size[k];
    }
    return plan;
}

// Calls body(srcOffset, dstOffset) for every combination of indexes along the
// listed axes (the first listed varies fastest).
template <typename Body>
bool ForEachIndex(const CopyPlan &plan, const int *axes, int count, Body body)
{
    long long index[DAA_MAX_DIMS] = {};
    long long src = 0, dst = 0;
    for (;;) {
        if (!body(src, dst)) {
            return false;
        }
        int k = 0;
        for (; k < count; ++k) {
            const int a = axes[k];
            if (++index[k] < plan.size[a]) {
                src += plan.srcStride[a];
                dst += plan.dstStride[a];
                break;
            }
            src -= (plan.size[a] - 1) * plan.srcStride[a];
            dst -= (plan.size[a] - 1) * plan.dstStride[a];
            index[k] = 0;
        }
        if (k == count) {
            return true;
        }
    }
}

// ----- the transposition ---------------------------------------------------
//
// With D the destination's fastest axes (a prefix of the plan, so
// contiguous in the destination) and S the source's fastest axes (a chain
// contiguous in the source from stride 1), every element is
//   source      base + rowOffset(r) + c
//   destination base + r + colOffset(c)
// for its index r over D and c over S; the remaining axes give the bases.
// Where the destination's fastest axis is also the source's, S is empty and
// the copy is one of runs.

// A group of axes seen as one index, its first axis fastest. Index i lies
// at inner(i % period) + (i / period) * lastStride, with period the product
// of the sizes of all but the group's last axis.
struct Group {
    int axes[DAA_MAX_DIMS];
    int count = 0;
    long long size = 1;
    long long period = 1;
    long long lastStride = 0;
};

struct Split {
    Group d, s;                    // destination-fast and source-fast axes
    int o[DAA_MAX_DIMS], no = 0;  // the others
};

void AddAxis(Group &g, const CopyPlan &plan, int axis, const long long *strides)
{
    g.period = g.size;
    g.size *= plan.size[axis];
    g.lastStride = strides[axis];
    g.axes[g.count++] = axis;
}

// D and S grow in turn, the smaller first, D along the destination's order
// and S along the source's chain of contiguous axes, until D spans enoughD
// elements and S enough, or they meet.
Split SplitAxes(const CopyPlan &plan, long long enoughD, long long enough)
{
    Split sp;
    bool used[DAA_MAX_DIMS] = {};
    int q = 0;
    for (int k = 1; k < plan.axes; ++k) {
        if (plan.srcStride[k] < plan.srcStride[q]) q = k;
    }
    if (q == 0) {
        return sp;  // runs: no transposition
    }
    used[0] = used[q] = true;
    AddAxis(sp.d, plan, 0, plan.srcStride);
    AddAxis(sp.s, plan, q, plan.dstStride);
    for (;;) {
        const int nextD = sp.d.count < plan.axes && !used[sp.d.count] ? sp.d.count : -1;
        int nextS = -1;
        const int lastS = sp.s.axes[sp.s.count - 1];
        for (int k = 1; k < plan.axes; ++k) {
            if (!used[k] && plan.srcStride[k] == plan.srcStride[lastS] * plan.size[lastS]) nextS = k;
        }
        const bool growD = nextD >= 0 && sp.d.size < enoughD;
        const bool growS = nextS >= 0 && sp.s.size < enough;
        if (growD && (!growS || sp.d.size <= sp.s.size)) {
            used[nextD] = true;
            AddAxis(sp.d, plan, nextD, plan.srcStride);
        } else if (growS) {
            used[nextS] = true;
            AddAxis(sp.s, plan, nextS, plan.dstStride);
        } else {
            break;
        }
    }
    for (int k = 0; k < plan.axes; ++k) {
        if (!used[k]) sp.o[sp.no++] = k;
    }
    return sp;
}

// The offsets of a group's indexes -before .. length-1 relative to a start
// that is a multiple of the period; tiles start at such multiples, so one
// table serves every tile, and a last block may reach back into the tile
// before.
class OffsetTable {
public:
    OffsetTable(const CopyPlan &plan, const Group &g, const long long *strides, long long before,
                long long length)
        : before_(before), values_(size_t(before + length))
    {
        std::vector<long long> inner(size_t(g.period));
        long long index[DAA_MAX_DIMS] = {};
        long long offset = 0;
        for (long long i = 0; i < g.period; ++i) {
            inner[size_t(i)] = offset;
            for (int k = 0; k + 1 < g.count; ++k) {
                const int a = g.axes[k];
                if (++index[k] < plan.size[a]) {
                    offset += strides[a];
                    break;
                }
                offset -= (plan.size[a] - 1) * strides[a];
                index[k] = 0;
            }
        }
        const long long periodsBefore = before / g.period;
        for (long long j = 0; j < before + length; ++j) {
            values_[size_t(j)] =
                inner[size_t(j % g.period)] + (j / g.period - periodsBefore) * g.lastStride;
        }
    }
    const long long *At0() const { return values_.data() + before_; }

private:
    long long before_;
    std::vector<long long> values_;
};

// One element of E bytes, copied by assignment.
template <size_t E>
struct Element {
    unsigned char bytes[E];
};

template <size_t E>
inline void CopyElement(unsigned char *to, const unsigned char *from)
{
    *reinterpret_cast<Element<E> *>(to) = *reinterpret_cast<const Element<E> *>(from);
}

// Tile element (i, j) is read at in + (rows[i] + j) * E and written at
// out + (cols[j] + i) * E.
template <size_t E>
void TileByElement(const unsigned char *in, const long long *rows, unsigned char *out,
                   const long long *cols, long long nr, long long nc)
{
    for (long long j = 0; j < nc; ++j) {
        unsigned char *to = out + cols[j] * long(E);
        for (long long i = 0; i < nr; ++i) {
            CopyElement<E>(to + i * long(E), in + (rows[i] + j) * long(E));
        }
    }
}

#if defined(__SSE2__)
// Interleaves the low (or high) halves of a and b in units of G bytes.
template <size_t G, bool High>
inline __m128i Unpack(__m128i a, __m128i b)
{
    if constexpr (G == 1) return High ? _mm_unpackhi_epi8(a, b) : _mm_unpacklo_epi8(a, b);
    if constexpr (G == 2) return High ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b);
    if constexpr (G == 4) return High ? _mm_unpackhi_epi32(a, b) : _mm_unpacklo_epi32(a, b);
    if constexpr (G == 8) return High ? _mm_unpackhi_epi64(a, b) : _mm_unpacklo_epi64(a, b);
}

// One interleaving stage: rows k and k + D of each group of 2D rows become
// rows 2k and 2k + 1, interleaved in units of G bytes; then the next stage,
// until the K rows are interleaved element by element.
template <size_t K, size_t G, size_t D>
inline void InterleaveStage(__m128i (&r)[K])
{
    __m128i out[K];
    for (size_t group = 0; group < K; group += 2 * D) {
        for (size_t k = 0; k < D; ++k) {
            out[group + 2 * k] = Unpack<G, false>(r[group + k], r[group + k + D]);
            out[group + 2 * k + 1] = Unpack<G, true>(r[group + k], r[group + k + D]);
        }
    }
    for (size_t i = 0; i < K; ++i) r[i] = out[i];
    if constexpr (4 * D <= K) {
        InterleaveStage<K, 2 * G, 2 * D>(r);
    }
}

// Blocks of 16 / E rows and columns, one 16-byte vector per row.
template <size_t E>
struct Sse2Blocks {
    static constexpr long long K = 16 / long(E);
    static constexpr bool kBuffered = true;

    static void Block(const unsigned char *in, const long long *rows, unsigned char *out,
                      const long long *cols)
    {
        __m128i r[K];
        for (long long i = 0; i < K; ++i) {
            r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + rows[i] * long(E)));
        }
        if constexpr (K > 1) {
            InterleaveStage<K, E, 1>(r);
        }
        for (long long i = 0; i < K; ++i) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + cols[i] * long(E)), r[i]);
        }
    }
};

// R < 16 / E rows, interleaved a vector of each at a time; returns the
// number of columns done.
template <size_t E, size_t R>
long long InterleaveRows(const unsigned char *in, const long long *rows, unsigned char *out,
                         const long long *cols, long long nc)
{
    constexpr long long K = 16 / long(E);
    long long j = 0;
    for (; j + K <= nc; j += K) {
        __m128i r[R];
        for (size_t i = 0; i < R; ++i) {
            r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + (rows[i] + j) * long(E)));
        }
        InterleaveStage<R, E, 1>(r);
        if (cols[j + K - 1] - cols[j] == (K - 1) * long(R)) {
            for (size_t i = 0; i < R; ++i) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out + cols[j] * long(E)) + i, r[i]);
            }
        } else {
            alignas(16) unsigned char pieces[16 * R];
            for (size_t i = 0; i < R; ++i) {
                _mm_store_si128(reinterpret_cast<__m128i *>(pieces) + i, r[i]);
            }
            for (long long k = 0; k < K; ++k) {
                std::memcpy(out + cols[j + k] * long(E), pieces + k * long(R * E), R * E);
            }
        }
    }
    return j;
}

template <size_t E>
long long InterleaveFewRows(const unsigned char *in, const long long *rows, unsigned char *out,
                            const long long *cols, long long nr, long long nc)
{
    // Only elements a vector holds a whole number of.
    if constexpr ((E & (E - 1)) == 0) {
        if constexpr (E <= 8) {
            if (nr == 2) return InterleaveRows<E, 2>(in, rows, out, cols, nc);
        }
        if constexpr (E <= 4) {
            if (nr == 4) return InterleaveRows<E, 4>(in, rows, out, cols, nc);
        }
        if constexpr (E <= 2) {
            if (nr == 8) return InterleaveRows<E, 8>(in, rows, out, cols, nc);
        }
    }
    return 0;
}
#else
template <size_t E>
struct Sse2Blocks {
    static constexpr long long K = 4;
    static constexpr bool kBuffered = false;
    static void Block(const unsigned char *in, const long long *rows, unsigned char *out,
                      const long long *cols)
    {
        TileByElement<E>(in, rows, out, cols, K, K);
    }
};
template <size_t E>
long long InterleaveFewRows(const unsigned char *, const long long *, unsigned char *,
                            const long long *, long long, long long)
{
    return 0;
}
#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Wider blocks of 16-bit elements: 16 x 16 with 32-byte rows, and 32 x 32
// with rows of a whole 64-byte cache line, so that each line of a block is
// read whole once and written whole once, whichever cache sets the rows
// fall in. Each 128-bit lane first transposes the 8 x 8 square it holds of
// each group of 8 rows (as the 16-byte blocks do); the lanes then trade
// places across the groups.
constexpr bool kHaveWideBlocks = true;

struct Avx2Blocks {
    static constexpr long long K = 16;
    static constexpr bool kBuffered = true;

    [[gnu::target("avx2")]] static void Block(const unsigned char *in, const long long *rows,
                                              unsigned char *out, const long long *cols)
    {
        __m256i t[2][8];
        for (int g = 0; g < 2; ++g) {
            __m256i r[8];
            for (int i = 0; i < 8; ++i) {
                r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + rows[8 * g + i] * 2));
            }
            const __m256i a0 = _mm256_unpacklo_epi16(r[0], r[1]), a1 = _mm256_unpackhi_epi16(r[0], r[1]);
            const __m256i a2 = _mm256_unpacklo_epi16(r[2], r[3]), a3 = _mm256_unpackhi_epi16(r[2], r[3]);
            const __m256i a4 = _mm256_unpacklo_epi16(r[4], r[5]), a5 = _mm256_unpackhi_epi16(r[4], r[5]);
            const __m256i a6 = _mm256_unpacklo_epi16(r[6], r[7]), a7 = _mm256_unpackhi_epi16(r[6], r[7]);
            const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
            const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
            const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
            const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
            __m256i *c = t[g];
            c[0] = _mm256_unpacklo_epi64(b0, b4), c[1] = _mm256_unpackhi_epi64(b0, b4);
            c[2] = _mm256_unpacklo_epi64(b1, b5), c[3] = _mm256_unpackhi_epi64(b1, b5);
            c[4] = _mm256_unpacklo_epi64(b2, b6), c[5] = _mm256_unpackhi_epi64(b2, b6);
            c[6] = _mm256_unpacklo_epi64(b3, b7), c[7] = _mm256_unpackhi_epi64(b3, b7);
        }
        // Lane L of t[g][j] holds column 8L + j of rows 8g .. 8g + 7.
        for (int j = 0; j < 8; ++j) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + cols[j] * 2),
                                _mm256_permute2x128_si256(t[0][j], t[1][j], 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + cols[8 + j] * 2),
                                _mm256_permute2x128_si256(t[0][j], t[1][j], 0x31));
        }
    }
};

// The compiler's own 512-bit unpack intrinsics fill an "undefined" operand
// that its analysis then reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
struct Avx512Blocks {
    static constexpr long long K = 32;
    static constexpr bool kBuffered = true;

    [[gnu::target("avx512f,avx512bw")]] static void Block(const unsigned char *in,
                                                          const long long *rows,
                                                          unsigned char *out,
                                                          const long long *cols)
    {
        __m512i t[4][8];
        for (int g = 0; g < 4; ++g) {
            __m512i r[8];
            for (int i = 0; i < 8; ++i) {
                r[i] = _mm512_loadu_si512(in + rows[8 * g + i] * 2);
            }
            const __m512i a0 = _mm512_unpacklo_epi16(r[0], r[1]), a1 = _mm512_unpackhi_epi16(r[0], r[1]);
            const __m512i a2 = _mm512_unpacklo_epi16(r[2], r[3]), a3 = _mm512_unpackhi_epi16(r[2], r[3]);
            const __m512i a4 = _mm512_unpacklo_epi16(r[4], r[5]), a5 = _mm512_unpackhi_epi16(r[4], r[5]);
            const __m512i a6 = _mm512_unpacklo_epi16(r[6], r[7]), a7 = _mm512_unpackhi_epi16(r[6], r[7]);
            const __m512i b0 = _mm512_unpacklo_epi32(a0, a2), b1 = _mm512_unpackhi_epi32(a0, a2);
            const __m512i b2 = _mm512_unpacklo_epi32(a1, a3), b3 = _mm512_unpackhi_epi32(a1, a3);
            const __m512i b4 = _mm512_unpacklo_epi32(a4, a6), b5 = _mm512_unpackhi_epi32(a4, a6);
            const __m512i b6 = _mm512_unpacklo_epi32(a5, a7), b7 = _mm512_unpackhi_epi32(a5, a7);
            __m512i *c = t[g];
            c[0] = _mm512_unpacklo_epi64(b0, b4), c[1] = _mm512_unpackhi_epi64(b0, b4);
            c[2] = _mm512_unpacklo_epi64(b1, b5), c[3] = _mm512_unpackhi_epi64(b1, b5);
            c[4] = _mm512_unpacklo_epi64(b2, b6), c[5] = _mm512_unpackhi_epi64(b2, b6);
            c[6] = _mm512_unpacklo_epi64(b3, b7), c[7] = _mm512_unpackhi_epi64(b3, b7);
        }
        // Lane L of t[g][j] holds column 8L + j of rows 8g .. 8g + 7: a 4 x 4
        // transposition of the lanes of t[0..3][j] gives columns j, 8 + j,
        // 16 + j and 24 + j.
        for (int j = 0; j < 8; ++j) {
            const __m512i u0 = _mm512_shuffle_i64x2(t[0][j], t[1][j], 0x88);  // lanes 0, 2 of each
            const __m512i u1 = _mm512_shuffle_i64x2(t[0][j], t[1][j], 0xDD);  // lanes 1, 3
            const __m512i u2 = _mm512_shuffle_i64x2(t[2][j], t[3][j], 0x88);
            const __m512i u3 = _mm512_shuffle_i64x2(t[2][j], t[3][j], 0xDD);
            _mm512_storeu_si512(out + cols[j] * 2, _mm512_shuffle_i64x2(u0, u2, 0x88));
            _mm512_storeu_si512(out + cols[8 + j] * 2, _mm512_shuffle_i64x2(u1, u3, 0x88));
            _mm512_storeu_si512(out + cols[16 + j] * 2, _mm512_shuffle_i64x2(u0, u2, 0xDD));
            _mm512_storeu_si512(out + cols[24 + j] * 2, _mm512_shuffle_i64x2(u1, u3, 0xDD));
        }
    }
};
#pragma GCC diagnostic pop

// The most rows a buffered tile may have.
constexpr long long kBufferedRows = 512;

// Blocks whose rows of the destination lie a multiple of 1 KiB apart would
// write K rows that share a few cache sets in one burst, more than the sets
// hold: the blocks of a few columns of the tile are transposed into a buffer
// first, which is then written out a whole row of the tile (at least 32
// bytes) at a time, consecutive lines falling in consecutive sets. Where
// the source's rows share sets too, the buffer takes as many columns of
// blocks as it holds, each source row's neighbouring blocks one after the
// other: the lines of a row that the processor fetches together are then
// used together, before the other rows push them out. Only where the
// processor has AVX2.
template <size_t E, class Blocks>
[[gnu::target("avx2")]] void TileThroughBuffer(const unsigned char *in, const long long *rows,
                                               unsigned char *out, const long long *cols,
                                               long long nr, long long nc, bool wide)
{
    constexpr long long K = Blocks::K;
    alignas(64) unsigned char buffer[K * kBufferedRows * E];
    // nr >= K, so the buffer holds at most kBufferedRows columns. A last
    // tile narrower than a block reaches back into the one before, as the
    // blocks do.
    const long long across = wide ? std::max(1LL, std::min(kBufferedRows / nr, nc / K)) * K : K;
    long long bufferRows[kBufferedRows];
    for (long long k = 0; k < across; ++k) bufferRows[k] = k * nr;
    const long long bytes = nr * long(E);
    for (long long j = 0;; j += across) {
        if (j + across > nc) j = nc - across;
        for (long long i = 0;; i += K) {
            if (i + K > nr) i = nr - K;
            for (long long q = 0; q < across; q += K) {
                Blocks::Block(in + (j + q) * long(E), rows + i, buffer + i * long(E),
                              bufferRows + q);
            }
            if (i + K >= nr) break;
        }
        for (long long k = 0; k < across; ++k) {
            const unsigned char *from = buffer + k * bytes;
            unsigned char *to = out + cols[j + k] * long(E);
            for (long long b = 0; b + 32 < bytes; b += 32) {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + b),
                                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + b)));
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(to + bytes - 32),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + bytes - 32)));
        }
        if (j + across >= nc) break;
    }
}
#else
constexpr bool kHaveWideBlocks = false;
constexpr long long kBufferedRows = 0;
template <size_t E, class Blocks>
void TileThroughBuffer(const unsigned char *, const long long *, unsigned char *,
                       const long long *, long long, long long, bool)
{
}
#endif

// Whether a tile of nr rows can go through the buffer: rows of at least
// 32 bytes, as many as it holds.
template <size_t E, class Blocks>
bool FitsBuffer(long long nr)
{
    return Blocks::kBuffered && ThisCpu().avx2 && nr >= Blocks::K && nr <= kBufferedRows &&
           nr * long(E) >= 32;
}

// Tiles of kTile x kTile elements, rows of kTile x E bytes (at least 16
// elements).
template <size_t E>
constexpr long long kTile = 128 / long(E) < 16 ? 16 : 128 / long(E);

// A tile of at least K rows and columns in blocks of K x K, the last block
// of each way overlapping the one before (or reaching back into the tile
// before, which the tables allow). Blocks narrower than a cache line use
// each line of one side over several blocks: the blocks go along that
// side's rows, so that it needs no more than K of them in cache at once;
// by default those of the destination, whose stores must find their lines
// there, else those of the source when its rows share cache sets and the
// destination's do not.
template <size_t E, class Blocks>
inline void TileByBlocksDirect(const unsigned char *in, const long long *rows,
                               unsigned char *out, const long long *cols, long long nr,
                               long long nc, bool alongSource)
{
    constexpr long long K = Blocks::K;
    const long long outer = alongSource ? nr : nc;
    const long long inner = alongSource ? nc : nr;
    for (long long a = 0;; a += K) {
        if (a + K > outer) a = outer - K;
        for (long long b = 0;; b += K) {
            if (b + K > inner) b = inner - K;
            const long long i = alongSource ? a : b, j = alongSource ? b : a;
            Blocks::Block(in + j * long(E), rows + i, out + i * long(E), cols + j);
            if (b + K >= inner) break;
        }
        if (a + K >= outer) break;
    }
}

inline void CopyRun(unsigned char *to, const unsigned char *from, size_t n);

// How the blocks of a tile meet the cache.
enum class TileWay {
    Direct,       // blocks along the destination's rows
    AlongSource,  // blocks along the source's rows
    Buffered,     // blocks through a buffer (TileThroughBuffer)
    BufferedWide, // the same, several columns of blocks at a time
    Gathered,     // the source's rows gathered first (both sides share sets)
};

// The most bytes a gathered tile may have.
constexpr long long kGatheredBytes = 16384;

template <size_t E, class Blocks>
inline void TileByBlocks(const unsigned char *in, const long long *rows, unsigned char *out,
                         const long long *cols, long long nr, long long nc, TileWay way)
{
    constexpr long long K = Blocks::K;
    if constexpr (Blocks::kBuffered) {
        const bool wide = way == TileWay::BufferedWide;
        if ((way == TileWay::Buffered || wide) && FitsBuffer<E, Blocks>(nr)) {
            TileThroughBuffer<E, Blocks>(in, rows, out, cols, nr, nc, wide);
            return;
        }
    }
    if (way == TileWay::Gathered && nr >= K && nc >= K && nr * nc * long(E) <= kGatheredBytes) {
        // Each line of the source is then read whole once, and the blocks
        // read the copy, which stays in cache.
        alignas(64) unsigned char gathered[kGatheredBytes];
        long long gatheredRows[kGatheredBytes / E / K];
        for (long long r = 0; r < nr; ++r) {
            gatheredRows[r] = r * nc;
            CopyRun(gathered + r * nc * long(E), in + rows[r] * long(E), size_t(nc) * E);
        }
        // The destination's rows share sets too: 16-byte blocks of 1- and
        // 2-byte elements write them through the buffer.
        if constexpr (Blocks::kBuffered && E <= 2 && K * E <= 16) {
            if (FitsBuffer<E, Blocks>(nr)) {
                TileThroughBuffer<E, Blocks>(gathered, gatheredRows, out, cols, nr, nc, false);
                return;
            }
        }
        TileByBlocksDirect<E, Blocks>(gathered, gatheredRows, out, cols, nr, nc, false);
        return;
    }
    TileByBlocksDirect<E, Blocks>(in, rows, out, cols, nr, nc, way == TileWay::AlongSource);
}

// Unsigned words of E bytes that may alias the array's bytes.
template <size_t E>
struct WordOf {
    using T [[gnu::may_alias]] =
        std::conditional_t<E == 1, uint8_t,
                           std::conditional_t<E == 2, uint16_t,
                                              std::conditional_t<E == 4, uint32_t, uint64_t>>>;
};

// Pixels of C channels side by side (colour, say) split into C planes that
// lie plane elements apart, or planes joined into pixels: the compiler
// turns each loop into vector shuffles, wider ones where the processor has
// AVX2 or AVX-512 byte permutes. The tiles would move such pixels one
// element at a time, having fewer than a block's columns (or rows).
template <size_t E, int C, bool Join>
[[gnu::always_inline]] inline void ChannelsBody(const unsigned char *in, unsigned char *out,
                                                long long plane, long long n)
{
    using T = typename WordOf<E>::T;
    const T *__restrict from = reinterpret_cast<const T *>(in);
    T *__restrict to = reinterpret_cast<T *>(out);
    for (long long i = 0; i < n; ++i) {
        for (int c = 0; c < C; ++c) {
            if constexpr (Join) {
                to[i * C + c] = from[c * plane + i];
            } else {
                to[c * plane + i] = from[i * C + c];
            }
        }
    }
}

template <size_t E, int C, bool Join>
void ChannelsPlain(const unsigned char *in, unsigned char *out, long long plane, long long n)
{
    ChannelsBody<E, C, Join>(in, out, plane, n);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
template <size_t E, int C, bool Join>
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void ChannelsAvx512(const unsigned char *in,
                                                                   unsigned char *out,
                                                                   long long plane, long long n)
{
    ChannelsBody<E, C, Join>(in, out, plane, n);
}

template <size_t E, int C, bool Join>
[[gnu::target("avx2")]] void ChannelsAvx2(const unsigned char *in, unsigned char *out,
                                          long long plane, long long n)
{
    ChannelsBody<E, C, Join>(in, out, plane, n);
}
#endif

using ChannelsKernel = void (*)(const unsigned char *, unsigned char *, long long, long long);

template <size_t E, int C, bool Join>
ChannelsKernel ChannelsFor()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    if (ThisCpu().avx512vbmi) return ChannelsAvx512<E, C, Join>;
    if (ThisCpu().avx2) return ChannelsAvx2<E, C, Join>;
#endif
    return ChannelsPlain<E, C, Join>;
}

// The kernel for pixels of 2 to 4 channels, split (the source's fastest
// axis is the channels and the destination's the pixels) or joined (the
// other way round), or none.
template <size_t E>
ChannelsKernel ChannelsKernelFor(int channels, bool join)
{
    switch (channels) {
    case 2: return join ? ChannelsFor<E, 2, true>() : ChannelsFor<E, 2, false>();
    case 3: return join ? ChannelsFor<E, 3, true>() : ChannelsFor<E, 3, false>();
    case 4: return join ? ChannelsFor<E, 4, true>() : ChannelsFor<E, 4, false>();
    default: return nullptr;
    }
}

// Pixels of a few channels, split or joined for every index of the other
// axes; false when the transposition is not of that kind.
template <size_t E>
bool CopyChannels(const CopyPlan &plan, const Split &sp, const unsigned char *src,
                  unsigned char *dst, LoopProgress &progress, bool &done)
{
    constexpr long long e = E;
    const Group &gr = sp.d, &gc = sp.s;
    if (gr.count != 1 || gc.count != 1) return false;
    // Split: the source's rows are pixels of gc.size channels one after the
    // other, the destination's columns planes. Joined: the source's rows are
    // planes, the destination's columns pixels of gr.size channels.
    const bool split = gc.size <= 4 && gr.lastStride == gc.size;
    const bool join = gr.size <= 4 && gc.lastStride == gr.size;
    const ChannelsKernel kernel = split  ? ChannelsKernelFor<E>(int(gc.size), false)
                                  : join ? ChannelsKernelFor<E>(int(gr.size), true)
                                         : nullptr;
    if (!kernel) return false;
    const long long pixels = split ? gr.size : gc.size;
    const long long plane = split ? gc.lastStride : gr.lastStride;
    const long long channels = split ? gc.size : gr.size;
    constexpr long long kChunk = 16384;
    long long count = 0;
    done = ForEachIndex(plan, sp.o, sp.no, [&](long long s, long long d) {
        for (long long p0 = 0; p0 < pixels; p0 += kChunk) {
            if (progress.Reach(count)) return false;
            const long long n = std::min(kChunk, pixels - p0);
            const long long from = split ? s + p0 * channels : s + p0;
            const long long to = split ? d + p0 : d + p0 * channels;
            kernel(src + from * e, dst + to * e, plane, n);
            count += n * channels;
        }
        return true;
    });
    return true;
}

template <size_t E, class Blocks>
bool Transpose(const CopyPlan &plan, const Split &sp, const unsigned char *src,
               unsigned char *dst, LoopProgress &progress, long long unit = 1)
{
    constexpr long long e = E;
    constexpr long long K = Blocks::K;
    constexpr long long T = kTile<E> < K ? K : kTile<E>;
    const Group &gr = sp.d, &gc = sp.s;
    // Rows a multiple of 1 KiB apart fall in a few cache sets.
    const bool dstShared = plan.dstStride[gc.axes[0]] * e % 1024 == 0;
    const bool srcShared = plan.srcStride[gr.axes[0]] * e % 1024 == 0;
    // The buffer pays for its extra pass only where it writes long rows:
    // destination rows of a line or two go out as fast from the blocks.
    const bool longRows = gr.size >= 2 * T;
    // 16-byte blocks would read each line of a source whose rows share sets
    // four times, each time after the others had pushed it out: such
    // sources are gathered instead.
    const bool narrowShared = srcShared && K * e <= 16;
    const bool canBuffer = Blocks::kBuffered && ThisCpu().avx2 && !narrowShared;
    // Blocks of whole lines read each line of the source once whatever sets
    // they share: gathering them first would only add a pass.
    const bool wholeLines = K * e >= 64;
    const TileWay way = canBuffer && dstShared && longRows
                            ? (srcShared ? TileWay::BufferedWide : TileWay::Buffered)
                        : srcShared && dstShared && !wholeLines ? TileWay::Gathered
                        : srcShared                   ? TileWay::AlongSource
                                                      : TileWay::Direct;
    const bool buffered = way == TileWay::Buffered || way == TileWay::BufferedWide;
    const long long TR = buffered ? 4 * T : T;
    // Tile lengths: whole periods, at least T unless the group is shorter.
    const long long tr = std::min(gr.size, (TR + gr.period - 1) / gr.period * gr.period);
    const long long tc = std::min(gc.size, (T + gc.period - 1) / gc.period * gc.period);
    const OffsetTable rowTable(plan, gr, plan.srcStride, (K + gr.period - 1) / gr.period * gr.period, tr);
    const OffsetTable colTable(plan, gc, plan.dstStride, (K + gc.period - 1) / gc.period * gc.period, tc);
    const long long *rows = rowTable.At0();
    const long long *cols = colTable.At0();
    const bool blocks = gr.size >= K && gc.size >= K;
    long long done = 0;
    if (gr.size == K && gc.size == K) {
        // Tiles of one block each: the blocks one after the other, without
        // the tile loops around each, the next block's source rows asked
        // for while this one is moved.
        long long due = progress.NextPoint();
        long long ps = -1, pd = 0;
        const bool ok = ForEachIndex(plan, sp.o, sp.no, [&](long long s, long long d) {
            for (long long i = 0; i < K; ++i) __builtin_prefetch(src + (s + rows[i]) * e);
            if (ps >= 0) {
                Blocks::Block(src + ps * e, rows, dst + pd * e, cols);
                done += K * K;
                if (done * unit >= due) {
                    if (progress.Reach(done * unit)) return false;
                    due = progress.NextPoint();
                }
            }
            ps = s;
            pd = d;
            return true;
        });
        if (ok) Blocks::Block(src + ps * e, rows, dst + pd * e, cols);
        return ok;
    }
    return ForEachIndex(plan, sp.o, sp.no, [&](long long s, long long d) {
        for (long long r0 = 0; r0 < gr.size; r0 += tr) {
            if (progress.Reach(done * unit)) return false;
            const long long nr = std::min(tr, gr.size - r0);
            const long long sRow = s + r0 / gr.period * gr.lastStride;
            for (long long c0 = 0; c0 < gc.size; c0 += tc) {
                const long long nc = std::min(tc, gc.size - c0);
                const unsigned char *in = src + (sRow + c0) * e;
                unsigned char *out = dst + (d + c0 / gc.period * gc.lastStride + r0) * e;
                if (blocks) {
                    TileByBlocks<E, Blocks>(in, rows, out, cols, nr, nc, way);
                } else {
                    const long long first = InterleaveFewRows<E>(in, rows, out, cols, nr, nc);
                    TileByElement<E>(in + first * e, rows, out, cols + first, nr, nc - first);
                }
            }
            done += nr * gc.size;
        }
        return true;
    });
}

// A copy of n bytes for the runs along the fastest axis: for short runs
// vector moves, which start faster than the string instruction a variable
// memcpy becomes, the last one overlapping.
inline void CopyRun(unsigned char *to, const unsigned char *from, size_t n)
{
    if (n >= 256) {
        std::memcpy(to, from, n);
        return;
    }
#if defined(__SSE2__)
    if (n >= 16) {
        for (size_t b = 0; b + 16 < n; b += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + b),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + b)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + n - 16),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + n - 16)));
        return;
    }
#endif
    if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
        return;
    }
    std::memcpy(to, from, n);
}

// Runs along the destination's fastest axis are contiguous in the source
// too: copy them row by row of axis 1.
template <size_t E>
bool CopyRuns(const CopyPlan &plan, const unsigned char *src, unsigned char *dst,
              LoopProgress &progress)
{
    constexpr long long e = E;
    const long long run = plan.axes == 0 ? 1 : plan.size[0];
    const long long rows = plan.axes < 2 ? 1 : plan.size[1];
    const long long s1 = plan.axes < 2 ? 0 : plan.srcStride[1];
    const long long d1 = plan.axes < 2 ? 0 : plan.dstStride[1];
    int others[DAA_MAX_DIMS];
    for (int k = 2; k < plan.axes; ++k) others[k - 2] = k;
    long long done = 0;
    return ForEachIndex(plan, others, plan.axes > 2 ? plan.axes - 2 : 0,
                        [&](long long s, long long d) {
                            if (progress.Reach(done)) return false;
                            const unsigned char *from = src + s * e;
                            unsigned char *to = dst + d * e;
                            for (long long j = 0; j < rows; ++j) {
                                CopyRun(to + j * d1 * e, from + j * s1 * e, size_t(run * e));
                            }
                            done += run * rows;
                            return true;
                        });
}

// Whether the wide blocks of k x k 16-bit elements fit the transposition.
template <size_t E>
bool WideBlocks(const Split &sp, long long k)
{
    return kHaveWideBlocks && E == 2 && sp.d.size >= k && sp.s.size >= k;
}

// Blocks of 4 x 4 runs, each run moved whole.
template <size_t R>
struct RunBlocks {
    static constexpr long long K = 4;
    static constexpr bool kBuffered = false;
    static void Block(const unsigned char *in, const long long *rows, unsigned char *out,
                      const long long *cols)
    {
        TileByElement<R>(in, rows, out, cols, K, K);
    }
};

// Runs of R bytes along the fastest axis of both: each run is moved as one
// element of a transposition of the other axes, tiled like any other, so
// that the source's lines are used whole while they are in cache rather
// than a run at a time as the destination's order comes to them.
template <size_t R>
bool CopyShortRuns(const CopyPlan &plan, const unsigned char *src, unsigned char *dst,
                   LoopProgress &progress)
{
    // Every other stride is a multiple of the run, the fastest axis of both.
    const long long run = plan.size[0];
    CopyPlan runs;
    runs.axes = plan.axes - 1;
    for (int k = 1; k < plan.axes; ++k) {
        runs.size[k - 1] = plan.size[k];
        runs.srcStride[k - 1] = plan.srcStride[k] / run;
        runs.dstStride[k - 1] = plan.dstStride[k] / run;
    }
    // Neighbours in both would have been merged with the run: the source's
    // fastest of the other axes is not the destination's.
    const Split sp = SplitAxes(runs, kTile<R>, kTile<R>);
    return Transpose<R, RunBlocks<R>>(runs, sp, src, dst, progress, run);
}

template <size_t E>
bool CopyRunsOf(const CopyPlan &plan, const unsigned char *src, unsigned char *dst,
                LoopProgress &progress)
{
    if (plan.axes >= 2) {
        // Pixels of 2, 3 or 4 channels of every element size, and other
        // runs up to a cache line.
        switch (plan.size[0] * long(E)) {
        case 2: return CopyShortRuns<2>(plan, src, dst, progress);
        case 3: return CopyShortRuns<3>(plan, src, dst, progress);
        case 4: return CopyShortRuns<4>(plan, src, dst, progress);
        case 6: return CopyShortRuns<6>(plan, src, dst, progress);
        case 12: return CopyShortRuns<12>(plan, src, dst, progress);
        case 24: return CopyShortRuns<24>(plan, src, dst, progress);
        case 8: return CopyShortRuns<8>(plan, src, dst, progress);
        case 16: return CopyShortRuns<16>(plan, src, dst, progress);
        case 32: return CopyShortRuns<32>(plan, src, dst, progress);
        case 64: return CopyShortRuns<64>(plan, src, dst, progress);
        default: break;
        }
    }
    return CopyRuns<E>(plan, src, dst, progress);
}

template <size_t E>
bool CopyPermuted(const CopyPlan &plan, const unsigned char *src, unsigned char *dst,
                  LoopProgress &progress)
{
    long long count = 1;
    for (int k = 0; k < plan.axes; ++k) count *= plan.size[k];
    // 16-bit elements may go through the buffered tiles, of four times as many
    // rows.
    const Split sp = SplitAxes(plan, E == 2 ? 4 * kTile<E> : kTile<E>, kTile<E>);
    bool done = false;
    if (sp.s.count == 0) {
        done = CopyRunsOf<E>(plan, src, dst, progress);
    } else if (CopyChannels<E>(plan, sp, src, dst, progress, done)) {
        // pixels split or joined; done says whether all of them were
    } else if (WideBlocks<E>(sp, 32) && ThisCpu().avx512) {
        done = Transpose<E, Avx512Blocks>(plan, sp, src, dst, progress);
    } else if (WideBlocks<E>(sp, 16) && ThisCpu().avx2) {
        done = Transpose<E, Avx2Blocks>(plan, sp, src, dst, progress);
    } else {
        done = Transpose<E, Sse2Blocks<E>>(plan, sp, src, dst, progress);
    }
    return done && !progress.Reach(count - 1);
}

}  // namespace

namespace {

bool CopyPermutedElements(int elementSize, const CopyPlan &plan, const unsigned char *src,
                          unsigned char *dst, LoopProgress &progress)
{
    switch (elementSize) {
    case 1:
        return CopyPermuted<1>(plan, src, dst, progress);
    case 2:
        return CopyPermuted<2>(plan, src, dst, progress);
    case 4:
        return CopyPermuted<4>(plan, src, dst, progress);
    default:
        return CopyPermuted<8>(plan, src, dst, progress);
    }
}

int Reformat(const void *source, int sourceBytes, int cviType, int nDims, const int dims[],
             const char *fromLabels, const char *toLabels, void **top, void **block,
             int newDims[], Pairing pairing)
{
    std::memset(reformatOrder, 0, sizeof reformatOrder);
    int order[kMaxLabels];
    if (!source || !dims || !OrderFromLabels(fromLabels, toLabels, nDims, pairing, order)) {
        return -1;
    }
    int permuted[kMaxLabels];
    int reversed[kMaxLabels];
    for (int p = 0; p < nDims; ++p) {
        permuted[p] = dims[order[p]];
        reversed[nDims - 1 - p] = permuted[p];
    }
    const int e = getPixelSizeForCviDatatype(cviType);
    int error = 0;
    const int bytes = das(e, nDims, reversed, &error);
    if (bytes < 0) {
        return -2;
    }
    // das has accepted the dims, so their product fits an int.
    long long count = 1;
    for (int a = 0; a < nDims; ++a) {
        count *= dims[a];
    }
    if (static_cast<long long>(sourceBytes) != count * e) {
        return -1;
    }
    void *newBlock = AllocateBlock(size_t(bytes));
    if (!newBlock) {
        return -2;
    }
    const int zeros[kMaxLabels] = {};
    void *newTop = daa(e, nDims, reversed, zeros, &error, newBlock, nullptr);

    ProgressDialog dialog("Reformatting data");
    const long long parts = pairing == Pairing::EvenPositions ? 40 : 20;
    LoopProgress progress(dialog, count, count / parts);
    const bool done = CopyPermutedElements(e, MakePlan(nDims, dims, order),
                                           static_cast<const unsigned char *>(source),
                                           static_cast<unsigned char *>(newBlock), progress);
    dialog.Close();
    SetWaitCursor(0);
    if (!done) {
        std::free(newBlock);
        return -17;
    }
    for (int p = 0; p < nDims; ++p) {
        newDims[p] = permuted[p];
        reformatOrder[p] = order[p];
    }
    *block = newBlock;
    *top = newTop;
    return 0;
}

bool IsPerDimensionKey(const HistoryLine &line)
{
    static const char *const kKeys[] = {"labels", "units", "extents", "offsets", "dimensions"};
    const size_t length = strnlen(line.key, sizeof line.key);
    if (length == sizeof line.key) {
        return false;  // not a text
    }
    if (length > 0 && line.key[length - 1] == '*') {
        return true;
    }
    for (const char *key : kKeys) {
        if (EqualNoCase(line.key, key)) {
            return true;
        }
    }
    return false;
}

}  // namespace

int TWN_reformatDaaData(const void *source, int sourceBytes, int cviType, int nDims,
                        const int dims[], const char *fromLabels, const char *toLabels,
                        void **top, void **block, int newDims[])
{
    return Reformat(source, sourceBytes, cviType, nDims, dims, fromLabels, toLabels, top, block,
                    newDims, Pairing::EvenPositions);
}

int TWN_reformatDaaData2(const void *source, int sourceBytes, int cviType, int nDims,
                         const int dims[], const char *fromLabels, const char *toLabels,
                         void **top, void **block, int newDims[])
{
    return Reformat(source, sourceBytes, cviType, nDims, dims, fromLabels, toLabels, top, block,
                    newDims, Pairing::NonSpaces);
}

int reformatHistory(int nLines, HistoryLine *lines, int nDims, const int order[])
{
    if (!lines || nDims < 1) {
        return 0;
    }
    std::vector<std::string_view> tokens(static_cast<size_t>(nDims));
    for (int i = 0; i < nLines; ++i) {
        HistoryLine &line = lines[i];
        if (!IsPerDimensionKey(line)) {
            continue;
        }
        // Tokens run to the next space; the single space after each is
        // skipped; missing tokens are empty and extra ones are dropped.
        const std::string_view value(line.value, strnlen(line.value, sizeof line.value));
        size_t at = 0;
        for (int t = 0; t < nDims; ++t) {
            if (at > value.size()) {
                tokens[size_t(t)] = std::string_view();
                continue;
            }
            size_t end = value.find(' ', at);
            if (end == std::string_view::npos) {
                end = value.size();
            }
            tokens[size_t(t)] = value.substr(at, end - at);
            at = end + 1;
        }
        std::string rewritten;
        for (int p = 0; p < nDims; ++p) {
            if (p > 0) {
                rewritten += ' ';
            }
            if (order[p] >= 0 && order[p] < nDims) {
                rewritten += tokens[size_t(order[p])];
            }
        }
        CopyBounded(line.value, sizeof line.value, rewritten.data(), rewritten.size());
    }
    return 0;
}

int TWN_reformatDaaDataAndHistory(const void *source, int sourceBytes, int cviType, int nDims,
                                  const int dims[], const char *fromLabels, const char *toLabels,
                                  void **top, void **block, int newDims[], int nLines,
                                  HistoryLine *lines)
{
    if (TWN_reformatDaaData(source, sourceBytes, cviType, nDims, dims, fromLabels, toLabels, top,
                            block, newDims) != 0) {
        return -1;
    }
    reformatHistory(nLines, lines, nDims, reformatOrder);
    return 0;
}
