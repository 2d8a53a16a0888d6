// Image files: BMP, TIFF and AIPD written and read back, files made by
// another program, and damaged files.
#include <signal.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <cstring>

#include "vision_fixture.h"

namespace {

const std::string kData = KALMIO_TEST_DATA_DIR "/vision/";

std::vector<float> Ramp(int n, float start, float step)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = start + step * static_cast<float>(i);
    return v;
}

// An image of the type filled from float values (scalar types) or colours.
void Fill(IPIImageRef img, int width, int height, const std::vector<float> &v)
{
    IPIImageInfo i{};
    ASSERT_EQ(IPI_GetImageInfo(img, &i), 0);
    if (i.pixelType == IPI_PIXEL_RGB32 || i.pixelType == IPI_PIXEL_COMPLEX) {
        ASSERT_EQ(IPI_SetImageSize(img, width, height), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) ASSERT_EQ(IPI_SetPixelValue(img, x, y, v[y * width + x]), 0);
    } else {
        ASSERT_EQ(IPI_ArrayToImage(img, IPI_ARRAY_FLOAT, v.data(), width, height), 0);
    }
}

std::vector<float> Values(IPIImageRef img)
{
    IPIImageInfo i{};
    EXPECT_EQ(IPI_GetImageInfo(img, &i), 0);
    std::vector<float> out;
    for (int y = 0; y < i.height; ++y)
        for (int x = 0; x < i.width; ++x) {
            float v = 0;
            EXPECT_EQ(IPI_GetPixelValue(img, x, y, &v), 0);
            out.push_back(v);
        }
    return out;
}

TEST(VisionFiles, WrittenFilesReadBackEqual)
{
    struct Case {
        int type, fileType, bits, kind;
        std::vector<float> values;  // 5 x 3
    } cases[] = {
        {IPI_PIXEL_U8, IPI_FILE_BMP, 8, IPI_KIND_SCALAR, Ramp(15, 0, 17)},
        {IPI_PIXEL_RGB32, IPI_FILE_BMP, 24, IPI_KIND_COLOUR, Ramp(15, 0x010203, 0x0F0E0D)},
        {IPI_PIXEL_U8, IPI_FILE_TIFF, 8, IPI_KIND_SCALAR, Ramp(15, 3, 16)},
        {IPI_PIXEL_I16, IPI_FILE_TIFF, 16, IPI_KIND_SCALAR, Ramp(15, -32768, 4681)},
        {IPI_PIXEL_SGL, IPI_FILE_TIFF, 32, IPI_KIND_SCALAR, Ramp(15, -1.5f, 0.37f)},
        {IPI_PIXEL_RGB32, IPI_FILE_TIFF, 24, IPI_KIND_COLOUR, Ramp(15, 0xFF0000, -0x0F0F0F)},
        {IPI_PIXEL_U8, IPI_FILE_AIPD, 8, IPI_KIND_SCALAR, Ramp(15, 255, -17)},
        {IPI_PIXEL_I16, IPI_FILE_AIPD, 16, IPI_KIND_SCALAR, Ramp(15, 1000, -150)},
        {IPI_PIXEL_SGL, IPI_FILE_AIPD, 32, IPI_KIND_SCALAR, Ramp(15, 0.25f, 1e6f)},
        {IPI_PIXEL_RGB32, IPI_FILE_AIPD, 32, IPI_KIND_COLOUR, Ramp(15, 0x00FF00, 1)},
        {IPI_PIXEL_COMPLEX, IPI_FILE_AIPD, 64, IPI_KIND_COMPLEX, Ramp(15, -7, 1)},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " file " << c.fileType);
        const std::string path = dir.file("f" + std::to_string(c.type) + "_" + std::to_string(c.fileType));
        Img out(c.type, 2), in(c.type, 1);
        Fill(out, 5, 3, c.values);
        ASSERT_EQ(IPI_WriteFile(out, path.c_str(), c.fileType, nullptr, 0), 0);
        IPIFileInfo info{};
        ASSERT_EQ(IPI_GetFileInfo(path.c_str(), &info), 0);
        EXPECT_EQ(info.fileType, c.fileType);
        EXPECT_EQ(info.bitsPerPixel, c.bits);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.width, 5);
        EXPECT_EQ(info.height, 3);
        ASSERT_EQ(IPI_ReadFile(in, path.c_str(), 0, nullptr, nullptr), 0);
        EXPECT_EQ(in.info().border, 1);
        EXPECT_EQ(Values(in), c.values);
    }
}

TEST(VisionFiles, BmpPaletteWrittenAndReadBack)
{
    TempDir dir;
    const std::string path = dir.file("p.bmp");
    Img img;
    FillU8(img, 3, 2, {0, 1, 2, 2, 1, 0});
    const int table[3] = {0x102030, 0xFF0000, 0x00FF80};
    ASSERT_EQ(IPI_WriteFile(img, path.c_str(), IPI_FILE_BMP, table, 3), 0);
    int read[256];
    int count = -1;
    Img back;
    ASSERT_EQ(IPI_ReadFile(back, path.c_str(), 1, read, &count), 0);
    EXPECT_EQ(count, 256);
    EXPECT_EQ(read[0], 0x102030);
    EXPECT_EQ(read[2], 0x00FF80);
    EXPECT_EQ(read[3], 0);
    EXPECT_EQ(Pixels(back), (std::vector<float>{0, 1, 2, 2, 1, 0}));
    // Without the flag no palette is given; with no table a grey one is
    // written.
    ASSERT_EQ(IPI_ReadFile(back, path.c_str(), 0, read, &count), 0);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(IPI_WriteFile(img, path.c_str(), IPI_FILE_BMP, nullptr, 0), 0);
    ASSERT_EQ(IPI_ReadFile(back, path.c_str(), 1, read, &count), 0);
    EXPECT_EQ(read[200], 200 * 0x010101);
    // The rows of a 3-wide 8-bit file are padded to 4 bytes.
    EXPECT_EQ(ReadBytes(path).size(), 54u + 1024u + 2u * 4u);
}

TEST(VisionFiles, FilesMadeByImageMagick)
{
    std::vector<float> grey(24);
    for (int i = 0; i < 24; ++i) grey[static_cast<size_t>(i)] = static_cast<float>(11 * i);
    const std::vector<float> colours{0xFF0000, 0x00FF00, 0x0000FF, 0x0A141E, 0x28323C, 0xFFFFFF};
    const std::vector<float> mono{0, 255, 0, 255, 255, 255, 0, 0, 255, 0};
    struct Case {
        const char *file;
        int type, fileType, bits, kind, paletteCount;
        std::vector<float> values;
    } cases[] = {
        {"grey8.bmp", IPI_PIXEL_U8, IPI_FILE_BMP, 8, IPI_KIND_SCALAR, 24, {}},
        {"pal8.tif", IPI_PIXEL_U8, IPI_FILE_TIFF, 8, IPI_KIND_SCALAR, 256, {}},
        {"grey8.tif", IPI_PIXEL_U8, IPI_FILE_TIFF, 8, IPI_KIND_SCALAR, 0, grey},
        {"grey16.tif", IPI_PIXEL_I16, IPI_FILE_TIFF, 16, IPI_KIND_SCALAR, 0, {0, 40000 - 65536, -1}},
        {"rgb24.bmp", IPI_PIXEL_RGB32, IPI_FILE_BMP, 24, IPI_KIND_COLOUR, 0, colours},
        {"rgb_lzw.tif", IPI_PIXEL_RGB32, IPI_FILE_TIFF, 24, IPI_KIND_COLOUR, 0, colours},
        {"mono1.bmp", IPI_PIXEL_U8, IPI_FILE_BMP, 1, IPI_KIND_SCALAR, 2, mono},
        {"mono1.tif", IPI_PIXEL_U8, IPI_FILE_TIFF, 1, IPI_KIND_SCALAR, 0, mono},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = kData + c.file;
        IPIFileInfo info{};
        ASSERT_EQ(IPI_GetFileInfo(path.c_str(), &info), 0);
        EXPECT_EQ(info.fileType, c.fileType);
        EXPECT_EQ(info.bitsPerPixel, c.bits);
        EXPECT_EQ(info.kind, c.kind);
        Img img(c.type);
        int table[256] = {};
        int count = -1;
        ASSERT_EQ(IPI_ReadFile(img, path.c_str(), 1, table, &count), 0);
        EXPECT_EQ(count, c.paletteCount);
        EXPECT_EQ(img.info().width, info.width);
        if (c.paletteCount > 2) {
            // Indexed grey: the palette gives back the grey values.
            std::vector<float> shown;
            for (float index : Values(img)) shown.push_back(static_cast<float>(table[static_cast<int>(index)] & 0xFF));
            EXPECT_EQ(shown, grey);
        } else {
            EXPECT_EQ(Values(img), c.values);
        }
        if (c.paletteCount == 2) {
            EXPECT_EQ(table[0], 0x000000);
            EXPECT_EQ(table[1], 0xFFFFFF);
        }
    }
}

TEST(VisionFiles, ReadRefusesAnImageOfTheWrongType)
{
    Img rgb(IPI_PIXEL_RGB32);
    const std::string path = kData + "grey8.tif";
    EXPECT_EQ(IPI_ReadFile(rgb, path.c_str(), 0, nullptr, nullptr), IPI_ERR_FILE_PIXEL_TYPE);
    EXPECT_EQ(rgb.info().width, 0);
}

TEST(VisionFiles, MissingDamagedAndForeignFiles)
{
    TempDir dir;
    std::vector<uint8_t> bmp = ReadBytes(kData + "rgb24.bmp");
    ASSERT_GT(bmp.size(), 60u);
    std::vector<uint8_t> truncated(bmp.begin(), bmp.end() - 5);
    std::vector<uint8_t> huge = bmp;
    huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0x0F, huge[21] = 0;  // width 1048575
    huge[22] = 0xFF, huge[23] = 0xFF, huge[24] = 0x0F, huge[25] = 0;
    std::vector<uint8_t> negative = bmp;
    negative[22] = negative[23] = negative[24] = 0;
    negative[25] = 0x80;  // height INT_MIN
    std::vector<uint8_t> aipd = {'A', 'I', 'P', 'D', 1, 0, 0, 0, 2, 0, 0, 0};
    aipd.resize(48, 0);
    aipd[12] = aipd[16] = 0x40;  // 64 x 64 floats announced, no data
    std::vector<uint8_t> tiffHeader = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        int info, read;
    } cases[] = {
        {"text.bmp", {'h', 'e', 'l', 'l', 'o'}, IPI_ERR_FILE_FORMAT, IPI_ERR_FILE_FORMAT},
        {"empty.tif", {}, IPI_ERR_FILE_FORMAT, IPI_ERR_FILE_FORMAT},
        {"truncated.bmp", truncated, 0, IPI_ERR_FILE_READ},
        {"huge.bmp", huge, 0, IPI_ERR_FILE_READ},
        {"negative.bmp", negative, IPI_ERR_FILE_FORMAT, IPI_ERR_FILE_FORMAT},
        {"short.aipd", aipd, 0, IPI_ERR_FILE_READ},
        {"bad.tif", tiffHeader, IPI_ERR_FILE_FORMAT, IPI_ERR_FILE_FORMAT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        WriteBytes(path, c.bytes);
        IPIFileInfo info{};
        EXPECT_EQ(IPI_GetFileInfo(path.c_str(), &info), c.info);
        const bool colour = c.info == 0 && info.kind == IPI_KIND_COLOUR;
        Img img(colour ? IPI_PIXEL_RGB32 : std::string(c.name) == "short.aipd" ? IPI_PIXEL_SGL : IPI_PIXEL_U8);
        EXPECT_EQ(IPI_ReadFile(img, path.c_str(), 1, nullptr, nullptr), c.read);
        EXPECT_EQ(img.info().width, 0);
    }
    IPIFileInfo info{};
    EXPECT_EQ(IPI_GetFileInfo(dir.file("missing.bmp").c_str(), &info), IPI_ERR_FILE_OPEN);
}

TEST(VisionFiles, FailedWritesLeaveNoFile)
{
    TempDir dir;
    Img complex(IPI_PIXEL_COMPLEX), grey;
    ASSERT_EQ(IPI_SetImageSize(complex, 2, 2), 0);
    FillU8(grey, 200, 200, std::vector<uint8_t>(40000, 7));
    // Pixel types a format cannot hold.
    EXPECT_EQ(IPI_WriteFile(complex, dir.file("c.bmp").c_str(), IPI_FILE_BMP, nullptr, 0), IPI_ERR_FILE_PIXEL_TYPE);
    EXPECT_EQ(IPI_WriteFile(complex, dir.file("c.tif").c_str(), IPI_FILE_TIFF, nullptr, 0), IPI_ERR_FILE_PIXEL_TYPE);
    // A folder that does not exist.
    EXPECT_EQ(IPI_WriteFile(grey, dir.file("no/such.bmp").c_str(), IPI_FILE_BMP, nullptr, 0), IPI_ERR_FILE_OPEN);
    EXPECT_TRUE(dir.entries().empty());

    // A disk that fills up during the write: the existing file stays as it
    // was and no temporary file remains.
    const std::string keep = dir.file("keep.bmp");
    WriteBytes(keep, {1, 2, 3});
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {
        8192, 8192
    };
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    limit.rlim_max = old.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int bmp = IPI_WriteFile(grey, keep.c_str(), IPI_FILE_BMP, nullptr, 0);
    const int aipd = IPI_WriteFile(grey, keep.c_str(), IPI_FILE_AIPD, nullptr, 0);
    const int tif = IPI_WriteFile(grey, keep.c_str(), IPI_FILE_TIFF, nullptr, 0);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(bmp, IPI_ERR_FILE_WRITE);
    EXPECT_EQ(aipd, IPI_ERR_FILE_WRITE);
    EXPECT_EQ(tif, IPI_ERR_FILE_WRITE);
    EXPECT_EQ(ReadBytes(keep), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.bmp"});
}

TEST(VisionFiles, AipdKeepsOffsetAndCalibration)
{
    TempDir dir;
    const std::string path = dir.file("m.aipd");
    Img img(IPI_PIXEL_I16, 4), back(IPI_PIXEL_I16);
    Fill(img, 2, 2, {1, -2, 3, -4});
    ASSERT_EQ(IPI_SetImageOffset(img, IPIPoint{-3, 9}), 0);
    ASSERT_EQ(IPI_SetImageCalibration(img, IPICalibration{0.125f, 2.5f, 7}), 0);
    ASSERT_EQ(IPI_WriteFile(img, path.c_str(), IPI_FILE_AIPD, nullptr, 0), 0);
    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 48u + 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "AIPD");
    EXPECT_EQ(bytes[8], IPI_PIXEL_I16);
    EXPECT_EQ(bytes[20], 4);  // the border it had
    ASSERT_EQ(IPI_ReadFile(back, path.c_str(), 1, nullptr, nullptr), 0);
    EXPECT_EQ(back.info().offset.x, -3);
    EXPECT_EQ(back.info().calibration.yStep, 2.5f);
    EXPECT_EQ(back.info().calibration.unit, 7);
    EXPECT_EQ(Values(back), (std::vector<float>{1, -2, 3, -4}));
}

}  // namespace
