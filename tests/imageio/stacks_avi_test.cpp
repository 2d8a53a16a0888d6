// Stacks of images as AVI movies: round trips with and without a colour
// table, limits, refusals and cancel, and movies made by ffmpeg; the width
// crop and the plane converters.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "avi.h"
#include "avi_fixture.h"
#include "stacks_fixture.h"

using namespace stacktest;

namespace {

class AviStackTest : public StackTest {
protected:
    // n frames of w x h whose pixels differ from frame to frame, row to row
    // and column to column.
    std::vector<IPIImageRef> Frames(int n, int w, int h)
    {
        std::vector<IPIImageRef> images;
        for (int i = 0; i < n; ++i) images.push_back(Ramp8(w, h, 50 * i));
        return images;
    }
};

std::vector<int> Palette()
{
    std::vector<int> t;
    for (int i = 0; i < 256; ++i) t.push_back(i << 16 | (255 - i) << 8 | ((i * 7 + 3) & 0xFF));
    return t;
}

TEST_F(AviStackTest, GreyStackReadsBackUprightWithItsPalette)
{
    std::vector<IPIImageRef> images = Frames(3, 8, 5);
    const std::vector<int> palette = Palette();
    const std::string path = File("m.avi");
    ASSERT_EQ(TWN_saveImageStackToAVIFileWithColourTable(path.c_str(), images.data(), 3,
                                                         palette.data()),
              0);
    std::vector<int> table(256, -1);
    IPIImageRef read[4] = {};
    int nDims = 0, dims[3] = {};
    ASSERT_EQ(TWN_readImageStackFromAVIFileWithColourTable(path.c_str(), read, 4, &nDims, dims,
                                                           table.data()),
              0);
    Own(read, 3);
    EXPECT_EQ(nDims, 3);
    EXPECT_EQ(std::vector<int>(dims, dims + 3), (std::vector<int>{8, 5, 3}));
    EXPECT_EQ(table, palette);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Info(read[i]).pixelType, IPI_PIXEL_U8);
        EXPECT_EQ(Pixels<unsigned char>(read[i], IPI_ARRAY_UNSIGNED_CHAR),
                  Pixels<unsigned char>(images[size_t(i)], IPI_ARRAY_UNSIGNED_CHAR));
    }
    EXPECT_EQ(read[3], 0);
    EXPECT_EQ(ProgressTitles(), (std::vector<std::string>{"Saving AVI Image", "Loading AVI Stack"}));

    // Without a table the movie is grey.
    ASSERT_EQ(TWN_saveImageStackToAVIFile(path.c_str(), images.data(), 1), 0);
    IPIImageRef one[1] = {};
    ASSERT_EQ(TWN_readImageStackFromAVIFileWithColourTable(path.c_str(), one, 1, &nDims, dims,
                                                           table.data()),
              0);
    Own(one, 1);
    EXPECT_EQ(nDims, 2);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(table[size_t(i)], i * 0x010101) << i;
}

TEST_F(AviStackTest, MaximumLimitsTheFramesRead)
{
    std::vector<IPIImageRef> images = Frames(10, 4, 2);
    ASSERT_EQ(TWN_saveImageStackToAVIFile(File("m.avi").c_str(), images.data(), 10), 0);
    IPIImageRef read[5] = {0, 0, 0, 0, -3};
    int nDims = 0, dims[3] = {};
    ASSERT_EQ(TWN_readImageStackFromAVIFile(File("m.avi").c_str(), read, 4, &nDims, dims), 0);
    Own(read, 4);
    EXPECT_EQ(nDims, 3);
    EXPECT_EQ(dims[2], 10);
    EXPECT_EQ(read[4], -3);
    EXPECT_EQ(Pixels<unsigned char>(read[3], IPI_ARRAY_UNSIGNED_CHAR),
              Pixels<unsigned char>(images[3], IPI_ARRAY_UNSIGNED_CHAR));
}

TEST_F(AviStackTest, WriterRefusals)
{
    const std::vector<IPIImageRef> grey = Frames(3, 8, 4);
    const std::vector<IPIImageRef> colour = {Colour(1, 1, {0xFF0000})};
    const std::vector<IPIImageRef> mixed = {Ramp8(8, 4), Ramp8(12, 4)};
    const std::string prefix = "Error|TWN_saveImageStackToAVIFileWithColourTable\n";
    struct Case {
        const char *name;
        const std::vector<IPIImageRef> *images;
        int count;
        std::string path;
        int cancelAt;
        int result;
        std::vector<std::string> messages;
    } cases[] = {
        {"no images", &grey, 0, "m.avi", 0, -21, {prefix + "Image stack contains no images."}},
        {"colour images", &colour, 1, "m.avi", 0, -24,
         {prefix + "Image format not supported by AVI."}},
        {"images of two sizes", &mixed, 2, "m.avi", 0, -22, {prefix + "Error reading the input image."}},
        {"cancelled", &grey, 3, "m.avi", 2, -25, {}},
        {"folder that does not exist", &grey, 3, "none/m.avi", 0, AVI_ERR_FILE,
         {"Error|Error -3 creating AVI file."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::ClearPopupLog();
        enginetest::CancelProgressAtUpdate(c.cancelAt);
        EXPECT_EQ(TWN_saveImageStackToAVIFileWithColourTable(
                      File(c.path).c_str(), const_cast<IPIImageRef *>(c.images->data()), c.count,
                      nullptr),
                  c.result);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_TRUE(Entries().empty());
        EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
    }
}

TEST_F(AviStackTest, ReaderRefusals)
{
    IPIImageRef images[1] = {};
    EXPECT_EQ(TWN_readImageStackFromAVIFile(File("none.avi").c_str(), images, 1, nullptr, nullptr),
              AVI_ERR_FILE);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error|Error -3 reading AVI file."});

    std::vector<IPIImageRef> frames = Frames(3, 4, 2);
    ASSERT_EQ(TWN_saveImageStackToAVIFile(File("m.avi").c_str(), frames.data(), 3), 0);
    enginetest::CancelProgressAtUpdate(2);
    IPIImageRef read[3] = {};
    int nDims = -1;
    EXPECT_EQ(TWN_readImageStackFromAVIFile(File("m.avi").c_str(), read, 3, &nDims, nullptr), -23);
    Own(read, 3);
    EXPECT_EQ(nDims, -1);
    EXPECT_NE(read[2], 0);
}

// A movie of a still scene is far smaller than its pixels; its frames are
// read where the memory available holds them, every frame the same picture.
// (60 of its 80 frames are read, as the images of 60 frames already take
// far more than the file's bytes.)
TEST_F(AviStackTest, StillSceneMovieReads)
{
    constexpr int kFrames = 80, kRead = 60;
    const std::string path = File("still.avi");
    avitest::MakeStillSceneMovie(path, kFrames);
    IPIImageRef read[kRead] = {};
    int nDims = 0, dims[3] = {};
    ASSERT_EQ(TWN_readImageStackFromAVIFile(path.c_str(), read, kRead, &nDims, dims), 0);
    Own(read, kRead);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    EXPECT_EQ(nDims, 3);
    EXPECT_EQ(std::vector<int>(dims, dims + 3), (std::vector<int>{640, 480, kFrames}));
    const std::vector<uint32_t> first = Colours(read[0]);
    const std::vector<uint32_t> last = Colours(read[kRead - 1]);
    ASSERT_EQ(first.size(), 640u * 480u);
    ASSERT_EQ(last.size(), first.size());
    EXPECT_NE(first.front(), first[240 * 640 + 320]) << "a picture, not a blank frame";
    // the last frame read is the first one again, but for what the lossy
    // coding changes (a byte in a thousand on average)
    double difference = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            difference += std::abs(int(first[i] >> shift & 0xFF) - int(last[i] >> shift & 0xFF));
        }
    }
    EXPECT_LT(difference / double(3 * first.size()), 0.5);
}

// Runs ffmpeg on raw frames of w x h pixels of the input pixel format with
// the given output options.
void Ffmpeg(const std::string &dir, const Bytes &frames, const std::string &input, int w, int h,
            const std::string &options, const std::string &out)
{
    WriteFile(dir + "/in.raw", frames);
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt " + input + " -s " +
                                std::to_string(w) + "x" + std::to_string(h) + " -i '" + dir +
                                "/in.raw' " + options + " '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Movies made by ffmpeg: uncompressed 24-bit, 16-bit (5 bits per colour) and
// motion JPEG become RGB images of the same picture.
TEST_F(AviStackTest, MoviesMadeByFfmpegRead)
{
    // Two frames of 8 x 4 in colours that 5 bits per channel hold exactly
    // (5-bit 16 is 0x84 in 8 bits), as rgb24 and as rgb555le pixels.
    const unsigned char levels[3] = {0, 16, 31};
    auto eight = [](unsigned v) { return static_cast<unsigned char>(v << 3 | v >> 2); };
    Bytes rgb, rgb555;
    std::vector<uint32_t> expected;
    for (int f = 0; f < 2; ++f)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const unsigned r = levels[(x + f) % 3], g = levels[y % 3], b = levels[(x / 2 + y) % 3];
                rgb.insert(rgb.end(), {eight(r), eight(g), eight(b)});
                const unsigned v = r << 10 | g << 5 | b;
                rgb555.insert(rgb555.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)});
                expected.push_back(uint32_t(eight(r)) << 16 | uint32_t(eight(g)) << 8 | eight(b));
            }
    struct Case {
        const char *name;
        const Bytes *input;
        const char *format;
        const char *options;
        int tolerance;
    } cases[] = {
        {"24-bit", &rgb, "rgb24", "-c:v rawvideo -pix_fmt bgr24", 0},
        {"16-bit", &rgb555, "rgb555le", "-c:v rawvideo -pix_fmt rgb555le", 0},
        {"motion JPEG", &rgb, "rgb24", "-c:v mjpeg -q:v 1 -pix_fmt yuvj444p", 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File(std::string(c.name).substr(0, 2) + ".avi");
        Ffmpeg(dir_.Path(), *c.input, c.format, 8, 4, c.options, path);
        IPIImageRef images[2] = {};
        int nDims = 0, dims[3] = {};
        ASSERT_EQ(TWN_readImageStackFromAVIFile(path.c_str(), images, 2, &nDims, dims), 0);
        Own(images, 2);
        EXPECT_EQ(std::vector<int>(dims, dims + 3), (std::vector<int>{8, 4, 2}));
        for (int f = 0; f < 2; ++f) {
            ASSERT_EQ(Info(images[f]).pixelType, IPI_PIXEL_RGB32);
            const std::vector<uint32_t> got = Colours(images[f]);
            ASSERT_EQ(got.size(), 32u);
            for (size_t k = 0; k < 32; ++k) {
                const uint32_t want = expected[size_t(f) * 32 + k];
                for (int shift : {0, 8, 16}) {
                    EXPECT_NEAR(int(got[k] >> shift & 255), int(want >> shift & 255), c.tolerance)
                        << "frame " << f << " pixel " << k;
                }
            }
        }
    }
}

TEST_F(AviStackTest, WidthIsCroppedToAMultipleOfFour)
{
    struct Case {
        int width;
        int result;
        int after;
    } cases[] = {{641, 1, 640}, {640, 0, 640}, {7, 1, 4}, {3, 0, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        IPIImageRef images[2] = {Ramp8(c.width, 3), Ramp8(c.width, 3, 1)};
        const Bytes first = Pixels<unsigned char>(images[1], IPI_ARRAY_UNSIGNED_CHAR);
        EXPECT_EQ(CheckImageWidth_bmp_avi(images, 2), c.result);
        for (IPIImageRef image : images) {
            EXPECT_EQ(Info(image).width, c.after);
            EXPECT_EQ(Info(image).height, 3);
        }
        const Bytes cropped = Pixels<unsigned char>(images[1], IPI_ARRAY_UNSIGNED_CHAR);
        EXPECT_EQ(cropped[size_t(c.after)], first[size_t(c.width)]);   // row 1 starts as before
    }
}

TEST_F(AviStackTest, PlaneConverters)
{
    const unsigned char r[2] = {1, 2}, g[2] = {3, 4}, b[2] = {5, 6};
    unsigned char packed[8];
    std::fill(packed, packed + 8, 0xEE);
    EXPECT_EQ(Copy3U8toRGB(r, g, b, packed, 2, 4), 0);
    EXPECT_EQ(Bytes(packed, packed + 8), (Bytes{5, 3, 1, 0, 6, 4, 2, 0}));

    const unsigned char rgb[6] = {10, 20, 30, 40, 50, 60};
    unsigned char p1[2], p2[2], p3[2];
    EXPECT_EQ(CopyRGBto3U8(rgb, p1, p2, p3, 2, 3), 0);
    EXPECT_EQ(Bytes(p1, p1 + 2), (Bytes{10, 40}));
    EXPECT_EQ(Bytes(p2, p2 + 2), (Bytes{20, 50}));
    EXPECT_EQ(Bytes(p3, p3 + 2), (Bytes{30, 60}));

    EXPECT_EQ(Copy3U8toRGB(r, g, nullptr, packed, 2, 4), -1);
    EXPECT_EQ(CopyRGBto3U8(rgb, p1, p2, nullptr, 2, 3), -1);
}

}  // namespace
