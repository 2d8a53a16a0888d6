// AVI movies for the tests: files built byte by byte, a walker over the
// chunks of a written file, and the expected stored rows of a frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "avi.h"
#include "ics_fixtures.h"

namespace avitest {

using Bytes = std::vector<unsigned char>;

inline uint32_t U32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t U16(const unsigned char *p)
{
    return uint16_t(p[0] | p[1] << 8);
}
inline void Put32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline void Put16(Bytes &b, uint16_t v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
inline void PutTag(Bytes &b, const char *tag)
{
    b.insert(b.end(), tag, tag + 4);
}

inline Bytes ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
inline void WriteFile(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// ----- building files -------------------------------------------------------

inline Bytes Chunk(const char *id, const Bytes &data)
{
    Bytes b;
    PutTag(b, id);
    Put32(b, uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2) b.push_back(0);
    return b;
}

inline Bytes List(const char *type, std::initializer_list<Bytes> children, const char *id = "LIST")
{
    Bytes data;
    PutTag(data, type);
    for (const Bytes &c : children) data.insert(data.end(), c.begin(), c.end());
    return Chunk(id, data);
}

inline Bytes StreamHeader(const char *type, uint32_t scale, uint32_t rate, uint32_t length)
{
    Bytes h;
    PutTag(h, type);
    Put32(h, 0);                      // handler
    Put32(h, 0);                      // flags
    Put32(h, 0);                      // priority, language
    Put32(h, 0);                      // initial frames
    Put32(h, scale);
    Put32(h, rate);
    Put32(h, 0);                      // start
    Put32(h, length);
    Put32(h, 0);                      // suggested buffer size
    Put32(h, 0);                      // quality
    Put32(h, 0);                      // sample size
    for (int i = 0; i < 4; ++i) Put16(h, 0);
    return Chunk("strh", h);
}

// A video stream's format: the 40-byte header and `palette` behind it.
inline Bytes VideoFormat(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression,
                         uint32_t clrUsed, const Bytes &palette = {})
{
    Bytes f;
    Put32(f, 40);
    Put32(f, uint32_t(width));
    Put32(f, uint32_t(height));
    Put16(f, 1);
    Put16(f, bitCount);
    Put32(f, compression);
    Put32(f, 0);
    Put32(f, 0);
    Put32(f, 0);
    Put32(f, clrUsed);
    Put32(f, 0);
    f.insert(f.end(), palette.begin(), palette.end());
    return f;
}

struct MovieSpec {
    Bytes format;                        // strf of the video stream
    uint32_t scale = 1;
    uint32_t rate = 25;
    bool audioFirst = false;             // an audio stream before the video
    std::vector<Bytes> frames;           // chunk data of each frame
    bool index = true;                   // write idx1
};

// An AVI file as other programs write them: LIST hdrl, LIST movi with the
// frame chunks (and an audio chunk before each when there is audio), idx1
// with offsets from the 'movi' type.
inline Bytes BuildMovie(const MovieSpec &s)
{
    Bytes avih(56, 0);
    avih[24] = s.audioFirst ? 2 : 1;
    const Bytes video = List("strl", {StreamHeader("vids", s.scale, s.rate, uint32_t(s.frames.size())),
                                      Chunk("strf", s.format)});
    const Bytes audio = List("strl", {StreamHeader("auds", 1, 8000, 0), Chunk("strf", Bytes(16, 1))});
    const Bytes hdrl = s.audioFirst ? List("hdrl", {Chunk("avih", avih), audio, video})
                                    : List("hdrl", {Chunk("avih", avih), video});
    const char *videoId = s.audioFirst ? "01db" : "00db";
    Bytes movi;
    PutTag(movi, "movi");
    Bytes idx1;
    for (const Bytes &frame : s.frames) {
        if (s.audioFirst) {
            const Bytes sound = Chunk("00wb", Bytes(10, 0x55));
            PutTag(idx1, "00wb");
            Put32(idx1, 0x10);
            Put32(idx1, uint32_t(movi.size()));
            Put32(idx1, 10);
            movi.insert(movi.end(), sound.begin(), sound.end());
        }
        PutTag(idx1, videoId);
        Put32(idx1, 0x10);
        Put32(idx1, uint32_t(movi.size()));
        Put32(idx1, uint32_t(frame.size()));
        const Bytes c = Chunk(videoId, frame);
        movi.insert(movi.end(), c.begin(), c.end());
    }
    Bytes body;
    PutTag(body, "AVI ");
    body.insert(body.end(), hdrl.begin(), hdrl.end());
    const Bytes moviList = Chunk("LIST", movi);
    body.insert(body.end(), moviList.begin(), moviList.end());
    if (s.index) {
        const Bytes i = Chunk("idx1", idx1);
        body.insert(body.end(), i.begin(), i.end());
    }
    return Chunk("RIFF", body);
}

// A small motion-JPEG movie of `frames` frames of w x h whose chunks hold an
// empty picture each: a decoder makes nothing of them, and the file is a
// few hundred bytes whatever the size its header gives.
inline Bytes HollowMotionJpeg(int32_t w, int32_t h, int frames)
{
    MovieSpec spec;
    spec.format = VideoFormat(w, h, 24, U32(reinterpret_cast<const unsigned char *>("MJPG")), 0);
    spec.frames.assign(size_t(frames), Bytes{0xFF, 0xD8, 0xFF, 0xD9});
    return BuildMovie(spec);
}

// A movie of a still scene as cameras record one, written by ffmpeg with
// its H.264 encoder: frames of 640 x 480 pixels that repeat one picture.
// Such a movie is tiny beside its pixels: 80 frames take about 17 KB for
// 74 MB of colour pixels. Fails the test when ffmpeg does not make it.
inline void MakeStillSceneMovie(const std::string &path, int frames)
{
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i 'testsrc=size=640x480:rate=25,trim=end_frame=1,"
        "loop=loop=-1:size=1' -frames:v " + std::to_string(frames) +
        " -c:v libx264 -pix_fmt yuv420p '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// ----- reading files back ---------------------------------------------------

// A chunk of a file: its path ("hdrl/strl/strh", "movi/00db", "idx1"),
// where its header stands and its data.
struct Node {
    std::string path;
    size_t offset;
    Bytes data;
};

inline void WalkChunks(const Bytes &file, size_t begin, size_t end, const std::string &prefix,
                       std::vector<Node> &out)
{
    while (begin + 8 <= end) {
        const std::string id(file.begin() + long(begin), file.begin() + long(begin) + 4);
        const size_t size = U32(&file[begin + 4]);
        const size_t data = begin + 8;
        if (id == "LIST" || id == "RIFF") {
            const std::string type(file.begin() + long(data), file.begin() + long(data) + 4);
            const std::string path = id == "RIFF" ? "" : prefix + type + "/";
            out.push_back({prefix + type, begin, Bytes(file.begin() + long(data), file.begin() + long(data + 4))});
            WalkChunks(file, data + 4, std::min(data + size, end), path, out);
        } else {
            const size_t stop = std::min(data + size, file.size());
            out.push_back({prefix + id, begin, Bytes(file.begin() + long(data), file.begin() + long(stop))});
        }
        begin = data + size + (size & 1);
    }
}

inline std::vector<Node> Chunks(const Bytes &file)
{
    std::vector<Node> out;
    WalkChunks(file, 0, file.size(), "", out);
    return out;
}

inline std::vector<Node> Find(const std::vector<Node> &nodes, const std::string &path)
{
    std::vector<Node> out;
    for (const Node &n : nodes) {
        if (n.path == path) out.push_back(n);
    }
    return out;
}

// ----- frames ---------------------------------------------------------------

// A frame of distinct bytes: byte k of frame f.
inline Bytes Pattern(size_t size, int f)
{
    Bytes b(size);
    for (size_t k = 0; k < size; ++k) b[k] = static_cast<unsigned char>(k * 7 + size_t(f) * 31 + 1);
    return b;
}

// The rows a movie stores for a caller's frame (rows of width x bytesPerPixel
// bytes, red-green-blue at 3 bytes): bottom row first, rows padded to a
// multiple of 4 bytes with zeros, pixels blue-green-red. With flip the
// caller's first row is stored last.
inline Bytes StoredRows(const Bytes &frame, int width, int height, int bytesPerPixel, bool flip)
{
    const size_t row = size_t(width) * size_t(bytesPerPixel);
    const size_t stride = (row + 3) / 4 * 4;
    Bytes out(stride * size_t(height), 0);
    for (int r = 0; r < height; ++r) {
        const unsigned char *s = &frame[row * size_t(flip ? height - 1 - r : r)];
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < bytesPerPixel; ++c) {
                out[stride * size_t(r) + size_t(x * bytesPerPixel + c)] =
                    s[x * bytesPerPixel + (bytesPerPixel - 1 - c)];
            }
        }
    }
    return out;
}

// The rows without their padding, as the readers deliver them.
inline Bytes Unpadded(const Bytes &stored, int width, int height, int bytesPerPixel)
{
    const size_t row = size_t(width) * size_t(bytesPerPixel);
    const size_t stride = (row + 3) / 4 * 4;
    Bytes out;
    for (int r = 0; r < height; ++r) {
        out.insert(out.end(), stored.begin() + long(stride * size_t(r)),
                   stored.begin() + long(stride * size_t(r) + row));
    }
    return out;
}

// A frame geometry for tests over a table of them.
struct Shape {
    int depth;    // bits per pixel
    int width;
    int height;
    int flip;
};

// Test-name suffix of a shape: d24_w5_h3_flip.
inline std::string ShapeName(const ::testing::TestParamInfo<Shape> &info)
{
    const Shape &s = info.param;
    std::string name("d");
    name += std::to_string(s.depth);
    name += "_w";
    name += std::to_string(s.width);
    name += "_h";
    name += std::to_string(s.height);
    if (s.flip) name += "_flip";
    return name;
}

struct Opened {
    int result = 0;
    int rowBytes = 0;
    int height = 0;
    int frames = 0;
    int rate = 0;
    int depth = 0;
    std::vector<int> table = std::vector<int>(256, -1);
};

inline Opened OpenForReading(const std::string &path)
{
    Opened o;
    o.result = AVI_Init(AVI_MODE_READ, path.c_str(), &o.rowBytes, &o.height, &o.frames, &o.rate,
                        &o.depth, o.table.data());
    return o;
}

// Every test starts and ends with no movie open.
class AviTest : public ::testing::Test {
protected:
    void TearDown() override { AVI_Close(); }
    icsfixture::TempDir dir;
};

}  // namespace avitest
