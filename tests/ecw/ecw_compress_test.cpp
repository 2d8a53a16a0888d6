// Compressing images into ECW files: the client given to the SDK, the bands
// it receives, scaling of non-8-bit images, progress and cancel, failures.
#include <cmath>
#include <sstream>

#include "ecw_fixture.h"

using namespace ecwtest;

namespace {

// values[i] = (7 i) mod 256 for a w x h image.
std::vector<float> Ramp(int w, int h, int step = 7)
{
    // The count is computed in size_t so w*h cannot overflow int, and step*i is size_t arithmetic
    // before the mod; for example, with w=7 and h=5 there are 35 values, and i=37 gives 259 mod
    // 256 = 3.
    std::vector<float> v(size_t(w) * h);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>((step * i) % 256);
    return v;
}

TEST_F(EcwTest, GreyImageIsCompressedAsOneBand)
{
    const int w = 7, h = 5;
    const std::vector<float> values = Ramp(w, h);
    IPIImageRef image = Keep(MakeImage(IPI_PIXEL_U8, w, h, values));
    TWN_SetECWTargetCompression(12);
    const std::string path = Path("grey.ecw");

    // Both outputs start at -1 so the checks below can tell whether the save wrote them.
    double ratio = -1, seconds = -1;
    ASSERT_EQ(TWN_saveImageToECSFile(path.c_str(), image, &ratio, &seconds), 0);

    const NCSEcwCompressClient &client = Compression().lastClient;
    // The SDK wrote the destination's name in a private folder reached
    // through a descriptor, and the file then took the destination's place.
    const std::filesystem::path written = client.szOutputFilename;
    EXPECT_EQ(written.filename(), "grey.ecw");
    // The expected name has the form /proc/self/fd/N/grey.ecw, so going up two folders leaves
    // /proc/self/fd whatever the descriptor number N is.
    EXPECT_EQ(written.parent_path().parent_path(), "/proc/self/fd");
    EXPECT_FALSE(std::filesystem::exists(written));
    EXPECT_EQ(client.fTargetCompression, 12.0f);
    EXPECT_EQ(client.nInOutSizeX, 7u);
    EXPECT_EQ(client.nInOutSizeY, 5u);
    EXPECT_EQ(client.nInputBands, 1u);
    // These are the format and hint chosen for a one-band image; the colour test below expects
    // format 4 for three bands.
    EXPECT_EQ(client.eCompressFormat, 1);
    EXPECT_EQ(client.eCompressHint, 2);
    EXPECT_EQ(client.nBlockSizeX, 1024u);
    EXPECT_EQ(client.nBlockSizeY, 512u);
    EXPECT_EQ(client.pReadCallback, &ReadCallback);
    EXPECT_EQ(client.pStatusCallback, &StatusCallback);
    EXPECT_EQ(client.pCancelCallback, &CancelCallback);
    ASSERT_NE(client.pClientData, nullptr);

    const StoredFile stored = ReadStored(path);
    ASSERT_EQ(stored.header.bands, 1u);
    ASSERT_EQ(stored.pixels.size(), values.size());
    // Streaming i into the assertion names the failing pixel index in the message.
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(stored.pixels[i], values[i]) << i;
    // The SDK's results are handed back.
    EXPECT_EQ(seconds, 0.25);
    // The quotient is cast to float before widening, so the expected value matches one that passed
    // through a float field.
    EXPECT_EQ(ratio, static_cast<double>(static_cast<float>(35.0 / (35 + 24))));

    // The progress dialog, with its Cancel button, is shown and removed.
    const auto &log = enginetest::PopupLog();
    // Exactly one popup is logged, so the dialog is opened once and not once per line.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, enginetest::PopupKind::Progress);
    EXPECT_EQ(log[0].title, "Saving ECW File.");
    EXPECT_EQ(log[0].text, "Percent Complete");
    EXPECT_EQ(log[0].buttons, std::vector<std::string>{"__Cancel"});
    // These are the percentages the progress dialog received, in order, ending at 100.
    EXPECT_EQ(enginetest::ProgressUpdates(), (std::vector<int>{25, 50, 75, 100}));
    EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
    // Both counters back at 0 show that every client allocated was freed and every compression
    // opened was closed.
    EXPECT_EQ(Compression().liveClients, 0);
    EXPECT_EQ(Compression().openCompressions, 0);
}

TEST_F(EcwTest, ColourImageIsCompressedAsRedGreenBlueBands)
{
    const int w = 4, h = 3;
    std::vector<float> colours(size_t(w) * h);
    for (size_t i = 0; i < colours.size(); ++i) {
        // Red sits in bits 16-23, green in 8-15 and blue in 0-7; with at most 12 pixels the
        // largest red is 11*20=220, so no channel spills into its neighbour. For example, i=2
        // packs red 40, green 21 and blue 4.
        colours[i] = static_cast<float>((i * 20) << 16 | (i * 10 + 1) << 8 | (i + 2));
    }
    IPIImageRef image = Keep(MakeImage(IPI_PIXEL_RGB32, w, h, colours));
    const std::string path = Path("colour.ecw");
    // ECW_CompressImage returns 0 on success and 1 on failure, unlike TWN_saveImageToECSFile's -1,
    // and it accepts null ratio and seconds outputs.
    ASSERT_EQ(ECW_CompressImage(image, path.c_str(), 9.5f, nullptr, nullptr), 0);

    const NCSEcwCompressClient &client = Compression().lastClient;
    EXPECT_EQ(client.nInputBands, 3u);
    EXPECT_EQ(client.eCompressFormat, 4);
    EXPECT_EQ(client.fTargetCompression, 9.5f);
    const StoredFile stored = ReadStored(path);
    ASSERT_EQ(stored.header.bands, 3u);
    // Three bands are stored per pixel, so 12 pixels give 36 values.
    ASSERT_EQ(stored.pixels.size(), colours.size() * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned i = unsigned(y * w + x);
            EXPECT_EQ(stored.At(x, y, 0), i * 20);
            EXPECT_EQ(stored.At(x, y, 1), i * 10 + 1);
            EXPECT_EQ(stored.At(x, y, 2), i + 2);
        }
    }
}

// One image type and four pixel values to be scaled, named for the test output.
struct ScaleCase {
    const char *name;
    int pixelType;
    std::vector<float> values;   // 4 x 1
};

// googletest uses this to print the case by name instead of as raw bytes.
void PrintTo(const ScaleCase &c, std::ostream *os) { *os << c.name; }

class EcwScaleTest : public EcwTest, public ::testing::WithParamInterface<ScaleCase> {};

// Images of other types than U8 are scaled so that their maximum becomes
// 255, on a copy: the caller's image is left as it was.
TEST_P(EcwScaleTest, ScalesACopyToEightBits)
{
    const ScaleCase &c = GetParam();
    IPIImageRef image = Keep(MakeImage(c.pixelType, 4, 1, c.values));
    const std::string path = Path("scaled.ecw");
    ASSERT_EQ(ECW_CompressImage(image, path.c_str(), 20.0f, nullptr, nullptr), 0);

    // max starts at 0, so an image with no positive value keeps max at 0 and takes the unscaled
    // branch below.
    float max = 0;
    for (float v : c.values) max = std::max(max, v);
    // For the Short case the divisor is 1000/255, about 3.92; 250 then gives 63.75, which
    // truncates to 63, and 999 gives about 254.7, which truncates to 254.
    const float divisor = static_cast<float>(max / 255.0);
    const StoredFile stored = ReadStored(path);
    ASSERT_EQ(stored.pixels.size(), 4u);
    for (int x = 0; x < 4; ++x) {
        // The expectation truncates toward zero; with max 0 (AllZero, AllNegative) the raw value
        // is kept, so nothing is divided by 0.
        float expected = max > 0 ? std::trunc(c.values[x] / divisor) : c.values[x];
        // Negative results clamp to 0; for example, in ShortWithNegatives the divisor is 8/255 and
        // -300 scales to about -9562, which is stored as 0, while 4 gives 127.5, which is stored
        // as 127.
        expected = std::clamp(expected, 0.0f, 255.0f);
        EXPECT_EQ(stored.pixels[x], expected) << x;
    }
    // The caller's image keeps its pixel type and every value, which shows the scaling worked on a
    // copy.
    const IPIImageInfo info = Info(image);
    EXPECT_EQ(info.pixelType, c.pixelType);
    for (int x = 0; x < 4; ++x) {
        float v = 0;
        IPI_GetPixelValue(image, x, 0, &v);
        EXPECT_EQ(v, c.values[x]);
    }
}

// The lambda turns each case's name into the test name suffix, such as
// Types/EcwScaleTest.ScalesACopyToEightBits/Float.
INSTANTIATE_TEST_SUITE_P(
    Types, EcwScaleTest,
    ::testing::Values(ScaleCase{"Short", IPI_PIXEL_I16, {0, 250, 999, 1000}},
                      ScaleCase{"ShortWithNegatives", IPI_PIXEL_I16, {-300, 0, 4, 8}},
                      ScaleCase{"Float", IPI_PIXEL_SGL, {0.5f, 0.25f, 0.0f, 2.0f}},
                      // No positive value: nothing to scale, and no division by 0.
                      ScaleCase{"AllZero", IPI_PIXEL_SGL, {0, 0, 0, 0}},
                      ScaleCase{"AllNegative", IPI_PIXEL_I16, {-5, -1, -3, -2}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(EcwTest, NormalisingBringsTheMaximumTo255)
{
    IPIImageRef source = Keep(MakeImage(IPI_PIXEL_SGL, 3, 1, {100, 400, 50}));
    IPIImageRef destination = 0;
    ASSERT_EQ(IPI_Create(&destination, IPI_PIXEL_SGL, 0), 0);
    Keep(destination);
    NormaliseImage(source, destination);
    // With max 400 the divisor is about 1.5686, so 100 becomes about 63.75; the expectation has no
    // truncation, since the destination holds floats.
    const float divisor = static_cast<float>(400.0f / 255.0);
    for (int x = 0; x < 3; ++x) {
        float in = 0, out = 0;
        IPI_GetPixelValue(source, x, 0, &in);
        IPI_GetPixelValue(destination, x, 0, &out);
        EXPECT_EQ(out, in / divisor);
    }
}

TEST_F(EcwTest, CancelStopsTheCompressionAndTheNextOneRunsToTheEnd)
{
    // The image is 3 x 11, so a complete run stores 33 pixels.
    IPIImageRef image = Keep(MakeImage(IPI_PIXEL_U8, 3, 11, Ramp(3, 11)));
    const std::string path = Path("cancel.ecw");
    WriteFile(path, 1, 1, 1, {42});   // the file there before
    const std::string before = ReadBytes(path);
    // The progress dialog reports Cancel at its second update.
    enginetest::CancelProgressAtUpdate(2);
    double ratio = -1;
    // The save returns -1 and leaves ratio untouched when it is cancelled.
    EXPECT_EQ(TWN_saveImageToECSFile(path.c_str(), image, &ratio, nullptr), -1);
    EXPECT_EQ(ratio, -1);   // not written on failure
    // The old file stays as it was, and nothing of the cancelled one is left.
    EXPECT_EQ(ReadBytes(path), before);
    // Only the pre-existing file remains in the folder, so no partial output or temporary entry
    // survives.
    EXPECT_EQ(Entries(), std::vector<std::string>{"cancel.ecw"});
    EXPECT_EQ(Compression().cancelledAtLine, 2);
    EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
    EXPECT_EQ(Compression().liveClients, 0);
    EXPECT_EQ(Compression().openCompressions, 0);
    // The cancel flag stays set after the cancelled run; the second run below checks that this
    // leftover value does not stop it.
    EXPECT_EQ(imageio::ecwCancelFlag, 1);

    // No Cancel this time: the earlier answer must not stop it.
    enginetest::CancelProgressAtUpdate(0);
    // Resetting the marker to -1 lets the next check detect any cancel during the second run.
    Compression().cancelledAtLine = -1;
    EXPECT_EQ(ECW_CompressImage(image, path.c_str(), 20.0f, nullptr, nullptr), 0);
    EXPECT_EQ(Compression().cancelledAtLine, -1);
    EXPECT_EQ(ReadStored(path).pixels.size(), 33u);
}

TEST_F(EcwTest, OneLineImageReportsItselfDone)
{
    // With a single line, the only progress report expected is 100.
    IPIImageRef image = Keep(MakeImage(IPI_PIXEL_U8, 6, 1, Ramp(6, 1)));
    ASSERT_EQ(ECW_CompressImage(image, Path("line.ecw").c_str(), 20.0f, nullptr, nullptr), 0);
    EXPECT_EQ(enginetest::ProgressUpdates(), std::vector<int>{100});
}

struct CompressFailureCase {
    const char *name;
    // Sets a failure switch on the compression control before the calls are made.
    void (*arm)(testsdk::CompressControl &);
    bool opened;   // the compression was opened (and must be closed)
};

void PrintTo(const CompressFailureCase &c, std::ostream *os) { *os << c.name; }

class EcwCompressFailureTest : public EcwTest,
                               public ::testing::WithParamInterface<CompressFailureCase> {};

TEST_P(EcwCompressFailureTest, FailsWithoutAMessageAndReleasesEverything)
{
    const CompressFailureCase &c = GetParam();
    IPIImageRef image = Keep(MakeImage(IPI_PIXEL_U8, 4, 4, Ramp(4, 4)));
    c.arm(Compression());
    double ratio = -1, seconds = -1;
    // The same armed failure makes both entry points fail, each with its own code: 1 here and -1
    // from TWN_saveImageToECSFile.
    EXPECT_EQ(ECW_CompressImage(image, Path("x.ecw").c_str(), 20.0f, &ratio, &seconds), 1);
    EXPECT_EQ(TWN_saveImageToECSFile(Path("y.ecw").c_str(), image, &ratio, &seconds), -1);
    EXPECT_EQ(ratio, -1);
    EXPECT_EQ(seconds, -1);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
    EXPECT_EQ(Compression().liveClients, 0);
    EXPECT_EQ(Compression().openCompressions, 0);
    // Both listed cases fail before a compression is opened, so no compress call is expected; a
    // case with opened set would expect one per entry point.
    EXPECT_EQ(Compression().compressCalls, c.opened ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EcwCompressFailureTest,
    ::testing::Values(
        CompressFailureCase{"NoClient", [](testsdk::CompressControl &s) { s.failAlloc = 1; },
                            false},
        CompressFailureCase{"NotOpened", [](testsdk::CompressControl &s) { s.failOpen = 1; },
                            false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(EcwTest, UnwritableOrTooLongPathFails)
{
    IPIImageRef image = Keep(MakeImage(IPI_PIXEL_U8, 2, 2, Ramp(2, 2)));
    // A name of NCS_MAX_PATH characters, plus the folder prefix, exceeds the limit.
    const std::string longPath = Path(std::string(NCS_MAX_PATH, 'a'));
    // One path has a parent folder that does not exist, and the other is too long; each must fail
    // without leaving a live client.
    for (const std::string &path : {Path("no/such/folder/x.ecw"), longPath}) {
        EXPECT_EQ(TWN_saveImageToECSFile(path.c_str(), image, nullptr, nullptr), -1);
        EXPECT_EQ(Compression().liveClients, 0);
    }
}

TEST_F(EcwTest, ImagesWithoutAGreyOrColourFormFail)
{
    IPIImageRef complex = 0;
    // A complex image has neither a grey nor a colour form, so saving it fails.
    ASSERT_EQ(IPI_Create(&complex, IPI_PIXEL_COMPLEX, 0), 0);
    Keep(complex);
    ASSERT_EQ(IPI_SetImageSize(complex, 3, 3), 0);
    EXPECT_EQ(TWN_saveImageToECSFile(Path("c.ecw").c_str(), complex, nullptr, nullptr), -1);
    // No image at all.
    EXPECT_EQ(TWN_saveImageToECSFile(Path("n.ecw").c_str(), 0, nullptr, nullptr), -1);
    EXPECT_EQ(Compression().liveClients, 0);
    // The null-image save creates no file.
    EXPECT_FALSE(std::filesystem::exists(Path("n.ecw")));
}

TEST_F(EcwTest, LineTheImageDoesNotHaveFailsTheCompression)
{
    IPIImageRef image = Keep(MakeImage(IPI_PIXEL_U8, 3, 2, Ramp(3, 2)));
    // The SDK asks for a line index one past the last line of the image.
    Compression().extraLine = 1;   // the SDK asks for line 2 of 0..1
    EXPECT_EQ(ECW_CompressImage(image, Path("x.ecw").c_str(), 20.0f, nullptr, nullptr), 1);
    // The failed compression leaves no file behind.
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(Compression().liveClients, 0);
    EXPECT_EQ(Compression().openCompressions, 0);
}

TEST_F(EcwTest, ErrorReportIsCutTo199Characters)
{
    // The formatted text is 300 x's, a space and 5; cutting it to 199 characters keeps only x's,
    // and the message log adds the Error| prefix.
    ReportError("%s %d", std::string(300, 'x').c_str(), 5);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Error|" + std::string(199, 'x'));
}

TEST_F(EcwTest, ClientDataIsPrintedFieldByField)
{
    // Value-initialisation zeroes every field, so only the three set below have non-zero values.
    NCSEcwCompressClient client{};
    std::strcpy(client.szOutputFilename, "/tmp/out.ecw");
    client.nInOutSizeX = 640;
    client.eCompressFormat = 4;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(printClientData(&client), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::vector<std::string> names;
    std::istringstream lines(out);
    // Each printed line starts with a field name followed by a space; for a line with no space,
    // find returns npos and the whole line is kept.
    for (std::string line; std::getline(lines, line);) names.push_back(line.substr(0, line.find(' ')));
    // The fields must come out in exactly this order, one per line.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "szInputFilename", "szOutputFilename", "fTargetCompression",
                         "eCompressFormat", "eCompressHint", "nBlockSizeX", "nBlockSizeY",
                         "nInOutSizeX", "nInOutSizeY", "nInputBands", "nOutputBands",
                         "nInputSize", "fCellIncrementX", "fCellIncrementY", "fOriginX",
                         "fOriginY", "eCellSizeUnits", "szDatum", "szProjection",
                         "*pReadCallback", "*pStatusCallback", "*pCancelCallback",
                         "*pClientData", "pTask", "fActualCompression", "fCompressionSeconds",
                         "fCompressionMBSec", "nOutputSize"}));
    // Each line has the form name, space, value, newline, so these searches check both the field
    // and its printed value.
    EXPECT_NE(out.find("szOutputFilename /tmp/out.ecw\n"), std::string::npos);
    EXPECT_NE(out.find("nInOutSizeX 640\n"), std::string::npos);
    EXPECT_NE(out.find("eCompressFormat 4\n"), std::string::npos);
}

}  // namespace
