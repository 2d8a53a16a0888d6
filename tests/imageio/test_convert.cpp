// Element conversion between array types, with progress.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "ImageIO.h"
#include "imageio_fixture.h"
#include "userint.h"

namespace {

using Convert = ImageIOTest;

// One element of a type, as bytes.
struct Value {
    // Element type code handed to the conversion as the source or destination type; it must name
    // the C type whose size the bytes have.
    int type;
    // Exactly one element as raw bytes, so cases compare byte for byte and a NaN can match itself,
    // which == on doubles never allows.
    std::vector<unsigned char> bytes;
};

template <typename T>
Value V(int type, T v)
{
    Value out{type, std::vector<unsigned char>(sizeof(T))};
    std::memcpy(out.bytes.data(), &v, sizeof(T));
    return out;
}

// Prints the type code and each byte in decimal, so a failing case names both ends of the
// conversion.
std::ostream &operator<<(std::ostream &os, const Value &v)
{
    os << "type " << v.type << " bytes";
    for (unsigned char b : v.bytes) os << ' ' << int(b);
    return os;
}

// Each case converts one element and compares every destination byte. For example, 300 to unsigned
// char keeps 300 mod 256 = 44, and 200 as unsigned char read back as signed is 200 - 256 = -56.
// The value -16777217 has no exact float, so it becomes -16777216.
TEST_F(Convert, ConversionTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Value from;
        Value to;
    };
    // Floating cases traced: 70000.9f truncates to 70000, and its low 16 bits are 70000 - 65536 =
    // 4464. 3000000001.7 truncates to 3000000001, and 3000000001 - 45776 * 65536 = 24065 as an
    // unsigned short. 2147483648.0f becomes 0x80000000, whose low 16 bits are 0.
    const Case cases[] = {
        // integers wrap around, never clamp
        {V<int8_t>(VAL_CHAR, -1), V<uint16_t>(VAL_UNSIGNED_SHORT_INTEGER, 65535)},
        {V<int32_t>(VAL_INTEGER, 300), V<uint8_t>(VAL_UNSIGNED_CHAR, 44)},
        {V<int32_t>(VAL_INTEGER, -1), V<uint32_t>(VAL_UNSIGNED_INTEGER, 4294967295u)},
        {V<uint32_t>(VAL_UNSIGNED_INTEGER, 4294967295u), V<int16_t>(VAL_SHORT_INTEGER, -1)},
        {V<uint16_t>(VAL_UNSIGNED_SHORT_INTEGER, 40000), V<int32_t>(VAL_INTEGER, 40000)},
        {V<int16_t>(VAL_SHORT_INTEGER, -2), V<int8_t>(VAL_CHAR, -2)},
        {V<uint8_t>(VAL_UNSIGNED_CHAR, 200), V<int8_t>(VAL_CHAR, -56)},
        // integers to floating values: the nearest value
        {V<uint32_t>(VAL_UNSIGNED_INTEGER, 4294967295u), V<float>(VAL_FLOAT, 4294967296.0f)},
        {V<int32_t>(VAL_INTEGER, -16777217), V<float>(VAL_FLOAT, -16777216.0f)},
        {V<int8_t>(VAL_CHAR, -5), V<double>(VAL_DOUBLE, -5.0)},
        {V<float>(VAL_FLOAT, 0.1f), V<double>(VAL_DOUBLE, double(0.1f))},
        {V<double>(VAL_DOUBLE, 0.1), V<float>(VAL_FLOAT, 0.1f)},
        {V<double>(VAL_DOUBLE, 1e300), V<float>(VAL_FLOAT, std::numeric_limits<float>::infinity())},
        {V<double>(VAL_DOUBLE, -1e300), V<float>(VAL_FLOAT, -std::numeric_limits<float>::infinity())},
        // floating values to signed: truncated to 32 bits, low bits kept
        {V<double>(VAL_DOUBLE, -2.7), V<int16_t>(VAL_SHORT_INTEGER, -2)},
        {V<float>(VAL_FLOAT, 70000.9f), V<int16_t>(VAL_SHORT_INTEGER, 4464)},
        {V<double>(VAL_DOUBLE, 2147483647.9), V<int32_t>(VAL_INTEGER, 2147483647)},
        // floating values to unsigned: from 2^31 on, through 2^31 + (v - 2^31)
        {V<float>(VAL_FLOAT, -1.5f), V<uint8_t>(VAL_UNSIGNED_CHAR, 255)},
        {V<float>(VAL_FLOAT, 300.7f), V<uint8_t>(VAL_UNSIGNED_CHAR, 44)},
        {V<double>(VAL_DOUBLE, 3e9), V<uint32_t>(VAL_UNSIGNED_INTEGER, 3000000000u)},
        {V<double>(VAL_DOUBLE, 4294967295.5), V<uint32_t>(VAL_UNSIGNED_INTEGER, 4294967295u)},
        {V<float>(VAL_FLOAT, 3e9f), V<uint32_t>(VAL_UNSIGNED_INTEGER, 3000000000u)},
        {V<double>(VAL_DOUBLE, 3000000001.7), V<uint16_t>(VAL_UNSIGNED_SHORT_INTEGER, 24065)},
        {V<double>(VAL_DOUBLE, 4294967295.0), V<uint8_t>(VAL_UNSIGNED_CHAR, 255)},
        {V<float>(VAL_FLOAT, 2147483648.0f), V<uint16_t>(VAL_UNSIGNED_SHORT_INTEGER, 0)},
        // NaN and values out of the 32-bit range: 0x80000000 before the low bits
        {V<double>(VAL_DOUBLE, nan), V<int32_t>(VAL_INTEGER, INT32_MIN)},
        {V<double>(VAL_DOUBLE, nan), V<int8_t>(VAL_CHAR, 0)},
        {V<float>(VAL_FLOAT, float(nan)), V<uint32_t>(VAL_UNSIGNED_INTEGER, 0)},
        {V<double>(VAL_DOUBLE, 1e10), V<int32_t>(VAL_INTEGER, INT32_MIN)},
        {V<double>(VAL_DOUBLE, -1e10), V<uint32_t>(VAL_UNSIGNED_INTEGER, 0x80000000u)},
        {V<double>(VAL_DOUBLE, 5e9), V<uint32_t>(VAL_UNSIGNED_INTEGER, 0)},
        {V<double>(VAL_DOUBLE, -std::numeric_limits<double>::infinity()),
         V<int16_t>(VAL_SHORT_INTEGER, 0)},
        // same type: the bytes
        {V<double>(VAL_DOUBLE, nan), V<double>(VAL_DOUBLE, nan)},
    };
    TWN_UseImageIOProgressBar(0);
    for (const Case &c : cases) {
        // The destination starts as 0xEE bytes, so an element that the call skips or writes only
        // in part shows up as a mismatch.
        std::vector<unsigned char> out(c.to.bytes.size(), 0xEE);
        // The arguments run destination, source, element count, destination type, source type; 0
        // is the result of a finished conversion.
        EXPECT_EQ(CopyAndConvertIcsDataToDaa(out.data(), c.from.bytes.data(), 1, c.to.type,
                                             c.from.type), 0);
        // Comparing bytes is what lets the final NaN-to-NaN case pass; the same-type path must
        // reproduce the bytes exactly.
        EXPECT_EQ(out, c.to.bytes) << c.from << " -> " << c.to;
    }
}

// The C type behind an element type code.
template <typename F>
void WithType(int type, F f)
{
    // Calls f with a value-initialised object of the matching C type, so a generic lambda can
    // recover the type through decltype. A code outside these eight calls nothing, so no checks
    // run for it.
    switch (type) {
    case VAL_CHAR: f(int8_t()); break;
    case VAL_INTEGER: f(int32_t()); break;
    case VAL_SHORT_INTEGER: f(int16_t()); break;
    case VAL_FLOAT: f(float()); break;
    case VAL_DOUBLE: f(double()); break;
    case VAL_UNSIGNED_SHORT_INTEGER: f(uint16_t()); break;
    case VAL_UNSIGNED_INTEGER: f(uint32_t()); break;
    case VAL_UNSIGNED_CHAR: f(uint8_t()); break;
    }
}

// Every source type to every destination type. The expected element is
// worked out from the rules: an integer value (or a floating one truncated
// toward zero) keeps its low bytes in an integer type, and becomes the
// nearest value in a floating type.
TEST_F(Convert, EveryTypeToEveryType)
{
    const int types[] = {VAL_CHAR,   VAL_INTEGER,       VAL_SHORT_INTEGER,
                         VAL_FLOAT,  VAL_DOUBLE,        VAL_UNSIGNED_SHORT_INTEGER,
                         VAL_UNSIGNED_INTEGER, VAL_UNSIGNED_CHAR};
    TWN_UseImageIOProgressBar(0);
    for (int from : types) {
        WithType(from, [&](auto s) {
            using S = decltype(s);
            // Integer sources try zero, one, 100 (which fits even int8_t) and the maximum. Signed
            // types add -1 and the lowest value, so wraparound into narrower and unsigned types is
            // exercised.
            std::vector<S> values = {S(0), S(1), S(100), std::numeric_limits<S>::max()};
            if constexpr (std::is_signed_v<S>) {
                values.push_back(S(-1));
                values.push_back(std::numeric_limits<S>::lowest());
            }
            // Floating sources replace the list, since their largest values would not fit a long
            // long. Every replacement truncates into the 32-bit range, and -2147483648.0 is the
            // lowest value of that range.
            if constexpr (std::is_floating_point_v<S>) {
                values = {S(0), S(1), S(100), S(-1), S(2.75), S(-2.75), S(300.7), S(70000.5),
                          S(-2147483648.0)};
            }
            for (int to : types) {
                WithType(to, [&](auto d) {
                    using D = decltype(d);
                    for (S v : values) {
                        SCOPED_TRACE(::testing::Message() << "type " << from << " value "
                                                          << double(v) << " to type " << to);
                        D expected;
                        if constexpr (std::is_floating_point_v<D>) {
                            expected = D(v);  // nearest; every value here is in range
                        } else {
                            // The cast truncates toward zero, so -2.75 gives -2 and 300.7 gives
                            // 300. Copying the first sizeof(D) bytes takes the low-order bytes on
                            // a little-endian host, so 300 to unsigned char expects 44 and
                            // 4294967295u to int32_t expects -1.
                            const long long whole = static_cast<long long>(v);  // truncated
                            std::memcpy(&expected, &whole, sizeof(D));        // low bytes
                        }
                        D out;
                        std::memset(&out, 0xEE, sizeof out);
                        // A failing ASSERT here returns only from the inner lambda, so the
                        // remaining values of this pair are skipped while later pairs still run.
                        ASSERT_EQ(CopyAndConvertIcsDataToDaa(&out, &v, 1, to, from), 0);
                        EXPECT_EQ(std::memcmp(&out, &expected, sizeof(D)), 0)
                            << double(out) << " instead of " << double(expected);
                    }
                });
            }
        });
    }
}

// An unknown code on either side (VAL_STRING as destination, 9 or -1 as source) still returns 0
// and leaves the destination as it was. Progress still runs over all three elements: with step 1,
// 100*i/3 gives 0, 33 and 66, then the final 100.
TEST_F(Convert, UnknownTypesWriteNothing)
{
    const int32_t src[3] = {1, 2, 3};
    const std::pair<int, int> cases[] = {{VAL_STRING, VAL_INTEGER}, {VAL_INTEGER, 9},
                                         {-1, VAL_INTEGER}};
    for (const auto &[dst, from] : cases) {
        int32_t out[3] = {7, 7, 7};
        // Resets the recorded progress, so each case sees only its own updates.
        enginetest::ClearPopupLog();
        EXPECT_EQ(CopyAndConvertIcsDataToDaa(out, src, 3, dst, from), 0);
        EXPECT_EQ(out[0], 7);
        EXPECT_EQ(out[2], 7);
        EXPECT_EQ(enginetest::ProgressUpdates(), (std::vector<int>{0, 33, 66, 100}));
    }
}

// The step is count / 40, but at least 1, and each update reports int(100.0 * i / count), followed
// by 100 at the end. For 1000 elements the step is 25, giving updates at 0, 2 (2.5 cut down), 5, 7
// and so on: 40 updates plus the final one. For 30 elements the step is 1, giving 31 updates.
TEST_F(Convert, ProgressAbout40TimesThenComplete)
{
    for (int count : {30, 100, 1000}) {
        SCOPED_TRACE(count);
        enginetest::ClearPopupLog();
        std::vector<uint8_t> src(size_t(count), 3);
        std::vector<float> out(size_t(count), 0);
        EXPECT_EQ(CopyAndConvertIcsDataToDaa(out.data(), src.data(), count, VAL_FLOAT,
                                             VAL_UNSIGNED_CHAR), 0);
        std::vector<int> expected;
        const int step = count / 40 > 0 ? count / 40 : 1;
        for (int i = 0; i < count; i += step) expected.push_back(int(100.0 * i / count));
        expected.push_back(100);
        EXPECT_EQ(enginetest::ProgressUpdates(), expected);
        EXPECT_EQ(ProgressTitles(), std::vector<std::string>{"Loading data"});
        // The last element, 3 converted to 3.0f, shows the loop reached the end.
        EXPECT_EQ(out[size_t(count - 1)], 3.0f);
        EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
    }
}

// Cancelling on the third update stops the loop. With 1000 elements and step 25, the updates fall
// at elements 0, 25 and 50, reported as 0, 2 and 5. After that the call returns -17 instead of 0
// and sends no final 100.
TEST_F(Convert, CancelStopsTheConversion)
{
    std::vector<uint16_t> src(1000, 9);
    std::vector<uint16_t> out(1000, 0);
    enginetest::CancelProgressAtUpdate(3);
    // The wait cursor is on before the call; the last check shows the cancelled call leaves it
    // off.
    SetWaitCursor(1);
    EXPECT_EQ(CopyAndConvertIcsDataToDaa(out.data(), src.data(), 1000, VAL_SHORT_INTEGER,
                                         VAL_UNSIGNED_SHORT_INTEGER), -17);
    EXPECT_EQ(enginetest::ProgressUpdates(), (std::vector<int>{0, 2, 5}));
    EXPECT_EQ(out[999], 0);  // stopped before the end
    EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
    EXPECT_EQ(GetWaitCursorState(), 0);
}

}  // namespace
