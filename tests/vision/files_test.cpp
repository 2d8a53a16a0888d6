// Image files: BMP, TIFF and AIPD written and read back, files made by
// another program, and damaged files.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ImageIO.h"
#include "address_space_cap.h"
#include "popup_messages.h"
#include "vision_fixture.h"

namespace {

const std::string kData = KALMIO_TEST_DATA_DIR "/vision/";
const std::string kCorpus = KALMIO_FUZZ_CORPUS_DIR "/vision_files/";

// What a command writes to its standard output.
std::vector<uint8_t> Output(const std::string &command)
{
    std::vector<uint8_t> out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
    EXPECT_EQ(pclose(p), 0) << command;
    return out;
}

// Runs ImageMagick's convert with the arguments.
void Convert(const std::string &arguments)
{
    const std::string command = "convert " + arguments + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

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
        {"grey8.bmp", IPI_PIXEL_U8, IPI_FILE_BMP, 8, IPI_KIND_SCALAR, 256, {}},
        {"grey8_plain.bmp", IPI_PIXEL_U8, IPI_FILE_BMP, 8, IPI_KIND_SCALAR, 256, {}},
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

// A bottom-up BMP of run-length codes with a grey palette of 2^bits entries.
std::vector<uint8_t> RleBmp(int bits, int width, int height, const std::vector<uint8_t> &codes)
{
    const int entries = 1 << bits;
    std::vector<uint8_t> b(54 + 4 * entries, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(10, static_cast<uint32_t>(b.size()));
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    b[26] = 1;
    b[28] = static_cast<uint8_t>(bits);
    put32(30, bits == 8 ? 1 : 2);
    for (int i = 0; i < entries; ++i) b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = static_cast<uint8_t>(i);
    b.insert(b.end(), codes.begin(), codes.end());
    put32(2, static_cast<uint32_t>(b.size()));
    return b;
}

TEST(VisionFiles, RunLengthEncodedBmp)
{
    struct Case {
        int bits;
        std::vector<uint8_t> codes;
        std::vector<float> expected;  // 4 x 2, top row first
    } cases[] = {
        // Bottom row: a run of three 7s; top row: the absolute pixels 1 2 9.
        {8, {3, 7, 0, 0, 0, 3, 1, 2, 9, 0, 0, 1}, {1, 2, 9, 0, 7, 7, 7, 0}},
        {4, {4, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1}, {3, 4, 5, 0, 1, 2, 1, 2}},
        // A run longer than the row and a delta past the image are cut.
        {8, {9, 5, 0, 2, 9, 9, 1, 1}, {0, 0, 0, 0, 5, 5, 5, 5}},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        const std::string path = dir.file("rle.bmp");
        WriteBytes(path, RleBmp(c.bits, 4, 2, c.codes));
        Img img;
        ASSERT_EQ(IPI_ReadFile(img, path.c_str(), 0, nullptr, nullptr), 0);
        EXPECT_EQ(Values(img), c.expected);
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
        // 65295 bits in each of 49411 samples (found by fuzzing).
        {"bits.tif", ReadBytes(KALMIO_FUZZ_CORPUS_DIR "/vision_files/repro-vision_files-6-tiff-bits-samples.bin"),
         IPI_ERR_FILE_FORMAT, IPI_ERR_FILE_FORMAT},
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

// The pixels of an image through IPI_ImageToArray as elements of T.
template <class T>
std::vector<T> Elements(IPIImageRef img, int arrayType)
{
    IPIImageInfo i{};
    EXPECT_EQ(IPI_GetImageInfo(img, &i), 0);
    std::vector<T> out(static_cast<size_t>(i.width) * i.height);
    if (!out.empty()) {
        EXPECT_EQ(IPI_ImageToArray(img, IPIRect{0, 0, IPI_FULL, IPI_FULL}, arrayType, out.data(), nullptr, nullptr), 0);
    }
    return out;
}

template <class T>
std::vector<T> As(const std::vector<uint8_t> &bytes)
{
    std::vector<T> out(bytes.size() / sizeof(T));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
    return out;
}

// Colours as red, green, blue bytes, from 0x00RRGGBB values.
std::vector<uint8_t> RgbBytes(const std::vector<int> &colours)
{
    std::vector<uint8_t> out;
    for (int c : colours) out.insert(out.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    return out;
}

struct TiffTags {
    bool tiled = false;
    int bits = 0, orientation = 1;
};

TiffTags TagsOf(const std::string &path)
{
    TiffTags tags;
    TIFFSetWarningHandler(nullptr);
    TIFF *t = TIFFOpen(path.c_str(), "r");
    if (!t) return tags;
    uint16_t bits = 0, orientation = 1;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
    tags = TiffTags{TIFFIsTiled(t) != 0, bits, orientation};
    TIFFClose(t);
    return tags;
}

// TIFF files of every kind made by ImageMagick, tiled and in strips, plain,
// compressed and with an Orientation tag, read as ImageMagick decodes them:
// pixels as stored, first stored row first.
TEST(VisionFiles, TiffFilesReadAsImageMagickDecodesThem)
{
    enum Kind { Grey8, Grey16, Float, Palette, Mono, Colour };
    const std::string tiles = "-define tiff:tile-geometry=64x64 ";
    struct Case {
        const char *name;
        Kind kind;
        std::string options;
        bool tiled;
        int orientation;
    } cases[] = {
        {"grey8_tiles_bottom_left", Grey8, "-colorspace gray -depth 8 -orient bottom-left " + tiles, true, 4},
        {"grey16_tiles_zip", Grey16, "-colorspace gray -depth 16 -compress zip " + tiles, true, 1},
        {"float_tiles_zip_bottom_right", Float,
         "-colorspace gray -define quantum:format=floating-point -depth 32 -compress zip -orient bottom-right " + tiles,
         true, 3},
        {"palette_tiles_lzw_top_right", Palette, "-type palette -compress lzw -orient top-right " + tiles, true, 2},
        {"mono_tiles", Mono, "-monochrome -depth 1 " + tiles, true, 1},
        {"mono_tiles_g4", Mono, "-monochrome -compress group4 " + tiles, true, 1},
        {"rgb_tiles_right_top", Colour, "-depth 8 -orient right-top " + tiles, true, 6},
        {"rgb_strips_bottom_left", Colour, "-depth 8 -orient bottom-left", false, 4},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".tif");
        Convert("rose: -resize 150x100! " + c.options + " '" + path + "'");
        const TiffTags tags = TagsOf(path);
        ASSERT_EQ(tags.tiled, c.tiled);
        ASSERT_EQ(tags.orientation, c.orientation);
        ASSERT_EQ(tags.bits, c.kind == Mono ? 1 : c.kind == Grey16 ? 16 : c.kind == Float ? 32 : 8);
        const std::string quoted = " '" + path + "' ";
        const int type = c.kind == Grey16   ? IPI_PIXEL_I16
                         : c.kind == Float  ? IPI_PIXEL_SGL
                         : c.kind == Colour ? IPI_PIXEL_RGB32
                                            : IPI_PIXEL_U8;
        Img img(type);
        int table[256] = {};
        int count = 0;
        ASSERT_EQ(IPI_ReadFile(img, path.c_str(), 1, table, &count), 0);
        ASSERT_EQ(img.info().width, 150);
        ASSERT_EQ(img.info().height, 100);
        switch (c.kind) {
        case Grey8:
        case Mono:
            EXPECT_EQ(Elements<uint8_t>(img, IPI_ARRAY_UNSIGNED_CHAR), Output("convert" + quoted + "-depth 8 gray:-"));
            break;
        case Grey16:
            EXPECT_EQ(Elements<uint16_t>(img, IPI_ARRAY_UNSIGNED_SHORT),
                      As<uint16_t>(Output("convert" + quoted + "-depth 16 -endian LSB gray:-")));
            break;
        case Float:
            EXPECT_EQ(Elements<float>(img, IPI_ARRAY_FLOAT),
                      As<float>(Output("convert" + quoted +
                                       "-define quantum:format=floating-point -depth 32 -endian LSB gray:-")));
            break;
        case Palette: {
            // The file's entries are 16-bit; the library gives their high
            // bytes.
            ASSERT_EQ(count, 256);
            std::vector<int> shown, want;
            for (uint8_t index : Elements<uint8_t>(img, IPI_ARRAY_UNSIGNED_CHAR)) shown.push_back(table[index]);
            const std::vector<uint16_t> decoded = As<uint16_t>(Output("convert" + quoted + "-depth 16 -endian LSB rgb:-"));
            for (size_t k = 0; k + 2 < decoded.size(); k += 3)
                want.push_back((decoded[k] >> 8) << 16 | (decoded[k + 1] >> 8) << 8 | decoded[k + 2] >> 8);
            EXPECT_EQ(shown, want);
            break;
        }
        case Colour: EXPECT_EQ(RgbBytes(Colours(img)), Output("convert" + quoted + "-depth 8 rgb:-")); break;
        }
    }
}

// A little-endian TIFF of one strip, grey or (3 samples) RGB: the strip's
// byte count as the header says, and the data bytes the file really has.
std::vector<uint8_t> GreyTiff(uint32_t width, uint32_t height, uint16_t bits, uint16_t compression,
                              uint32_t byteCount, const std::vector<uint8_t> &data, uint16_t samples = 1)
{
    std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const uint32_t dataOffset = 8 + 2 + 9 * 12 + 4;
    auto put16 = [&](uint32_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const uint32_t entries[9][3] = {
        {256, 4, width}, {257, 4, height}, {258, 3, bits},         {259, 3, compression}, {262, 3, samples == 3 ? 2u : 1u},
        {273, 4, dataOffset}, {277, 3, samples}, {278, 4, height}, {279, 4, byteCount},
    };
    put16(9);
    for (const auto &e : entries) {
        put16(e[0]);
        put16(e[1]);
        put32(1);
        if (e[1] == 3) {
            put16(e[2]);
            put16(0);
        } else {
            put32(e[2]);
        }
    }
    put32(0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Pictures larger than the file can hold, even at the largest ratio its
// compression can reach, are refused before anything is allocated for them
// (so with the address space capped below the picture's size the answer is
// still the read error); pictures the data can give are read, and data that
// do not decode fail the read.
TEST(VisionFiles, FilesThatCannotHoldTheirPictureAreRefused)
{
    const std::vector<uint8_t> hundred(100, 7);
    // Codes that reach row 500 of a 1-pixel-wide picture by deltas of 255
    // rows; the same picture with one more row than such codes could reach.
    const std::vector<uint8_t> deltas = {0, 2, 0, 255, 0, 2, 0, 244, 1, 9, 0, 1};
    const uint32_t side = 20000;  // 400 MB of 8-bit pixels
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        int read;
        int type = IPI_PIXEL_U8;
    } cases[] = {
        {"bmp-1", ReadBytes(kCorpus + "repro-vision_files-1-bmp-rle-65535.bin"), IPI_ERR_FILE_READ},
        {"bmp-2", ReadBytes(kCorpus + "repro-vision_files-2-bmp-rle-65539.bin"), IPI_ERR_FILE_READ},
        {"tiff-1", ReadBytes(kCorpus + "repro-vision_files-3-tiff-rgb-16384.bin"), IPI_ERR_FILE_READ, IPI_PIXEL_RGB32},
        {"tiff-2", ReadBytes(kCorpus + "repro-vision_files-4-tiff-grey-65535.bin"), IPI_ERR_FILE_READ},
        {"rle reaching its rows", RleBmp(8, 1, 500, deltas), 0},
        {"rle short of rows", RleBmp(8, 1, 3 + 255 * 3, deltas), IPI_ERR_FILE_READ},
        {"rle end of bitmap only", RleBmp(8, 20000, 20000, {0, 1}), IPI_ERR_FILE_READ},
        {"rle runs across the row", RleBmp(8, 510, 1, {255, 3, 255, 4, 0, 1}), 0},
        {"rle wider than its codes reach", RleBmp(8, 255 * 7 + 1, 1, deltas), IPI_ERR_FILE_READ},
        {"uncompressed, all there", GreyTiff(10, 10, 8, COMPRESSION_NONE, 100, hundred), 0},
        {"uncompressed, count past the end", GreyTiff(side, side, 8, COMPRESSION_NONE, side * side, hundred),
         IPI_ERR_FILE_READ},
        {"uncompressed, short count", GreyTiff(side, side, 8, COMPRESSION_NONE, 100, hundred), IPI_ERR_FILE_READ},
        {"packbits", GreyTiff(side, side, 8, COMPRESSION_PACKBITS, 100, hundred), IPI_ERR_FILE_READ},
        {"lzw", GreyTiff(side, side, 8, COMPRESSION_LZW, 100, hundred), IPI_ERR_FILE_READ},
        {"deflate", GreyTiff(side, side, 8, COMPRESSION_ADOBE_DEFLATE, 100, hundred), IPI_ERR_FILE_READ},
        {"group 4, more rows than bits", GreyTiff(side, side, 1, COMPRESSION_CCITTFAX4, 100, hundred),
         IPI_ERR_FILE_READ},
        {"lzw within its ratio, data that do not decode",
         GreyTiff(2000, 2000, 8, COMPRESSION_LZW, 3000, std::vector<uint8_t>(3000, 0xFF)), IPI_ERR_FILE_READ},
        {"colour lzw within its ratio, data that do not decode",
         GreyTiff(1000, 1000, 8, COMPRESSION_LZW, 3000, std::vector<uint8_t>(3000, 0xFF), 3), IPI_ERR_FILE_READ,
         IPI_PIXEL_RGB32},
        {"colour packbits, data cut short", GreyTiff(40, 40, 8, COMPRESSION_PACKBITS, 100, hundred, 3),
         IPI_ERR_FILE_READ, IPI_PIXEL_RGB32},
        {"compression that is not read", GreyTiff(10, 10, 8, 12345, 100, hundred), IPI_ERR_FILE_UNSUPPORTED},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const std::string path = dir.file("f");
        WriteBytes(path, c.bytes);
        IPIFileInfo info{};
        ASSERT_EQ(IPI_GetFileInfo(path.c_str(), &info), 0);
        Img img(c.type);
        int read = 0;
        {
#if !defined(__SANITIZE_ADDRESS__)
            AddressSpaceCap cap(256 << 20);
            ASSERT_TRUE(cap.active());
#endif
            read = IPI_ReadFile(img, path.c_str(), 0, nullptr, nullptr);
        }
        EXPECT_EQ(read, c.read);
        EXPECT_EQ(img.info().width, c.read ? 0 : info.width);
    }
}

// An early (12-byte header) BMP of width x height with its sizes unsigned,
// 8-bit with a grey palette of 3-byte entries; row y (from the top) holds
// y % 251 in each pixel.
std::vector<uint8_t> EarlyBmp(int width, int height)
{
    const int rowBytes = (width + 3) / 4 * 4;
    const uint32_t offset = 14 + 12 + 3 * 256;
    std::vector<uint8_t> b(offset + static_cast<size_t>(rowBytes) * height, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, static_cast<uint32_t>(b.size()), 4);
    put(10, offset, 4);
    put(14, 12, 4);
    put(18, static_cast<uint32_t>(width), 2);
    put(20, static_cast<uint32_t>(height), 2);
    put(22, 1, 2);
    put(24, 8, 2);
    for (int i = 0; i < 256; ++i) b[26 + 3 * i] = b[27 + 3 * i] = b[28 + 3 * i] = static_cast<uint8_t>(i);
    for (int y = 0; y < height; ++y)
        std::memset(&b[offset + static_cast<size_t>(height - 1 - y) * rowBytes], y % 251, static_cast<size_t>(width));
    return b;
}

TEST(VisionFiles, EarlyBmpSizesAreUnsigned)
{
    TempDir dir;
    for (int height : {3, 32767, 40000, 65535}) {
        SCOPED_TRACE(height);
        const std::string path = dir.file("early.bmp");
        WriteBytes(path, EarlyBmp(2, height));
        IPIFileInfo info{};
        ASSERT_EQ(IPI_GetFileInfo(path.c_str(), &info), 0);
        EXPECT_EQ(info.height, height);
        Img img;
        ASSERT_EQ(IPI_ReadFile(img, path.c_str(), 0, nullptr, nullptr), 0);
        ASSERT_EQ(img.info().height, height);
        for (int y : {0, 1, height / 2, height - 1}) EXPECT_EQ(img.at(1, y), y % 251) << y;
    }
}

// 4-bit BMP files (plain, made by ImageMagick, and run-length encoded) and
// 1-bit ones open through the reader chosen by extension as 8-bit images
// with their palette; 1-bit ones as 0 and 1.
TEST(VisionFiles, PaletteBmpFilesOpenByExtension)
{
    enginetest::Init();
    TempDir dir;
    const std::string plain4 = dir.file("plain4.bmp"), mono = dir.file("mono.bmp"), rle4 = dir.file("rle4.bmp");
    Convert("rose: -resize 40x30! -colors 16 -compress none '" + plain4 + "'");
    Convert("rose: -resize 40x30! -monochrome '" + mono + "'");
    // Bottom row 1 2 1 2, top row 3 4 5 0 (the last pixel left out by the
    // codes).
    WriteBytes(rle4, RleBmp(4, 4, 2, {4, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1}));
    struct Case {
        const std::string &path;
        int storedBits, reportedBits, colours;
    } cases[] = {
        {plain4, 4, 8, 16},
        {rle4, 4, 8, 16},
        {mono, 1, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const std::vector<uint8_t> bytes = ReadBytes(c.path);
        ASSERT_GT(bytes.size(), 30u);
        ASSERT_EQ(bytes[28], c.storedBits);
        IPIFileInfo info{};
        ASSERT_EQ(IPI_GetFileInfo(c.path.c_str(), &info), 0);
        EXPECT_EQ(info.bitsPerPixel, c.reportedBits);
        IPIImageRef image = 0;
        std::vector<int> table(256, -1);
        int count = -1, nDims = 0, dims[8] = {};
        std::vector<char> path(c.path.begin(), c.path.end());
        path.push_back('\0');
        ASSERT_EQ(TWN_OpenImageStackWithColourTableNoPrompt(&image, 1, &nDims, dims, table.data(), &count, path.data()), 0);
        ASSERT_NE(image, 0);
        IPIImageInfo i{};
        ASSERT_EQ(IPI_GetImageInfo(image, &i), 0);
        EXPECT_EQ(i.pixelType, IPI_PIXEL_U8);
        EXPECT_EQ(count, c.colours);
        std::vector<int> shown;
        for (uint8_t index : Elements<uint8_t>(image, IPI_ARRAY_UNSIGNED_CHAR)) {
            ASSERT_LT(index, c.colours);
            shown.push_back(table[index]);
        }
        IPI_Dispose(image);
        if (&c.path == &rle4) {
            const std::vector<uint8_t> indices = {3, 4, 5, 0, 1, 2, 1, 2};  // the grey palette maps i to i
            std::vector<int> want;
            for (uint8_t v : indices) want.push_back(v * 0x010101);
            EXPECT_EQ(shown, want);
        } else {
            EXPECT_EQ(RgbBytes(shown), Output("convert '" + c.path + "' -depth 8 rgb:-"));
        }
    }
}

// Running out of memory inside a call is answered with the memory error, and
// the library goes on working.
TEST(VisionFiles, OutOfMemoryIsAnsweredWithACode)
{
    SKIP_WHERE_ALLOCATION_FAILURE_ABORTS();
    // A run-length BMP whose codes fill a 256 MB (sparse) file: reading takes
    // the codes into memory at once, more than the cap leaves.
    TempDir dir;
    const std::string path = dir.file("large.bmp");
    WriteBytes(path, RleBmp(8, 64, 64, {0, 1}));
    ASSERT_EQ(truncate(path.c_str(), 256 << 20), 0);
    Img img;
    int failed = 0;
    {
        AddressSpaceCap cap(64 << 20);
        ASSERT_TRUE(cap.active());
        failed = IPI_ReadFile(img, path.c_str(), 0, nullptr, nullptr);
    }
    EXPECT_EQ(failed, IPI_ERR_NO_MEMORY);
    EXPECT_EQ(IPI_GetLastError("IPI_ReadFile"), IPI_ERR_NO_MEMORY);
    FillU8(img, 4, 4, std::vector<uint8_t>(16, 9));
    IPIHistoReport report{};
    EXPECT_EQ(IPI_Histogram(img, 0, 4, 0, 255, nullptr, &report), 0);
    EXPECT_EQ(report.nPixels, 16);
}

// A grey TIFF written by libtiff, rowsPerStrip rows to a strip; pixel (x, y)
// holds Sample(x, y) of its type.
float Sample(int bits, int x, int y)
{
    switch (bits) {
    case 8: return static_cast<float>((x * 3 + y * 5) % 256);
    case 16: return static_cast<float>(x * 200 - y * 577);
    default: return static_cast<float>(x) * 0.25f - static_cast<float>(y);
    }
}

void WriteGreyTiff(const std::string &path, int width, int height, int bits, uint16_t compression, int rowsPerStrip)
{
    TIFFSetWarningHandler(nullptr);
    TIFF *t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bits));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(1));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT,
                 static_cast<uint16_t>(bits == 32 ? SAMPLEFORMAT_IEEEFP : bits == 16 ? SAMPLEFORMAT_INT : SAMPLEFORMAT_UINT));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, static_cast<uint16_t>(PHOTOMETRIC_MINISBLACK));
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    if (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE)
        TIFFSetField(t, TIFFTAG_PREDICTOR, static_cast<uint16_t>(bits == 32 ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rowsPerStrip));
    std::vector<uint8_t> row(static_cast<size_t>(width) * bits / 8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float v = Sample(bits, x, y);
            if (bits == 8) row[x] = static_cast<uint8_t>(v);
            if (bits == 16) {
                const int16_t i = static_cast<int16_t>(v);
                std::memcpy(&row[2 * static_cast<size_t>(x)], &i, 2);
            }
            if (bits == 32) std::memcpy(&row[4 * static_cast<size_t>(x)], &v, 4);
        }
        ASSERT_EQ(TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0), 1);
    }
    TIFFClose(t);
}

// Overwrites the stored bytes of one strip of a TIFF file with 0xFF.
void DamageStrip(const std::string &path, uint32_t strip)
{
    TIFF *t = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr);
    const uint64_t offset = TIFFGetStrileOffset(t, strip), count = TIFFGetStrileByteCount(t, strip);
    TIFFClose(t);
    std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_LE(offset + count, bytes.size());
    std::fill(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + count), 0xFF);
    WriteBytes(path, bytes);
}

// Grey strips of every compression, into images whose rows lie one after
// another (read strip by strip) and into images with a border or padded
// rows (read row by row): the pixels as written. A strip that does not
// decode fails the read and leaves the image as it was.
TEST(VisionFiles, GreyTiffStripsReadAsWritten)
{
    const uint16_t compressions[] = {COMPRESSION_NONE, COMPRESSION_PACKBITS, COMPRESSION_LZW,
                                     COMPRESSION_ADOBE_DEFLATE};
    struct Layout {
        int width, border;
    } layouts[] = {{160, 0}, {150, 0}, {160, 3}};
    const int height = 45, rowsPerStrip = 7;  // the last strip is shorter
    TempDir dir;
    for (int bits : {8, 16, 32})
        for (uint16_t compression : compressions)
            for (const Layout &layout : layouts)
                for (bool damaged : {false, true}) {
                    SCOPED_TRACE(testing::Message() << bits << " bits, compression " << compression << ", width "
                                                    << layout.width << ", border " << layout.border
                                                    << (damaged ? ", damaged" : ""));
                    // (Stored and PackBits data decode whatever they hold.)
                    if (damaged && (compression == COMPRESSION_NONE || compression == COMPRESSION_PACKBITS)) continue;
                    const std::string path = dir.file("grey.tif");
                    WriteGreyTiff(path, layout.width, height, bits, compression, rowsPerStrip);
                    if (damaged) DamageStrip(path, 3);
                    const int type = bits == 8 ? IPI_PIXEL_U8 : bits == 16 ? IPI_PIXEL_I16 : IPI_PIXEL_SGL;
                    Img img(type, layout.border);
                    ASSERT_EQ(IPI_ArrayToImage(img, IPI_ARRAY_FLOAT, std::vector<float>{1, 2, 3, 4}.data(), 2, 2), 0);
                    const int read = IPI_ReadFile(img, path.c_str(), 0, nullptr, nullptr);
                    if (damaged) {
                        EXPECT_EQ(read, IPI_ERR_FILE_READ);
                        EXPECT_EQ(Pixels(img), (std::vector<float>{1, 2, 3, 4}));
                        continue;
                    }
                    ASSERT_EQ(read, 0);
                    ASSERT_EQ(img.info().width, layout.width);
                    ASSERT_EQ(img.info().height, height);
                    std::vector<float> want;
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < layout.width; ++x) want.push_back(Sample(bits, x, y));
                    EXPECT_EQ(Pixels(img), want);
                }
}

// One LZW strip of a constant picture at a ratio that common encoders never
// reach: after a clear code every code stands for the entry it adds, one
// byte longer than the one before, up to entry 4095 (3839 bytes); then
// that code again, without the clear code an encoder would write once the
// table is full. A legal stream, which libtiff decodes.
struct LzwPicture {
    std::vector<uint8_t> file;
    uint32_t width = 3839, height = 0;
    uint8_t value = 93;
    size_t stored = 0;
};

LzwPicture HighRatioLzw()
{
    LzwPicture p;
    std::vector<uint8_t> codes;
    uint64_t pending = 0;
    int pendingBits = 0, width = 9;
    auto put = [&](unsigned code) {
        pending = (pending << width) | code;
        pendingBits += width;
        for (; pendingBits >= 8; pendingBits -= 8) codes.push_back(static_cast<uint8_t>(pending >> (pendingBits - 8)));
    };
    unsigned next = 258;  // the entry the next code adds
    auto added = [&] {
        // Codes widen one entry early, as in TIFF's LZW.
        if (++next > (1u << width) - 2 && width < 12) ++width;
    };
    put(256);
    put(p.value);
    uint64_t bytes = 1;
    for (unsigned code = 258; code <= 4095; ++code) {
        put(code);
        added();
        bytes += code - 256;
    }
    const int repeats = 1000;
    for (int i = 0; i < repeats; ++i) {
        put(4095);
        added();
        bytes += 3839;
    }
    put(257);
    if (pendingBits) codes.push_back(static_cast<uint8_t>(pending << (8 - pendingBits)));
    p.height = static_cast<uint32_t>(bytes / p.width);
    EXPECT_EQ(bytes, static_cast<uint64_t>(p.width) * p.height);
    p.stored = codes.size();
    p.file = GreyTiff(p.width, p.height, 8, COMPRESSION_LZW, static_cast<uint32_t>(codes.size()), codes);
    return p;
}

// A picture of any ratio the compression's format allows is read, however
// small its file.
TEST(VisionFiles, LzwBeyondTheRatioOfCommonEncodersIsRead)
{
    const LzwPicture p = HighRatioLzw();
    const size_t pixels = static_cast<size_t>(p.width) * p.height;
    ASSERT_GT(pixels, 1500 * p.stored);
    TempDir dir;
    const std::string path = dir.file("lzw.tif");
    WriteBytes(path, p.file);
    {
        TIFFSetErrorHandler(nullptr);
        TIFF *t = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(t, nullptr);
        std::vector<uint8_t> decoded(pixels);
        EXPECT_EQ(TIFFReadEncodedStrip(t, 0, decoded.data(), static_cast<tmsize_t>(pixels)),
                  static_cast<tmsize_t>(pixels));
        TIFFClose(t);
        EXPECT_EQ(std::count(decoded.begin(), decoded.end(), p.value), static_cast<long>(pixels));
    }
    Img img;
    ASSERT_EQ(IPI_ReadFile(img, path.c_str(), 0, nullptr, nullptr), 0);
    IPIQuantifyReport q{};
    ASSERT_EQ(IPI_Quantify(img, 0, &q), 0);
    EXPECT_EQ(q.nPixels, static_cast<int>(pixels));
    EXPECT_EQ(q.min, p.value);
    EXPECT_EQ(q.max, p.value);
}

// Sets the memory the library takes to be available for the scope.
class MemoryAvailable {
public:
    explicit MemoryAvailable(const char *figure) { setenv("KALMIO_MEMAVAILABLE", figure, 1); }
    ~MemoryAvailable() { unsetenv("KALMIO_MEMAVAILABLE"); }
};

// Pictures larger than the memory the machine can still give are refused
// with the memory error before they are allocated, whether a file or a
// call sets their size; the image keeps its pixels.
TEST(VisionFiles, PicturesBeyondTheAvailableMemoryAreRefused)
{
    const LzwPicture lzw = HighRatioLzw();  // 11 MB of pixels from 7 KB
    TempDir dir;
    const std::string path = dir.file("lzw.tif");
    WriteBytes(path, lzw.file);
    const std::vector<uint8_t> kept = {1, 2, 3, 4};
    Img img;
    FillU8(img, 2, 2, kept);
    {
        MemoryAvailable available("8M");
        EXPECT_EQ(IPI_ReadFile(img, path.c_str(), 0, nullptr, nullptr), IPI_ERR_NO_MEMORY);
        EXPECT_EQ(IPI_SetImageSize(img, 4096, 4096), IPI_ERR_NO_MEMORY);
        EXPECT_EQ(IPI_GetLastError("IPI_ReadFile"), IPI_ERR_NO_MEMORY);
        EXPECT_EQ(Pixels(img), (std::vector<float>{1, 2, 3, 4}));
        EXPECT_EQ(IPI_SetImageSize(img, 1000, 1000), 0);
    }
    EXPECT_EQ(IPI_ReadFile(img, path.c_str(), 0, nullptr, nullptr), 0);
    EXPECT_EQ(img.info().height, static_cast<int>(lzw.height));
}

// A colour TIFF in one deflate strip is read through libtiff's decoded
// strip and a band of RGBA pixels as large as the picture: all three held
// at once must fit, not each alone.
TEST(VisionFiles, AColourTiffIsReadOnlyWhenThePictureAndItsReadingBuffersFitTogether)
{
    TempDir dir;
    const std::string path = dir.file("rgb.tif");
    constexpr uint32_t side = 1024;   // a 4 MiB picture, a 3 MiB strip, a 4 MiB band
    TIFF *t = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(8));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(3));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, static_cast<uint16_t>(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, static_cast<uint16_t>(PHOTOMETRIC_RGB));
    TIFFSetField(t, TIFFTAG_COMPRESSION, static_cast<uint16_t>(COMPRESSION_ADOBE_DEFLATE));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, side);
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i / 3 % 251 + i % 3);
    ASSERT_EQ(TIFFWriteEncodedStrip(t, 0, pixels.data(), static_cast<tmsize_t>(pixels.size())),
              static_cast<tmsize_t>(pixels.size()));
    TIFFClose(t);
    Img img(IPI_PIXEL_RGB32);
    {
        MemoryAvailable available("8M");
        EXPECT_EQ(IPI_ReadFile(img, path.c_str(), 0, nullptr, nullptr), IPI_ERR_NO_MEMORY);
    }
    MemoryAvailable available("12M");
    ASSERT_EQ(IPI_ReadFile(img, path.c_str(), 0, nullptr, nullptr), 0);
    EXPECT_EQ(img.info().width, static_cast<int>(side));
    EXPECT_EQ(img.info().height, static_cast<int>(side));
}

}  // namespace
