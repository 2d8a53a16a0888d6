// Counting elements of every element type into histogram bins: bin edges,
// the tolerance at the top, values dropped, refused arguments, and each
// type's values taken as that type holds them.
#include "MultiDimData.h"
#include "MultiDimData_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The counts are prefilled with this value so that any bin the function does not write shows up in
// the comparison.
constexpr int kSentinel = 0x5A5A5A5A;

std::vector<int> Histogram(const std::vector<float> &values, int nBins, float min, float max)
{
    std::vector<int> counts(static_cast<size_t>(nBins), kSentinel);
    EXPECT_EQ(genericMakeHistogram(values.data(), VAL_FLOAT, static_cast<int>(values.size()),
                                   counts.data(), nBins, min, max),
              0);
    return counts;
}

// Passing -1 gives all zeros, which is the expected result for a value that is dropped.
std::vector<int> Only(int bin, int nBins)
{
    std::vector<int> counts(static_cast<size_t>(nBins), 0);
    if (bin >= 0) counts[static_cast<size_t>(bin)] = 1;
    return counts;
}

// One value at a time over [0, 10] with 10 bins.
TEST(HistogramBinning, EdgesOfTheRange)
{
    // With the range 0 to 10 and 10 bins, each bin is 1 wide. 10.0 and 10.0005 (ratio 1.00005)
    // land in the last bin, while 10.002 (ratio 1.0002) is dropped. -0.5 (ratio -0.05) goes to bin
    // 0, but -1.5 (ratio -0.15, at or below -1/10) is dropped.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        int bin;   // -1: dropped
    } cases[] = {
        {0.0f, 0},      {5.0f, 5},       {9.99f, 9},  {10.0f, 9},   {10.0005f, 9},
        {10.002f, -1},  {-0.5f, 0},      {-1.5f, -1}, {11.0f, -1},  {nan, -1},
        {inf, -1},      {-inf, -1},      {3e38f, -1}, {-3e38f, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Histogram({c.value}, 10, 0.0f, 10.0f), Only(c.bin, 10));
    }
    EXPECT_EQ(Histogram({0.0f, 5.0f, 10.0f}, 10, 0.0f, 10.0f),
              (std::vector<int>{1, 0, 0, 0, 0, 1, 0, 0, 0, 1}));
    // A reversed range counts from its min end.
    EXPECT_EQ(Histogram({10.0f, 2.5f, 0.0f}, 4, 10.0f, 0.0f), (std::vector<int>{1, 0, 0, 2}));
}

TEST(HistogramBinning, RefusedArgumentsLeaveTheCountsAlone)
{
    const float values[] = {1.0f, 2.0f};
    const struct {
        int count, nBins;
        float min, max;
        int result;
    } cases[] = {
        {-1, 4, 0, 10, -1}, {-1, 0, 0, 0, -1}, {2, 0, 0, 10, -2},
        {2, -3, 0, 10, -2}, {2, 4, 5, 5, -3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        std::vector<int> counts(4, kSentinel);
        EXPECT_EQ(genericMakeHistogram(values, VAL_FLOAT, c.count, counts.data(), c.nBins, c.min,
                                       c.max),
                  c.result);
        EXPECT_EQ(counts, std::vector<int>(4, kSentinel));
    }
    std::vector<int> counts(4, kSentinel);
    // A zero count is accepted, and all bins are cleared to 0.
    EXPECT_EQ(genericMakeHistogram(values, VAL_FLOAT, 0, counts.data(), 4, 0, 10), 0);
    EXPECT_EQ(counts, std::vector<int>(4, 0));
}

// Expected counts of a typed array, worked out here in long double from
// each value as the type holds it.
template <typename T>
std::vector<int> Expected(const std::vector<T> &values, int nBins, float min, float max)
{
    std::vector<int> counts(static_cast<size_t>(nBins), 0);
    for (T v : values) {
        // Each value is narrowed to float first and then widened, so the expectation uses the same
        // precision the function is given.
        const long double f = static_cast<float>(v);
        const long double ratio = (f - min) / (static_cast<long double>(max) - min);
        // The same limits as the range test: a NaN ratio, a ratio at or below minus one bin width,
        // or one at or above 1.0001 is dropped.
        if (std::isnan(ratio) || ratio <= -1.0L / nBins || ratio >= 1.0001L) continue;
        const long double position = ratio * nBins;
        // Positions between minus one bin and 0 go to bin 0. A position equal to nBins is clamped
        // into the last bin.
        const long long bin = position < 0 ? 0 : static_cast<long long>(position);
        if (bin < nBins) {
            ++counts[static_cast<size_t>(bin)];
        } else if (bin == nBins) {
            ++counts[static_cast<size_t>(nBins - 1)];
        }
    }
    return counts;
}

template <typename T>
void ExpectTypeCounted(int type, std::vector<T> values, int nBins, float min, float max)
{
    SCOPED_TRACE(type);
    std::vector<int> counts(static_cast<size_t>(nBins), kSentinel);
    ASSERT_EQ(genericMakeHistogram(values.data(), type, static_cast<int>(values.size()),
                                   counts.data(), nBins, min, max),
              0);
    EXPECT_EQ(counts, Expected(values, nBins, min, max));
}

TEST(HistogramBinning, EveryElementTypeAsItsValues)
{
    // A ramp over each type's range, its ends included.
    auto ramp = [](auto lo, auto hi, int n) {
        using T = decltype(lo);
        std::vector<T> v;
        for (int i = 0; i <= n; ++i) {
            // The ramp has n + 1 values, computed in long double and then cast back. For int8_t
            // with n = 60, the step is 255 / 60 = 4.25.
            v.push_back(static_cast<T>(lo + (static_cast<long double>(hi) - lo) * i / n));
        }
        return v;
    };
    ExpectTypeCounted<int8_t>(VAL_CHAR, ramp(int8_t(-128), int8_t(127), 60), 7, -128, 127);
    ExpectTypeCounted<uint8_t>(VAL_UNSIGNED_CHAR, ramp(uint8_t(0), uint8_t(255), 60), 7, 0, 255);
    ExpectTypeCounted<int16_t>(VAL_SHORT_INTEGER, ramp(int16_t(-32768), int16_t(32767), 90), 9,
                               -30000, 30000);
    ExpectTypeCounted<uint16_t>(VAL_UNSIGNED_SHORT_INTEGER, ramp(uint16_t(0), uint16_t(65535), 90),
                                9, 100, 65535);
    // INT32_MIN has ratio of about -0.037, above -1/11, so it counts in bin 0. INT32_MAX has ratio
    // of about 1.037, so it is dropped.
    ExpectTypeCounted<int32_t>(VAL_INTEGER, ramp(INT32_MIN, INT32_MAX, 90), 11, -2e9f, 2e9f);
    ExpectTypeCounted<uint32_t>(VAL_UNSIGNED_INTEGER, ramp(0u, UINT32_MAX, 90), 11, 0, 4.3e9f);
    ExpectTypeCounted<float>(VAL_FLOAT, ramp(-1.0f, 1.0f, 90), 13, -0.9f, 0.9f);
    ExpectTypeCounted<double>(VAL_DOUBLE, ramp(-1.0, 1.0, 90), 13, -0.9f, 0.9f);
    // Beyond the float range, and not numbers: dropped.
    ExpectTypeCounted<double>(VAL_DOUBLE, {1e300, -1e300, std::nan(""), 0.5}, 2, 0, 1);
}

// Signed values stay negative and unsigned ones never become negative.
TEST(HistogramBinning, SignOfTheType)
{
    const int8_t minusOne = -1;
    const uint32_t top = 4294967295u;
    const uint16_t topShort = 65535;
    // counts is reused without clearing, so each check relies on the call zeroing every bin
    // itself.
    std::vector<int> counts(4);
    ASSERT_EQ(genericMakeHistogram(&minusOne, VAL_CHAR, 1, counts.data(), 4, -2, 2), 0);
    EXPECT_EQ(counts, Only(1, 4));
    // 4294967295 over 0 to 4.3e9 has ratio of about 0.9988, which is bin 3.
    ASSERT_EQ(genericMakeHistogram(&top, VAL_UNSIGNED_INTEGER, 1, counts.data(), 4, 0, 4.3e9f), 0);
    EXPECT_EQ(counts, Only(3, 4));
    // Read as unsigned, the value lies far beyond 2 and is dropped. Read as -1, it would fall in
    // bin 1.
    ASSERT_EQ(genericMakeHistogram(&top, VAL_UNSIGNED_INTEGER, 1, counts.data(), 4, -2, 2), 0);
    EXPECT_EQ(counts, Only(-1, 4)) << "not taken as -1";
    ASSERT_EQ(genericMakeHistogram(&topShort, VAL_UNSIGNED_SHORT_INTEGER, 1, counts.data(), 4, 0,
                                   65536),
              0);
    EXPECT_EQ(counts, Only(3, 4));
}

}  // namespace
