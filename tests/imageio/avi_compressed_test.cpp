// Reading movies written by another program: AVI files made here with
// FFmpeg's own encoders and muxer (MJPEG; MPEG-4 with B-frames, whose decoder
// gives frames in another order than the file holds them; and uncompressed
// 24-bit frames, stored top row first) give 24-bit frames close to the
// pictures encoded (the uncompressed ones equal), each at its own index.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "avi.h"
#include "avi_fixture.h"
#include "memory_figure.h"

using namespace avitest;

namespace {

constexpr int kHeight = 20;

struct Codec {
    const char *name;
    AVCodecID id;
    AVPixelFormat format;
    int width;
    int frames;
    int bFrames;   // B-frames between reference frames
    int tolerance; // largest difference allowed in a byte
};

// Picture f, top row first, red-green-blue: smooth ramps, each frame apart
// from its neighbours by more than the tolerance of the comparison.
Bytes Picture(int width, int f)
{
    Bytes p;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < width; ++x) {
            p.push_back(static_cast<unsigned char>(20 + 4 * x + 8 * f));
            p.push_back(static_cast<unsigned char>(30 + 6 * y + 5 * f));
            p.push_back(static_cast<unsigned char>(240 - 2 * x - 2 * y - 8 * f));
        }
    }
    return p;
}

// Writes the pictures as an AVI movie at 5 frames per second; "" or the
// step that failed.
std::string WriteMovie(const Codec &codec, const std::string &path)
{
    const int width = codec.width;
    AVFormatContext *out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0) return "output";
    const AVCodec *encoder = avcodec_find_encoder(codec.id);
    AVCodecContext *c = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    AVStream *st = avformat_new_stream(out, nullptr);
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    SwsContext *sws = sws_getContext(width, kHeight, AV_PIX_FMT_RGB24, width, kHeight,
                                     codec.format, SWS_POINT | SWS_ACCURATE_RND, nullptr,
                                     nullptr, nullptr);
    std::string failed;
    auto drain = [&]() {
        while (avcodec_receive_packet(c, packet) == 0) {
            av_packet_rescale_ts(packet, c->time_base, st->time_base);
            packet->stream_index = st->index;
            if (av_interleaved_write_frame(out, packet) < 0) failed = "write frame";
        }
    };
    if (!c || !st || !frame || !packet || !sws) {
        failed = "allocation";
    } else {
        c->width = width;
        c->height = kHeight;
        c->pix_fmt = codec.format;
        c->time_base = {1, 5};
        c->gop_size = 5;
        c->max_b_frames = codec.bFrames;
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 1;
        frame->format = c->pix_fmt;
        frame->width = width;
        frame->height = kHeight;
        if (avcodec_open2(c, encoder, nullptr) < 0 || avcodec_parameters_from_context(st->codecpar, c) < 0 ||
            av_frame_get_buffer(frame, 0) < 0) {
            failed = "encoder";
        } else {
            st->time_base = c->time_base;
            if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
                avformat_write_header(out, nullptr) < 0) {
                failed = "header";
            }
        }
    }
    for (int f = 0; failed.empty() && f < codec.frames; ++f) {
        const Bytes rgb = Picture(width, f);
        const uint8_t *src[1] = {rgb.data()};
        const int srcLines[1] = {width * 3};
        if (av_frame_make_writable(frame) < 0) {
            failed = "frame";
            break;
        }
        sws_scale(sws, src, srcLines, 0, kHeight, frame->data, frame->linesize);
        frame->pts = f;
        if (avcodec_send_frame(c, frame) < 0) failed = "encode";
        drain();
    }
    if (failed.empty()) {
        avcodec_send_frame(c, nullptr);
        drain();
        if (av_write_trailer(out) < 0) failed = "trailer";
    }
    if (out->pb) avio_closep(&out->pb);
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    avformat_free_context(out);
    return failed;
}

// Largest and mean difference between a delivered frame (bottom row first,
// blue-green-red, `bytes` per pixel) and picture f.
void Compare(const Bytes &delivered, int width, int bytes, int f, int *largest, double *mean)
{
    const Bytes rgb = Picture(width, f);
    long sum = 0;
    *largest = 0;
    for (int r = 0; r < kHeight; ++r) {
        const int y = kHeight - 1 - r;
        for (int x = 0; x < width; ++x) {
            const unsigned char *d = &delivered[size_t((r * width + x) * bytes)];
            const unsigned char *s = &rgb[size_t((y * width + x) * 3)];
            for (int k = 0; k < 3; ++k) {
                const int diff = std::abs(int(d[k]) - int(s[2 - k]));
                sum += diff;
                *largest = std::max(*largest, diff);
            }
        }
    }
    *mean = double(sum) / (width * kHeight * 3);
}

class AviCompressed : public AviTest, public ::testing::WithParamInterface<Codec> {};

TEST_P(AviCompressed, FramesDecodeAtTheirIndex)
{
    const Codec codec = GetParam();
    const int width = codec.width;
    const std::string path = dir.File("compressed.avi");
    ASSERT_EQ(WriteMovie(codec, path), "");

    const Opened o = OpenForReading(path);
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.depth, 24);
    EXPECT_EQ(o.rowBytes, width * 3);
    EXPECT_EQ(o.height, kHeight);
    ASSERT_EQ(o.frames, codec.frames);
    EXPECT_EQ(o.rate, 5);
    // In order, then back and forth.
    std::vector<int> order;
    for (int f = 0; f < codec.frames; ++f) order.push_back(f);
    for (int f : {codec.frames - 1, 0, codec.frames / 2 + 1, 1, codec.frames - 1}) order.push_back(f);
    for (int f : order) {
        SCOPED_TRACE("frame " + std::to_string(f));
        Bytes buffer(size_t(o.rowBytes * o.height) + 8, 0xEE);
        ASSERT_EQ(AVI_ReadData(buffer.data(), f), 0);
        int largest = 0;
        double mean = 0;
        Compare(buffer, width, 3, f, &largest, &mean);
        EXPECT_LE(largest, codec.tolerance);
        // Subsampled colour is not interpolated (as FFmpeg's command line
        // converts it), which leaves the mean a little further off.
        EXPECT_LE(mean, 3.5);
        EXPECT_EQ(Bytes(buffer.end() - 8, buffer.end()), Bytes(8, 0xEE)) << "nothing written beyond";
    }
    Bytes wide(size_t(width * 4 * kHeight));
    ASSERT_EQ(AVI_Read(wide.data(), 1), 0);
    int largest = 0;
    double mean = 0;
    Compare(wide, width, 4, 1, &largest, &mean);
    EXPECT_LE(mean, 3.5);
    for (size_t p = 0; p < wide.size(); p += 4) {
        ASSERT_EQ(wide[p + 3], wide[p]) << "the fourth byte repeats the first, pixel " << p / 4;
    }
    EXPECT_EQ(AVI_Close(), 1);
}

INSTANTIATE_TEST_SUITE_P(Codecs, AviCompressed,
                         ::testing::Values(
                             Codec{"mjpeg", AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ444P, 33, 3, 0, 16},
                             Codec{"mpeg4_bframes", AV_CODEC_ID_MPEG4, AV_PIX_FMT_YUV420P, 32, 12, 2, 16},
                             Codec{"raw_bgr24", AV_CODEC_ID_RAWVIDEO, AV_PIX_FMT_BGR24, 33, 3, 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// ----- colours as FFmpeg's command line gives them ---------------------------

struct CommandLineMovie {
    const char *name;
    const char *size;     // WxH
    const char *codec;
    const char *format;   // pixel format of the encoded frames
};

int RunQuietly(const std::string &command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

class AviColours : public AviTest, public ::testing::WithParamInterface<CommandLineMovie> {};

// A movie made by the `ffmpeg` program (sharp colour edges, chroma
// subsampled) reads as `ffmpeg` itself decodes it to 24-bit rows, byte for
// byte.
TEST_P(AviColours, FramesEqualTheCommandLineDecode)
{
    const CommandLineMovie &m = GetParam();
    const std::string movie = dir.File("movie.avi");
    const std::string reference = dir.File("frames.bgr");
    ASSERT_EQ(RunQuietly(std::string("ffmpeg -y -f lavfi -i testsrc2=size=") + m.size +
                  ":rate=5 -frames:v 2 -c:v " + m.codec + " -pix_fmt " + m.format + " -q:v 2 '" +
                  movie + "'"),
              0);
    ASSERT_EQ(RunQuietly("ffmpeg -y -i '" + movie + "' -f rawvideo -pix_fmt bgr24 '" + reference + "'"), 0);
    const Bytes expected = ReadFile(reference);

    const Opened o = OpenForReading(movie);
    ASSERT_EQ(o.result, 0);
    ASSERT_EQ(o.frames, 2);
    const size_t frameBytes = size_t(o.rowBytes) * size_t(o.height);
    ASSERT_EQ(expected.size(), 2 * frameBytes);
    for (int f = 0; f < 2; ++f) {
        Bytes frame(frameBytes);
        ASSERT_EQ(AVI_ReadData(frame.data(), f), 0);
        int largest = 0;
        for (int r = 0; r < o.height; ++r) {
            // Ours bottom row first, the command line's top row first.
            const unsigned char *ours = &frame[size_t(o.height - 1 - r) * size_t(o.rowBytes)];
            const unsigned char *theirs = &expected[f * frameBytes + size_t(r) * size_t(o.rowBytes)];
            for (int i = 0; i < o.rowBytes; ++i) {
                largest = std::max(largest, std::abs(int(ours[i]) - int(theirs[i])));
            }
        }
        EXPECT_EQ(largest, 0) << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Movies, AviColours,
                         ::testing::Values(CommandLineMovie{"mjpeg_420", "48x32", "mjpeg", "yuvj420p"},
                                           CommandLineMovie{"mjpeg_422", "47x31", "mjpeg", "yuvj422p"},
                                           CommandLineMovie{"mpeg4_width_50", "50x30", "mpeg4", "yuv420p"},
                                           // Small MPEG-4 movies whose decoder works on
                                           // pictures well beyond the frame's size.
                                           CommandLineMovie{"mpeg4_160x120", "160x120", "mpeg4", "yuv420p"},
                                           CommandLineMovie{"mpeg4_144x108", "144x108", "mpeg4", "yuv420p"},
                                           CommandLineMovie{"msmpeg4_160x120", "160x120", "msmpeg4", "yuv420p"},
                                           CommandLineMovie{"msmpeg4_144x108", "144x108", "msmpeg4", "yuv420p"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ----- frames the file or the memory cannot hold -----------------------------

// Stored frames larger than the file, and decoded frames whose buffers do not
// fit in the memory available (lowered to 256 MB here through
// KALMIO_MEMAVAILABLE), are refused when the movie is opened, before anything
// is made for the frames. A small compressed file may describe large frames.
TEST_F(AviTest, FramesLargerThanTheFileOrTheMemoryAreRefusedAtOpening)
{
    MemoryFigure figure("256M");
    const Bytes frame(200, 0x11);
    const uint32_t mjpg = U32(reinterpret_cast<const unsigned char *>("MJPG"));
    struct Case {
        const char *name;
        Bytes format;
        int result;
    } cases[] = {
        {"mjpeg_16000", VideoFormat(16000, 16000, 24, mjpg, 0), AVI_ERR_MEMORY},
        {"raw_4000", VideoFormat(4000, 3000, 24, 0, 0), AVI_ERR_FILE},
        // Opened (its frames fail when read).
        {"mjpeg_2000", VideoFormat(2000, 2000, 24, mjpg, 0), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MovieSpec spec;
        spec.format = c.format;
        spec.frames = {frame, frame};
        const std::string path = dir.File(std::string(c.name) + ".avi");
        WriteFile(path, BuildMovie(spec));
        EXPECT_EQ(OpenForReading(path).result, c.result);
        AVI_Close();
    }
}

// A movie that opens within the memory available reads every frame: the
// decoder's own work pictures (MPEG-4's edge buffer of 280 rows reaches 4.7
// times a 160 x 120 frame, 18 times a 4000 x 16 one) are not refused below
// what the opening allowed, and a movie whose work pictures do not fit is
// refused at opening rather than read black.
TEST_F(AviTest, MpegFourMoviesOpenOnlyWhereEveryFrameCanBeRead)
{
    struct Case {
        const char *size;
        const char *figure;   // "" for the machine's own
        int result;
    } cases[] = {
        {"160x120", "1M", 0},
        {"4000x16", "1M", AVI_ERR_MEMORY},
        {"4000x16", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.size) + " under '" + c.figure + "'");
        const std::string movie = dir.File(std::string(c.size) + ".avi");
        ASSERT_EQ(RunQuietly(std::string("ffmpeg -y -f lavfi -i testsrc=size=") + c.size +
                             ":rate=5 -frames:v 4 -c:v mpeg4 '" + movie + "'"),
                  0);
        std::optional<MemoryFigure> figure;
        if (*c.figure) figure.emplace(c.figure);
        const Opened o = OpenForReading(movie);
        ASSERT_EQ(o.result, c.result);
        if (o.result == 0) {
            ASSERT_EQ(o.frames, 4);
            Bytes frame(size_t(o.rowBytes) * size_t(o.height));
            for (int f = 0; f < o.frames; ++f) {
                EXPECT_EQ(AVI_ReadData(frame.data(), f), 0) << "frame " << f;
            }
        }
        AVI_Close();
    }
}

// A damaged MPEG-4 movie with B-frames (found by fuzzing): a frame that
// cannot be decoded fails alone, and decoding goes on with the frames after
// it instead of failing every one of them.
TEST_F(AviTest, ABrokenFrameFailsAlone)
{
    const Opened o = OpenForReading(KALMIO_FUZZ_CORPUS_DIR "/avi/repro-avi-1.bin");
    ASSERT_EQ(o.result, 0);
    ASSERT_EQ(o.frames, 42);
    Bytes frame(size_t(o.rowBytes) * size_t(o.height));
    std::vector<int> failed;
    for (int f = 0; f < o.frames; ++f) {
        if (AVI_ReadData(frame.data(), f) != 0) {
            failed.push_back(f);
        }
    }
    ASSERT_FALSE(failed.empty());
    EXPECT_LT(failed.size(), 12u);
    EXPECT_EQ(AVI_ReadData(frame.data(), o.frames - 1), 0);
}

}  // namespace
