// AVI movies: the file writer (avi::Writer).
//
// File layout: RIFF 'AVI ' { LIST 'hdrl' { avih, LIST 'strl' { strh, strf } },
// LIST 'movi' { '00db' chunk per frame }, idx1 }. The sizes, the frame count
// and the index are completed by Finish.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "avi_internal.h"

namespace avi {

// WriteFrame refuses any frame that would take the finished file, index included, past this many
// bytes; the default keeps every offset and size that is later stored as 32 bits in range.
int64_t fileSizeLimit = INT32_MAX;

namespace {

// Same value as the next constant but a different field: this one goes in the avih flags, the next
// in each idx1 entry's flags.
constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAviifKeyFrame = 0x10;
// Payload sizes only; each chunk also has an 8-byte header.
constexpr int kMainHeaderBytes = 56;
constexpr int kStreamHeaderBytes = 56;
constexpr int kIndexEntryBytes = 16;

void Le32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

void Le16(unsigned char *p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void Tag(unsigned char *p, const char (&fourcc)[5])
{
    std::memcpy(p, fourcc, 4);
}

// Writes a chunk header (fourcc and size) at p; returns where its data begin.
unsigned char *ChunkHeader(unsigned char *p, const char (&id)[5], uint32_t size)
{
    Tag(p, id);
    Le32(p + 4, size);
    return p + 8;
}

// Writes a list header (LIST, size, type) at p; returns where its chunks begin.
unsigned char *ListHeader(unsigned char *p, const char (&type)[5], uint32_t size)
{
    // The size given counts the 4-byte type tag plus the chunks that follow it, not the 8-byte
    // LIST header.
    Tag(ChunkHeader(p, "LIST", size), type);
    return p + 12;
}

// Saturates rather than wraps: -5 gives 0 and 5000000000 gives UINT32_MAX.
uint32_t Clamp32(int64_t v)
{
    return v < 0 ? 0 : v > int64_t(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(v);
}

}  // namespace

Writer::~Writer()
{
    if (file_) {
        std::fclose(file_);
    }
}

// size_ grows only on success, so it stays the file offset of the next appended byte. A zero-byte
// Put still fails when no file is open.
bool Writer::Put(const void *data, size_t size)
{
    if (!file_ || (size > 0 && std::fwrite(data, 1, size, file_) != size)) {
        failed_ = true;
        return false;
    }
    size_ += static_cast<int64_t>(size);
    return true;
}

// Moves the file position and leaves size_ alone, so it must come only after the last append, as
// in Finish.
bool Writer::PatchU32(int64_t position, uint32_t v)
{
    unsigned char b[4];
    Le32(b, v);
    if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0 ||
        std::fwrite(b, 1, sizeof b, file_) != sizeof b) {
        failed_ = true;
        return false;
    }
    return true;
}

// Returns -3 when the file cannot be opened, -4 when a write fails, and 0 on success. Must run
// before WriteFrame and Finish, because it records every offset they patch.
int Writer::Create(const char *path, std::span<const unsigned char> format, const DibHeader &dib,
                   int frameRate)
{
    file_ = std::fopen(path, "wb");
    if (!file_) {
        return -3;
    }
    const auto formatBytes = static_cast<uint32_t>(format.size());
    const uint32_t rate = static_cast<uint32_t>(frameRate);
    // With a 40-byte format: strl = 4 + 64 + 48 = 116 and hdrl = 4 + 64 + 124 = 192.
    const uint32_t strlBytes = 4 + (8 + kStreamHeaderBytes) + (8 + formatBytes);
    const uint32_t hdrlBytes = 4 + (8 + kMainHeaderBytes) + (8 + strlBytes);

    // 172 bytes, zeroed so that every field not set below is written as 0.
    unsigned char head[12 + 12 + 8 + kMainHeaderBytes + 12 + 8 + kStreamHeaderBytes + 8] = {};
    Tag(ChunkHeader(head, "RIFF", 0), "AVI ");
    riffSizePosition_ = 4;
    unsigned char *p = ListHeader(head + 12, "hdrl", hdrlBytes);

    unsigned char *avih = ChunkHeader(p, "avih", kMainHeaderBytes);
    // Microseconds per frame: 25 fps gives 40000.
    Le32(avih + 0, frameRate > 0 ? static_cast<uint32_t>(1000000 / frameRate) : 0);
    Le32(avih + 4, Clamp32(int64_t(dib.sizeImage) * (frameRate > 0 ? frameRate : 0)));
    Le32(avih + 12, kAvifHasIndex);
    // head is written at offset 0, so this offset inside head is also the file offset (48).
    totalFramesPosition_ = avih + 16 - head;
    Le32(avih + 24, 1);   // streams
    Le32(avih + 28, dib.sizeImage);
    Le32(avih + 32, static_cast<uint32_t>(dib.width));
    Le32(avih + 36, static_cast<uint32_t>(dib.height));
    p = ListHeader(avih + kMainHeaderBytes, "strl", strlBytes);

    unsigned char *strh = ChunkHeader(p, "strh", kStreamHeaderBytes);
    Tag(strh, "vids");
    Le32(strh + 20, 1);      // scale
    Le32(strh + 24, rate);
    lengthPosition_ = strh + 32 - head;
    Le32(strh + 36, dib.sizeImage);
    Le16(strh + 52, static_cast<uint16_t>(dib.width));
    Le16(strh + 54, static_cast<uint16_t>(dib.height));
    p = ChunkHeader(strh + kStreamHeaderBytes, "strf", formatBytes);

    if (!Put(head, size_t(p - head)) || !Put(format.data(), format.size())) {
        return -4;
    }
    // An odd-sized strf chunk is padded with one zero byte, the terminator of "".
    if (formatBytes % 2 != 0 && !Put("", 1)) {
        return -4;
    }
    unsigned char movi[12];
    ListHeader(movi, "movi", 0);
    moviSizePosition_ = size_ + 4;
    // The idx1 offsets are measured from the 'movi' tag at this position.
    moviPosition_ = size_ + 8;
    if (!Put(movi, sizeof movi)) {
        return -4;
    }
    return 0;
}

int Writer::WriteFrame(int index, std::span<const unsigned char> rows)
{
    // Frames must arrive in order 0, 1, 2, ...; any other index marks the writer failed.
    if (!file_ || index != frames_) {
        failed_ = true;
        return -4;
    }
    // A 1001-byte frame takes 8 + 1001 + 1 = 1010 bytes.
    const int64_t chunk = 8 + int64_t(rows.size()) + int64_t(rows.size() % 2);
    // Room for the whole idx1 chunk, this frame's entry included, is reserved so that Finish never
    // pushes the file past the limit.
    const int64_t indexBytes = 8 + int64_t(kIndexEntryBytes) * (frames_ + 1);
    if (size_ + chunk + indexBytes > fileSizeLimit) {
        failed_ = true;
        return -4;
    }
    unsigned char entry[kIndexEntryBytes];
    Tag(entry, "00db");
    Le32(entry + 4, kAviifKeyFrame);
    // The first frame's header sits 4 bytes after the 'movi' tag, so its entry records 4.
    Le32(entry + 8, static_cast<uint32_t>(size_ - moviPosition_));
    Le32(entry + 12, static_cast<uint32_t>(rows.size()));

    unsigned char header[8];
    ChunkHeader(header, "00db", static_cast<uint32_t>(rows.size()));
    if (!Put(header, sizeof header) || !Put(rows.data(), rows.size()) ||
        (rows.size() % 2 != 0 && !Put("", 1))) {
        // The file now ends in a partial chunk: nothing more goes after it.
        std::fclose(file_);
        file_ = nullptr;
        return -4;
    }
    // The entry is added only once its chunk is fully written, so the index and the chunks stay in
    // step.
    index_.insert(index_.end(), entry, entry + sizeof entry);
    ++frames_;
    return 0;
}

bool Writer::Finish()
{
    if (!file_) {
        // Reached after a failed frame write closed the file, so the result is false.
        return !failed_;
    }
    // Taken before idx1 is appended, because the movi list ends at the last frame.
    const int64_t moviEnd = size_;
    unsigned char header[8];
    ChunkHeader(header, "idx1", static_cast<uint32_t>(index_.size()));
    if (Put(header, sizeof header) && Put(index_.data(), index_.size()) &&
        PatchU32(riffSizePosition_, static_cast<uint32_t>(size_ - 8)) &&
        PatchU32(moviSizePosition_, static_cast<uint32_t>(moviEnd - moviSizePosition_ - 4)) &&
        PatchU32(totalFramesPosition_, static_cast<uint32_t>(frames_))) {
        // The patches stop at the first one that fails, which has already set failed_.
        PatchU32(lengthPosition_, static_cast<uint32_t>(frames_));
    }
    if (std::fclose(file_) != 0) {
        failed_ = true;
    }
    file_ = nullptr;
    return !failed_;
}

}  // namespace avi
