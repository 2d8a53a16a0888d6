// AVI movies: the frame reader (avi::Reader).
//
// The headers of the first video stream (its stream header and format) are
// read here, so that the format reaches the caller byte for byte. FFmpeg
// finds the frames: libavformat walks the file's chunks and index (building
// the index by a scan when the file has none), and libavcodec decodes
// compressed frames, which libswscale turns into 24-bit rows. Uncompressed
// 8, 16, 24 and 32-bit frames are delivered as stored.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

#include "avi_internal.h"
#include "memavail.h"

namespace avi {

namespace {

constexpr int64_t kMaxFormatBytes = 1 << 20;   // larger stream formats are refused
constexpr int kMinStreamHeaderBytes = 48;
// Pictures a decoder holds at once (the current and next ones and one they
// refer to), at most 4 bytes a pixel in the formats decoders give.
constexpr int64_t kDecodedPictures = 3;
constexpr int64_t kDecodedPixelBytes = 4;
// The picture a decoder may make whatever the frame's size, where the
// memory available holds it.
constexpr int64_t kMinDecoderPixels = 1 << 20;

// The edge buffer of the MPEG-4 family's decoders: 280 rows of the padded
// width (4.7 times a 160 x 120 frame), checked as a picture of that many
// pixels of a byte.
int64_t EdgeBufferBytes(int64_t width)
{
    return (2 * width + 256) * 280;
}

uint32_t Le32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint32_t Fourcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ReadAt(std::FILE *f, int64_t position, void *buffer, size_t size)
{
    return fseeko(f, position, SEEK_SET) == 0 && std::fread(buffer, 1, size, f) == size;
}

// One chunk of a RIFF file: its fourcc, its size and where its data begin.
struct Chunk {
    uint32_t id = 0;
    uint32_t size = 0;
    int64_t data = 0;
    int64_t Next() const { return data + size + (size & 1); }
};

// Calls visit(chunk) for the chunks between begin and end until it returns
// something other than 1 (which is then the result); 1 when the chunks run
// out.
template <typename Visit>
int Walk(std::FILE *f, int64_t begin, int64_t end, Visit visit)
{
    for (int64_t position = begin; position + 8 <= end;) {
        unsigned char head[8];
        if (!ReadAt(f, position, head, sizeof head)) {
            return -3;
        }
        Chunk chunk{Le32(head), Le32(head + 4), position + 8};
        const int r = visit(chunk);
        if (r != 1) {
            return r;
        }
        position = chunk.Next();
    }
    return 1;
}

bool IsList(const Chunk &c, std::FILE *f, uint32_t type)
{
    unsigned char t[4];
    return c.id == Fourcc("LIST") && c.size >= 4 && ReadAt(f, c.data, t, sizeof t) && Le32(t) == type;
}

int FromAvError(int e, int otherwise)
{
    return e == AVERROR(ENOMEM) ? -9 : otherwise;
}

}  // namespace

// FFmpeg's side of a movie being read.
struct Reader::Media {
    AVFormatContext *format = nullptr;
    AVStream *stream = nullptr;
    AVPacket *packet = nullptr;
    // Compressed movies only.
    AVCodecContext *codec = nullptr;
    AVFrame *current = nullptr;    // latest decoded frame at or before the one asked for
    AVFrame *ahead = nullptr;      // decoded frame beyond the one asked for
    int64_t currentTime = 0;
    int64_t aheadTime = 0;
    bool haveCurrent = false;
    bool haveAhead = false;
    bool drained = false;          // the decoder was told that no packets follow
    int64_t start = 0;             // timestamp decoding started at
    // Decoding can go on forward from `reached`, the latest frame asked for
    // since it started (decoded or found broken). False before the first
    // start and after a read or memory failure.
    bool positioned = false;
    int64_t reached = 0;
    // Timestamps of the packets in the decoder. AVI files keep no display
    // times: a chunk's timestamp is its place in the file, and a decoder that
    // reorders frames gives them back in display order, so each frame it
    // gives takes the smallest timestamp waiting.
    std::priority_queue<int64_t, std::vector<int64_t>, std::greater<>> waiting;
    SwsContext *scaler = nullptr;
    uint8_t *picture[4] = {};      // the 24-bit rows of `current`, top row first
    int pictureLines[4] = {};
    int64_t pictureTime = -1;
    bool havePicture = false;

    ~Media()
    {
        av_freep(&picture[0]);
        sws_freeContext(scaler);
        av_frame_free(&ahead);
        av_frame_free(&current);
        avcodec_free_context(&codec);
        av_packet_free(&packet);
        avformat_close_input(&format);
    }
};

Reader::Reader() = default;
Reader::~Reader() = default;

int Reader::ReadHeaders(const char *path)
{
    File f(std::fopen(path, "rb"));
    if (!f) {
        return -3;
    }
    if (fseeko(f.get(), 0, SEEK_END) != 0) {
        return -3;
    }
    const int64_t fileSize = ftello(f.get());
    fileSize_ = fileSize;
    unsigned char riff[12];
    if (fileSize < 12 || !ReadAt(f.get(), 0, riff, sizeof riff) || Le32(riff) != Fourcc("RIFF") ||
        Le32(riff + 8) != Fourcc("AVI ")) {
        return -3;
    }
    int64_t end = 8 + int64_t(Le32(riff + 4));
    if (end > fileSize || end < 12) {
        end = fileSize;
    }

    int streams = 0;   // streams before the current one, as FFmpeg numbers them
    auto strl = [&](const Chunk &list) {
        const int64_t listEnd = std::min(list.Next(), end);
        bool video = false;
        return Walk(f.get(), list.data + 4, listEnd, [&](const Chunk &c) {
            if (c.id == Fourcc("strh")) {
                unsigned char h[kMinStreamHeaderBytes];
                if (c.size < 8) {
                    return -4;
                }
                if (!ReadAt(f.get(), c.data, h, std::min<size_t>(c.size, sizeof h))) {
                    return -3;
                }
                const uint32_t type = Le32(h);
                if (type == Fourcc("pads")) {
                    return 0;
                }
                if (type != Fourcc("vids")) {
                    ++streams;
                    return 0;
                }
                if (c.size < kMinStreamHeaderBytes) {
                    return -4;
                }
                streamNumber_ = streams;
                scale_ = Le32(h + 20);
                rate_ = Le32(h + 24);
                video = true;
                return 1;
            }
            if (c.id == Fourcc("strf") && video) {
                if (c.data + c.size > fileSize) {
                    return -3;   // the file ends inside the format
                }
                if (c.size < kDibHeaderBytes || c.size > kMaxFormatBytes || c.data + c.size > listEnd) {
                    return -4;
                }
                format_.resize(c.size);
                return ReadAt(f.get(), c.data, format_.data(), c.size) ? 2 : -3;
            }
            return 1;
        });
    };
    auto hdrl = [&](const Chunk &list) {
        const int r = Walk(f.get(), list.data + 4, std::min(list.Next(), end), [&](const Chunk &c) {
            if (!IsList(c, f.get(), Fourcc("strl"))) {
                return 1;
            }
            const int s = strl(c);
            if (s == 1 && streamNumber_ >= 0) {
                return -4;   // the video stream has no format
            }
            return s == 0 || s == 1 ? 1 : s;
        });
        return r == 2 ? 0 : r == 1 ? -3 : r;
    };
    const int r = Walk(f.get(), 12, end, [&](const Chunk &c) {
        if (IsList(c, f.get(), Fourcc("hdrl"))) {
            return hdrl(c);
        }
        return IsList(c, f.get(), Fourcc("movi")) ? -3 : 1;
    });
    return r == 1 ? -3 : r;
}

int Reader::Open(const char *path)
{
    int r = ReadHeaders(path);
    if (r != 0) {
        return r;
    }
    header_ = GetDibHeader(format_.data());
    const int64_t width = header_.width;
    const int64_t height = header_.height < 0 ? -int64_t(header_.height) : header_.height;
    const int bits = header_.bitCount;
    raw_ = header_.compression == 0 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    topDown_ = header_.height < 0;
    bitCount_ = raw_ ? bits : 24;
    // Sizes from the file: each row and the whole frame must fit an int.
    if (width < 1 || height < 1 || width * (bitCount_ / 8) > INT_MAX ||
        DibStride(width, bitCount_) * height > INT_MAX) {
        return -4;
    }
    // Stored frames lie in the file whole: a frame larger than the file is
    // refused before anything is made for it. The frame buffers must fit in
    // the memory the machine has, however small the file.
    const int64_t frameBytes = DibStride(width, bitCount_) * height;
    if (raw_ && frameBytes > fileSize_) {
        return -3;
    }
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    if (!sysmem::Fits(uint64_t(HeldBytes()))) {
        return -5;
    }

    media_ = std::make_unique<Media>();
    Media &m = *media_;
    r = avformat_open_input(&m.format, path, av_find_input_format("avi"), nullptr);
    if (r < 0) {
        return r == AVERROR(ENOMEM) ? -5 : -3;
    }
    if (streamNumber_ >= int(m.format->nb_streams) ||
        m.format->streams[streamNumber_]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        return -3;
    }
    for (unsigned i = 0; i < m.format->nb_streams; ++i) {
        m.format->streams[i]->discard = int(i) == streamNumber_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    m.stream = m.format->streams[streamNumber_];
    m.packet = av_packet_alloc();
    if (!m.packet) {
        return -5;
    }
    if (!raw_) {
        const AVCodec *decoder = avcodec_find_decoder(m.stream->codecpar->codec_id);
        if (!decoder) {
            return -8;
        }
        m.codec = avcodec_alloc_context3(decoder);
        m.current = av_frame_alloc();
        m.ahead = av_frame_alloc();
        if (!m.codec || !m.current || !m.ahead) {
            return -5;
        }
        m.codec->thread_count = 1;
        if (avcodec_parameters_to_context(m.codec, m.stream->codecpar) < 0) {
            return -5;
        }
        // A frame's own data may describe a picture other than the
        // stream's format, not by orders of magnitude, and decoders work on
        // pictures larger than the frames they deliver (the edge buffer
        // below). The decoder may make pictures of 4 times the frame, or of
        // a million pixels, as far as the memory available holds as many as
        // it keeps at once; and always the frame and the edge buffer, which
        // the opening found room for.
        const int64_t needed = std::max({4 * width * height, EdgeBufferBytes(width), kMinDecoderPixels});
        const uint64_t fit = sysmem::AvailableBytes() / (kDecodedPictures * kDecodedPixelBytes);
        m.codec->max_pixels = std::clamp<int64_t>(
            std::min<int64_t>(needed, int64_t(std::min<uint64_t>(fit, INT_MAX))),
            std::max(width * height, EdgeBufferBytes(width)), INT_MAX);
        r = avcodec_open2(m.codec, decoder, nullptr);
        if (r < 0) {
            return r == AVERROR(ENOMEM) ? -5 : -6;
        }
    }
    return CountFrames();
}

int64_t Reader::HeldBytes() const
{
    if (width_ < 1 || height_ < 1) {
        return 0;
    }
    const int64_t pixels = int64_t(width_) * height_;
    if (raw_) {
        return DibStride(width_, bitCount_) * height_;
    }
    // The converted frame (rows padded to 64 pixels), the decoder's current
    // and next pictures and one they refer to, and its edge buffer.
    const int64_t converted = (int64_t(width_) + 63) / 64 * 64 * 3 * height_;
    return converted + kDecodedPictures * kDecodedPixelBytes * pixels + EdgeBufferBytes(width_);
}

// Frames are numbered by the timestamps of the stream's index: frame i is
// the one at the first timestamp + i. A file without an index is scanned
// once, which builds it.
int Reader::CountFrames()
{
    Media &m = *media_;
    if (avformat_index_get_entries_count(m.stream) == 0) {
        while (av_read_frame(m.format, m.packet) >= 0) {
            av_packet_unref(m.packet);
        }
    }
    const int entries = avformat_index_get_entries_count(m.stream);
    if (entries == 0) {
        frameCount_ = 0;
        return 0;
    }
    firstTimestamp_ = avformat_index_get_entry(m.stream, 0)->timestamp;
    const int64_t count = avformat_index_get_entry(m.stream, entries - 1)->timestamp - firstTimestamp_ + 1;
    if (count < 1 || count > INT_MAX) {
        return -4;
    }
    frameCount_ = static_cast<int>(count);
    return 0;
}

int Reader::GetFrame(int index, FrameRows *rows)
{
    if (!media_ || index < 0 || index >= frameCount_) {
        return -4;
    }
    const int64_t timestamp = firstTimestamp_ + index;
    return raw_ ? RawFrame(timestamp, rows) : DecodedFrame(timestamp, rows);
}

int Reader::Seek(int64_t timestamp, bool anyFrame)
{
    Media &m = *media_;
    const int flags = AVSEEK_FLAG_BACKWARD | (anyFrame ? AVSEEK_FLAG_ANY : 0);
    int r = av_seek_frame(m.format, m.stream->index, timestamp, flags);
    if (r < 0 && !anyFrame) {
        // No key frame at or before it: start from the first frame.
        r = av_seek_frame(m.format, m.stream->index, firstTimestamp_, flags | AVSEEK_FLAG_ANY);
    }
    return r < 0 ? FromAvError(r, -3) : 0;
}

// An uncompressed frame is its chunk's bytes. A frame without data (a
// dropped frame, stored as an empty chunk) shows the frame before it.
int Reader::RawFrame(int64_t timestamp, FrameRows *rows)
{
    Media &m = *media_;
    const AVIndexEntry *entry = nullptr;
    for (int64_t t = timestamp; t >= firstTimestamp_; t = entry->timestamp - 1) {
        const int i = av_index_search_timestamp(m.stream, t, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
        entry = i < 0 ? nullptr : avformat_index_get_entry(m.stream, i);
        if (!entry || entry->size > 0) {
            break;
        }
    }
    if (!entry || entry->size <= 0) {
        return -4;
    }
    int r = Seek(entry->timestamp, true);
    if (r != 0) {
        return r;
    }
    do {
        av_packet_unref(m.packet);
        r = av_read_frame(m.format, m.packet);
        if (r < 0) {
            return FromAvError(r, -3);
        }
    } while (m.packet->stream_index != m.stream->index);

    const int64_t stride = DibStride(width_, bitCount_);
    if (m.packet->size < stride * height_) {
        return -3;   // the chunk is cut short
    }
    rows->bytesPerPixel = bitCount_ / 8;
    rows->step = topDown_ ? -stride : stride;
    rows->bottom = m.packet->data + (topDown_ ? stride * (height_ - 1) : 0);
    return 0;
}

// Decodes frame `timestamp`. Going forward, decoding goes on from the frame
// asked for last (also when that one could not be decoded: a broken frame
// costs only itself), or starts again at the key frame before the one asked
// for when that lies beyond. A decoder that reorders frames (B-frames)
// starts from the first frame instead: frames after a key frame in the
// middle may refer back beyond it and be lost, which would put the frames
// that follow out of place.
int Reader::DecodedFrame(int64_t timestamp, FrameRows *rows)
{
    Media &m = *media_;
    if (m.haveAhead && m.aheadTime <= timestamp) {
        av_frame_unref(m.current);
        av_frame_move_ref(m.current, m.ahead);
        m.currentTime = m.aheadTime;
        m.haveCurrent = true;
        m.haveAhead = false;
    }
    const bool reorders = m.codec->has_b_frames > 0;
    bool goOn = m.positioned && ((m.haveCurrent && m.currentTime <= timestamp) || m.reached < timestamp);
    if (goOn && !reorders && m.reached < timestamp) {
        const int key = av_index_search_timestamp(m.stream, timestamp, AVSEEK_FLAG_BACKWARD);
        goOn = key >= 0 && avformat_index_get_entry(m.stream, key)->timestamp <= m.reached;
    }
    int r = goOn ? 0 : StartAt(reorders ? firstTimestamp_ : timestamp);
    if (r == 0) {
        r = DecodeUntil(timestamp);
    }
    if (r == 0 && !reorders && m.codec->has_b_frames > 0 && m.start != firstTimestamp_) {
        r = StartAt(firstTimestamp_);   // it turned out to reorder frames
        if (r == 0) {
            r = DecodeUntil(timestamp);
        }
    }
    if (m.positioned) {
        m.reached = std::max(m.reached, timestamp);
    }
    if (r != 0) {
        // Nothing decoded before the failure stands for a frame after it.
        m.haveCurrent = false;
        if (!m.positioned) {
            m.haveAhead = false;
        }
        return r;
    }
    return Convert(rows);
}

// Sets the demuxer on the key frame at or before `timestamp` (or on the
// first frame) and empties the decoder.
int Reader::StartAt(int64_t timestamp)
{
    Media &m = *media_;
    const int key = av_index_search_timestamp(m.stream, timestamp, AVSEEK_FLAG_BACKWARD);
    m.start = key >= 0 ? avformat_index_get_entry(m.stream, key)->timestamp : firstTimestamp_;
    m.positioned = false;
    const int r = Seek(m.start, key < 0);
    if (r != 0) {
        return r;
    }
    avcodec_flush_buffers(m.codec);
    m.waiting = {};
    m.haveCurrent = m.haveAhead = m.drained = m.havePicture = false;
    m.positioned = true;
    m.reached = m.start - 1;
    return 0;
}

// Feeds the decoder until it has given frame `timestamp`, a frame beyond it
// (the frame before then stands for it: the ones between were dropped), or
// its last frame.
int Reader::DecodeUntil(int64_t timestamp)
{
    Media &m = *media_;
    while (!(m.haveCurrent && m.currentTime == timestamp) && !m.haveAhead) {
        const int r = avcodec_receive_frame(m.codec, m.ahead);
        if (r == 0) {
            if (m.waiting.empty()) {
                av_frame_unref(m.ahead);   // a frame of no packet of ours
                continue;
            }
            const int64_t t = m.waiting.top();
            m.waiting.pop();
            if (t <= timestamp) {
                av_frame_unref(m.current);
                av_frame_move_ref(m.current, m.ahead);
                m.currentTime = t;
                m.haveCurrent = true;
            } else {
                m.aheadTime = t;
                m.haveAhead = true;
            }
            continue;
        }
        if (r == AVERROR_EOF) {
            break;
        }
        if (r == AVERROR(ENOMEM)) {
            m.positioned = false;
            return -9;
        }
        if (r != AVERROR(EAGAIN)) {
            return -4;
        }
        // The decoder wants the next packet of the stream.
        av_packet_unref(m.packet);
        const int read = av_read_frame(m.format, m.packet);
        if (read == AVERROR_EOF) {
            avcodec_send_packet(m.codec, nullptr);
            m.drained = true;
            continue;
        }
        if (read < 0) {
            m.positioned = false;
            return FromAvError(read, -3);
        }
        const int64_t dts = m.packet->dts;
        if (m.packet->stream_index != m.stream->index || m.packet->size == 0 || dts == AV_NOPTS_VALUE) {
            continue;
        }
        const int sent = avcodec_send_packet(m.codec, m.packet);
        if (sent == 0) {
            m.waiting.push(dts);
        } else if (sent == AVERROR(ENOMEM)) {
            m.positioned = false;
            return -9;
        } else if (dts >= timestamp) {
            // A broken frame before the one asked for is passed over; the
            // one asked for itself cannot be had.
            return -4;
        }
    }
    if (!m.haveCurrent) {
        return m.drained ? -3 : -4;
    }
    return 0;
}

int Reader::Convert(FrameRows *rows)
{
    Media &m = *media_;
    const AVFrame *f = m.current;
    if (!m.havePicture || m.pictureTime != m.currentTime) {
        m.havePicture = false;
        if (f->width < 1 || f->height < 1 || f->format < 0) {
            return -4;
        }
        // The conversion FFmpeg's own command line makes by default, so that
        // frames show the colours other programs built on it show.
        m.scaler = sws_getCachedContext(m.scaler, f->width, f->height, AVPixelFormat(f->format),
                                        width_, height_, AV_PIX_FMT_BGR24, SWS_BICUBIC,
                                        nullptr, nullptr, nullptr);
        if (!m.scaler) {
            return -4;
        }
        // Rows are padded to whole blocks of 64 pixels: the converter's fast
        // paths fill a row only in whole blocks of pixels when the row is
        // not long enough for the last block, leaving its last pixels black.
        if (!m.picture[0] && av_image_alloc(m.picture, m.pictureLines, FFALIGN(width_, 64), height_,
                                            AV_PIX_FMT_BGR24, 64) < 0) {
            return -9;
        }
        if (sws_scale(m.scaler, f->data, f->linesize, 0, f->height, m.picture, m.pictureLines) !=
            height_) {
            return -4;
        }
        m.pictureTime = m.currentTime;
        m.havePicture = true;
    }
    rows->bytesPerPixel = 3;
    rows->step = -ptrdiff_t(m.pictureLines[0]);
    rows->bottom = m.picture[0] + ptrdiff_t(m.pictureLines[0]) * (height_ - 1);
    return 0;
}

}  // namespace avi
