// Writing AVI movies: the bytes of the file, refused arguments, and the
// result of closing after failed writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "avi.h"
#include "avi_fixture.h"
#include "avi_internal.h"

using namespace avitest;

namespace {

// One layout check per Shape parameter.
class AviWriteLayout : public AviTest, public ::testing::WithParamInterface<Shape> {};

// Header fields, palette, stored rows and index of a movie of two frames.
TEST_P(AviWriteLayout, FileHoldsHeadersRowsAndIndex)
{
    const Shape l = GetParam();
    const int bpp = l.depth / 8;
    std::vector<int> table(256);
    // table[5] is then set by hand to 0x123456, so its file bytes can be checked one by one below.
    for (int i = 0; i < 256; ++i) table[size_t(i)] = (i * 0x010203) & 0xFFFFFF;
    table[5] = 0x123456;
    int rowBytes = l.width * bpp;
    int height = l.height;
    int rate = 12;
    int depth = l.depth;
    const std::string path = dir.File("m.avi");
    ASSERT_EQ(AVI_Init(AVI_MODE_WRITE, path.c_str(), &rowBytes, &height, nullptr, &rate, &depth,
                       table.data()),
              0);
    std::vector<Bytes> frames = {Pattern(size_t(rowBytes * height), 0),
                                 Pattern(size_t(rowBytes * height), 1)};
    for (int f = 0; f < 2; ++f) {
        const Bytes before = frames[size_t(f)];
        ASSERT_EQ(AVI_WriteData(frames[size_t(f)].data(), f, l.flip), 0);
        // The writer reorders and flips what it stores, but the caller's buffer is not changed.
        EXPECT_EQ(frames[size_t(f)], before) << "the caller's frame is left as it was";
    }
    ASSERT_EQ(AVI_Close(), 1);

    const Bytes file = ReadFile(path);
    const auto nodes = Chunks(file);
    // The RIFF size counts every byte after its own 8-byte header.
    ASSERT_EQ(U32(&file[4]), file.size() - 8) << "RIFF size";
    // Row bits are rounded up to a multiple of 32 and turned into bytes. Width 5 at 24 bits is 120
    // bits, (120 + 31) / 32 = 4 words, 16 bytes. Width 3 at 8 bits is 24 bits, 1 word, 4 bytes.
    const size_t stride = size_t((l.width * l.depth + 31) / 32 * 4);
    const uint32_t sizeImage = uint32_t(stride * size_t(l.height));

    const auto avih = Find(nodes, "hdrl/avih");
    ASSERT_EQ(avih.size(), 1u);
    // In the main AVI header, the total frame count sits at byte 16 and the stream count at byte
    // 24.
    EXPECT_EQ(U32(&avih[0].data[16]), 2u) << "total frames";
    EXPECT_EQ(U32(&avih[0].data[24]), 1u) << "streams";

    const auto strh = Find(nodes, "hdrl/strl/strh");
    ASSERT_EQ(strh.size(), 1u);
    // In the stream header: type at 0, handler at 4, scale at 20, rate at 24, length at 32,
    // suggested buffer size at 36, and the frame rectangle as four 16-bit values from 48 (left,
    // top, right, bottom).
    const unsigned char *h = strh[0].data.data();
    EXPECT_EQ(std::string(h, h + 4), "vids");
    EXPECT_EQ(U32(h + 4), 0u) << "no compressor";
    EXPECT_EQ(U32(h + 20), 1u) << "scale";
    EXPECT_EQ(U32(h + 24), 12u) << "rate";
    EXPECT_EQ(U32(h + 32), 2u) << "length";
    EXPECT_EQ(U32(h + 36), sizeImage) << "suggested buffer size";
    EXPECT_EQ(U16(h + 48), 0u);
    EXPECT_EQ(U16(h + 50), 0u);
    EXPECT_EQ(U16(h + 52), l.width);
    EXPECT_EQ(U16(h + 54), l.height);

    const auto strf = Find(nodes, "hdrl/strl/strf");
    ASSERT_EQ(strf.size(), 1u);
    // A 40-byte BITMAPINFOHEADER, followed by 256 four-byte palette entries for 8-bit movies. The
    // positive height at byte 8 marks rows stored bottom first.
    const Bytes &f = strf[0].data;
    const uint32_t colours = l.depth == 8 ? 256 : 0;
    ASSERT_EQ(f.size(), 40 + 4 * colours);
    EXPECT_EQ(U32(&f[0]), 40u);
    EXPECT_EQ(int32_t(U32(&f[4])), l.width);
    EXPECT_EQ(int32_t(U32(&f[8])), l.height);
    EXPECT_EQ(U16(&f[12]), 1u);
    EXPECT_EQ(U16(&f[14]), l.depth);
    EXPECT_EQ(U32(&f[16]), 0u) << "uncompressed";
    EXPECT_EQ(U32(&f[20]), sizeImage);
    EXPECT_EQ(U32(&f[32]), colours);
    if (l.depth == 8) {
        // Entry 5 starts 20 bytes into the palette and holds 0x123456 as 0x56, 0x34, 0x12, 0:
        // blue, green, red, then a zero byte.
        EXPECT_EQ(Bytes(f.begin() + 40 + 20, f.begin() + 40 + 24), (Bytes{0x56, 0x34, 0x12, 0}));
        for (int i = 0; i < 256; ++i) {
            const uint32_t c = U32(&f[40 + 4 * size_t(i)]);
            EXPECT_EQ(c, uint32_t(table[size_t(i)])) << "palette entry " << i;
        }
    }

    // 00db is the chunk id for uncompressed frames of stream 0.
    const auto stored = Find(nodes, "movi/00db");
    const auto movi = Find(nodes, "movi");
    const auto idx1 = Find(nodes, "idx1");
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_EQ(movi.size(), 1u);
    ASSERT_EQ(idx1.size(), 1u);
    // Each index entry is 16 bytes: id, flags, offset and size. Two frames make 32 bytes.
    ASSERT_EQ(idx1[0].data.size(), 32u);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        EXPECT_EQ(stored[size_t(k)].data, StoredRows(frames[size_t(k)], l.width, l.height, bpp, l.flip));
        const unsigned char *e = &idx1[0].data[16 * size_t(k)];
        EXPECT_EQ(std::string(e, e + 4), "00db");
        // 0x10 flags each frame as a key frame.
        EXPECT_EQ(U32(e + 4), 0x10u) << "key frame";
        // Offsets count from 8 bytes past the offset Chunks reports for the movi list.
        EXPECT_EQ(U32(e + 8), stored[size_t(k)].offset - (movi[0].offset + 8));
        // The size in the index is the padded frame size, the same as sizeImage.
        EXPECT_EQ(U32(e + 12), sizeImage);
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, AviWriteLayout,
                         ::testing::Values(Shape{8, 3, 2, 0}, Shape{8, 3, 2, 1}, Shape{8, 4, 3, 1},
                                           Shape{24, 5, 3, 0}, Shape{24, 5, 3, 1}, Shape{24, 4, 1, 0}),
                         ShapeName);

// The same facts spelt out: a red pixel is stored blue, green, red, and a
// row of 5 pixels takes 16 bytes, the last one zero.
TEST_F(AviTest, RedPixelIsStoredBlueGreenRed)
{
    // 15 bytes are five 24-bit pixels. The stored row is rounded up to 16 bytes, and the last byte
    // is zero.
    int rowBytes = 15, height = 1, rate = 1, depth = 24;
    const std::string path = dir.File("red.avi");
    ASSERT_EQ(AVI_Init(AVI_MODE_WRITE, path.c_str(), &rowBytes, &height, nullptr, &rate, &depth, nullptr), 0);
    Bytes frame(15, 9);
    frame[0] = 255, frame[1] = 0, frame[2] = 0;
    ASSERT_EQ(AVI_WriteData(frame.data(), 0, 0), 0);
    // The caller's first pixel stays red-green-blue; only the stored copy is reordered.
    EXPECT_EQ(frame[0], 255);
    ASSERT_EQ(AVI_Close(), 1);
    const auto stored = Find(Chunks(ReadFile(path)), "movi/00db");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].data, (Bytes{0, 0, 255, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0}));
}

// AVI_Write takes 4 bytes per pixel in a 24-bit movie and stores the first
// three in their own order.
TEST_F(AviTest, FourBytePixelsKeepTheirFirstThreeBytes)
{
    int rowBytes = 6, height = 1, rate = 1, depth = 24;
    const std::string path = dir.File("four.avi");
    ASSERT_EQ(AVI_Init(AVI_MODE_WRITE, path.c_str(), &rowBytes, &height, nullptr, &rate, &depth, nullptr), 0);
    const Bytes frame = {10, 20, 30, 40, 1, 2, 3, 4};
    ASSERT_EQ(AVI_Write(frame.data(), 0, 0), 0);
    ASSERT_EQ(AVI_Close(), 1);
    const auto stored = Find(Chunks(ReadFile(path)), "movi/00db");
    ASSERT_EQ(stored.size(), 1u);
    // Two 3-byte pixels make 6 bytes, padded with two zeros to 8.
    EXPECT_EQ(stored[0].data, (Bytes{10, 20, 30, 1, 2, 3, 0, 0}));
}

// Without a colour table an 8-bit movie gets a grey palette, whatever the
// movie before it had.
TEST_F(AviTest, EightBitMovieWithoutTableIsGrey)
{
    int rowBytes = 2, height = 2, rate = 5, depth = 8;
    std::vector<int> red(256, 0xFF0000);
    const std::string first = dir.File("red.avi");
    // The first movie is written with an all-red table, so a writer that kept the old table would
    // show red in the second file.
    ASSERT_EQ(AVI_Init(AVI_MODE_WRITE, first.c_str(), &rowBytes, &height, nullptr, &rate, &depth, red.data()), 0);
    ASSERT_EQ(AVI_Close(), 1);
    const std::string path = dir.File("grey.avi");
    ASSERT_EQ(AVI_Init(AVI_MODE_WRITE, path.c_str(), &rowBytes, &height, nullptr, &rate, &depth, nullptr), 0);
    ASSERT_EQ(AVI_Close(), 1);
    const auto strf = Find(Chunks(ReadFile(path)), "hdrl/strl/strf");
    ASSERT_EQ(strf.size(), 1u);
    ASSERT_EQ(strf[0].data.size(), 40u + 1024u);
    for (unsigned i = 0; i < 256; ++i) {
        // Entry i holds i in each of blue, green and red, for example 0x808080 for i = 128.
        EXPECT_EQ(U32(&strf[0].data[40 + 4 * i]), i * 0x010101u) << "entry " << i;
    }
}

// One refused AVI_Init: its arguments and the error it is expected to return.
struct Refusal {
    const char *name;
    short mode;
    int rowBytes;
    int height;
    int depth;
    int expected;
};

// Arguments that cannot make a movie are refused before a file is made;
// nothing stays open afterwards.
TEST_F(AviTest, RefusedArgumentsCreateNoFile)
{
    // rowBytes 2 at 24 bits is less than one pixel. In the last case, 180000 bytes a row times
    // 20000 rows is 3.6 billion bytes, beyond 2^31, which gives a memory error instead of a
    // parameter error.
    const Refusal cases[] = {
        {"mode 2", 2, 3, 1, 8, AVI_ERR_PARAMETER},
        {"16 bits", 0, 4, 1, 16, AVI_ERR_PARAMETER},
        {"32 bits", 0, 8, 1, 32, AVI_ERR_PARAMETER},
        {"4 bits", 0, 4, 1, 4, AVI_ERR_PARAMETER},
        {"no pixels in a row", 0, 2, 1, 24, AVI_ERR_PARAMETER},
        {"no rows", 0, 3, 0, 24, AVI_ERR_PARAMETER},
        {"negative rows", 0, 3, -5, 8, AVI_ERR_PARAMETER},
        {"frame beyond 2 GB", 0, 60000 * 3, 20000, 24, AVI_ERR_MEMORY},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("refused.avi");
        int rowBytes = c.rowBytes, height = c.height, depth = c.depth, rate = 10;
        EXPECT_EQ(AVI_Init(c.mode, path.c_str(), &rowBytes, &height, nullptr, &rate, &depth, nullptr),
                  c.expected);
        struct stat st;
        // stat failing shows the file does not exist.
        EXPECT_NE(stat(path.c_str(), &st), 0) << "no file is made";
    }
    int rowBytes = 3, height = 1, depth = 24, rate = 10;
    // The path is dir.Path(), a slash and 259 - dir.Path().size() letters, 260 characters in all.
    const std::string longPath = dir.Path() + "/" + std::string(259 - dir.Path().size(), 'a');
    EXPECT_EQ(AVI_Init(0, longPath.c_str(), &rowBytes, &height, nullptr, &rate, &depth, nullptr),
              AVI_ERR_PARAMETER)
        << "a path of 260 characters";
    // The folder does not exist, so the file cannot be created, and the result is AVI_ERR_FILE.
    EXPECT_EQ(AVI_Init(0, dir.File("no/such/folder.avi").c_str(), &rowBytes, &height, nullptr, &rate,
                       &depth, nullptr),
              AVI_ERR_FILE);
    EXPECT_EQ(AVI_Init(0, dir.File("ok.avi").c_str(), &rowBytes, &height, nullptr, &rate, &depth, nullptr), 0)
        << "the refusals left nothing open";
}

// AVI_Close reports 0 when any frame since AVI_Init failed, also when frames
// written after the failure succeeded.
TEST_F(AviTest, CloseReportsEveryFailedWrite)
{
    struct Case {
        const char *name;
        std::vector<int> indexes;   // frame indexes written in turn
        std::vector<int> results;
        int closed;
    };
    // Writes must come in index order, each index the number of frames written so far. A skipped,
    // repeated or negative index fails, a later correct index still succeeds, and any failure
    // makes the close return 0.
    const Case cases[] = {
        {"in order", {0, 1, 2}, {0, 0, 0}, 1},
        {"an index skipped", {0, 2}, {0, AVI_ERR_INTERNAL}, 0},
        {"a failed write, then a good one", {0, 5, 1}, {0, AVI_ERR_INTERNAL, 0}, 0},
        {"an index written twice", {0, 0, 1}, {0, AVI_ERR_INTERNAL, 0}, 0},
        {"a negative index", {-1, 0}, {AVI_ERR_INTERNAL, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int rowBytes = 3, height = 2, rate = 10, depth = 8;
        const std::string path = dir.File(std::string(c.name) + ".avi");
        ASSERT_EQ(AVI_Init(0, path.c_str(), &rowBytes, &height, nullptr, &rate, &depth, nullptr), 0);
        const Bytes frame = Pattern(6, 0);
        for (size_t i = 0; i < c.indexes.size(); ++i) {
            EXPECT_EQ(AVI_WriteData(frame.data(), c.indexes[i], 0), c.results[i]) << "write " << i;
        }
        EXPECT_EQ(AVI_Close(), c.closed);
    }
}

// A disk that is full: the frame write fails, and so does closing.
TEST_F(AviTest, FullDiskIsReported)
{
    int rowBytes = 64 * 3, height = 64, rate = 10, depth = 24;
    // AVI_Init succeeds on /dev/full; the failure shows only when frame data is written.
    ASSERT_EQ(AVI_Init(0, "/dev/full", &rowBytes, &height, nullptr, &rate, &depth, nullptr), 0);
    const Bytes frame = Pattern(size_t(rowBytes * height), 0);
    EXPECT_EQ(AVI_WriteData(frame.data(), 0, 1), AVI_ERR_INTERNAL);
    EXPECT_EQ(AVI_WriteData(frame.data(), 1, 1), AVI_ERR_INTERNAL);
    EXPECT_EQ(AVI_Close(), 0);
}

// A frame that would take the file beyond its size limit is refused; the
// frames before it make a complete movie.
TEST_F(AviTest, FrameBeyondTheFileLimitIsRefused)
{
    // The limit is a shared setting; it is saved here and restored after the close, before the
    // checks that follow.
    const int64_t saved = avi::fileSizeLimit;
    avi::fileSizeLimit = 1600;
    int rowBytes = 16, height = 16, rate = 10, depth = 24;   // 5 pixels a row, 256 bytes a frame
    const std::string path = dir.File("limit.avi");
    ASSERT_EQ(AVI_Init(0, path.c_str(), &rowBytes, &height, nullptr, &rate, &depth, nullptr), 0);
    const Bytes frame = Pattern(size_t(rowBytes * height), 0);
    int written = 0;
    // Frames are written until the first refused write; `written` counts the frames that were
    // accepted.
    while (AVI_WriteData(frame.data(), written, 0) == 0) {
        ++written;
    }
    // The close reports the refused frame with 0, yet the file is complete, as the read below
    // shows.
    EXPECT_EQ(AVI_Close(), 0);
    avi::fileSizeLimit = saved;
    EXPECT_GT(written, 0);
    const Bytes file = ReadFile(path);
    EXPECT_LE(file.size(), 1600u);
    EXPECT_EQ(Find(Chunks(file), "movi/00db").size(), size_t(written));
    const Opened o = OpenForReading(path);
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.frames, written);
}

// Frame writes need a movie open for writing.
TEST_F(AviTest, WritesNeedAMovieOpenForWriting)
{
    const Bytes frame(64, 1);
    EXPECT_EQ(AVI_WriteData(frame.data(), 0, 0), AVI_ERR_INTERNAL);
    EXPECT_EQ(AVI_Write(frame.data(), 0, 0), AVI_ERR_INTERNAL);
    int rowBytes = 3, height = 1, rate = 10, depth = 8;
    const std::string path = dir.File("m.avi");
    ASSERT_EQ(AVI_Init(0, path.c_str(), &rowBytes, &height, nullptr, &rate, &depth, nullptr), 0);
    Bytes buffer(64);
    // A movie opened for writing refuses reads.
    EXPECT_EQ(AVI_ReadData(buffer.data(), 0), AVI_ERR_INTERNAL);
    EXPECT_EQ(AVI_WriteData(nullptr, 0, 0), AVI_ERR_INTERNAL);
    // The failed calls make the close report 0.
    EXPECT_EQ(AVI_Close(), 0);
}

}  // namespace
