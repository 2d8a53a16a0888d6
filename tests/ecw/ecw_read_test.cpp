// Reading ECW files: the size read, the grey and colour line layouts, and
// every way a read fails.
#include "ecw_fixture.h"
#include "memory_figure.h"

using namespace ecwtest;

namespace {

// One fit case: a pattern file of fileWidth x fileHeight is read after
// TWN_SetECWMaxImageSize(limit). width x height is the size the image must come out at, while dims
// still report the file's own size.
struct FitCase {
    const char *name;
    uint32_t fileWidth, fileHeight;
    int limit;
    int width, height;   // expected size read
};

// Lets gtest name a case by its name alone in test output instead of printing the struct's bytes.
void PrintTo(const FitCase &c, std::ostream *os) { *os << c.name; }

class EcwFitTest : public EcwTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(EcwFitTest, ReadsAtTheFittedSizeAndReportsTheFileSize)
{
    const FitCase &c = GetParam();
    const std::string path = Path("fit.tsdk");
    WriteFile(path, c.fileWidth, c.fileHeight, 1);
    TWN_SetECWMaxImageSize(c.limit);

    // images[1] starts at 0 and is checked to stay 0, so a one-band read fills only the first
    // slot.
    IPIImageRef images[2] = {0, 0};
    int nDims = 0, dims[2] = {0, 0};
    ASSERT_EQ(TWN_readImageFromECWFile(path.c_str(), images, &nDims, dims), 0);
    Keep(images[0]);
    EXPECT_EQ(images[1], 0);
    EXPECT_EQ(nDims, 2);
    EXPECT_EQ(dims[0], static_cast<int>(c.fileWidth));
    EXPECT_EQ(dims[1], static_cast<int>(c.fileHeight));
    const IPIImageInfo info = Info(images[0]);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);

    // The whole file, all bands, resampled to the size read.
    const testsdk::ReadControl &sdk = Reading();
    // One band in the file gives the band list {0}. The rectangle is inclusive, so a 4000 x 3000
    // file is asked for as corners (0, 0) to (3999, 2999).
    EXPECT_EQ(sdk.setBandList, std::vector<uint32_t>{0});
    EXPECT_EQ(std::vector<uint32_t>(sdk.setRect, sdk.setRect + 4),
              (std::vector<uint32_t>{0, 0, c.fileWidth - 1, c.fileHeight - 1}));
    EXPECT_EQ(sdk.setWidth, static_cast<uint32_t>(c.width));
    EXPECT_EQ(sdk.setHeight, static_cast<uint32_t>(c.height));
    // No open views left shows that the reader closes its view after a successful read as well.
    EXPECT_EQ(sdk.openViews, 0);
    // The last pixel holds what the SDK gave for it.
    const uint32_t x = c.width - 1, y = c.height - 1;
    EXPECT_EQ(*PixelBytes(info, x, y),
              testsdk::PatternValue(testsdk::SourceIndex(0, c.fileWidth, c.width, x),
                                    testsdk::SourceIndex(0, c.fileHeight, c.height, y), 0));
    EXPECT_TRUE(Messages().empty());
}

// Each expected size keeps the file's aspect inside a limit x limit box, with the fraction
// dropped. WideAndFlat gives 30 * 800 / 5000 = 4.8, so 4 lines. SmallerThanTheLimit is not
// enlarged, and LimitZero still yields 1 x 1.
INSTANTIATE_TEST_SUITE_P(
    Sizes, EcwFitTest,
    ::testing::Values(FitCase{"Landscape", 4000, 3000, 800, 800, 600},
                      FitCase{"Portrait", 3000, 4000, 800, 600, 800},
                      FitCase{"SmallerThanTheLimit", 500, 400, 800, 500, 400},
                      FitCase{"WideAndFlat", 5000, 30, 800, 800, 4},
                      // Too thin to keep the aspect: one pixel wide, not 0.
                      FitCase{"Thin", 1, 5000, 800, 1, 800},
                      FitCase{"LimitZero", 40, 30, 0, 1, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(EcwTest, LoaderGivesBackTheSizeReadAndTheFileSize)
{
    const std::string path = Path("load.tsdk");
    WriteFile(path, 4000, 3000, 3);
    IPIImageRef images[1] = {0};
    // The width and height passed in bound the size read: 100 x 1000 fitted to a 4000 x 3000 file
    // gives 100 x 75 (3000 * 100 / 4000), and both come back overwritten with that size.
    int width = 100, height = 1000, fileWidth = 0, fileHeight = 0;
    ASSERT_EQ(LoadEcwFile(images, path.c_str(), &width, &height, &fileWidth, &fileHeight), 0);
    Keep(images[0]);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 75);
    EXPECT_EQ(fileWidth, 4000);
    EXPECT_EQ(fileHeight, 3000);
    // For the colour read, all three bands are asked for, in order.
    EXPECT_EQ(Reading().setBandList, (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(EcwTest, GreyFileReadsIntoAGreyImageWithABorderThroughItsRowStride)
{
    // 5 x 3, one band: every pixel distinct.
    std::vector<uint8_t> pixels(15);
    // 10 + 3 i runs from 10 to 52 over the 15 pixels, so a pixel taken from the wrong place shows
    // up as a wrong value.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(10 + 3 * i);
    const std::string path = Path("grey.tsdk");
    WriteFile(path, 5, 3, 1, pixels);

    IPIImageRef images[1] = {0};
    ASSERT_EQ(TWN_readImageFromECWFile(path.c_str(), images, nullptr, nullptr), 0);
    Keep(images[0]);
    const IPIImageInfo info = Info(images[0]);
    EXPECT_EQ(info.pixelType, IPI_PIXEL_U8);
    // The checks below step through pixelsPerLine rather than width, so they hold however wide the
    // bordered lines are.
    EXPECT_EQ(info.border, 2);
    ASSERT_EQ(info.width, 5);
    ASSERT_EQ(info.height, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(*PixelBytes(info, x, y), pixels[size_t(y) * 5 + x]) << x << "," << y;
        }
    }
    // Grey files take the band-interleaved path: one BIL read per line and no BGRA read.
    EXPECT_EQ(Reading().bilReads, 3);
    EXPECT_EQ(Reading().bgraReads, 0);
}

struct ColourCase {
    const char *name;
    uint32_t bands;
};

void PrintTo(const ColourCase &c, std::ostream *os) { *os << c.name; }

class EcwColourTest : public EcwTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(EcwColourTest, ColourFileReadsIntoAnRgbImage)
{
    const uint32_t bands = GetParam().bands;
    const uint32_t w = 3, h = 2;
    // Band b of pixel (x, y): 100 b + 10 y + x.
    std::vector<uint8_t> pixels;
    // The loops write the file's layout: line by line, and band by band within each line.
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t b = 0; b < bands; ++b) {
            for (uint32_t x = 0; x < w; ++x) pixels.push_back(uint8_t(100 * b + 10 * y + x));
        }
    }
    const std::string path = Path("colour.tsdk");
    WriteFile(path, w, h, bands, pixels);

    IPIImageRef images[1] = {0};
    int nDims = 0, dims[2] = {0, 0};
    ASSERT_EQ(TWN_readImageFromECWFile(path.c_str(), images, &nDims, dims), 0);
    Keep(images[0]);
    const IPIImageInfo info = Info(images[0]);
    EXPECT_EQ(info.pixelType, IPI_PIXEL_RGB32);
    EXPECT_EQ(info.border, 0);
    ASSERT_EQ(info.width, 3);
    ASSERT_EQ(info.height, 2);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t *p = PixelBytes(info, x, y);
            // Memory order blue, green, red, spare; red is band 0.
            EXPECT_EQ(p[0], 200 + 10 * y + x);
            EXPECT_EQ(p[1], 100 + 10 * y + x);
            EXPECT_EQ(p[2], 10 * y + x);
            EXPECT_EQ(p[3], bands == 4 ? 44 + 10 * y + x : 255);   // 300 wraps to 44
        }
    }
    EXPECT_EQ(Reading().bgraReads, 2);
    EXPECT_EQ(Reading().bilReads, 0);
}

INSTANTIATE_TEST_SUITE_P(Bands, EcwColourTest,
                         ::testing::Values(ColourCase{"Three", 3}, ColourCase{"Four", 4}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Failures: each gives -39 after "Error 1 reading image file.", closes the
// view, and writes no dims.

struct FailureCase {
    const char *name;
    uint32_t bands;
    // arm puts the failure into the reader's control record before the read. It is nullptr for the
    // cases that fail from the band count alone.
    void (*arm)(testsdk::ReadControl &);
    const char *firstMessage;   // shown before the reader's own, or nullptr
};

void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class EcwReadFailureTest : public EcwTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EcwReadFailureTest, FailsWithTheReadersMessage)
{
    const FailureCase &c = GetParam();
    const std::string path = Path("bad.tsdk");
    WriteFile(path, 8, 6, c.bands);
    if (c.arm) c.arm(Reading());

    IPIImageRef images[1] = {0};
    // -5 goes into nDims and dims so the test can see that a failed read leaves them untouched.
    int nDims = -5, dims[2] = {-5, -5};
    EXPECT_EQ(TWN_readImageFromECWFile(path.c_str(), images, &nDims, dims), -39);
    // Keep is still called, so any image left behind is disposed of at teardown.
    Keep(images[0]);
    EXPECT_EQ(nDims, -5);
    EXPECT_EQ(dims[0], -5);
    std::vector<std::string> expected;
    if (c.firstMessage) expected.push_back(c.firstMessage);
    expected.push_back("Error|Error 1 reading image file.");
    EXPECT_EQ(Messages(), expected);
    // openViews back at 0 shows that the view is closed on every failure path, including those
    // after the view was set.
    EXPECT_EQ(Reading().openViews, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EcwReadFailureTest,
    ::testing::Values(
        FailureCase{"ViewNotOpened", 1, [](testsdk::ReadControl &s) { s.failOpen = 1; }, nullptr},
        FailureCase{"ViewNotSet", 3, [](testsdk::ReadControl &s) { s.failSetView = 1; }, nullptr},
        FailureCase{"GreyLineFails", 1,
                    [](testsdk::ReadControl &s) {
                        s.failLine = 3;
                        s.failStatus = 42;
                    },
                    "|Error reading line 3 of the ECW file.\nStatus 42"},
        FailureCase{"ColourLineFails", 4, [](testsdk::ReadControl &s) { s.failLine = 0; },
                    "|Error reading line 0 of the ECW file.\nStatus 7"},
        // No line layout fits 2 or more than 4 bands.
        FailureCase{"TwoBands", 2, nullptr, nullptr},
        FailureCase{"FiveBands", 5, nullptr, nullptr}),
    [](const auto &info) { return std::string(info.param.name); });

// The image read must fit in the memory available (lowered through
// KALMIO_MEMAVAILABLE here): a colour read of 800 x 600 needs about 1.9 MB
// and is refused with the reader's out-of-memory message before anything is
// made; with room for it, the same file reads.
TEST_F(EcwTest, ImageThatDoesNotFitInMemoryIsRefusedBeforeItIsMade)
{
    const std::string path = Path("large.tsdk");
    WriteFile(path, 4000, 3000, 3);
    IPIImageRef images[1] = {0};
    {
        MemoryFigure figure("1M");
        EXPECT_EQ(TWN_readImageFromECWFile(path.c_str(), images, nullptr, nullptr), -39);
        EXPECT_EQ(images[0], 0);
        EXPECT_EQ(Messages(), (std::vector<std::string>{"|Memory allocation error for output buffers",
                                                        "Error|Error 1 reading image file."}));
        EXPECT_EQ(Reading().openViews, 0);
    }
    // The log is cleared so that the second read's check for no messages is not spoiled by the
    // refused read's two messages.
    enginetest::ClearPopupLog();
    MemoryFigure figure("64M");
    ASSERT_EQ(TWN_readImageFromECWFile(path.c_str(), images, nullptr, nullptr), 0);
    Keep(images[0]);
    EXPECT_EQ(Info(images[0]).width, 800);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(EcwTest, MissingOrForeignFileFails)
{
    const std::string foreign = Path("foreign.ecw");
    std::ofstream(foreign) << "not an image";
    for (const std::string &path : {Path("missing.ecw"), foreign}) {
        // The log is cleared for each path, so each path must produce exactly the one message.
        enginetest::ClearPopupLog();
        IPIImageRef images[1] = {0};
        EXPECT_EQ(TWN_readImageFromECWFile(path.c_str(), images, nullptr, nullptr), -39);
        EXPECT_EQ(images[0], 0);
        EXPECT_EQ(Messages(), std::vector<std::string>{"Error|Error 1 reading image file."});
    }
}

TEST_F(EcwTest, SettingsKeepTheirLeastValues)
{
    struct Case {
        int given, stored;
    };
    // Compression is kept at no less than 1 (0 and -7 are both stored as 1). The size limit is
    // kept at no less than 0 (-3 is stored as 0). Values above these floors pass through
    // unchanged.
    for (Case c : {Case{0, 1}, Case{-7, 1}, Case{5, 5}}) {
        EXPECT_EQ(TWN_SetECWTargetCompression(c.given), 0);
        EXPECT_EQ(imageio::defaultECWCompression, c.stored) << c.given;
    }
    for (Case c : {Case{-3, 0}, Case{0, 0}, Case{1200, 1200}}) {
        EXPECT_EQ(TWN_SetECWMaxImageSize(c.given), 0);
        EXPECT_EQ(imageio::defaultECWImageSize, c.stored) << c.given;
    }
}

}  // namespace
