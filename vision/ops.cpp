// Operations on pixels: arithmetic, comparison, masks, thresholds, lookups,
// statistics, drawing and morphology.
#include <algorithm>
#include <bit>
#include <vector>

#include "calls.h"

namespace vision {

namespace {

// Prepares dst to receive a result of a's layout (type `type`, a's size),
// reading any source that is dst itself from a copy when dst's layout
// changes.
struct Operands {
    const Image *a = nullptr;
    const Image *b = nullptr;
    Image *dst = nullptr;
    SourceCopy keepA, keepB;

    Status prepare(IPIImageRef aRef, IPIImageRef bRef, IPIImageRef dstRef, int type, bool bMustMatch)
    {
        Image *ai, *bi = nullptr;
        if (Status s = Lookup(aRef, ai)) return s;
        if (bRef && Lookup(bRef, bi)) return IPI_ERR_NOT_IMAGE;
        if (Status s = Lookup(dstRef, dst)) return s;
        if (bi && bMustMatch && !bi->sameSize(*ai)) return IPI_ERR_SIZE_MISMATCH;
        a = ai;
        b = bi;
        const bool changes = dst->type != type || !dst->sameSize(*a);
        if (Status s = keepA.take(a, *dst, changes)) return s;
        if (b)
            if (Status s = keepB.take(b, *dst, changes)) return s;
        return Reshape(*dst, type, a->width, a->height, true);
    }
};

enum class Arith { Add, Subtract, Multiply, Divide, Mean, Min, Max };

template <class P>
inline P Apply(Arith op, float x, float y)
{
    float r = 0;
    switch (op) {
    case Arith::Add: r = x + y; break;
    case Arith::Subtract: r = x - y; break;
    case Arith::Multiply: r = x * y; break;
    case Arith::Divide:
        if (y == 0 && !std::is_floating_point_v<P>) return 0;
        r = x / y;
        break;
    case Arith::Mean: r = (x + y) / 2; break;
    case Arith::Min: r = std::min(x, y); break;
    case Arith::Max: r = std::max(x, y); break;
    }
    return Convert<P>(r);
}

Status Arithmetic(IPIImageRef aRef, IPIImageRef bRef, float constant, IPIImageRef dstRef, Arith op)
{
    Image *ai;
    if (Status s = Lookup(aRef, ai)) return s;
    if (Status s = WithScalar(ai->type, [](auto *) { return 0; })) return s;
    Operands o;
    if (Status s = o.prepare(aRef, bRef, dstRef, ai->type, true)) return s;
    if (o.b)
        if (Status s = WithScalar(o.b->type, [](auto *) { return 0; })) return s;
    return WithScalar(o.a->type, [&](auto *pp) {
        using P = std::remove_pointer_t<decltype(pp)>;
        const bool sameType = o.b && o.b->type == o.a->type;
        for (int y = 0; y < o.a->height; ++y) {
            const P *in = o.a->rowAs<P>(y);
            P *out = o.dst->rowAs<P>(y);
            if (!o.b) {
                for (int x = 0; x < o.a->width; ++x) out[x] = Apply<P>(op, static_cast<float>(in[x]), constant);
            } else if (sameType) {
                const P *in2 = o.b->rowAs<P>(y);
                for (int x = 0; x < o.a->width; ++x)
                    out[x] = Apply<P>(op, static_cast<float>(in[x]), static_cast<float>(in2[x]));
            } else {
                for (int x = 0; x < o.a->width; ++x)
                    out[x] = Apply<P>(op, static_cast<float>(in[x]), static_cast<float>(ScalarAt(*o.b, x, y)));
            }
        }
        return 0;
    });
}

}  // namespace

Status Add(IPIImageRef a, IPIImageRef b, float c, IPIImageRef dst) { return Arithmetic(a, b, c, dst, Arith::Add); }
Status Subtract(IPIImageRef a, IPIImageRef b, float c, IPIImageRef dst) { return Arithmetic(a, b, c, dst, Arith::Subtract); }
Status Multiply(IPIImageRef a, IPIImageRef b, float c, IPIImageRef dst) { return Arithmetic(a, b, c, dst, Arith::Multiply); }
Status Divide(IPIImageRef a, IPIImageRef b, float c, IPIImageRef dst) { return Arithmetic(a, b, c, dst, Arith::Divide); }

Status Compare(IPIImageRef a, IPIImageRef b, IPIImageRef dst, int operation, float constant)
{
    switch (operation) {
    case IPI_COMPARE_MEAN: return Arithmetic(a, b, constant, dst, Arith::Mean);
    case IPI_COMPARE_MIN: return Arithmetic(a, b, constant, dst, Arith::Min);
    case IPI_COMPARE_MAX: return Arithmetic(a, b, constant, dst, Arith::Max);
    default: return IPI_ERR_ARGUMENT;
    }
}

// ----- masks, thresholds, lookups ---------------------------------------------

namespace {

Status CheckMask(IPIImageRef maskRef, const Image &src, const Image *&mask)
{
    mask = nullptr;
    if (!maskRef) return 0;
    Image *m;
    if (Status s = Lookup(maskRef, m)) return s;
    if (m->type != IPI_PIXEL_U8) return IPI_ERR_BAD_TYPE;
    if (!m->sameSize(src)) return IPI_ERR_SIZE_MISMATCH;
    mask = m;
    return 0;
}

}  // namespace

Status Mask(IPIImageRef srcRef, IPIImageRef maskRef, IPIImageRef dstRef)
{
    Image *srcImg;
    if (Status s = Lookup(srcRef, srcImg)) return s;
    const Image *maskImg;
    if (Status s = CheckMask(maskRef, *srcImg, maskImg)) return s;
    if (!maskImg) return IPI_ERR_NOT_IMAGE;
    Operands o;
    if (Status s = o.prepare(srcRef, maskRef, dstRef, srcImg->type, true)) return s;
    const int bpp = o.a->bpp();
    for (int y = 0; y < o.a->height; ++y) {
        const uint8_t *in = o.a->row(y), *m = o.b->row(y);
        uint8_t *out = o.dst->row(y);
        for (int x = 0; x < o.a->width; ++x) {
            if (m[x])
                std::memmove(out + static_cast<size_t>(x) * bpp, in + static_cast<size_t>(x) * bpp, bpp);
            else
                std::memset(out + static_cast<size_t>(x) * bpp, 0, bpp);
        }
    }
    return 0;
}

Status Threshold(IPIImageRef srcRef, IPIImageRef dstRef, float lo, float hi, float newValue, int replace)
{
    Image *srcImg;
    if (Status s = Lookup(srcRef, srcImg)) return s;
    if (Status s = WithScalar(srcImg->type, [](auto *) { return 0; })) return s;
    Operands o;
    if (Status s = o.prepare(srcRef, 0, dstRef, srcImg->type, false)) return s;
    return WithScalar(o.a->type, [&](auto *pp) {
        using P = std::remove_pointer_t<decltype(pp)>;
        const P set = Convert<P>(newValue);
        for (int y = 0; y < o.a->height; ++y) {
            const P *in = o.a->rowAs<P>(y);
            P *out = o.dst->rowAs<P>(y);
            for (int x = 0; x < o.a->width; ++x) {
                const float v = static_cast<float>(in[x]);
                out[x] = (v >= lo && v <= hi) ? (replace ? set : in[x]) : P(0);
            }
        }
        return 0;
    });
}

namespace {

// A byte lookup over a large image, two pixels per step through a table of
// pixel pairs.
void LookUpPairs(const Image &src, Image &dst, const uint8_t lut[256])
{
    static_assert(std::endian::native == std::endian::little, "pairs are read as little-endian words");
    std::vector<uint16_t> pairs(65536);
    for (int hi = 0; hi < 256; ++hi)
        for (int lo = 0; lo < 256; ++lo)
            pairs[static_cast<size_t>(hi << 8 | lo)] = static_cast<uint16_t>(lut[hi] << 8 | lut[lo]);
    const uint16_t *table = pairs.data();
    const int w = src.width;
    for (int y = 0; y < src.height; ++y) {
        const uint8_t *in = src.row(y);
        uint8_t *out = dst.row(y);
        int x = 0;
        for (; x + 8 <= w; x += 8) {
            uint64_t v, r = 0;
            std::memcpy(&v, in + x, 8);
            for (int k = 0; k < 4; ++k) r |= static_cast<uint64_t>(table[(v >> (16 * k)) & 0xFFFF]) << (16 * k);
            std::memcpy(out + x, &r, 8);
        }
        for (; x < w; ++x) out[x] = lut[in[x]];
    }
}

}  // namespace

Status UserLookup(IPIImageRef srcRef, IPIImageRef maskRef, IPIImageRef dstRef, int keepOutside,
                  const int *table, int tableSize)
{
    Image *srcImg;
    if (Status s = Lookup(srcRef, srcImg)) return s;
    if (srcImg->type != IPI_PIXEL_U8 && srcImg->type != IPI_PIXEL_I16) return IPI_ERR_BAD_TYPE;
    if (!table || tableSize < 0) return IPI_ERR_ARGUMENT;
    const Image *maskImg;
    if (Status s = CheckMask(maskRef, *srcImg, maskImg)) return s;
    Operands o;
    if (Status s = o.prepare(srcRef, maskRef, dstRef, srcImg->type, true)) return s;
    const Image *mask = maskRef ? o.b : nullptr;
    if (o.a->type == IPI_PIXEL_U8) {
        uint8_t lut[256] = {};
        for (int i = 0; i < 256 && i < tableSize; ++i) lut[i] = Convert<uint8_t>(table[i]);
        if (!mask && static_cast<long long>(o.a->width) * o.a->height >= (1 << 18)) {
            LookUpPairs(*o.a, *o.dst, lut);
            return 0;
        }
        for (int y = 0; y < o.a->height; ++y) {
            const uint8_t *in = o.a->row(y);
            const uint8_t *m = mask ? mask->row(y) : nullptr;
            uint8_t *out = o.dst->row(y);
            if (!m) {
                for (int x = 0; x < o.a->width; ++x) out[x] = lut[in[x]];
            } else {
                for (int x = 0; x < o.a->width; ++x) out[x] = m[x] ? lut[in[x]] : (keepOutside ? in[x] : 0);
            }
        }
        return 0;
    }
    for (int y = 0; y < o.a->height; ++y) {
        const int16_t *in = o.a->rowAs<int16_t>(y);
        const uint8_t *m = mask ? mask->row(y) : nullptr;
        int16_t *out = o.dst->rowAs<int16_t>(y);
        for (int x = 0; x < o.a->width; ++x) {
            const int v = in[x];
            const int16_t looked = (v >= 0 && v < tableSize) ? Convert<int16_t>(table[v]) : int16_t(0);
            out[x] = (!m || m[x]) ? looked : (keepOutside ? in[x] : int16_t(0));
        }
    }
    return 0;
}

Status ColorUserLookup(IPIImageRef srcRef, IPIImageRef maskRef, IPIImageRef dstRef, int colorMode,
                       int keepOutside, const int *redTable, const int *greenTable, const int *blueTable)
{
    Image *srcImg;
    if (Status s = Lookup(srcRef, srcImg)) return s;
    if (srcImg->type != IPI_PIXEL_RGB32) return IPI_ERR_BAD_TYPE;
    if (colorMode != 0) return IPI_ERR_ARGUMENT;
    const Image *maskImg;
    if (Status s = CheckMask(maskRef, *srcImg, maskImg)) return s;
    Operands o;
    if (Status s = o.prepare(srcRef, maskRef, dstRef, IPI_PIXEL_RGB32, true)) return s;
    const Image *mask = maskRef ? o.b : nullptr;
    uint8_t lut[3][256];
    const int *tables[3] = {redTable, greenTable, blueTable};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) lut[c][i] = tables[c] ? Convert<uint8_t>(tables[c][i]) : uint8_t(i);
    for (int y = 0; y < o.a->height; ++y) {
        const Rgb32 *in = o.a->rowAs<Rgb32>(y);
        const uint8_t *m = mask ? mask->row(y) : nullptr;
        Rgb32 *out = o.dst->rowAs<Rgb32>(y);
        for (int x = 0; x < o.a->width; ++x) {
            const Rgb32 p = in[x];
            if (m && !m[x]) {
                out[x] = keepOutside ? p : Rgb32{0, 0, 0, 0};
            } else {
                out[x] = Rgb32{lut[2][p.b], lut[1][p.g], lut[0][p.r], p.spare};
            }
        }
    }
    return 0;
}

// ----- statistics ----------------------------------------------------------------

namespace {

// Calls f(value) for every finite pixel inside the mask.
template <class F>
Status ForEachCounted(const Image &img, const Image *mask, F &&f)
{
    return WithScalar(img.type, [&](auto *pp) {
        using P = std::remove_pointer_t<decltype(pp)>;
        for (int y = 0; y < img.height; ++y) {
            const P *in = img.rowAs<P>(y);
            const uint8_t *m = mask ? mask->row(y) : nullptr;
            for (int x = 0; x < img.width; ++x) {
                if (m && !m[x]) continue;
                const double v = static_cast<double>(in[x]);
                if (!std::isfinite(v)) continue;
                f(v);
            }
        }
        return 0;
    });
}

// Keeps the finite values (every value of an integer image).
struct Finite {
    template <class T>
    bool operator()(T v) const
    {
        if constexpr (std::is_floating_point_v<T>) return std::isfinite(v);
        else return true;
    }
};

struct Nothing {
    template <class T>
    void operator()(T) const {}
};

using Doubles = double __attribute__((vector_size(16)));
using Masks = long long __attribute__((vector_size(16)));
using Floats = float __attribute__((vector_size(8)));

// a where m is all ones, b where it is none.
inline Doubles Select(Masks m, Doubles a, Doubles b)
{
    return reinterpret_cast<Doubles>((reinterpret_cast<Masks>(a) & m) | (reinterpret_cast<Masks>(b) & ~m));
}

// Sums of the deviations of float values from shift and of their squares,
// with the smallest and largest value, in pairs of doubles: two values at a
// time in each of two chains of additions. Values that are not finite show
// as sums that are not finite.
inline void FloatSums(const float *in, int n, double shift, double &sum, double &squares, double &lo, double &hi)
{
    const double top = std::numeric_limits<double>::infinity();
    const Doubles shifts = {shift, shift};
    Doubles sum0 = {0, 0}, sum1 = {0, 0}, squares0 = {0, 0}, squares1 = {0, 0};
    Doubles low0 = {top, top}, low1 = low0, high0 = -low0, high1 = high0;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        Floats f0, f1;
        std::memcpy(&f0, in + i, sizeof f0);
        std::memcpy(&f1, in + i + 2, sizeof f1);
        const Doubles v0 = __builtin_convertvector(f0, Doubles), v1 = __builtin_convertvector(f1, Doubles);
        const Doubles d0 = v0 - shifts, d1 = v1 - shifts;
        sum0 += d0;
        sum1 += d1;
        squares0 += d0 * d0;
        squares1 += d1 * d1;
        low0 = Select(v0 < low0, v0, low0);
        low1 = Select(v1 < low1, v1, low1);
        high0 = Select(v0 > high0, v0, high0);
        high1 = Select(v1 > high1, v1, high1);
    }
    sum = (sum0[0] + sum1[0]) + (sum0[1] + sum1[1]);
    squares = (squares0[0] + squares1[0]) + (squares0[1] + squares1[1]);
    lo = std::min(std::min(low0[0], low0[1]), std::min(low1[0], low1[1]));
    hi = std::max(std::max(high0[0], high0[1]), std::max(high1[0], high1[1]));
    for (; i < n; ++i) {
        const double v = in[i], d = v - shift;
        sum += d;
        squares += d * d;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
}

// Count, extremes, mean and spread of the values of an image, read once.
// The spread is summed as squared deviations from the mean, never as a sum
// of squares less the squared mean (which loses every digit of a small
// spread around a large value). The values are taken in blocks, and each
// block is merged into the totals by the pairwise update of mean and
// squared deviations. Integer pixels are summed exactly in 64 bits, which
// gives a block's squared deviations about its own mean exactly; float
// pixels are summed in double as deviations from the mean of the values
// before the block (the first block from its first value), so that where a
// block lies far from that mean, what the subtraction loses is small beside
// what the block adds to the totals' spread.
class Moments {
public:
    // Adds the values of a row (n pixels, those of a mask's zero pixels
    // left out) for which keep(v) is true, calling each(v) for every value
    // added; v is the pixel as stored. keep must refuse non-finite values.
    template <class P, class Keep, class Each>
    void addRow(const P *in, const uint8_t *mask, int n, Keep &keep, Each &each)
    {
        if (mask) addBlocks<true>(in, mask, n, keep, each);
        else addBlocks<false>(in, mask, n, keep, each);
    }
    long long count() const { return n_; }
    double min() const { return n_ ? min_ : 0; }
    double max() const { return n_ ? max_ : 0; }
    double mean() const { return mean_; }
    // Population standard deviation.
    double stdDev() const { return n_ ? std::sqrt(squares_ / static_cast<double>(n_)) : 0; }

private:
    template <bool masked, class P, class KeepArg, class EachArg>
    void addBlocks(const P *in, const uint8_t *mask, int n, const KeepArg &keepArg, const EachArg &eachArg)
    {
        // Local copies, so that what the functions hold stays in registers
        // when each() stores into memory.
        auto keep = keepArg;
        auto each = eachArg;
        constexpr bool exact = std::is_integral_v<P>;
        using Sum = std::conditional_t<exact, long long, double>;
        // Integer blocks are short enough that n times the sum of squares
        // of 16-bit values stays within 64 bits.
        constexpr int kBlock = exact ? 4096 : 1024;
        for (int start = 0; start < n; start += kBlock) {
            const int end = std::min(n, start + kBlock);
            Sum shift = 0;
            if constexpr (!exact) {
                shift = mean_;
                if (n_ == 0) {
                    int x = start;
                    while (x < end && !Counted<masked>(in[x], mask, x, keep)) ++x;
                    if (x == end) continue;
                    shift = static_cast<double>(in[x]);
                }
            }
            Sum sum = 0, squares = 0;
            P lo = std::numeric_limits<P>::max(), hi = std::numeric_limits<P>::lowest();
            long long count = 0;
            bool done = false;
            if constexpr (!exact && !masked && std::is_same_v<KeepArg, Finite> && std::is_same_v<EachArg, Nothing>) {
                // Every value counts unless one is not finite, which shows
                // in the sums: the block is then taken again value by value.
                double low, high;
                FloatSums(in + start, end - start, shift, sum, squares, low, high);
                done = std::isfinite(sum + squares);
                if (done) {
                    lo = static_cast<P>(low);
                    hi = static_cast<P>(high);
                    count = end - start;
                } else {
                    sum = squares = 0;
                }
            }
            if (!done) {
                // Two sums of each kind, so that the additions do not wait
                // on each other; the values left out are counted instead of
                // those taken.
                Sum sum1 = 0, squares1 = 0;
                long long skipped = 0;
                // Inlined, so that the sums stay in registers.
                auto take = [&](int x, Sum &sumTo, Sum &squaresTo) __attribute__((always_inline)) {
                    const P p = in[x];
                    if (!Counted<masked>(p, mask, x, keep)) {
                        ++skipped;
                        return;
                    }
                    each(p);
                    const Sum d = static_cast<Sum>(p) - shift;
                    sumTo += d;
                    squaresTo += d * d;
                    lo = p < lo ? p : lo;
                    hi = p > hi ? p : hi;
                };
                int x = start;
                for (; x + 1 < end; x += 2) {
                    take(x, sum, squares);
                    take(x + 1, sum1, squares1);
                }
                if (x < end) take(x, sum, squares);
                sum += sum1;
                squares += squares1;
                count = end - start - skipped;
            }
            if (count == 0) continue;
            const double nb = static_cast<double>(count);
            double blockSquares;
            if constexpr (exact)
                blockSquares = static_cast<double>(count * squares - sum * sum) / nb;
            else
                blockSquares = std::max(0.0, squares - sum * (sum / nb));
            merge(count, static_cast<double>(shift) + static_cast<double>(sum) / nb, blockSquares,
                  static_cast<double>(lo), static_cast<double>(hi));
        }
    }

    template <bool masked, class P, class Keep>
    static bool Counted(P value, const uint8_t *mask, int x, Keep &keep)
    {
        if (masked && !mask[x]) return false;
        return keep(value);
    }

    // Merges a block of count values of the given mean and squared
    // deviations about it.
    void merge(long long count, double blockMean, double blockSquares, double lo, double hi)
    {
        const double na = static_cast<double>(n_), nb = static_cast<double>(count), n = na + nb;
        const double delta = blockMean - mean_;
        mean_ = n_ ? mean_ + delta * (nb / n) : blockMean;
        squares_ += blockSquares + delta * delta * (na * nb / n);
        min_ = n_ == 0 || lo < min_ ? lo : min_;
        max_ = n_ == 0 || hi > max_ ? hi : max_;
        n_ += count;
    }

    long long n_ = 0;
    double mean_ = 0, squares_ = 0, min_ = 0, max_ = 0;
};

// Adds every row of the image (inside the mask) to m.
template <class Keep, class Each>
Status AddImage(const Image &img, const Image *mask, Moments &m, Keep &&keep, Each &&each)
{
    return WithScalar(img.type, [&](auto *pp) {
        using P = std::remove_pointer_t<decltype(pp)>;
        for (int y = 0; y < img.height; ++y)
            m.addRow(img.rowAs<P>(y), mask ? mask->row(y) : nullptr, img.width, keep, each);
        return 0;
    });
}

}  // namespace

Status Histogram(IPIImageRef ref, IPIImageRef maskRef, int nClasses, float min, float max, int *histogram,
                 IPIHistoReport *report)
{
    Image *img;
    if (Status s = Lookup(ref, img)) return s;
    if (Status s = WithScalar(img->type, [](auto *) { return 0; })) return s;
    const Image *mask;
    if (Status s = CheckMask(maskRef, *img, mask)) return s;
    // An infinite end leaves no class a width.
    if (nClasses < 1 || nClasses > IPI_MAX_CLASSES || !std::isfinite(min) || !std::isfinite(max) ||
        !(min <= max))
        return IPI_ERR_ARGUMENT;
    double lo = min, hi = max;
    if (min == 0 && max == 0) {
        bool any = false;
        ForEachCounted(*img, mask, [&](double v) {
            if (!any || v < lo) lo = v;
            if (!any || v > hi) hi = v;
            any = true;
        });
    }
    // Counted straight into the caller's classes (saturating), so that
    // nothing is allocated for them.
    if (histogram) std::fill(histogram, histogram + nClasses, 0);
    Moments counted;
    const double span = hi - lo;
    const double perClass = span > 0 ? nClasses / span : 0;
    // The range's ends are finite, so it holds finite values only.
    const auto inRange = [=](auto v) {
        const double d = static_cast<double>(v);
        return d >= lo && d <= hi;
    };
    // Values at the top of the range, and all of them when the range is a
    // single value, go into the last class.
    const int last = nClasses - 1;
    const auto classOf = [=](double v) {
        return span > 0 ? std::min(static_cast<int>((v - lo) * perClass), last) : last;
    };
    // Counts cannot overflow unless the image has more pixels than an int
    // can count.
    const bool saturate = static_cast<long long>(img->width) * img->height > std::numeric_limits<int>::max();
    const auto count = [&](auto keep, auto classOfValue) {
        if (saturate)
            AddImage(*img, mask, counted, keep, [=](auto v) {
                const int k = classOfValue(v);
                histogram[k] += histogram[k] < std::numeric_limits<int>::max();
            });
        else
            AddImage(*img, mask, counted, keep, [=](auto v) { ++histogram[classOfValue(v)]; });
    };
    // Integer pixels of large images take their class from a table of
    // every value their type holds (-1 outside the range).
    std::vector<int> table;
    const int values = img->type == IPI_PIXEL_U8 ? 256 : img->type == IPI_PIXEL_I16 ? 65536 : 0;
    const int first = img->type == IPI_PIXEL_I16 ? -32768 : 0;
    if (histogram && values && static_cast<long long>(img->width) * img->height >= values) {
        table.resize(static_cast<size_t>(values));
        for (int i = 0; i < values; ++i) table[i] = inRange(first + i) ? classOf(first + i) : -1;
    }
    if (!table.empty()) {
        const int *classes = table.data() - first;
        count([=](auto v) { return classes[static_cast<int>(v)] >= 0; },
              [=](auto v) { return classes[static_cast<int>(v)]; });
    } else if (histogram) {
        count(inRange, [=](auto v) { return classOf(static_cast<double>(v)); });
    } else {
        AddImage(*img, mask, counted, inRange, Nothing());
    }
    if (report) {
        report->min = static_cast<float>(counted.min());
        report->max = static_cast<float>(counted.max());
        report->start = static_cast<float>(lo);
        report->width = static_cast<float>(span / nClasses);
        report->mean = static_cast<float>(counted.mean());
        report->stdDev = static_cast<float>(counted.stdDev());
        report->nPixels = static_cast<int>(std::min<long long>(counted.count(), 2147483647));
    }
    return 0;
}

Status Quantify(IPIImageRef ref, IPIImageRef maskRef, IPIQuantifyReport *report)
{
    Image *img;
    if (Status s = Lookup(ref, img)) return s;
    if (!report) return IPI_ERR_ARGUMENT;
    const Image *mask;
    if (Status s = CheckMask(maskRef, *img, mask)) return s;
    Moments m;
    if (Status s = AddImage(*img, mask, m, Finite(), Nothing())) return s;
    report->mean = static_cast<float>(m.mean());
    report->stdDev = static_cast<float>(m.stdDev());
    report->min = static_cast<float>(m.min());
    report->max = static_cast<float>(m.max());
    report->nPixels = static_cast<int>(std::min<long long>(m.count(), 2147483647));
    return 0;
}

// ----- drawing ---------------------------------------------------------------------

namespace {

// dst becomes a copy of src (nothing to do when they are the same image).
Status CopyForDrawing(IPIImageRef srcRef, IPIImageRef dstRef, Image *&dst)
{
    Image *src;
    if (Status s = Lookup(srcRef, src)) return s;
    if (Status s = Lookup(dstRef, dst)) return s;
    if (src->type == IPI_PIXEL_COMPLEX) return IPI_ERR_BAD_TYPE;
    return Copy(srcRef, dstRef);
}

}  // namespace

Status DrawRect(IPIImageRef srcRef, IPIImageRef dstRef, IPIRect rect, int mode, float value)
{
    if (mode != IPI_DRAW_FRAME && mode != IPI_DRAW_PAINT) return IPI_ERR_ARGUMENT;
    Image *dst;
    if (Status s = CopyForDrawing(srcRef, dstRef, dst)) return s;
    rect = ReachEdges(*dst, rect);
    int x0, y0, w, h;
    if (!ClipRect(*dst, rect, x0, y0, w, h)) return 0;
    // The frame is the rectangle's own outline, so a clipped side is not
    // drawn at the image's edge.
    const long long left = rect.left, top = rect.top;
    const long long right = left + rect.width - 1, bottom = top + rect.height - 1;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (mode == IPI_DRAW_PAINT || x == left || x == right || y == top || y == bottom)
                StoreScalar(*dst, x, y, value);
    return 0;
}

Status DrawLine(IPIImageRef srcRef, IPIImageRef dstRef, IPIPoint start, IPIPoint end, int mode, float value)
{
    if (mode != IPI_DRAW_FRAME && mode != IPI_DRAW_PAINT) return IPI_ERR_ARGUMENT;
    Image *dst;
    if (Status s = CopyForDrawing(srcRef, dstRef, dst)) return s;
    // Steps along the major axis; the minor coordinate is the nearest to the
    // exact line (halves rounded up). Only the steps whose major coordinate
    // lies inside the image are visited, whatever the end points.
    const long long dx = static_cast<long long>(end.x) - start.x;
    const long long dy = static_cast<long long>(end.y) - start.y;
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const long long n = xMajor ? std::llabs(dx) : std::llabs(dy);
    const long long major0 = xMajor ? start.x : start.y;
    const long long minor0 = xMajor ? start.y : start.x;
    const long long dMinor = xMajor ? dy : dx;
    const int sMajor = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const long long majorSize = xMajor ? dst->width : dst->height;
    const long long minorSize = xMajor ? dst->height : dst->width;
    // t such that 0 <= major0 + sMajor * t < majorSize.
    long long tLo, tHi;
    if (sMajor > 0) {
        tLo = -major0;
        tHi = majorSize - 1 - major0;
    } else {
        tLo = major0 - (majorSize - 1);
        tHi = major0;
    }
    tLo = std::max(tLo, 0LL);
    tHi = std::min(tHi, n);
    for (long long t = tLo; t <= tHi; ++t) {
        long long minor = minor0;
        if (n > 0) {
            // floor((2 * dMinor * t + n) / (2n)), exact in integers.
            const __int128 num = static_cast<__int128>(2 * dMinor) * t + n, den = 2 * static_cast<__int128>(n);
            minor += static_cast<long long>(num >= 0 ? num / den : -((-num + den - 1) / den));
        }
        if (minor < 0 || minor >= minorSize) continue;
        const long long major = major0 + sMajor * t;
        const int x = static_cast<int>(xMajor ? major : minor);
        const int y = static_cast<int>(xMajor ? minor : major);
        StoreScalar(*dst, x, y, value);
    }
    return 0;
}

// ----- morphology ---------------------------------------------------------------

const IPIStructElem *Standard3x3()
{
    static const int cells[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    static const IPIStructElem element{3, 3, cells};
    return &element;
}

namespace {

// Minimum (erode) or maximum (dilate) over the element's members inside the
// image.
void MinMaxFilter(const Image &src, Image &out, const IPIStructElem &el, bool erode)
{
    const int cx = el.width / 2, cy = el.height / 2;
    for (int y = 0; y < src.height; ++y) {
        uint8_t *o = out.row(y);
        for (int x = 0; x < src.width; ++x) {
            int best = erode ? 255 : 0;
            for (int j = 0; j < el.height; ++j) {
                const int yy = y + j - cy;
                if (yy < 0 || yy >= src.height) continue;
                const uint8_t *in = src.row(yy);
                for (int i = 0; i < el.width; ++i) {
                    const int xx = x + i - cx;
                    if (xx < 0 || xx >= src.width || !el.cells[j * el.width + i]) continue;
                    best = erode ? std::min<int>(best, in[xx]) : std::max<int>(best, in[xx]);
                }
            }
            o[x] = static_cast<uint8_t>(best);
        }
    }
}

}  // namespace

Status Morphology(IPIImageRef srcRef, IPIImageRef dstRef, int operation, const IPIStructElem *element)
{
    Image *src, *dst;
    if (Status s = Lookup(srcRef, src)) return s;
    if (Status s = Lookup(dstRef, dst)) return s;
    if (src->type != IPI_PIXEL_U8) return IPI_ERR_BAD_TYPE;
    if (!element) element = Standard3x3();
    if (element->width < 1 || element->height < 1 || element->width > 63 || element->height > 63 ||
        !element->cells)
        return IPI_ERR_ARGUMENT;
    if (operation != IPI_MORPHO_ERODE && operation != IPI_MORPHO_DILATE && operation != IPI_MORPHO_INNER_BOUNDARY)
        return IPI_ERR_ARGUMENT;
    Image result;
    result.border = dst->border;
    if (Status s = Reshape(result, IPI_PIXEL_U8, src->width, src->height)) return s;
    MinMaxFilter(*src, result, *element, operation != IPI_MORPHO_DILATE);
    if (operation == IPI_MORPHO_INNER_BOUNDARY) {
        for (int y = 0; y < src->height; ++y) {
            const uint8_t *in = src->row(y);
            uint8_t *o = result.row(y);
            for (int x = 0; x < src->width; ++x) o[x] = static_cast<uint8_t>(in[x] - o[x]);
        }
    }
    result.offset = dst->offset;
    result.calibration = dst->calibration;
    *dst = std::move(result);
    return 0;
}

}  // namespace vision
