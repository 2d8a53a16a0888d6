// SDT file reader.
//
// An SDT file is little-endian with packed records: a file header at 0, info
// and setup blocks of text, measurement description blocks, and a chain of
// data blocks, each a 22-byte block header followed by its counts. The block
// header's type says how the counts are stored: 16- or 32-bit, and whether
// they are packed as a one-member ZIP archive.
#include "sdt_convert.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ImageIO_internal.h"
#include "daa.h"
#include "memavail.h"

namespace {

// ----- little-endian fields ------------------------------------------------

uint16_t LoadU16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t LoadU32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int16_t LoadI16(const uint8_t *p) { return int16_t(LoadU16(p)); }
int32_t LoadI32(const uint8_t *p) { return int32_t(LoadU32(p)); }
float LoadF32(const uint8_t *p) { return std::bit_cast<float>(LoadU32(p)); }

// ----- the file ------------------------------------------------------------

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

bool SeekTo(FILE *f, int64_t offset)
{
    return offset >= 0 && fseeko(f, off_t(offset), SEEK_SET) == 0;
}

// Reads consecutive fields of the given sizes from the current position into
// buffer. 0, or firstCode - i for the first field i the file does not hold in
// full.
int ReadFields(FILE *f, std::initializer_list<int> sizes, uint8_t *buffer, int firstCode)
{
    size_t total = 0;
    for (int size : sizes) total += size_t(size);
    const size_t got = std::fread(buffer, 1, total, f);
    size_t end = 0;
    int code = firstCode;
    for (int size : sizes) {
        end += size_t(size);
        if (got < end) return code;
        --code;
    }
    return 0;
}

int ReadFieldsAt(FILE *f, int64_t offset, std::initializer_list<int> sizes, uint8_t *buffer,
                 int seekCode, int firstCode)
{
    return SeekTo(f, offset) ? ReadFields(f, sizes, buffer, firstCode) : seekCode;
}

int64_t FileSize(FILE *f)
{
    struct stat st;
    return fstat(fileno(f), &st) == 0 ? int64_t(st.st_size) : -1;
}

// ----- data blocks ---------------------------------------------------------

constexpr int kBlockHeaderBytes = 22;
constexpr int kNextBlockAt = 6;   // int32: file offset of the next block
constexpr int kBlockTypeAt = 10;  // uint16: how the counts are stored
constexpr unsigned kTypeElementMask = 0x0F00;  // 0: 16-bit counts, 0x100: 32-bit
constexpr unsigned kTypeZipped = 0x1000;

struct BlockFormat {
    int elementBytes = 2;
    bool zipped = false;
    bool supported = true;
};

BlockFormat FormatOf(const uint8_t *blockHeader)
{
    const unsigned type = LoadU16(blockHeader + kBlockTypeAt);
    BlockFormat format;
    format.zipped = (type & kTypeZipped) != 0;
    switch (type & kTypeElementMask) {
    case 0x000: format.elementBytes = 2; break;
    case 0x100: format.elementBytes = 4; break;
    default: format.supported = false; break;  // doubles and unknown kinds
    }
    return format;
}

// Bytes of a block's counts in file order, from the current file position.
class CountBytes {
public:
    virtual ~CountBytes() = default;
    // Stores the next n bytes at out; false when there are not that many.
    virtual bool Take(uint8_t *out, size_t n) = 0;
};

class PlainBytes : public CountBytes {
public:
    explicit PlainBytes(FILE *f) : f_(f) {}
    bool Take(uint8_t *out, size_t n) override { return std::fread(out, 1, n, f_) == n; }

private:
    FILE *f_;
};

// The member of a one-member ZIP archive, inflated as it is taken. The
// archive's sizes are not trusted: the stream is read until it ends or has
// given what is asked.
class ZippedBytes : public CountBytes {
public:
    explicit ZippedBytes(FILE *f) : f_(f) {}
    ~ZippedBytes() override
    {
        if (open_) inflateEnd(&z_);
    }
    // Reads the local file header; false when it is not a deflated member.
    bool Open()
    {
        constexpr uint32_t kLocalHeader = 0x04034b50;
        uint8_t h[30];
        if (std::fread(h, 1, sizeof h, f_) != sizeof h || LoadU32(h) != kLocalHeader) return false;
        const unsigned flags = LoadU16(h + 6), method = LoadU16(h + 8);
        if ((flags & 1) != 0 || method != Z_DEFLATED) return false;  // encrypted or not deflated
        const long skip = long(LoadU16(h + 26)) + long(LoadU16(h + 28));  // name, extra field
        if (fseeko(f_, off_t(skip), SEEK_CUR) != 0) return false;
        if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) return false;
        open_ = true;
        return true;
    }
    bool Take(uint8_t *out, size_t n) override
    {
        while (n > 0) {
            const uInt slice = uInt(std::min<size_t>(n, size_t(1) << 30));
            z_.next_out = out;
            z_.avail_out = slice;
            while (z_.avail_out > 0) {
                // At the end of the file there is no more input, but inflate
                // may still hold output.
                if (z_.avail_in == 0) Refill();
                const int result = inflate(&z_, Z_NO_FLUSH);
                if (result == Z_STREAM_END) {
                    if (z_.avail_out > 0) return false;  // the member is shorter
                } else if (result != Z_OK) {
                    return false;  // bad data, or no progress without input
                }
            }
            out += slice;
            n -= slice;
        }
        return true;
    }

private:
    void Refill()
    {
        input_.resize(size_t(1) << 18);
        z_.next_in = input_.data();
        z_.avail_in = uInt(std::fread(input_.data(), 1, input_.size(), f_));
    }

    FILE *f_;
    z_stream z_{};
    bool open_ = false;
    std::vector<uint8_t> input_;
};

// Reads count counts of a block whose counts start at the file position into
// out, as 16-bit values; 32-bit counts above 65535 are held at 65535 and
// added to *held. False when they cannot all be read.
bool ReadCounts(FILE *f, const BlockFormat &format, uint16_t *out, size_t count, int64_t *held)
{
    PlainBytes plain(f);
    ZippedBytes zipped(f);
    CountBytes *source = &plain;
    if (format.zipped) {
        if (!zipped.Open()) return false;
        source = &zipped;
    }
    if (format.elementBytes == 2) {
        if (!source->Take(reinterpret_cast<uint8_t *>(out), count * 2)) return false;
        if constexpr (std::endian::native == std::endian::big) {
            for (size_t i = 0; i < count; ++i) out[i] = LoadU16(reinterpret_cast<uint8_t *>(out + i));
        }
        return true;
    }
    constexpr size_t kSlice = size_t(1) << 14;
    std::vector<uint8_t> wide(std::min(count, kSlice) * 4);
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(count - done, kSlice);
        if (!source->Take(wide.data(), n * 4)) return false;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t value = LoadU32(wide.data() + 4 * i);
            if (value > 0xFFFF) ++*held;
            out[done + i] = uint16_t(std::min<uint32_t>(value, 0xFFFF));
        }
        done += n;
    }
    return true;
}

// The least bytes count counts of a block take in the file: all of them
// when plain; when zipped, the member's local header and the counts at
// deflate's largest ratio (1032 : 1).
int64_t StoredBytes(const BlockFormat &format, int64_t count)
{
    constexpr int64_t kZipLocalHeaderBytes = 30;
    constexpr int64_t kLargestInflateRatio = 1032;
    const int64_t bytes = count * format.elementBytes;
    if (!format.zipped) return bytes;
    return kZipLocalHeaderBytes + (bytes + kLargestInflateRatio - 1) / kLargestInflateRatio;
}

// ----- where the counts lie ------------------------------------------------

enum class Layout { SingleDecay, ImageInOneBlock, BlockPerPixel };

struct Codes {
    int seek, read;
};

Codes CodesOf(Layout layout)
{
    switch (layout) {
    case Layout::BlockPerPixel: return {-32, -33};
    case Layout::SingleDecay: return {-35, -36};
    default: return {-37, -38};
    }
}

// Longest data block, in counts, that a file with one data set holds as a
// single decay curve; longer blocks hold an image.
constexpr int64_t kLongestCurve = 4096;

// Offsets in the file header and the measurement description.
constexpr int64_t kHeaderDataBlockAt = 14;
constexpr int64_t kHeaderMeasDescLengthAt = 30;
constexpr int64_t kTacRAt = 64, kAdcReAt = 82, kIncrAt = 113, kScanXAt = 173;
// image_x, image_y: the image size of newer files, where the scan fields may
// describe the scanner rather than the image
constexpr int64_t kImageXAt = 309;

// a x b x c, or -1 when a factor is below 1 or the product passes 2^62.
int64_t Volume(int64_t a, int64_t b, int64_t c)
{
    int64_t ab = 0, abc = 0;
    if (a < 1 || b < 1 || c < 1 || __builtin_mul_overflow(a, b, &ab) ||
        __builtin_mul_overflow(ab, c, &abc) || abc > (int64_t(1) << 62)) {
        return -1;
    }
    return abc;
}

// The image size of the measurement description's image fields when they
// describe exactly `counts` counts of adcRe channels; false when the
// description is too short for them or they do not.
bool ImageFieldsFit(FILE *f, int64_t measDesc, int adcRe, int64_t counts, int dims[2])
{
    uint8_t b[8];
    if (ReadFieldsAt(f, kHeaderMeasDescLengthAt, {2}, b, -1, -1) != 0 ||
        LoadI16(b) < kImageXAt + 8 || ReadFieldsAt(f, measDesc + kImageXAt, {4, 4}, b, -1, -1) != 0) {
        return false;
    }
    const int32_t x = LoadI32(b), y = LoadI32(b + 4);
    if (Volume(y, x, adcRe) != counts) return false;
    dims[0] = y;
    dims[1] = x;
    return true;
}

// The block of an array of 2-byte counts, released on every way out unless
// handed over.
struct CountArray {
    std::unique_ptr<uint8_t, FreeDeleter> block;
    void *top = nullptr;
    uint16_t *Counts() const { return reinterpret_cast<uint16_t *>(block.get()); }
};

// Allocates and lays out an array of dims; 0, -27 (also when it does not
// fit in the memory available) or -28.
int MakeArray(const int dims[3], CountArray &array)
{
    const int lower[3] = {0, 0, 0};
    int error = 0;
    const int bytes = das(2, 3, dims, &error);
    if (bytes < 0 || !sysmem::Fits(uint64_t(bytes))) return -27;
    array.block.reset(static_cast<uint8_t *>(imageio::AllocateBlock(size_t(bytes))));
    if (!array.block) return -27;
    array.top = daa(2, 3, dims, lower, &error, array.block.get(), nullptr);
    if (!array.top) {
        array.block.reset();
        return -28;
    }
    return 0;
}

// Reads the chain of blocks, one pixel each, from the last row up.
int ReadBlockPerPixel(FILE *f, int64_t position, int64_t blockLength, const int dims[3],
                      uint16_t *counts, int64_t *held)
{
    const int rows = dims[0], columns = dims[1], channels = dims[2];
    for (int y = rows - 1; y >= 0; --y) {
        for (int x = 0; x < columns; ++x) {
            uint8_t header[kBlockHeaderBytes];
            if (!SeekTo(f, position)) return -32;
            if (std::fread(header, 1, sizeof header, f) != sizeof header) return -33;
            const BlockFormat format = FormatOf(header);
            if (!format.supported || blockLength / format.elementBytes < channels ||
                !ReadCounts(f, format, counts + (int64_t(y) * columns + x) * channels,
                            size_t(channels), held)) {
                return -33;
            }
            position = LoadI32(header + kNextBlockAt);
        }
    }
    return 0;
}

// ----- the measurement description as text ---------------------------------

enum class Kind : uint8_t { Text, Int8, Int16, Int32, Float32 };

struct Field {
    const char *name;
    Kind kind;
    int width;  // bytes
};

// The fields of a measurement description, in file order.
constexpr Field kMeasurementFields[] = {
    {"time", Kind::Text, 9},          {"date", Kind::Text, 11},
    {"mod_ser_no", Kind::Text, 16},   {"meas_mode", Kind::Int16, 2},
    {"cfd_ll", Kind::Float32, 4},     {"cfd_lh", Kind::Float32, 4},
    {"cfd_zc", Kind::Float32, 4},     {"cfd_hf", Kind::Float32, 4},
    {"syn_zc", Kind::Float32, 4},     {"syn_fd", Kind::Int16, 2},
    {"syn_hf", Kind::Float32, 4},     {"tac_r", Kind::Float32, 4},
    {"tac_g", Kind::Int16, 2},        {"tac_of", Kind::Float32, 4},
    {"tac_ll", Kind::Float32, 4},     {"tac_lh", Kind::Float32, 4},
    {"adc_re", Kind::Int16, 2},       {"eal_de", Kind::Int16, 2},
    {"ncx", Kind::Int16, 2},          {"ncy", Kind::Int16, 2},
    {"page", Kind::Int16, 2},         {"col_t", Kind::Float32, 4},
    {"rep_t", Kind::Float32, 4},      {"stopt", Kind::Int16, 2},
    {"overfl", Kind::Int8, 1},        {"use_motor", Kind::Int16, 2},
    {"steps", Kind::Int16, 2},        {"offset", Kind::Float32, 4},
    {"dither", Kind::Int16, 2},       {"incr", Kind::Int16, 2},
    {"mem_bank", Kind::Int16, 2},     {"mod_type", Kind::Text, 16},
    {"syn_th", Kind::Float32, 4},     {"dead_time_comp", Kind::Int16, 2},
    {"polarity_l", Kind::Int16, 2},   {"polarity_f", Kind::Int16, 2},
    {"polarity_p", Kind::Int16, 2},   {"linediv", Kind::Int16, 2},
    {"accumulate", Kind::Int16, 2},   {"flbck_y", Kind::Int32, 4},
    {"flbck_x", Kind::Int32, 4},      {"bord_u", Kind::Int32, 4},
    {"bord_l", Kind::Int32, 4},       {"pix_time", Kind::Float32, 4},
    {"pix_clk", Kind::Int16, 2},      {"trigger", Kind::Int16, 2},
    {"scan_x", Kind::Int32, 4},       {"scan_y", Kind::Int32, 4},
    {"scan_rx", Kind::Int32, 4},      {"scan_ry", Kind::Int32, 4},
    {"fifo_typ", Kind::Int16, 2},     {"epx_div", Kind::Int32, 4},
    {"mod_type_code", Kind::Int32, 4},
};

constexpr int OffsetOf(const char *name)
{
    int offset = 0;
    for (const Field &field : kMeasurementFields) {
        if (std::string_view(field.name) == name) return offset;
        offset += field.width;
    }
    return offset;
}
constexpr int kMeasurementBytes = OffsetOf("");
static_assert(kMeasurementBytes == 199);
static_assert(OffsetOf("tac_r") == kTacRAt && OffsetOf("adc_re") == kAdcReAt &&
              OffsetOf("incr") == kIncrAt && OffsetOf("scan_x") == kScanXAt);

std::string MeasurementText(const uint8_t *block)
{
    std::string text;
    const uint8_t *p = block;
    for (const Field &field : kMeasurementFields) {
        char value[32];
        switch (field.kind) {
        case Kind::Text: {
            const char *chars = reinterpret_cast<const char *>(p);
            const size_t n = strnlen(chars, size_t(field.width));
            std::memcpy(value, chars, n);
            value[n] = '\0';
            break;
        }
        case Kind::Int8: std::snprintf(value, sizeof value, "%hd", short(int8_t(p[0]))); break;
        case Kind::Int16: std::snprintf(value, sizeof value, "%hd", LoadI16(p)); break;
        case Kind::Int32: std::snprintf(value, sizeof value, "%d", LoadI32(p)); break;
        case Kind::Float32: std::snprintf(value, sizeof value, "%.6e", double(LoadF32(p))); break;
        }
        text.append(field.name).append(": ").append(value).append("\n");
        p += field.width;
    }
    return text;
}

}  // namespace

int ReadSdtData(const char *path, SdtDataInfo *info, void **top)
{
    info->data = nullptr;
    info->heldCounts = 0;
    info->blocks = info->blocksLeftOut = 0;
    *top = nullptr;
    File file(std::fopen(path, "rb"));
    if (!file) return -10;
    FILE *f = file.get();

    uint8_t b[16];
    // data_block_offset, data_block_count, data_block_length, meas_desc_offset,
    // meas_desc_count
    if (!SeekTo(f, kHeaderDataBlockAt)) return -11;
    if (int result = ReadFields(f, {4, 2, 4, 4, 2}, b, -12)) return result;
    const int64_t dataBlockOffset = LoadI32(b);
    const int dataBlockCount = LoadI16(b + 4);
    const int64_t dataBlockLength = LoadI32(b + 6);
    const int64_t measDesc = LoadI32(b + 10);

    if (int result = ReadFieldsAt(f, measDesc + kTacRAt, {4, 2}, b, -17, -18)) return result;
    info->timeRange = LoadF32(b) / float(LoadI16(b + 4));
    if (int result = ReadFieldsAt(f, measDesc + kAdcReAt, {2}, b, -20, -21)) return result;
    const int adcRe = LoadI16(b);
    if (int result = ReadFieldsAt(f, measDesc + kIncrAt, {2}, b, -22, -23)) return result;
    const int incr = LoadI16(b);
    if (int result = ReadFieldsAt(f, measDesc + kScanXAt, {4, 4}, b, -24, -25)) return result;
    const int32_t scanX = LoadI32(b), scanY = LoadI32(b + 4);
    info->height = scanY;
    info->width = scanX;
    info->timeChannels = int16_t(adcRe);

    uint8_t header[kBlockHeaderBytes];
    const bool seekable = SeekTo(f, dataBlockOffset);
    const bool headerRead = seekable && std::fread(header, 1, sizeof header, f) == sizeof header;
    const BlockFormat format = headerRead ? FormatOf(header) : BlockFormat{};
    const int64_t blockCounts = std::max<int64_t>(dataBlockLength, 0) / format.elementBytes;

    // One block per pixel takes a block for every pixel, each holding one
    // curve. Other files hold a whole data set in each block (one per
    // detector channel) and are read from the first block, as it is
    // described by the first measurement description.
    const int64_t pixels = Volume(scanY, scanX, 1);
    Layout layout = dataBlockLength <= kLongestCurve * format.elementBytes ? Layout::SingleDecay
                                                                          : Layout::ImageInOneBlock;
    if (dataBlockCount >= 2 && pixels > 0 && dataBlockCount >= pixels &&
        dataBlockLength == int64_t(adcRe) * format.elementBytes) {
        layout = Layout::BlockPerPixel;
    }
    const Codes codes = CodesOf(layout);
    if (!seekable) return codes.seek;
    if (!headerRead || !format.supported) return codes.read;

    int dims[3] = {scanY, scanX, adcRe};
    if (layout == Layout::SingleDecay) {
        // The curve alone: the scan fields of a single decay are often 0.
        dims[0] = dims[1] = 1;
        info->height = info->width = 1;
    } else if (layout == Layout::ImageInOneBlock && Volume(scanY, scanX, adcRe) != blockCounts &&
               ImageFieldsFit(f, measDesc, adcRe, blockCounts, dims)) {
        info->height = dims[0];
        info->width = dims[1];
    }
    // Counts are never read past the end of their block, nor past the end of
    // the file; both are checked before allocating (zipped counts by the
    // least the file can hold them in).
    const int64_t wanted = layout == Layout::ImageInOneBlock ? Volume(dims[0], dims[1], adcRe) : adcRe;
    if (wanted > blockCounts) return codes.read;
    if (wanted > 0) {
        const int64_t blockBytes = kBlockHeaderBytes + StoredBytes(format, wanted);
        // the chain may start anywhere, but its blocks are distinct
        const int64_t needed = layout == Layout::BlockPerPixel ? pixels * blockBytes
                                                               : dataBlockOffset + blockBytes;
        if (needed > FileSize(f)) return codes.read;
    }
    const int64_t countsAt = dataBlockOffset + kBlockHeaderBytes;

    CountArray array;
    if (int result = MakeArray(dims, array)) return result;
    int64_t held = 0;
    if (layout == Layout::BlockPerPixel) {
        if (int result = ReadBlockPerPixel(f, dataBlockOffset, dataBlockLength, dims, array.Counts(),
                                           &held)) {
            return result;
        }
    } else {
        if (!SeekTo(f, countsAt)) return codes.seek;
        if (!ReadCounts(f, format, array.Counts(), size_t(wanted), &held)) return codes.read;
    }
    file.reset();

    if (incr > 1) {
        const int64_t n = int64_t(dims[0]) * dims[1] * dims[2];
        uint16_t *counts = array.Counts();
        for (int64_t i = 0; i < n; ++i) counts[i] = uint16_t(counts[i] / unsigned(incr));
    }
    info->heldCounts = held;
    info->blocks = std::max(dataBlockCount, 1);
    info->blocksLeftOut =
        int32_t(std::max<int64_t>(info->blocks - (layout == Layout::BlockPerPixel ? pixels : 1), 0));
    info->data = array.Counts();
    *top = array.top;
    array.block.release();
    return 0;
}

int ReadSdtInfo(const char *path, char **text)
{
    *text = nullptr;
    File file(std::fopen(path, "rb"));
    if (!file) return -1;
    FILE *f = file.get();

    // revision, info_offset, info_length, setup_offset, setup_length,
    // data_block_offset, data_block_count, data_block_length, meas_desc_offset
    uint8_t h[28];
    if (int result = ReadFields(f, {2, 4, 2, 4, 2, 4, 2, 4, 4}, h, -4)) return result;
    const int64_t infoOffset = LoadI32(h + 2), setupOffset = LoadI32(h + 8);
    const int64_t measDesc = LoadI32(h + 24);
    // The block lengths are taken as unsigned: a negative length means
    // nothing.
    const size_t infoLength = LoadU16(h + 6), setupLength = LoadU16(h + 12);

    static constexpr char kInfoHeading[] = "INFO BLOCK:\n";
    static constexpr char kSetupHeading[] = "SETUP BLOCK:\n";
    static constexpr char kMeasHeading[] = "FIRST MEASUREMENT DESCRIPTION BLOCK:\n";
    const size_t capacity = infoLength + setupLength + 2000;
    std::unique_ptr<char, FreeDeleter> out(static_cast<char *>(std::malloc(capacity)));
    if (!out) return -2;
    char *end = out.get();
    auto append = [&end](const char *s, size_t n) {
        std::memcpy(end, s, n);
        end += n;
    };

    append(kInfoHeading, sizeof kInfoHeading - 1);
    if (!SeekTo(f, infoOffset)) return -13;
    if (std::fread(end, 1, infoLength, f) != infoLength) return -14;
    end += infoLength;
    append(kSetupHeading, sizeof kSetupHeading - 1);
    if (!SeekTo(f, setupOffset)) return -15;
    if (std::fread(end, 1, setupLength, f) != setupLength) return -16;
    end += setupLength;
    if (!SeekTo(f, measDesc)) return -17;
    append(kMeasHeading, sizeof kMeasHeading - 1);
    uint8_t block[kMeasurementBytes];
    if (std::fread(block, 1, sizeof block, f) != sizeof block) return -20;
    // The headings (62 bytes) and 53 lines of at most 33 characters fit the
    // 2000 bytes beside the two blocks.
    const std::string lines = MeasurementText(block);
    append(lines.c_str(), lines.size() + 1);
    *text = out.release();
    return 0;
}
