// Element-wise arithmetic of two data sets: the result of each operation for
// each element type (wrapping, truncating division, the value a zero divisor
// gives, IEEE for floating types), through both builds of the loops, and the
// operands the function refuses.
#include "datasets_fixture.h"

#include "MultiDimData_internal.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The operation numbers MdDataArithmetic takes; 4 and -1 are refused in the last test.
enum { kAdd = 0, kSubtract = 1, kMultiply = 2, kDivide = 3 };

class ArithmeticElements : public DataSetTest {
protected:
    // A data set of dims x rows elements holding values (as doubles, which
    // hold every value of every type exactly), the whole list repeated to
    // fill it.
    static void Make(OwnedData &out, int type, const std::vector<double> &values, int dims0,
                     int dims1 = 1)
    {
        // Only the first two sizes are set; the remaining six of the eight are zero, and
        // SetupNewMdData is told of 2 dimensions.
        const int dims[8] = {dims0, dims1};
        ASSERT_EQ(SetupNewMdData(type, 2, dims, &out.d), 0);
        const size_t n = static_cast<size_t>(dims0) * dims1;
        // WithElementType calls the lambda with a tag whose ::type is the C type of the VAL_ code;
        // a false result fails the assertion.
        ASSERT_TRUE(WithElementType(type, [&](auto t) {
            using T = typename decltype(t)::type;
            auto *p = static_cast<T *>(out.d.data);
            for (size_t k = 0; k < n; ++k) {
                // The list repeats over the set: with 3 values, element 4 gets values[4 % 3] =
                // values[1].
                p[k] = static_cast<T>(values[k % values.size()]);
            }
        }));
    }

    static std::vector<double> Values(const MdData &d)
    {
        std::vector<double> out;
        WithElementType(d.dataType, [&](auto t) {
            using T = typename decltype(t)::type;
            const auto *p = static_cast<const T *>(d.data);
            // The element count is taken from nBytes divided by the element size.
            for (size_t k = 0; k < static_cast<size_t>(d.nBytes) / sizeof(T); ++k) {
                out.push_back(static_cast<double>(p[k]));
            }
        });
        return out;
    }
};

// Within each case a, b and expected have the same length n, so element k of the result is checked
// against expected[k % n], computed from a[k % n] and b[k % n]. For example, uchar add gives 200 +
// 100 = 300, which wraps to 300 - 256 = 44, and 3 - 5 wraps to 254.
struct Case {
    const char *name;
    int type;
    int operation;
    std::vector<double> a, b, expected;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kIntMin = INT_MIN;
constexpr double kIntMax = INT_MAX;
constexpr double kUIntMax = UINT_MAX;

// Integer division truncates toward zero (-7 / 2 = -3), INT_MIN / -1 stays INT_MIN, and a zero
// divisor gives 0 for every integer type but unsigned int, where it gives 2147483648; INT_MAX / 3
// = 715827882 and 4000000000 / 3 = 1333333333.
const Case kCases[] = {
    // unsigned char 200 and 100, both ways round
    {"uchar add", VAL_UNSIGNED_CHAR, kAdd, {200, 100, 3}, {100, 200, 5}, {44, 44, 8}},
    {"uchar subtract", VAL_UNSIGNED_CHAR, kSubtract, {200, 100, 3}, {100, 200, 5},
     {100, 156, 254}},
    {"uchar multiply", VAL_UNSIGNED_CHAR, kMultiply, {200, 100, 3}, {100, 200, 5}, {32, 32, 15}},
    {"uchar divide", VAL_UNSIGNED_CHAR, kDivide, {200, 100, 255, 7}, {100, 200, 1, 0},
     {2, 0, 255, 0}},
    {"char add", VAL_CHAR, kAdd, {-128, -7, 127, 5}, {-1, 2, 1, 0}, {127, -5, -128, 5}},
    {"char subtract", VAL_CHAR, kSubtract, {-128, -7, 127, 5}, {1, 2, -1, 0},
     {127, -9, -128, 5}},
    {"char multiply", VAL_CHAR, kMultiply, {-128, -7, 127, 16}, {-1, 2, 1, 16},
     {-128, -14, 127, 0}},
    {"char divide", VAL_CHAR, kDivide, {-128, -7, 7, 127, 0, -5}, {-1, 2, -2, 1, 0, 0},
     {-128, -3, -3, 127, 0, 0}},
    {"short divide", VAL_SHORT_INTEGER, kDivide, {-7, 7, -32768, 32767, 9, 0},
     {2, -2, -1, 0, 3, 0}, {-3, -3, -32768, 0, 3, 0}},
    {"short add", VAL_SHORT_INTEGER, kAdd, {32767, -32768}, {1, -1}, {-32768, 32767}},
    {"short multiply", VAL_SHORT_INTEGER, kMultiply, {256, -300}, {256, 300}, {0, -24464}},
    {"ushort subtract", VAL_UNSIGNED_SHORT_INTEGER, kSubtract, {3, 65535}, {5, 0}, {65534, 65535}},
    {"ushort multiply", VAL_UNSIGNED_SHORT_INTEGER, kMultiply, {65535, 300}, {65535, 300},
     {1, 24464}},
    {"ushort divide", VAL_UNSIGNED_SHORT_INTEGER, kDivide, {65535, 65534, 7, 0},
     {2, 65535, 0, 0}, {32767, 0, 0, 0}},
    {"int add", VAL_INTEGER, kAdd, {kIntMax, kIntMin}, {1, -1}, {kIntMin, kIntMax}},
    {"int multiply", VAL_INTEGER, kMultiply, {65536, -3}, {65536, kIntMin}, {0, kIntMin}},
    {"int divide", VAL_INTEGER, kDivide, {kIntMin, -7, kIntMax, kIntMax, kIntMax - 1, 0},
     {-1, 2, 3, 0, kIntMax, 0}, {kIntMin, -3, 715827882, 0, 0, 0}},
    {"uint subtract", VAL_UNSIGNED_INTEGER, kSubtract, {0, 5}, {1, 3}, {kUIntMax, 2}},
    {"uint multiply", VAL_UNSIGNED_INTEGER, kMultiply, {65536, kUIntMax}, {65536, 2},
     {0, kUIntMax - 1}},
    {"uint divide", VAL_UNSIGNED_INTEGER, kDivide,
     {kUIntMax, kUIntMax, kUIntMax - 1, 7, 0, kUIntMax, 3000000001.0, 4000000000.0},
     {1, kUIntMax - 1, kUIntMax, 0, 0, 2, 1, 3},
     {kUIntMax, 1, 0, 2147483648.0, 2147483648.0, 2147483647, 3000000001.0, 1333333333}},
    {"float add", VAL_FLOAT, kAdd, {0.1, 3e38}, {0.2, 3e38},
     {static_cast<double>(0.1f + 0.2f), kInf}},
    {"float divide", VAL_FLOAT, kDivide, {1, -1, 0, 1}, {0, 0, 0, 3},
     {kInf, -kInf, kNaN, static_cast<double>(1.0f / 3.0f)}},
    {"double subtract", VAL_DOUBLE, kSubtract, {0.3, -1e308}, {0.1, 1e308}, {0.3 - 0.1, -kInf}},
    {"double divide", VAL_DOUBLE, kDivide, {1, -1, 0, 1}, {0, 0, 0, 3},
     {kInf, -kInf, kNaN, 1.0 / 3.0}},
};

// Every case is run twice, with the scalar and with the vector build of the loops, over 67 x 3 =
// 201 elements.
TEST_F(ArithmeticElements, EachTypeAndOperationFollowsItsRules)
{
    // Long enough to run the vector loops, not only their scalar tails.
    constexpr int kWidth = 67;
    constexpr int kRows = 3;
    for (bool vector : {false, true}) {
        // UseVectorExtensions returns the earlier setting; it is put back at the end of each pass
        // so later tests run as before.
        const bool previous = arithmetic_kernel::UseVectorExtensions(vector);
        for (const Case &c : kCases) {
            OwnedData a, b, result;
            Make(a, c.type, c.a, kWidth, kRows);
            Make(b, c.type, c.b, kWidth, kRows);
            // The byte count passed is a's own, which covers all 201 elements.
            ASSERT_EQ(MdDataArithmetic(a.d, b.d, &result.d, c.operation, c.type, a.d.nBytes), 0)
                << c.name;
            EXPECT_EQ(result.d.dataType, c.type) << c.name;
            EXPECT_EQ(result.d.nDims, 2) << c.name;
            EXPECT_EQ(result.d.dims[0], kWidth) << c.name;
            EXPECT_EQ(result.d.dims[1], kRows) << c.name;
            EXPECT_EQ(result.d.nBytes, a.d.nBytes) << c.name;
            const std::vector<double> got = Values(result.d);
            ASSERT_EQ(got.size(), size_t(kWidth * kRows)) << c.name;
            int wrong = 0;
            // At most three wrong elements are reported per case, so one broken case does not
            // flood the log.
            for (size_t k = 0; k < got.size() && wrong < 3; ++k) {
                const double want = c.expected[k % c.expected.size()];
                // NaN never compares equal, even to itself, so an expected NaN is matched with
                // isnan instead of ==.
                const bool same = std::isnan(want) ? std::isnan(got[k]) : got[k] == want;
                if (!same) {
                    ADD_FAILURE() << c.name << (vector ? " (vector build)" : "") << " element "
                                  << k << ": " << got[k] << ", expected " << want;
                    ++wrong;
                }
            }
        }
        arithmetic_kernel::UseVectorExtensions(previous);
    }
    EXPECT_TRUE(Messages().empty());
}

// a alternates c.a and 0 while the divisor is all zeros, so even elements divide c.a by 0 and odd
// ones divide 0 by 0.
TEST_F(ArithmeticElements, DividingByAnImageOfZerosGivesTheTypesValue)
{
    const struct {
        int type;
        double a, expected;
    } cases[] = {
        {VAL_CHAR, -5, 0},
        {VAL_UNSIGNED_CHAR, 200, 0},
        {VAL_SHORT_INTEGER, -32768, 0},
        {VAL_UNSIGNED_SHORT_INTEGER, 65535, 0},
        {VAL_INTEGER, kIntMin, 0},
        {VAL_UNSIGNED_INTEGER, 12, 2147483648.0},
        {VAL_FLOAT, -2.5, -kInf},
        {VAL_DOUBLE, 1e-300, kInf},
    };
    for (const auto &c : cases) {
        OwnedData a, zeros, result;
        Make(a, c.type, {c.a, 0}, 40, 2);
        Make(zeros, c.type, {0}, 40, 2);
        ASSERT_EQ(MdDataArithmetic(a.d, zeros.d, &result.d, kDivide, c.type, a.d.nBytes), 0);
        const std::vector<double> got = Values(result.d);
        for (size_t k = 0; k < got.size(); ++k) {
            const bool floating = c.type == VAL_FLOAT || c.type == VAL_DOUBLE;
            // 0 / 0 is NaN for the floating types, the same value for the others.
            if (k % 2 == 1 && floating) {
                ASSERT_TRUE(std::isnan(got[k])) << "type " << c.type << " element " << k;
            } else {
                ASSERT_EQ(got[k], c.expected) << "type " << c.type << " element " << k;
            }
        }
    }
}

// The same record is passed as both operands; every element minus itself gives 0, over 8 x 4 = 32
// elements.
TEST_F(ArithmeticElements, TheSameDataSetTwiceIsAllowed)
{
    OwnedData a, result;
    Make(a, VAL_SHORT_INTEGER, {-3, 7, 32767, -32768}, 8, 4);
    ASSERT_EQ(MdDataArithmetic(a.d, a.d, &result.d, kSubtract, a.d.dataType, a.d.nBytes), 0);
    EXPECT_EQ(Values(result.d), std::vector<double>(32, 0.0));
}

// Operands that cannot be combined are refused before anything is
// allocated, without a message; the result record is left alone.
TEST_F(ArithmeticElements, RefusesOperandsThatDoNotMatch)
{
    OwnedData a, b, other;
    Make(a, VAL_UNSIGNED_SHORT_INTEGER, {1}, 16, 8);
    Make(b, VAL_UNSIGNED_SHORT_INTEGER, {2}, 16, 8);
    // other has the same element count as a (8 x 16 against 16 x 8) but another plane size, so
    // only the shape check can refuse it.
    Make(other, VAL_UNSIGNED_SHORT_INTEGER, {2}, 8, 16);
    const int dims3[8] = {16, 8, 2};
    OwnedData deeper;
    ASSERT_EQ(SetupNewMdData(VAL_UNSIGNED_SHORT_INTEGER, 3, dims3, &deeper.d), 0);
    // Zeroed so that deeper holds defined values, although only its third dimension matters here.
    std::memset(deeper.d.data, 0, deeper.d.nBytes);

    MdData noData = b.d;
    noData.data = nullptr;
    MdData otherType = b.d;
    otherType.dataType = VAL_SHORT_INTEGER;
    MdData longerA = a.d;
    longerA.nBytes *= 2;   // claims more elements than its block holds

    const struct {
        const char *name;
        MdData first, second;
        int operation, type, nBytes;
    } cases[] = {
        {"other plane size", a.d, other.d, kAdd, a.d.dataType, a.d.nBytes},
        {"no data", a.d, noData, kAdd, a.d.dataType, a.d.nBytes},
        {"more dimensions", a.d, deeper.d, kAdd, a.d.dataType, a.d.nBytes},
        {"other type", a.d, otherType, kAdd, a.d.dataType, a.d.nBytes},
        {"byte count beyond the block", longerA, b.d, kAdd, a.d.dataType, longerA.nBytes},
        {"unknown operation", a.d, b.d, 4, a.d.dataType, a.d.nBytes},
        {"negative operation", a.d, b.d, -1, a.d.dataType, a.d.nBytes},
    };
    for (const auto &c : cases) {
        // nDims starts at 77 so any write to the record on a refusal shows up in the checks below.
        MdData result{};
        result.nDims = 77;
        EXPECT_EQ(MdDataArithmetic(c.first, c.second, &result, c.operation, c.type, c.nBytes), -1)
            << c.name;
        EXPECT_EQ(result.data, nullptr) << c.name;
        EXPECT_EQ(result.nDims, 77) << c.name;
    }
    // A null result pointer is refused in the same way, with -1 and no message.
    EXPECT_EQ(MdDataArithmetic(a.d, b.d, nullptr, kAdd, a.d.dataType, a.d.nBytes), -1);
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
