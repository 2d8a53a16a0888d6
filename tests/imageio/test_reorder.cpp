// Reordering the dimensions of an array and of its history.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "imageio_fixture.h"
#include "userint.h"

namespace {

using Reorder = ImageIOTest;

int TypeOfSize(int e)
{
    switch (e) {
    case 1: return VAL_UNSIGNED_CHAR;
    case 2: return VAL_UNSIGNED_SHORT_INTEGER;
    case 4: return VAL_UNSIGNED_INTEGER;
    default: return VAL_DOUBLE;
    }
}

// Element bytes whose value is the element's number (little-endian, cut to
// the element size; 8-byte elements keep it whole).
std::vector<unsigned char> Numbered(long long count, int e)
{
    std::vector<unsigned char> data(size_t(count * e));
    for (long long i = 0; i < count; ++i) {
        const uint64_t v = uint64_t(i) * 2654435761u + 7;  // distinct low bytes too
        std::memcpy(&data[size_t(i * e)], &v, size_t(e));
    }
    return data;
}

std::string Labels(const std::string &letters)
{
    std::string out;
    for (char c : letters) {
        if (!out.empty()) out += ' ';
        out += c;
    }
    return out;
}

struct Result {
    int code = 99;
    void *top = nullptr;
    void *block = nullptr;
    int newDims[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    ~Result() { std::free(block); }
};

// The source element that new element `number` must hold, for new dims
// taken from the old ones by order (new dim p = old dim order[p]).
long long OldNumber(long long number, const std::vector<int> &dims, const std::vector<int> &order)
{
    const size_t n = dims.size();
    std::vector<long long> oldIndex(n);
    for (size_t p = 0; p < n; ++p) {
        const long long size = dims[size_t(order[p])];
        oldIndex[size_t(order[p])] = number % size;
        number /= size;
    }
    long long old = 0;
    for (size_t a = n; a-- > 0;) {
        old = old * dims[a] + oldIndex[a];
    }
    return old;
}

void ExpectReordered(const std::vector<int> &dims, int e, const std::vector<int> &order,
                     const std::vector<unsigned char> &source, const Result &r)
{
    const size_t n = dims.size();
    long long count = 1;
    for (int d : dims) count *= d;
    for (size_t p = 0; p < n; ++p) {
        ASSERT_EQ(r.newDims[p], dims[size_t(order[p])]) << p;
        ASSERT_EQ(imageio::reformatOrder[p], order[p]) << p;
    }
    const auto *block = static_cast<const unsigned char *>(r.block);
    for (long long i = 0; i < count; ++i) {
        ASSERT_EQ(std::memcmp(block + i * e, &source[size_t(OldNumber(i, dims, order) * e)],
                              size_t(e)), 0)
            << "new element " << i;
    }
    // The top pointer indexes the new array, slowest new dimension first.
    if (n >= 2) {
        void *p = r.top;
        for (size_t k = 0; k + 2 < n; ++k) p = static_cast<void **>(p)[r.newDims[n - 1 - k] - 1];
        const auto *last = static_cast<const unsigned char *>(static_cast<void **>(p)[r.newDims[1] - 1]);
        EXPECT_EQ(last + (r.newDims[0] - 1) * e, block + (count - 1) * e);
    }
}

class ReorderAll : public ImageIOTest, public ::testing::WithParamInterface<ArrayShape> {};

// Every permutation of the axes gives newDims, reformatOrder and the
// elements the permutation asks for, through both label pairings.
TEST_P(ReorderAll, EveryPermutationMovesEachElementToItsNewPlace)
{
    const auto &[dims, e] = GetParam();
    const int n = int(dims.size());
    long long count = 1;
    for (int d : dims) count *= d;
    const std::vector<unsigned char> source = Numbered(count, e);
    const std::string letters = std::string("xyztw").substr(0, size_t(n));
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    TWN_UseImageIOProgressBar(0);
    do {
        std::string target;
        for (int a : order) target += letters[size_t(a)];
        SCOPED_TRACE(target);
        Result r;
        r.code = TWN_reformatDaaData(source.data(), int(source.size()), TypeOfSize(e), n,
                                     dims.data(), Labels(letters).c_str(), Labels(target).c_str(),
                                     &r.top, &r.block, r.newDims);
        ASSERT_EQ(r.code, 0);
        ExpectReordered(dims, e, order, source, r);
        // On a cache line, so that the copy's vector stores never straddle two.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r.block) % 64, 0u);

        Result r2;
        r2.code = TWN_reformatDaaData2(source.data(), int(source.size()), TypeOfSize(e), n,
                                       dims.data(), letters.c_str(), target.c_str(), &r2.top,
                                       &r2.block, r2.newDims);
        ASSERT_EQ(r2.code, 0);
        ExpectReordered(dims, e, order, source, r2);
    } while (std::next_permutation(order.begin(), order.end()));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ReorderAll,
    ::testing::Values(ArrayShape{{2, 3, 4}, 2}, ArrayShape{{2, 3, 4}, 1}, ArrayShape{{3, 1, 5}, 8},
                      ArrayShape{{2, 3, 1, 2}, 4}, ArrayShape{{3, 2, 4, 5}, 2},
                      // larger than one copy tile (256 rows of 512 bytes) both
                      // ways, with partial tiles at the edges
                      ArrayShape{{260, 3, 300}, 2}, ArrayShape{{67, 5, 260}, 8},
                      ArrayShape{{520, 2, 259}, 1}, ArrayShape{{33, 3, 270, 2}, 4},
                      // a fastest new axis of 2 or 4 elements against long source rows
                      // (interleaved a vector at a time), and five axes of small sizes
                      ArrayShape{{16, 9, 4}, 2}, ArrayShape{{40, 3, 4}, 1},
                      ArrayShape{{16, 9, 2}, 4}, ArrayShape{{5, 4, 3, 2, 4}, 2},
                      ArrayShape{{16, 2, 9, 4, 3}, 1},
                      // blocks of 8 to 32 rows and columns with a last block
                      // overlapping the one before, in every element size
                      ArrayShape{{65, 3, 33}, 1}, ArrayShape{{65, 3, 33}, 2},
                      ArrayShape{{33, 17, 1, 65}, 4}, ArrayShape{{33, 1, 65}, 8},
                      ArrayShape{{17, 65, 3}, 2}, ArrayShape{{33, 8}, 1},
                      // destination rows a multiple of 1 KiB apart (written
                      // through a buffer), with a last tile of fewer rows
                      ArrayShape{{33, 512, 3}, 2}, ArrayShape{{17, 512, 2}, 2},
                      // the same with 16-byte blocks of 1-, 4- and 8-byte elements
                      ArrayShape{{33, 1024}, 1}, ArrayShape{{33, 256}, 4},
                      ArrayShape{{33, 128}, 8},
                      // source rows a multiple of 1 KiB apart too (a gathered
                      // copy of the tile, with 1-byte elements written out
                      // through the buffer), or only they (blocks along them)
                      ArrayShape{{128, 2, 128}, 8}, ArrayShape{{256, 3, 17}, 4},
                      ArrayShape{{32, 32, 32}, 1},
                      // both, with blocks of whole lines (copied straight, or
                      // through the buffer several columns at a time, with a
                      // last tile narrower than a block)
                      ArrayShape{{32, 2, 8, 8, 4}, 2}, ArrayShape{{80, 32, 16}, 2},
                      // tiles of one block each (16 x 16 swapped)
                      ArrayShape{{16, 16, 3}, 2}, ArrayShape{{16, 16, 3}, 1},
                      // runs of 8 to 64 bytes along the fastest axis of both
                      ArrayShape{{4, 17, 3, 5}, 8}, ArrayShape{{8, 3, 17, 2}, 2},
                      ArrayShape{{32, 5, 3}, 2}, ArrayShape{{16, 3, 1, 5}, 1},
                      // five axes of odd sizes
                      ArrayShape{{3, 17, 2, 5, 4}, 2}, ArrayShape{{3, 1, 17, 5, 2}, 8},
                      // pixels of 2, 3 or 4 channels split into planes (the first
                      // axis), moved whole (runs of 2 to 24 bytes) and planes
                      // joined into pixels (the last), long enough for the
                      // vector loops and their tails, in every element size;
                      // and more pixels than one pass takes
                      ArrayShape{{3, 70, 4}, 1}, ArrayShape{{4, 70, 3}, 2},
                      ArrayShape{{3, 70, 2}, 4}, ArrayShape{{2, 70, 3}, 8},
                      ArrayShape{{2, 70, 4}, 1}, ArrayShape{{3, 5500, 3}, 1}),
    ShapeName);

TEST_F(Reorder, ThreeAxesInACycle)
{
    const std::vector<int> dims = {2, 3, 4};
    const auto source = Numbered(24, 2);
    Result r;
    ASSERT_EQ(TWN_reformatDaaData(source.data(), 48, VAL_UNSIGNED_SHORT_INTEGER, 3, dims.data(),
                                  "x y z", "z x y", &r.top, &r.block, r.newDims), 0);
    EXPECT_EQ(std::vector<int>(r.newDims, r.newDims + 3), (std::vector<int>{4, 2, 3}));
    EXPECT_EQ(std::vector<int>(imageio::reformatOrder, imageio::reformatOrder + 3),
              (std::vector<int>{2, 0, 1}));
    // new (z, x, y) = (k, i, j) holds old (x, y, z) = (i, j, k)
    auto ***a = static_cast<uint16_t ***>(r.top);  // indexed [y][x][z]
    const auto *old = reinterpret_cast<const uint16_t *>(source.data());
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(a[j][i][k], old[(k * 3 + j) * 2 + i]);
}

TEST_F(Reorder, SwappingXAndYOfAPlane)
{
    const int dims[] = {3, 2};
    const uint8_t plane[] = {0, 1, 2, 3, 4, 5};
    Result r;
    ASSERT_EQ(TWN_reformatDaaData(plane, 6, VAL_UNSIGNED_CHAR, 2, dims, "x y", "y x", &r.top,
                                  &r.block, r.newDims), 0);
    EXPECT_EQ(r.newDims[0], 2);
    EXPECT_EQ(r.newDims[1], 3);
    const uint8_t expected[] = {0, 3, 1, 4, 2, 5};
    EXPECT_EQ(std::memcmp(r.block, expected, 6), 0);
}

// The default labels of 7- and 8-dimensional data hold "t" twice: the
// first "t" of one string pairs with the first of the other.
TEST_F(Reorder, RepeatedLettersPairInOrderOfOccurrence)
{
    const std::vector<int> dims = {2, 1, 3, 2, 3, 4, 2};
    long long count = 1;
    for (int d : dims) count *= d;
    const auto source = Numbered(count, 2);
    struct Case {
        const char *to;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"x y z t t w p", {0, 1, 2, 3, 5, 4, 6}},  // swap w and the second t
        {"t y z x w t p", {3, 1, 2, 0, 4, 5, 6}},  // swap x and the first t
        {"p t t w z y x", {6, 3, 5, 4, 2, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        Result r;
        ASSERT_EQ(TWN_reformatDaaData(source.data(), int(source.size()),
                                      VAL_UNSIGNED_SHORT_INTEGER, 7, dims.data(), "x y z t w t p",
                                      c.to, &r.top, &r.block, r.newDims), 0);
        ExpectReordered(dims, 2, c.order, source, r);
    }
}

TEST_F(Reorder, RefusalsChangeNothing)
{
    const int dims[] = {2, 3, 4};
    const auto source = Numbered(24, 2);
    struct Case {
        const char *from;
        const char *to;
        int nDims;
        int bytes;
        int type;
        int code;
    };
    const Case cases[] = {
        {"x y z", "x y", 3, 48, VAL_UNSIGNED_SHORT_INTEGER, -1},    // lengths differ
        {"x y z", "x y q", 3, 48, VAL_UNSIGNED_SHORT_INTEGER, -1},  // q is not a source letter
        {"x x z", "x z z", 3, 48, VAL_UNSIGNED_SHORT_INTEGER, -1},  // not a permutation
        {"x y", "y x", 3, 48, VAL_UNSIGNED_SHORT_INTEGER, -1},      // fewer letters than dims
        {"x y z t", "t z y x", 3, 48, VAL_UNSIGNED_SHORT_INTEGER, -1},
        {nullptr, "x y z", 3, 48, VAL_UNSIGNED_SHORT_INTEGER, -1},
        {"x y z", "z y x", 3, 47, VAL_UNSIGNED_SHORT_INTEGER, -1},  // not the data's size
        {"x y z", "z y x", 3, 96, VAL_UNSIGNED_SHORT_INTEGER, -1},
        {"x y z", "z y x", 3, 48, VAL_STRING, -2},                  // no element size
        {"x y z", "z y x", 3, 48, 42, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.from ? c.from : "NULL") << " -> " << c.to);
        void *top = &top;
        void *block = &block;
        int newDims[3] = {-9, -9, -9};
        const auto before = source;
        EXPECT_EQ(TWN_reformatDaaData(source.data(), c.bytes, c.type, c.nDims, dims, c.from,
                                      c.to, &top, &block, newDims), c.code);
        EXPECT_EQ(top, &top);
        EXPECT_EQ(block, &block);
        EXPECT_EQ(newDims[0], -9);
        EXPECT_EQ(source, before);
    }
    EXPECT_TRUE(ProgressTitles().empty());
}

TEST_F(Reorder, ProgressAtEveryElementOfSmallArrays)
{
    const int dims[] = {2, 3, 4};
    const auto source = Numbered(24, 1);
    Result r;
    ASSERT_EQ(TWN_reformatDaaData(source.data(), 24, VAL_UNSIGNED_CHAR, 3, dims, "x y z",
                                  "z y x", &r.top, &r.block, r.newDims), 0);
    std::vector<int> expected;
    for (int i = 0; i < 24; ++i) expected.push_back(int(100.0 * i / 24));
    EXPECT_EQ(enginetest::ProgressUpdates(), expected);
    EXPECT_EQ(ProgressTitles(), std::vector<std::string>{"Reformatting data"});
    EXPECT_EQ(enginetest::PopupLog().back().text, "Percent Complete");
    EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
    EXPECT_EQ(GetWaitCursorState(), 0);
}

// Two shapes of as many elements: the second swaps planes of 16 x 16, one
// block each, which the copy moves one after the other.
const int kLargeDims[] = {64, 48, 40};
const int kSmallPlanesDims[] = {16, 16, 480};

// Large arrays report about 40 times (20 with the second pairing), whichever
// way the copy runs.
TEST_F(Reorder, ProgressOfLargeArrays)
{
    const long long count = 64 * 48 * 40;
    const auto source = Numbered(count, 2);
    struct Case {
        const int *dims;
        const char *to;
        bool second;
        long long parts;
    };
    const Case cases[] = {{kLargeDims, "x z y", false, 40}, {kLargeDims, "z x y", false, 40},
                          {kLargeDims, "z y x", true, 20},  {kLargeDims, "x y z", true, 20},
                          {kSmallPlanesDims, "y x z", false, 40}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        enginetest::ClearPopupLog();
        Result r;
        const auto call = c.second ? TWN_reformatDaaData2 : TWN_reformatDaaData;
        ASSERT_EQ(call(source.data(), int(count * 2), VAL_UNSIGNED_SHORT_INTEGER, 3, c.dims,
                       "x y z", c.to, &r.top, &r.block, r.newDims), 0);
        std::vector<int> expected;
        const long long step = count / c.parts;
        for (long long i = 0; i < count; i += step) expected.push_back(int(100.0 * i / count));
        EXPECT_EQ(enginetest::ProgressUpdates(), expected);
    }
}

TEST_F(Reorder, CancelFreesTheNewBlockAndWritesNothing)
{
    const long long count = 64 * 48 * 40;
    const auto source = Numbered(count, 2);
    const std::pair<const int *, const char *> cases[] = {
        {kLargeDims, "x z y"}, {kLargeDims, "z x y"}, {kSmallPlanesDims, "y x z"}};
    for (const auto &[dims, to] : cases) {
        for (int at : {1, 2, 30}) {
            SCOPED_TRACE(::testing::Message() << to << " at " << at);
            enginetest::ClearPopupLog();
            enginetest::CancelProgressAtUpdate(at);
            void *top = &top;
            void *block = &block;
            int newDims[3] = {-9, -9, -9};
            SetWaitCursor(1);
            EXPECT_EQ(TWN_reformatDaaData(source.data(), int(count * 2),
                                          VAL_UNSIGNED_SHORT_INTEGER, 3, dims, "x y z", to, &top,
                                          &block, newDims), -17);
            EXPECT_EQ(enginetest::ProgressUpdates().size(), size_t(at));
            EXPECT_EQ(top, &top);
            EXPECT_EQ(block, &block);
            EXPECT_EQ(newDims[0], -9);
            EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
            EXPECT_EQ(GetWaitCursorState(), 0);
        }
    }
    enginetest::CancelProgressAtUpdate(0);
}

TEST_F(Reorder, NoDialogWhileProgressIsOff)
{
    TWN_UseImageIOProgressBar(0);
    enginetest::CancelProgressAtUpdate(1);
    const int dims[] = {2, 3};
    const auto source = Numbered(6, 4);
    Result r;
    EXPECT_EQ(TWN_reformatDaaData(source.data(), 24, VAL_FLOAT, 2, dims, "x y", "y x", &r.top,
                                  &r.block, r.newDims), 0);
    EXPECT_TRUE(enginetest::PopupLog().empty());
}

TEST_F(Reorder, HistoryValuesFollowTheNewOrder)
{
    const std::string full(119, 'a');  // 119 + 1 + 118 = 238 characters
    const std::string value = full + " " + std::string(118, 'b');
    HistoryLine lines[] = {
        Line("units", "um um s"),   Line("extents", "10 20"), Line("pos*", "1 2 3"),
        Line("type", "a b c"),      Line("Labels", "x y z"),  Line("OFFSETS", "1 2 3 4 5"),
        Line("dimensions", "1  3"), Line("*", "p q r"),       Line("Labels", value.c_str()),
    };
    const int order[] = {2, 0, 1};
    EXPECT_EQ(reformatHistory(9, lines, 3, order), 0);
    const char *expected[] = {"s um um", " 10 20", "3 1 2", "a b c", "z x y",
                              "3 1 2",   "3 1 ",   "r p q"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ(lines[i].value, expected[i]) << lines[i].key;
    }
    // The empty third token moves first and the value grows by one blank:
    // it is cut to 238 characters.
    EXPECT_EQ(std::string(lines[8].value), " " + full + " " + std::string(117, 'b'));
}

TEST_F(Reorder, DataAndHistoryTogether)
{
    const int dims[] = {2, 3, 4};
    const auto source = Numbered(24, 4);
    HistoryLine lines[] = {Line("labels", "x y z"), Line("units", "um um s")};
    Result r;
    ASSERT_EQ(TWN_reformatDaaDataAndHistory(source.data(), 96, VAL_INTEGER, 3, dims, "x y z",
                                            "z x y", &r.top, &r.block, r.newDims, 2, lines), 0);
    EXPECT_STREQ(lines[0].value, "z x y");
    EXPECT_STREQ(lines[1].value, "s um um");
    ExpectReordered({2, 3, 4}, 4, {2, 0, 1}, source, r);

    // A failed reordering leaves the history as it was.
    HistoryLine before[2];
    std::memcpy(before, lines, sizeof lines);
    Result failed;
    EXPECT_EQ(TWN_reformatDaaDataAndHistory(source.data(), 96, VAL_INTEGER, 3, dims, "z x y",
                                            "z x q", &failed.top, &failed.block, failed.newDims,
                                            2, lines), -1);
    EXPECT_EQ(std::memcmp(before, lines, sizeof lines), 0);
    enginetest::CancelProgressAtUpdate(1);
    EXPECT_EQ(TWN_reformatDaaDataAndHistory(source.data(), 96, VAL_INTEGER, 3, dims, "z x y",
                                            "x y z", &failed.top, &failed.block, failed.newDims,
                                            2, lines), -1);
    EXPECT_EQ(std::memcmp(before, lines, sizeof lines), 0);
    EXPECT_EQ(failed.block, nullptr);
}

}  // namespace
