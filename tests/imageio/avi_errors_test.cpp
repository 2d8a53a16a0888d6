// AVI movies that cannot be read, or only in part: the codes, and the
// message texts of the codes.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "avi.h"
#include "avi_fixture.h"

using namespace avitest;

namespace {

TEST(AviShowError, GivesTheTextOfEachCode)
{
    const std::pair<int, const char *> cases[] = {
        {-1, "Your version of Video for Windows is too old"},
        {-2, "Invalid Parameter"},
        {-3, "File Error"},
        {-4, "Internal Error"},
        {-5, "Memory Allocation Error"},
        {-6, "Bad Compression Format"},
        {-7, "Operation canceled by user"},
        {-8, "Compressor not installed"},
        {-9, "Not enough memory"},
        {-10, "Buffer too small"},
        {0, "Error Unknown"},
        {7, "Error Unknown"},
        {-11, "Error Unknown"},
        {INT_MIN, "Error Unknown"},
    };
    for (const auto &[code, text] : cases) {
        char buffer[45 + 8];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(AVI_ShowError(code, buffer), 0);
        EXPECT_STREQ(buffer, text) << code;
        EXPECT_LE(std::strlen(buffer), 44u);
    }
}

MovieSpec Movie(Bytes format, int frames, size_t frameBytes)
{
    MovieSpec s;
    s.format = std::move(format);
    for (int f = 0; f < frames; ++f) s.frames.push_back(Pattern(frameBytes, f));
    return s;
}

// Files that are not AVI movies, or whose headers are cut short or make no
// sense, are refused by AVI_Init with its code; nothing stays open.
TEST_F(AviTest, BadFilesAreRefused)
{
    const Bytes good = BuildMovie(Movie(VideoFormat(4, 2, 24, 0, 0), 2, 24));
    Bytes wave;
    PutTag(wave, "WAVE");
    Bytes audioOnly = good;
    std::memcpy(&audioOnly[0] + 12 + 12 + 64 + 12 + 8, "auds", 4);   // the one stream's type
    Bytes shortHeader = good;
    shortHeader.resize(100);

    struct Case {
        const char *name;
        Bytes file;
        int expected;
    };
    const Case cases[] = {
        {"empty file", {}, AVI_ERR_FILE},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n', 'x', 'y'}, AVI_ERR_FILE},
        {"RIFF of another kind", Chunk("RIFF", wave), AVI_ERR_FILE},
        {"no video stream", audioOnly, AVI_ERR_FILE},
        {"cut inside the headers", shortHeader, AVI_ERR_FILE},
        {"format shorter than its header", BuildMovie(Movie(Bytes(20, 0), 1, 24)), AVI_ERR_INTERNAL},
        {"width 0", BuildMovie(Movie(VideoFormat(0, 2, 24, 0, 0), 1, 24)), AVI_ERR_INTERNAL},
        {"negative width", BuildMovie(Movie(VideoFormat(-4, 2, 24, 0, 0), 1, 24)), AVI_ERR_INTERNAL},
        {"height 0", BuildMovie(Movie(VideoFormat(4, 0, 24, 0, 0), 1, 24)), AVI_ERR_INTERNAL},
        {"unknown compression", BuildMovie(Movie(VideoFormat(4, 2, 24, 0x44434241, 0), 1, 24)),
         AVI_ERR_NO_COMPRESSOR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("bad.avi");
        WriteFile(path, c.file);
        EXPECT_EQ(OpenForReading(path).result, c.expected);
    }
    const std::string path = dir.File("good.avi");
    WriteFile(path, good);
    EXPECT_EQ(OpenForReading(path).result, 0) << "nothing was left open";
}

// Sizes in a header that no frame buffer could hold are refused before
// anything is allocated for them.
TEST_F(AviTest, HugeSizesAreRefused)
{
    struct Case {
        int32_t width, height;
        uint16_t bits;
        uint32_t compression;
    };
    const Case cases[] = {
        {INT32_MAX, 1, 24, 0},
        {INT32_MAX, INT32_MAX, 8, 0},
        {100000, 100000, 24, 0},
        {1, INT32_MIN, 8, 0},
        {70000, 70000, 24, 0x47504A4D},   // MJPG
        {INT32_MAX / 3, 2, 32, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string path = dir.File("huge.avi");
        WriteFile(path, BuildMovie(Movie(VideoFormat(c.width, c.height, c.bits, c.compression, 0), 2, 64)));
        EXPECT_EQ(OpenForReading(path).result, AVI_ERR_INTERNAL);
    }
}

// A movie cut short (so that its index is lost too): the frames before the
// cut are read, the frame cut through is a file error.
TEST_F(AviTest, TruncatedMovieGivesTheFramesBeforeTheCut)
{
    int rowBytes = 48, height = 16, rate = 10, depth = 24;
    const std::string path = dir.File("cut.avi");
    ASSERT_EQ(AVI_Init(0, path.c_str(), &rowBytes, &height, nullptr, &rate, &depth, nullptr), 0);
    std::vector<Bytes> frames;
    for (int f = 0; f < 3; ++f) {
        frames.push_back(Pattern(size_t(rowBytes * height), f));
        ASSERT_EQ(AVI_WriteData(frames.back().data(), f, 0), 0);
    }
    ASSERT_EQ(AVI_Close(), 1);
    Bytes file = ReadFile(path);
    const auto stored = Find(Chunks(file), "movi/00db");
    ASSERT_EQ(stored.size(), 3u);
    file.resize(stored[2].offset + 8 + 100);
    WriteFile(path, file);

    const Opened o = OpenForReading(path);
    ASSERT_EQ(o.result, 0);
    ASSERT_EQ(o.frames, 3);
    Bytes buffer(size_t(rowBytes * height));
    for (int f = 0; f < 2; ++f) {
        ASSERT_EQ(AVI_ReadData(buffer.data(), f), 0);
        EXPECT_EQ(buffer, Unpadded(StoredRows(frames[size_t(f)], 16, 16, 3, false), 16, 16, 3));
    }
    EXPECT_EQ(AVI_ReadData(buffer.data(), 2), AVI_ERR_FILE);
    EXPECT_EQ(AVI_Close(), 0) << "the last read failed";
}

// A chunk shorter than a frame is refused, not read beyond.
TEST_F(AviTest, ShortChunkIsRefused)
{
    MovieSpec s = Movie(VideoFormat(4, 4, 24, 0, 0), 2, 48);
    s.frames[1].resize(47);
    const std::string path = dir.File("short.avi");
    WriteFile(path, BuildMovie(s));
    const Opened o = OpenForReading(path);
    ASSERT_EQ(o.result, 0);
    ASSERT_EQ(o.frames, 2);
    Bytes buffer(48);
    EXPECT_EQ(AVI_ReadData(buffer.data(), 0), 0);
    EXPECT_EQ(AVI_ReadData(buffer.data(), 1), AVI_ERR_FILE);
}

}  // namespace
