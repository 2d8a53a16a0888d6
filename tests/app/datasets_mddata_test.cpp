// Data sets: making them, addressing planes, moving along dimensions,
// scanning the range, summing planes and interleaving colour planes.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "datasets_fixture.h"
#include "userint.h"

namespace {

using DataSets = DataSetTest;

// A type code paired with its element size in bytes.
struct TypeInfo {
    int type;
    int size;
};
// The eight numeric types that every per-type test loops over.
const TypeInfo kTypes[] = {
    {VAL_CHAR, 1},   {VAL_INTEGER, 4},  {VAL_SHORT_INTEGER, 2},          {VAL_FLOAT, 4},
    {VAL_DOUBLE, 8}, {VAL_UNSIGNED_SHORT_INTEGER, 2}, {VAL_UNSIGNED_INTEGER, 4},
    {VAL_UNSIGNED_CHAR, 1},
};

// Element offset of (i0, i1) in the plane at i2..: the layout's closed form.
long long ClosedFormOffset(const MdData &d, const int idx[8])
{
    // Builds the plane number in Horner form, with dimension 2 varying fastest, then adds the
    // row-major position inside the plane, with x varying fastest. For dims {5, 3, 2, 3} and idx
    // {4, 2, 1, 2}: plane = 2, then 2 * 2 + 1 = 5, and the offset is 5 * 15 + 2 * 5 + 4 = 89.
    long long plane = 0;
    for (int k = d.nDims - 1; k >= 2; --k) {
        plane = plane * d.dims[k] + idx[k];
    }
    return plane * d.dims[0] * d.dims[1] + static_cast<long long>(idx[1]) * d.dims[0] + idx[0];
}

// The byte count must be the element count times the element size. For example, 100 * 50 * 4
// doubles is 20000 * 8 = 160000 bytes.
TEST_F(DataSets, SetupDescribesTheNewArray)
{
    struct Case {
        int type;
        std::vector<int> dims;
        int nBytes;
    };
    const Case cases[] = {
        {VAL_UNSIGNED_CHAR, {100, 50, 4}, 20000},
        {VAL_DOUBLE, {100, 50, 4}, 160000},
        {VAL_CHAR, {7}, 7},
        {VAL_SHORT_INTEGER, {3, 5}, 30},
        {VAL_UNSIGNED_SHORT_INTEGER, {512, 512, 2, 3}, 512 * 512 * 6 * 2},
        {VAL_INTEGER, {2, 3, 1, 2, 3}, 36 * 4},
        {VAL_FLOAT, {4, 3, 2, 2, 2, 1}, 96 * 4},
        {VAL_UNSIGNED_INTEGER, {2, 2, 2, 2, 2, 2, 3}, 192 * 4},
        {VAL_DOUBLE, {3, 2, 2, 2, 2, 2, 2, 2}, 384 * 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nBytes);
        // Entries past nDims hold rubbish on purpose: the record gets 1s.
        int dims[8] = {0, -4, 0, 99, 0, 0, 0, 0};
        for (size_t k = 0; k < c.dims.size(); ++k) dims[k] = c.dims[k];
        OwnedData out;
        // The indexes are pre-filled with 0x7f bytes, so reading 0 afterwards shows that
        // SetupNewMdData reset them.
        std::memset(out.d.indexes, 0x7f, sizeof out.d.indexes);
        ASSERT_EQ(SetupNewMdData(c.type, int(c.dims.size()), dims, &out.d), 0);
        EXPECT_EQ(out.d.dataType, c.type);
        EXPECT_EQ(out.d.nDims, int(c.dims.size()));
        EXPECT_EQ(out.d.nBytes, c.nBytes);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(out.d.dims[k], k < int(c.dims.size()) ? c.dims[k] : 1) << k;
            EXPECT_EQ(out.d.indexes[k], 0) << k;
        }
        ASSERT_NE(out.d.data, nullptr);
        ASSERT_NE(out.d.daa, nullptr);
        // The elements lie at the start of the block, all nBytes of them.
        std::memset(out.d.data, 0x5a, size_t(out.d.nBytes));
        // With all indexes at 0, the current plane is the first one, at the start of the block.
        if (out.d.nDims >= 2) {
            EXPECT_EQ(GetCurrent2DImageDataPtr(&out.d), out.d.data);
        }
    }
    // Success paths show no popup at all.
    EXPECT_TRUE(Messages().empty());
}

// Each refusal returns -27, nulls data and daa, leaves nBytes untouched and shows exactly one
// kNoMemoryMessage. The 2 GB case is 32768 * 32768 * 2 = 2^31 bytes, one past INT_MAX. The last
// case is 65536 * 65536 * 2 * 8 = 2^36 bytes.
TEST_F(DataSets, SetupRefusesWhatTheRecordCannotHold)
{
    struct Case {
        const char *name;
        int type;
        int nDims;
        std::vector<int> dims;
    };
    const Case cases[] = {
        {"string type", 5, 2, {4, 4}},
        {"unknown type", 9, 2, {4, 4}},
        {"no dimensions", VAL_UNSIGNED_CHAR, 0, {4}},
        {"nine dimensions", VAL_UNSIGNED_CHAR, 9, {2, 2, 2, 2, 2, 2, 2, 2}},
        {"empty dimension", VAL_UNSIGNED_SHORT_INTEGER, 3, {4, 0, 2}},
        {"negative dimension", VAL_UNSIGNED_SHORT_INTEGER, 2, {-3, 4}},
        {"2 GB of elements", VAL_UNSIGNED_SHORT_INTEGER, 2, {32768, 32768}},
        {"over 4 GB", VAL_DOUBLE, 3, {65536, 65536, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::ClearPopupLog();
        int dims[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        for (size_t k = 0; k < c.dims.size(); ++k) dims[k] = c.dims[k];
        OwnedData out;
        int block = 0;
        // data, daa and nBytes get recognisable values beforehand, so the checks show which fields
        // a refusal overwrites.
        out.d.data = &block;
        out.d.daa = &block;
        out.d.nBytes = 1234;
        EXPECT_EQ(SetupNewMdData(c.type, c.nDims, dims, &out.d), -27);
        EXPECT_EQ(out.d.data, nullptr);
        EXPECT_EQ(out.d.daa, nullptr);
        EXPECT_EQ(out.d.nBytes, 1234);
        EXPECT_EQ(Messages(), std::vector<std::string>{kNoMemoryMessage});
    }
}

// For each type and each dimension count from 2 to 8, every plane's address at four (x, y) points
// must equal the closed-form offset times the element size. x and y stay inside the 5 x 3 plane.
TEST_F(DataSets, PlanesLieAtTheClosedFormOffset)
{
    const int shape[8] = {5, 3, 2, 3, 2, 2, 2, 2};
    for (const TypeInfo &t : kTypes) {
        for (int n = 2; n <= 8; ++n) {
            SCOPED_TRACE("type " + std::to_string(t.type) + ", " + std::to_string(n) + " dims");
            OwnedData set;
            ASSERT_EQ(SetupNewMdData(t.type, n, shape, &set.d), 0);
            const auto *base = static_cast<const unsigned char *>(set.d.data);
            long long planes = 1;
            // The plane count is the product of dimensions 2 to n - 1. For n = 8 that is 2 * 3 * 2
            // * 2 * 2 * 2 = 96.
            for (int k = 2; k < n; ++k) planes *= shape[k];
            // Every plane, each at a few (x, y) positions.
            for (long long p = 0; p < planes; ++p) {
                int idx[8] = {};
                // Decodes p in mixed radix, with dimension 2 fastest. For n = 4 (sizes 2 and 3), p
                // = 5 gives idx[2] = 1 and idx[3] = 2.
                long long rest = p;
                for (int k = 2; k < n; ++k) {
                    idx[k] = int(rest % shape[k]);
                    rest /= shape[k];
                }
                for (const auto &xy : {std::pair{0, 0}, std::pair{4, 0}, std::pair{2, 1},
                                       std::pair{4, 2}}) {
                    idx[0] = xy.first;
                    idx[1] = xy.second;
                    const void *at =
                        Get2DImageDataPtrForIndexes(set.d.daa, t.type, n, idx);
                    EXPECT_EQ(at, base + ClosedFormOffset(set.d, idx) * t.size)
                        << "plane " << p << " at " << xy.first << "," << xy.second;
                }
            }
        }
    }
}

TEST_F(DataSets, PlaneAddressRefusesUnknownTypesAndDimensionCounts)
{
    const int shape[8] = {4, 4, 2, 2, 2, 2, 2, 2};
    OwnedData set;
    ASSERT_EQ(SetupNewMdData(VAL_UNSIGNED_SHORT_INTEGER, 8, shape, &set.d), 0);
    const int zero[8] = {};
    struct Case {
        int type;
        int nDims;
    };
    // Types 5, 9 and -1, and dimension counts 1, 9 and 0, must all give nullptr. So must a null
    // table.
    for (const Case &c : {Case{5, 3}, Case{9, 3}, Case{-1, 3}, Case{VAL_UNSIGNED_SHORT_INTEGER, 1},
                          Case{VAL_UNSIGNED_SHORT_INTEGER, 9}, Case{VAL_UNSIGNED_SHORT_INTEGER, 0}}) {
        EXPECT_EQ(Get2DImageDataPtrForIndexes(set.d.daa, c.type, c.nDims, zero), nullptr)
            << c.type << " / " << c.nDims;
    }
    EXPECT_EQ(Get2DImageDataPtrForIndexes(nullptr, VAL_UNSIGNED_SHORT_INTEGER, 8, zero), nullptr);
    EXPECT_EQ(GetCurrent2DImageDataPtr(nullptr), nullptr);
}

TEST_F(DataSets, IndexSettersMoveThePlaneWithinTheData)
{
    using Setter = int (*)(ImageSpace *, int);
    // Setter s moves entry s + 2, so the six setters cover dimensions 3 to 8.
    const Setter setters[] = {Set3DIndexVal, Set4DIndexVal, Set5DIndexVal,
                              Set6DIndexVal, Set7DIndexVal, Set8DIndexVal};
    for (int n : {3, 6, 8}) {
        SCOPED_TRACE(std::to_string(n) + " dims");
        const int shape[8] = {3, 2, 4, 3, 2, 5, 2, 3};
        ImageSpace is{};
        ASSERT_EQ(SetupNewMdData(VAL_FLOAT, n, shape, &is.data), 0);
        for (int s = 0; s < 6; ++s) {
            const int entry = s + 2;
            // For entries past nDims the size is 1, so only index 0 is accepted there.
            const int size = is.data.dims[entry];   // 1 past nDims
            EXPECT_EQ(setters[s](&is, size - 1), 0) << entry;
            EXPECT_EQ(is.data.indexes[entry], size - 1);
            // Each out-of-range value returns -1 and leaves the index at its last good value.
            for (int bad : {-1, size, INT_MAX, INT_MIN}) {
                EXPECT_EQ(setters[s](&is, bad), -1) << entry << ": " << bad;
                EXPECT_EQ(is.data.indexes[entry], size - 1);
            }
            EXPECT_EQ(setters[s](nullptr, 0), -1);
        }
        // At the far corner, the plane is the last one of the data.
        const auto *plane = static_cast<const unsigned char *>(GetCurrent2DImageDataPtr(&is.data));
        // The far-corner plane ends exactly at the block's end, one 3 x 2 float plane (24 bytes)
        // short of it. For n = 3 the block is 96 bytes, so the plane starts at offset 72.
        EXPECT_EQ(plane + 3 * 2 * sizeof(float),
                  static_cast<const unsigned char *>(is.data.data) + is.data.nBytes);
        std::free(is.data.data);
    }
}

// Copies the values' object representation, in native byte order, into a byte vector.
template <typename T>
std::vector<unsigned char> Bytes(std::initializer_list<T> values)
{
    std::vector<unsigned char> out(values.size() * sizeof(T));
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

TEST_F(DataSets, RangeOfEachType)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char *name;
        int type;
        std::vector<unsigned char> bytes;
        float min;
        float max;
    };
    // Expected values follow float rounding. INT_MAX rounds to 2^31, and 4294967295 rounds to
    // 2^32. NaN is passed over, and 1e300 narrows to infinity. Both 1-byte types report 0 to 255
    // without reading the data.
    const Case cases[] = {
        {"signed char unscanned", VAL_CHAR, Bytes<int8_t>({-5, 7}), 0.0f, 255.0f},
        {"unsigned char unscanned", VAL_UNSIGNED_CHAR, Bytes<uint8_t>({3, 9}), 0.0f, 255.0f},
        {"short", VAL_SHORT_INTEGER, Bytes<int16_t>({-300, 5, 200, -32768}), -32768.0f, 200.0f},
        {"unsigned short", VAL_UNSIGNED_SHORT_INTEGER, Bytes<uint16_t>({300, 2, 65535}), 2.0f,
         65535.0f},
        {"int", VAL_INTEGER, Bytes<int32_t>({7, INT_MIN, 0, INT_MAX}), -2147483648.0f,
         2147483648.0f},
        {"unsigned int, one above 2^31", VAL_UNSIGNED_INTEGER,
         Bytes<uint32_t>({4294967295u, 5, 0x80000000u}), 5.0f, 4294967296.0f},
        {"unsigned int, all above 2^31", VAL_UNSIGNED_INTEGER,
         Bytes<uint32_t>({0xC0000000u, 0x80000001u}), 2147483648.0f, 3221225472.0f},
        {"float", VAL_FLOAT, Bytes<float>({2.5f, -1.25f, 1e30f}), -1.25f, 1e30f},
        {"float, NaN inside", VAL_FLOAT, Bytes<float>({2.0f, nan, -1.0f}), -1.0f, 2.0f},
        {"double narrowed", VAL_DOUBLE, Bytes<double>({0.1, -2.5, 1e300}), -2.5f, inf},
    };
    for (const Case &c : cases) {
        float min = -99.0f, max = -99.0f;
        // Only the two 1-byte cases expect 255 as the maximum, so that value picks them out.
        const bool unscanned = c.max == 255.0f;
        // The 1-byte types are not read at all: no data is given to them.
        EXPECT_EQ(GetNewDataSetMinMax(unscanned ? nullptr : c.bytes.data(), c.type,
                                      int(c.bytes.size()), &min, &max),
                  0)
            << c.name;
        EXPECT_EQ(min, c.min) << c.name;
        EXPECT_EQ(max, c.max) << c.name;
    }
}

TEST_F(DataSets, RangeScanReachesEveryElement)
{
    // Extremes placed at the first, a middle and the last element of runs of
    // several lengths, so that no element is skipped by the scan's blocking.
    for (size_t n : {1u, 2u, 7u, 8u, 9u, 31u, 64u, 1001u}) {
        for (size_t where : {size_t(0), n / 2, n - 1}) {
            std::vector<uint16_t> u(n, 1000);
            std::vector<int32_t> s(n, -5);
            std::vector<double> d(n, 0.5);
            // When n is 1, where and other are both element 0, so the later write wins. u[0]
            // becomes 60000, which is then both minimum and maximum. s[0] stays INT_MIN + 1, which
            // is likewise both.
            const size_t other = where == n - 1 ? 0 : n - 1;   // where itself when n is 1
            u[where] = 7;
            u[other] = 60000;
            s[where] = INT_MIN + 1;
            d[other] = 3.0;
            float min = 0, max = 0;
            GetNewDataSetMinMax(u.data(), VAL_UNSIGNED_SHORT_INTEGER, int(n * 2), &min, &max);
            EXPECT_EQ(max, 60000.0f) << n << " " << where;
            EXPECT_EQ(min, n == 1 ? 60000.0f : 7.0f) << n << " " << where;
            GetNewDataSetMinMax(s.data(), VAL_INTEGER, int(n * 4), &min, &max);
            EXPECT_EQ(min, float(INT_MIN + 1));
            EXPECT_EQ(max, n == 1 ? float(INT_MIN + 1) : -5.0f);
            GetNewDataSetMinMax(d.data(), VAL_DOUBLE, int(n * 8), &min, &max);
            EXPECT_EQ(max, 3.0f);
        }
    }
}

TEST_F(DataSets, RangeOfPartialOrMissingData)
{
    const std::vector<uint16_t> v = {9, 4, 1};
    float min = -1, max = -1;
    // Only whole elements count: 5 bytes are two elements.
    EXPECT_EQ(GetNewDataSetMinMax(v.data(), VAL_UNSIGNED_SHORT_INTEGER, 5, &min, &max), 0);
    EXPECT_EQ(min, 4.0f);
    EXPECT_EQ(max, 9.0f);
    EXPECT_EQ(GetNewDataSetMinMax(v.data(), VAL_UNSIGNED_SHORT_INTEGER, 1, &min, &max), 0);
    EXPECT_EQ(min, 0.0f);
    EXPECT_EQ(max, 0.0f);
    min = max = -1;
    // Type 5 returns -1 and leaves both outputs unchanged.
    EXPECT_EQ(GetNewDataSetMinMax(v.data(), 5, 6, &min, &max), -1);
    EXPECT_EQ(min, -1.0f);
    EXPECT_EQ(max, -1.0f);
}

// A data set of type T whose element at file-order position i is value(i).
template <typename T, typename F>
void Fill(MdData &d, F value)
{
    auto *p = static_cast<T *>(d.data);
    // The element count is nBytes divided by the element size.
    for (int i = 0; i < d.nBytes / int(sizeof(T)); ++i) p[i] = value(i);
}

TEST_F(DataSets, IntensitySumsThePlanesOfOneDimension)
{
    // 2 x 2 x 3 bytes, planes of 1, 2 and 3.
    ImageSpace is{};
    const int dims[8] = {2, 2, 3};
    ASSERT_EQ(SetupNewMdData(VAL_UNSIGNED_CHAR, 3, dims, &is.data), 0);
    // 1 + i / 4 fills the three 4-element planes with 1, 2 and 3, so every pixel sums to 6.
    Fill<uint8_t>(is.data, [](int i) { return uint8_t(1 + i / 4); });
    is.intensityDim = 2;
    int idx[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    float *sum = GetIntensityImageDataFromDaa(&is, idx);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(std::vector<float>(sum, sum + 4), std::vector<float>(4, 6.0f));
    // After summing, the summed dimension's index is left at its last value, size - 1.
    EXPECT_EQ(idx[2], 2);
    std::free(sum);
    std::free(is.data.data);
}

TEST_F(DataSets, IntensitySumOverAHigherDimensionKeepsTheOtherIndexes)
{
    // 3 x 2 x 2 x 4 x 2 unsigned ints, summed over dimension 4 at dimension
    // 3 = 1 and dimension 5 = 1. Values near 2^32 show the float arithmetic.
    ImageSpace is{};
    const int dims[8] = {3, 2, 2, 4, 2};
    ASSERT_EQ(SetupNewMdData(VAL_UNSIGNED_INTEGER, 5, dims, &is.data), 0);
    auto value = [](int i) { return uint32_t(4294967295u - 977u * unsigned(i)); };
    Fill<uint32_t>(is.data, value);
    is.intensityDim = 3;
    int idx[8] = {0, 0, 1, 0, 1, 0, 0, 0};
    float *sum = GetIntensityImageDataFromDaa(&is, idx);
    ASSERT_NE(sum, nullptr);
    for (int p = 0; p < 6; ++p) {
        float expected = 0.0f;
        for (int k = 0; k < 4; ++k) {
            // Each plane holds 6 elements. For k = 0, the element is ((4 + 0) * 2 + 1) * 6 + p =
            // 54 + p.
            const int i = ((1 * 4 + k) * 2 + 1) * 6 + p;   // ((i4 * d3 + i3) * d2 + i2) * 6 + p
            // Each value is rounded to float before it is added, and the sum is kept in float, in
            // order k = 0 to 3. The test expects an exact match.
            expected += float(double(value(i)));
        }
        EXPECT_EQ(sum[p], expected) << p;
    }
    // Only the summed index moves, to 3; idx[2] and idx[4] keep their values.
    EXPECT_EQ(idx[3], 3);
    EXPECT_EQ(idx[2], 1);
    EXPECT_EQ(idx[4], 1);
    std::free(sum);
    std::free(is.data.data);
}

TEST_F(DataSets, IntensitySumOfEachType)
{
    // 2 x 1 x 3 planes: element i holds i - 2 (wrapped for the unsigned
    // types), so the sums of pixel 0 and 1 are (-2 + 0 + 2) and (-1 + 1 + 3).
    for (const TypeInfo &t : kTypes) {
        SCOPED_TRACE(t.type);
        ImageSpace is{};
        const int dims[8] = {2, 1, 3};
        ASSERT_EQ(SetupNewMdData(t.type, 3, dims, &is.data), 0);
        std::vector<float> expected = {0.0f, 3.0f};
        switch (t.type) {
        case VAL_CHAR: Fill<int8_t>(is.data, [](int i) { return int8_t(i - 2); }); break;
        case VAL_SHORT_INTEGER: Fill<int16_t>(is.data, [](int i) { return int16_t(i - 2); }); break;
        case VAL_INTEGER: Fill<int32_t>(is.data, [](int i) { return i - 2; }); break;
        case VAL_FLOAT: Fill<float>(is.data, [](int i) { return float(i - 2); }); break;
        case VAL_DOUBLE: Fill<double>(is.data, [](int i) { return double(i - 2); }); break;
        case VAL_UNSIGNED_CHAR:
            Fill<uint8_t>(is.data, [](int i) { return uint8_t(i - 2); });
            // Here i - 2 wraps, so elements 0 and 1 hold 254 and 255, and the later elements hold
            // 0 to 3.
            expected = {254.0f + 0 + 2, 255.0f + 1 + 3};
            break;
        case VAL_UNSIGNED_SHORT_INTEGER:
            Fill<uint16_t>(is.data, [](int i) { return uint16_t(i - 2); });
            expected = {65534.0f + 0 + 2, 65535.0f + 1 + 3};
            break;
        case VAL_UNSIGNED_INTEGER:
            Fill<uint32_t>(is.data, [](int i) { return uint32_t(i - 2); });
            // In float, 4294967294 already rounds to 2^32, so adding 2, or adding 1 and then 3,
            // leaves 2^32 unchanged.
            expected = {4294967296.0f, 4294967296.0f};   // 2^32 - 2 + 2, rounded
            break;
        }
        is.intensityDim = 2;
        int idx[8] = {};
        float *sum = GetIntensityImageDataFromDaa(&is, idx);
        ASSERT_NE(sum, nullptr);
        EXPECT_EQ(std::vector<float>(sum, sum + 2), expected);
        std::free(sum);
        std::free(is.data.data);
    }
}

TEST_F(DataSets, IntensitySumRefusesADimensionOutsideTheData)
{
    ImageSpace is{};
    const int dims[8] = {2, 2, 3, 2};
    ASSERT_EQ(SetupNewMdData(VAL_UNSIGNED_SHORT_INTEGER, 4, dims, &is.data), 0);
    // Dimensions 0 and 1 are the plane itself, and 4 and 7 lie past nDims = 4. Every one of them
    // is refused, and the indexes are left alone.
    for (int summed : {-1, 0, 1, 4, 7}) {
        is.intensityDim = summed;
        int idx[8] = {0, 0, 1, 1, 0, 0, 0, 0};
        EXPECT_EQ(GetIntensityImageDataFromDaa(&is, idx), nullptr) << summed;
        EXPECT_EQ(idx[2], 1);
        EXPECT_EQ(idx[3], 1);
    }
    int idx[8] = {};
    EXPECT_EQ(GetIntensityImageDataFromDaa(nullptr, idx), nullptr);
    std::free(is.data.data);
}

TEST_F(DataSets, ColourPlanesInterleave)
{
    const unsigned char a[] = {1, 10, 100}, b[] = {2, 20, 200}, c[] = {3, 30, 255};
    struct Case {
        int fourBytes;
        std::vector<unsigned char> expected;
    };
    // A fourBytes value of 1 adds a zero fourth byte to each pixel. Values 0 and 2 pack three
    // bytes per pixel.
    const Case cases[] = {
        {0, {1, 2, 3, 10, 20, 30, 100, 200, 255}},
        {1, {1, 2, 3, 0, 10, 20, 30, 0, 100, 200, 255, 0}},
        {2, {1, 2, 3, 10, 20, 30, 100, 200, 255}},
    };
    for (const Case &k : cases) {
        std::vector<unsigned char> dst(12, 0xee);
        EXPECT_EQ(Copy3UCharImagesToRGB(a, b, c, 3, dst.data(), k.fourBytes), 0);
        // Only the expected length is compared. Bytes past it, still 0xee, are not checked.
        dst.resize(k.expected.size());
        EXPECT_EQ(dst, k.expected) << k.fourBytes;
    }
    unsigned char dst[4] = {9, 9, 9, 9};
    // Even a single pixel gets its zero fourth byte when fourBytes is 1.
    EXPECT_EQ(Copy3UCharImagesToRGB(a, b, c, 1, dst, 1), 0);
    EXPECT_EQ(std::vector<unsigned char>(dst, dst + 4), (std::vector<unsigned char>{1, 2, 3, 0}));
    // Each of the four pointers is nulled in turn. The call must return -1 and leave the output
    // untouched.
    for (int missing = 0; missing < 4; ++missing) {
        unsigned char out[3] = {9, 9, 9};
        EXPECT_EQ(Copy3UCharImagesToRGB(missing == 0 ? nullptr : a, missing == 1 ? nullptr : b,
                                        missing == 2 ? nullptr : c, 1,
                                        missing == 3 ? nullptr : out, 0),
                  -1);
        EXPECT_EQ(out[0], 9);
    }
}

}  // namespace
