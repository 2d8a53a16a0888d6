// SDT files: the counts in their three layouts, compressed and 32-bit blocks,
// the info text, refusals of broken files, and the real sample files.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "sdt_convert.h"
#include "memory_figure.h"
#include "sdt_fixtures.h"

namespace {

namespace fs = std::filesystem;

using namespace sdtfixture;

// Count of channel t of the k-th curve written: distinct within a curve and
// between the curves of a fixture.
uint32_t Value(int k, int t) { return uint32_t(1000 * k + t) % 65536; }
// Concatenates curves first to first + count - 1, each of `channels` counts, so curve k sits at
// index (k - first) * channels; Curves(0, 4, 4) gives 16 values, the last being Value(3, 3) =
// 3003.
std::vector<uint32_t> Curves(int first, int count, int channels)
{
    std::vector<uint32_t> v;
    for (int k = first; k < first + count; ++k)
        for (int t = 0; t < channels; ++t) v.push_back(Value(k, t));
    return v;
}

// Counts the entries of /proc/self/fd, so it works only on Linux; the iterator's own descriptor is
// open during both the SetUp and the TearDown count, so it cancels out of the comparison.
int OpenFiles()
{
    int n = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Gives each test its own temporary folder; TearDown releases the last counts read, checks that
// the reader left no descriptor open, and removes the folder. info and top hold the result of the
// most recent Read.
class Sdt : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the Xs in place, which is why the pattern is a writable array rather
        // than a string literal.
        char pattern[] = "/tmp/kalmio-sdt-XXXXXX";
        folder_ = mkdtemp(pattern);
        // Taken after the folder exists, so TearDown compares only descriptors opened by the test
        // itself.
        filesBefore_ = OpenFiles();
    }
    void TearDown() override
    {
        // The counts of the last Read belong to the test; after a refusal info.data is null, and
        // free on null does nothing.
        std::free(info.data);
        EXPECT_EQ(OpenFiles(), filesBefore_) << "a file was left open";
        fs::remove_all(folder_);
    }

    std::string Write(const Bytes &bytes, const std::string &name = "test.sdt")
    {
        const std::string path = folder_ + "/" + name;
        // The ofstream is a temporary that closes at the end of this statement, so the file is
        // complete and its descriptor is gone before the reader opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        return path;
    }
    int Read(const std::string &path)
    {
        // Releases the previous result and zeroes info and top first, so the null checks after a
        // refused file cannot see values left by an earlier successful read.
        std::free(info.data);
        info = SdtDataInfo{};
        top = nullptr;
        return ReadSdtData(path.c_str(), &info, &top);
    }
    // Each call overwrites the same test.sdt, so a test can change a fixture and read it again.
    int Read(const SdtFile &file) { return Read(Write(file.Build())); }
    // Counts of pixel (y, x), reached through the top pointer.
    std::vector<uint32_t> Pixel(int y, int x) const
    {
        // top is read as rows of pixel pointers, each pointing to that pixel's first 16-bit count.
        // The timeChannels counts that follow are copied out as uint32_t for comparison with
        // Curves.
        const uint16_t *p = static_cast<uint16_t ***>(top)[y][x];
        return std::vector<uint32_t>(p, p + info.timeChannels);
    }

    // Expects a height x width image whose pixel (y, x) holds the k-th curve
    // written, for each {y, x, k}.
    void ExpectImage(int height, int width, std::initializer_list<std::array<int, 3>> pixels) const
    {
        EXPECT_EQ(info.height, height);
        EXPECT_EQ(info.width, width);
        for (const auto &[y, x, k] : pixels) {
            EXPECT_EQ(Pixel(y, x), Curves(k, 1, info.timeChannels)) << "pixel " << y << ", " << x;
        }
    }

    // Reused by every Read in a test; Read resets it, and TearDown frees its data.
    SdtDataInfo info{};
    void *top = nullptr;
    std::string folder_;
    int filesBefore_ = 0;
};

// ----- layouts ----------------------------------------------------------

// One file with one block of 2 x 2 pixels of 4 channels: a single decay
// curve while the block is at most 8192 bytes, an image above.
TEST_F(Sdt, OneBlockIsADecayCurveUpTo8192BytesAndAnImageAbove)
{
    SdtFile file;
    file.Shape(2, 2, 4);
    file.blocks = {{0, Counts16(Curves(0, 4, 4))}};
    // The block bytes run well past the 32 bytes of counts, so only dataBlockLength decides
    // between the two readings, not the payload size.
    file.blocks[0].payload.resize(8193);

    // At exactly 8192 the block still counts as one decay curve: one pixel holding the first 4
    // counts, with the 2 x 2 scan fields ignored.
    file.dataBlockLength = 8192;
    ASSERT_EQ(Read(file), 0);
    EXPECT_EQ(info.timeChannels, 4);
    ExpectImage(1, 1, {{0, 0, 0}});

    // One byte more turns the same block into the 2 x 2 image of its first 16 counts.
    file.dataBlockLength = 8193;
    ASSERT_EQ(Read(file), 0);
    // rows in file order: the lowest offset is row 0, column 0
    ExpectImage(2, 2, {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}});
    // info.data holds the counts in row-major pixel order, with each pixel's channels contiguous.
    const std::vector<uint32_t> all(info.data, info.data + 16);
    EXPECT_EQ(all, Curves(0, 4, 4)) << "counts first in the block, time channel fastest";
}

TEST_F(Sdt, FullLengthDecayCurveIsOnePixelWhateverTheScanFields)
{
    SdtFile file;
    file.Shape(0, 0, 4096);  // single-curve files often leave the scan fields at 0
    std::vector<uint32_t> curve(4096);
    // Counts t * 7 reach 28665 at t = 4095, so every channel is distinct and fits in 16 bits.
    for (size_t t = 0; t < curve.size(); ++t) curve[t] = uint32_t(t * 7 % 65536);
    file.blocks = {{0, Counts16(curve)}};
    ASSERT_EQ(Read(file), 0);
    EXPECT_EQ(info.height, 1);
    EXPECT_EQ(info.width, 1);
    EXPECT_EQ(Pixel(0, 0), curve);

    // A 3000 x 3000 scan would need far more curves than the single block holds, yet the file
    // still reads as one pixel.
    file.Shape(3000, 3000, 4096);  // and stale large ones take no memory of their own
    ASSERT_EQ(Read(file), 0);
    EXPECT_EQ(Pixel(0, 0), curve);
}

// The chain of blocks fills the last row first; the file holds the blocks
// in another order than the chain.
TEST_F(Sdt, BlockPerPixelFillsFromTheLastRowUp)
{
    SdtFile file;
    file.Shape(2, 2, 3);
    for (int k = 0; k < 4; ++k) file.blocks.push_back({0, Counts16(Curves(k, 1, 3))});
    // The expectations below follow the chain index k, not the position in the file. Chain block 0
    // lands at row 1, column 0 and chain block 3 at row 0, column 1, so rows fill bottom up and
    // columns left to right.
    file.fileOrder = {2, 0, 3, 1};
    ASSERT_EQ(Read(file), 0);
    ExpectImage(2, 2, {{1, 0, 0}, {1, 1, 1}, {0, 0, 2}, {0, 1, 3}});
}

// Files with one block per detector channel: each block holds the whole
// data set, and the first is read.
TEST_F(Sdt, BlocksThatEachHoldADataSetGiveTheFirst)
{
    SdtFile images;
    images.Shape(3, 2, 4);
    images.blocks = {{0, Counts16(Curves(0, 6, 4))}, {0, Counts16(Curves(10, 6, 4))}};
    // 10000 bytes exceed 8192, so each block reads as a whole 3 x 2 image of 4 channels; the 24
    // counts compared are the first block's, not Curves(10, 6, 4).
    images.dataBlockLength = 10000;  // as if the image were large
    images.blocks[0].payload.resize(10000);
    images.blocks[1].payload.resize(10000);
    ASSERT_EQ(Read(images), 0);
    EXPECT_EQ(info.height, 3);
    EXPECT_EQ(info.width, 2);
    EXPECT_EQ(std::vector<uint32_t>(info.data, info.data + 24), Curves(0, 6, 4));

    SdtFile curves;  // two 32-bit curves, stale scan fields
    curves.Shape(256, 256, 5);
    // Two blocks cannot fill a 256 x 256 scan, so the first 32-bit block is read as the only
    // curve.
    curves.blocks = {{kType32, Counts32(Curves(0, 1, 5))}, {kType32, Counts32(Curves(1, 1, 5))}};
    ASSERT_EQ(Read(curves), 0);
    ExpectImage(1, 1, {{0, 0, 0}});
}

// Blocks at least as many as the pixels but each longer than one curve are
// whole data sets, not pixels: a 2 x 2 scan of 4 detector channels.
TEST_F(Sdt, BlocksLongerThanOneCurveAreNotPixels)
{
    SdtFile file;
    file.Shape(2, 2, 3);
    // Block k holds curves 4k to 4k + 3, so only block 0 yields curves 0 to 3 of the expected
    // image.
    for (int k = 0; k < 4; ++k) file.blocks.push_back({0, Counts16(Curves(4 * k, 4, 3))});
    file.dataBlockLength = 9000;  // an image's block
    for (Block &b : file.blocks) b.payload.resize(9000);
    ASSERT_EQ(Read(file), 0);
    ExpectImage(2, 2, {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}});
    // All counts here are 16-bit, so none is clamped.
    EXPECT_EQ(info.heldCounts, 0);
}

// 32-bit counts above what 16 bits hold are kept at 65535, and counted; the
// increment divides the held value.
TEST_F(Sdt, WideCountsAboveSixteenBitsAreHeldAndCounted)
{
    struct Case {
        const char *what;
        uint16_t type;
        int16_t blocks;  // -1: one image block
        int incr;
        std::vector<uint32_t> counts;
        std::vector<uint32_t> expected;
        int64_t held;
    };
    // Clamping comes before division: in the increment case 131072 is held at 65535 and halved to
    // 32767, 9 gives 4 and 1 gives 0. 65535 itself is never counted as held, so the first case
    // counts only 65536 and 4000000000.
    const std::vector<Case> cases = {
        {"image block", kType32, -1, 1, {1, 65535, 65536, 4000000000u}, {1, 65535, 65535, 65535}, 2},
        {"zipped image block", kType32 | kTypeZip, -1, 1, {70000, 2, 3, 4}, {65535, 2, 3, 4}, 1},
        {"one block per pixel", kType32, 4, 1, {5, 100000, 6, 7}, {5, 65535, 6, 7}, 1},
        {"divided by the increment", kType32, -1, 2, {131072, 9, 0, 1}, {32767, 4, 0, 0}, 1},
        {"none above", kType32, -1, 1, {0, 65535, 1, 2}, {0, 65535, 1, 2}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SdtFile file;
        file.Set(kIncr, uint16_t(c.incr), 2);
        if (c.blocks < 0) {  // 2 x 1 pixels of 2 channels, marked as an image
            file.Shape(2, 1, 2);
            Bytes raw = Counts32(c.counts);
            // Padding to 16400 bytes pushes the block past 8192, so it reads as an image; the four
            // 32-bit counts stay first.
            raw.resize(16400);
            file.blocks = {{c.type, (c.type & kTypeZip) ? Zip(raw) : raw}};
            file.dataBlockLength = 16400;
        } else {  // 2 x 2 pixels of one channel
            file.Shape(2, 2, 1);
            // One 4-byte block per pixel, in chain order.
            for (uint32_t v : c.counts) file.blocks.push_back({c.type, Counts32({v})});
        }
        ASSERT_EQ(Read(file), 0);
        // the chain fills the last row first
        const std::vector<uint32_t> expected =
            c.blocks < 0 ? c.expected
                         : std::vector<uint32_t>{c.expected[2], c.expected[3], c.expected[0], c.expected[1]};
        // info.data lists row 0 first, which holds chain blocks 2 and 3, then row 1 with blocks 0
        // and 1; hence the reordering for the per-pixel cases.
        EXPECT_EQ(std::vector<uint32_t>(info.data, info.data + 4), expected);
        EXPECT_EQ(info.heldCounts, c.held);
    }
}

// Newer files describe the image in the image fields of a longer
// measurement description; the scan fields then describe something else.
TEST_F(Sdt, ImageFieldsGiveTheSizeWhenOnlyTheyFitTheBlock)
{
    SdtFile file;
    file.Shape(2, 2, 100);
    file.Set(kImageX, 3, 4).Set(kImageY, 40, 4);
    // The block holds 120 curves of 100 channels, which matches the 3 x 40 image fields exactly
    // but not the 2 x 2 scan. Pixel (39, 2) is curve 39 * 3 + 2 = 119.
    file.blocks = {{0, Counts16(Curves(0, 120, 100))}};
    ASSERT_EQ(Read(file), 0);
    ExpectImage(40, 3, {{0, 0, 0}, {39, 2, 119}});

    // 4 x 40 would need 160 curves, more than 120, so the 2 x 2 scan is used and pixel (1, 1)
    // holds curve 3.
    file.Set(kImageX, 4, 4);  // no longer fits: the scan fields hold
    ASSERT_EQ(Read(file), 0);
    ExpectImage(2, 2, {{1, 1, 3}});
}

// ----- block formats ----------------------------------------------------

struct FormatCase {
    const char *name;
    uint16_t type;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

class SdtFormat : public Sdt, public ::testing::WithParamInterface<FormatCase> {};

// Encodes at 16 or 32 bits by the kType32 flag, then zips the encoded bytes when kTypeZip is set,
// so the four types cover every combination.
Bytes Payload(uint16_t type, const std::vector<uint32_t> &values)
{
    Bytes raw = (type & kType32) ? Counts32(values) : Counts16(values);
    return (type & kTypeZip) ? Zip(raw) : raw;
}

TEST_P(SdtFormat, ImageAndCurveRead)
{
    const uint16_t type = GetParam().type;
    const int elementBytes = (type & kType32) ? 4 : 2;
    std::vector<uint32_t> image = Curves(0, 6, 1500);
    // Puts the largest 16-bit value in the data, so every format is shown to keep it unchanged.
    image[5] = 65535;
    SdtFile file;
    file.Shape(2, 3, 1500);
    file.blocks = {{type, Payload(type, image)}};
    // 9000 counts make 18000 or 36000 bytes, both above 8192, so the first read is an image of 2 x
    // 3 pixels.
    file.dataBlockLength = int32_t(image.size()) * elementBytes;
    ASSERT_EQ(Read(file), 0);
    EXPECT_EQ(std::vector<uint32_t>(info.data, info.data + image.size()), image);

    std::vector<uint32_t> curve = Curves(7, 1, 4096);
    file.Shape(1, 1, 4096);
    file.blocks = {{type, Payload(type, curve)}};
    // 8192 bytes of 16-bit counts keep this a single curve. For 32-bit counts the length is 16384,
    // but with a 1 x 1 scan either reading gives the one pixel compared here.
    file.dataBlockLength = 4096 * elementBytes;
    ASSERT_EQ(Read(file), 0);
    EXPECT_EQ(info.width, 1);
    EXPECT_EQ(Pixel(0, 0), curve);
}

// The lambda names each instance after its case, giving tests such as
// Blocks/SdtFormat.ImageAndCurveRead/Zipped32.
INSTANTIATE_TEST_SUITE_P(Blocks, SdtFormat,
                         ::testing::Values(FormatCase{"Plain16", 0}, FormatCase{"Plain32", kType32},
                                           FormatCase{"Zipped16", kTypeZip},
                                           FormatCase{"Zipped32", kTypeZip | kType32}),
                         [](const auto &info) { return std::string(info.param.name); });

// ----- counts and time range ---------------------------------------------

TEST_F(Sdt, IncrementAboveOneDividesEveryCount)
{
    struct Case {
        int incr;
        std::vector<uint32_t> expected;
    };
    // With incr 4, the counts 7, 8, 65535 and 0 become 1, 2, 16383 and 0 by integer division; incr
    // 1, 0 and -3 all leave every count as written.
    for (const Case &c : {Case{4, {1, 2, 16383, 0}}, Case{1, {7, 8, 65535, 0}}, Case{0, {7, 8, 65535, 0}},
                          Case{-3, {7, 8, 65535, 0}}}) {
        SCOPED_TRACE(c.incr);
        SdtFile file;
        file.Shape(2, 1, 2).Set(kIncr, uint16_t(c.incr), 2);
        // Two per-pixel blocks in a 2 x 1 scan: the first block fills the last row, so Pixel(1, 0)
        // holds the first block's counts.
        file.blocks = {{0, Counts16({7, 8})}, {0, Counts16({65535, 0})}};
        ASSERT_EQ(Read(file), 0);
        EXPECT_EQ(Pixel(1, 0), std::vector<uint32_t>(c.expected.begin(), c.expected.begin() + 2));
        EXPECT_EQ(Pixel(0, 0), std::vector<uint32_t>(c.expected.begin() + 2, c.expected.end()));
    }
}

TEST_F(Sdt, TimeRangeIsTacRangeOverGain)
{
    SdtFile file;
    file.Shape(1, 1, 2);
    PutF32(file.md, kTacR, 5e-8f);
    file.Set(kTacG, 4, 2);
    file.blocks = {{0, Counts16({1, 2})}};
    ASSERT_EQ(Read(file), 0);
    // 5e-8 divided by 4 is exact in float, which makes the strict equality with 1.25e-8 valid.
    EXPECT_EQ(info.timeRange, 1.25e-8f);
    EXPECT_EQ(info.timeChannels, 2);
}

// ----- refusals -----------------------------------------------------------

// A good 2 x 2 image of 4 channels, in one block or one block per pixel, and
// the offsets of its parts.
struct Fixture {
    // Builds a valid file once and records, through Build, where the measurement description (md)
    // and the first block (block) start, so each refusal can cut or patch bytes at known offsets.
    SdtFile file;
    Bytes bytes;
    int64_t md = 0;
    size_t block = 0;
    explicit Fixture(bool perPixel = false)
    {
        file.Shape(2, 2, 4);
        if (perPixel) {
            for (int k = 0; k < 4; ++k) file.blocks.push_back({0, Counts16(Curves(k, 1, 4))});
        } else {
            file.blocks = {{0, Counts16(Curves(0, 4, 4))}};
            // Above 8192, so the 16 counts read as a 2 x 2 image even though they take only 32
            // bytes.
            file.dataBlockLength = 8200;  // an image, of 32 bytes here
        }
        Rebuild();
    }
    void Rebuild()
    {
        std::vector<size_t> blocks;
        bytes = file.Build(&md, &blocks);
        // Only the first block's offset is kept; the per-pixel refusals patch that block.
        block = blocks[0];
    }
    // Cut keeps the first size bytes; With returns a copy with value written over n bytes at
    // offset at, leaving the fixture unchanged so cases can share it.
    Bytes Cut(int64_t size) const { return Bytes(bytes.begin(), bytes.begin() + size); }
    Bytes With(size_t at, int64_t value, int n) const
    {
        Bytes b = bytes;
        Put(b, at, uint64_t(value), n);
        return b;
    }
};

TEST_F(Sdt, BrokenFilesAreRefusedWithTheirCode)
{
    const Fixture f;
    const Fixture pixels(true);
    const int64_t md = f.md;
    // Where the cases take the counts to start; cutting at counts + 31 leaves 31 of the 32 bytes
    // of the 16 counts.
    const int64_t counts = int64_t(f.block) + 22;
    struct Case {
        const char *what;
        Bytes bytes;
        int code;
    };
    const std::vector<Case> cases = {
        {"header ends in data_block_offset", f.Cut(17), -12},
        {"header ends in data_block_count", f.Cut(19), -13},
        {"header ends in data_block_length", f.Cut(22), -14},
        {"header ends in meas_desc_offset", f.Cut(27), -15},
        {"header ends in meas_desc_count", f.Cut(29), -16},
        {"measurement description before the file", f.With(24, -100, 4), -17},
        {"measurement description past the end", f.With(24, 1 << 20, 4), -18},
        {"file ends in tac_g", f.Cut(md + 69), -19},
        {"file ends in adc_re", f.Cut(md + 83), -21},
        {"file ends in incr", f.Cut(md + 114), -23},
        {"file ends in scan_x", f.Cut(md + 176), -25},
        {"file ends in scan_y", f.Cut(md + 180), -26},
        {"no time channels", f.With(size_t(md + kAdcRe), 0, 2), -27},
        {"negative scan size", f.With(size_t(md + kScanX), -2, 4), -27},
        {"image block before the file", f.With(14, -10, 4), -37},
        {"image counts cut short", f.Cut(counts + 31), -38},
        {"image larger than its block", [&] {
             Bytes b = f.With(size_t(md + kScanY), 1026, 4);  // 1026 x 2 x 4 counts, 4100 in the block
             // The padding keeps the file longer than the declared image, so the refusal comes
             // from the 8200-byte block length, not from the end of the file.
             b.resize(b.size() + 20000);
             return b;
         }(), -38},
        {"counts as doubles", f.With(f.block + 10, 0x200, 2), -38},
        {"single curve before the file", [&] {
             // The 4 bytes at offset 20 are data_block_length, as the header cases above show;
             // setting it to 8 makes the block a single curve, so these cases reach the curve
             // codes -35 and -36 rather than the image codes.
             Bytes b = f.With(20, 8, 4);
             Put(b, 14, uint64_t(-10), 4);
             return b;
         }(), -35},
        {"single curve cut short", [&] {
             Bytes b = f.With(20, 8, 4);
             // Keeps 7 of the 8 bytes of the 4-channel curve.
             b.resize(size_t(counts) + 7);
             return b;
         }(), -36},
        {"chain leaves the file", pixels.With(pixels.block + 6, 1 << 20, 4), -33},
        {"chain before the file", pixels.With(pixels.block + 6, -5, 4), -32},
        {"last block cut short", pixels.Cut(int64_t(pixels.bytes.size()) - 1), -33},
    };
    // Each case is written over the shared test.sdt. The chain cases patch the 4 bytes at block +
    // 6 of the per-pixel fixture to point past the end of the file or before its start.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Read(Write(c.bytes)), c.code);
        // Every refusal, whatever its code, must leave both outputs null.
        EXPECT_EQ(info.data, nullptr);
        EXPECT_EQ(top, nullptr);
    }
    // A file that cannot be opened gives -10, distinct from every parse refusal above.
    EXPECT_EQ(Read(folder_ + "/missing.sdt"), -10);
}

TEST_F(Sdt, HostileSizesAreRefused)
{
    struct Case {
        const char *what;
        int scanY, scanX, adcRe;
        uint16_t type;
        int16_t blocks;
        int code;
    };
    // Each case declares a huge layout but writes a block of only 8 counts. 30000 x 30000 counts
    // need 1.8 GB, far more than the file holds, so -38. 2147483647 squared times 32767 is about
    // 1.5e23, past 2^64 (about 1.8e19), so -27. 181 x 181 = 32761 pixels fit the 32767 declared
    // blocks, but only one block exists, so -33.
    for (const Case &c : {
             Case{"30000 x 30000 pixels of plain counts", 30000, 30000, 1, 0, 1, -38},
             // more than the small member can inflate to
             Case{"30000 x 30000 pixels of zipped counts", 30000, 30000, 1, kTypeZip, 1, -38},
             Case{"a product past 64 bits", 0x7FFFFFFF, 0x7FFFFFFF, 32767, 0, 1, -27},
             Case{"181 x 181 blocks of 30000 counts", 181, 181, 30000, 0, 32767, -33},
         }) {
        SCOPED_TRACE(c.what);
        SdtFile file;
        file.Shape(c.scanY, c.scanX, c.adcRe);
        file.blocks = {{c.type, Payload(c.type, Curves(0, 1, 8))}};
        // per-pixel blocks hold one curve each
        file.dataBlockLength = c.blocks > 1 ? c.adcRe * 2 : 0x7FFFFFFF;
        // Declares 32767 blocks in the last case while the file holds one.
        file.dataBlockCount = c.blocks;
        EXPECT_EQ(Read(file), c.code);
        EXPECT_EQ(info.data, nullptr);
    }
}

// A zipped block can inflate to at most 1032 times its bytes: an image it
// cannot give is refused as counts cut short before anything is allocated,
// also on a machine whose memory (lowered to 64 MB here through
// KALMIO_MEMAVAILABLE) could not hold it; an image it can give, held in
// memory, is read.
TEST_F(Sdt, ZippedCountsAreComparedWithWhatTheMemberCanGive)
{
    struct Case {
        const char *what;
        int scanY, scanX, adcRe;
        const char *figure;
        int code;
    };
    for (const Case &c : {
             // 10 x 1000 x 31850 counts take 637,000,000 bytes against the 8192 x 1032 = 8,454,144
             // the block can give, so -38. 8193 counts are 16386 bytes, within that bound and
             // within 64 MB, so the file is read. With the figure at 8K the same 16386 bytes
             // exceed memory, so -27.
             Case{"637 MB from 8 KB", 10, 1000, 31850, "64M", -38},
             Case{"no more than the member gives", 1, 1, 8193, "64M", 0},
             Case{"what the member gives, beyond the memory", 1, 1, 8193, "8K", -27},
         }) {
        SCOPED_TRACE(c.what);
        // Made anew in each case, so each read sees its own memory figure.
        MemoryFigure figure(c.figure);
        SdtFile file;
        file.Shape(c.scanY, c.scanX, c.adcRe);
        // 8193 counts of 0 take a few dozen bytes; a block of 8 KB in all
        Bytes payload = Zip(Counts16(std::vector<uint32_t>(8193, 0)));
        // Zero padding brings the block to exactly 8192 bytes, which fixes the bound at 8192 x
        // 1032.
        payload.resize(8192, 0);
        file.blocks = {{kTypeZip, payload}};
        // At most 637,000,000 here, so the length fits in int32.
        file.dataBlockLength = int32_t(int64_t(c.scanY) * c.scanX * c.adcRe * 2);
        EXPECT_EQ(Read(file), c.code);
        // The counts are allocated only when the read succeeds.
        EXPECT_EQ(info.data == nullptr, c.code != 0);
    }
}

TEST_F(Sdt, BadCompressedOrWideCountsAreRefused)
{
    // A valid zipped image of 16 counts; each case below damages one part of it, and all must give
    // -38 with nothing returned.
    const Bytes member = Zip(Counts16(Curves(0, 4, 4)));
    struct Case {
        const char *what;
        uint16_t type;
        Bytes payload;
    };
    // Copies the member and overwrites one byte; the offsets used reach the parts the case names
    // describe.
    auto corrupt = [&](size_t at, uint8_t value) {
        Bytes b = member;
        b[at] = value;
        return b;
    };
    const std::vector<Case> cases = {
        {"not a ZIP member", kTypeZip, Counts16(Curves(0, 4, 4))},
        {"stored, not deflated", kTypeZip, corrupt(8, 0)},
        {"encrypted", kTypeZip, corrupt(6, 1)},
        {"bad deflate data", kTypeZip, corrupt(40, 0xFF)},
        {"deflate stream cut short", kTypeZip, Bytes(member.begin(), member.end() - 8)},
        {"member shorter than the image", kTypeZip, Zip(Counts16(Curves(0, 3, 4)))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.file.blocks = {{c.type, c.payload}};
        f.file.dataBlockLength = 16400;  // an image in 16- and in 32-bit counts
        EXPECT_EQ(Read(f.file), -38);
        EXPECT_EQ(info.data, nullptr);
        EXPECT_EQ(top, nullptr);
    }
}

// ----- the info text ------------------------------------------------------

// Every field of the measurement description holds its own value.
SdtFile DescribedFile()
{
    // Each field gets a distinct value, so a field read from the wrong offset shows up as a
    // mismatch with kDescription.
    SdtFile file;
    Bytes &m = file.md;
    PutText(m, 0, "12:34:56");
    PutText(m, 9, "2024-01-31");
    PutText(m, 20, "ABCDEFGHIJKLMNOP");  // all 16 bytes, no zero
    Put(m, 36, 9, 2);
    const size_t floats[] = {38, 42, 46, 50, 54, 60, 64, 70, 74, 78, 92, 96, 107, 133, 165};
    // Floats get 1.5, 3.0, 4.5 and so on in offset order, matching cfd_ll, cfd_lh and cfd_zc in
    // kDescription.
    for (size_t i = 0; i < std::size(floats); ++i) PutF32(m, floats[i], 1.5f * float(i + 1));
    // Overwrites the seventh float, 10.5, with tac_r's value 5e-8.
    PutF32(m, 64, 5e-8f);
    const size_t shorts[] = {58, 68, 82, 84, 86, 88, 90, 100, 103, 105, 111, 113, 115,
                             137, 139, 141, 143, 145, 147, 169, 171, 189};
    // Shorts get -100, -101 and so on by position, stored in two's complement, so the text must
    // show them as signed: syn_fd is -100.
    for (size_t i = 0; i < std::size(shorts); ++i) Put(m, shorts[i], uint16_t(-100 - int(i)), 2);
    Put(m, 102, 0xFF, 1);  // overfl: -1
    PutText(m, 117, "SPC-150");
    const size_t ints[] = {149, 153, 157, 161, 173, 177, 181, 185, 191, 195};
    // 32-bit fields get -100000 and downwards, flbck_y being the first.
    for (size_t i = 0; i < std::size(ints); ++i) Put(m, ints[i], uint32_t(-100000 - int(i)), 4);
    // The last int slot, at offset 195, is overwritten with 150, the mod_type_code printed at the
    // end.
    Put(m, 195, 150, 4);
    // One count, so the file is valid as a single curve.
    file.blocks = {{0, Counts16({1})}};
    return file;
}

// Floats appear in exponent form with six decimals, integers in decimal, and texts no longer than
// their fields.
const char kDescription[] =
    "FIRST MEASUREMENT DESCRIPTION BLOCK:\n"
    "time: 12:34:56\ndate: 2024-01-31\nmod_ser_no: ABCDEFGHIJKLMNOP\nmeas_mode: 9\n"
    "cfd_ll: 1.500000e+00\ncfd_lh: 3.000000e+00\ncfd_zc: 4.500000e+00\ncfd_hf: 6.000000e+00\n"
    "syn_zc: 7.500000e+00\nsyn_fd: -100\nsyn_hf: 9.000000e+00\ntac_r: 5.000000e-08\n"
    "tac_g: -101\ntac_of: 1.200000e+01\ntac_ll: 1.350000e+01\ntac_lh: 1.500000e+01\n"
    "adc_re: -102\neal_de: -103\nncx: -104\nncy: -105\npage: -106\ncol_t: 1.650000e+01\n"
    "rep_t: 1.800000e+01\nstopt: -107\noverfl: -1\nuse_motor: -108\nsteps: -109\n"
    "offset: 1.950000e+01\ndither: -110\nincr: -111\nmem_bank: -112\nmod_type: SPC-150\n"
    "syn_th: 2.100000e+01\ndead_time_comp: -113\npolarity_l: -114\npolarity_f: -115\n"
    "polarity_p: -116\nlinediv: -117\naccumulate: -118\nflbck_y: -100000\nflbck_x: -100001\n"
    "bord_u: -100002\nbord_l: -100003\npix_time: 2.250000e+01\npix_clk: -119\ntrigger: -120\n"
    "scan_x: -100004\nscan_y: -100005\nscan_rx: -100006\nscan_ry: -100007\nfifo_typ: -121\n"
    "epx_div: -100008\nmod_type_code: 150\n";

class SdtInfo : public Sdt {
protected:
    // Frees the text before the base TearDown, whose open-descriptor check then runs.
    void TearDown() override
    {
        std::free(text);
        Sdt::TearDown();
    }
    int ReadInfo(const std::string &path)
    {
        std::free(text);
        text = reinterpret_cast<char *>(1);  // must be reset
        // Because text holds a non-null marker that must never be freed, a failure that left it in
        // place would show in the null checks.
        return ReadSdtInfo(path.c_str(), &text);
    }
    char *text = nullptr;
};

TEST_F(SdtInfo, TextHoldsBothBlocksAsTheyStandAndEveryField)
{
    const SdtFile file = DescribedFile();
    ASSERT_EQ(ReadInfo(Write(file.Build())), 0);
    const std::string expected = "INFO BLOCK:\n" + file.info + "SETUP BLOCK:\n" + file.setup +
                                 kDescription;
    ASSERT_EQ(std::string(text), expected.substr(0, expected.find('\0')))
        << "the setup block's own zero byte ends the string";
    // Reading past the first zero also checks the rest of the text, including the description and
    // the final terminator.
    EXPECT_EQ(std::string(text, expected.size() + 1), expected + std::string(1, '\0'));
}

// Lengths above 32767 are lengths, not negative numbers.
TEST_F(SdtInfo, LongBlocksAreCopiedWhole)
{
    SdtFile file = DescribedFile();
    // Both lengths exceed 32767, and the filler holds no zero byte, so the whole text compares as
    // one C string.
    file.info = std::string(40000, 'i');
    file.setup = std::string(65535, 's');
    ASSERT_EQ(ReadInfo(Write(file.Build())), 0);
    const std::string expected = "INFO BLOCK:\n" + file.info + "SETUP BLOCK:\n" + file.setup +
                                 kDescription;
    EXPECT_EQ(std::string(text), expected);
}

TEST_F(SdtInfo, BrokenFilesAreRefusedWithTheirCode)
{
    const SdtFile file = DescribedFile();
    int64_t md = 0;
    const Bytes good = file.Build(&md);
    // cut and with mirror Fixture's Cut and With for the info reader.
    auto cut = [&](size_t size) { return Bytes(good.begin(), good.begin() + ptrdiff_t(size)); };
    auto with = [&](size_t at, int64_t value, int n) {
        Bytes b = good;
        Put(b, at, uint64_t(value), n);
        return b;
    };
    // The cases assume the info block at offset 42 with the setup block right behind it; cutting
    // one byte short of each end gives -14 and -16.
    const size_t infoEnd = 42 + file.info.size();
    const size_t setupEnd = infoEnd + file.setup.size();
    struct Case {
        const char *what;
        Bytes bytes;
        int code;
    };
    // Codes run from -4 for an empty file through -12 for the header fields in order, then the
    // block offsets and cuts. The numbering differs from ReadSdtData's.
    const std::vector<Case> cases = {
        {"empty file", {}, -4},
        {"ends in info_offset", cut(5), -5},
        {"ends in info_length", cut(7), -6},
        {"ends in setup_offset", cut(11), -7},
        {"ends in setup_length", cut(13), -8},
        {"ends in data_block_offset", cut(17), -9},
        {"ends in data_block_count", cut(19), -10},
        {"ends in data_block_length", cut(23), -11},
        {"ends in meas_desc_offset", cut(27), -12},
        {"info block before the file", with(2, -1, 4), -13},
        {"info block cut short", cut(infoEnd - 1), -14},
        {"setup block before the file", with(8, -1, 4), -15},
        {"setup block cut short", cut(setupEnd - 1), -16},
        {"measurement description before the file", with(24, -1, 4), -17},
        {"measurement description cut short", cut(size_t(md) + 198), -20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadInfo(Write(c.bytes)), c.code);
        EXPECT_EQ(text, nullptr);
    }
    // A missing file gives -1 here, not -10 as from ReadSdtData, and text still ends up null.
    EXPECT_EQ(ReadInfo(folder_ + "/missing.sdt"), -1);
    EXPECT_EQ(text, nullptr);
}

// ----- real files -----------------------------------------------------------

struct RealFile {
    const char *name;
    int height, width, timeChannels;
    float tacR;
    int tacG;
    uint64_t sum;       // of all counts
    uint64_t weighted;  // of count x (position % 1000003)
    int modTypeCode;
};

void PrintTo(const RealFile &r, std::ostream *os) { *os << r.name; }

class SdtReal : public Sdt, public ::testing::WithParamInterface<RealFile> {};

TEST_P(SdtReal, Reads)
{
    const RealFile &r = GetParam();
    const std::string path = std::string(KALMIO_REALDATA_DIR) + "/sdt/" + r.name;
    ASSERT_EQ(Read(path), 0);
    EXPECT_EQ(info.height, r.height);
    EXPECT_EQ(info.width, r.width);
    EXPECT_EQ(info.timeChannels, r.timeChannels);
    // The same float division as the reader, so exact equality holds.
    EXPECT_EQ(info.timeRange, r.tacR / float(r.tacG));
    // The last pixel's pointer must land on the last curve of info.data, which ties top's layout
    // to the contiguous counts.
    EXPECT_EQ(static_cast<uint16_t ***>(top)[r.height - 1][r.width - 1],
              info.data + (int64_t(r.height) * r.width - 1) * r.timeChannels);
    const int64_t n = int64_t(r.height) * r.width * r.timeChannels;
    uint64_t sum = 0, weighted = 0;
    // Position i is the index into info.data; the modulus keeps each weight below 1000003.
    for (int64_t i = 0; i < n; ++i) {
        sum += info.data[i];
        weighted += uint64_t(info.data[i]) * uint64_t(i % 1000003);
    }
    EXPECT_EQ(sum, r.sum);
    EXPECT_EQ(weighted, r.weighted);

    // The setup blocks hold binary parameters, zero bytes among them: the
    // measurement description is found behind the two blocks' lengths.
    std::ifstream in(path, std::ios::binary);
    uint8_t header[14];
    ASSERT_TRUE(in.read(reinterpret_cast<char *>(header), sizeof header));
    // The info and setup lengths are read as unsigned little-endian 16-bit values from header
    // bytes 6–7 and 12–13.
    const size_t infoLength = header[6] | header[7] << 8, setupLength = header[12] | header[13] << 8;
    char *text = nullptr;
    ASSERT_EQ(ReadSdtInfo(path.c_str(), &text), 0);
    // "INFO BLOCK:\n" is 12 characters and "SETUP BLOCK:\n" is 13, so start spans both headings
    // and the info block, and the description begins setupLength bytes further on.
    const std::string start(text, 12 + infoLength + 13);
    // Building from a char pointer stops at the first zero, so description runs from its heading
    // to the end of the text.
    const std::string description = text + 12 + infoLength + 13 + setupLength;
    std::free(text);
    // rfind at position 0 is a starts-with test.
    EXPECT_EQ(start.rfind("INFO BLOCK:\n*IDENTIFICATION\r\n", 0), 0u);
    // The last 15 characters are the info block's closing CR LF and the 13-character setup
    // heading.
    EXPECT_EQ(start.substr(start.size() - 15), "\r\nSETUP BLOCK:\n");
    EXPECT_EQ(description.rfind("FIRST MEASUREMENT DESCRIPTION BLOCK:\ntime: ", 0), 0u);
    const std::string last = "\nmod_type_code: " + std::to_string(r.modTypeCode) + "\n";
    // Guards the substr below, which needs the description to be longer than its expected last
    // line.
    ASSERT_GT(description.size(), last.size());
    EXPECT_EQ(description.substr(description.size() - last.size()), last);
}

// Sums from the files' own blocks (the first block of two-channel files).
INSTANTIATE_TEST_SUITE_P(
    Samples, SdtReal,
    ::testing::Values(
        RealFile{"FLIM.sdt", 64, 64, 256, 5.004481451464926e-08f, 4, 1005602, 670479205402u, 730},
        RealFile{"temporal.sdt", 1, 1, 4096, 5.004481451464926e-08f, 15, 505496, 287803459u, 17040190},
        RealFile{"IRF_2ch_uint32.sdt", 1, 1, 4096, 5.995401863856387e-08f, 5, 9223, 18830679u, 33685654},
        RealFile{"SDT_c01.sdt", 512, 512, 256, 5.995401863856387e-08f, 5, 5359, 2712996652u, 33685654}),
    [](const auto &info) {
        // Strips the extension, since gtest test names may hold only letters, digits and
        // underscores.
        std::string name = info.param.name;
        return name.substr(0, name.find('.'));
    });

}  // namespace
