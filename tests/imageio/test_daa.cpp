// One-block N-dimensional arrays: size, layout through the pointer tables,
// refusals.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "daa.h"
#include "imageio_fixture.h"

namespace {

// Pointer size: the width of each table entry and of the slack that das adds.
constexpr long long kW = sizeof(void *);

// Blocks come from malloc, so they are released with free.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
using Block = std::unique_ptr<unsigned char, FreeDeleter>;

// Takes the int size that das returns, so its result can be passed straight in.
Block Allocate(int bytes)
{
    return Block(static_cast<unsigned char *>(std::malloc(size_t(bytes))));
}

// Address of element (i0, ..., in-1) reached through the chained tables.
const unsigned char *Chase(void *top, const std::vector<int> &index, int e)
{
    // Follows one table per leading index, then scales the last index by the element size; this
    // assumes zero lower bounds. With dims {3, 4} and e 2, index (2, 1) reads row pointer 2 (the
    // block start plus 16) and adds 1 * 2.
    void *p = top;
    for (size_t k = 0; k + 1 < index.size(); ++k) {
        p = static_cast<void **>(p)[index[k]];
    }
    return static_cast<const unsigned char *>(p) + static_cast<long long>(index.back()) * e;
}

// Calls f(index, rowMajorNumber) for every index tuple.
template <typename F>
void ForEachTuple(const std::vector<int> &dims, F f)
{
    // Works like an odometer: the last index advances fastest, so number counts tuples in
    // row-major order. f runs before the first advance, so there is always at least one call.
    std::vector<int> index(dims.size(), 0);
    for (long long number = 0;; ++number) {
        f(index, number);
        int k = int(dims.size()) - 1;
        while (k >= 0 && ++index[size_t(k)] == dims[size_t(k)]) {
            index[size_t(k)] = 0;
            --k;
        }
        // Every position has carried past its dimension, so every tuple has been visited.
        if (k < 0) {
            return;
        }
    }
}

class DaaLayout : public ::testing::TestWithParam<ArrayShape> {};

// Every index tuple reaches its own element through the tables, the tables
// lie aligned inside the block after the elements, and the size is the
// formula's.
TEST_P(DaaLayout, EveryTupleReachesItsElementInsideTheBlock)
{
    const ArrayShape &s = GetParam();
    const int n = int(s.dims.size());
    // count is the product of the dims. tables adds the running product before each level except
    // the last, one pointer per sub-array. For {2, 3, 4}: count 24 and tables 2 + 6 = 8, so with e
    // 8 the size is 192 + 8 * kW + kW.
    long long count = 1, tables = 0;
    for (int k = 0; k < n; ++k) {
        count *= s.dims[size_t(k)];
        if (k < n - 1) {
            tables += count;
        }
    }
    // A sentinel that must survive both calls, showing that das and daa leave error alone on
    // success.
    int error = -5;
    const int size = das(s.e, n, s.dims.data(), &error);
    // The size covers the elements first, then the tables, plus one pointer's worth of slack for
    // aligning tables that follow elements whose total is not a multiple of kW.
    ASSERT_EQ(size, s.e * count + kW * tables + kW);
    EXPECT_EQ(error, -5);

    Block block = Allocate(size);
    const std::vector<int> zeros(size_t(n), 0);
    void *top = daa(s.e, n, s.dims.data(), zeros.data(), &error, block.get(), nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(error, -5);
    const auto begin = reinterpret_cast<std::uintptr_t>(block.get());
    // A single dimension needs no tables, so daa hands back the block itself.
    if (n == 1) {
        EXPECT_EQ(top, block.get());
    } else {
        const auto tableStart = reinterpret_cast<std::uintptr_t>(top);
        // The tables start on a kW boundary after the elements, with less than kW bytes of
        // padding, and end inside the block.
        EXPECT_EQ(tableStart % kW, 0u);
        EXPECT_GE(tableStart, begin + std::uintptr_t(s.e * count));
        EXPECT_LT(tableStart - (begin + std::uintptr_t(s.e * count)), std::uintptr_t(kW));
        EXPECT_LE(tableStart + std::uintptr_t(kW * tables), begin + std::uintptr_t(size));
    }
    ForEachTuple(s.dims, [&](const std::vector<int> &index, long long number) {
        // The element at row-major position number must sit number * e bytes from the block start.
        ASSERT_EQ(Chase(top, index, s.e), block.get() + number * s.e) << "element " << number;
    });
}

// The shapes run from 1 to 10 dimensions, the most daa accepts. Element sizes 1, 2 and 3 with odd
// counts, such as 7 * 5 * 3 = 105 bytes, force padding before the tables.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DaaLayout,
    ::testing::Values(ArrayShape{{5}, 4}, ArrayShape{{1}, 1}, ArrayShape{{3, 4}, 2},
                      ArrayShape{{3, 3}, 1}, ArrayShape{{7, 5}, 3}, ArrayShape{{2, 3, 4}, 8},
                      ArrayShape{{1, 1, 1}, 1}, ArrayShape{{2, 1, 3, 1, 2}, 4},
                      ArrayShape{{4, 3, 2, 2, 1, 2, 3, 2}, 2},
                      ArrayShape{{2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 1}),
    ShapeName);

TEST(Daa, TwoDimensionalTableHoldsTheRowAddresses)
{
    const int dims[] = {3, 4};
    const int zeros[] = {0, 0};
    int error = 0;
    // 3 * 4 elements of 2 bytes, plus 3 row pointers and one slack pointer.
    ASSERT_EQ(das(2, 2, dims, &error), 24 + 3 * kW + kW);
    Block block = Allocate(das(2, 2, dims, &error));
    void *top = daa(2, 2, dims, zeros, &error, block.get(), nullptr);
    ASSERT_EQ(top, block.get() + 24);  // malloc'd blocks are aligned: no padding
    void **rows = static_cast<void **>(top);
    EXPECT_EQ(rows[0], block.get());
    // Each row is 4 * 2 = 8 bytes, so row i starts 8 * i bytes in.
    EXPECT_EQ(rows[1], block.get() + 8);
    EXPECT_EQ(rows[2], block.get() + 16);
}

// The checks run in a fixed order: dimension count, element size, each dimension, then total size.
// A case that breaks several rules expects the earliest; for example, {0, {0, 0}, 11} also has a
// bad size and bad dims, yet reports the count.
TEST(Daa, RefusalsGiveTheFirstFailingCheckAndLeaveTheBlockAlone)
{
    struct Case {
        int e;
        std::vector<int> dims;
        int n;
        int code;
    };
    const Case cases[] = {
        {1, {2}, 0, DAA_ERR_NDIMS},
        {1, std::vector<int>(11, 1), 11, DAA_ERR_NDIMS},
        {0, {0, 0}, 11, DAA_ERR_NDIMS},
        {0, {4, 0}, 2, DAA_ERR_ELEMENT_SIZE},
        {-3, {4}, 1, DAA_ERR_ELEMENT_SIZE},
        {1, {4, 0}, 2, DAA_ERR_DIMENSION},
        {1, {-1, 4}, 2, DAA_ERR_DIMENSION},
        {1, {65536, 65536, 0}, 3, DAA_ERR_DIMENSION},  // every dimension before the size
        {1, {65536, 65536}, 2, DAA_ERR_TOO_LARGE},      // 2^32 elements, would wrap to 0
        {8, {100000, 100000, 1000}, 3, DAA_ERR_TOO_LARGE},
        {1, {46341, 46341}, 2, DAA_ERR_TOO_LARGE},      // just above INT_MAX elements
        {4, {1 << 29}, 1, DAA_ERR_TOO_LARGE},          // 2^31 bytes of elements
        {1, {1, INT_MAX}, 2, DAA_ERR_TOO_LARGE},       // elements fit, tables do not
        {1, {INT_MAX - int(kW) + 1}, 1, DAA_ERR_TOO_LARGE},  // one byte over with the slack
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "e " << c.e << " n " << c.n << " code " << c.code);
        std::vector<int> dims = c.dims;
        // Padding to 11 entries of 1 keeps reads of up to n = 11 dimensions in bounds; zeros has
        // the same length.
        dims.resize(11, 1);
        const std::vector<int> zeros(11, 0);
        int error = -7;
        EXPECT_EQ(das(c.e, c.n, dims.data(), &error), -1);
        EXPECT_EQ(error, c.code);
        // A refused layout must write nothing, not even the fill pattern, into this 64-byte block.
        unsigned char block[64];
        std::memset(block, 0xAB, sizeof block);
        const unsigned char fill[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        error = -7;
        EXPECT_EQ(daa(c.e, c.n, dims.data(), zeros.data(), &error, block, fill), nullptr);
        EXPECT_EQ(error, c.code);
        for (unsigned char b : block) {
            ASSERT_EQ(b, 0xAB);
        }
    }
    int error = -7;
    // The largest accepted block has one dimension and so no tables: INT_MAX - kW bytes plus kW of
    // slack is exactly INT_MAX. One element more is the last refusal above.
    const int largest[] = {INT_MAX - int(kW)};
    EXPECT_EQ(das(1, 1, largest, &error), INT_MAX);
    EXPECT_EQ(error, -7);
}

// 3 * 5 * 2 = 30 elements of 4 bytes; with zero lower bounds they fill the first 120 bytes in
// order, each a copy of the pattern.
TEST(Daa, FillWritesEveryElement)
{
    const int dims[] = {3, 5, 2};
    const int zeros[] = {0, 0, 0};
    const unsigned char fill[4] = {1, 2, 3, 4};
    int error = 0;
    Block block = Allocate(das(4, 3, dims, &error));
    ASSERT_NE(daa(4, 3, dims, zeros, &error, block.get(), fill), nullptr);
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(std::memcmp(block.get() + i * 4, fill, 4), 0) << i;
    }
}

// Lower bounds of 1 offset the returned pointers, so index 1 reaches the first element. a[2][2] is
// storage row 1, column 1, which is (1 * 2 + 1) * 4 = 12 bytes in.
TEST(Daa, LowerBoundsShiftTheIndexes)
{
    const int dims[] = {2, 2};
    const int ones[] = {1, 1};
    int error = 0;
    Block block = Allocate(das(4, 2, dims, &error));
    auto **a = static_cast<int32_t **>(daa(4, 2, dims, ones, &error, block.get(), nullptr));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<unsigned char *>(&a[1][1]), block.get());
    EXPECT_EQ(reinterpret_cast<unsigned char *>(&a[1][2]), block.get() + 4);
    EXPECT_EQ(reinterpret_cast<unsigned char *>(&a[2][2]), block.get() + 12);

    const int one[] = {1};
    const int five[] = {5};
    // The same block is laid out again as 5 int16_t elements with lower bound 1; v[1] is the first
    // of them.
    auto *v = static_cast<int16_t *>(daa(2, 1, five, one, &error, block.get(), nullptr));
    EXPECT_EQ(reinterpret_cast<unsigned char *>(&v[1]), block.get());
}

// The tables hold absolute addresses, so a byte copy still points into the original. Running daa
// on the copy with no fill rewrites the tables for the copy and keeps its element bytes. Zeroing
// the original shows that nothing is read from it.
TEST(Daa, CopiedBlockIsUsableAfterALayoutWithoutFill)
{
    const int dims[] = {4, 3, 5};
    const int zeros[] = {0, 0, 0};
    int error = 0;
    const int size = das(2, 3, dims, &error);
    Block original = Allocate(size);
    void *top = daa(2, 3, dims, zeros, &error, original.get(), nullptr);
    auto ***a = static_cast<uint16_t ***>(top);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 5; ++k) a[i][j][k] = uint16_t(100 * i + 10 * j + k);

    Block copy = Allocate(size);
    std::memcpy(copy.get(), original.get(), size_t(size));
    std::memset(original.get(), 0, size_t(size));
    auto ***b = static_cast<uint16_t ***>(daa(2, 3, dims, zeros, &error, copy.get(), nullptr));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 5; ++k) {
                ASSERT_EQ(b[i][j][k], 100 * i + 10 * j + k);
                ASSERT_GE(reinterpret_cast<unsigned char *>(&b[i][j][k]), copy.get());
                // 4 * 3 * 5 elements of 2 bytes give the 120 bytes of elements at the start of the
                // block.
                ASSERT_LT(reinterpret_cast<unsigned char *>(&b[i][j][k]), copy.get() + 120);
            }
}

}  // namespace
