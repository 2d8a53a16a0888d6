// Image-file library: reordering the dimensions of an array and of its
// per-dimension history values.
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

// Tile of the two-axis transposition: kTileRows rows along the destination's
// fastest axis, each of kTileBytes along the source's fastest axis. Runs of
// 512 bytes on both sides keep the memory's pages open for longer than
// shorter runs in a tile small enough for the first-level cache would.
constexpr long long kTileRows = 256;
constexpr long long kTileBytes = 512;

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
// rows 2k and 2k + 1, interleaved in units of G bytes.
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
    if constexpr (2 * G <= 8) {
        InterleaveStage<K, 2 * G, 2 * D>(r);
    }
}

// Transposes a square of 16 bytes by 16 / E rows: row i of the output (at
// out + i x outStride) receives element i of every input row.
template <size_t E>
void TransposeSquare(const unsigned char *in, long long inStride, unsigned char *out,
                     long long outStride)
{
    constexpr size_t K = 16 / E;
    __m128i r[K];
    for (size_t i = 0; i < K; ++i) {
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + long(i) * inStride));
    }
    if constexpr (K > 1) {
        InterleaveStage<K, E, 1>(r);
    }
    for (size_t i = 0; i < K; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + long(i) * outStride), r[i]);
    }
}
constexpr bool kHaveSquares = true;
#else
template <size_t E>
void TransposeSquare(const unsigned char *, long long, unsigned char *, long long)
{
}
constexpr bool kHaveSquares = false;
#endif

// Writes the buffered tile (rows x cols elements, rows kTileBytes apart) to
// the destination transposed: column c goes to out + c x outStride.
template <size_t E>
void ScatterTile(const unsigned char *buffer, long long rows, long long cols, unsigned char *out,
                 long long outStride)
{
    constexpr long long e = E;
    constexpr long long K = 16 / e;
    long long fullRows = 0, fullCols = 0;
    if constexpr (kHaveSquares) {
        fullRows = rows / K * K;
        fullCols = cols / K * K;
        for (long long c = 0; c < fullCols; c += K) {
            for (long long r = 0; r < fullRows; r += K) {
                TransposeSquare<E>(buffer + r * kTileBytes + c * e, kTileBytes,
                                   out + c * outStride + r * e, outStride);
            }
        }
    }
    // What the squares leave: the last rows of every column, the last columns.
    for (long long c = 0; c < cols; ++c) {
        const long long firstRow = c < fullCols ? fullRows : 0;
        for (long long r = firstRow; r < rows; ++r) {
            std::memcpy(out + c * outStride + r * e, buffer + r * kTileBytes + c * e, E);
        }
    }
}

// A whole tile row; plain vector moves, which start faster than the string
// instruction a memcpy of this size becomes.
inline void CopyTileRow(unsigned char *to, const unsigned char *from)
{
#if defined(__SSE2__)
    for (long long b = 0; b < kTileBytes; b += 64) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + b));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + b + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + b + 32));
        const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + b + 48));
        _mm_store_si128(reinterpret_cast<__m128i *>(to + b), v0);
        _mm_store_si128(reinterpret_cast<__m128i *>(to + b + 16), v1);
        _mm_store_si128(reinterpret_cast<__m128i *>(to + b + 32), v2);
        _mm_store_si128(reinterpret_cast<__m128i *>(to + b + 48), v3);
    }
#else
    std::memcpy(to, from, size_t(kTileBytes));
#endif
}

template <size_t E>
bool CopyPermuted(const CopyPlan &plan, const unsigned char *src, unsigned char *dst,
                  LoopProgress &progress)
{
    constexpr long long e = E;
    if (plan.axes == 0 || plan.srcStride[0] == 1) {
        // Runs along the destination's fastest axis are contiguous in the
        // source too: copy runs, cut where progress is due.
        const long long run = plan.axes == 0 ? 1 : plan.size[0];
        int others[DAA_MAX_DIMS];
        for (int k = 1; k < plan.axes; ++k) {
            others[k - 1] = k;
        }
        return ForEachIndex(plan, others, plan.axes > 0 ? plan.axes - 1 : 0,
                            [&](long long s, long long d) {
                                for (long long i = 0; i < run;) {
                                    if (progress.Reach(d + i)) {
                                        return false;
                                    }
                                    long long n = progress.NextPoint() - (d + i);
                                    if (n <= 0 || n > run - i) {
                                        n = run - i;
                                    }
                                    std::memcpy(dst + (d + i) * e, src + (s + i) * e,
                                                size_t(n * e));
                                    i += n;
                                }
                                return true;
                            });
    }

    // Transpose tiles between axis 0 (contiguous in the destination) and
    // axis q, the axis with the smallest source stride (the one that holds
    // the source's fastest dimension, so its stride is 1), through a buffer
    // that stays in the second-level cache: every source and destination
    // cache line is then touched once.
    int q = 1;
    for (int k = 2; k < plan.axes; ++k) {
        if (plan.srcStride[k] < plan.srcStride[q]) {
            q = k;
        }
    }
    int others[DAA_MAX_DIMS];
    int nOthers = 0;
    for (int k = 1; k < plan.axes; ++k) {
        if (k != q) {
            others[nOthers++] = k;
        }
    }
    constexpr long long tileCols = kTileBytes / e;
    alignas(64) unsigned char buffer[kTileRows * kTileBytes];
    const long long size0 = plan.size[0], sizeQ = plan.size[q];
    const long long s0 = plan.srcStride[0], dq = plan.dstStride[q];
    long long done = 0;
    if (progress.Reach(0)) {
        return false;
    }
    // One tile: rows x cols elements from (j0, jq) of the plane at (s, d).
    auto copyTile = [&](long long s, long long d, long long j0, long long jq, long long rows,
                        long long cols) {
        const unsigned char *from = src + (s + j0 * s0 + jq) * e;
        for (long long r = 0; r < rows; ++r) {
            unsigned char *row = buffer + r * kTileBytes;
            const unsigned char *in = from + r * s0 * e;
            if (cols == tileCols) {
                CopyTileRow(row, in);
            } else {
                std::memcpy(row, in, size_t(cols * e));
            }
        }
        ScatterTile<E>(buffer, rows, cols, dst + (d + j0 + jq * dq) * e, dq * e);
    };
    // The tile position is the outer loop and the other axes the inner one:
    // consecutive tiles then read and write neighbouring rows, which the
    // processor's prefetching follows.
    for (long long jq = 0; jq < sizeQ; jq += tileCols) {
        const long long cols = sizeQ - jq < tileCols ? sizeQ - jq : tileCols;
        for (long long j0 = 0; j0 < size0; j0 += kTileRows) {
            const long long rows = size0 - j0 < kTileRows ? size0 - j0 : kTileRows;
            const bool finished = ForEachIndex(plan, others, nOthers, [&](long long s, long long d) {
                copyTile(s, d, j0, jq, rows, cols);
                done += rows * cols;
                return !progress.Reach(done);
            });
            if (!finished) {
                return false;
            }
        }
    }
    return true;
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
