// Image-file library: where an ICS file's data are, and reading them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <libics_ll.h>

#include "ImageIO_internal.h"
#include "unlzw.h"

// Compress data are put in the machine's byte order as libics puts them;
// on a little-endian machine that follows the file's byte order alone.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian byte order assumed");

namespace imageio {

namespace {

// The file holding an opened ICS file's data, where they start and how they
// are stored, found as libics finds them when it opens the data.
struct DataSource {
    bool found = false;
    std::string name;
    uint64_t offset = 0;
    Ics_Compression compression = IcsCompr_uncompressed;
};

// Whether libics would take the file as there (it tries to open it): a
// regular file this process may read, or anything else of that name, which
// the readers refuse. Opening a pipe or a device to find out could block or
// act on it.
bool Openable(const char *name)
{
    struct stat st;
    if (stat(name, &st) != 0) {
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        return true;
    }
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

DataSource FindDataSource(const ICS *ics)
{
    DataSource source;
    source.compression = ics->compression;
    if (ics->version == 1) {
        // The .ids file beside the header, or else its .ids.gz or .ids.Z.
        char name[ICS_MAXPATHLEN + 4];
        IcsGetIdsName(name, ics->filename);
        source.name = name;
        if (!Openable(name)) {
            if (Openable((source.name + ".gz").c_str())) {
                source.name += ".gz";
                source.compression = IcsCompr_gzip;
            } else if (Openable((source.name + ".Z").c_str())) {
                source.name += ".Z";
                source.compression = IcsCompr_compress;
            } else {
                return source;
            }
        }
    } else {
        if (ics->srcFile[0] == '\0') {
            return source;
        }
        source.name = ics->srcFile;
        source.offset = ics->srcOffset;
    }
    source.found = true;
    return source;
}

}  // namespace

// Plain data must all be there. Deflate makes data at most 1032 times
// smaller; compress's codes are 9 bits at least and each stands for at most
// 65281 bytes (the longest string its table of 65536 entries can hold).
bool DataFileHolds(const ICS *ics, size_t dataBytes)
{
    constexpr uint64_t kLargestInflateRatio = 1032;
    constexpr uint64_t kLongestLzwString = 65281;
    const DataSource source = FindDataSource(ics);
    struct stat st;
    if (!source.found || stat(source.name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    const uint64_t size = uint64_t(st.st_size);
    const uint64_t stored = size > source.offset ? size - source.offset : 0;
    switch (source.compression) {
    case IcsCompr_uncompressed:
        return stored >= dataBytes;
    case IcsCompr_gzip:
        return stored >= dataBytes / kLargestInflateRatio;
    case IcsCompr_compress:
        return static_cast<unsigned __int128>(stored) * 8 / 9 * kLongestLzwString >= dataBytes;
    default:
        return true;
    }
}

struct IcsData::Compressed {
    struct Closer {
        void operator()(std::FILE *f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file;
    std::unique_ptr<unlzw::Decoder> decoder;
    int bytes = 0;                      // the element's
    int order[ICS_MAX_IMEL_SIZE] = {};  // where each byte of an element goes
    bool reorder = false;
};

IcsData::IcsData(ICS *ics) : ics_(ics) {}

IcsData::~IcsData() = default;

bool IcsData::OpenCompressed()
{
    const DataSource source = FindDataSource(ics_);
    if (!source.found || source.compression != IcsCompr_compress) {
        return true;  // libics reads these (and answers for what it cannot find)
    }
    compressed_ = std::make_unique<Compressed>();  // from here on, libics is not asked
    Compressed *c = compressed_.get();
    // Only a regular file, whatever took its name since it was checked.
    const int fd = open(source.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        c->file.reset(fdopen(fd, "rb"));
    }
    if (fd >= 0 && !c->file) {
        close(fd);
    }
    if (!c->file || source.offset > uint64_t(INT64_MAX) ||
        fseeko(c->file.get(), off_t(source.offset), SEEK_SET) != 0) {
        return false;
    }
    c->decoder = std::make_unique<unlzw::Decoder>(c->file.get());
    // libics reorders unless the file's order is the machine's own or has a
    // 0 among the element's bytes; the header check has made sure that the
    // order is a permutation of 1 to the element's bytes, or not given.
    c->bytes = int(IcsGetDataTypeSize(ics_->imel.dataType));
    if (c->bytes < 1 || c->bytes > ICS_MAX_IMEL_SIZE) {
        return false;
    }
    bool different = false, empty = false;
    for (int i = 0; i < c->bytes; ++i) {
        const int position = ics_->byteOrder[i];
        if (position < 0 || position > c->bytes) {
            return false;
        }
        different |= position != i + 1;
        empty |= position == 0;
        c->order[i] = position - 1;  // byte i of the file's element goes there
    }
    c->reorder = different && !empty;
    return true;
}

bool IcsData::Start()
{
    if (!started_) {
        started_ = true;
        failed_ = !OpenCompressed();
    }
    return !failed_;
}

bool IcsData::Read(void *dest, size_t n)
{
    if (!Start()) {
        return false;
    }
    Compressed *c = compressed_.get();
    if (!c) {
        failed_ = IcsGetDataBlock(ics_, dest, n) != IcsErr_Ok;
        return !failed_;
    }
    auto *out = static_cast<unsigned char *>(dest);
    // Reordered data come in whole elements only, as libics takes them.
    if (c->decoder->Read(out, n) != n || (c->reorder && n % size_t(c->bytes) != 0)) {
        failed_ = true;
        return false;
    }
    if (c->reorder) {
        unsigned char element[ICS_MAX_IMEL_SIZE];
        for (size_t at = 0; at < n; at += size_t(c->bytes)) {
            for (int i = 0; i < c->bytes; ++i) {
                element[c->order[i]] = out[at + size_t(i)];
            }
            std::memcpy(out + at, element, size_t(c->bytes));
        }
    }
    return true;
}

bool IcsData::Skip(size_t n)
{
    if (!Start()) {
        return false;
    }
    if (!compressed_) {
        failed_ = IcsSkipDataBlock(ics_, n) != IcsErr_Ok;
    } else {
        failed_ = compressed_->decoder->Read(nullptr, n) != n;
    }
    return !failed_;
}

}  // namespace imageio
