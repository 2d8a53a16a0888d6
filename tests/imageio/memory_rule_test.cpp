// Every reader compares what it allocates for a data set, a stack or an image
// with the memory the machine has available, and refuses before allocating,
// with its own out-of-memory answer, what does not fit; the same legal file
// is read where it fits.
//
// The figure is lowered for these tests through the environment variable
// KALMIO_MEMAVAILABLE (MemoryFigure sets it and restores it afterwards): a
// figure below what a file needs stands for a machine too small for it.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ImageIO.h"
#include "avi.h"
#include "jpg.h"
#include "memavail.h"
#include "memory_figure.h"
#include "sdt_convert.h"
#include "sdt_fixtures.h"
#include "stacks_fixture.h"
#include "userint.h"

using namespace stacktest;

namespace {

// ----- the figure itself ----------------------------------------------------

constexpr uint64_t kMiB = uint64_t(1) << 20;

TEST(MemoryFigureTest, TakesBytesWithTheUnitsUsersWriteAndCanOnlyLowerTheMachinesFigure)
{
    struct Case {
        const char *figure;
        uint64_t bytes;
    };
    for (const Case c : {Case{"4096", 4096}, Case{"4K", 4096}, Case{"3m", 3 * kMiB},
                         Case{"1G", uint64_t(1) << 30}, Case{"1 G", uint64_t(1) << 30},
                         Case{" 2 MiB ", 2 * kMiB}, Case{"5kb", 5 << 10}, Case{"7KiB", 7 << 10},
                         Case{"12B", 12}, Case{"0T", 0}}) {
        SCOPED_TRACE(c.figure);
        MemoryFigure figure(c.figure);
        testing::internal::CaptureStderr();
        EXPECT_EQ(sysmem::AvailableBytes(), c.bytes);
        EXPECT_EQ(sysmem::Fits(c.bytes + 1), false);
        EXPECT_TRUE(sysmem::Fits(c.bytes));
        EXPECT_EQ(sysmem::FitsBlocks(c.bytes / 4 + 1, 4), false);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // more than any machine has: the machine's own figure stands
    for (const char *large : {"1000000G", "1t", "64 TiB"}) {
        SCOPED_TRACE(large);
        MemoryFigure figure(large);
        testing::internal::CaptureStderr();
        EXPECT_LT(sysmem::AvailableBytes(), uint64_t(64) << 40);
        EXPECT_GT(sysmem::AvailableBytes(), kMiB);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // a product past 64 bits never fits
    EXPECT_FALSE(sysmem::FitsBlocks(uint64_t(1) << 40, uint64_t(1) << 40));
}

TEST(MemoryFigureTest, AValueThatCannotBeReadIsIgnoredAndSaidOnce)
{
    for (const char *value : {"lots", "0x10", "1e9", "1.5G", "-1", "12 PB", "1 G free",
                              "99999999999999999999", "20000000T"}) {
        SCOPED_TRACE(value);
        MemoryFigure figure(value);
        testing::internal::CaptureStderr();
        // read as the number it starts with, every read would be refused
        EXPECT_GT(sysmem::AvailableBytes(), kMiB);
        EXPECT_TRUE(sysmem::Fits(kMiB));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("KALMIO_MEMAVAILABLE=\"" + std::string(value) + "\" is ignored: "), 0u) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    }
    // blanks only: as if it were not set
    MemoryFigure figure("  ");
    testing::internal::CaptureStderr();
    EXPECT_GT(sysmem::AvailableBytes(), kMiB);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(MemoryFigureTest, SmallBlocksTakenFromTheLastReadingStillSeeALowerFigure)
{
    MemoryFigure figure("64M");
    EXPECT_TRUE(sysmem::Fits(kMiB));
    EXPECT_TRUE(sysmem::Fits(kMiB));
    MemoryFigure lower("512K");
    EXPECT_FALSE(sysmem::Fits(kMiB));
    EXPECT_TRUE(sysmem::Fits(512 << 10));
}

// The figure read from a control-group tree laid out in a temporary folder:
// /proc/self/cgroup, the version 2 root, the version 1 memory root and
// /proc/meminfo with 8 GiB available.
class MemoryFigureCgroupTest : public testing::Test {
protected:
    uint64_t Figure(const std::string &selfCgroup, const std::vector<std::pair<std::string, std::string>> &files)
    {
        icsfixture::TempDir dir;
        std::filesystem::create_directories(dir.File("v2"));
        std::filesystem::create_directories(dir.File("v1"));
        icsfixture::WriteText(dir.File("meminfo"),
                              "MemTotal:       16777216 kB\nMemFree:         1048576 kB\n"
                              "MemAvailable:    8388608 kB\nBuffers:           1024 kB\n");
        icsfixture::WriteText(dir.File("cgroup"), selfCgroup);
        for (const auto &[path, text] : files) {
            std::filesystem::create_directories(std::filesystem::path(dir.File(path)).parent_path());
            icsfixture::WriteText(dir.File(path), text);
        }
        sysmem::Sources sources;
        sources.meminfo = dir.File("meminfo");
        sources.selfCgroup = dir.File("cgroup");
        sources.cgroup2 = dir.File("v2");
        sources.cgroup1Memory = dir.File("v1");
        return sysmem::MachineBytes(sources);
    }
};

std::string Stat(const char *key, uint64_t mib)
{
    return "anon 1000\nfile 2000\n" + std::string(key) + " " + std::to_string(mib * kMiB) +
           "\nactive_file 3000\n";
}

std::string MiB(uint64_t mib)
{
    return std::to_string(mib * kMiB) + "\n";
}

TEST_F(MemoryFigureCgroupTest, TakesTheSmallestRoomOverTheGroupAndTheGroupsAboveIt)
{
    struct Layout {
        const char *name;
        std::string selfCgroup;
        std::vector<std::pair<std::string, std::string>> files;
        uint64_t mib;
    };
    const char *v2 = "0::/user.slice/app.scope\n";
    const char *v1 = "5:cpu,cpuacct:/\n4:memory:/jobs/job7\n0::/\n";
    const std::vector<Layout> layouts = {
        {"no control group: the machine's figure", "0::/\n", {}, 8192},
        {"v2 limit at the root of a namespace, inactive page cache left out", "0::/\n",
         {{"v2/memory.max", MiB(1024)}, {"v2/memory.current", MiB(300)},
          {"v2/memory.stat", Stat("inactive_file", 100)}},
         1024 - 200},
        {"v2 limit on the group itself", v2,
         {{"v2/user.slice/app.scope/memory.max", MiB(512)},
          {"v2/user.slice/app.scope/memory.current", MiB(100)}},
         412},
        {"v2 limit on a group above", v2,
         {{"v2/user.slice/app.scope/memory.max", "max\n"},
          {"v2/user.slice/app.scope/memory.current", MiB(10)},
          {"v2/user.slice/memory.max", MiB(256)},
          {"v2/user.slice/memory.current", MiB(80)},
          {"v2/user.slice/memory.stat", Stat("inactive_file", 24)}},
         200},
        {"v2 memory.high below memory.max", v2,
         {{"v2/user.slice/app.scope/memory.max", MiB(1024)},
          {"v2/user.slice/app.scope/memory.high", MiB(300)},
          {"v2/user.slice/app.scope/memory.current", MiB(100)}},
         200},
        {"v2 the smaller of two rooms", v2,
         {{"v2/user.slice/app.scope/memory.max", MiB(1000)},
          {"v2/user.slice/app.scope/memory.current", MiB(900)},
          {"v2/user.slice/memory.max", MiB(4000)},
          {"v2/user.slice/memory.current", MiB(3000)}},
         100},
        {"v2 max everywhere", v2,
         {{"v2/user.slice/app.scope/memory.max", "max\n"}, {"v2/user.slice/app.scope/memory.high", "max\n"},
          {"v2/user.slice/memory.max", "max\n"}, {"v2/memory.max", "max\n"}},
         8192},
        {"v2 usage past the limit", v2,
         {{"v2/user.slice/app.scope/memory.max", MiB(100)},
          {"v2/user.slice/app.scope/memory.current", MiB(150)}},
         0},
        {"v2 more page cache than usage", v2,
         {{"v2/user.slice/app.scope/memory.max", MiB(100)},
          {"v2/user.slice/app.scope/memory.current", MiB(50)},
          {"v2/user.slice/app.scope/memory.stat", Stat("inactive_file", 80)}},
         100},
        {"v2 a room larger than the machine's figure", v2,
         {{"v2/user.slice/app.scope/memory.max", MiB(100000)}},
         8192},
        {"v2 a path out of the namespace's view: its root only", "0::/../../other.scope\n",
         {{"v2/memory.max", MiB(700)}, {"v2/other.scope/memory.max", MiB(1)}},
         700},
        {"v1 limit less usage and total inactive page cache", v1,
         {{"v1/jobs/job7/memory.limit_in_bytes", MiB(1024)},
          {"v1/jobs/job7/memory.usage_in_bytes", MiB(600)},
          {"v1/jobs/job7/memory.stat", "inactive_file 52428800\n" + Stat("total_inactive_file", 200)}},
         1024 - 400},
        {"v1 limit on a group above, in a list of controllers", "3:cpu,memory:/jobs/job7\n",
         {{"v1/jobs/job7/memory.limit_in_bytes", "9223372036854771712\n"},
          {"v1/jobs/memory.limit_in_bytes", MiB(300)},
          {"v1/jobs/memory.usage_in_bytes", MiB(100)}},
         200},
        {"v1 no limit", v1,
         {{"v1/jobs/job7/memory.limit_in_bytes", "9223372036854771712\n"},
          {"v1/jobs/job7/memory.usage_in_bytes", MiB(600)},
          {"v1/memory.limit_in_bytes", "9223372036854771712\n"}},
         8192},
        {"v1 and v2 both, the smaller room", "4:memory:/jobs/job7\n0::/user.slice/app.scope\n",
         {{"v1/jobs/job7/memory.limit_in_bytes", MiB(500)},
          {"v2/user.slice/app.scope/memory.max", MiB(400)}},
         400},
    };
    for (const Layout &l : layouts) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(Figure(l.selfCgroup, l.files), l.mib * kMiB);
    }
    // nothing to read: everything fits
    sysmem::Sources none;
    none.meminfo = none.selfCgroup = "/nonexistent";
    EXPECT_EQ(sysmem::MachineBytes(none), UINT64_MAX);
}

// ----- the readers ----------------------------------------------------------

class MemoryRuleTest : public StackTest {
public:
    // A colour picture of 256 x 256 pixels as a JPEG file.
    std::string Jpeg()
    {
        std::vector<unsigned char> pixels(size_t(256) * 256 * 3);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7 / 5);
        std::string path = File("picture.jpg");
        EXPECT_EQ(Jpg_SaveBitmapToFile(pixels.data(), 256 * 3, 24, 256, 256, path.data(), 90), 0);
        return path;
    }

    // A motion-JPEG movie of 16 frames of 256 x 256 pixels, made by ffmpeg.
    std::string Movie()
    {
        const std::string path = File("movie.avi");
        const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=256x256:rate=5 "
                                    "-frames:v 16 -c:v mjpeg '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }

    // A Bio-Rad PIC file of 16 planes of 256 x 256 bytes.
    std::string Pic()
    {
        Bytes b(76, 0);
        b[1] = 1;   // nx 256
        b[3] = 1;   // ny 256
        b[4] = 16;  // npic
        b[14] = 1;  // byte_format: 8-bit pixels
        b[54] = 12345 & 0xFF;
        b[55] = 12345 >> 8;
        for (size_t i = 0; i < size_t(256) * 256 * 16; ++i) b.push_back(static_cast<unsigned char>(i % 251));
        const std::string path = File("stack.pic");
        WriteFile(path, b);
        return path;
    }

    // An SDT image of 64 x 64 pixels of 256 time channels in one block.
    std::string Sdt()
    {
        sdtfixture::SdtFile file;
        file.Shape(64, 64, 256);
        std::vector<uint32_t> counts(size_t(64) * 64 * 256);
        for (size_t i = 0; i < counts.size(); ++i) counts[i] = uint32_t(i % 1000);
        file.blocks = {{0, sdtfixture::Counts16(counts)}};
        const std::string path = File("image.sdt");
        const sdtfixture::Bytes bytes = file.Build();
        WriteFile(path, Bytes(bytes.begin(), bytes.end()));
        return path;
    }

    // An ICS file of 256 x 256 x 16 elements of the type.
    std::string Ics(Ics_DataType type)
    {
        const std::string path = File("stack.ics");
        EXPECT_EQ(icsfixture::WriteIcs(path, icsfixture::RampSpec(type, {256, 256, 16})), IcsErr_Ok);
        return path;
    }

protected:
    IPIImageRef images[16] = {};
};

struct Reader {
    const char *name;
    std::function<std::string(MemoryRuleTest &)> make;   // writes the file
    std::function<int(const std::string &, IPIImageRef *)> read;
    // A figure below what reading the file needs, the answer then and the
    // messages shown.
    const char *tooLittle;
    int refused;
    std::vector<std::string> messages;
};

int ReadDaa(const std::string &path, int type)
{
    void *top = nullptr, *block = nullptr;
    int nDims = 0, dims[8] = {}, nBytes = 0;
    const int result = TWN_readDaaFromICSFile(path.c_str(), &top, &block, &nDims, dims, type, &nBytes);
    std::free(block);
    return result;
}

const char kIcsMemory[] = "Error|TWN_readImageStackFromICSFile\nMemory allocation error.";

TEST_F(MemoryRuleTest, ReadersRefuseWhatDoesNotFitBeforeAllocatingAndReadWhatFits)
{
    const auto readMovie = [](const std::string &p, IPIImageRef *images) {
        return TWN_readImageStackFromAVIFile(p.c_str(), images, 16, nullptr, nullptr);
    };
    const auto readJpeg = [](const std::string &p, IPIImageRef *images) {
        return TWN_readImageFromJPEGFile(p.c_str(), images, nullptr, nullptr);
    };
    const std::vector<Reader> readers = {
        // 2 MB of 16-bit data read as they are, into one block
        {"ICS data", [](MemoryRuleTest &t) { return t.Ics(Ics_uint16); },
         [](const std::string &p, IPIImageRef *) { return ReadDaa(p, VAL_UNSIGNED_SHORT_INTEGER); },
         "1M", -1, {kIcsMemory}},
        // converted to float: the 2 MB of the file, then a block of 4 MB
        {"ICS data converted, the file's data", [](MemoryRuleTest &t) { return t.Ics(Ics_uint16); },
         [](const std::string &p, IPIImageRef *) { return ReadDaa(p, VAL_FLOAT); }, "1M", -12,
         {kIcsMemory}},
        {"ICS data converted, the block", [](MemoryRuleTest &t) { return t.Ics(Ics_uint16); },
         [](const std::string &p, IPIImageRef *) { return ReadDaa(p, VAL_FLOAT); }, "3M", -1,
         {kIcsMemory}},
        // 1 MB of planes, held in a buffer and in the images
        {"ICS stack", [](MemoryRuleTest &t) { return t.Ics(Ics_uint8); },
         [](const std::string &p, IPIImageRef *images) {
             return TWN_readImageStackFromICSFile(p.c_str(), images, 16, nullptr, nullptr);
         },
         "1536K", -12, {kIcsMemory}},
        {"PIC stack", [](MemoryRuleTest &t) { return t.Pic(); },
         [](const std::string &p, IPIImageRef *images) {
             return TWN_readImageStackFromBioradPICFile(p.c_str(), images, 16, nullptr, nullptr);
         },
         "1M", -33, {"Error|TWN_readImageStackFromBioradPICFile\nMemory allocation error."}},
        // the decoder's pictures alone (about 1 MB) do not fit
        {"AVI movie", &MemoryRuleTest::Movie, readMovie, "512K", -5, {"Error|Error -5 reading AVI file."}},
        // they do, but not with 4 MB of images
        {"AVI stack", &MemoryRuleTest::Movie, readMovie, "2M", -22, {"Error|Memory allocation error."}},
        // 192 KB of decoded rows do not fit
        {"JPEG rows", &MemoryRuleTest::Jpeg, readJpeg, "128K", -49, {"Error|Error 1 reading image file."}},
        // they do, but not the colour image and its planes beside them
        {"JPEG colour image", &MemoryRuleTest::Jpeg, readJpeg, "512K", -54,
         {"Error|Memory allocation error."}},
        // 2 MB of counts; the reader shows no message of its own
        {"SDT counts", [](MemoryRuleTest &t) { return t.Sdt(); },
         [](const std::string &p, IPIImageRef *) {
             SdtDataInfo info{};
             void *top = nullptr;
             const int result = ReadSdtData(p.c_str(), &info, &top);
             std::free(info.data);
             return result;
         },
         "1M", -27, {}},
    };
    for (const Reader &r : readers) {
        SCOPED_TRACE(r.name);
        const std::string path = r.make(*this);
        {
            MemoryFigure figure(r.tooLittle);
            enginetest::ClearPopupLog();
            testing::internal::CaptureStderr();   // libjpeg's own message
            EXPECT_EQ(r.read(path, images), r.refused);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(Messages(), r.messages);
            EXPECT_EQ(images[0], 0) << "no image was made";
        }
        MemoryFigure figure("64M");
        enginetest::ClearPopupLog();
        EXPECT_EQ(r.read(path, images), 0);
        EXPECT_EQ(Messages(), std::vector<std::string>{});
        Own(images, 16);
        for (IPIImageRef &image : images) image = 0;
    }
}

}  // namespace
