// Reading AVI movies: round trips through the writer, files as other
// programs write them, and what the reader reports for each.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "avi.h"
#include "avi_fixture.h"

using namespace avitest;

namespace {

// One round trip per Shape; the depth, width, height and flip of each case come from the
// parameter.
class AviRoundTrip : public AviTest, public ::testing::WithParamInterface<Shape> {};

// Frames written come back in stored order (bottom row first, blue-green-red),
// rows without padding, in any order of reading; the header values and the
// palette come back as written.
TEST_P(AviRoundTrip, FramesComeBackAsStored)
{
    const Shape s = GetParam();
    // bpp is bytes per pixel, 1 or 3.
    const int bpp = s.depth / 8;
    std::vector<int> table(256);
    // Each entry differs from every other: for i = 100, red is 155 (0x9B), green 100 (0x64) and
    // blue 300 & 255 = 44 (0x2C), giving 0x9B642C. A palette read back in the wrong order
    // therefore cannot match.
    for (int i = 0; i < 256; ++i) table[size_t(i)] = (255 - i) << 16 | i << 8 | (i * 3 & 255);
    // The caller's rows are packed, width * bpp bytes without padding. The frame count is passed
    // as null because it is not wanted when writing.
    int rowBytes = s.width * bpp, height = s.height, rate = 7, depth = s.depth;
    const std::string path = dir.File("m.avi");
    // Mode 0 opens the movie for writing, as the frame writes that follow show.
    ASSERT_EQ(AVI_Init(0, path.c_str(), &rowBytes, &height, nullptr, &rate, &depth, table.data()), 0);
    std::vector<Bytes> frames;
    for (int f = 0; f < 3; ++f) {
        // The pattern seed is the frame index, so every frame holds different bytes.
        frames.push_back(Pattern(size_t(rowBytes * height), f));
        ASSERT_EQ(AVI_WriteData(frames.back().data(), f, s.flip), 0);
    }
    ASSERT_EQ(AVI_Close(), 1);

    const Opened o = OpenForReading(path);
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.rowBytes, s.width * bpp);
    EXPECT_EQ(o.height, s.height);
    EXPECT_EQ(o.frames, 3);
    EXPECT_EQ(o.rate, 7);
    EXPECT_EQ(o.depth, s.depth);
    // Only 8-bit movies carry a palette.
    if (s.depth == 8) {
        EXPECT_EQ(o.table, table);
    }
    // Frames are read out of order to show that any frame can be reached directly.
    for (int f : {2, 0, 1}) {
        SCOPED_TRACE("frame " + std::to_string(f));
        Bytes buffer(size_t(o.rowBytes * o.height) + 8, 0xEE);
        ASSERT_EQ(AVI_ReadData(buffer.data(), f), 0);
        // The expected bytes are the rows in the order the writer stores them for this flip, with
        // the row padding taken off.
        const Bytes expected =
            Unpadded(StoredRows(frames[size_t(f)], s.width, s.height, bpp, s.flip), s.width, s.height, bpp);
        // Only the frame's own bytes are compared here; the guard bytes are checked on the next
        // line.
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + long(expected.size())), expected);
        EXPECT_EQ(Bytes(buffer.end() - 8, buffer.end()), Bytes(8, 0xEE)) << "nothing written beyond";
    }
    EXPECT_EQ(AVI_Close(), 1);
}

INSTANTIATE_TEST_SUITE_P(Frames, AviRoundTrip,
                         ::testing::Values(Shape{8, 3, 4, 0}, Shape{8, 3, 4, 1}, Shape{8, 7, 1, 0},
                                           Shape{24, 5, 3, 0}, Shape{24, 5, 3, 1}, Shape{24, 1, 2, 0},
                                           Shape{24, 33, 9, 1}),
                         ShapeName);

// A frame written with flip 1 reads back upside down: the caller's first row
// is the last row delivered.
TEST_F(AviTest, FlippedFrameReadsBackUpsideDown)
{
    int rowBytes = 1, height = 3, rate = 1, depth = 8;
    const std::string path = dir.File("flip.avi");
    // rowBytes 1 and height 3 make a column of three 8-bit pixels.
    ASSERT_EQ(AVI_Init(0, path.c_str(), &rowBytes, &height, nullptr, &rate, &depth, nullptr), 0);
    const Bytes frame = {1, 2, 3};
    ASSERT_EQ(AVI_WriteData(frame.data(), 0, 1), 0);
    ASSERT_EQ(AVI_Close(), 1);
    ASSERT_EQ(OpenForReading(path).result, 0);
    Bytes buffer(3);
    ASSERT_EQ(AVI_ReadData(buffer.data(), 0), 0);
    // With flip 1 the writer stores the rows reversed, and the reader delivers stored order, so 1,
    // 2, 3 comes back as 3, 2, 1.
    EXPECT_EQ(buffer, (Bytes{3, 2, 1}));
}

// A 4-byte pixel 10, 20, 30, 40 is stored 10, 20, 30 and AVI_Read gives it
// back as 10, 20, 30, 10; AVI_ReadData gives the 3 stored bytes.
TEST_F(AviTest, ReadWidensTwentyFourBitPixels)
{
    // rowBytes 6 describes two 3-byte pixels. AVI_Write and AVI_Read take 4 bytes per pixel for
    // the same row, 8 bytes here.
    int rowBytes = 6, height = 1, rate = 1, depth = 24;
    const std::string path = dir.File("four.avi");
    ASSERT_EQ(AVI_Init(0, path.c_str(), &rowBytes, &height, nullptr, &rate, &depth, nullptr), 0);
    const Bytes frame = {10, 20, 30, 40, 1, 2, 3, 4};
    ASSERT_EQ(AVI_Write(frame.data(), 0, 0), 0);
    ASSERT_EQ(AVI_Close(), 1);
    ASSERT_EQ(OpenForReading(path).result, 0);
    Bytes wide(8);
    ASSERT_EQ(AVI_Read(wide.data(), 0), 0);
    // The fourth byte of each widened pixel is a copy of its first, not the 40 or 4 that was
    // written.
    EXPECT_EQ(wide, (Bytes{10, 20, 30, 10, 1, 2, 3, 1}));
    Bytes narrow(6);
    ASSERT_EQ(AVI_ReadData(narrow.data(), 0), 0);
    EXPECT_EQ(narrow, (Bytes{10, 20, 30, 1, 2, 3}));
}

Bytes Palette(int entries, int seed)
{
    Bytes p;
    for (int i = 0; i < entries; ++i) {
        // Entries are masked to 24 bits. With seed 77, entry 0 is 77 and entry 1 is 0x010305 + 77.
        Put32(p, uint32_t(i * 0x00010305 + seed) & 0xFFFFFF);
    }
    return p;
}

// Rate and scale: the frame rate is their integer quotient, 0 for a scale of 0.
TEST_F(AviTest, FrameRateIsRateOverScale)
{
    struct Case {
        uint32_t rate, scale;
        int expected;
    };
    // The rate is integer division: 30000 / 1001 gives 29, not 29.97; 1 / 2 gives 0; a scale of 0
    // gives 0 rather than a division by zero.
    for (const Case c : {Case{30000, 1001, 29}, Case{25, 1, 25}, Case{1, 2, 0}, Case{30, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.scale));
        MovieSpec s;
        s.format = VideoFormat(2, 1, 24, 0, 0);
        s.rate = c.rate;
        s.scale = c.scale;
        // Two 24-bit pixels take 6 bytes; the row is padded to 8.
        s.frames = {Bytes(8, 1)};
        const std::string path = dir.File("rate.avi");
        WriteFile(path, BuildMovie(s));
        const Opened o = OpenForReading(path);
        ASSERT_EQ(o.result, 0);
        EXPECT_EQ(o.rate, c.expected);
        EXPECT_EQ(AVI_Close(), 1);
    }
}

// The palette read replaces as many entries as the format says it holds (at
// most 256); the others keep the values of the movie before.
TEST_F(AviTest, PaletteReplacesOnlyTheEntriesTheMovieHolds)
{
    std::vector<int> earlier(256);   // the table before each movie
    for (int i = 0; i < 256; ++i) earlier[size_t(i)] = 0x0A0B00 + i;
    int rowBytes = 1, height = 1, rate = 1, depth = 8;
    const std::string first = dir.File("first.avi");
    // An empty movie is written with the earlier table, so the first case expects those values in
    // every entry it does not replace.
    ASSERT_EQ(AVI_Init(0, first.c_str(), &rowBytes, &height, nullptr, &rate, &depth, earlier.data()), 0);
    ASSERT_EQ(AVI_Close(), 1);

    struct Case {
        uint32_t clrUsed;
        int held;       // entries in the file
        int replaced;   // entries expected from the file
    };
    // The cases: colours used 0 replaces nothing; 300 is capped at 256; colours used 256 with only
    // 3 entries in the file replaces 3, so the count of entries actually present limits the count
    // read.
    for (const Case c : {Case{0, 0, 0}, Case{2, 2, 2}, Case{300, 300, 256}, Case{256, 3, 3}}) {
        SCOPED_TRACE("colours used " + std::to_string(c.clrUsed) + ", held " + std::to_string(c.held));
        const Bytes palette = Palette(c.held, 77);
        MovieSpec s;
        s.format = VideoFormat(1, 1, 8, 0, c.clrUsed, palette);
        // One 8-bit pixel; the row is padded to 4 bytes.
        s.frames = {Bytes(4, 9)};
        const std::string path = dir.File("pal.avi");
        WriteFile(path, BuildMovie(s));
        const Opened o = OpenForReading(path);
        ASSERT_EQ(o.result, 0);
        for (int i = 0; i < 256; ++i) {
            const int expected = i < c.replaced ? int(U32(&palette[4 * size_t(i)])) : earlier[size_t(i)];
            ASSERT_EQ(o.table[size_t(i)], expected) << "entry " << i;
        }
        // Each case starts from what the read before it left, so the table carries over from case
        // to case.
        earlier = o.table;
        // The close result is not checked here.
        AVI_Close();
    }
}

// Files as other programs write them.
TEST_F(AviTest, ForeignLayoutsAreRead)
{
    // Each row is 6 bytes of pixels and 2 bytes of padding, a stride of 8.
    const Bytes f0 = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};   // 2 x 2, 24 bits
    const Bytes f1 = {21, 22, 23, 24, 25, 26, 0, 0, 27, 28, 29, 30, 31, 32, 0, 0};
    const Bytes bottomFirst0 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // topFirst0 is f0 with its two rows swapped. A negative height in the format marks rows stored
    // top first, and the reader delivers them bottom first.
    const Bytes topFirst0 = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
    const Bytes bottomFirst1 = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    struct Case {
        const char *name;
        bool audioFirst;
        bool index;
        int32_t height;
        std::vector<Bytes> frames;
        std::vector<Bytes> expected;   // frames as delivered
    };
    const Case cases[] = {
        {"audio stream first", true, true, 2, {f0, f1}, {bottomFirst0, bottomFirst1}},
        {"no index", false, false, 2, {f0, f1}, {bottomFirst0, bottomFirst1}},
        {"no index, audio first", true, false, 2, {f0, f1}, {bottomFirst0, bottomFirst1}},
        {"top row first", false, true, -2, {f0}, {topFirst0}},
        {"dropped frame shows the one before", false, true, 2, {f0, {}, f1},
         {bottomFirst0, bottomFirst0, bottomFirst1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MovieSpec s;
        s.format = VideoFormat(2, c.height, 24, 0, 0);
        s.audioFirst = c.audioFirst;
        s.index = c.index;
        s.frames = c.frames;
        const std::string path = dir.File("foreign.avi");
        WriteFile(path, BuildMovie(s));
        const Opened o = OpenForReading(path);
        ASSERT_EQ(o.result, 0);
        // The height is reported as 2 even when the format gives -2.
        EXPECT_EQ(o.height, 2);
        EXPECT_EQ(o.rowBytes, 6);
        ASSERT_EQ(o.frames, int(c.expected.size()));
        // Frames are read last to first, so a dropped frame is served without the frame before it
        // having just been read.
        for (int f = o.frames - 1; f >= 0; --f) {
            Bytes buffer(12);
            ASSERT_EQ(AVI_ReadData(buffer.data(), f), 0) << "frame " << f;
            EXPECT_EQ(buffer, c.expected[size_t(f)]) << "frame " << f;
        }
        EXPECT_EQ(AVI_Close(), 1);
    }
}

// 16 and 32-bit uncompressed frames arrive as stored; AVI_Read leaves
// 4-byte pixels as they are.
TEST_F(AviTest, SixteenAndThirtyTwoBitFramesArriveAsStored)
{
    for (int bits : {16, 32}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        // At 16 bits, 3 pixels are 6 bytes padded to 8, and two rows are 16 bytes. At 32 bits, a
        // row is 12 bytes with no padding, and two rows are 24 bytes.
        const Bytes stored = Pattern(bits == 16 ? 16 : 24, 3);   // 3 x 2 pixels, rows padded
        MovieSpec s;
        s.format = VideoFormat(3, 2, uint16_t(bits), 0, 0);
        s.frames = {stored};
        const std::string path = dir.File("deep.avi");
        WriteFile(path, BuildMovie(s));
        const Opened o = OpenForReading(path);
        ASSERT_EQ(o.result, 0);
        EXPECT_EQ(o.depth, bits);
        EXPECT_EQ(o.rowBytes, 3 * bits / 8);
        Bytes buffer(size_t(o.rowBytes * o.height));
        ASSERT_EQ(AVI_Read(buffer.data(), 0), 0);
        // Unlike 24-bit frames, 16- and 32-bit frames come from AVI_Read at their stored size per
        // pixel, with only the row padding removed.
        EXPECT_EQ(buffer, Unpadded(stored, 3, 2, bits / 8));
        AVI_Close();
    }
}

// Frame indexes outside 0 .. frames - 1, a missing buffer, and reads with no
// movie open are refused.
TEST_F(AviTest, FrameIndexOutsideTheMovieIsRefused)
{
    Bytes buffer(64);
    // No AVI_Init has been made yet, so both reads fail.
    EXPECT_EQ(AVI_ReadData(buffer.data(), 0), AVI_ERR_INTERNAL) << "no movie open";
    EXPECT_EQ(AVI_Read(buffer.data(), 0), AVI_ERR_INTERNAL) << "no movie open";
    int rowBytes = 2, height = 2, rate = 1, depth = 8;
    const std::string path = dir.File("m.avi");
    ASSERT_EQ(AVI_Init(0, path.c_str(), &rowBytes, &height, nullptr, &rate, &depth, nullptr), 0);
    for (int f = 0; f < 2; ++f) {
        ASSERT_EQ(AVI_WriteData(Pattern(4, f).data(), f, 0), 0);
    }
    ASSERT_EQ(AVI_Close(), 1);
    const Opened o = OpenForReading(path);
    ASSERT_EQ(o.result, 0);
    ASSERT_EQ(o.frames, 2);
    // Indexes on both sides of the range, including the int extremes, fail for both kinds of read.
    for (int index : {-1, 2, INT_MAX, INT_MIN}) {
        EXPECT_EQ(AVI_ReadData(buffer.data(), index), AVI_ERR_INTERNAL) << index;
        EXPECT_EQ(AVI_Read(buffer.data(), index), AVI_ERR_INTERNAL) << index;
    }
    EXPECT_EQ(AVI_ReadData(nullptr, 0), AVI_ERR_INTERNAL);
    // A failed read makes AVI_Close report 0 even though earlier reads worked.
    EXPECT_EQ(AVI_Close(), 0) << "the last read failed";
}

// One movie at a time: AVI_Init with a movie open is refused and leaves
// that movie as it is; a failed AVI_Init leaves nothing open.
TEST_F(AviTest, OneMovieAtATime)
{
    int rowBytes = 1, height = 1, rate = 1, depth = 8;
    const std::string a = dir.File("a.avi");
    ASSERT_EQ(AVI_Init(0, a.c_str(), &rowBytes, &height, nullptr, &rate, &depth, nullptr), 0);
    const std::string b = dir.File("b.avi");
    // A second AVI_Init for writing and one for reading are both refused while a.avi is open.
    EXPECT_EQ(AVI_Init(0, b.c_str(), &rowBytes, &height, nullptr, &rate, &depth, nullptr), AVI_ERR_PARAMETER);
    EXPECT_EQ(OpenForReading(a).result, AVI_ERR_PARAMETER);
    const Bytes frame = {42};
    ASSERT_EQ(AVI_WriteData(frame.data(), 0, 0), 0) << "the first movie is still open for writing";
    ASSERT_EQ(AVI_Close(), 1);
    // The refused AVI_Init did not create b.avi.
    EXPECT_TRUE(ReadFile(b).empty()) << "the second movie was not made";

    const Opened o = OpenForReading(a);
    ASSERT_EQ(o.result, 0);
    // A movie open for reading blocks AVI_Init too.
    EXPECT_EQ(AVI_Init(0, b.c_str(), &rowBytes, &height, nullptr, &rate, &depth, nullptr), AVI_ERR_PARAMETER);
    Bytes buffer(1);
    ASSERT_EQ(AVI_ReadData(buffer.data(), 0), 0) << "the movie is still open for reading";
    EXPECT_EQ(buffer[0], 42);
    ASSERT_EQ(AVI_Close(), 1);

    // A missing file gives AVI_ERR_FILE. The read of a.avi that follows succeeds, which shows the
    // failed open left nothing behind.
    EXPECT_EQ(OpenForReading(dir.File("missing.avi")).result, AVI_ERR_FILE);
    EXPECT_EQ(OpenForReading(a).result, 0) << "the failed AVI_Init left nothing open";
}

}  // namespace
