// JPEG files: round trips of grey, colour and 32-bit buffers, bitmaps, files
// that cannot be read, sizes refused before allocation, panel pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "ics_fixtures.h"
#include "imageio_fixture.h"
#include "internal/bitmaps.h"
#include "jpg.h"
#include "userint.h"

namespace {

// Reads the whole file into a vector. A path that cannot be opened gives an empty vector, just as
// an empty file does, so callers cannot tell the two apart.
std::vector<unsigned char> ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates or creates the file and writes exactly these bytes. An empty vector leaves an empty
// file, which the "Empty" bad-file case relies on.
void WriteBytes(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A smooth picture (JPEG keeps it closely): packed rows of `components`
// bytes per pixel.
std::vector<unsigned char> Gradient(int width, int height, int components)
{
    // Builds width x height pixels of `components` bytes each, with no row padding. a runs 0 to
    // 255 left to right and b runs 0 to 255 top to bottom; for example, width 33 and x = 16 give a
    // = 16*255/32 = 127. A width or height of 1 divides by 1 so that a or b stays 0.
    std::vector<unsigned char> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int a = x * 255 / (width > 1 ? width - 1 : 1);
            int b = y * 255 / (height > 1 ? height - 1 : 1);
            // Grey is the mean of a and b. Colour is (a, b, 255 - mean), and any channel past the
            // third is the constant c*40, so the fourth is 120.
            if (components == 1) {
                pixels.push_back(static_cast<unsigned char>((a + b) / 2));
            } else {
                pixels.push_back(static_cast<unsigned char>(a));
                pixels.push_back(static_cast<unsigned char>(b));
                pixels.push_back(static_cast<unsigned char>(255 - (a + b) / 2));
                for (int c = 3; c < components; ++c) pixels.push_back(static_cast<unsigned char>(c * 40));
            }
        }
    }
    return pixels;
}

// Writes a JPEG file with libjpeg directly (for the kinds the module does
// not write: CMYK, progressive).
void WriteWithLibjpeg(const std::string &path, int width, int height, int components,
                             J_COLOR_SPACE space, bool progressive, bool arithmetic = false)
{
    // Calls libjpeg directly so the files can have a colour space, progression or coding chosen
    // here. ASSERT_NE in this void helper only returns from the helper; the failure is still
    // recorded.
    std::vector<unsigned char> pixels = Gradient(width, height, components);
    std::FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager must be attached before jpeg_create_compress. libjpeg's standard handler
    // prints the message and ends the process on a fatal error.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    // input_components and in_color_space must be set before jpeg_set_defaults, which chooses its
    // defaults from them. Progression is then applied on top of those defaults.
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    if (progressive) jpeg_simple_progression(&cinfo);
    // Set after jpeg_set_defaults, which would otherwise reset the choice of coding.
    cinfo.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are packed, so row n starts at n * width * components bytes into the gradient.
        JSAMPROW row = pixels.data() + cinfo.next_scanline * static_cast<size_t>(width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

// The outputs of Jpg_ReadBitmapFromFile, preset to values no read gives.
unsigned char notAPixel;

// Every output starts at -7 or at the address of notAPixel, values no successful read produces.
// After a call, any output still at its preset shows that the reader never wrote it.
struct ReadResult {
    // The result code is preset too but left out of Untouched, because every call sets it.
    int result = -7;
    int bitmap = -7;
    unsigned char *data = &notAPixel;
    int rowBytes = -7, bitsPerPixel = -7, width = -7, height = -7;
    // True only when every output except the result still holds its preset. The failing-read tests
    // use it to require that nothing is handed back.
    bool Untouched() const
    {
        return bitmap == -7 && data == &notAPixel && rowBytes == -7 && bitsPerPixel == -7 && width == -7 && height == -7;
    }
};

// Reads a file (asking for a bitmap when withBitmap) and frees what it gave.
// `keep` receives the pixels (rowBytes x height bytes).
ReadResult Read(const std::string &path, bool withBitmap,
                       std::vector<unsigned char> *keep = nullptr)
{
    // Passes a writable copy of the path, since the reader takes a plain char pointer.
    ReadResult r;
    std::string name = path;
    // With withBitmap false, a null bitmap pointer is passed, so r.bitmap must stay -7.
    r.result = Jpg_ReadBitmapFromFile(withBitmap ? &r.bitmap : nullptr, &r.data, &r.rowBytes,
                                      &r.bitsPerPixel, &r.width, &r.height, name.data());
    // A changed data pointer means the reader handed over pixels. They are copied into `keep`
    // (rowBytes * height bytes) and then released with free.
    if (r.data != &notAPixel) {
        if (keep) keep->assign(r.data, r.data + static_cast<size_t>(r.rowBytes) * r.height);
        std::free(r.data);
        r.data = nullptr;
    }
    return r;
}

// The frame marker of a JPEG file (0xC0 baseline, 0xC1 extended, 0xC2
// progressive, ...) and its offset, or {0, 0} when there is none before the
// first scan.
struct Frame {
    int marker = 0;
    size_t offset = 0;
};
// Walks the marker segments that follow the start-of-image marker. Each segment is 0xFF, a marker
// byte, then a big-endian length that counts the two length bytes but not the marker. The returned
// offset points at the 0xFF of the frame marker, so +4 is the precision byte, +5/+6 the height and
// +7/+8 the width.
Frame FindFrame(const std::vector<unsigned char> &bytes)
{
    size_t i = 2;  // after the start-of-image marker
    // The i + 4 bound keeps both length bytes inside the file. A byte other than 0xFF, such as
    // fill bytes or damage, ends the walk with {0, 0}.
    while (i + 4 <= bytes.size() && bytes[i] == 0xFF) {
        int marker = bytes[i + 1];
        // 0xC4, 0xC8 and 0xCC lie in the 0xC0 to 0xCF range but are not frame markers, so they are
        // skipped like any other segment.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return {marker, i};
        }
        // 0xDA starts the first scan; a frame header can only come before it.
        if (marker == 0xDA) break;
        // For example, FF E0 00 10 at i = 2 moves i to 2 + 2 + 16 = 20.
        i += 2 + (size_t(bytes[i + 2]) << 8 | bytes[i + 3]);
    }
    return {};
}

int MaxDifference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    // A size mismatch starts at 256, above any byte difference. Every tolerance used here is below
    // 256, so such a mismatch always fails the check; otherwise only the common prefix is
    // compared.
    int most = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    }
    return most;
}

// Fixture for the JPEG tests. Each test gets a fresh temporary folder through `dir`, plus the
// library reset done by ImageIOTest.
class Jpg : public ImageIOTest {
protected:
    std::string File(const std::string &name) const { return dir.File(name); }
    // Saves a buffer; the module's result.
    int Save(std::vector<unsigned char> &pixels, int bitsPerPixel, int width, int height,
             const std::string &path, int quality = 100)
    {
        // rowBytes is passed as width * bitsPerPixel / 8 with no padding; for example, 33 pixels
        // at 24 bits make 99 bytes. Quality defaults to 100.
        std::string name = path;
        return Jpg_SaveBitmapToFile(pixels.data(), width * bitsPerPixel / 8, bitsPerPixel, width,
                                    height, name.data(), quality);
    }
    icsfixture::TempDir dir;
};

// ---------------------------------------------------------------------------
// Pixel copies

TEST_F(Jpg, PixelCopiesReorderAndPickTheMiddleByte)
{
    // Two 4-byte pixels are packed in place into two 3-byte pixels, with the first three bytes
    // reversed and the fourth dropped: (1,2,3,4)(5,6,7,8) become 3,2,1 and 7,6,5. Working in place
    // is possible because the write position never passes the read position.
    std::vector<unsigned char> pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    Jpg_CopyRGB32to24(pixels.data(), pixels.data(), 2);
    EXPECT_EQ(std::vector<unsigned char>(pixels.begin(), pixels.begin() + 6),
              std::vector<unsigned char>({3, 2, 1, 7, 6, 5}));

    struct Case {
        int pixelBytes;
        std::vector<unsigned char> grey;
    };
    // The expected values take byte 1 of each pixel at a stride of pixelBytes. Stride 3 gives
    // source[1] and source[4], that is 2 and 5; stride 4 gives 2 and 6; stride 1 gives source[1]
    // and source[2], that is 2 and 3.
    for (const Case &c : {Case{3, {2, 5}}, Case{4, {2, 6}}, Case{1, {2, 3}}}) {
        std::vector<unsigned char> source = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        std::vector<unsigned char> grey(2, 0);
        Jpg_CopyRGBtoGray(grey.data(), source.data(), 2, c.pixelBytes);
        EXPECT_EQ(grey, c.grey) << "pixelBytes " << c.pixelBytes;
    }
}

// ---------------------------------------------------------------------------
// Writing and reading back

// A picture's depth and size, as test parameter.
struct Picture {
    int bitsPerPixel, width, height;
};

void PrintTo(const Picture &t, std::ostream *os)
{
    *os << t.bitsPerPixel << " bits, " << t.width << " x " << t.height;
}

// A test-name suffix such as bpp24_33x17.
std::string PictureName(const ::testing::TestParamInfo<Picture> &info)
{
    return "bpp" + std::to_string(info.param.bitsPerPixel) + "_" + std::to_string(info.param.width)
           + "x" + std::to_string(info.param.height);
}

class JpgRoundTrip : public Jpg, public ::testing::WithParamInterface<Picture> {};

// Saves a gradient, checks that the buffer was not changed, then reads it back without a bitmap.
// Sizes and depth must match exactly, and values may differ by at most 1 for grey and 20 for
// colour.
TEST_P(JpgRoundTrip, BuffersComeBackWithTheirSizesAndCloseValues)
{
    const Picture &t = GetParam();
    std::vector<unsigned char> pixels = Gradient(t.width, t.height, t.bitsPerPixel / 8);
    const std::vector<unsigned char> original = pixels;
    ASSERT_EQ(Save(pixels, t.bitsPerPixel, t.width, t.height, File("a.jpg")), 0);
    EXPECT_EQ(pixels, original);  // 8- and 24-bit buffers are left alone

    std::vector<unsigned char> back;
    ReadResult r = Read(File("a.jpg"), false, &back);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.width, t.width);
    EXPECT_EQ(r.height, t.height);
    EXPECT_EQ(r.bitsPerPixel, t.bitsPerPixel);
    EXPECT_EQ(r.rowBytes, t.width * t.bitsPerPixel / 8);
    EXPECT_EQ(r.bitmap, -7);  // no bitmap asked for
    EXPECT_LE(MaxDifference(back, original), t.bitsPerPixel == 8 ? 1 : 20);
}

// The sizes include 33 x 17, which is not a whole number of 8- or 16-pixel blocks, as well as a
// single pixel and a one-pixel-wide column.
INSTANTIATE_TEST_SUITE_P(Buffers, JpgRoundTrip,
                         ::testing::Values(Picture{8, 33, 17}, Picture{8, 1, 1}, Picture{24, 33, 17},
                                           Picture{24, 16, 16}, Picture{24, 1, 40}),
                         PictureName);

// At qualities 100, 75 and 1 the frame marker must be 0xC0, baseline. File sizes must shrink
// strictly as quality falls.
TEST_F(Jpg, EveryQualityGivesABaselineFile)
{
    std::vector<size_t> sizes;
    for (int quality : {100, 75, 1}) {
        std::vector<unsigned char> pixels = Gradient(64, 64, 3);
        std::string path = File(std::to_string(quality) + "q.jpg");
        ASSERT_EQ(Save(pixels, 24, 64, 64, path, quality), 0);
        std::vector<unsigned char> bytes = ReadBytes(path);
        EXPECT_EQ(FindFrame(bytes).marker, 0xC0) << "quality " << quality;
        sizes.push_back(bytes.size());
    }
    EXPECT_GT(sizes[0], sizes[1]);
    EXPECT_GT(sizes[1], sizes[2]);
}

// A 32-bit buffer is taken as blue, green, red and unused. After the save, the caller's buffer
// begins with 30,20,10,30,20,10: the pixels have been reordered to red, green, blue and packed to
// 3 bytes in place. The file then reads back as 24 bits.
TEST_F(Jpg, ThirtyTwoBitBuffersArePackedInPlaceAndSavedAsColour)
{
    // Rows of one colour, blue, green, red, unused: (10, 20, 30, 40) on the
    // first row, each next row 10 brighter in every channel.
    const int width = 5, height = 8;
    std::vector<unsigned char> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int v : {10, 20, 30, 40}) pixels.push_back(static_cast<unsigned char>(v + 10 * y));
        }
    }
    ASSERT_EQ(Save(pixels, 32, width, height, File("c.jpg")), 0);
    EXPECT_EQ(std::vector<unsigned char>(pixels.begin(), pixels.begin() + 6),
              std::vector<unsigned char>({30, 20, 10, 30, 20, 10}));

    std::vector<unsigned char> back;
    ReadResult r = Read(File("c.jpg"), false, &back);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.bitsPerPixel, 24);
    EXPECT_EQ(r.rowBytes, width * 3);
    std::vector<unsigned char> expected;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int v : {30, 20, 10}) expected.push_back(static_cast<unsigned char>(v + 10 * y));
        }
    }
    // Each row is a single colour, so a small tolerance of 3 is enough.
    EXPECT_LE(MaxDifference(back, expected), 3);
    // The caller's buffer holds the packed rows that were compressed.
    EXPECT_EQ(std::vector<unsigned char>(pixels.begin(), pixels.begin() + width * height * 3), expected);
}

TEST_F(Jpg, OtherDepthsFailAndLeaveAnEmptyFile)
{
    // Depths other than 8, 24 and 32 return 1. The 96-byte buffer covers the largest of these, 4 x
    // 4 at 6 bytes.
    for (int bitsPerPixel : {16, 0, 48}) {
        std::vector<unsigned char> pixels(4 * 4 * 6, 100);
        std::string path = File(std::to_string(bitsPerPixel) + "bits.jpg");
        EXPECT_EQ(Save(pixels, bitsPerPixel, 4, 4, path), 1);
        // Either no file or an empty one reads as empty here. The reader must then fail on it too.
        EXPECT_TRUE(ReadBytes(path).empty());
        EXPECT_EQ(Read(path, false).result, 1);
    }
}

TEST_F(Jpg, LibraryErrorsFailTheSave)
{
    std::vector<unsigned char> pixels(4 * 3, 1);
    // A zero width or height, and a width of 70000, which exceeds libjpeg's largest dimension, are
    // refused inside libjpeg. The save must return 1, and libjpeg's message must appear on stderr.
    for (auto [width, height] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{70000, 1}}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Save(pixels, 24, width, height, File("s.jpg")), 1) << width << " x " << height;
        EXPECT_NE(testing::internal::GetCapturedStderr(), "");  // the library's message
    }
    // A device that refuses every write.
    pixels = Gradient(64, 64, 3);
    testing::internal::CaptureStderr();
    // /dev/full accepts the open but fails every write, so the failure comes from libjpeg's output
    // stage rather than from opening the file.
    EXPECT_EQ(Save(pixels, 24, 64, 64, "/dev/full"), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Jpg, FilesThatCannotBeOpenedAreNamedOnStderr)
{
    const std::string missing = File("missing.jpg");
    testing::internal::CaptureStderr();
    ReadResult r = Read(missing, true);
    // The message must be exactly "can't open", the path and a newline. No output may be touched,
    // even though a bitmap was asked for.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't open " + missing + "\n");
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(r.Untouched());

    // The folder does not exist, so the open for writing fails and the same message format must
    // appear.
    const std::string unwritable = File("no/such/folder.jpg");
    std::vector<unsigned char> pixels(3, 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Save(pixels, 24, 1, 1, unwritable), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't open " + unwritable + "\n");
}

// ---------------------------------------------------------------------------
// Files the reader refuses

struct BadFile {
    // `name` becomes the test-name suffix, and `make` builds the damaged file at the given path.
    const char *name;
    void (*make)(Jpg &test, const std::string &path);
};

// A 64 x 64 colour file at quality 90, written by the module itself. It serves as the base for
// most damaged files and as the good file read afterwards.
void SaveColour(Jpg &, const std::string &path)
{
    std::vector<unsigned char> pixels = Gradient(64, 64, 3);
    std::string name = path;
    ASSERT_EQ(Jpg_SaveBitmapToFile(pixels.data(), 64 * 3, 24, 64, 64, name.data(), 90), 0);
}

void Cut(const std::string &path, double keep)
{
    std::vector<unsigned char> bytes = ReadBytes(path);
    // Keeps the leading fraction of the file; for example, 0.6 of a 1000-byte file keeps 600
    // bytes.
    bytes.resize(static_cast<size_t>(bytes.size() * keep));
    WriteBytes(path, bytes);
}

// Keeps the first `keep` of the coded data after the frame header and ends
// the file there with an end marker, as a writer that stopped early would.
void EndDataEarly(const std::string &path, double keep)
{
    std::vector<unsigned char> bytes = ReadBytes(path);
    const size_t sof = FindFrame(bytes).offset;
    // For example, with the frame marker at 200 in a 1200-byte file and keep 0.5, the file keeps
    // 200 + 500 bytes. It then gets FF D9, so the end marker is present but the coded rows stop
    // short.
    bytes.resize(sof + static_cast<size_t>((bytes.size() - sof) * keep));
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);
    WriteBytes(path, bytes);
}

// Sets the picture size in the frame header.
void SetFrameSize(const std::string &path, int width, int height)
{
    std::vector<unsigned char> bytes = ReadBytes(path);
    const size_t sof = FindFrame(bytes).offset;
    // Big-endian height at +5/+6 and width at +7/+8, after the marker, length and precision bytes.
    // For example, 4000 = 0x0FA0 is written as 0x0F then 0xA0.
    bytes[sof + 5] = static_cast<unsigned char>(height >> 8);
    bytes[sof + 6] = static_cast<unsigned char>(height);
    bytes[sof + 7] = static_cast<unsigned char>(width >> 8);
    bytes[sof + 8] = static_cast<unsigned char>(width);
    WriteBytes(path, bytes);
}

void PrintTo(const BadFile &f, std::ostream *os) { *os << f.name; }

class JpgBadFile : public Jpg, public ::testing::WithParamInterface<BadFile> {};

TEST_P(JpgBadFile, FailsWithNothingHandedBack)
{
    const std::string path = File("bad.jpg");
    // Builds the damaged file, then reads it asking for a bitmap. The read must fail and leave
    // every output at its preset.
    GetParam().make(*this, path);
    ReadResult r = Read(path, true);
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(r.Untouched());
    // The program goes on: a good file reads after it.
    SaveColour(*this, File("good.jpg"));
    EXPECT_EQ(Read(File("good.jpg"), true).result, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpgBadFile,
    ::testing::Values(
        BadFile{"Empty", [](Jpg &, const std::string &p) { WriteBytes(p, {}); }},
        BadFile{"Text",
                [](Jpg &, const std::string &p) {
                    std::string text = "this is not a picture\n";
                    WriteBytes(p, std::vector<unsigned char>(text.begin(), text.end()));
                }},
        BadFile{"TruncatedInTheHeader", [](Jpg &t, const std::string &p) { SaveColour(t, p); Cut(p, 0.05); }},
        BadFile{"TruncatedInTheRows", [](Jpg &t, const std::string &p) { SaveColour(t, p); Cut(p, 0.6); }},
        BadFile{"WithoutEndMarker",
                [](Jpg &t, const std::string &p) {
                    SaveColour(t, p);
                    std::vector<unsigned char> bytes = ReadBytes(p);
                    // Drops the last two bytes, the FF D9 end marker that the writer puts last.
                    bytes.resize(bytes.size() - 2);
                    WriteBytes(p, bytes);
                }},
        BadFile{"TruncatedProgressive",
                [](Jpg &, const std::string &p) {
                    WriteWithLibjpeg(p, 64, 64, 3, JCS_RGB, true);
                    Cut(p, 0.6);
                }},
        BadFile{"CorruptFrameHeader",
                [](Jpg &t, const std::string &p) {
                    SaveColour(t, p);
                    std::vector<unsigned char> bytes = ReadBytes(p);
                    // Sets the sample-precision byte of the frame header to 9. The reader must
                    // refuse this.
                    bytes[FindFrame(bytes).offset + 4] = 9;  // sample precision
                    WriteBytes(p, bytes);
                }},
        BadFile{"FourComponents",
                [](Jpg &, const std::string &p) { WriteWithLibjpeg(p, 16, 16, 4, JCS_CMYK, false); }},
        // Coded data that end at a marker before the picture does: libjpeg
        // only warns (Huffman) or says nothing (arithmetic coding) and makes
        // the rest up.
        BadFile{"DataEndAtAMarker", [](Jpg &t, const std::string &p) { SaveColour(t, p); EndDataEarly(p, 0.5); }},
        BadFile{"ArithmeticDataEndAtAMarker",
                [](Jpg &, const std::string &p) {
                    // A tall arithmetic-coded file gives enough rows that cutting to 30% ends well
                    // before the picture does.
                    WriteWithLibjpeg(p, 64, 256, 3, JCS_RGB, false, true);
                    EndDataEarly(p, 0.3);
                }},
        // Headers far larger than their data, as damaged files have them.
        BadFile{"FrameLargerThanItsData",
                [](Jpg &t, const std::string &p) { SaveColour(t, p); SetFrameSize(p, 4000, 3000); }},
        BadFile{"ProgressiveFrameLargerThanItsData",
                [](Jpg &, const std::string &p) {
                    // A 16 x 16 progressive file whose header claims 20000 x 20000.
                    WriteWithLibjpeg(p, 16, 16, 3, JCS_RGB, true);
                    SetFrameSize(p, 20000, 20000);
                }}),
    [](const auto &info) { return std::string(info.param.name); });

// Covers all four combinations of Huffman or arithmetic coding with sequential or progressive
// order. Every one must read back within 20 of the gradient, which needs a libjpeg built with
// arithmetic coding.
TEST_F(Jpg, ProgressiveAndArithmeticCodedFilesRead)
{
    for (const bool arithmetic : {false, true}) {
        for (const bool progressive : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "arithmetic " << arithmetic << " progressive " << progressive);
            WriteWithLibjpeg(File("p.jpg"), 64, 256, 3, JCS_RGB, progressive, arithmetic);
            std::vector<unsigned char> back;
            ReadResult r = Read(File("p.jpg"), false, &back);
            ASSERT_EQ(r.result, 0);
            EXPECT_LE(MaxDifference(back, Gradient(64, 256, 3)), 20);
        }
    }
}

// Headers whose sizes do not fit are refused before anything is decoded or
// allocated: libjpeg says nothing (it never reaches the missing rows).
class JpgHugeHeader : public Jpg, public ::testing::WithParamInterface<Picture> {};

// Saves a 16 x 16 file at the given depth, so the header's component count matches that depth. It
// then patches the frame size the same way SetFrameSize does.
TEST_P(JpgHugeHeader, IsRefusedBeforeAllocation)
{
    const Picture &h = GetParam();
    std::vector<unsigned char> pixels = Gradient(16, 16, h.bitsPerPixel / 8);
    ASSERT_EQ(Save(pixels, h.bitsPerPixel, 16, 16, File("h.jpg")), 0);
    std::vector<unsigned char> bytes = ReadBytes(File("h.jpg"));
    size_t sof = FindFrame(bytes).offset;
    bytes[sof + 5] = static_cast<unsigned char>(h.height >> 8);
    bytes[sof + 6] = static_cast<unsigned char>(h.height);
    bytes[sof + 7] = static_cast<unsigned char>(h.width >> 8);
    bytes[sof + 8] = static_cast<unsigned char>(h.width);
    WriteBytes(File("h.jpg"), bytes);

    testing::internal::CaptureStderr();
    ReadResult r = Read(File("h.jpg"), true);
    // Empty stderr shows that libjpeg never got far enough to complain.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(r.Untouched());
}

// For the third size, 34179 * 41887 = 1431655773, and times 3 that is 4294967319 = 2^32 + 23.
INSTANTIATE_TEST_SUITE_P(Sizes, JpgHugeHeader,
                         ::testing::Values(Picture{24, 60000, 60000},
                                           Picture{8, 40000, 40000},    // grey rows fit, the block not
                                           Picture{24, 34179, 41887}),  // 3*w*h wraps to 23 in 32 bits
                         PictureName);

// ---------------------------------------------------------------------------
// Bitmaps

TEST_F(Jpg, GreyFilesGiveEightBitBitmapsWithAGreyTable)
{
    // An 8-bit save followed by a read with a bitmap. The bitmap must be 8 deep and hold the same
    // bytes that were handed back.
    std::vector<unsigned char> pixels = Gradient(20, 10, 1);
    ASSERT_EQ(Save(pixels, 8, 20, 10, File("g.jpg")), 0);
    std::vector<unsigned char> back;
    ReadResult r = Read(File("g.jpg"), true, &back);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.bitsPerPixel, 8);
    EXPECT_EQ(r.rowBytes, 20);
    const engine::BitmapData *b = engine::FindBitmap(r.bitmap);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->depth, 8);
    EXPECT_EQ(b->width, 20);
    EXPECT_EQ(b->height, 10);
    EXPECT_EQ(b->bits, back);
    ASSERT_EQ(b->colorTable.size(), 256u);
    // The grey table maps index i to i in each of the three colour bytes; for example, entry 128
    // is 0x808080.
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(b->colorTable[i], i * 0x010101) << "entry " << i;
    }
    // Each test discards the bitmap it asked for.
    EXPECT_EQ(DiscardBitmap(r.bitmap), 0);
}

TEST_F(Jpg, ColourFilesGiveTwentyFourBitBitmaps)
{
    SaveColour(*this, File("c.jpg"));
    std::vector<unsigned char> back;
    ReadResult r = Read(File("c.jpg"), true, &back);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.bitsPerPixel, 24);
    EXPECT_EQ(r.rowBytes, 64 * 3);
    const engine::BitmapData *b = engine::FindBitmap(r.bitmap);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->depth, 24);
    // A 24-bit bitmap carries no colour table.
    EXPECT_TRUE(b->colorTable.empty());
    EXPECT_EQ(b->bits, back);
    EXPECT_EQ(DiscardBitmap(r.bitmap), 0);
}

// ---------------------------------------------------------------------------
// Panels and controls

class JpgPanel : public Jpg {
protected:
    // Base set-up comes first so the library is reset before the panel exists. An ASSERT here
    // stops the test before its body runs.
    void SetUp() override
    {
        Jpg::SetUp();
        // NewPanel takes top, left, height, width, so the panel is 80 wide and 60 high. That is
        // the size the whole-panel save must produce.
        panel = NewPanel(0, "pictures", 20, 20, 60, 80);
        ASSERT_GT(panel, 0);
        canvas = NewCtrl(panel, CTRL_CANVAS, "", 0, 0);
        ASSERT_GT(canvas, 0);
        SetCtrlAttribute(panel, canvas, ATTR_WIDTH, 40);
        SetCtrlAttribute(panel, canvas, ATTR_HEIGHT, 30);
        // MakeRect is top, left, height, width, and a height and width of -1 mean the whole
        // canvas. The red rectangle that follows covers columns 0 to 15 and rows 0 to 29, so the
        // rest of the 40 x 30 canvas stays cleared.
        CanvasClear(panel, canvas, MakeRect(0, 0, -1, -1));
        SetCtrlAttribute(panel, canvas, ATTR_PEN_COLOR, VAL_RED);
        SetCtrlAttribute(panel, canvas, ATTR_PEN_FILL_COLOR, VAL_RED);
        ASSERT_EQ(CanvasDrawRect(panel, canvas, MakeRect(0, 0, 30, 16), VAL_DRAW_FRAME_AND_INTERIOR), 0);
    }
    int panel = 0, canvas = 0;
};

TEST_F(JpgPanel, ControlAndPanelPicturesAreSaved)
{
    std::string path = File("canvas.jpg");
    ASSERT_EQ(Jpg_SavePanelControlToFile(panel, canvas, path.data(), 100), 0);
    std::vector<unsigned char> back;
    ReadResult r = Read(path, false, &back);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(std::vector<int>({r.width, r.height, r.bitsPerPixel}), std::vector<int>({40, 30, 24}));
    // Each byte is divided by 16 so that small JPEG errors vanish: 240 to 255 count as 15 and 0 to
    // 15 count as 0.
    auto at = [&](int x, int y) {
        const unsigned char *p = &back[static_cast<size_t>(y) * r.rowBytes + x * 3];
        return std::vector<int>({p[0] / 16, p[1] / 16, p[2] / 16});
    };
    // (4, 15) lies inside the red rectangle and (32, 15) lies outside it.
    EXPECT_EQ(at(4, 15), std::vector<int>({15, 0, 0}));     // red
    EXPECT_EQ(at(32, 15), std::vector<int>({15, 15, 15}));  // white

    path = File("panel.jpg");
    // Control 0 saves the whole panel. The save must also show no message.
    ASSERT_EQ(Jpg_SavePanelControlToFile(panel, 0, path.data(), 75), 0);
    r = Read(path, false);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(std::vector<int>({r.width, r.height}), std::vector<int>({80, 60}));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(JpgPanel, MissingPanelsAndControlsFailWithoutAFile)
{
    std::string path = File("none.jpg");
    // Control 999 does not exist on the panel, and panel + 1000 is not a panel. Both saves must
    // return 1 without creating a file or showing a message.
    EXPECT_EQ(Jpg_SavePanelControlToFile(panel, 999, path.data(), 75), 1);
    EXPECT_EQ(Jpg_SavePanelControlToFile(panel + 1000, 0, path.data(), 75), 1);
    EXPECT_TRUE(dir.Entries().empty());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(JpgPanel, FilesAreShownInPictureControls)
{
    // A picture button at top 35, left 0, beside the canvas.
    int picture = NewCtrl(panel, CTRL_PICTURE_BUTTON, "", 35, 0);
    ASSERT_GT(picture, 0);
    std::string path = File("c.jpg");
    SaveColour(*this, path);
    std::string missing = File("missing.jpg");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Jpg_ReadControlFromFile(panel, picture, 0, path.data()), 0);
    // The canvas is not a picture control, so it is refused.
    EXPECT_EQ(Jpg_ReadControlFromFile(panel, canvas, 0, path.data()), 1);  // not a picture control
    EXPECT_EQ(Jpg_ReadControlFromFile(panel, picture, 0, missing.data()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't open " + missing + "\n");
    // The bitmaps read for the control were discarded (ids are handed out in
    // turn and never reused).
    int next = 0;
    unsigned char pixel[3] = {};
    // The new bitmap gets the next id in turn. The two ids just before it are the latest ones the
    // control reads handed out, so both must no longer exist.
    ASSERT_EQ(NewBitmap(-1, 24, 1, 1, nullptr, pixel, nullptr, &next), 0);
    EXPECT_EQ(engine::FindBitmap(next - 1), nullptr);
    EXPECT_EQ(engine::FindBitmap(next - 2), nullptr);
}

}  // namespace
