// One image to and from a JPEG file, and one image from BMP, TIFF and AIPD
// files: round trips, refusals and cancel, and files made by ImageMagick.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "stacks_fixture.h"

using namespace stacktest;

namespace {

// Adds nothing to StackTest, so the JPEG tests share its helpers (File, Own, Messages,
// ProgressTitles) and googletest builds a fresh fixture for each test.
class JpegStackTest : public StackTest {};

TEST_F(JpegStackTest, QualitySettingIsClamped)
{
    // Each pair is the value given and the value the setter must store: -5 becomes 0, 150 becomes
    // 100, 75 and 0 pass through. The setter returns 0 in every case, so clamping is never
    // reported to the caller.
    for (auto [given, stored] : {std::pair{-5, 0}, {150, 100}, {75, 75}, {0, 0}}) {
        EXPECT_EQ(TWN_SetJPEGCompression(given), 0);
        EXPECT_EQ(imageio::defaultJPEGCompression, stored);
    }
}

TEST_F(JpegStackTest, GreyImageRoundTrip)
{
    IPIImageRef image = Ramp8(32, 16);
    const std::string path = File("g.jpg");
    // The image is saved at quality 100, the highest the setter keeps, so the bytes read back can
    // be checked against a small tolerance below.
    ASSERT_EQ(TWN_saveImageToJPEGFile(image, path.c_str(), 100), 0);
    IPIImageRef read[1] = {};
    // The reader fills nDims and dims: two dimensions, width first, so 32 then 16 for this ramp.
    int nDims = 0, dims[2] = {};
    ASSERT_EQ(TWN_readImageFromJPEGFile(path.c_str(), read, &nDims, dims), 0);
    Own(read, 1);
    EXPECT_EQ(nDims, 2);
    EXPECT_EQ(dims[0], 32);
    EXPECT_EQ(dims[1], 16);
    EXPECT_EQ(Info(read[0]).pixelType, IPI_PIXEL_U8);
    const Bytes want = Pixels<unsigned char>(image, IPI_ARRAY_UNSIGNED_CHAR);
    const Bytes got = Pixels<unsigned char>(read[0], IPI_ARRAY_UNSIGNED_CHAR);
    ASSERT_EQ(got.size(), want.size());
    // JPEG is lossy even at quality 100, so each byte only has to land within 3 of the original;
    // the index streamed on failure names the pixel that drifted.
    for (size_t k = 0; k < got.size(); ++k) ASSERT_NEAR(got[k], want[k], 3) << k;
    // One title per call and in call order, which shows the save and the read each opened exactly
    // one progress dialog.
    EXPECT_EQ(ProgressTitles(), (std::vector<std::string>{"Saving JPEG Image", "Reading JPEG Image"}));
}

// Blocks of pure red, green and blue keep their places and colours.
TEST_F(JpegStackTest, ColourImageKeepsItsPlanes)
{
    std::vector<uint32_t> rgb;
    // Column x takes colours[x / 16], so columns 0 to 15 are red, 16 to 31 green and 32 to 47 blue
    // across all 16 rows.
    const uint32_t colours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 48; ++x) rgb.push_back(colours[x / 16]);
    IPIImageRef image = Colour(48, 16, rgb);
    ASSERT_EQ(TWN_saveImageToJPEGFile(image, File("c.jpg").c_str(), 100), 0);
    IPIImageRef read[1] = {};
    // nDims and dims may be null when the caller only wants the image.
    ASSERT_EQ(TWN_readImageFromJPEGFile(File("c.jpg").c_str(), read, nullptr, nullptr), 0);
    Own(read, 1);
    ASSERT_EQ(Info(read[0]).pixelType, IPI_PIXEL_RGB32);
    const std::vector<uint32_t> got = Colours(read[0]);
    // Row 8 is sampled at x 4, 24 and 44, the middle of each 16-column block, away from the edges
    // where JPEG blurs one colour into the next. At x 24 the index is 8 * 48 + 24 = 408 and the
    // expected colour is colours[1], green.
    for (int x : {4, 24, 44}) {
        const uint32_t c = got[size_t(8 * 48 + x)];
        const uint32_t want = colours[x / 16];
        // The shifts pick out the three 8-bit channels, and each must lie within 8 of the pure
        // colour.
        for (int shift : {0, 8, 16}) {
            EXPECT_NEAR(int(c >> shift & 255), int(want >> shift & 255), 8) << x;
        }
    }
}

TEST_F(JpegStackTest, WriterRefusals)
{
    // The one message both refused types must post, in this exact form.
    const std::string unsupported =
        "Error|TWN_saveImageToJPEGFile\nImage format not supported by JPEG.";
    struct Case {
        const char *name;
        int pixelType;
        int result;
        std::vector<std::string> messages;
        bool noPath = false;   // no file to open: nothing is printed about it
    } cases[] = {
        {"complex", IPI_PIXEL_COMPLEX, -39, {unsupported}},
        {"float", IPI_PIXEL_SGL, -39, {unsupported}},
        {"16-bit", IPI_PIXEL_I16, 1, {}},
        {"no path", IPI_PIXEL_U8, 1, {}, true},
    };
    // Complex and float images must return -39 and post the unsupported message. A 16-bit image
    // and a null path must both return 1 without any message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the popups of earlier cases, so Messages() holds only what this case posts.
        enginetest::ClearPopupLog();
        IPIImageRef image = Empty(c.pixelType);
        IPI_SetImageSize(image, 4, 4);
        const std::string path = File("x.jpg");
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(TWN_saveImageToJPEGFile(image, c.noPath ? nullptr : path.c_str(), 75),
                  c.result);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        if (c.noPath) {
            EXPECT_EQ(printed, "");
        }
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_TRUE(Entries().empty());
    }
}

TEST_F(JpegStackTest, CancelAtEachStage)
{
    IPIImageRef colour = Colour(2, 2, {1, 2, 3, 4});
    // Cancelling at progress update 1, 2 or 3 must give -35, -36 or -38 respectively. In each of
    // these cases the writer must still close its progress dialog.
    for (auto [update, result] : {std::pair{1, -35}, {2, -36}, {3, -38}}) {
        SCOPED_TRACE(update);
        enginetest::CancelProgressAtUpdate(update);
        EXPECT_EQ(TWN_saveImageToJPEGFile(colour, File("x.jpg").c_str(), 75), result);
        EXPECT_TRUE(Entries().empty());
        EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
    }
    // Update 0 lets the next two saves run to the end. The colour and grey files they leave are
    // the inputs of the cancelled reads below.
    enginetest::CancelProgressAtUpdate(0);
    ASSERT_EQ(TWN_saveImageToJPEGFile(colour, File("c.jpg").c_str(), 75), 0);
    ASSERT_EQ(TWN_saveImageToJPEGFile(Ramp8(4, 4), File("g.jpg").c_str(), 75), 0);
    // Each read names a file, the progress update at which to cancel, and the code expected. The
    // grey file lists updates 1 and 2, and the colour file lists updates 1, 2, 4 and 5, each with
    // its own code.
    struct Read {
        const char *file;
        int update;
        int result;
    } reads[] = {{"g.jpg", 1, -52}, {"g.jpg", 2, -59}, {"c.jpg", 1, -53},
                 {"c.jpg", 2, -57}, {"c.jpg", 4, -58}, {"c.jpg", 5, -59}};
    for (const Read &r : reads) {
        SCOPED_TRACE(testing::Message() << r.file << " " << r.update);
        enginetest::CancelProgressAtUpdate(r.update);
        IPIImageRef images[1] = {};
        EXPECT_EQ(TWN_readImageFromJPEGFile(File(r.file).c_str(), images, nullptr, nullptr),
                  r.result);
        // A cancelled read may or may not have made an image, so the slot is handed to Own either
        // way.
        Own(images, 1);
        EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
    }
}

TEST_F(JpegStackTest, UnreadableFileIsReported)
{
    // Three bytes that hold no JPEG. A missing file and a malformed file must both return -49,
    // leave the slot at 0 and post the same error.
    WriteFile(File("bad.jpg"), {'n', 'o', 't'});
    for (const char *name : {"none.jpg", "bad.jpg"}) {
        enginetest::ClearPopupLog();
        IPIImageRef images[1] = {};
        EXPECT_EQ(TWN_readImageFromJPEGFile(File(name).c_str(), images, nullptr, nullptr), -49);
        EXPECT_EQ(images[0], 0);
        EXPECT_EQ(Messages(), std::vector<std::string>{"Error|Error 1 reading image file."});
    }
}

// Runs ImageMagick's convert with the arguments.
void Convert(const std::string &arguments)
{
    const std::string command = "convert " + arguments;
    // googletest's ASSERT inside a helper ends only Convert, not the calling test. The command is
    // streamed so a failing conversion shows what was run.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class StandardFileTest : public StackTest {};

// Files made by ImageMagick, and by the image-object library itself, read
// into the image type of their kind with their palette.
TEST_F(StandardFileTest, FilesReadIntoTheirImageTypes)
{
    // The path opens with a single quote so a directory name with spaces survives the shell. Each
    // Convert call closes the quote right after its file name.
    const std::string d = "'" + dir_.Path() + "/";
    // 4 x 2 pixels: black and white columns alternating.
    Convert("-size 4x2 pattern:gray50 -type bilevel " + d + "bw.bmp'");
    // A red image saved as a BMP with a palette of at most two colours.
    Convert("-size 4x2 xc:red -type palette -colors 2 " + d + "pal.bmp'");
    Convert("-size 4x2 xc:'#102030' -type truecolor " + d + "rgb.bmp'");
    // A 16-bit grey TIFF whose gradient runs from black on the top row to white on the bottom row.
    Convert("-size 4x2 gradient:black-white -depth 16 -type grayscale " + d + "g16.tif'");
    struct Case {
        const char *file;
        int pixelType;
        int colours;   // palette entries read, -1: the table is not touched
    } cases[] = {
        {"bw.bmp", IPI_PIXEL_U8, 2},
        {"pal.bmp", IPI_PIXEL_U8, -2},
        {"rgb.bmp", IPI_PIXEL_RGB32, 0},
        {"g16.tif", IPI_PIXEL_I16, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<int> table(256, -1);
        int count = -1, nDims = 0, dims[2] = {};
        IPIImageRef images[1] = {};
        ASSERT_EQ(readStandardImageIntoStack(File(c.file).c_str(), images, &nDims, dims,
                                             table.data(), &count),
                  0);
        Own(images, 1);
        EXPECT_EQ(Info(images[0]).pixelType, c.pixelType);
        EXPECT_EQ(nDims, 2);
        EXPECT_EQ(dims[0], 4);
        EXPECT_EQ(dims[1], 2);
        // A positive colours value must match count exactly. -2 asks only for at least one palette
        // entry, and 0 leaves count unchecked.
        if (c.colours > 0) {
            EXPECT_EQ(count, c.colours);
        } else if (c.colours == -2) {
            EXPECT_GE(count, 1);
        }
    }
    // The 1-bit file reads as 0 and 1.
    IPIImageRef bw[1] = {};
    // Every output after the image array may be null.
    ASSERT_EQ(readStandardImageIntoStack(File("bw.bmp").c_str(), bw, nullptr, nullptr, nullptr,
                                         nullptr),
              0);
    Own(bw, 1);
    for (unsigned char v : Pixels<unsigned char>(bw[0], IPI_ARRAY_UNSIGNED_CHAR)) {
        EXPECT_LE(v, 1);
    }
    // The pattern alternates columns, so the first two pixels of the top row must differ: one is 0
    // and the other 1.
    const Bytes values = Pixels<unsigned char>(bw[0], IPI_ARRAY_UNSIGNED_CHAR);
    EXPECT_NE(values[0], values[1]);
    // The colour BMP keeps its colour.
    IPIImageRef rgb[1] = {};
    ASSERT_EQ(readStandardImageIntoStack(File("rgb.bmp").c_str(), rgb, nullptr, nullptr, nullptr,
                                         nullptr),
              0);
    Own(rgb, 1);
    // Index 5 is x 1, y 1 of the 4-wide image. The lossless BMP must give back the exact colour.
    EXPECT_EQ(Colours(rgb[0])[5], 0x102030u);
    // The 16-bit gradient keeps its full range.
    IPIImageRef g16[1] = {};
    ASSERT_EQ(readStandardImageIntoStack(File("g16.tif").c_str(), g16, nullptr, nullptr, nullptr,
                                         nullptr),
              0);
    Own(g16, 1);
    // The top-left pixel must be 0 and the bottom-right 65535, so the reader keeps the full 16-bit
    // range instead of scaling it.
    const std::vector<uint16_t> grey = Pixels<uint16_t>(g16[0], IPI_ARRAY_UNSIGNED_SHORT);
    EXPECT_EQ(grey.front(), 0);
    EXPECT_EQ(grey.back(), 65535);
}

// An 8-bit AIPD file (the image-object library's own) does not touch the
// colour table; every pixel type comes back.
TEST_F(StandardFileTest, AipdFilesOfEveryType)
{
    // Values such as 1.5, -2 and 250 do not all fit U8 or I16. The check compares the read image
    // with the written one, never with these floats, so conversion on creation does not matter.
    const std::vector<float> values = {0, 1.5f, -2, 100, 7, 250};
    for (int type : {IPI_PIXEL_U8, IPI_PIXEL_I16, IPI_PIXEL_SGL}) {
        SCOPED_TRACE(type);
        IPIImageRef image = Image(type, 3, 2, values, IPI_ARRAY_FLOAT);
        ASSERT_EQ(IPI_WriteFile(image, File("a.aipd").c_str(), IPI_FILE_AIPD, nullptr, 0), 0);
        std::vector<int> table(256, -1);
        int count = -1;
        IPIImageRef read[1] = {};
        ASSERT_EQ(readStandardImageIntoStack(File("a.aipd").c_str(), read, nullptr, nullptr,
                                             table.data(), &count),
                  0);
        Own(read, 1);
        EXPECT_EQ(Info(read[0]).pixelType, type);
        EXPECT_EQ(Pixels<float>(read[0], IPI_ARRAY_FLOAT), Pixels<float>(image, IPI_ARRAY_FLOAT));
        // An AIPD file of any pixel type must leave all 256 table entries at -1.
        EXPECT_EQ(table, std::vector<int>(256, -1));
    }
}

TEST_F(StandardFileTest, FileThatCannotBeReadIsReported)
{
    IPIImageRef images[1] = {};
    int nDims = -1;
    const int result =
        readStandardImageIntoStack(File("none.bmp").c_str(), images, &nDims, nullptr, nullptr, nullptr);
    EXPECT_LT(result, 0);
    // On failure nDims keeps the -1 it held, and the message carries the negative code the
    // function returned.
    EXPECT_EQ(nDims, -1);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error|Error " + std::to_string(result) +
                                                   " reading image file."});
}

}  // namespace
