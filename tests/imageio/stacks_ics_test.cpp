// Stacks of images written to and read from ICS files: round trips per pixel
// type and shape, the file as libics sees it, the reader's limits and types,
// refusals, cancel, and files made by other programs.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "stacks_fixture.h"
#include "userint.h"

using namespace stacktest;

namespace {

class IcsStackTest : public StackTest {};

struct RoundTrip {
    const char *name;
    int pixelType;
    std::vector<int> dims;
    int level;
};

// Values of image i: distinct per image and pixel, negative for I16 and
// fractional for SGL.
std::vector<float> Values(int pixelType, int i, int n)
{
    std::vector<float> v;
    for (int k = 0; k < n; ++k) {
        const float base = float((k * 7 + i * 31) % 200);
        v.push_back(pixelType == IPI_PIXEL_I16 ? base * 150 - 15000
                    : pixelType == IPI_PIXEL_SGL ? base / 4 - 3.25f
                                                 : base);
    }
    return v;
}

class IcsRoundTrip : public IcsStackTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(IcsRoundTrip, ImagesAndLayoutComeBack)
{
    const RoundTrip &c = GetParam();
    const int w = c.dims[0], h = c.dims[1];
    int n = 1;
    for (size_t k = 2; k < c.dims.size(); ++k) n *= c.dims[k];
    std::vector<IPIImageRef> images;
    for (int i = 0; i < n; ++i) {
        images.push_back(Image(c.pixelType, w, h, Values(c.pixelType, i, w * h), IPI_ARRAY_FLOAT));
    }
    const std::vector<HistoryLine> history = {Line("labels", "x y z t"), Line("camera", "ccd")};
    TWN_SetICSHistory(int(history.size()), history.data());

    const std::string path = File("stack.ics");
    std::vector<int> dims = c.dims;
    ASSERT_EQ(TWN_saveImageStackToICSFile(path.c_str(), images.data(), int(dims.size()),
                                          dims.data(), c.level),
              0);
    EXPECT_EQ(Entries(), std::vector<std::string>{"stack.ics"});

    // The file as libics reads it.
    imageio::ClassicLocale locale;   // libics switches the locale while it reads
    ICS *ics = nullptr;
    ASSERT_EQ(IcsOpen(&ics, path.c_str(), "r"), IcsErr_Ok);
    Ics_DataType type;
    int nDims = 0;
    size_t sizes[ICS_MAXDIM];
    ASSERT_EQ(IcsGetLayout(ics, &type, &nDims, sizes), IcsErr_Ok);
    EXPECT_EQ(type, c.pixelType == IPI_PIXEL_U8    ? Ics_uint8
                    : c.pixelType == IPI_PIXEL_I16 ? Ics_sint16
                                                   : Ics_real32);
    ASSERT_EQ(nDims, int(c.dims.size()));
    for (int k = 0; k < nDims; ++k) EXPECT_EQ(sizes[k], size_t(c.dims[k]));
    char order[ICS_STRLEN_TOKEN], label[ICS_STRLEN_TOKEN];
    ASSERT_EQ(IcsGetOrder(ics, 1, order, label), IcsErr_Ok);
    EXPECT_STREQ(order, "y");
    EXPECT_STREQ(label, "y-position");
    EXPECT_EQ(ics->compression, c.level ? IcsCompr_gzip : IcsCompr_uncompressed);
    IcsClose(ics);

    // ... and through the stack reader.
    TWN_DestroyICSHistory();
    std::vector<IPIImageRef> read(n + 2, 0);
    int outN = 0, outDims[8];
    ASSERT_EQ(TWN_readImageStackFromICSFile(path.c_str(), read.data(), n, &outN, outDims), 0);
    Own(read.data(), n);
    EXPECT_EQ(outN, int(c.dims.size()));
    for (int k = 0; k < 8; ++k) EXPECT_EQ(outDims[k], k < outN ? c.dims[k] : 1);
    EXPECT_EQ(Table(), (TableRows{{"labels", "x y z t"}, {"camera", "ccd"}}));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(Info(read[i]).pixelType, c.pixelType);
        EXPECT_EQ(Pixels<float>(read[i], IPI_ARRAY_FLOAT), Values(c.pixelType, i, w * h))
            << "image " << i;
    }
    EXPECT_EQ(read[n], 0);
    EXPECT_EQ(ProgressTitles(), (std::vector<std::string>{"Saving ICS Image", "Loading ICS file"}));
}

INSTANTIATE_TEST_SUITE_P(
    Stacks, IcsRoundTrip,
    ::testing::Values(RoundTrip{"u8_3d", IPI_PIXEL_U8, {64, 48, 3}, 0},
                      RoundTrip{"i16_2d", IPI_PIXEL_I16, {5, 4}, 0},
                      RoundTrip{"sgl_4d", IPI_PIXEL_SGL, {3, 2, 2, 2}, 0},
                      RoundTrip{"u8_gzip", IPI_PIXEL_U8, {17, 9, 2}, 6}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(IcsStackTest, WriterRefusals)
{
    const IPIImageRef grey[2] = {Ramp8(8, 4), Ramp8(8, 4, 1)};
    const IPIImageRef colour[1] = {Colour(2, 1, {0xFF0000, 0x00FF00})};
    const IPIImageRef mixed[2] = {Ramp8(8, 4), Ramp8(9, 4)};
    struct Case {
        const char *name;
        const IPIImageRef *images;
        std::vector<int> dims;
        int result;
        std::vector<std::string> messages;
    } cases[] = {
        {"no planes", grey, {8, 4, 0}, -11, {}},
        {"colour", colour, {2, 1}, -15,
         {"Error|TWN_saveImageStackToICSFile\nImage format not supported by ICS.\nHint: Convert "
          "colour images to a stack of three images."}},
        {"size not the images'", grey, {4, 8}, -13,
         {"Error|TWN_saveImageStackToICSFile\nError reading the input image."}},
        {"second image of another size", mixed, {8, 4, 2}, -13,
         {"Error|TWN_saveImageStackToICSFile\nError reading the input image."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::ClearPopupLog();
        std::vector<int> dims = c.dims;
        EXPECT_EQ(TWN_saveImageStackToICSFile(File("x.ics").c_str(),
                                              const_cast<IPIImageRef *>(c.images),
                                              int(dims.size()), dims.data(), 0),
                  c.result);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_TRUE(Entries().empty());
    }
}

TEST_F(IcsStackTest, CancelledWriteLeavesTheOldFile)
{
    const std::string path = File("x.ics");
    WriteFile(path, {'o', 'l', 'd'});
    IPIImageRef images[3] = {Ramp8(8, 4), Ramp8(8, 4, 1), Ramp8(8, 4, 2)};
    int dims[3] = {8, 4, 3};
    enginetest::CancelProgressAtUpdate(2);
    EXPECT_EQ(TWN_saveImageStackToICSFile(path.c_str(), images, 3, dims, 0), -16);
    EXPECT_EQ(ReadFile(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(Entries(), std::vector<std::string>{"x.ics"});
    EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
}

TEST_F(IcsStackTest, MoreThanEightDimensionsWarnsAndWritesTheFirstEight)
{
    IPIImageRef images[1] = {Ramp8(4, 2)};
    int dims[9] = {4, 2, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(TWN_saveImageStackToICSFile(File("x.ics").c_str(), images, 9, dims, 0), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Warning|The maximum number of image dimensions has been exeeded.\n"
                              "The data will be truncated."});
    int n = 0, out[8];
    IPIImageRef read[1] = {};
    ASSERT_EQ(TWN_readImageStackFromICSFile(File("x.ics").c_str(), read, 1, &n, out), 0);
    Own(read, 1);
    EXPECT_EQ(n, 8);
}

// A reader given a maximum creates no more images than that, but reports the
// file's dimensions.
TEST_F(IcsStackTest, MaximumLimitsTheImagesRead)
{
    const std::string path = File("big.ics");
    ASSERT_EQ(icsfixture::WriteIcs(path, icsfixture::RampSpec(Ics_uint8, {100, 100, 20})),
              IcsErr_Ok);
    const auto ramp = icsfixture::Ramp(Ics_uint8, 100 * 100 * 20);
    for (int max : {5, 0, -1}) {
        SCOPED_TRACE(max);
        IPIImageRef images[8] = {-7, -7, -7, -7, -7, -7, -7, -7};
        int n = 0, dims[8];
        ASSERT_EQ(TWN_readImageStackFromICSFile(path.c_str(), images, max, &n, dims), 0);
        const int made = max > 0 ? max : 0;
        Own(images, made);
        EXPECT_EQ(n, 3);
        EXPECT_EQ(std::vector<int>(dims, dims + 8), (std::vector<int>{100, 100, 20, 1, 1, 1, 1, 1}));
        for (int i = 0; i < made; ++i) {
            EXPECT_EQ(Pixels<unsigned char>(images[i], IPI_ARRAY_UNSIGNED_CHAR),
                      Bytes(ramp.begin() + i * 10000, ramp.begin() + (i + 1) * 10000));
        }
        EXPECT_EQ(images[made], -7);
    }
}

TEST_F(IcsStackTest, FileTypesBecomeImageTypes)
{
    struct Case {
        Ics_DataType type;
        int result;
        int pixelType;
    } cases[] = {
        {Ics_uint8, 0, IPI_PIXEL_U8},    {Ics_sint16, 0, IPI_PIXEL_I16},
        {Ics_uint16, 0, IPI_PIXEL_I16},  {Ics_real32, 0, IPI_PIXEL_SGL},
        {Ics_sint8, -15, 0},             {Ics_sint32, -15, 0},
        {Ics_uint32, -15, 0},            {Ics_real64, -15, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        enginetest::ClearPopupLog();
        TWN_DestroyICSHistory();
        icsfixture::IcsSpec spec = icsfixture::RampSpec(c.type, {3, 2});
        spec.history = {{"source", "test"}};
        ASSERT_EQ(icsfixture::WriteIcs(File("t.ics"), spec), IcsErr_Ok);
        IPIImageRef images[1] = {};
        EXPECT_EQ(TWN_readImageStackFromICSFile(File("t.ics").c_str(), images, 1, nullptr, nullptr),
                  c.result);
        // The history is loaded before the type is looked at.
        EXPECT_EQ(Table(), (TableRows{{"source", "test"}}));
        if (c.result == 0) {
            Own(images, 1);
            EXPECT_EQ(Info(images[0]).pixelType, c.pixelType);
        } else {
            EXPECT_EQ(images[0], 0);
            EXPECT_EQ(Messages(), std::vector<std::string>{
                                      "Error|TWN_readImageStackFromICSFile\nImage format not "
                                      "supported by NI IMAQ Vision."});
        }
    }
}

// Unsigned 16-bit values above 32767 keep their bits in the I16 image.
TEST_F(IcsStackTest, Unsigned16BitValuesKeepTheirBits)
{
    icsfixture::IcsSpec spec;
    spec.type = Ics_uint16;
    spec.dims = {4, 1};
    const uint16_t values[4] = {0, 32767, 40000, 65535};
    spec.data.assign(reinterpret_cast<const unsigned char *>(values),
                     reinterpret_cast<const unsigned char *>(values) + 8);
    ASSERT_EQ(icsfixture::WriteIcs(File("u16.ics"), spec), IcsErr_Ok);
    IPIImageRef images[1] = {};
    ASSERT_EQ(TWN_readImageStackFromICSFile(File("u16.ics").c_str(), images, 1, nullptr, nullptr), 0);
    Own(images, 1);
    EXPECT_EQ(Pixels<uint16_t>(images[0], IPI_ARRAY_UNSIGNED_SHORT),
              (std::vector<uint16_t>{0, 32767, 40000, 65535}));
}

int OpenDescriptors()
{
    int n = 0;
    for (int fd = 0; fd < 1024; ++fd) n += fcntl(fd, F_GETFD) != -1;
    return n;
}

// Damaged and hostile files are refused with the reader's own code, before
// anything large is allocated, and the file is closed every time.
TEST_F(IcsStackTest, DamagedFilesAreRefused)
{
    const std::string big = "TWN_readImageStackFromICSFile\nExtremely large stack.\nPossibly a "
                            "corrupt file.\nx 100001\ny 2\nz 1\nAborting file read.";
    // A one-file header of unsigned 8-bit data with the given sizes (x y z
    // t ...), followed by dataBytes bytes.
    auto headerWith = [](const std::vector<int> &sizes, size_t dataBytes,
                         const std::string &more = "", int bits = 8) {
        const char *const names[] = {"x", "y", "z", "t", "p"};
        std::string text = "\t\nics_version\t2.0\nfilename\tf\nlayout\tparameters\t";
        text += std::to_string(sizes.size() + 1);
        text += "\nlayout\torder\tbits";
        for (size_t k = 0; k < sizes.size(); ++k) {
            text += '\t';
            text += names[k];
        }
        text += "\nlayout\tsizes\t" + std::to_string(bits);
        for (int size : sizes) {
            text += '\t';
            text += std::to_string(size);
        }
        text += "\nrepresentation\tformat\tinteger\n"
                "representation\tsign\tunsigned\nrepresentation\tcompression\tuncompressed\n" +
                more + "end\t\n";
        text.append(dataBytes, 'a');
        return text;
    };
    const std::string notSupported =
        "Error|TWN_readImageStackFromICSFile\nImage format not supported by NI IMAQ Vision.";
    struct Case {
        const char *name;
        std::string text;
        int result;
        std::string message;
    } cases[] = {
        {"dimension above 100000", headerWith({100001, 2, 1}, 0), -13, "Error|" + big},
        {"planes beyond what an int counts", headerWith({1, 1, 65536, 65536}, 0), -13,
         "Error|TWN_readImageStackFromICSFile\nExtremely large stack.\nPossibly a corrupt "
         "file.\nx 1\ny 1\nz 65536\nAborting file read."},
        {"header without its data", headerWith({1, 15000, 15000}, 0), -14,
         "Error|TWN_readImageStackFromICSFile\nError reading image data."},
        {"data cut short", headerWith({4, 4, 2}, 20), -14,
         "Error|TWN_readImageStackFromICSFile\nError reading image data."},
        {"not an ICS file", "hello", -11, "Error|Error opening file."},
        {"a sensor key without its value", headerWith({4, 4, 2}, 32, "layout\ts_states\n"), -11,
         "Error|Error opening file."},
        {"more sensor channels than libics holds",
         headerWith({4, 4, 2}, 32, "sensor\ts_params\tChannels\t100000\n"), -11,
         "Error|Error opening file."},
        {"a sensor type and more channels than libics holds",
         headerWith({4, 4, 2}, 32, "sensor\ttype\tconfocal\nsensor\ts_params\tChannels\t3000\n"),
         -11, "Error|Error opening file."},
        {"a byte order that indexes outside the element",
         headerWith({4, 4, 2}, 32, "representation\tbyte_order\t100000000\n"), -11,
         "Error|Error opening file."},
        {"a byte order with fewer entries than the element's bytes",
         headerWith({4, 4, 2}, 64, "representation\tbyte_order\t1\n", 16), -11,
         "Error|Error opening file."},
        {"data in a device", headerWith({4000, 4000, 16}, 0, "source\tfile\t/dev/zero\n"), -14,
         "Error|TWN_readImageStackFromICSFile\nError reading image data."},
        {"data in a folder", headerWith({4, 4, 2}, 0, "source\tfile\t" + File("") + "\n"), -14,
         "Error|TWN_readImageStackFromICSFile\nError reading image data."},
        {"data file missing", headerWith({4, 4, 2}, 0, "source\tfile\t" + File("no.ids") + "\n"),
         -14, "Error|TWN_readImageStackFromICSFile\nError reading image data."},
        // Elements libics does not know are refused by their type, as the
        // other readers refuse them.
        {"12-bit elements", headerWith({4, 3}, 24, "", 12), -15, notSupported},
        {"24-bit elements", headerWith({4, 3}, 36, "", 24), -15, notSupported},
        {"48-bit elements", headerWith({4, 3}, 72, "", 48), -15, notSupported},
        {"16-bit reals", headerWith({4, 3}, 24, "representation\tformat\treal\n", 16), -15,
         notSupported},
        {"sizes whose bytes wrap to 0", headerWith({65536, 65536, 32768, 32768}, 0, "", 32), -13,
         "Error|TWN_readImageStackFromICSFile\nExtremely large stack.\nPossibly a corrupt "
         "file.\nx 65536\ny 65536\nz 32768\nAborting file read."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::ClearPopupLog();
        icsfixture::WriteText(File("bad.ics"), c.text);
        const int before = OpenDescriptors();
        IPIImageRef images[2] = {};
        int n = 0, dims[8];
        EXPECT_EQ(TWN_readImageStackFromICSFile(File("bad.ics").c_str(), images, 2, &n, dims),
                  c.result);
        EXPECT_EQ(OpenDescriptors(), before);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(images[0], 0);
    }
}

// Compress data (.ids.Z) of any size read exactly into a stack, however
// many of the file's planes it keeps; data that name a code they never
// defined are refused as damaged, and nothing is kept of them.
TEST_F(IcsStackTest, CompressDataReadIntoStacks)
{
    const struct {
        Ics_DataType type;
        int bits, arrayType;
    } cases[] = {
        {Ics_uint8, 11, IPI_ARRAY_UNSIGNED_CHAR},
        {Ics_uint16, 16, IPI_ARRAY_UNSIGNED_SHORT},
        {Ics_real32, 14, IPI_ARRAY_FLOAT},
    };
    const size_t x = 640, y = 480, z = 6;  // 1.8 to 7.4 MB
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << ", compress -b " << c.bits);
        icsfixture::IcsSpec spec = icsfixture::RampSpec(c.type, {x, y, z});
        spec.compressBits = c.bits;
        ASSERT_EQ(icsfixture::WriteIcs(File("z.ics"), spec), IcsErr_Ok);
        for (int kept : {2, 6}) {
            SCOPED_TRACE(kept);
            IPIImageRef images[6] = {};
            int n = 0, dims[8] = {};
            ASSERT_EQ(TWN_readImageStackFromICSFile(File("z.ics").c_str(), images, kept, &n, dims),
                      0);
            Own(images, kept);
            EXPECT_EQ(dims[2], int(z));
            const size_t planeBytes = spec.data.size() / z;
            for (int i = 0; i < kept; ++i) {
                const Bytes plane(spec.data.begin() + long(planeBytes * i),
                                  spec.data.begin() + long(planeBytes * (i + 1)));
                Bytes pixels;
                if (c.arrayType == IPI_ARRAY_UNSIGNED_CHAR) {
                    const auto v = Pixels<uint8_t>(images[i], c.arrayType);
                    pixels.assign(v.begin(), v.end());
                } else if (c.arrayType == IPI_ARRAY_UNSIGNED_SHORT) {
                    const auto v = Pixels<uint16_t>(images[i], c.arrayType);
                    pixels.resize(v.size() * 2);
                    std::memcpy(pixels.data(), v.data(), pixels.size());
                } else {
                    const auto v = Pixels<float>(images[i], c.arrayType);
                    pixels.resize(v.size() * 4);
                    std::memcpy(pixels.data(), v.data(), pixels.size());
                }
                EXPECT_TRUE(pixels == plane) << "plane " << i;
            }
        }
        EXPECT_TRUE(Messages().empty());
    }

    // Damaged: a largest width of 8 bits and a code that names nothing
    // (read after another file, with freed memory filled with a pattern).
    mallopt(M_PERTURB, 0x5a);
    struct Reset {
        ~Reset() { mallopt(M_PERTURB, 0); }
    } reset;
    const std::string hostile = KALMIO_REALDATA_DIR "/../hostile/ics-10-compress";
    std::filesystem::copy_file(hostile + ".ics", File("ics-10-compress.ics"));
    std::filesystem::copy_file(hostile + ".ids.Z", File("ics-10-compress.ids.Z"));
    for (int kept : {1, 4}) {
        enginetest::ClearPopupLog();
        IPIImageRef images[4] = {};
        int n = 0, dims[8];
        EXPECT_EQ(TWN_readImageStackFromICSFile(File("ics-10-compress.ics").c_str(), images, kept,
                                                &n, dims),
                  -14);
        EXPECT_EQ(images[0], 0);
        EXPECT_EQ(Messages(), std::vector<std::string>{
                                  "Error|TWN_readImageStackFromICSFile\nError reading image data."});
    }
}

TEST_F(IcsStackTest, NineDimensionsAreRefusedWithoutOverflow)
{
    icsfixture::IcsSpec spec = icsfixture::RampSpec(Ics_uint8, {2, 2, 1, 1, 1, 1, 1, 1, 2});
    ASSERT_EQ(icsfixture::WriteIcs(File("nine.ics"), spec), IcsErr_Ok);
    IPIImageRef images[2] = {};
    int n = 0, dims[8];
    EXPECT_EQ(TWN_readImageStackFromICSFile(File("nine.ics").c_str(), images, 2, &n, dims), -11);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error|Error opening file."});
}

TEST_F(IcsStackTest, CancelledReadKeepsTheImagesMade)
{
    ASSERT_EQ(icsfixture::WriteIcs(File("s.ics"), icsfixture::RampSpec(Ics_uint8, {4, 4, 5})),
              IcsErr_Ok);
    IPIImageRef images[5] = {};
    int n = -1, dims[8] = {};
    enginetest::CancelProgressAtUpdate(2);
    EXPECT_EQ(TWN_readImageStackFromICSFile(File("s.ics").c_str(), images, 5, &n, dims), -17);
    Own(images, 5);
    EXPECT_EQ(n, -1);
    for (IPIImageRef image : images) EXPECT_NE(image, 0);
    EXPECT_EQ(Info(images[1]).width, 4);
    EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
}

// Files written by other programs: an ICS 1.0 pair and a gzip-compressed
// ICS 2.0 camera image.
TEST_F(IcsStackTest, RealFilesRead)
{
    struct Case {
        const char *file;
        std::vector<int> dims;
        int lo, hi;
    } cases[] = {
        {"ics/chromo3d.ics", {160, 140, 16}, 8, 255},
        {"ics/dummy_test_cell_image.ics", {800, 600}, 21, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(KALMIO_REALDATA_DIR) + "/" + c.file;
        std::vector<IPIImageRef> images(32, 0);
        int n = 0, dims[8];
        ASSERT_EQ(TWN_readImageStackFromICSFile(path.c_str(), images.data(), 32, &n, dims), 0);
        const int planes = c.dims.size() > 2 ? c.dims[2] : 1;
        Own(images.data(), planes);
        ASSERT_EQ(n, int(c.dims.size()));
        EXPECT_EQ(std::vector<int>(dims, dims + n), c.dims);
        int lo = 255, hi = 0;
        for (int i = 0; i < planes; ++i) {
            for (unsigned char v : Pixels<unsigned char>(images[i], IPI_ARRAY_UNSIGNED_CHAR)) {
                lo = std::min<int>(lo, v);
                hi = std::max<int>(hi, v);
            }
        }
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
        EXPECT_EQ(images[planes], 0);
    }
}

}  // namespace

namespace {

// Without the image-object library the readers fail with its loader's code
// in their messages (each test runs in a process of its own, so the library
// is looked for here first).
TEST_F(IcsStackTest, WithoutTheImageLibraryReadersFail)
{
    ipiLoaderSetLibraryFile((dir_.Path() + "/missing.so").c_str());
    ASSERT_EQ(icsfixture::WriteIcs(File("s.ics"), icsfixture::RampSpec(Ics_uint8, {4, 4, 2})),
              IcsErr_Ok);
    IPIImageRef images[2] = {-1, -1};
    EXPECT_EQ(TWN_readImageStackFromICSFile(File("s.ics").c_str(), images, 2, nullptr, nullptr), -16);
    EXPECT_EQ(images[0], 0);
    WriteFile(File("s.bmp"), {'B', 'M'});
    EXPECT_EQ(readStandardImageIntoStack(File("s.bmp").c_str(), images, nullptr, nullptr, nullptr,
                                         nullptr),
              IPI_ERR_LIBRARY_MISSING);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Error|Error -1103 in setting up image stack.",
                                                    "Error|Error -1103 reading image file."}));
}

}  // namespace
