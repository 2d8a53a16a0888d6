// Element-wise arithmetic of two data sets of one shape and type into a new
// data set: add, subtract, multiply and divide.
//
// Integer results wrap to the width of the type; division truncates toward
// zero and gives a fixed value for a zero divisor (0, or 2^31 for unsigned
// int); float and double follow IEEE arithmetic. The type and operation are
// chosen once per call; every loop is branch-free over contiguous memory so
// that the compiler vectorises it, and it is built twice: for the baseline
// instruction set and for AVX2, picked at run time.
#include "MultiDimData.h"
#include "MultiDimData_internal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "userint.h"

namespace {

constexpr int kMaxDims = 8;

enum Operation { kAdd = 0, kSubtract = 1, kMultiply = 2, kDivide = 3 };

// Wrapping arithmetic: every integer type here is at most 32 bits wide, so
// the operation runs in uint32_t, where overflow is defined, and the result
// is cut back to the type (modular, as C++20 defines it).
template <typename T>
struct IntegerOps {
    static T Add(T a, T b) { return static_cast<T>(uint32_t(a) + uint32_t(b)); }
    static T Subtract(T a, T b) { return static_cast<T>(uint32_t(a) - uint32_t(b)); }
    static T Multiply(T a, T b) { return static_cast<T>(uint32_t(a) * uint32_t(b)); }

    // The quotient in floating point, truncated toward zero. 8- and 16-bit
    // operands divide exactly enough in float (the quotient's distance from
    // the next integer is never below one ulp), 32-bit ones in double. A
    // zero divisor is replaced by 1 before dividing, so that no infinity or
    // NaN is ever converted, and its element takes the type's value for it
    // afterwards. Written as selections and signed conversions only, so
    // that the loop vectorises.
    static T Divide(T a, T b)
    {
        constexpr uint32_t kByZero = std::is_same_v<T, uint32_t> ? 2147483648u : 0u;
        const int32_t zero = b == 0;
        const uint32_t keep = uint32_t(zero) - 1u;   // all ones for a non-zero divisor
        uint32_t q;
        if constexpr (sizeof(T) < 4) {
            const float x = float(int32_t(a));
            const float y = float(int32_t(b) + zero);
            q = uint32_t(int32_t(x / y));
        } else {
            // The truncated quotient lies in [-2^31, 2^32): below 2^31 it
            // converts to int32_t as it is, from 2^31 up (unsigned
            // quotients, and -2^31 / -1) it is converted less 2^31 and the
            // 2^31 added back in unsigned arithmetic, which wraps. Both are
            // computed, each held inside int32_t's range, and one is picked.
            const double t = AsDouble(a) / (AsDouble(b) + zero);
            const uint32_t low = uint32_t(int32_t(t > 2147483647.0 ? 2147483647.0 : t));
            const double lessHalf = t - 2147483648.0;
            const uint32_t high =
                uint32_t(int32_t(lessHalf > -2147483648.0 ? lessHalf : -2147483648.0)) +
                2147483648u;
            const uint32_t big = 0u - uint32_t(t >= 2147483648.0);
            q = (high & big) | (low & ~big);
        }
        return static_cast<T>((q & keep) | (kByZero & ~keep));
    }

    // The exact value of a 32-bit element, unsigned ones through a signed
    // conversion.
    static double AsDouble(T v)
    {
        const double s = double(int32_t(v));
        if constexpr (std::is_unsigned_v<T>) {
            return s + 4294967296.0 * double(s < 0.0);
        }
        return s;
    }
};

template <typename T>
struct FloatingOps {
    static T Add(T a, T b) { return a + b; }
    static T Subtract(T a, T b) { return a - b; }
    static T Multiply(T a, T b) { return a * b; }
    static T Divide(T a, T b) { return a / b; }
};

template <typename T>
using Ops = std::conditional_t<std::is_floating_point_v<T>, FloatingOps<T>, IntegerOps<T>>;

template <typename T, T (*Op)(T, T)>
[[gnu::always_inline]] inline void CombineBody(const T *a, const T *b, T *__restrict out,
                                               size_t n)
{
    for (size_t k = 0; k < n; ++k) {
        out[k] = Op(a[k], b[k]);
    }
}

template <typename T, T (*Op)(T, T)>
void CombinePortable(const T *a, const T *b, T *__restrict out, size_t n)
{
    CombineBody<T, Op>(a, b, out, n);
}

template <typename T, T (*Op)(T, T)>
[[gnu::target("avx2")]] void CombineAvx2(const T *a, const T *b, T *__restrict out, size_t n)
{
    CombineBody<T, Op>(a, b, out, n);
}

bool &UseAvx2()
{
    static bool use = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return use;
}

template <typename T, T (*Op)(T, T)>
void Combine(const void *a, const void *b, void *out, size_t n)
{
    const auto *x = static_cast<const T *>(a);
    const auto *y = static_cast<const T *>(b);
    auto *r = static_cast<T *>(out);
    if (UseAvx2()) {
        CombineAvx2<T, Op>(x, y, r, n);
    } else {
        CombinePortable<T, Op>(x, y, r, n);
    }
}

template <typename T>
void Run(int operation, const void *a, const void *b, void *out, size_t n)
{
    switch (operation) {
    case kAdd: Combine<T, Ops<T>::Add>(a, b, out, n); break;
    case kSubtract: Combine<T, Ops<T>::Subtract>(a, b, out, n); break;
    case kMultiply: Combine<T, Ops<T>::Multiply>(a, b, out, n); break;
    case kDivide: Combine<T, Ops<T>::Divide>(a, b, out, n); break;
    default: break;
    }
}

// Both operands are data sets of the type and shape the result will have,
// each with exactly nBytes of elements: a caller that passes anything else
// would have the loop read past the end of the smaller block.
bool SameShape(const MdData &a, const MdData &b, int dataType, int nBytes)
{
    if (!a.data || !b.data || a.nDims != b.nDims || a.nDims < 1 || a.nDims > kMaxDims ||
        a.dataType != dataType || b.dataType != dataType || a.nBytes != nBytes ||
        b.nBytes != nBytes) {
        return false;
    }
    long long elements = 1;
    for (int k = 0; k < a.nDims; ++k) {
        if (a.dims[k] != b.dims[k] || a.dims[k] < 1) {
            return false;
        }
        elements *= a.dims[k];   // at most 8 factors below 2^31 each, checked below
        if (elements > INT32_MAX) {
            return false;
        }
    }
    return elements * getPixelSizeForCviDatatype(dataType) == nBytes;
}

}  // namespace

namespace arithmetic_kernel {

bool UseVectorExtensions(bool on)
{
    const bool previous = UseAvx2();
    __builtin_cpu_init();
    UseAvx2() = on && __builtin_cpu_supports("avx2");
    return previous;
}

}  // namespace arithmetic_kernel

int MdDataArithmetic(MdData a, MdData b, MdData *result, int operation, int dataType, int nBytes)
{
    if (!result || operation < kAdd || operation > kDivide || !SameShape(a, b, dataType, nBytes)) {
        return -1;
    }
    if (SetupNewMdData(dataType, a.nDims, a.dims, result) != 0) {
        MessagePopup("Error", "Aritmetic could not be performed.");
        return -1;
    }
    const size_t n = static_cast<size_t>(nBytes) / getPixelSizeForCviDatatype(dataType);
    WithElementType(dataType, [&](auto t) {
        Run<typename decltype(t)::type>(operation, a.data, b.data, result->data, n);
    });
    return 0;
}
