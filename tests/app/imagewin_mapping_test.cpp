// Display mapping of one plane to 8 bits: every element type and path
// against a plain copy of the 32-bit float formula.
#include "MultiDimData.h"
#include "MultiDimData_internal.h"
#include "userint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

using display_mapping::Kernel;

// Runs body once with each build of the mapping loops that this processor
// runs, and leaves the best one in use.
template <typename Body>
void ForEachKernel(Body &&body)
{
    const Kernel best = display_mapping::BestKernel();
    for (Kernel k : {Kernel::Portable, Kernel::Avx2, Kernel::Avx512}) {
        if (k > best) {
            break;
        }
        SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(k));
        display_mapping::UseKernel(k);
        body();
    }
    display_mapping::UseKernel(best);
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The element as the display reads it: unsigned int by way of a double with
// 2^32 added to negative bit patterns, double narrowed to float.
template <typename T>
float ReadAsFloat(T v)
{
    if constexpr (std::is_same_v<T, uint32_t>) {
        int32_t pattern;
        std::memcpy(&pattern, &v, sizeof v);
        double d = pattern;
        if (d < 0) {
            d += 4294967296.0;
        }
        return static_cast<float>(d);
    } else {
        return static_cast<float>(v);
    }
}

// The formula, written out plainly: scale = 255 / (max - min) held as a
// float (1 when max is 0), v' = scale * (v - min) held as a float; a range
// of zero width is a threshold at min.
uint8_t Formula(float v, float min, float max)
{
    if (max != 0.0f && max == min) {
        return v < min ? 0 : 255;
    }
    const float scale = max == 0.0f ? 1.0f : 255.0f / (max - min);
    const float p = scale * (v - min);
    if (p < 0.0f) {
        return 0;
    }
    if (p > 255.0f || std::isnan(p)) {
        return 255;
    }
    return static_cast<uint8_t>(p);
}

template <typename T>
std::vector<uint8_t> Map(const std::vector<T> &plane, int width, int height, float min, float max,
                         int type)
{
    std::vector<uint8_t> out(plane.size() + 8, 0xAA);
    EXPECT_EQ(GetUCharImage(plane.data(), type, width, height, out.data(),
                            MakeRect(0, 0, height, width), min, max),
              0);
    out.resize(plane.size());
    return out;
}

template <typename T>
constexpr int TypeCode()
{
    if constexpr (std::is_same_v<T, int8_t>) return VAL_CHAR;
    if constexpr (std::is_same_v<T, int32_t>) return VAL_INTEGER;
    if constexpr (std::is_same_v<T, int16_t>) return VAL_SHORT_INTEGER;
    if constexpr (std::is_same_v<T, float>) return VAL_FLOAT;
    if constexpr (std::is_same_v<T, double>) return VAL_DOUBLE;
    if constexpr (std::is_same_v<T, uint16_t>) return VAL_UNSIGNED_SHORT_INTEGER;
    if constexpr (std::is_same_v<T, uint32_t>) return VAL_UNSIGNED_INTEGER;
    if constexpr (std::is_same_v<T, uint8_t>) return VAL_UNSIGNED_CHAR;
}

struct Range {
    float min, max;
};

// Ranges that reach every branch: ordinary, ones whose top maps to 254,
// zero width at 0 and elsewhere, max 0 (shift only), inverted, negative,
// infinite, not a number.
const Range kRanges[] = {
    {0, 255},      {0, 7},        {0, 25},       {100, 200},   {0, 0},
    {5, 5},        {-100, 0},     {1000, 1000},  {0, 65535},   {30000, 70000},
    {200, 100},    {-40000, -3},  {-1.5f, 2.25f}, {0, 1},      {-kInf, 10},
    {0, kInf},     {kNaN, 10},    {3, kNaN},     {1e-30f, 2e-30f}, {-3e38f, 3e38f},
};

}  // namespace

// The examples the display is known by, as literal bytes, and the formula
// agreeing with each (so a faulty reference cannot pass unnoticed).
TEST(ImagewinMapping, KnownValues)
{
    struct Case {
        int type;
        float min, max;
        double value;
        int expected;
    };
    const Case cases[] = {
        {VAL_UNSIGNED_CHAR, 0, 255, 0, 0},
        {VAL_UNSIGNED_CHAR, 0, 255, 200, 200},
        {VAL_UNSIGNED_CHAR, 0, 255, 255, 255},
        {VAL_UNSIGNED_SHORT_INTEGER, 100, 200, 50, 0},
        {VAL_UNSIGNED_SHORT_INTEGER, 100, 200, 100, 0},
        {VAL_UNSIGNED_SHORT_INTEGER, 100, 200, 150, 127},
        {VAL_UNSIGNED_SHORT_INTEGER, 100, 200, 199, 252},
        {VAL_UNSIGNED_SHORT_INTEGER, 100, 200, 200, 255},
        {VAL_UNSIGNED_SHORT_INTEGER, 100, 200, 300, 255},
        {VAL_UNSIGNED_SHORT_INTEGER, 0, 0, 0, 0},
        {VAL_UNSIGNED_SHORT_INTEGER, 5, 5, 4, 0},
        {VAL_UNSIGNED_SHORT_INTEGER, 5, 5, 5, 255},
        {VAL_UNSIGNED_SHORT_INTEGER, 5, 5, 6, 255},
        {VAL_SHORT_INTEGER, -100, 0, -100, 0},
        {VAL_SHORT_INTEGER, -100, 0, -40, 60},
        {VAL_SHORT_INTEGER, -100, 0, 0, 100},
        {VAL_UNSIGNED_CHAR, 0, 7, 7, 254},   // the top of this range truncates to 254
        {VAL_SHORT_INTEGER, 0, 7, 7, 254},
        {VAL_UNSIGNED_CHAR, 0, 25, 25, 255},
        {VAL_FLOAT, 100, 200, 199.99, 254},
        {VAL_FLOAT, 100, 200, kNaN, 255},
        {VAL_FLOAT, 100, 200, kInf, 255},
        {VAL_FLOAT, 100, 200, -kInf, 0},
        {VAL_UNSIGNED_INTEGER, 0, 4294967296.0f, 4294967295.0, 255},
        {VAL_DOUBLE, 0, 1000, 1e300, 255},
        {VAL_DOUBLE, 0, 1000, -1e300, 0},
        {VAL_CHAR, -128, 127, -128, 0},
        {VAL_INTEGER, -1000, 1000, 0, 127},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " range " << c.min << ".."
                                        << c.max << " value " << c.value);
        uint8_t out = 0xAA;
        float read = 0;
        auto run = [&](auto v) {
            read = ReadAsFloat(v);
            EXPECT_EQ(GetUCharImage(&v, c.type, 1, 1, &out, MakeRect(0, 0, 1, 1), c.min, c.max),
                      0);
        };
        switch (c.type) {
        case VAL_CHAR: run(static_cast<int8_t>(c.value)); break;
        case VAL_INTEGER: run(static_cast<int32_t>(c.value)); break;
        case VAL_SHORT_INTEGER: run(static_cast<int16_t>(c.value)); break;
        case VAL_FLOAT: run(static_cast<float>(c.value)); break;
        case VAL_DOUBLE: run(c.value); break;
        case VAL_UNSIGNED_SHORT_INTEGER: run(static_cast<uint16_t>(c.value)); break;
        case VAL_UNSIGNED_INTEGER: run(static_cast<uint32_t>(c.value)); break;
        case VAL_UNSIGNED_CHAR: run(static_cast<uint8_t>(c.value)); break;
        }
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(Formula(read, c.min, c.max), c.expected);
    }
}

// 1- and 2-byte types: every value of the type in one plane (the table
// path) equals the formula, for every range. The plane holds a few values
// more than the type has, so that wide loops meet a remainder.
template <typename T>
void CheckEveryValue()
{
    using Bits = std::make_unsigned_t<T>;
    const size_t count = (size_t{1} << (8 * sizeof(T))) + 5;
    std::vector<T> plane(count);
    for (size_t i = 0; i < count; ++i) {
        const Bits bits = static_cast<Bits>(i);
        std::memcpy(&plane[i], &bits, sizeof bits);
    }
    for (const Range &r : kRanges) {
        SCOPED_TRACE(testing::Message() << "range " << r.min << ".." << r.max);
        const std::vector<uint8_t> out =
            Map(plane, static_cast<int>(count), 1, r.min, r.max, TypeCode<T>());
        int wrong = 0;
        for (size_t i = 0; i < count && wrong < 5; ++i) {
            const uint8_t expected = Formula(ReadAsFloat(plane[i]), r.min, r.max);
            if (out[i] != expected) {
                ADD_FAILURE() << "value " << +plane[i] << ": " << +out[i] << ", formula "
                              << +expected;
                ++wrong;
            }
        }
    }
}

TEST(ImagewinMapping, EveryValueOfSmallTypes)
{
    ForEachKernel([] {
        CheckEveryValue<uint8_t>();
        CheckEveryValue<int8_t>();
        CheckEveryValue<uint16_t>();
        CheckEveryValue<int16_t>();
    });
}

// Values chosen to sit on and around the edges of the ranges, plus the
// special floating values, in runs of every length up to 40 (so that
// vectorised loops meet their remainders), for every type and range.
template <typename T>
std::vector<T> EdgeValues()
{
    std::vector<double> v = {0, 1, -1, 2, 3, 4, 5, 6, 7, 24, 25, 26, 99, 100, 101, 127, 128,
                             150, 199, 200, 201, 254, 255, 256, 300, 1000, 32767, 32768,
                             65535, 65536, 69999, 70000, -3, -4, -100, -40, -39999, -40000,
                             16777216, 16777217, 2147483647.0, -2147483648.0, 4294967295.0};
    if constexpr (std::is_floating_point_v<T>) {
        for (double x : {0.5, -0.5, 1.5, 2.25, -1.5, 199.99, 1e-30, 1.5e-30, 2e-30, 3e38, -3e38,
                         1e300, -1e300, 1e-45, -0.0}) {
            v.push_back(x);
        }
        v.push_back(std::numeric_limits<double>::infinity());
        v.push_back(-std::numeric_limits<double>::infinity());
        v.push_back(std::numeric_limits<double>::quiet_NaN());
    }
    std::vector<T> out;
    for (double x : v) {
        if constexpr (std::is_integral_v<T>) {
            if (x < static_cast<double>(std::numeric_limits<T>::min()) ||
                x > static_cast<double>(std::numeric_limits<T>::max()) || x != std::floor(x)) {
                continue;
            }
        } else if constexpr (std::is_same_v<T, float>) {
            if (std::isfinite(x) && std::fabs(x) > 3.4e38) {
                continue;
            }
        }
        out.push_back(static_cast<T>(x));
    }
    return out;
}

template <typename T>
void CheckEdgeValues()
{
    const std::vector<T> values = EdgeValues<T>();
    for (const Range &r : kRanges) {
        SCOPED_TRACE(testing::Message() << "range " << r.min << ".." << r.max);
        for (size_t length = 1; length <= 40; ++length) {
            std::vector<T> plane(length);
            for (size_t i = 0; i < length; ++i) {
                plane[i] = values[(i * 7 + length) % values.size()];
            }
            const std::vector<uint8_t> out =
                Map(plane, static_cast<int>(length), 1, r.min, r.max, TypeCode<T>());
            for (size_t i = 0; i < length; ++i) {
                ASSERT_EQ(+out[i], +Formula(ReadAsFloat(plane[i]), r.min, r.max))
                    << "value " << +plane[i] << " in a run of " << length;
            }
        }
    }
}

TEST(ImagewinMapping, EdgeValuesOfEveryType)
{
    ForEachKernel([] {
        CheckEdgeValues<int32_t>();
        CheckEdgeValues<uint32_t>();
        CheckEdgeValues<float>();
        CheckEdgeValues<double>();
        // Small planes of 2-byte types take the direct path, not the table.
        CheckEdgeValues<uint16_t>();
        CheckEdgeValues<int16_t>();
        CheckEdgeValues<uint8_t>();
        CheckEdgeValues<int8_t>();
    });
}

// A rectangle smaller than the plane gives its rows packed; one as large as
// the plane gives the whole plane whatever its top and left; a rectangle
// reaching outside, a null plane or an unknown type is refused untouched.
TEST(ImagewinMapping, RectanglesAndRefusals)
{
    const int w = 5, h = 4;
    std::vector<uint16_t> plane(w * h);
    for (int i = 0; i < w * h; ++i) {
        plane[i] = static_cast<uint16_t>(10 * i);
    }
    std::vector<uint8_t> out(w * h, 0xAA);
    ASSERT_EQ(GetUCharImage(plane.data(), VAL_UNSIGNED_SHORT_INTEGER, w, h, out.data(),
                            MakeRect(1, 2, 2, 3), 0, 255),
              0);
    const uint8_t part[] = {70, 80, 90, 120, 130, 140};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out[i], part[i]) << i;
    }
    EXPECT_EQ(out[6], 0xAA);

    ASSERT_EQ(GetUCharImage(plane.data(), VAL_UNSIGNED_SHORT_INTEGER, w, h, out.data(),
                            MakeRect(3, 3, h, w), 0, 255),
              0);
    for (int i = 0; i < w * h; ++i) {
        EXPECT_EQ(out[i], std::min(255, 10 * i)) << i;
    }

    std::fill(out.begin(), out.end(), 0xAA);
    const Rect refused[] = {MakeRect(3, 0, 2, 5), MakeRect(0, 3, 1, 3), MakeRect(-1, 0, 1, 1),
                            MakeRect(0, 0, 1, -1)};
    for (const Rect &r : refused) {
        EXPECT_EQ(GetUCharImage(plane.data(), VAL_UNSIGNED_SHORT_INTEGER, w, h, out.data(), r, 0,
                                255),
                  -1);
    }
    EXPECT_EQ(GetUCharImage(nullptr, VAL_UNSIGNED_SHORT_INTEGER, w, h, out.data(),
                            MakeRect(0, 0, h, w), 0, 255),
              -1);
    EXPECT_EQ(GetUCharImage(plane.data(), 5, w, h, out.data(), MakeRect(0, 0, h, w), 0, 255), -1);
    for (uint8_t b : out) {
        EXPECT_EQ(b, 0xAA);
    }
}
