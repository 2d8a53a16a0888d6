// Image-file library: where an ICS file's data are, and reading them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <libics_ll.h>

#include "ImageIO_internal.h"
#include "unlzw.h"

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

// The order libics gives an element's bytes in memory, as its own table of
// the element's byte positions (1 to bytes).
void MachineByteOrder(Ics_DataType type, int bytes, int order[ICS_MAX_IMEL_SIZE])
{
    const uint16_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    const bool little = first == 1;
    const bool complex = type == Ics_complex32 || type == Ics_complex64;
    for (int i = 0; i < bytes; ++i) {
        if (little) {
            order[i] = i + 1;
        } else if (complex) {
            // Each half on its own.
            const int half = bytes / 2;
            order[i] = i < half ? half - i : bytes - (i - half);
        } else {
            order[i] = bytes - i;
        }
    }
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
    std::FILE *file = nullptr;
    unlzw::Decoder *decoder = nullptr;
    int bytes = 0;  // the element's
    int order[ICS_MAX_IMEL_SIZE] = {};
    bool reorder = false;

    ~Compressed()
    {
        delete decoder;
        if (file) {
            std::fclose(file);
        }
    }
};

IcsData::IcsData(ICS *ics) : ics_(ics) {}

IcsData::~IcsData()
{
    delete compressed_;
}

bool IcsData::OpenCompressed()
{
    const DataSource source = FindDataSource(ics_);
    if (!source.found || source.compression != IcsCompr_compress) {
        return true;  // libics reads these (and answers for what it cannot find)
    }
    auto *c = new Compressed;
    compressed_ = c;  // from here on, libics is never asked for the data
    // Only a regular file, whatever took its name since it was checked.
    const int fd = open(source.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !(c->file = fdopen(fd, "rb"))) {
        if (fd >= 0) {
            close(fd);
        }
        return false;
    }
    if (source.offset > uint64_t(INT64_MAX) ||
        fseeko(c->file, off_t(source.offset), SEEK_SET) != 0) {
        return false;
    }
    c->decoder = new unlzw::Decoder(c->file);
    // libics reorders unless the file's order is the machine's own or has a
    // 0 among the element's bytes; the header check has made sure that the
    // order is a permutation of 1 to the element's bytes, or not given.
    const Ics_DataType type = ics_->imel.dataType;
    c->bytes = int(IcsGetDataTypeSize(type));
    if (c->bytes < 1 || c->bytes > ICS_MAX_IMEL_SIZE) {
        return false;
    }
    int machine[ICS_MAX_IMEL_SIZE];
    MachineByteOrder(type, c->bytes, machine);
    bool different = false, empty = false;
    for (int i = 0; i < c->bytes; ++i) {
        different |= ics_->byteOrder[i] != machine[i];
        empty |= ics_->byteOrder[i] == 0;
        if (ics_->byteOrder[i] < 0 || ics_->byteOrder[i] > c->bytes ||
            machine[i] < 1 || machine[i] > c->bytes) {
            return false;
        }
    }
    c->reorder = different && !empty;
    // Byte i of each element in the file goes to the element's byte that
    // stands at position order[i] in the machine's order.
    if (c->reorder) {
        for (int i = 0; i < c->bytes; ++i) {
            const int position = ics_->byteOrder[i];
            for (int j = 0; j < c->bytes; ++j) {
                if (machine[j] == position) {
                    c->order[i] = j;
                }
            }
        }
    }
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
    Compressed *c = compressed_;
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
