// Image-file library: Bio-Rad PIC files, their header and notes and their
// planes as a stack of images.
//
// A PIC file is little-endian: a 76-byte header, npic planes of nx x ny
// pixels (one byte each when byte_format is 1, two when it is 0), then notes
// of 96 bytes, bytes 2..5 of each 0 on the last one.
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ImageIO.h"
#include "ImageIO_internal.h"
#include "ImageIO_stacks.h"
#include "memavail.h"
#include "userint.h"

using namespace imageio;

namespace {

const char kInfoOpen[] = "TWN_readInfoFromBioradPICFile\nError opening file.";
const char kStackOpen[] = "TWN_readImageStackFromBioradPICFile\nError opening file.";
const char kStackMemory[] = "TWN_readImageStackFromBioradPICFile\nMemory allocation error.";
const char kFileIdWarning[] =
    "By the way, this image stack failed the Biorad file ID test!\nHave a nice day.";
const char kProgressTitle[] = "Loading Biorad Stack";

constexpr long kHeaderBytes = 76;
constexpr int kNoteBytes = 96;
constexpr int kMaxNotes = 256;
constexpr int kFileId = 12345;

struct CloseFile {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// Header fields are read byte by byte, lowest first, whatever the host's
// byte order; bytes past the end of the file read as 0.
unsigned ReadU16(std::FILE *f)
{
    unsigned char b[2] = {};
    if (std::fread(b, 1, 2, f) != 2) {
        return 0;
    }
    return unsigned(b[0]) + 256u * b[1];
}

uint32_t ReadU32(std::FILE *f)
{
    unsigned char b[4] = {};
    if (std::fread(b, 1, 4, f) != 4) {
        return 0;
    }
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

struct Geometry {
    unsigned nx = 0, ny = 0, npic = 0;
    unsigned bytesPerPixel = 1;
    uint64_t planeBytes = 0;
};

// nx, ny, npic and the pixel size (byte_format 0: 16-bit pixels).
Geometry ReadGeometry(std::FILE *f)
{
    Geometry g;
    g.nx = ReadU16(f);
    g.ny = ReadU16(f);
    g.npic = ReadU16(f);
    std::fseek(f, 14, SEEK_SET);
    g.bytesPerPixel = ReadU16(f) == 0 ? 2 : 1;
    g.planeBytes = uint64_t(g.nx) * g.ny * g.bytesPerPixel;
    return g;
}

void CheckFileId(unsigned fileId)
{
    if (fileId != kFileId) {
        MessagePopup(kWarningTitle, kFileIdWarning);
    }
}

// One whitespace-delimited token from the current position, at most
// size - 1 characters, ending as a string at its first zero byte.
void ReadToken(std::FILE *f, char *out, size_t size)
{
    int c = std::fgetc(f);
    while (c != EOF && std::isspace(c)) {
        c = std::fgetc(f);
    }
    size_t n = 0;
    while (c != EOF && !std::isspace(c) && n + 1 < size) {
        out[n++] = char(c);
        c = std::fgetc(f);
    }
    out[n] = '\0';
}

}  // namespace

int TWN_readInfoFromBioradPICFile(const char *path, BioradPICInfo *info)
{
    File f(path && info ? std::fopen(path, "rb") : nullptr);
    if (!f) {
        ShowError(kInfoOpen);
        return -1;
    }
    const Geometry g = ReadGeometry(f.get());
    WaitCursor cursor;
    ProgressDialog dialog(kProgressTitle);
    std::fseek(f.get(), 6, SEEK_SET);
    info->ramp1_min = int(ReadU16(f.get()));
    info->ramp1_max = int(ReadU16(f.get()));
    info->notes = int(ReadU32(f.get()));
    info->byte_format = int(ReadU16(f.get()));
    info->image_number = int(ReadU16(f.get()));
    ReadToken(f.get(), info->name, sizeof info->name);
    std::fseek(f.get(), 50, SEEK_SET);
    info->merged = int(ReadU16(f.get()));
    info->colour1 = int(ReadU16(f.get()));
    info->file_id = int(ReadU16(f.get()));
    info->ramp2_min = int(ReadU16(f.get()));
    info->ramp2_max = int(ReadU16(f.get()));
    info->colour2 = int(ReadU16(f.get()));
    info->edited = int(ReadU16(f.get()));
    info->lens = int(ReadU16(f.get()));
    const uint32_t mag = ReadU32(f.get());
    info->mag_factor = std::bit_cast<float>(mag);
    CheckFileId(unsigned(info->file_id));

    // Past the planes to the notes, one plane at a time for the progress.
    int64_t position = kHeaderBytes;
    for (unsigned i = 0; i < g.npic; ++i) {
        position += int64_t(g.planeBytes);
        if (dialog.Cancelled(int(100.0 * i / g.npic))) {
            return -1;
        }
    }
    if (fseeko(f.get(), off_t(position), SEEK_SET) != 0) {
        return 0;
    }
    for (int k = 0; k < kMaxNotes; ++k) {
        char note[kNoteBytes];
        if (std::fread(note, 1, kNoteBytes, f.get()) != size_t(kNoteBytes)) {
            break;
        }
        std::memcpy(info->note_list[k], note, kNoteBytes);
        if (note[2] == 0 && note[3] == 0 && note[4] == 0 && note[5] == 0) {
            break;
        }
    }
    return 0;
}

int TWN_readImageStackFromBioradPICFile(const char *path, IPIImageRef *images, int max,
                                        int *nDims, int dims[3])
{
    File f(path ? std::fopen(path, "rb") : nullptr);
    if (!f) {
        ShowError(kStackOpen);
        return -31;
    }
    const Geometry g = ReadGeometry(f.get());
    // Images are made only for the planes the file holds, a partly held
    // last one included (what it lacks reads as 0): a cut-short file counts
    // as a stack of that many planes. No plane of a real file is larger
    // than the whole file, and a file holds at least part of its first
    // plane: other headers are refused before anything is allocated.
    struct stat st;
    const uint64_t fileBytes =
        fstat(fileno(f.get()), &st) == 0 && S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
    const uint64_t dataBytes = fileBytes > uint64_t(kHeaderBytes) ? fileBytes - kHeaderBytes : 0;
    // Planes without pixels hold nothing: no images for them.
    const unsigned npic =
        g.planeBytes == 0
            ? 0
            : unsigned(std::min<uint64_t>(g.npic, (dataBytes + g.planeBytes - 1) / g.planeBytes));
    const int n = max < int(npic) ? (max > 0 ? max : 0) : int(npic);
    if (max > 0 && g.npic > 0 && (g.planeBytes > fileBytes || (g.planeBytes > 0 && npic == 0))) {
        char text[256];
        std::snprintf(text, sizeof text, kExtremelyLargeStack, int(g.nx), int(g.ny), int(g.npic));
        ShowError(text);
        return -33;
    }
    // The images and the plane buffer must fit in the memory available
    // before any is made.
    if (n > 0 && !sysmem::FitsBlocks(uint64_t(n) + 1, g.planeBytes)) {
        ShowError(kStackMemory);
        return -33;
    }
    const bool wide = g.bytesPerPixel == 2;
    if ((n > 0 && !images) || SetUpStack(images, n, wide ? IPI_PIXEL_I16 : IPI_PIXEL_U8) != 0) {
        return -33;
    }
    WaitCursor cursor;
    ProgressDialog dialog(kProgressTitle);
    std::fseek(f.get(), 54, SEEK_SET);
    CheckFileId(ReadU16(f.get()));

    unsigned char *plane = nullptr;
    if (n > 0) {
        plane = static_cast<unsigned char *>(std::calloc(size_t(g.planeBytes), 1));
        if (!plane) {
            dialog.Close();
            ShowError(kStackMemory);
            return -33;
        }
    }
    std::unique_ptr<unsigned char, decltype(&std::free)> owner(plane, &std::free);
    std::fseek(f.get(), kHeaderBytes, SEEK_SET);
    for (int i = 0; i < n; ++i) {
        // What the file no longer holds reads as 0.
        const size_t got = std::fread(plane, 1, size_t(g.planeBytes), f.get());
        std::memset(plane + got, 0, size_t(g.planeBytes) - got);
        if (wide && std::endian::native == std::endian::big) {
            for (size_t k = 0; k + 1 < got; k += 2) {
                std::swap(plane[k], plane[k + 1]);
            }
        }
        IPI_ArrayToImage(images[i], wide ? IPI_ARRAY_UNSIGNED_SHORT : IPI_ARRAY_UNSIGNED_CHAR,
                         plane, int(g.nx), int(g.ny));
        if (dialog.Cancelled(int(100.0 * i / g.npic))) {
            return -34;
        }
    }
    if (nDims) {
        *nDims = npic < 2 ? 2 : 3;
        dims[0] = int(g.nx);
        dims[1] = int(g.ny);
        dims[2] = int(npic);
    }
    return 0;
}
