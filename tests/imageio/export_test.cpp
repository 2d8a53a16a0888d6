// Frames and frame stacks saved as AVI movies, JPEG and BMP files: the files
// read back, the choice of writer by extension, the save dialog, progress,
// cancel and failures (no file left behind).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "ImageIO.h"
#include "avi.h"
#include "avi_internal.h"
#include "ics_fixtures.h"
#include "imageio_fixture.h"
#include "jpg.h"
#include "userint.h"
#include "utility.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t U32(const Bytes &b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// nFrames frames of packed rows whose every byte differs from its
// neighbours, frame to frame and row to row.
Bytes Frames(int width, int height, int nFrames, int bytesPerPixel)
{
    Bytes b;
    for (int f = 0; f < nFrames; ++f)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * bytesPerPixel; ++x)
                b.push_back(static_cast<unsigned char>(f * 67 + y * 23 + x * 5 + 1));
    return b;
}

// 256 distinct colours, none of them grey.
std::vector<int> ColourTable()
{
    std::vector<int> t;
    for (int i = 0; i < 256; ++i) t.push_back(i << 16 | (255 - i) << 8 | ((i * 7 + 3) & 0xFF));
    return t;
}

// A frame as a movie stores it: bottom row first, 24-bit pixels as B, G, R.
Bytes Stored(const unsigned char *frame, int width, int height, int bytesPerPixel)
{
    const size_t row = size_t(width) * bytesPerPixel;
    Bytes out;
    for (int y = height - 1; y >= 0; --y) {
        const unsigned char *r = frame + size_t(y) * row;
        for (int x = 0; x < width; ++x) {
            const unsigned char *p = r + size_t(x) * bytesPerPixel;
            if (bytesPerPixel == 3) {
                out.insert(out.end(), {p[2], p[1], p[0]});
            } else {
                out.push_back(p[0]);
            }
        }
    }
    return out;
}

struct Movie {
    int result = 0, rowBytes = 0, height = 0, frames = 0, rate = 0, depth = 0;
    std::vector<int> table = std::vector<int>(256, -1);
    std::vector<Bytes> data;
};

Movie ReadMovie(const std::string &path)
{
    Movie m;
    m.result = AVI_Init(AVI_MODE_READ, path.c_str(), &m.rowBytes, &m.height, &m.frames, &m.rate,
                        &m.depth, m.table.data());
    if (m.result != 0) return m;
    for (int i = 0; i < m.frames; ++i) {
        Bytes frame(size_t(m.rowBytes) * m.height);
        EXPECT_EQ(AVI_ReadData(frame.data(), i), 0);
        m.data.push_back(frame);
    }
    AVI_Close();
    return m;
}

// A decoded JPEG file.
struct Picture {
    int result = 1, rowBytes = 0, bitsPerPixel = 0, width = 0, height = 0;
    Bytes pixels;
};

Picture ReadJpeg(const std::string &path)
{
    Picture p;
    unsigned char *data = nullptr;
    std::string name = path;
    p.result = Jpg_ReadBitmapFromFile(nullptr, &data, &p.rowBytes, &p.bitsPerPixel, &p.width,
                                      &p.height, name.data());
    if (p.result == 0) {
        p.pixels.assign(data, data + size_t(p.rowBytes) * p.height);
        std::free(data);
    }
    return p;
}

class ExportTest : public ImageIOTest {
protected:
    void SetUp() override
    {
        ImageIOTest::SetUp();
        SetAVIFramePerSecond(15);
    }
    void TearDown() override
    {
        AVI_Close();
        SetAVIFramePerSecond(15);
        ImageIOTest::TearDown();
    }
    std::vector<std::string> Files() const { return dir.Entries(); }
    const enginetest::PopupRecord *LastFileDialog() const
    {
        const enginetest::PopupRecord *found = nullptr;
        for (const auto &p : enginetest::PopupLog())
            if (p.kind == enginetest::PopupKind::FileSelect) found = &p;
        return found;
    }

    icsfixture::TempDir dir;
    std::vector<int> table = ColourTable();
};

// ---------------------------------------------------------------------------
// Movies

// Every frame comes back exactly, the caller's top row at the top of the
// picture, with the table as palette, at the rate given; 8-bit rows of 5
// bytes and 24-bit rows of 9 bytes are padded in the file.
TEST_F(ExportTest, MovieFramesReadBackExactly)
{
    for (int bpp : {8, 24}) {
        SCOPED_TRACE(bpp);
        const int width = bpp == 8 ? 5 : 3, height = 4, n = 3, bytes = bpp / 8;
        Bytes frames = Frames(width, height, n, bytes);
        const Bytes original = frames;
        const std::string path = dir.File("movie" + std::to_string(bpp) + ".avi");
        enginetest::ClearPopupLog();
        ASSERT_EQ(TWN_SaveImageDataWithColourTableToAVIFile(path.c_str(), frames.data(),
                                                            table.data(), 256, width, height, n,
                                                            bpp, 12),
                  0);
        EXPECT_EQ(frames, original);   // the caller's frames are not changed
        EXPECT_EQ(enginetest::ProgressUpdates(), (std::vector<int>{0, 33, 66}));
        EXPECT_EQ(ProgressTitles(), std::vector<std::string>{"Saving AVI Image"});
        EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);

        const Movie m = ReadMovie(path);
        ASSERT_EQ(m.result, 0);
        EXPECT_EQ(m.rowBytes, width * bytes);
        EXPECT_EQ(m.height, height);
        EXPECT_EQ(m.rate, 12);
        EXPECT_EQ(m.depth, bpp);
        ASSERT_EQ(m.frames, n);
        for (int f = 0; f < n; ++f) {
            EXPECT_EQ(m.data[f], Stored(original.data() + size_t(f) * width * height * bytes,
                                        width, height, bytes))
                << "frame " << f;
        }
        if (bpp == 8) {
            EXPECT_EQ(m.table, table);
        }
    }
    EXPECT_TRUE(Messages().empty());
}

// The rate set for the extension dispatch lasts for every later movie.
TEST_F(ExportTest, FrameRateSettingLastsForLaterMovies)
{
    Bytes frames = Frames(4, 2, 2, 1);
    SetAVIFramePerSecond(5);
    const std::string two = dir.File("two.avi"), one = dir.File("one.avi");
    ASSERT_EQ(TWN_SaveImageStackDataWithColourTableToFileNoPrompt(two.c_str(), frames.data(), 4, 2,
                                                                  2, 8, 256, table.data()),
              0);
    ASSERT_EQ(TWN_SaveImageDataToFileNoPrompt(one.c_str(), frames.data(), 4, 2, 8), 0);
    for (const auto &path : {two, one}) {
        const Movie m = ReadMovie(path);
        ASSERT_EQ(m.result, 0);
        EXPECT_EQ(m.rate, 5);
    }
    EXPECT_EQ(ReadMovie(two).frames, 2);
    EXPECT_EQ(ReadMovie(one).frames, 1);
}

// Cancelling at any step stops the movie and leaves no file; a file of that
// name from before stays as it was.
TEST_F(ExportTest, CancelledMovieLeavesNoFile)
{
    Bytes frames = Frames(4, 3, 3, 1);
    const std::string path = dir.File("cancel.avi");
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        enginetest::ClearPopupLog();
        enginetest::CancelProgressAtUpdate(step);
        EXPECT_EQ(TWN_SaveImageDataWithColourTableToAVIFile(path.c_str(), frames.data(),
                                                            table.data(), 256, 4, 3, 3, 8, 15),
                  -25);
        EXPECT_EQ(enginetest::ProgressUpdates().size(), size_t(step));
        EXPECT_EQ(enginetest::OpenProgressDialogs(), 0);
        EXPECT_TRUE(Files().empty());
        EXPECT_TRUE(Messages().empty());
    }
    icsfixture::WriteText(path, "old movie");
    enginetest::CancelProgressAtUpdate(2);
    EXPECT_EQ(TWN_SaveImageDataWithColourTableToAVIFile(path.c_str(), frames.data(), table.data(),
                                                        256, 4, 3, 3, 8, 15),
              -25);
    EXPECT_EQ(icsfixture::ReadText(path), "old movie");
    EXPECT_EQ(Files(), std::vector<std::string>{"cancel.avi"});
    // The module was closed: the next movie can be written.
    enginetest::CancelProgressAtUpdate(0);
    EXPECT_EQ(TWN_SaveImageDataWithColourTableToAVIFile(path.c_str(), frames.data(), table.data(),
                                                        256, 4, 3, 3, 8, 15),
              0);
    EXPECT_EQ(ReadMovie(path).frames, 3);
}

TEST_F(ExportTest, MovieThatCannotBeCreatedIsReported)
{
    Bytes frames = Frames(4, 3, 1, 1);
    const std::string path = dir.File("missing/folder.avi");
    EXPECT_EQ(TWN_SaveImageDataWithColourTableToAVIFile(path.c_str(), frames.data(), table.data(),
                                                        256, 4, 3, 1, 8, 15),
              AVI_ERR_FILE);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error|Error -3 creating AVI file."});
    EXPECT_TRUE(ProgressTitles().empty());
    EXPECT_TRUE(Files().empty());
}

// A frame the movie cannot take (here: beyond the file-size limit) makes the
// whole save fail, without a partial movie.
TEST_F(ExportTest, MovieWriteFailureLeavesNoFile)
{
    const int64_t saved = avi::fileSizeLimit;
    avi::fileSizeLimit = 2400;   // room for two frames of 1024 bytes, not three
    Bytes frames = Frames(32, 32, 3, 1);
    const int result = TWN_SaveImageDataWithColourTableToAVIFile(
        dir.File("full.avi").c_str(), frames.data(), table.data(), 256, 32, 32, 3, 8, 15);
    avi::fileSizeLimit = saved;
    EXPECT_EQ(result, -26);
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Error|TWN_saveImageStackToAVIFileWithColourTable\nThere was an "
                              "error writing the AVI file.\nNot enough space on disk?"});
    EXPECT_TRUE(Files().empty());
}

// ---------------------------------------------------------------------------
// BMP files

// The file read back byte for byte: header, the table as palette (B, G, R,
// 0), rows bottom-up padded to 4 bytes with zeros, 24-bit pixels as B, G, R.
TEST_F(ExportTest, BitmapFileReadsBackByteForByte)
{
    struct Case {
        int bpp, width, tableSize;
    };
    for (const Case c : {Case{8, 5, 256}, Case{24, 3, 7}, Case{24, 2, 0}}) {
        SCOPED_TRACE(c.bpp * 100 + c.width);
        const int height = 3, bytes = c.bpp / 8;
        Bytes frame = Frames(c.width, height, 1, bytes);
        const std::string path = dir.File("frame.bmp");
        enginetest::ClearPopupLog();
        ASSERT_EQ(TWN_SaveImageDataWithColourTableToBitmapFile(path.c_str(), frame.data(), c.width,
                                                               height, c.bpp, c.tableSize,
                                                               c.tableSize ? table.data() : nullptr),
                  0);
        EXPECT_EQ(enginetest::ProgressUpdates(), (std::vector<int>{0, 50, 100}));
        EXPECT_EQ(ProgressTitles(), std::vector<std::string>{"Saving Bitmap Image"});

        const Bytes file = ReadBytes(path);
        const size_t palette = c.bpp == 8 ? 1024 : 0, stride = (size_t(c.width) * bytes + 3) & ~3u;
        ASSERT_EQ(file.size(), 54 + palette + stride * height);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(U32(file, 10), 54 + palette);
        EXPECT_EQ(U32(file, 18), uint32_t(c.width));
        EXPECT_EQ(U32(file, 22), uint32_t(height));
        EXPECT_EQ(file[28], c.bpp);
        for (size_t i = 0; i < palette / 4; ++i) {
            EXPECT_EQ(U32(file, 54 + 4 * i), uint32_t(table[i])) << "palette entry " << i;
        }
        const Bytes stored = Stored(frame.data(), c.width, height, bytes);
        for (int y = 0; y < height; ++y) {
            const size_t row = size_t(c.width) * bytes;
            const auto at = file.begin() + std::ptrdiff_t(54 + palette + y * stride);
            EXPECT_EQ(Bytes(at, at + std::ptrdiff_t(row)),
                      Bytes(stored.begin() + std::ptrdiff_t(y * row),
                            stored.begin() + std::ptrdiff_t((y + 1) * row)));
            EXPECT_EQ(Bytes(at + std::ptrdiff_t(row), at + std::ptrdiff_t(stride)),
                      Bytes(stride - row, 0));
        }
    }
    EXPECT_EQ(Files(), std::vector<std::string>{"frame.bmp"});
}

// A table for an 8-bit frame must hold exactly 256 colours.
TEST_F(ExportTest, BitmapWithWrongTableSizeIsRefused)
{
    Bytes frame = Frames(4, 4, 1, 1);
    for (int size : {255, 257, 16}) {
        SCOPED_TRACE(size);
        enginetest::ClearPopupLog();
        std::vector<int> t(size_t(size), 0x123456);
        EXPECT_EQ(TWN_SaveImageDataWithColourTableToBitmapFile(dir.File("t.bmp").c_str(),
                                                               frame.data(), 4, 4, 8, size,
                                                               t.data()),
                  -1);
        EXPECT_EQ(Messages(),
                  std::vector<std::string>{"Error Saving Bitmap|The number of colours in the "
                                           "colour table is insufficient for the current pixel "
                                           "depth."});
        EXPECT_TRUE(ProgressTitles().empty());
    }
    EXPECT_TRUE(Files().empty());
}

// ---------------------------------------------------------------------------
// JPEG files

// Indexes 0, 1, 2 in blocks of 16 x 16: with a table they come back in its
// colours, without one as a grey picture of the indexes.
TEST_F(ExportTest, JpegShowsTheColourTable)
{
    const int width = 48, height = 16;
    Bytes frame;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) frame.push_back(static_cast<unsigned char>(x / 16 * 100));
    std::vector<int> t(256, 0);
    t[0] = 0xFF0000;
    t[100] = 0x00FF00;
    t[200] = 0x0000FF;

    const std::string coloured = dir.File("coloured.jpg"), grey = dir.File("grey.jpg");
    ASSERT_EQ(TWN_SaveImageDataWithColourTableToJPEGFile(coloured.c_str(), frame.data(), width,
                                                         height, 8, 100, 256, t.data()),
              0);
    ASSERT_EQ(TWN_SaveImageDataToJPEGFile(grey.c_str(), frame.data(), width, height, 8, 100), 0);
    EXPECT_EQ(ProgressTitles(), (std::vector<std::string>{"Saving JPEG Image", "Saving JPEG Image"}));
    EXPECT_EQ(enginetest::ProgressUpdates(), (std::vector<int>{0, 100, 0, 100}));

    const Picture c = ReadJpeg(coloured), g = ReadJpeg(grey);
    ASSERT_EQ(c.result, 0);
    ASSERT_EQ(g.result, 0);
    EXPECT_EQ(c.bitsPerPixel, 24);
    EXPECT_EQ(g.bitsPerPixel, 8);
    for (int block = 0; block < 3; ++block) {
        SCOPED_TRACE(block);
        const int x = block * 16 + 8, y = 8;
        const uint32_t rgb = uint32_t(t[size_t(block * 100)]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(c.pixels[size_t(y) * c.rowBytes + x * 3 + k], (rgb >> (16 - 8 * k)) & 0xFF,
                        8);
        }
        EXPECT_NEAR(g.pixels[size_t(y) * g.rowBytes + x], block * 100, 4);
    }
}

// A failed JPEG save reports 1 and leaves no file (the module itself leaves
// an empty one for a depth it does not take); an existing file stays.
TEST_F(ExportTest, FailedJpegLeavesNoFile)
{
    Bytes frame = Frames(4, 4, 1, 2);
    const std::string path = dir.File("bad.jpg");
    EXPECT_EQ(TWN_SaveImageDataToJPEGFile(path.c_str(), frame.data(), 4, 4, 16, 90), 1);
    EXPECT_TRUE(Files().empty());
    icsfixture::WriteText(path, "old picture");
    EXPECT_EQ(TWN_SaveImageDataToJPEGFile(path.c_str(), frame.data(), 4, 4, 16, 90), 1);
    EXPECT_EQ(icsfixture::ReadText(path), "old picture");
    EXPECT_EQ(Files(), std::vector<std::string>{"bad.jpg"});
}

// ---------------------------------------------------------------------------
// Choice of writer by extension

// Three 8-bit frames of 8 x 8, each a single index; the JPEG and BMP writers
// take the first frame only.
TEST_F(ExportTest, ExtensionChoosesTheWriter)
{
    Bytes frames;
    for (int f = 0; f < 3; ++f) frames.insert(frames.end(), 64, static_cast<unsigned char>(40 + 80 * f));
    std::vector<int> grey(256);
    for (int i = 0; i < 256; ++i) grey[size_t(i)] = i * 0x010101;

    struct Case {
        const char *name;
        int result;
        const char *magic;   // nullptr: no file
    };
    const Case cases[] = {
        {"a.avi", 0, "RIFF"},  {"b.AVI", 0, "RIFF"},   {"c.Avi", 0, "RIFF"},
        {"d.jpg", 0, "\xFF\xD8"}, {"e.JPG", 0, "\xFF\xD8"}, {"f.bmp", 0, "BM"},
        {"g.BmP", 0, "BM"},    {"h.ics", 0, nullptr},  {"i.png", -1, nullptr},
        {"noext", -1, nullptr}, {"j.jpeg", -1, nullptr}, {"k.avi.txt", -1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        EXPECT_EQ(TWN_SaveImageStackDataWithColourTableToFileNoPrompt(path.c_str(), frames.data(), 8,
                                                                      8, 3, 8, 256, grey.data()),
                  c.result);
        const Bytes file = ReadBytes(path);
        if (!c.magic) {
            EXPECT_TRUE(file.empty());
            continue;
        }
        const std::string magic(c.magic);
        ASSERT_GE(file.size(), magic.size());
        EXPECT_EQ(std::string(file.begin(), file.begin() + std::ptrdiff_t(magic.size())), magic);
    }
    EXPECT_EQ(ReadMovie(dir.File("a.avi")).frames, 3);
    const Picture jpeg = ReadJpeg(dir.File("d.jpg"));
    ASSERT_EQ(jpeg.result, 0);
    EXPECT_NEAR(jpeg.pixels[27], 40, 2);
    const Bytes bmp = ReadBytes(dir.File("f.bmp"));
    ASSERT_EQ(bmp.size(), 54u + 1024 + 64);
    EXPECT_EQ(Bytes(bmp.end() - 64, bmp.end()), Bytes(64, 40));
    EXPECT_EQ(Files().size(), 7u);   // nothing besides the seven files
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ExportTest, MissingOrEmptyFrameIsRefused)
{
    Bytes frame = Frames(4, 4, 1, 1);
    const std::string path = dir.File("x.bmp");
    EXPECT_EQ(TWN_SaveImageDataToFileNoPrompt(nullptr, frame.data(), 4, 4, 8), -1);
    EXPECT_EQ(TWN_SaveImageDataToFileNoPrompt(path.c_str(), nullptr, 4, 4, 8), -1);
    EXPECT_EQ(TWN_SaveImageDataToFileNoPrompt(path.c_str(), frame.data(), 0, 4, 8), -1);
    EXPECT_EQ(TWN_SaveImageDataToFileNoPrompt(path.c_str(), frame.data(), 4, -2, 8), -1);
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(enginetest::PopupLog().empty());
}

// ---------------------------------------------------------------------------
// The save dialog

TEST_F(ExportTest, DialogOffersTypesByFrameCount)
{
    Bytes frames = Frames(4, 4, 2, 1);
    const std::string chosen = dir.File("two.avi");
    enginetest::AnswerFileSelect(chosen, 2);
    EXPECT_EQ(TWN_SaveImageStackDataToFile(nullptr, 1, frames.data(), 4, 4, 2, 8), 0);
    const auto *d = LastFileDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->title + "|" + d->fileTypeList + "|" + d->defaultDirectory + "|" +
                  d->defaultFileSpec,
              "Save Image|*.avi;||*.avi");
    // Save button; any folder; the caller's extension rule; cancel and new
    // folders allowed.
    EXPECT_EQ((std::vector<int>{d->buttonLabel, d->restrictDirectory, d->restrictExtension,
                                d->allowCancel, d->allowMakeDirectory}),
              (std::vector<int>{VAL_SAVE_BUTTON, 0, 1, 1, 1}));
    EXPECT_EQ(ReadMovie(chosen).frames, 2);

    // One frame: three types; a typed .bmp name for several frames writes
    // the first frame.
    enginetest::AnswerFileSelect(dir.File("one.bmp"), 2);
    EXPECT_EQ(TWN_SaveImageDataToFile(nullptr, 0, frames.data(), 4, 4, 8),
              UIE_InvalidArgument);   // an 8-bit bitmap needs a table
    EXPECT_EQ(LastFileDialog()->fileTypeList, "*.avi;*.bmp;*.jpg;");
    EXPECT_EQ(LastFileDialog()->restrictExtension, 0);
    std::vector<int> grey(256);
    for (int i = 0; i < 256; ++i) grey[size_t(i)] = i * 0x010101;
    enginetest::AnswerFileSelect(dir.File("first.bmp"), 2);
    EXPECT_EQ(TWN_SaveImageStackDataWithColourTableToFile(nullptr, 0, frames.data(), 4, 4, 2, 8,
                                                          256, grey.data()),
              0);
    const Bytes bmp = ReadBytes(dir.File("first.bmp"));
    ASSERT_EQ(bmp.size(), 54u + 1024 + 16);
    EXPECT_EQ(Bytes(bmp.end() - 4, bmp.end()), Bytes(frames.begin(), frames.begin() + 4));
}

// A given path seeds the dialog: its folder, name*extension, and "*" +
// extension for every later dialog. It receives the chosen path on success.
TEST_F(ExportTest, GivenPathSeedsTheDialogAndReceivesTheChoice)
{
    Bytes frame = Frames(4, 4, 1, 1);
    struct Case {
        std::string given, directory, spec, lastSpec;
    };
    const std::string folder = dir.Path() + "/";
    const Case cases[] = {
        {folder + "run.avi", folder, "run*.avi", "*.avi"},
        {folder + "clip.v2.jpg", folder, "clip.v2*.jpg", "*.jpg"},
        {folder + "plain", folder, "plain", "*.jpg"},
        {folder, folder, "*.jpg", "*.jpg"},
        {"", "", "*.jpg", "*.jpg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        char path[MAX_PATHNAME_LEN];
        std::snprintf(path, sizeof path, "%s", c.given.c_str());
        enginetest::AnswerFileSelectCancel();
        EXPECT_EQ(TWN_SaveImageDataToFile(path, 0, frame.data(), 4, 4, 8), -6);
        EXPECT_EQ(LastFileDialog()->defaultDirectory, c.directory);
        EXPECT_EQ(LastFileDialog()->defaultFileSpec, c.spec);
        EXPECT_EQ(std::string(imageio::lastDataFileSpec), c.lastSpec);
        EXPECT_EQ(std::string(path), c.given);   // unchanged on cancel
    }
    enginetest::AnswerFileSelectCancel();
    EXPECT_EQ(TWN_SaveImageDataToFile(nullptr, 0, frame.data(), 4, 4, 8), -6);
    EXPECT_EQ(LastFileDialog()->defaultFileSpec, "*.jpg");
    EXPECT_TRUE(Files().empty());

    // Copied back for results of 0 or more only.
    char path[MAX_PATHNAME_LEN] = "seed.avi";
    enginetest::AnswerFileSelect(dir.File("bad.png"), 2);
    EXPECT_EQ(TWN_SaveImageDataWithColourTableToFile(path, 0, frame.data(), 4, 4, 8, 256,
                                                     table.data()),
              -1);
    EXPECT_STREQ(path, "seed.avi");
    enginetest::AnswerFileSelect(dir.File("good.bmp"), 2);
    EXPECT_EQ(TWN_SaveImageDataWithColourTableToFile(path, 0, frame.data(), 4, 4, 8, 256,
                                                     table.data()),
              0);
    EXPECT_EQ(std::string(path), dir.File("good.bmp"));
    EXPECT_EQ(Files(), std::vector<std::string>{"good.bmp"});

    // A JPEG that cannot be written is a failure: reported, not copied back.
    enginetest::ClearPopupLog();
    enginetest::AnswerFileSelect(dir.Path() + "/missing/x.jpg", 2);
    EXPECT_EQ(TWN_SaveImageDataWithColourTableToFile(path, 0, frame.data(), 4, 4, 8, 256,
                                                     table.data()),
              -26);
    EXPECT_EQ(std::string(path), dir.File("good.bmp"));
    bool reported = false;
    for (const auto &p : enginetest::PopupLog()) {
        reported = reported || (p.title == "Error" &&
                                p.text == "There was an error writing the JPEG file.");
    }
    EXPECT_TRUE(reported);
}

// A seed longer than a path buffer is cut, not copied past the buffers.
TEST_F(ExportTest, LongSeedPathIsCut)
{
    Bytes frame = Frames(4, 4, 1, 1);
    std::string longPath = "/" + std::string(300, 'd') + "/" + std::string(300, 'f') + ".avi";
    enginetest::AnswerFileSelectCancel();
    EXPECT_EQ(TWN_SaveImageDataToFile(longPath.data(), 0, frame.data(), 4, 4, 8), -6);
    ASSERT_NE(LastFileDialog(), nullptr);
    EXPECT_LT(LastFileDialog()->defaultDirectory.size(), size_t(MAX_PATHNAME_LEN));
    EXPECT_LT(LastFileDialog()->defaultFileSpec.size(), size_t(MAX_PATHNAME_LEN));
}

TEST_F(ExportTest, NoFramesOpensNoDialog)
{
    Bytes frame = Frames(4, 4, 1, 1);
    EXPECT_EQ(TWN_SaveImageStackDataToFile(nullptr, 0, frame.data(), 4, 4, 0, 8), -1);
    EXPECT_TRUE(enginetest::PopupLog().empty());
}

// An .ics name asks the compression question when the setting says to ask,
// and writes nothing.
TEST_F(ExportTest, IcsNameAsksForCompressionAndWritesNothing)
{
    Bytes frame = Frames(4, 4, 1, 1);
    for (int setting : {-1, 0}) {
        SCOPED_TRACE(setting);
        TWN_SetICSCompression(setting);
        enginetest::ClearPopupLog();
        enginetest::AnswerFileSelect(dir.File("frame.ics"), 2);
        EXPECT_EQ(TWN_SaveImageDataToFile(nullptr, 0, frame.data(), 4, 4, 8), 0);
        int questions = 0;
        for (const auto &p : enginetest::PopupLog()) {
            if (p.kind == enginetest::PopupKind::Generic) {
                ++questions;
                EXPECT_EQ(p.title, "ICS File - GZIP Compression");
            }
        }
        EXPECT_EQ(questions, setting < 0 ? 1 : 0);
    }
    EXPECT_TRUE(Files().empty());
}

}  // namespace

// ---------------------------------------------------------------------------
// Replacing an existing file

namespace replacing {

// One writer of each kind, writing a 4 x 4 8-bit frame to a path.
struct Writer {
    const char *name;
    const char *extension;
    int (*write)(const std::string &path, unsigned char *frame, const int *table);
};

const Writer kWriters[] = {
    {"ICS", ".ics",
     [](const std::string &path, unsigned char *frame, const int *) {
         const int dims[2] = {4, 4};
         return TWN_writeDaaToICSFile(path.c_str(), frame, 16, VAL_UNSIGNED_CHAR, 2, dims, 0);
     }},
    {"JPEG", ".jpg",
     [](const std::string &path, unsigned char *frame, const int *) {
         return TWN_SaveImageDataToJPEGFile(path.c_str(), frame, 4, 4, 8, 90);
     }},
    {"AVI", ".avi",
     [](const std::string &path, unsigned char *frame, const int *table) {
         return TWN_SaveImageDataWithColourTableToAVIFile(path.c_str(), frame, table, 256, 4, 4,
                                                          1, 8, 15);
     }},
    {"BMP", ".bmp",
     [](const std::string &path, unsigned char *frame, const int *table) {
         return TWN_SaveImageDataWithColourTableToBitmapFile(path.c_str(), frame, 4, 4, 8, 256,
                                                             table);
     }},
};

mode_t Mode(const std::string &path)
{
    struct stat s {};
    EXPECT_EQ(stat(path.c_str(), &s), 0) << path;
    return s.st_mode & 07777;
}

bool IsLink(const std::string &path)
{
    struct stat s {};
    return lstat(path.c_str(), &s) == 0 && S_ISLNK(s.st_mode);
}

}  // namespace replacing

// A save over an existing file keeps that file's permissions, and a save
// to a symbolic link replaces the file the link leads to, keeping the link.
TEST_F(ExportTest, ReplacedFileKeepsItsModeAndLinks)
{
    using namespace replacing;
    Bytes frame = Frames(4, 4, 1, 1);
    for (const Writer &w : kWriters) {
        SCOPED_TRACE(w.name);
        const std::string plain = dir.File(std::string("plain") + w.extension);
        icsfixture::WriteText(plain, "old");
        ASSERT_EQ(chmod(plain.c_str(), 0640), 0);
        ASSERT_EQ(w.write(plain, frame.data(), table.data()), 0);
        EXPECT_NE(icsfixture::ReadText(plain), "old");
        EXPECT_EQ(Mode(plain), 0640u);

        // A link in the folder to a file in a folder below, by a relative path.
        const std::string below = dir.File("below");
        mkdir(below.c_str(), 0755);
        const std::string target = below + "/target" + w.extension;
        const std::string link = dir.File(std::string("link") + w.extension);
        icsfixture::WriteText(target, "old");
        ASSERT_EQ(chmod(target.c_str(), 0600), 0);
        ASSERT_EQ(symlink((std::string("below/target") + w.extension).c_str(), link.c_str()), 0);
        ASSERT_EQ(w.write(link, frame.data(), table.data()), 0);
        EXPECT_TRUE(IsLink(link));
        EXPECT_NE(icsfixture::ReadText(target), "old");
        EXPECT_EQ(Mode(target), 0600u);
        // No temporary file is left in either folder.
        for (const std::string &folder : {dir.Path(), below}) {
            for (const auto &entry : std::filesystem::directory_iterator(folder)) {
                EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
            }
        }
    }
}
