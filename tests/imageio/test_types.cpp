// Element types, library settings, file-name tests, the compression
// question and the free-space test.
#include <climits>
#include <cstring>

#include "ImageIO.h"
#include "ics_fixtures.h"
#include "imageio_fixture.h"
#include "userint.h"

namespace {

using Types = ImageIOTest;

// Each row gives an array element type, its byte size and its libics and IPI counterparts, with -1
// where there is none. A type with no counterpart must make the conversion return -1 and leave the
// output at its seed of -99. The rows -1, 9 and VAL_STRING have no size at all.
TEST_F(Types, ElementTypeTables)
{
    struct Row {
        int cvi;
        int size;
        int ics;  // -1: none
        int ipi;  // -1: none
    };
    const Row rows[] = {
        {-1, -1, -1, -1},
        {VAL_CHAR, 1, Ics_sint8, -1},
        {VAL_INTEGER, 4, Ics_sint32, -1},
        {VAL_SHORT_INTEGER, 2, Ics_sint16, 1},
        {VAL_FLOAT, 4, Ics_real32, 2},
        {VAL_DOUBLE, 8, Ics_real64, -1},
        {VAL_STRING, -1, -1, -1},
        {VAL_UNSIGNED_SHORT_INTEGER, 2, Ics_uint16, 1},
        {VAL_UNSIGNED_INTEGER, 4, Ics_uint32, -1},
        {VAL_UNSIGNED_CHAR, 1, Ics_uint8, 0},
        {9, -1, -1, -1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.cvi);
        EXPECT_EQ(getPixelSizeForCviDatatype(r.cvi), r.size);
        int ics = -99;
        EXPECT_EQ(DataTypeCVI2ICS(r.cvi, &ics), r.ics < 0 ? -1 : 0);
        EXPECT_EQ(ics, r.ics < 0 ? -99 : r.ics);
        // Only types with a libics counterpart are checked the other way: the libics value must
        // convert back to the same array type and give the same size.
        if (r.ics >= 0) {
            int back = -99;
            EXPECT_EQ(DataTypeICS2CVI(r.ics, &back), 0);
            EXPECT_EQ(back, r.cvi);
            EXPECT_EQ(getPixelSizeForIcsDatatype(r.ics), r.size);
        }
        int ipi = -99;
        EXPECT_EQ(DataTypeCVI2IPI(r.cvi, &ipi), r.ipi < 0 ? -1 : 0);
        EXPECT_EQ(ipi, r.ipi < 0 ? -99 : r.ipi);
    }
    // libics types that no array element type matches.
    for (int ics : {int(Ics_unknown), int(Ics_uint64), int(Ics_sint64), int(Ics_complex32),
                    int(Ics_complex64), 13, -1}) {
        // These include the raw values 13 and -1, and each must fail with -1 without writing to
        // cvi.
        SCOPED_TRACE(ics);
        int cvi = -99;
        EXPECT_EQ(DataTypeICS2CVI(ics, &cvi), -1);
        EXPECT_EQ(cvi, -99);
        EXPECT_EQ(getPixelSizeForIcsDatatype(ics), -1);
    }
}

// Each step changes a library-wide setting, and IPI type 1 then maps to signed or unsigned short
// depending on it. Traced in order: the start is signed; Unsigned(1) makes it unsigned;
// Unsigned(0) makes it signed; Signed(0) makes it unsigned; Signed(5) makes it signed; and after
// Unsigned(-2) it is still signed.
TEST_F(Types, SixteenBitImageSwitch)
{
    struct Step {
        int call;  // 0 none, 1 Unsigned(v), 2 Signed(v)
        int value;
        int expected;
    };
    const Step steps[] = {
        {0, 0, VAL_SHORT_INTEGER},
        {1, 1, VAL_UNSIGNED_SHORT_INTEGER},
        {1, 0, VAL_SHORT_INTEGER},
        {2, 0, VAL_UNSIGNED_SHORT_INTEGER},
        {2, 5, VAL_SHORT_INTEGER},
        {1, -2, VAL_SHORT_INTEGER},
    };
    // The steps must run in this order, since each reads the setting the one before left behind.
    for (const Step &s : steps) {
        if (s.call == 1) TWN_SetIPI16bitAlwaysUnsigned(s.value);
        if (s.call == 2) TWN_SetIPI16bitAlwaysSigned(s.value);
        int cvi = -1;
        ASSERT_EQ(DataTypeIPI2CVI(1, &cvi), 0);
        EXPECT_EQ(cvi, s.expected) << s.call << " " << s.value;
    }
    // The other IPI codes do not depend on the setting: 0 gives unsigned char and 2 gives float.
    // The codes 3, 4 and 9 fail with -1, -2 and -3 and leave cvi at -99.
    int cvi = -99;
    EXPECT_EQ(DataTypeIPI2CVI(0, &cvi), 0);
    EXPECT_EQ(cvi, VAL_UNSIGNED_CHAR);
    EXPECT_EQ(DataTypeIPI2CVI(2, &cvi), 0);
    EXPECT_EQ(cvi, VAL_FLOAT);
    cvi = -99;
    EXPECT_EQ(DataTypeIPI2CVI(3, &cvi), -1);
    EXPECT_EQ(DataTypeIPI2CVI(4, &cvi), -2);
    EXPECT_EQ(DataTypeIPI2CVI(9, &cvi), -3);
    EXPECT_EQ(cvi, -99);
}

TEST_F(Types, CompressionSettingIsClamped)
{
    // Values below -1 become -1, including INT_MIN, and values above 9 become 9. Values from -1 to
    // 9 are kept.
    const int cases[][2] = {{-5, -1}, {-1, -1}, {0, 0}, {5, 5}, {9, 9}, {12, 9}, {INT_MIN, -1}};
    for (const auto &c : cases) {
        TWN_SetICSCompression(c[0]);
        EXPECT_EQ(imageio::defaultICSCompression, c[1]) << c[0];
    }
    TWN_PromptForICSCompression();
    EXPECT_EQ(imageio::defaultICSCompression, -1);
    TWN_UseImageIOProgressBar(0);
    EXPECT_EQ(imageio::useProgressBar, 0);
}

// Buttons 1, 2 and 3 give levels 0, 1 and 9. Each question logs exactly one generic popup with a
// fixed title, text and button set, where Enter picks button 2 and Escape picks button 1.
TEST_F(Types, CompressionQuestionAnswers)
{
    const int cases[][2] = {{1, 0}, {2, 1}, {3, 9}};
    for (const auto &c : cases) {
        enginetest::ClearPopupLog();
        enginetest::AnswerGeneric(c[0]);
        EXPECT_EQ(imageio::AskICSCompressionLevel(), c[1]) << "button " << c[0];
        const auto &log = enginetest::PopupLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].kind, enginetest::PopupKind::Generic);
        EXPECT_EQ(log[0].title, "ICS File - GZIP Compression");
        EXPECT_EQ(log[0].text, "Do you wish the data to be compressed?");
        EXPECT_EQ(log[0].buttons, (std::vector<std::string>{"No Compression", "Fast Compresion",
                                                             "Best Compression"}));
        EXPECT_EQ(log[0].enterButton, 2);
        EXPECT_EQ(log[0].escapeButton, 1);
    }
    // Unanswered, the popup takes its Escape button: no compression.
    enginetest::ClearPopupLog();
    EXPECT_EQ(imageio::AskICSCompressionLevel(), 0);
    EXPECT_EQ(enginetest::PopupLog().size(), 1u);

    // A fixed level is used without asking.
    enginetest::ClearPopupLog();
    TWN_SetICSCompression(0);
    EXPECT_EQ(imageio::AskICSCompressionLevel(), 0);
    TWN_SetICSCompression(7);
    EXPECT_EQ(imageio::AskICSCompressionLevel(), 7);
    EXPECT_TRUE(enginetest::PopupLog().empty());
}

// A match gives 0 in any letter case. A different extension gives 1, a name without a dot gives -1
// and a null argument gives -2. A dot that appears only in a directory name still gives 1, not -1.
TEST_F(Types, FileExtensions)
{
    struct Compare {
        const char *path;
        const char *ext;
        int expected;
    };
    const Compare compares[] = {
        {"image.ICS", "ics", 0}, {"archive.tar.gz", "gz", 0}, {"a.ics", "ic", 1},
        {"noext", "ics", -1},    {nullptr, "ics", -2},        {"a.ics", nullptr, -2},
        {"/data/run.v2/file", "ics", 1},
    };
    for (const Compare &c : compares) {
        EXPECT_EQ(TWN_CompareFileExtension(c.path, c.ext), c.expected)
            << (c.path ? c.path : "NULL") << " " << (c.ext ? c.ext : "NULL");
    }
    struct Check {
        const char *path;
        const char *list;
        int expected;
    };
    // The list holds patterns separated by semicolons, and matching ignores letter case. A list
    // whose entries have no dot matches nothing, and a null path or list gives -1.
    const Check checks[] = {
        {"x.JPG", "*.avi;*.bmp;*.jpg;", 0},
        {"x.tif", "*.avi;*.bmp;*.jpg;", 1},
        {"x.bmp", "*.avi;*.bmp", 0},  // last entry without ";"
        {"x.avi", "avi;bmp;", 1},     // a list without any dot
        {"noext", "*.avi;", 1},
        {"x.averyveryverylongextension", "*.averyveryverylongextension;", 0},
        {nullptr, "*.avi;", -1},
        {"x.avi", nullptr, -1},
    };
    for (const Check &c : checks) {
        EXPECT_EQ(TWN_CheckFileExtension(c.path, c.list), c.expected)
            << (c.path ? c.path : "NULL") << " " << (c.list ? c.list : "NULL");
    }
    // APD and aipd give 1, tif gives 2 and bmp gives 3, in any letter case. Any other name, or one
    // with no extension, gives 0.
    const std::pair<const char *, int> types[] = {{"scan.APD", 1}, {"scan.aipd", 1},
                                                  {"a.tif", 2},    {"a.BMP", 3},
                                                  {"scan.jpg", 0}, {"noext", 0}};
    for (const auto &[path, type] : types) {
        EXPECT_EQ(TWN_GetImageFileType(path), type) << path;
    }
}

TEST_F(Types, LibraryBuildString)
{
    // The buffer is prefilled with 'x', so the string compare passes only if the call writes its
    // own terminator within the 16 bytes.
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(TWN_GetImageIOLibraryBuild(buffer), 0);
    EXPECT_STREQ(buffer, "1.5.4.0");
}

TEST_F(Types, FreeSpaceTest)
{
    icsfixture::TempDir dir;
    const std::string file = dir.File("image.bmp");
    EXPECT_EQ(imageio::OkSpaceOnDiskForImage(1, 1, 1, file.c_str()), 1);
    // 2^62 bytes: no disk holds that (a 32-bit product would wrap to 0).
    EXPECT_EQ(imageio::OkSpaceOnDiskForImage(1 << 30, 1 << 30, 4, file.c_str()), 0);
    // INT_MAX x INT_MAX x 8 comes to about 2^65, more than 64 bits can hold, and it must still be
    // refused.
    EXPECT_EQ(imageio::OkSpaceOnDiskForImage(INT_MAX, INT_MAX, 8, file.c_str()), 0);
    // A path whose directory does not exist gives a negative result rather than 0 or 1.
    EXPECT_LT(imageio::OkSpaceOnDiskForImage(1, 1, 1, (dir.Path() + "/missing/x.bmp").c_str()), 0);

    // The image needs width x height x bytes per pixel, and 50 bytes more
    // must be free.
    struct Case {
        unsigned freeLow, freeHigh;
        int width, height, bpp;
        int ok;
    };
    // Free space is freeLow + freeHigh x 2^32 and must exceed the need by more than 50 bytes. For
    // 1000 x 1000 x 2 the need is 2,000,000, so 2,000,050 free fails and 2,000,051 passes. For
    // 65536 x 65536 x 1 the need is 2^32, so 2^32 free fails and 2^32 + 51 passes.
    const Case cases[] = {
        {2000050, 0, 1000, 1000, 2, 0},
        {2000051, 0, 1000, 1000, 2, 1},
        {0, 1, 1000, 1000, 2, 1},                     // 4 GB free: the high half counts
        {0xFFFFFFFFu, 0, 65536, 65536, 1, 0},          // 2^32 needed, not 2^32 - 1 free
        {0, 1, 65536, 65536, 1, 0},                    // exactly 2^32 free: 50 short
        {51, 1, 65536, 65536, 1, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(imageio::EnoughSpaceForImage(c.freeLow, c.freeHigh, c.width, c.height, c.bpp),
                  c.ok)
            << c.freeLow << " + " << c.freeHigh << " x 2^32 free for " << c.width << " x "
            << c.height << " x " << c.bpp;
    }
}

}  // namespace
