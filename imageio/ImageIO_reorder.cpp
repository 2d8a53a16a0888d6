// Image-file library: reordering the dimensions of an array and of its
// per-dimension history values.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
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

// Tiles of kTile x kTile elements, rows of kTile x E bytes (at least 16
// elements).
template <size_t E>
constexpr long long kTile = 128 / static_cast<long long>(E) < 16 ? 16 : 128 / static_cast<long long>(E);

#if defined(__SSE2__)
// Interleaves the low (or high) halves of a and b in units of G bytes.
template <size_t G, bool High>
__m128i Unpack(__m128i a, __m128i b)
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
void InterleaveStage(__m128i (&r)[K])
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

// Transposes a square of 16 / E rows of 16 bytes: input row i starts at
// element rows[i] of `in` plus `inSkip` bytes, output row j at element
// cols[j] of `out` plus `outSkip` bytes; output row j receives element j of
// every input row.
template <size_t E>
void TransposeSquare(const unsigned char *in, const long long *rows, long long inSkip,
                     unsigned char *out, const long long *cols, long long outSkip)
{
    constexpr size_t K = 16 / E;
    __m128i r[K];
    for (size_t i = 0; i < K; ++i) {
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + rows[i] * long(E) + inSkip));
    }
    if constexpr (K > 1) {
        InterleaveStage<K, E, 1>(r);
    }
    for (size_t i = 0; i < K; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + cols[i] * long(E) + outSkip), r[i]);
    }
}
constexpr bool kHaveSquares = true;

template <size_t E, size_t R>
long long InterleaveRows(const unsigned char *buffer, long long stride, long long nc,
                         unsigned char *dst, const long long *cols)
{
    constexpr long long K = 16 / long(E);
    long long c = 0;
    for (; c + K <= nc; c += K) {
        __m128i r[R];
        for (size_t i = 0; i < R; ++i) {
            r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(buffer + (long(i) * stride + c) * long(E)));
        }
        InterleaveStage<R, E, 1>(r);
        if (cols[c + K - 1] - cols[c] == (K - 1) * long(R)) {
            for (size_t i = 0; i < R; ++i) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + cols[c] * long(E)) + i, r[i]);
            }
        } else {
            alignas(16) unsigned char pieces[16 * R];
            for (size_t i = 0; i < R; ++i) {
                _mm_store_si128(reinterpret_cast<__m128i *>(pieces) + i, r[i]);
            }
            for (long long j = 0; j < K; ++j) {
                std::memcpy(dst + cols[c + j] * long(E), pieces + j * long(R * E), R * E);
            }
        }
    }
    return c;
}

// Tiles of fewer rows than a square holds: 2 or 4 rows interleaved a
// vector at a time; returns the number of columns done.
template <size_t E>
long long InterleaveFewRows(const unsigned char *buffer, long long nr, long long nc,
                            unsigned char *dst, const long long *cols)
{
    constexpr long long T = kTile<E>;
    if constexpr (E <= 4) {
        if (nr == 2) return InterleaveRows<E, 2>(buffer, T, nc, dst, cols);
    }
    if constexpr (E <= 2) {
        if (nr == 4) return InterleaveRows<E, 4>(buffer, T, nc, dst, cols);
    }
    return 0;
}
#else
template <size_t E>
void TransposeSquare(const unsigned char *, const long long *, long long, unsigned char *,
                     const long long *, long long)
{
}
template <size_t E>
long long InterleaveFewRows(const unsigned char *, long long, long long, unsigned char *,
                            const long long *)
{
    return 0;
}
constexpr bool kHaveSquares = false;
#endif

// The copy as a transposition. With D the destination's fastest axes (a
// prefix of the plan, so contiguous in the destination) and S the source's
// fastest axes (contiguous in the source from stride 1), every element is
//   source      base + srcOffset(r) + c
//   destination base + r + dstOffset(c)
// for its index r over D and c over S; the remaining axes give the bases.
// Where the destination's fastest axis is also the source's, S is empty and
// the copy is one of runs.
struct Split {
    int d[DAA_MAX_DIMS], nd = 0;  // destination-fast axes
    int s[DAA_MAX_DIMS], ns = 0;  // source-fast axes, fastest first
    int o[DAA_MAX_DIMS], no = 0;  // the others
    long long rows = 1, cols = 1; // sizes over D and S
};

// D and S grow in turn, the smaller first, D along the destination's
// order and S along the source's chain of contiguous axes, until each
// spans `enough` elements or meets the other; tiles of the transposition
// are then square for every pair of axes.
Split SplitAxes(const CopyPlan &plan, long long enough)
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
    sp.d[sp.nd++] = 0;
    sp.rows = plan.size[0];
    sp.s[sp.ns++] = q;
    sp.cols = plan.size[q];
    for (;;) {
        const int nextD = sp.nd < plan.axes && !used[sp.nd] ? sp.nd : -1;
        int nextS = -1;
        const int lastS = sp.s[sp.ns - 1];
        for (int k = 1; k < plan.axes; ++k) {
            if (!used[k] && plan.srcStride[k] == plan.srcStride[lastS] * plan.size[lastS]) nextS = k;
        }
        const bool growD = nextD >= 0 && sp.rows < enough;
        const bool growS = nextS >= 0 && sp.cols < enough;
        if (growD && (!growS || sp.rows <= sp.cols)) {
            used[nextD] = true;
            sp.d[sp.nd++] = nextD;
            sp.rows *= plan.size[nextD];
        } else if (growS) {
            used[nextS] = true;
            sp.s[sp.ns++] = nextS;
            sp.cols *= plan.size[nextS];
        } else {
            break;
        }
    }
    for (int k = 0; k < plan.axes; ++k) {
        if (!used[k]) sp.o[sp.no++] = k;
    }
    return sp;
}

// Offsets along a group of axes for the linear indexes first .. first+n-1
// of the group (the first axis fastest), with the given strides.
void GroupOffsets(const CopyPlan &plan, const int *axes, int count, const long long *strides,
                  long long first, long long n, long long *out)
{
    long long index[DAA_MAX_DIMS];
    long long offset = 0;
    long long rest = first;
    for (int k = 0; k < count; ++k) {
        const long long size = plan.size[axes[k]];
        index[k] = rest % size;
        rest /= size;
        offset += index[k] * strides[axes[k]];
    }
    for (long long i = 0; i < n; ++i) {
        out[i] = offset;
        for (int k = 0; k < count; ++k) {
            const int a = axes[k];
            if (++index[k] < plan.size[a]) {
                offset += strides[a];
                break;
            }
            offset -= (plan.size[a] - 1) * strides[a];
            index[k] = 0;
        }
    }
}

// The source's rows of a tile are first gathered into a buffer, so that
// rows which lie a power of two apart in the source do not all compete for
// the same few cache sets while the tile is transposed.

inline void CopyRun(unsigned char *to, const unsigned char *from, size_t n);

// The offsets of the buffer's rows.
template <size_t E>
const long long *BufferRows()
{
    static const auto rows = [] {
        std::array<long long, kTile<E>> r{};
        for (long long i = 0; i < kTile<E>; ++i) r[size_t(i)] = i * kTile<E>;
        return r;
    }();
    return rows.data();
}

// Transposes one tile: rows r0 .. r0+nr-1 and columns c0 .. c0+nc-1, with
// the offsets of its rows and columns given (relative to the bases).
template <size_t E>
void CopyTile(const unsigned char *src, unsigned char *dst, const long long *rowOffset,
              const long long *colOffset, long long nr, long long nc)
{
    constexpr long long e = E;
    constexpr long long T = kTile<E>;
    constexpr long long K = 16 / e;
    alignas(64) unsigned char buffer[T * T * E];
    for (long long r = 0; r < nr; ++r) {
        CopyRun(buffer + r * T * e, src + rowOffset[r] * e, size_t(nc * e));
    }
    const long long *rows = BufferRows<E>();
    long long fullRows = 0, fullCols = 0;
    if constexpr (kHaveSquares && K > 1) {
        fullRows = nr / K * K;
        fullCols = nc / K * K;
        for (long long c = 0; c < fullCols; c += K) {
            for (long long r = 0; r < fullRows; r += K) {
                TransposeSquare<E>(buffer, rows + r, c * e, dst, colOffset + c, r * e);
            }
        }
        if (nr < K) {
            fullCols = InterleaveFewRows<E>(buffer, nr, nc, dst, colOffset);
            fullRows = fullCols > 0 ? nr : 0;
        }
    }
    // What the squares leave: the last rows of every column, the last columns.
    for (long long c = 0; c < nc; ++c) {
        const long long firstRow = c < fullCols ? fullRows : 0;
        unsigned char *to = dst + colOffset[c] * e;
        for (long long r = firstRow; r < nr; ++r) {
            std::memcpy(to + r * e, buffer + (r * T + c) * e, E);
        }
    }
}

// A copy of n bytes for the short runs of small axes and the rows of a
// tile: vector moves, which start faster than the string instruction a
// variable memcpy becomes, the last one overlapping.
inline void CopyRun(unsigned char *to, const unsigned char *from, size_t n)
{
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

template <size_t E>
bool CopyPermuted(const CopyPlan &plan, const unsigned char *src, unsigned char *dst,
                  LoopProgress &progress)
{
    constexpr long long e = E;
    long long count = 1;
    for (int k = 0; k < plan.axes; ++k) count *= plan.size[k];
    const Split sp = SplitAxes(plan, kTile<E>);
    long long done = 0;
    if (sp.ns == 0) {
        // Runs along the destination's fastest axis are contiguous in the
        // source too: copy them row by row of axis 1.
        const long long run = plan.axes == 0 ? 1 : plan.size[0];
        const long long rows = plan.axes < 2 ? 1 : plan.size[1];
        const long long s1 = plan.axes < 2 ? 0 : plan.srcStride[1];
        const long long d1 = plan.axes < 2 ? 0 : plan.dstStride[1];
        int others[DAA_MAX_DIMS];
        for (int k = 2; k < plan.axes; ++k) others[k - 2] = k;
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
                            }) &&
               !progress.Reach(count - 1);
    }
    constexpr long long T = kTile<E>;
    long long rowOffset[T], colOffset[T];
    return ForEachIndex(plan, sp.o, sp.no, [&](long long s, long long d) {
        for (long long c0 = 0; c0 < sp.cols; c0 += T) {
            const long long nc = sp.cols - c0 < T ? sp.cols - c0 : T;
            GroupOffsets(plan, sp.s, sp.ns, plan.dstStride, c0, nc, colOffset);
            for (long long c = 0; c < nc; ++c) colOffset[c] += d;
            for (long long r0 = 0; r0 < sp.rows; r0 += T) {
                const long long nr = sp.rows - r0 < T ? sp.rows - r0 : T;
                if (progress.Reach(done)) return false;
                GroupOffsets(plan, sp.d, sp.nd, plan.srcStride, r0, nr, rowOffset);
                for (long long r = 0; r < nr; ++r) rowOffset[r] += s + c0;
                for (long long c = 0; c < nc; ++c) colOffset[c] += r0;
                CopyTile<E>(src, dst, rowOffset, colOffset, nr, nc);
                for (long long c = 0; c < nc; ++c) colOffset[c] -= r0;
                done += nr * nc;
            }
        }
        return true;
    }) && !progress.Reach(count - 1);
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
