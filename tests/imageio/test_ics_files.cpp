// ICS files and arrays: layout, reading with conversion, writing with
// history and gzip, refusals and cancels.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <functional>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "ImageIO_internal.h"
#include "ics_fixtures.h"
#include "imageio_fixture.h"
#include "userint.h"

namespace {

const char kTooLarge[] =
    "Error|%s\nExtremely large stack.\nPossibly a corrupt file.\n"
    "x %d\ny %d\nz %d\nAborting file read.";

// The size message of a reader, TWN_readImageStackFromICSFile unless named.
std::string TooLargeMessage(int x, int y, int z,
                            const char *reader = "TWN_readImageStackFromICSFile")
{
    char text[256];
    std::snprintf(text, sizeof text, kTooLarge, reader, x, y, z);
    return text;
}

int IcsTypeOf(int cviType)
{
    int ics = -1;
    DataTypeCVI2ICS(cviType, &ics);
    return ics;
}

// What a read gives, with sentinels in every output.
struct ReadResult {
    int code = 99;
    void *top = &top;
    void *block = &block;
    int nDims = -9;
    int dims[9] = {-9, -9, -9, -9, -9, -9, -9, -9, -9};
    int nBytes = -9;
    ~ReadResult()
    {
        if (code == 0) std::free(block);
    }
    bool Untouched() const
    {
        return top == &top && block == &block && nDims == -9 && dims[0] == -9 && nBytes == -9;
    }
    std::vector<unsigned char> Bytes() const
    {
        const auto *p = static_cast<const unsigned char *>(block);
        return std::vector<unsigned char>(p, p + nBytes);
    }
};

class IcsFiles : public ImageIOTest {
protected:
    icsfixture::TempDir dir;

    void Read(const std::string &path, int type, ReadResult &r)
    {
        r.code = TWN_readDaaFromICSFile(path.c_str(), &r.top, &r.block, &r.nDims, r.dims, type,
                                        &r.nBytes);
    }
    // A small table that refusals must leave as it is.
    void KeepHistory()
    {
        const HistoryLine keep[] = {Line("keep", "1")};
        TWN_SetICSHistory(1, keep);
    }
    void ExpectHistoryKept()
    {
        EXPECT_EQ(Table(), (TableRows{{"keep", "1"}}));
    }
    std::string Fixture(const std::string &name, Ics_DataType type, std::vector<size_t> dims,
                        int level = 0)
    {
        icsfixture::IcsSpec spec = icsfixture::RampSpec(type, dims);
        spec.level = level;
        const std::string path = dir.File(name);
        EXPECT_EQ(icsfixture::WriteIcs(path, spec), IcsErr_Ok);
        return path;
    }
};

TEST_F(IcsFiles, RoundTripOfEveryTypeAndCompression)
{
    const int types[] = {VAL_CHAR,   VAL_INTEGER,     VAL_SHORT_INTEGER,          VAL_FLOAT,
                         VAL_DOUBLE, VAL_UNSIGNED_CHAR, VAL_UNSIGNED_SHORT_INTEGER,
                         VAL_UNSIGNED_INTEGER};
    const HistoryLine history[] = {Line("labels", "x y z"), Line("units", "um um s"),
                                   Line(std::string(15, 'k'), std::string(238, 'v'))};
    const int dims[] = {4, 3, 2};
    for (int type : types) {
        for (int level : {0, 1, 9}) {
            SCOPED_TRACE(::testing::Message() << "type " << type << " level " << level);
            const int e = getPixelSizeForCviDatatype(type);
            const auto data = icsfixture::Ramp(Ics_DataType(IcsTypeOf(type)), 24);
            char name[32];
            std::snprintf(name, sizeof name, "t%d_%d.ics", type, level);
            const std::string path = dir.File(name);
            TWN_SetICSHistory(3, history);
            enginetest::ClearPopupLog();
            ASSERT_EQ(TWN_writeDaaToICSFile(path.c_str(), data.data(), 24 * e, type, 3, dims,
                                            level), 0);
            EXPECT_EQ(enginetest::ProgressUpdates(), (std::vector<int>{20, 80, 80, 100}));
            EXPECT_EQ(ProgressTitles(), std::vector<std::string>{"Saving data"});

            const std::string header = icsfixture::ReadText(path);
            EXPECT_NE(header.find(level ? "compression\tgzip" : "compression\tuncompressed"),
                      std::string::npos);
            EXPECT_NE(header.find("layout\torder\tbits\tx\ty\tz\n"), std::string::npos);
            EXPECT_NE(header.find("labels\tintensity\tx-position\ty-position\tz-position"),
                      std::string::npos);

            TWN_DestroyICSHistory();
            int nDims = -1, info[8] = {}, cvi = -1, nBytes = -1;
            ASSERT_EQ(TWN_getICSFileInfo(path.c_str(), &nDims, info, &cvi, &nBytes), 0);
            EXPECT_EQ(nDims, 3);
            EXPECT_EQ(std::vector<int>(info, info + 3), (std::vector<int>{4, 3, 2}));
            EXPECT_EQ(cvi, type);
            EXPECT_EQ(nBytes, 24 * e);

            enginetest::ClearPopupLog();
            ReadResult r;
            Read(path, type, r);
            ASSERT_EQ(r.code, 0);
            EXPECT_EQ(r.nDims, 3);
            EXPECT_EQ(std::vector<int>(r.dims, r.dims + 9),
                      (std::vector<int>{4, 3, 2, 1, 1, 1, 1, 1, -9}));
            EXPECT_EQ(r.nBytes, 24 * e);
            EXPECT_EQ(r.Bytes(), data);
            EXPECT_EQ(enginetest::ProgressUpdates(), (std::vector<int>{20, 50, 80, 100}));
            // a[z][y][x] through the top pointer
            auto ***a = static_cast<unsigned char ***>(r.top);
            EXPECT_EQ(static_cast<void *>(&a[1][2][3 * e]),
                      static_cast<void *>(static_cast<unsigned char *>(r.block) + 23 * e));
            EXPECT_EQ(Table(), (TableRows{{"labels", "x y z"},
                                                  {"units", "um um s"},
                                                  {std::string(15, 'k'), std::string(238, 'v')}}));
            EXPECT_TRUE(Messages().empty());
        }
    }
    // Nothing but the files themselves was left in the folder.
    EXPECT_EQ(dir.Entries().size(), 24u);
}

TEST_F(IcsFiles, TwoAndEightDimensions)
{
    struct Case {
        std::vector<int> dims;
        const char *orders;
    };
    const Case cases[] = {
        {{5, 7}, "layout\torder\tbits\tx\ty\n"},
        {{3, 2, 1, 2, 1, 2, 1, 2}, "layout\torder\tbits\tx\ty\tz\tt\tp\tw\tT\tc\n"},
    };
    for (const Case &c : cases) {
        int count = 1;
        for (int d : c.dims) count *= d;
        const auto data = icsfixture::Ramp(Ics_uint16, size_t(count));
        const std::string path = dir.File(c.dims.size() == 2 ? "d2.ics" : "d8.ics");
        ASSERT_EQ(TWN_writeDaaToICSFile(path.c_str(), data.data(), count * 2,
                                        VAL_UNSIGNED_SHORT_INTEGER, int(c.dims.size()),
                                        c.dims.data(), 0), 0);
        EXPECT_NE(icsfixture::ReadText(path).find(c.orders), std::string::npos);
        ReadResult r;
        Read(path, VAL_UNSIGNED_SHORT_INTEGER, r);
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.nDims, int(c.dims.size()));
        EXPECT_EQ(r.Bytes(), data);
        for (size_t k = 0; k < 8; ++k) {
            EXPECT_EQ(r.dims[k], k < c.dims.size() ? c.dims[k] : 1);
        }
    }
}

TEST_F(IcsFiles, FilesOfOtherWritersRead)
{
    struct Case {
        std::string name;
        icsfixture::IcsSpec spec;
    };
    std::vector<Case> cases;
    {
        icsfixture::IcsSpec v1;
        v1.version = 1;
        v1.type = Ics_sint16;
        v1.dims = {6, 5, 4};
        v1.data = icsfixture::Ramp(Ics_sint16, 120);
        v1.history = {{"labels", "x y z"}};
        cases.push_back({"v1.ics", v1});
        icsfixture::IcsSpec big = v1;
        big.version = 2;
        big.bigEndian = true;
        cases.push_back({"bigendian.ics", big});
        big.type = Ics_real32;
        big.data = icsfixture::Ramp(Ics_real32, 120);
        cases.push_back({"bigendianfloat.ics", big});
        big.type = Ics_real64;
        big.data = icsfixture::Ramp(Ics_real64, 120);
        cases.push_back({"bigendiandouble.ics", big});
        big.type = Ics_uint32;
        big.data = icsfixture::Ramp(Ics_uint32, 120);
        cases.push_back({"bigendianuint.ics", big});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        ASSERT_EQ(icsfixture::WriteIcs(path, c.spec), IcsErr_Ok);
        int type = -1;
        DataTypeICS2CVI(c.spec.type, &type);
        ReadResult r;
        Read(path, type, r);
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.Bytes(), c.spec.data);
        EXPECT_EQ(Table(), (TableRows{{"labels", "x y z"}}));
    }
    EXPECT_TRUE(std::filesystem::exists(dir.File("v1.ids")));
}

// Files written by other programs (see the sample folder's README): an ICS
// 1.0 pair with a minimal header, one with parameter records, and an ICS 2.0
// file with gzip data and no "source" record. The values at a few places and
// the sum of all elements were taken from the data with other tools.
TEST_F(IcsFiles, RealSampleFiles)
{
    struct Case {
        const char *file;
        int type;
        std::vector<int> dims;
        int low, high;
        std::vector<std::pair<long long, int>> values;  // element number, value
        double sum;
        int historyLines;
    };
    const Case cases[] = {
        {"ics/chromo3d.ics", VAL_UNSIGNED_CHAR, {160, 140, 16}, 8, 255,
         {{0, 10}, {80 + 70 * 160 + 8 * 160 * 140, 109}, {358399, 17}}, 11791753.0, 0},
        {"ics/testim.ics", VAL_UNSIGNED_SHORT_INTEGER, {175, 105, 2}, 76, 940,
         {{0, 208}, {100 + 50 * 175 + 175 * 105, 313}, {36749, 358}}, 14302153.0, 0},
        {"ics/dummy_test_cell_image.ics", VAL_UNSIGNED_CHAR, {800, 600}, 21, 255,
         {{0, 41}, {400 + 300 * 800, 44}, {479999, 55}}, 22416897.0, 18},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = KALMIO_REALDATA_DIR;
        path += '/';
        path += c.file;
        int nDims = 0, dims[8], type = -1, nBytes = 0;
        ASSERT_EQ(TWN_getICSFileInfo(path.c_str(), &nDims, dims, &type, &nBytes), 0);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::vector<int>(dims, dims + nDims), c.dims);
        const int e = getPixelSizeForCviDatatype(c.type);

        // In the file's own type, as the program opens files.
        ReadResult own;
        Read(path, c.type, own);
        ASSERT_EQ(own.code, 0);
        EXPECT_EQ(own.nBytes, nBytes);
        ASSERT_EQ(own.nBytes % e, 0);
        auto element = [&](long long i) {
            return e == 1 ? int(static_cast<const uint8_t *>(own.block)[i])
                          : int(static_cast<const uint16_t *>(own.block)[i]);
        };
        for (const auto &[at, value] : c.values) {
            EXPECT_EQ(element(at), value) << "element " << at;
        }
        EXPECT_EQ(imageio::noHistoryLines, c.historyLines);

        // Through the conversion: the same values.
        ReadResult converted;
        Read(path, VAL_FLOAT, converted);
        ASSERT_EQ(converted.code, 0);
        ASSERT_EQ(converted.nBytes, own.nBytes / e * 4);
        const auto *v = static_cast<const float *>(converted.block);
        const long long count = converted.nBytes / 4;
        double sum = 0;
        for (long long i = 0; i < count; ++i) {
            ASSERT_EQ(v[i], float(element(i))) << "element " << i;
            sum += v[i];
        }
        EXPECT_EQ(sum, c.sum);
        const auto [lo, hi] = std::minmax_element(v, v + count);
        EXPECT_EQ(*lo, float(c.low));
        EXPECT_EQ(*hi, float(c.high));
    }
    // The instrument's history, keys cut to 15 characters.
    EXPECT_EQ(Table()[0], (std::pair<std::string, std::string>{"dimensions", "800 600"}));
    EXPECT_EQ(Table()[2], (std::pair<std::string, std::string>{"created on", "15:26:34 19\\02\\08"}));
    EXPECT_EQ(Table()[6], (std::pair<std::string, std::string>{"illumination mo", "Fluorescence"}));
    EXPECT_EQ(Table()[17], (std::pair<std::string, std::string>{"binning", "2"}));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(IcsFiles, ReadingAsAnotherTypeConverts)
{
    const std::string path = Fixture("u16.ics", Ics_uint16, {64, 32, 10});
    ReadResult r;
    Read(path, VAL_FLOAT, r);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.nBytes, 64 * 32 * 10 * 4);
    const auto source = icsfixture::Ramp(Ics_uint16, 64 * 32 * 10);
    const auto *out = static_cast<const float *>(r.block);
    for (size_t i = 0; i < 64 * 32 * 10; ++i) {
        uint16_t v;
        std::memcpy(&v, &source[i * 2], 2);
        ASSERT_EQ(out[i], float(v)) << i;
    }
    // One dialog: the conversion's.
    EXPECT_EQ(ProgressTitles(), std::vector<std::string>{"Loading data"});
    EXPECT_EQ(enginetest::ProgressUpdates().size(), 41u);
}

TEST_F(IcsFiles, DimensionsUpToTheLimitRead)
{
    const std::string path = Fixture("wide.ics", Ics_uint8, {100000, 1});
    ReadResult r;
    Read(path, VAL_UNSIGNED_CHAR, r);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.dims[0], 100000);
}

// Each refusal: its code and message, the outputs and the history table as
// they were.
TEST_F(IcsFiles, Refusals)
{
    const std::string missing = dir.File("missing.ics");
    const std::string complex = Fixture("complex.ics", Ics_complex32, {4, 4});
    const std::string int64 = Fixture("int64.ics", Ics_sint64, {4, 4});
    const std::string wide = Fixture("wide.ics", Ics_uint8, {100001, 1});
    const std::string nine = Fixture("nine.ics", Ics_uint8, {2, 1, 2, 1, 2, 1, 2, 1, 3});
    const std::string huge = dir.File("huge.ics");
    icsfixture::WriteText(huge,
                          "\t\nics_version\t2.0\nfilename\thuge\nlayout\tparameters\t4\n"
                          "layout\torder\tbits\tx\ty\tz\nlayout\tsizes\t16\t100000\t100000\t100\n"
                          "layout\tsignificant_bits\t16\nrepresentation\tformat\tinteger\n"
                          "representation\tsign\tunsigned\nrepresentation\tcompression\t"
                          "uncompressed\nrepresentation\tbyte_order\t1\t2\nend\n");
    const std::string truncated = Fixture("truncated.ics", Ics_uint16, {32, 32, 4});
    std::filesystem::resize_file(truncated, std::filesystem::file_size(truncated) - 10);
    const std::string gzipCut = Fixture("gzipcut.ics", Ics_uint16, {32, 32, 4}, 9);
    std::filesystem::resize_file(gzipCut, std::filesystem::file_size(gzipCut) - 100);

    // Sizes whose product of bytes is 2^64: libics's own product wraps to 0.
    const std::string wrapped = dir.File("wrapped.ics");
    icsfixture::WriteText(wrapped,
                          "\t\nics_version\t2.0\nfilename\tw\nlayout\tparameters\t5\n"
                          "layout\torder\tbits\tx\ty\tz\tt\n"
                          "layout\tsizes\t32\t65536\t65536\t32768\t32768\n"
                          "representation\tformat\treal\nrepresentation\tsign\tsigned\nend\n");
    const std::string open = "Error|Error opening file.";
    const std::string readData = "Error|TWN_readImageStackFromICSFile\nError reading image data.";
    struct Case {
        std::string path;
        int type;  // requested
        int code;
        std::string message;
    };
    const Case reads[] = {
        {missing, VAL_UNSIGNED_CHAR, -11, open},
        {complex, VAL_FLOAT, -15, "Error|TWN_readDaaFromICSFile\nImage format not supported by CVI."},
        {int64, VAL_INTEGER, -15, "Error|TWN_readDaaFromICSFile\nImage format not supported by CVI."},
        {wide, VAL_UNSIGNED_CHAR, -13, TooLargeMessage(100001, 1, 1)},
        {nine, VAL_UNSIGNED_CHAR, -11, open},
        {huge, VAL_UNSIGNED_SHORT_INTEGER, -13, TooLargeMessage(100000, 100000, 100)},
        {wrapped, VAL_FLOAT, -13, TooLargeMessage(65536, 65536, 32768)},
        {truncated, VAL_UNSIGNED_SHORT_INTEGER, -14, readData},
        {truncated, VAL_DOUBLE, -14, readData},
        {gzipCut, VAL_UNSIGNED_SHORT_INTEGER, -14, readData},
        {Fixture("ok.ics", Ics_uint8, {3, 3}), VAL_STRING, -1,
         "Error|TWN_readImageStackFromICSFile\nMemory allocation error."},
    };
    for (const Case &c : reads) {
        SCOPED_TRACE(::testing::Message() << c.path << " as " << c.type);
        KeepHistory();
        enginetest::ClearPopupLog();
        ReadResult r;
        Read(c.path, c.type, r);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.Untouched());
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
        ExpectHistoryKept();
    }

    const Case infos[] = {
        {wrapped, 0, -11, TooLargeMessage(65536, 65536, 32768, "TWN_getICSFileInfo")},
        {missing, 0, -11, open},
        {complex, 0, -15, "Error|TWN_getICSFileInfo\nImage format not supported by CVI."},
        {int64, 0, -15, "Error|TWN_getICSFileInfo\nImage format not supported by CVI."},
        {huge, 0, -11, TooLargeMessage(100000, 100000, 100, "TWN_getICSFileInfo")},
    };
    for (const Case &c : infos) {
        SCOPED_TRACE(::testing::Message() << "info " << c.path);
        enginetest::ClearPopupLog();
        int nDims = -9, dims[8], type = -9, nBytes = -9;
        EXPECT_EQ(TWN_getICSFileInfo(c.path.c_str(), &nDims, dims, &type, &nBytes), c.code);
        EXPECT_EQ(nBytes, -9);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    }
}

// A header whose data the file cannot hold is refused before anything is
// allocated or read for it (no progress shown), whatever sizes it claims:
// plain data must all be there, gzip data no smaller than deflate allows.
TEST_F(IcsFiles, DataTheFileCannotHoldAreRefusedBeforeReading)
{
    auto header = [](const std::string &sizes, const std::string &compression) {
        return "\t\nics_version\t2.0\nfilename\tx\nlayout\tparameters\t4\n"
               "layout\torder\tbits\tx\ty\tz\nlayout\tsizes\t8\t" + sizes + "\n"
               "layout\tsignificant_bits\t8\nrepresentation\tformat\tinteger\n"
               "representation\tsign\tunsigned\nrepresentation\tcompression\t" + compression +
               "\nrepresentation\tbyte_order\t1\nend\t\n";
    };
    const std::string noData = dir.File("nodata.ics");
    icsfixture::WriteText(noData, header("1\t15000\t15000", "uncompressed"));
    const std::string short16 = dir.File("short.ics");
    icsfixture::WriteText(short16, header("4\t2\t2", "uncompressed") + std::string(15, 'a'));
    const std::string gzipSmall = dir.File("gzipsmall.ics");
    icsfixture::WriteText(gzipSmall, header("100\t10000\t100", "gzip") + std::string(900, 'a'));
    // Version 1: the data are in the .ids file beside the header.
    const std::string v1 = dir.File("v1.ics");
    std::string v1Header = header("8\t8\t8", "uncompressed");
    v1Header.replace(v1Header.find("2.0"), 3, "1.0");
    icsfixture::WriteText(v1, v1Header);
    icsfixture::WriteText(dir.File("v1.ids"), std::string(511, 'a'));

    // Data in a device, a pipe, a folder or a file that is not there: no
    // size to check, refused as well. So is a version 1 header without data.
    auto sourced = [&](const std::string &name, const std::string &source) {
        std::string text = header("4000\t4000\t16", "uncompressed");
        text.insert(text.find("end\t"), "source\tfile\t" + source + "\nsource\toffset\t0\n");
        icsfixture::WriteText(dir.File(name), text);
        return dir.File(name);
    };
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string v1Alone = dir.File("alone.ics");
    icsfixture::WriteText(v1Alone, v1Header);
    // A version 1 header whose .ids, or .ids.Z, is a pipe: refused without
    // opening it (which would wait for a writer).
    const std::string v1Pipe = dir.File("pipe.ics");
    icsfixture::WriteText(v1Pipe, v1Header);
    ASSERT_EQ(mkfifo(dir.File("pipe.ids").c_str(), 0600), 0);
    const std::string v1PipeZ = dir.File("pipez.ics");
    icsfixture::WriteText(v1PipeZ, v1Header);
    ASSERT_EQ(mkfifo(dir.File("pipez.ids.Z").c_str(), 0600), 0);
    const std::string sources[] = {sourced("device.ics", "/dev/zero"), sourced("fifo.ics", fifo),
                                   sourced("folder.ics", dir.File("")),
                                   sourced("gone.ics", dir.File("gone.ids")), v1Alone, v1Pipe,
                                   v1PipeZ};
    std::vector<std::string> refused = {noData, short16, gzipSmall, v1};
    refused.insert(refused.end(), std::begin(sources), std::end(sources));
    for (const std::string &path : refused) {
        SCOPED_TRACE(path);
        enginetest::ClearPopupLog();
        ReadResult r;
        Read(path, VAL_UNSIGNED_CHAR, r);
        EXPECT_EQ(r.code, -14);
        EXPECT_TRUE(r.Untouched());
        EXPECT_EQ(Messages(), std::vector<std::string>{
                                  "Error|TWN_readImageStackFromICSFile\nError reading image data."});
        EXPECT_TRUE(enginetest::ProgressUpdates().empty());
    }

    // One byte more and the same headers read.
    icsfixture::WriteText(short16, header("4\t2\t2", "uncompressed") + std::string(16, 'a'));
    icsfixture::WriteText(dir.File("v1.ids"), std::string(512, 'a'));
    for (const std::string &path : {short16, v1}) {
        ReadResult r;
        Read(path, VAL_UNSIGNED_CHAR, r);
        EXPECT_EQ(r.code, 0) << path;
    }
}

// A header line that would crash libics (s_states or s_params of a source,
// layout, representation, parameter or sensor line with nothing after it; a
// sensor channel or detector count above 32; a detector index outside 0..31):
// every reader refuses such a file as one it cannot open. Lines that only
// look alike are read as before.
TEST_F(IcsFiles, HeadersLibicsCannotReadAreRefusedByEveryReader)
{
    // A one-file header of 16 x 1 unsigned 8-bit data with one more line.
    auto file = [&](const std::string &line) {
        const std::string path = dir.File("h.ics");
        icsfixture::WriteText(
            path, "\t\nics_version\t2.0\nfilename\tf\nlayout\tparameters\t3\n"
                  "layout\torder\tbits\tx\ty\nlayout\tsizes\t8\t16\t1\nlayout\tsignificant_bits\t8\n"
                  "representation\tformat\tinteger\nrepresentation\tsign\tunsigned\n" +
                      line + "end\n\nlayout\ts_states");  // data that look like such a line
        return path;
    };
    const std::string longLine = "history\t" + std::string(1015, 'a');  // libics cuts it here
    const std::string refused[] = {
        "layout\ts_states\n",
        "SENSOR\tS_Params\n",
        "\tsource\t\ts_params\t\t\n",
        "parameter\ts_states\r\n",
        std::string("representation\ts_states\0tail\n", 30),
        longLine + "layout\ts_params\n",
        "sensor\ts_params\tChannels\t100000\n",
        "sensor\ttype\tconfocal\nSensor\tS_PARAMS\tchannels\t\t33\n",
        "sensor\ts_params\tChannels[0]\t40\n",
        "sensor\ts_params\tChannels\t-4294967196\n",  // an int of 100
        "sensor\ts_params\tDetectors\t33\n",
        "sensor\ts_params\tDetectorOffset[32][X]\t1\n",
        "sensor\ts_params\tDetectorSensitivity[-1]\t1\n",
        "sensor\ts_params\tDetectorRadius[100000000]\n",  // its own first word as value
        // Byte orders libics would follow outside its 1-byte element.
        "representation\tbyte_order\t100000000\n",
        "representation\tbyte_order\t2\n",
        "representation\tbyte_order\t-1\n",
        "representation\tbyte_order\t0\n",
        "Representation\tBYTE_ORDER\t1\t2\n",
        "representation\tbyte_order\n",  // its own first words: 0 0
        "representation\tbyte_order\t1\nrepresentation\tbyte_order\t17\n",
    };
    const std::string open = "Error|Error opening file.";
    for (const std::string &line : refused) {
        SCOPED_TRACE(line.substr(0, 40));
        const std::string path = file(line);
        KeepHistory();
        enginetest::ClearPopupLog();
        int nDims = -9, dims[8], type = -9, nBytes = -9;
        EXPECT_EQ(TWN_getICSFileInfo(path.c_str(), &nDims, dims, &type, &nBytes), -11);
        ReadResult r;
        Read(path, VAL_UNSIGNED_CHAR, r);
        EXPECT_EQ(r.code, -11);
        EXPECT_TRUE(r.Untouched());
        char chosen[MAX_PATHNAME_LEN];
        std::snprintf(chosen, sizeof chosen, "%s", path.c_str());
        EXPECT_EQ(TWN_openIcsStackIntoDaa(chosen, 0, &r.top, &r.nBytes, VAL_UNSIGNED_CHAR, 0,
                                          &r.nDims, r.dims, nullptr, &r.block, nullptr),
                  -11);
        EXPECT_EQ(TWN_LoadICSHistory(path.c_str()), -1);
        char *text = nullptr;
        EXPECT_EQ(TWN_ReadHistoryFromICSFile(path.c_str(), &text), -1);
        EXPECT_EQ(Messages(), (std::vector<std::string>{
                                  open, open, open, open,
                                  "Error|TWN_ReadHistoryFromICSFile\nError opening ICS file."}));
        ExpectHistoryKept();
    }

    const std::string read[] = {
        "",
        "layout\ts_states\tx\n",
        "sensor\ts_params\tChannels\t1\n",
        "layout\ts_states \n",
        "history\tlayout\ts_states\n",
        longLine + "alayout\ts_params\n",
        "sensor\ttype\tconfocal\nsensor\ts_params\tChannels\t32\n",
        "sensor\ts_params\tDetectors\t32\nsensor\ts_params\tDetectorOffset[31][Z]\t1\t2\n",
        "sensor\ts_params\tDetectorSensitivity[0]\t1\nsensor\ts_params\tDetectorRadius\t5\n",
        "sensor\tmodel\tChannels\t100000\n",
        "representation\tbyte_order\t1\n",
        "representation\tbyte_order\t2\nrepresentation\tbyte_order\t1\n",
        "history\trepresentation\tbyte_order\t100000000\n",
    };
    for (const std::string &line : read) {
        SCOPED_TRACE(line.substr(0, 40));
        const std::string path = file(line);
        enginetest::ClearPopupLog();
        ReadResult r;
        Read(path, VAL_UNSIGNED_CHAR, r);
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.Bytes(), std::vector<unsigned char>({'\n', 'l', 'a', 'y', 'o', 'u', 't', '\t',
                                                         's', '_', 's', 't', 'a', 't', 'e', 's'}));
        EXPECT_EQ(TWN_LoadICSHistory(path.c_str()), 0);
        EXPECT_TRUE(Messages().empty());
    }
}

// libics reorders each element's bytes by the header's byte order, using
// each entry as an index into an element of its own: only a permutation of 1
// to the bytes of the element is let through, whatever lines give the type
// (the size at the "bits" place of the layout, the format and the sign; later
// lines overwrite earlier ones). Permutations other than the machine's own
// order are followed.
TEST_F(IcsFiles, ByteOrdersAreFollowedOrRefused)
{
    // 2 x 1 elements of the given layout, their bytes 1, 2, 3 ... after it.
    auto file = [&](const std::string &layout, const std::string &more) {
        const std::string path = dir.File("b.ics");
        std::string data;
        for (char c = 1; c <= 16; ++c) {
            data += c;
        }
        icsfixture::WriteText(path, "\t\nics_version\t2.0\nfilename\tb\n" + layout + more +
                                        "end\n" + data + data);
        return path;
    };
    const std::string u16 = "layout\tparameters\t3\nlayout\torder\tbits\tx\ty\n"
                            "layout\tsizes\t16\t2\t1\nrepresentation\tformat\tinteger\n"
                            "representation\tsign\tunsigned\n";
    const std::string f32 = "layout\tparameters\t3\nlayout\torder\tx\tbits\ty\n"
                            "layout\tsizes\t2\t32\t1\nrepresentation\tformat\tfloat\n";
    const std::string c64 = "layout\tparameters\t3\nlayout\torder\tbits\tx\ty\n"
                            "layout\tsizes\t64\t2\t1\nrepresentation\tformat\tcomplex\n";
    const std::string bo = "representation\tbyte_order\t";
    const struct {
        std::string layout, more;
        bool safe;
    } checks[] = {
        {u16, bo + "1\t2\n", true},
        {u16, bo + "2\t1\n", true},
        {u16, "", true},
        {u16, bo + "1\n", false},
        {u16, bo + "1\t2\t3\n", false},
        {u16, bo + "2\t2\n", false},
        {u16, bo + "0\t1\n", false},
        {u16, bo + "1\t-2\n", false},
        {u16, bo + "1\t3\n", false},
        {u16, bo + "1\t100000000\n", false},
        {u16, bo + "2\t1\t3\t4\n" + bo + "1\t2\n", false},  // 1 2 3 4
        {u16 + "layout\tsizes\t8\n", bo + "2\t1\n", false},    // now 1 byte
        {f32, bo + "4\t3\t2\t1\n", true},
        {f32, bo + "2\t1\n", false},
        {c64, bo + "4\t3\t2\t1\t8\t7\t6\t5\n", true},
        {c64, bo + "4\t3\t2\t1\n", false},
        // A type libics does not know (12 bits) reads no data: any
        // permutation will do, anything else is refused all the same.
        {"layout\tparameters\t2\nlayout\torder\tbits\tx\nlayout\tsizes\t12\t2\n"
         "representation\tformat\tinteger\n",
         bo + "2\t1\n", true},
        {"layout\tparameters\t2\nlayout\torder\tbits\tx\nlayout\tsizes\t12\t2\n"
         "representation\tformat\tinteger\n",
         bo + "3\n", false},
    };
    for (const auto &c : checks) {
        SCOPED_TRACE(c.layout + c.more);
        EXPECT_EQ(imageio::IcsHeaderSafeForLibics(file(c.layout, c.more).c_str()), c.safe);
    }

    // The values read from the bytes 1, 2, 3 ...: 1 2 and 3 4 for 16 bits,
    // 1 2 3 4 and 5 6 7 8 for 32.
    const struct {
        std::string layout, order;
        int type;
        std::vector<uint32_t> values;
    } reads[] = {
        {u16, "1\t2", VAL_UNSIGNED_SHORT_INTEGER, {0x0201, 0x0403}},
        {u16, "2\t1", VAL_UNSIGNED_SHORT_INTEGER, {0x0102, 0x0304}},
        {f32, "4\t3\t2\t1", VAL_FLOAT, {0x01020304, 0x05060708}},
        {f32, "3\t4\t1\t2", VAL_FLOAT, {0x02010403, 0x06050807}},
    };
    for (const auto &c : reads) {
        SCOPED_TRACE(c.order);
        ReadResult r;
        Read(file(c.layout, bo + c.order + "\n"), c.type, r);
        ASSERT_EQ(r.code, 0);
        const size_t e = size_t(getPixelSizeForCviDatatype(c.type));
        std::vector<uint32_t> values(2, 0);  // the element's bits, on this little-endian machine
        for (size_t i = 0; i < 2; ++i) {
            std::memcpy(&values[i], static_cast<const char *>(r.block) + e * i, e);
        }
        EXPECT_EQ(values, c.values);
        EXPECT_TRUE(Messages().empty());
    }
}

// libics reads no header past a first line other than "ics_version 1.0" or
// "2.0" and a second other than "filename ...": neither does the check, and
// the lines after such a start are no reason to refuse the file.
TEST_F(IcsFiles, HeaderCheckStopsWhereLibicsStops)
{
    const std::string path = dir.File("c.ics");
    const std::string crash = "layout\ts_states\n";
    const struct {
        std::string start;
        bool safe;
    } cases[] = {
        {"\t\nics_version\t2.0\nfilename\tx\n", false},
        {"\t\nics_version\t1.0\nfilename\n", false},
        {"\t\nICS_VERSION\t2.0\nfilename\tx\n", true},
        {"\t\nics_version\t2.00\nfilename\tx\n", true},
        {"\t\nics_version\nfilename\tx\n", true},
        {"\t\nics_version\t2.0\nFilename\tx\n", true},
        {"\t\nics_version\t2.0\nlayout\ts_states\n", true},
        {"\t\n" + std::string(2000, '\0') + "\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start.substr(0, 30));
        icsfixture::WriteText(path, c.start + crash);
        EXPECT_EQ(imageio::IcsHeaderSafeForLibics(path.c_str()), c.safe);
    }
}

// A header that fails after history lines were read leaves nothing behind
// (the sanitizer build checks for leaks).
TEST_F(IcsFiles, FailingHeaderWithHistoryIsRefused)
{
    const std::string path = dir.File("broken.ics");
    icsfixture::WriteText(path, "\t\nics_version\t1.0\nfilename\nhistory\tkey\tvalue\n"
                                "layout\tparameters\t99\nend\t\n");
    int nDims = -9, dims[8], type = -9, nBytes = -9;
    EXPECT_EQ(TWN_getICSFileInfo(path.c_str(), &nDims, dims, &type, &nBytes), -11);
    EXPECT_EQ(TWN_LoadICSHistory(path.c_str()), -1);
}

// A file of 9 dimensions is described with its true count and 8 sizes, so
// that the caller can say why it is not opened.
TEST_F(IcsFiles, NineDimensionsAreReportedNotStored)
{
    const std::string nine = Fixture("nine.ics", Ics_uint8, {2, 1, 2, 1, 2, 1, 2, 1, 3});
    int nDims = 0, dims[9], type = -1, nBytes = 0;
    std::fill(std::begin(dims), std::end(dims), -9);
    EXPECT_EQ(TWN_getICSFileInfo(nine.c_str(), &nDims, dims, &type, &nBytes), 0);
    EXPECT_EQ(nDims, 9);
    EXPECT_EQ(std::vector<int>(dims, dims + 9), (std::vector<int>{2, 1, 2, 1, 2, 1, 2, 1, -9}));
    EXPECT_EQ(nBytes, 48);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(IcsFiles, CancellingARead)
{
    const std::string path = Fixture("c.ics", Ics_uint16, {16, 16, 4});
    struct Case {
        int type;
        int at;
        int code;
    };
    // Direct read: cancel at 20, 50 or 80; a conversion's cancel gives -1.
    const Case cases[] = {{VAL_UNSIGNED_SHORT_INTEGER, 1, -17},
                          {VAL_UNSIGNED_SHORT_INTEGER, 2, -17},
                          {VAL_UNSIGNED_SHORT_INTEGER, 3, -17},
                          {VAL_FLOAT, 1, -1},
                          {VAL_FLOAT, 20, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " at " << c.at);
        KeepHistory();
        enginetest::ClearPopupLog();
        enginetest::CancelProgressAtUpdate(c.at);
        SetWaitCursor(1);
        ReadResult r;
        Read(path, c.type, r);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(enginetest::ProgressUpdates().size(), size_t(c.at));
        EXPECT_TRUE(r.Untouched());
        EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
        EXPECT_EQ(GetWaitCursorState(), 0);
        EXPECT_TRUE(Messages().empty());
        ExpectHistoryKept();
    }
    // The final 100 cannot cancel a read that is complete.
    enginetest::CancelProgressAtUpdate(4);
    ReadResult r;
    Read(path, VAL_UNSIGNED_SHORT_INTEGER, r);
    EXPECT_EQ(r.code, 0);
}

// A large file is read in pieces: the progress moves between 50 and 80
// while the data come in, a cancel there stops the read without a message,
// and the data are those libics reads in one go, plain, gzip and compress.
TEST_F(IcsFiles, LargeFilesAreReadInPieces)
{
    const std::vector<size_t> dims = {1000, 1001, 5};  // 10 MB, not a whole number of pieces
    const struct {
        int level, compressBits;
    } storages[] = {{0, 0}, {1, 0}, {0, 16}};
    for (const auto &storage : storages) {
        SCOPED_TRACE(::testing::Message() << "level " << storage.level << ", compress -b "
                                          << storage.compressBits);
        icsfixture::IcsSpec spec = icsfixture::RampSpec(Ics_uint16, dims);
        spec.level = storage.level;
        spec.compressBits = storage.compressBits;
        const std::string path = dir.File("large.ics");
        ASSERT_EQ(icsfixture::WriteIcs(path, spec), IcsErr_Ok);
        enginetest::CancelProgressAtUpdate(0);
        enginetest::ClearPopupLog();
        ReadResult r;
        Read(path, VAL_UNSIGNED_SHORT_INTEGER, r);
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.Bytes(), icsfixture::Ramp(Ics_uint16, 1000 * 1001 * 5));
        const std::vector<int> updates = enginetest::ProgressUpdates();
        ASSERT_GE(updates.size(), 6u);
        EXPECT_EQ(std::vector<int>(updates.begin(), updates.begin() + 2), (std::vector<int>{20, 50}));
        EXPECT_EQ(std::vector<int>(updates.end() - 2, updates.end()), (std::vector<int>{80, 100}));
        for (size_t i = 2; i + 2 < updates.size(); ++i) {
            EXPECT_GT(updates[i], updates[i - 1]);
            EXPECT_LT(updates[i], 80);
        }
        EXPECT_TRUE(Messages().empty());

        // Cancelled at the first piece's report: nothing kept, nothing said.
        KeepHistory();
        enginetest::ClearPopupLog();
        enginetest::CancelProgressAtUpdate(3);
        SetWaitCursor(1);
        ReadResult cancelled;
        Read(path, VAL_UNSIGNED_SHORT_INTEGER, cancelled);
        EXPECT_EQ(cancelled.code, -17);
        EXPECT_TRUE(cancelled.Untouched());
        ASSERT_EQ(enginetest::ProgressUpdates().size(), 3u);
        EXPECT_LT(enginetest::ProgressUpdates()[2], 80);
        EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
        EXPECT_EQ(GetWaitCursorState(), 0);
        EXPECT_TRUE(Messages().empty());
        ExpectHistoryKept();
    }
}

// Compress data (a version 1 file's .ids.Z) of any size, written by the
// compress program at any width it writes, read exactly: as stored and
// converted to another type, with their byte order followed as libics
// follows it.
TEST_F(IcsFiles, CompressDataReadExactly)
{
    std::mt19937 random(42);
    const struct {
        Ics_DataType type;
        std::vector<size_t> dims;
        int bits, cviType;
    } cases[] = {
        {Ics_uint8, {512, 512, 20}, 10, VAL_UNSIGNED_CHAR},  // 5 MiB
        {Ics_sint16, {512, 384, 16}, 13, VAL_SHORT_INTEGER},  // 6 MiB
        {Ics_real32, {256, 256, 24}, 16, VAL_FLOAT},          // 6 MiB
        {Ics_uint16, {60, 2}, 9, VAL_UNSIGNED_SHORT_INTEGER},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << ", compress -b " << c.bits);
        icsfixture::IcsSpec spec = icsfixture::RampSpec(c.type, c.dims);
        // Noise in the low bits of every byte, so that compress's table fills
        // and is cleared again.
        for (unsigned char &byte : spec.data) {
            byte = static_cast<unsigned char>(byte ^ (random() & 0x0f));
        }
        spec.compressBits = c.bits;
        const std::string path = dir.File("z.ics");
        ASSERT_EQ(icsfixture::WriteIcs(path, spec), IcsErr_Ok);
        ASSERT_FALSE(std::filesystem::exists(dir.File("z.ids")));
        ReadResult r;
        Read(path, c.cviType, r);
        ASSERT_EQ(r.code, 0);
        EXPECT_TRUE(r.Bytes() == spec.data);
        EXPECT_TRUE(Messages().empty());
    }
    // Converted on the way (the data read whole, then the array made).
    icsfixture::IcsSpec spec = icsfixture::RampSpec(Ics_sint16, {300, 200, 2});
    spec.compressBits = 12;
    ASSERT_EQ(icsfixture::WriteIcs(dir.File("c.ics"), spec), IcsErr_Ok);
    ReadResult converted;
    Read(dir.File("c.ics"), VAL_DOUBLE, converted);
    ASSERT_EQ(converted.code, 0);
    ASSERT_EQ(converted.nBytes, 300 * 200 * 2 * 8);
    const auto *values = static_cast<const double *>(converted.block);
    for (size_t i = 0; i < 300 * 200 * 2; i += 997) {
        int16_t stored;
        std::memcpy(&stored, spec.data.data() + 2 * i, 2);
        EXPECT_EQ(values[i], double(stored)) << i;
    }

    // A version 1 header that says its .ids holds compress data. (libics
    // takes "compress" in a version 2 header for gzip.)
    icsfixture::IcsSpec named = icsfixture::RampSpec(Ics_uint16, {100, 30, 3});
    named.compressBits = 15;
    ASSERT_EQ(icsfixture::WriteIcs(dir.File("n.ics"), named), IcsErr_Ok);
    std::filesystem::rename(dir.File("n.ids.Z"), dir.File("n.ids"));
    std::string said = icsfixture::ReadText(dir.File("n.ics"));
    said.replace(said.find("uncompressed"), 12, "compress");
    icsfixture::WriteText(dir.File("n.ics"), said);
    ReadResult named1;
    Read(dir.File("n.ics"), VAL_UNSIGNED_SHORT_INTEGER, named1);
    ASSERT_EQ(named1.code, 0);
    EXPECT_TRUE(named1.Bytes() == named.data);

    // Byte orders: the values libics reads from the same bytes uncompressed.
    for (const char *order : {"4\t3\t2\t1", "2\t3\t4\t1", "3\t1\t4\t2"}) {
        SCOPED_TRACE(order);
        std::string data;
        for (int i = 0; i < 64; ++i) {
            data += char(i * 7 + 1);
        }
        const std::string header =
            std::string("\t\nics_version\t1.0\nfilename\to\nlayout\tparameters\t3\n"
                        "layout\torder\tbits\tx\ty\nlayout\tsizes\t32\t4\t4\n"
                        "representation\tformat\tinteger\nrepresentation\tsign\tunsigned\n"
                        "representation\tbyte_order\t") + order + "\nend\n";
        icsfixture::WriteText(dir.File("o.ics"), header);
        icsfixture::WriteText(dir.File("o.ids"), data);
        ReadResult plain;
        Read(dir.File("o.ics"), VAL_UNSIGNED_INTEGER, plain);
        ASSERT_EQ(plain.code, 0);
        ASSERT_TRUE(icsfixture::CompressFile(dir.File("o.ids"), 16));
        ReadResult compressed;
        Read(dir.File("o.ics"), VAL_UNSIGNED_INTEGER, compressed);
        ASSERT_EQ(compressed.code, 0);
        EXPECT_EQ(compressed.Bytes(), plain.Bytes());
        EXPECT_NE(plain.Bytes(), std::vector<unsigned char>(data.begin(), data.end()));
        std::filesystem::remove(dir.File("o.ids.Z"));
    }
}

// Compress data that name codes they never defined are refused as damaged
// data by every reader, with freed memory filled with a pattern after
// earlier reads: nothing of it reaches a picture, and the program goes on.
// Data cut short are refused alike, and so is a file that cannot hold the
// data even at compress's largest ratio, before anything is allocated.
TEST_F(IcsFiles, DamagedCompressDataAreRefusedByEveryReader)
{
    mallopt(M_PERTURB, 0x5a);
    struct Reset {
        ~Reset() { mallopt(M_PERTURB, 0); }
    } reset;
    const std::string good = Fixture("good.ics", Ics_uint8, {64, 64, 4});
    const std::string hostile = KALMIO_REALDATA_DIR "/../hostile/ics-10-compress";
    std::filesystem::copy_file(hostile + ".ics", dir.File("ics-10-compress.ics"));
    std::filesystem::copy_file(hostile + ".ids.Z", dir.File("ics-10-compress.ids.Z"));
    // The same with a largest width of 9 bits: 256 bytes fill the table, the
    // codes widen to 10 bits, and 512 names nothing.
    auto header = [](const std::string &name, int x, int y) {
        return "\t\nics_version\t1.0\nfilename\t" + name +
               "\nlayout\tparameters\t3\nlayout\torder\tbits\tx\ty\nlayout\tsizes\t8\t" +
               std::to_string(x) + "\t" + std::to_string(y) +
               "\nrepresentation\tformat\tinteger\nrepresentation\tsign\tunsigned\nend\n";
    };
    std::vector<std::pair<unsigned, int>> codes(256, {'a', 9});
    codes.insert(codes.end(), 8, {512, 10});
    icsfixture::WriteText(dir.File("nine.ics"), header("nine", 64, 8));
    icsfixture::WriteText(dir.File("nine.ids.Z"), icsfixture::LzwStream(0x80 | 9, codes));
    // Valid data, cut short.
    icsfixture::IcsSpec cut = icsfixture::RampSpec(Ics_uint8, {64, 64, 4});
    cut.compressBits = 16;
    ASSERT_EQ(icsfixture::WriteIcs(dir.File("cut.ics"), cut), IcsErr_Ok);
    const std::string whole = icsfixture::ReadText(dir.File("cut.ids.Z"));
    icsfixture::WriteText(dir.File("cut.ids.Z"), whole.substr(0, whole.size() - 2));
    // 20 bytes cannot hold 1.6 GB.
    icsfixture::WriteText(dir.File("huge.ics"), header("huge", 40000, 40000));
    icsfixture::WriteText(dir.File("huge.ids.Z"), icsfixture::LzwStream(0x90, {{'a', 9}}));

    const std::string data = "Error|TWN_readImageStackFromICSFile\nError reading image data.";
    for (const char *name : {"ics-10-compress", "nine", "cut", "huge"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(std::string(name) + ".ics");
        for (int type : {VAL_UNSIGNED_CHAR, VAL_DOUBLE}) {
            ReadResult before;
            Read(good, VAL_UNSIGNED_CHAR, before);  // leaves freed blocks behind
            ASSERT_EQ(before.code, 0);
            enginetest::ClearPopupLog();
            ReadResult r;
            Read(path, type, r);
            EXPECT_EQ(r.code, -14);
            EXPECT_TRUE(r.Untouched());
            EXPECT_EQ(Messages(), std::vector<std::string>{data});
        }
        enginetest::ClearPopupLog();
        char chosen[MAX_PATHNAME_LEN];
        std::snprintf(chosen, sizeof chosen, "%s", path.c_str());
        ReadResult r;
        EXPECT_EQ(TWN_openIcsStackIntoDaa(chosen, 0, &r.top, &r.nBytes, VAL_UNSIGNED_CHAR, 0,
                                          &r.nDims, r.dims, nullptr, &r.block, nullptr),
                  -14);
        EXPECT_EQ(Messages(), std::vector<std::string>{data});
    }
}

class IcsWrite : public IcsFiles {
protected:
    int Write(const std::string &name, int type = VAL_UNSIGNED_SHORT_INTEGER, int level = 0)
    {
        const int e = getPixelSizeForCviDatatype(type);
        return TWN_writeDaaToICSFile(dir.File(name).c_str(), data.data(), 24 * (e > 0 ? e : 2),
                                     type, 3, dims, level);
    }
    const int dims[3] = {4, 3, 2};
    // 192 bytes: enough for 24 elements of any type
    std::vector<unsigned char> data = icsfixture::Ramp(Ics_real64, 24);
};

TEST_F(IcsWrite, RefusedWritesLeaveNoFile)
{
    struct Case {
        std::function<int()> write;
        int code;
        std::vector<std::string> messages;
    };
    const std::string failed =
        "Error|TWN_writeDaaToICSFile\nThere was an error writing the ICS file.\n"
        "Not enough space on disk?";
    const std::string notOpened =
        "Error|TWN_writeDaaToICSFile\nThere was an error opening the ICS file.";
    const std::string notSupported =
        "Error|TWN_writeDaaToICSFile\nImage format not supported by ICS.\nHint: Convert colour "
        "images to a stack of three images.";
    const Case cases[] = {
        {[&] { return Write("a.ics", VAL_STRING); }, -15, {notSupported}},
        {[&] { return Write("a.ics", 42); }, -15, {notSupported}},
        {[&] {
             return TWN_writeDaaToICSFile(dir.File("a.ics").c_str(), data.data(), 47,
                                          VAL_UNSIGNED_SHORT_INTEGER, 3, dims, 0);
         },
         -17, {failed}},
        {[&] {
             const int zero[] = {4, 0, 2};
             return TWN_writeDaaToICSFile(dir.File("a.ics").c_str(), data.data(), 0,
                                          VAL_UNSIGNED_SHORT_INTEGER, 3, zero, 0);
         },
         -17, {failed}},
        {[&] {
             return TWN_writeDaaToICSFile(dir.File("none/a.ics").c_str(), data.data(), 48,
                                          VAL_UNSIGNED_SHORT_INTEGER, 3, dims, 0);
         },
         -12, {notOpened}},
        // A folder of that name cannot be opened for writing.
        {[&] {
             std::filesystem::create_directory(dir.File("taken.ics"));
             return Write("taken.ics");
         },
         -12, {notOpened}},
    };
    for (const Case &c : cases) {
        enginetest::ClearPopupLog();
        EXPECT_EQ(c.write(), c.code);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"taken.ics"});
}

TEST_F(IcsWrite, CancelLeavesTheFolderAsItWas)
{
    icsfixture::WriteText(dir.File("old.ics"), "old");
    for (int at : {1, 2, 3}) {
        SCOPED_TRACE(at);
        enginetest::ClearPopupLog();
        enginetest::CancelProgressAtUpdate(at);
        EXPECT_EQ(Write("old.ics"), -17);
        EXPECT_EQ(Write("new.ics"), -17);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"old.ics"});
        EXPECT_EQ(icsfixture::ReadText(dir.File("old.ics")), "old");
        EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
        EXPECT_TRUE(Messages().empty());
    }
    // The last report comes when the file is in place: too late to cancel.
    enginetest::CancelProgressAtUpdate(4);
    EXPECT_EQ(Write("old.ics"), 0);
    ReadResult r;
    Read(dir.File("old.ics"), VAL_UNSIGNED_SHORT_INTEGER, r);
    EXPECT_EQ(r.code, 0);
}

// The file cannot be written whole (here: the process may not write files
// larger than 4 KB): a failure, and an older file of that name stays.
TEST_F(IcsWrite, AFailedWriteKeepsTheOldFile)
{
    icsfixture::WriteText(dir.File("old.ics"), "old");
    const int big[] = {64, 64, 4};
    const std::vector<unsigned char> bytes = icsfixture::Ramp(Ics_uint16, 64 * 64 * 4);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int results[2];
    for (int level : {0, 1}) {
        results[level] = TWN_writeDaaToICSFile(dir.File("old.ics").c_str(), bytes.data(),
                                               int(bytes.size()), VAL_UNSIGNED_SHORT_INTEGER, 3,
                                               big, level);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    const std::string failed =
        "Error|TWN_writeDaaToICSFile\nThere was an error writing the ICS file.\n"
        "Not enough space on disk?";
    EXPECT_EQ(results[0], -17);
    EXPECT_EQ(results[1], -17);
    EXPECT_EQ(Messages(), (std::vector<std::string>{failed, failed}));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"old.ics"});
    EXPECT_EQ(icsfixture::ReadText(dir.File("old.ics")), "old");
    EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
}

TEST_F(IcsWrite, FileNamesAndPermissionsAsLibicsGivesThem)
{
    EXPECT_EQ(Write("plain"), 0);
    EXPECT_EQ(Write("pair.IDS"), 0);
    EXPECT_EQ(Write("other.txt"), 0);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"other.txt.ics", "pair.ICS", "plain.ics"}));
    const mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(dir.File("plain.ics").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    EXPECT_NE(icsfixture::ReadText(dir.File("plain.ics")).find("filename\tplain\n"),
              std::string::npos);
}

TEST_F(IcsWrite, MoreThanEightDimensionsAreCutToEight)
{
    const int nine[] = {2, 2, 1, 1, 1, 1, 1, 2, 3};  // 24 elements, 8 in the first 8 dims
    std::vector<unsigned char> bytes = icsfixture::Ramp(Ics_uint8, 24);
    EXPECT_EQ(TWN_writeDaaToICSFile(dir.File("nine.ics").c_str(), bytes.data(), 24,
                                    VAL_UNSIGNED_CHAR, 9, nine, 0), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Warning|The maximum number of image dimensions "
                                                   "has been exeeded.\nThe data will be truncated."});
    ReadResult r;
    Read(dir.File("nine.ics"), VAL_UNSIGNED_CHAR, r);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.nDims, 8);
    EXPECT_EQ(r.Bytes(), std::vector<unsigned char>(bytes.begin(), bytes.begin() + 8));
}

TEST_F(IcsWrite, HistoryTableGoesIntoTheFile)
{
    const HistoryLine lines[] = {Line("labels", "x y z"), Line("bad\tkey", "left out"),
                                 Line("units", "um um s")};
    TWN_SetICSHistory(3, lines);
    ASSERT_EQ(Write("h.ics"), 0);
    TWN_DestroyICSHistory();
    ASSERT_EQ(TWN_LoadICSHistory(dir.File("h.ics").c_str()), 0);
    EXPECT_EQ(Table(), (TableRows{{"labels", "x y z"}, {"units", "um um s"}}));

    TWN_SetICSHistory(0, lines);
    ASSERT_EQ(Write("none.ics"), 0);
    EXPECT_EQ(icsfixture::ReadText(dir.File("none.ics")).find("history"), std::string::npos);
}

// History strings of an ICS file, one per line.
std::string HistoryText(const std::string &path)
{
    char *text = nullptr;
    EXPECT_EQ(TWN_ReadHistoryFromICSFile(path.c_str(), &text), 0) << path;
    const std::string out = text ? text : "";
    std::free(text);
    return out;
}

// Every history string survives a read into the table, the table copied
// out and back as a caller does, and a write: keys longer than the record's
// key field and empty values included. A record without a key, which no
// file can hold, is not taken into the table.
TEST_F(IcsWrite, HistoryStringsSurviveAReadAndAWrite)
{
    const std::vector<std::string> strings = {
        "illumination mode\tFluorescence", "labels\tx y z", "\tvalue of no key",
        "key of no value", "a key of exactly 30 characters\tv", "k\ta\tb"};
    std::vector<HistoryLine> lines(strings.size());
    std::string expected;
    for (size_t i = 0; i < strings.size(); ++i) {
        ASSERT_EQ(splitHistoryString(strings[i].c_str(), &lines[i]), 0);
        if (strings[i][0] != '\t') expected += strings[i] + "\n";
    }
    TWN_SetICSHistory(int(lines.size()), lines.data());
    ASSERT_EQ(Write("first.ics"), 0);
    EXPECT_EQ(HistoryText(dir.File("first.ics")), expected);

    ASSERT_EQ(TWN_LoadICSHistory(dir.File("first.ics").c_str()), 0);
    // The fields themselves read as before: the key cut to its field.
    EXPECT_EQ(Table(), (TableRows{{"illumination mo", "Fluorescence"},
                                  {"labels", "x y z"},
                                  {"key of no value", ""},
                                  {"a key of exactl", "v"},
                                  {"k", "a\tb"}}));
    char value[sizeof(HistoryLine::value)] = "";
    EXPECT_EQ(TWN_GetICSHistoryInfoFromKey("Illumination Mode", nullptr, 0, value), 0);
    EXPECT_STREQ(value, "Fluorescence");

    std::vector<HistoryLine> copy(5);
    ASSERT_EQ(TWN_GetICSHistory(copy.data()), 0);
    TWN_DestroyICSHistory();
    TWN_SetICSHistory(5, copy.data());
    ASSERT_EQ(Write("second.ics"), 0);
    EXPECT_EQ(HistoryText(dir.File("second.ics")), expected);
}

// An instrument's file keeps all its history when read and written again.
TEST_F(IcsWrite, RealFileKeepsItsHistory)
{
    const std::string path = std::string(KALMIO_REALDATA_DIR) + "/ics/dummy_test_cell_image.ics";
    const std::string original = HistoryText(path);
    ASSERT_NE(original.find("illumination mode\t"), std::string::npos);
    ASSERT_EQ(TWN_LoadICSHistory(path.c_str()), 0);
    ASSERT_EQ(Write("again.ics"), 0);
    EXPECT_EQ(HistoryText(dir.File("again.ics")), original);
}

}  // namespace
