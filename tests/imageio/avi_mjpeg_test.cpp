// Reading a compressed movie: an MJPEG AVI made here with FFmpeg's own
// encoder and muxer decodes into 24-bit frames close to the pictures encoded.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "avi.h"
#include "avi_fixture.h"

using namespace avitest;

namespace {

// Neither 33 nor 20 is a multiple of 8, so the 8 x 8 blocks along the right and bottom edges of
// each JPEG picture reach past the frame.
constexpr int kWidth = 33;   // odd, so rows of 99 bytes
constexpr int kHeight = 20;
constexpr int kFrames = 3;

// Picture f, top row first, red-green-blue: smooth ramps, each frame apart
// from the others by more than the tolerance of the comparison.
Bytes Picture(int f)
{
    Bytes p;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // No channel wraps past 255 or below 0. At the far corner x = 32, y = 19 of frame 2,
            // red is 20 + 160 + 60 = 240, green is 30 + 152 + 20 = 202 and blue is 230 - 96 - 38 -
            // 40 = 56. From frame to frame red moves by 30, green by 10 and blue by 20.
            p.push_back(static_cast<unsigned char>(20 + 5 * x + 30 * f));
            p.push_back(static_cast<unsigned char>(30 + 8 * y + 10 * f));
            p.push_back(static_cast<unsigned char>(230 - 3 * x - 2 * y - 20 * f));
        }
    }
    return p;
}

// Writes the pictures as an MJPEG AVI at 5 frames per second; "" or the
// step that failed.
std::string WriteMjpeg(const std::string &path)
{
    AVFormatContext *out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()) < 0) return "output";
    const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVCodecContext *c = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    AVStream *st = avformat_new_stream(out, nullptr);
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    // Source and destination are the same size, so only the colour conversion takes place.
    // Full-range 4:4:4 YUV keeps a chroma sample for every pixel, which lets the decoded frames
    // stay inside the small tolerances checked below.
    SwsContext *sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_RGB24, kWidth, kHeight,
                                     AV_PIX_FMT_YUVJ444P, SWS_POINT | SWS_ACCURATE_RND, nullptr,
                                     nullptr, nullptr);
    std::string failed;
    // Takes every packet the encoder has ready, moves its timestamps from the codec's 1/5 time
    // base to the stream's, and hands it to the muxer. A failed write records the failure but does
    // not stop the loop.
    auto drain = [&]() {
        while (avcodec_receive_packet(c, packet) == 0) {
            av_packet_rescale_ts(packet, c->time_base, st->time_base);
            packet->stream_index = st->index;
            if (av_interleaved_write_frame(out, packet) < 0) failed = "write frame";
        }
    };
    // If any allocation failed, every setup step is skipped. The non-empty `failed` then also
    // skips the frame loop and the trailer.
    if (!c || !st || !frame || !packet || !sws) {
        failed = "allocation";
    } else {
        c->width = kWidth;
        c->height = kHeight;
        c->pix_fmt = AV_PIX_FMT_YUVJ444P;
        c->time_base = {1, 5};
        // A fixed quantiser scale, set through global_quality to the finest value of 1, keeps the
        // compression loss small enough for the comparison limits.
        c->flags |= AV_CODEC_FLAG_QSCALE;
        c->global_quality = FF_QP2LAMBDA * 1;
        frame->format = c->pix_fmt;
        frame->width = kWidth;
        frame->height = kHeight;
        // The stream parameters are copied only after the encoder is open, so the muxer sees the
        // settings the encoder finally uses.
        if (avcodec_open2(c, encoder, nullptr) < 0 || avcodec_parameters_from_context(st->codecpar, c) < 0 ||
            av_frame_get_buffer(frame, 0) < 0) {
            failed = "encoder";
        } else {
            // avformat_write_header may still change the stream time base, which is why drain
            // rescales every packet rather than assuming 1/5.
            st->time_base = c->time_base;
            if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
                avformat_write_header(out, nullptr) < 0) {
                failed = "header";
            }
        }
    }
    // The loop stops at the first failure.
    for (int f = 0; failed.empty() && f < kFrames; ++f) {
        const Bytes rgb = Picture(f);
        const uint8_t *src[1] = {rgb.data()};
        const int srcLines[1] = {kWidth * 3};
        // The encoder may still hold a reference to the buffer from the previous frame. Making it
        // writable gives sws_scale a buffer it can fill without changing that frame.
        if (av_frame_make_writable(frame) < 0) {
            failed = "frame";
            break;
        }
        sws_scale(sws, src, srcLines, 0, kHeight, frame->data, frame->linesize);
        // pts counts in units of 1/5 s, so frame f is shown at f / 5 seconds.
        frame->pts = f;
        if (avcodec_send_frame(c, frame) < 0) failed = "encode";
        drain();
    }
    if (failed.empty()) {
        // A null frame puts the encoder into flush mode; drain then collects the packets still
        // held. The send result is not checked.
        avcodec_send_frame(c, nullptr);
        drain();
        if (av_write_trailer(out) < 0) failed = "trailer";
    }
    // pb is set only once avio_open has succeeded, so it is closed only if it was opened, and
    // before the context is freed.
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
void Compare(const Bytes &delivered, int bytes, int f, int *largest, double *mean)
{
    const Bytes rgb = Picture(f);
    long sum = 0;
    *largest = 0;
    for (int r = 0; r < kHeight; ++r) {
        // Delivered rows run bottom first, so delivered row r holds picture row kHeight - 1 - r;
        // for example, r = 0 holds y = 19.
        const int y = kHeight - 1 - r;
        for (int x = 0; x < kWidth; ++x) {
            // `bytes` is 3 or 4. With 4, the fourth byte of each pixel is skipped here and checked
            // by the caller.
            const unsigned char *d = &delivered[size_t((r * kWidth + x) * bytes)];
            const unsigned char *s = &rgb[size_t((y * kWidth + x) * 3)];
            for (int k = 0; k < 3; ++k) {
                // Delivered bytes are blue-green-red and picture bytes red-green-blue, so k = 0
                // pairs the delivered blue with s[2].
                const int diff = std::abs(int(d[k]) - int(s[2 - k]));
                sum += diff;
                *largest = std::max(*largest, diff);
            }
        }
    }
    *mean = double(sum) / (kWidth * kHeight * 3);
}

TEST_F(AviTest, MjpegMovieDecodes)
{
    const std::string path = dir.File("mjpeg.avi");
    // An empty string means every step succeeded.
    ASSERT_EQ(WriteMjpeg(path), "");

    const Opened o = OpenForReading(path);
    ASSERT_EQ(o.result, 0);
    // Although the file is compressed, the reader reports 24-bit frames and rows of 99 bytes
    // without padding.
    EXPECT_EQ(o.depth, 24);
    EXPECT_EQ(o.rowBytes, kWidth * 3);
    EXPECT_EQ(o.height, kHeight);
    EXPECT_EQ(o.frames, kFrames);
    EXPECT_EQ(o.rate, 5);
    // Out of order, then in order, then one frame again.
    for (int f : {2, 0, 1, 2, 1}) {
        SCOPED_TRACE("frame " + std::to_string(f));
        // Eight guard bytes of 0xEE follow the frame, so any write past the frame shows up as a
        // changed guard byte.
        Bytes buffer(size_t(o.rowBytes * o.height) + 8, 0xEE);
        ASSERT_EQ(AVI_ReadData(buffer.data(), f), 0);
        int largest = 0;
        double mean = 0;
        Compare(buffer, 3, f, &largest, &mean);
        // Lossy coding is allowed up to 12 levels in any one channel and 2 levels on average.
        EXPECT_LE(largest, 12);
        EXPECT_LE(mean, 2.0);
        EXPECT_EQ(Bytes(buffer.end() - 8, buffer.end()), Bytes(8, 0xEE)) << "nothing written beyond";
    }
    // AVI_Read delivers 4 bytes per pixel, 132 bytes a row here, against the 99 bytes a row of
    // AVI_ReadData.
    Bytes wide(size_t(kWidth * 4 * kHeight));
    ASSERT_EQ(AVI_Read(wide.data(), 1), 0);
    int largest = 0;
    double mean = 0;
    Compare(wide, 4, 1, &largest, &mean);
    EXPECT_LE(largest, 12);
    for (size_t p = 0; p < wide.size(); p += 4) {
        // p steps over whole pixels, so wide[p] is the first (blue) byte of each pixel.
        ASSERT_EQ(wide[p + 3], wide[p]) << "the fourth byte repeats the first, pixel " << p / 4;
    }
    // A result of 1 shows that none of the reads above failed.
    EXPECT_EQ(AVI_Close(), 1);
}

}  // namespace
