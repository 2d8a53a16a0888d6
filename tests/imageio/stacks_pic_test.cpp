// Bio-Rad PIC files: the header record and notes, the planes as a stack of
// 8- or 16-bit images, the file ID test, limits, damaged files, and a file
// written by a confocal microscope's software.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "stacks_fixture.h"

using namespace stacktest;

namespace {

// A PIC file built byte by byte.
struct Pic {
    // Defaults give a 4 x 3 pixel header with two planes. The tests change single fields from here
    // before calling Build.
    unsigned nx = 4, ny = 3, npic = 2;
    unsigned byteFormat = 1;   // 1: 8-bit pixels, 0: 16-bit
    // 12345 is the ID that passes without a warning. The ID test below shows 12346 giving
    // kIdWarning.
    unsigned fileId = 12345;
    std::string name = "cells.pic";
    std::vector<unsigned> fields;   // ramp1_min .. lens, merged first at 50
    // Stored as four little-endian bytes at offset 10. The info test expects it back unchanged in
    // the notes field.
    uint32_t notesField = 0x01020304;
    float mag = 1.5f;
    std::vector<Bytes> notes;
    size_t cutAt = 0;   // 0: the whole file

    // Pixel v of plane p at (x, y): distinct in every plane, row and column.
    static unsigned Value(unsigned p, unsigned x, unsigned y) { return p * 40 + y * 10 + x + 1; }

    // Lays out a 76-byte little-endian header, then every plane row by row at 1 or 2 bytes a
    // pixel, then the notes, then cuts to cutAt if that is set. Bytes 70 to 75 stay 0.
    Bytes Build() const
    {
        Bytes b(76, 0);
        auto u16 = [&](size_t at, unsigned v) {
            b[at] = static_cast<unsigned char>(v);
            b[at + 1] = static_cast<unsigned char>(v >> 8);
        };
        u16(0, nx);
        u16(2, ny);
        u16(4, npic);
        u16(6, 0x0102);
        u16(8, 0x0A0B);
        for (int k = 0; k < 4; ++k) b[10 + k] = static_cast<unsigned char>(notesField >> (8 * k));
        u16(14, byteFormat);
        u16(16, 0x0304);
        // The name field spans offsets 18 to 49. A shorter name leaves zero bytes behind it, and a
        // 32-byte name fills the field with no terminator.
        std::memcpy(&b[18], name.data(), std::min<size_t>(name.size(), 32));
        // Eight 16-bit fields at offsets 50 to 64 in header order, with the file ID at 54. The
        // distinct values let the info test tell each field from its neighbours.
        const unsigned tail[] = {0x0506, 0x0708, fileId, 0x090A, 0x0B0C, 0x0D0E, 0x0F10, 0x1112};
        for (int k = 0; k < 8; ++k) u16(50 + 2 * k, tail[k]);
        // The float's bits go in unchanged at offset 66, so mag_factor must read back exactly as
        // 1.5.
        const uint32_t m = std::bit_cast<uint32_t>(mag);
        for (int k = 0; k < 4; ++k) b[66 + k] = static_cast<unsigned char>(m >> (8 * k));
        for (unsigned p = 0; p < npic; ++p)
            for (unsigned y = 0; y < ny; ++y)
                for (unsigned x = 0; x < nx; ++x) {
                    // 16-bit planes scale by 1000 so the high byte is used as well. Only the low
                    // 16 bits are written: plane 2, x 3, y 2 gives 104, then 104000, stored as
                    // 38464. The uint16_t cast in the row-by-row test truncates the same way.
                    const unsigned v = byteFormat == 0 ? Value(p, x, y) * 1000 : Value(p, x, y);
                    b.push_back(static_cast<unsigned char>(v));
                    if (byteFormat == 0) b.push_back(static_cast<unsigned char>(v >> 8));
                }
        // Notes follow the last plane directly, 96 bytes each.
        for (const Bytes &n : notes) b.insert(b.end(), n.begin(), n.end());
        if (cutAt) b.resize(cutAt);
        return b;
    }
};

// A 96-byte note; `more` non-zero while further notes follow.
Bytes Note(unsigned char tag, uint32_t more)
{
    // Every byte holds the tag except bytes 2 to 5, where `more` goes in little-endian. The tag
    // byte at offset 0 is what the note tests compare.
    Bytes n(96, tag);
    for (int k = 0; k < 4; ++k) n[2 + k] = static_cast<unsigned char>(more >> (8 * k));
    return n;
}

class PicTest : public StackTest {
protected:
    // Writes the built bytes into the fixture's file and returns that path for the reader.
    std::string Write(const Pic &pic, const std::string &name = "s.pic")
    {
        WriteFile(File(name), pic.Build());
        return File(name);
    }
};

const char kIdWarning[] =
    "Warning|By the way, this image stack failed the Biorad file ID test!\nHave a nice day.";

TEST_F(PicTest, InfoRecordHoldsTheHeaderFields)
{
    Pic pic;
    pic.notes = {Note(7, 0)};
    BioradPICInfo info;
    // Filling with 0x55 first shows which bytes the reader leaves alone. With one note,
    // note_list[1] must keep 0x55.
    std::memset(&info, 0x55, sizeof info);
    ASSERT_EQ(TWN_readInfoFromBioradPICFile(Write(pic).c_str(), &info), 0);
    EXPECT_EQ(info.ramp1_min, 0x0102);
    EXPECT_EQ(info.ramp1_max, 0x0A0B);
    EXPECT_EQ(info.notes, 0x01020304);
    EXPECT_EQ(info.byte_format, 1);
    EXPECT_EQ(info.image_number, 0x0304);
    EXPECT_STREQ(info.name, "cells.pic");
    EXPECT_EQ(info.merged, 0x0506);
    EXPECT_EQ(info.colour1, 0x0708);
    EXPECT_EQ(info.file_id, 12345);
    EXPECT_EQ(info.ramp2_min, 0x090A);
    EXPECT_EQ(info.ramp2_max, 0x0B0C);
    EXPECT_EQ(info.colour2, 0x0D0E);
    EXPECT_EQ(info.edited, 0x0F10);
    EXPECT_EQ(info.lens, 0x1112);
    EXPECT_EQ(info.mag_factor, 1.5f);
    // The first note is stored whole, all 96 bytes including its `more` field.
    EXPECT_EQ(Bytes(info.note_list[0], info.note_list[0] + 96), Note(7, 0));
    EXPECT_EQ(info.note_list[1][0], 0x55);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(ProgressTitles(), std::vector<std::string>{"Loading Biorad Stack"});
}

TEST_F(PicTest, NotesStopAtTheLastOneOrAfter256)
{
    // Each case gives the notes appended and the number the reader must store. The chain of three
    // ends at the note whose `more` is 0, so the fourth is not stored. 300 linked notes stop at
    // 256. In the cut case, 76 header bytes + 24 pixel bytes + one whole note + 50 bytes leave the
    // second note short, so only the first counts.
    struct Case {
        const char *name;
        std::vector<Bytes> notes;
        size_t cut;
        int stored;
    } cases[] = {
        {"none", {}, 0, 0},
        {"chain of three", {Note(1, 1), Note(2, 1), Note(3, 0), Note(4, 0)}, 0, 3},
        {"300 linked", std::vector<Bytes>(300, Note(9, 5)), 0, 256},
        {"last one cut short", {Note(1, 1), Note(2, 1)}, 76 + 24 + 96 + 50, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pic pic;
        pic.notes = c.notes;
        pic.cutAt = c.cut;
        auto info = std::make_unique<BioradPICInfo>();
        std::memset(info.get(), 0x55, sizeof *info);
        ASSERT_EQ(TWN_readInfoFromBioradPICFile(Write(pic).c_str(), info.get()), 0);
        // Stored slots must begin with their note's tag; every later slot up to 256 must keep
        // 0x55.
        for (int k = 0; k < 256; ++k) {
            const unsigned char expected =
                k < c.stored ? c.notes[size_t(k)][0] : static_cast<unsigned char>(0x55);
            EXPECT_EQ(static_cast<unsigned char>(info->note_list[k][0]), expected) << k;
        }
    }
}

TEST_F(PicTest, NameIsOneTokenCutToTheField)
{
    // The name is the first whitespace-free token of the field. Leading spaces are skipped and a
    // NUL ends it, so "  abc" followed by NULs and "xyz" gives "abc". "first second" gives
    // "first", and an empty field gives an empty name.
    struct Case {
        std::string field;
        std::string name;
    } cases[] = {
        {std::string("  abc\0\0xyz", 11), "abc"},
        {"first second", "first"},
        {"", ""},
    };
    for (const Case &c : cases) {
        Pic pic;
        pic.name = c.field;
        BioradPICInfo info{};
        ASSERT_EQ(TWN_readInfoFromBioradPICFile(Write(pic).c_str(), &info), 0);
        EXPECT_EQ(std::string(info.name), c.name);
    }
    // A token that runs on through the header and the planes is cut at 255
    // characters.
    Pic runOn;
    runOn.name = std::string(32, 'n');
    Bytes b = runOn.Build();
    // From the name field to the end of the file every byte becomes 'n', and the file is padded
    // with 'n' to 600 bytes. The token therefore runs far past the 32-byte field, and the reader
    // must stop it at 255 characters.
    std::fill(b.begin() + 18, b.end(), 'n');
    b.resize(600, 'n');
    WriteFile(File("long.pic"), b);
    BioradPICInfo info{};
    ASSERT_EQ(TWN_readInfoFromBioradPICFile(File("long.pic").c_str(), &info), 0);
    EXPECT_EQ(std::string(info.name), std::string(255, 'n'));
}

TEST_F(PicTest, FileIdTestWarnsOnceAndReadsOn)
{
    for (unsigned id : {12345u, 12346u}) {
        SCOPED_TRACE(id);
        Pic pic;
        pic.fileId = id;
        const std::string path = Write(pic);
        // A passing ID posts nothing. A failing ID posts the warning once per call, from both the
        // info reader and the stack reader.
        const std::vector<std::string> expected =
            id == 12345 ? std::vector<std::string>{} : std::vector<std::string>{kIdWarning};

        enginetest::ClearPopupLog();
        BioradPICInfo info{};
        EXPECT_EQ(TWN_readInfoFromBioradPICFile(path.c_str(), &info), 0);
        EXPECT_EQ(Messages(), expected);
        // The header is still read after the warning; lens sits after the file ID in the header.
        EXPECT_EQ(info.lens, 0x1112);

        enginetest::ClearPopupLog();
        IPIImageRef images[2] = {};
        EXPECT_EQ(TWN_readImageStackFromBioradPICFile(path.c_str(), images, 2, nullptr, nullptr), 0);
        Own(images, 2);
        EXPECT_EQ(Messages(), expected);
        // Index 5 is x 1, y 1 of plane 1: 1 * 40 + 1 * 10 + 1 + 1 = 52.
        EXPECT_EQ(Pixels<unsigned char>(images[1], IPI_ARRAY_UNSIGNED_CHAR)[5], Pic::Value(1, 1, 1));
    }
}

TEST_F(PicTest, PlanesBecomeImagesRowByRow)
{
    // Format 1 must give U8 images and format 0 I16 images. Both are compared as unsigned shorts
    // in file order, so rows and columns must not be swapped.
    for (unsigned format : {1u, 0u}) {
        SCOPED_TRACE(format);
        Pic pic;
        pic.npic = 3;
        pic.byteFormat = format;
        IPIImageRef images[3] = {};
        // dims is width, height and plane count: 4, 3 and 3 here.
        int nDims = 0, dims[3] = {};
        ASSERT_EQ(TWN_readImageStackFromBioradPICFile(Write(pic).c_str(), images, 3, &nDims, dims), 0);
        Own(images, 3);
        EXPECT_EQ(nDims, 3);
        EXPECT_EQ(std::vector<int>(dims, dims + 3), (std::vector<int>{4, 3, 3}));
        for (unsigned p = 0; p < 3; ++p) {
            EXPECT_EQ(Info(images[p]).pixelType, format == 0 ? IPI_PIXEL_I16 : IPI_PIXEL_U8);
            std::vector<uint16_t> expected;
            for (unsigned y = 0; y < 3; ++y)
                for (unsigned x = 0; x < 4; ++x)
                    expected.push_back(uint16_t(Pic::Value(p, x, y) * (format == 0 ? 1000 : 1)));
            EXPECT_EQ(Pixels<uint16_t>(images[p], IPI_ARRAY_UNSIGNED_SHORT), expected);
        }
    }
}

TEST_F(PicTest, MaximumAndPlaneCountGiveImagesAndDimensions)
{
    // Images made are the smaller of the plane count and max, and none when max is 0 or negative.
    // nDims is 2 for a file of 0 or 1 planes and 3 otherwise. dims[2] is always the announced
    // plane count.
    struct Case {
        unsigned npic;
        int max;
        int made;
        int nDims;
    } cases[] = {
        {5, 10, 5, 3}, {5, 3, 3, 3}, {5, 0, 0, 3}, {5, -1, 0, 3},
        {0, 4, 0, 2},  {1, 4, 1, 2}, {2, 4, 2, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.npic << " planes, max " << c.max);
        Pic pic;
        pic.npic = c.npic;
        // Every slot starts at -9, so the slot just after the last image made shows the reader
        // writes nothing beyond it.
        IPIImageRef images[11];
        std::fill(images, images + 11, -9);
        int nDims = 0, dims[3] = {};
        ASSERT_EQ(TWN_readImageStackFromBioradPICFile(Write(pic).c_str(), images, c.max, &nDims,
                                                      dims),
                  0);
        Own(images, c.made);
        EXPECT_EQ(nDims, c.nDims);
        EXPECT_EQ(dims[2], int(c.npic));
        EXPECT_EQ(images[c.made], -9);
    }
}

// A cut-short file gives images for the planes it holds, what the last one
// lacks read as 0, and counts as a stack of that many planes.
TEST_F(PicTest, MissingDataReadAsZero)
{
    Pic pic;
    pic.npic = 3;
    // The 76-byte header, one whole 12-byte plane and 5 bytes of the second.
    pic.cutAt = 76 + 12 + 5;   // one plane and 5 bytes of the second
    // The third slot holds -9 and must keep it, because no third plane is present.
    IPIImageRef images[3] = {0, 0, -9};
    int nDims = 0, dims[3] = {};
    ASSERT_EQ(TWN_readImageStackFromBioradPICFile(Write(pic).c_str(), images, 3, &nDims, dims), 0);
    Own(images, 2);
    EXPECT_EQ(images[2], -9);
    EXPECT_EQ(nDims, 3);
    // The third dimension counts the two planes read, not the three announced.
    EXPECT_EQ(std::vector<int>(dims, dims + 3), (std::vector<int>{4, 3, 2}));
    const Bytes second = Pixels<unsigned char>(images[1], IPI_ARRAY_UNSIGNED_CHAR);
    // The first 5 bytes of the second plane are file data and the remaining 7 read as 0. For
    // example, k 4 is x 0, y 1 of plane 1, which is 51.
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(second[size_t(k)], k < 5 ? Pic::Value(1, unsigned(k % 4), unsigned(k / 4)) : 0u) << k;
    }
}

// Headers that describe far more than the file holds make no images for
// what is not there; a file without any image data is refused before
// anything is allocated.
TEST_F(PicTest, ImagesOnlyForThePlanesTheFileHolds)
{
    const std::string repro = std::string(KALMIO_FUZZ_CORPUS_DIR) + "/pic_stack/repro-";
    Bytes huge = Pic{}.Build();
    // Width and height become 65535 and the plane count 1, so one plane needs far more bytes than
    // the 100 in the file. The reader must refuse it with -33 before making any image.
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;
    huge[4] = 1;
    huge[5] = 0;
    WriteFile(File("huge.pic"), huge);
    // A 76-byte header announcing two 4 x 3 planes but holding no pixel bytes. The reader must
    // refuse it as well.
    Pic headerAlone;
    headerAlone.cutAt = 76;
    // Each refusal appends the header's x, y and z values and "Aborting file read." to this text.
    const std::string refused = "Error|Extremely large stack.\nPossibly a corrupt file.\n";
    struct Case {
        const char *name;
        std::string path;
        int result;
        int made;
        std::vector<int> dims;
        std::string message;
    } cases[] = {
        {"65535 planes announced, one held", repro + "pic-2.bin", 0, 1, {256, 256, 1}, ""},
        {"41891 planes of 0 x 41891 pixels", repro + "pic_stack-1-planes-without-pixels.bin", 0, 0,
         {0, 41891, 0}, kIdWarning},
        {"a plane larger than the file", File("huge.pic"), -33, 0, {},
         refused + "x 65535\ny 65535\nz 1\nAborting file read."},
        {"the header alone", Write(headerAlone, "alone.pic"), -33, 0, {},
         refused + "x 4\ny 3\nz 2\nAborting file read."},
        {"a gigabyte plane in 76 bytes", repro + "pic-1.bin", -33, 0, {},
         refused + "x 32768\ny 32768\nz 1\nAborting file read."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        enginetest::ClearPopupLog();
        // All 4096 slots start at 0, so counting the non-zero ones afterwards gives the number of
        // images made.
        std::vector<IPIImageRef> images(4096, 0);
        int nDims = 0, dims[3] = {};
        EXPECT_EQ(TWN_readImageStackFromBioradPICFile(c.path.c_str(), images.data(), 4096, &nDims,
                                                      dims),
                  c.result);
        Own(images.data(), 4096);
        EXPECT_EQ(std::count_if(images.begin(), images.end(), [](IPIImageRef i) { return i != 0; }),
                  c.made);
        if (c.result == 0) {
            EXPECT_EQ(std::vector<int>(dims, dims + 3), c.dims);
            // A stack of 0 or 1 planes reports 2 dimensions, so the 0-plane and 1-plane cases both
            // expect 2.
            EXPECT_EQ(nDims, c.dims[2] < 2 ? 2 : 3);
        }
        EXPECT_EQ(Messages(), c.message.empty() ? std::vector<std::string>{}
                                                : std::vector<std::string>{c.message});
    }
}

TEST_F(PicTest, MissingFileAndCancel)
{
    BioradPICInfo info{};
    IPIImageRef images[3] = {};
    // The info reader returns -1 and the stack reader -31 for a missing file. Each posts its own
    // error naming the function.
    EXPECT_EQ(TWN_readInfoFromBioradPICFile(File("none.pic").c_str(), &info), -1);
    EXPECT_EQ(TWN_readImageStackFromBioradPICFile(File("none.pic").c_str(), images, 3, nullptr,
                                                  nullptr),
              -31);
    EXPECT_EQ(Messages(), (std::vector<std::string>{
                              "Error|TWN_readInfoFromBioradPICFile\nError opening file.",
                              "Error|TWN_readImageStackFromBioradPICFile\nError opening file."}));

    Pic pic;
    pic.npic = 3;
    const std::string path = Write(pic);
    enginetest::CancelProgressAtUpdate(2);
    // Cancelling the info read at update 2 returns -1, but the header fields are already filled by
    // then, so lens is checked after the call.
    EXPECT_EQ(TWN_readInfoFromBioradPICFile(path.c_str(), &info), -1);
    EXPECT_EQ(info.lens, 0x1112);
    enginetest::CancelProgressAtUpdate(2);
    int nDims = -1;
    // The cancelled stack read returns -34 and leaves nDims at the -1 it held. The images it made
    // stay in the array: image 1 holds plane 1 and image 2 is set as well.
    EXPECT_EQ(TWN_readImageStackFromBioradPICFile(path.c_str(), images, 3, &nDims, nullptr), -34);
    Own(images, 3);
    EXPECT_EQ(nDims, -1);
    EXPECT_EQ(Pixels<unsigned char>(images[1], IPI_ARRAY_UNSIGNED_CHAR)[0], Pic::Value(1, 0, 0));
    EXPECT_NE(images[2], 0);
    EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
}

// A 16-bit file written by a confocal microscope's software: 64 x 56 x 33
// pixels of 0 .. 65143 and four axis notes.
TEST_F(PicTest, RealSixteenBitFile)
{
    const std::string path = std::string(KALMIO_REALDATA_DIR) + "/pic/bioradvol.PIC";
    auto info = std::make_unique<BioradPICInfo>();
    ASSERT_EQ(TWN_readInfoFromBioradPICFile(path.c_str(), info.get()), 0);
    EXPECT_EQ(info->byte_format, 0);
    EXPECT_STREQ(info->name, "bioradvol.PIC");
    EXPECT_EQ(info->file_id, 12345);
    // Each of the first four notes holds its axis text at offset 16, ten characters long.
    const char *const axes[] = {"AXIS_2 001", "AXIS_3 001", "AXIS_4 001", "AXIS_9 001"};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(std::string(info->note_list[k] + 16, 10), axes[k]) << k;
    }

    // 40 slots for 33 planes, so slot 33 must stay 0.
    std::vector<IPIImageRef> images(40, 0);
    int nDims = 0, dims[3] = {};
    ASSERT_EQ(TWN_readImageStackFromBioradPICFile(path.c_str(), images.data(), 40, &nDims, dims), 0);
    Own(images.data(), 33);
    EXPECT_EQ(nDims, 3);
    EXPECT_EQ(std::vector<int>(dims, dims + 3), (std::vector<int>{64, 56, 33}));
    EXPECT_EQ(images[33], 0);
    // The lowest and highest values over all 33 planes must be exactly 0 and 65143, which shows
    // the 16-bit data is read without scaling.
    unsigned lo = 65535, hi = 0;
    for (int i = 0; i < 33; ++i) {
        ASSERT_EQ(Info(images[i]).pixelType, IPI_PIXEL_I16);
        for (uint16_t v : Pixels<uint16_t>(images[i], IPI_ARRAY_UNSIGNED_SHORT)) {
            lo = std::min<unsigned>(lo, v);
            hi = std::max<unsigned>(hi, v);
        }
    }
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 65143u);
    // The file passes the ID test, so no warning is posted.
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
