// Compressed data behind a valid ICS header, through the data reader (as
// stored and converted to another type) and the stack reader (keeping fewer
// planes than the file has, and all of them): compress data (.ids.Z, which
// the library decodes itself) of a version 1 header, or gzip data (which
// libics inflates) named by a version 2 header. The first byte of the input
// picks the element type, the byte order, the number of planes and the
// compression; the rest is the data file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ImageIO.h"
#include "fuzz_stack.h"
#include "userint.h"

namespace {

struct Element {
    const char *format, *sign;
    int bits, cviType;
};

const Element kElements[] = {
    {"integer", "unsigned", 8, VAL_UNSIGNED_CHAR},
    {"integer", "signed", 16, VAL_SHORT_INTEGER},
    {"integer", "unsigned", 16, VAL_UNSIGNED_SHORT_INTEGER},
    {"real", "signed", 32, VAL_FLOAT},
};

constexpr int kWidth = 32;
constexpr int kHeight = 16;
constexpr int kMaxPlanes = 8;

// gzip: a version 2 header that names the data file; compress: a version 1
// header, whose data file is its .ids.
std::string Header(const Element &e, bool reversed, int planes, const char *gzipData)
{
    std::string order;
    for (int i = 0; i < e.bits / 8; ++i) {
        order += '\t' + std::to_string(reversed ? e.bits / 8 - i : i + 1);
    }
    const std::string source =
        gzipData ? std::string("source\tfile\t") + gzipData + "\nsource\toffset\t0\n" : "";
    return std::string("\t\nics_version\t") + (gzipData ? "2.0" : "1.0") +
           "\nfilename\tinput\n" + source +
           "layout\tparameters\t4\nlayout\torder\tbits\tx\ty\tz\nlayout\tsizes\t" +
           std::to_string(e.bits) + "\t" + std::to_string(kWidth) + "\t" +
           std::to_string(kHeight) + "\t" + std::to_string(planes) +
           "\nrepresentation\tformat\t" + e.format + "\nrepresentation\tsign\t" + e.sign +
           "\nrepresentation\tcompression\t" + (gzipData ? "gzip" : "compress") +
           "\nrepresentation\tbyte_order" + order + "\nend\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    fuzz::QuietEngine();
    const Element &element = kElements[data[0] % 4];
    const bool reversed = (data[0] >> 2) & 1;
    const int planes = 1 + (data[0] >> 3) % kMaxPlanes;
    const bool gzip = (data[0] >> 6) & 1;
    const char *ids = fuzz::WriteInput(data + 1, size - 1, ".ids");
    const std::string header = Header(element, reversed, planes, gzip ? ids : nullptr);
    const char *path = fuzz::WriteInput(reinterpret_cast<const uint8_t *>(header.data()),
                                        header.size(), ".ics");

    void *top = nullptr, *block = nullptr;
    int nDims = 0, dims[8] = {}, bytes = 0;
    for (int type : {element.cviType, int(VAL_DOUBLE)}) {
        if (TWN_readDaaFromICSFile(path, &top, &block, &nDims, dims, type, &bytes) == 0) {
            std::free(block);
        }
    }
    for (int kept : {1, kMaxPlanes}) {
        fuzz::OpenPathAsStack(path, kept);
    }
    TWN_DestroyICSHistory();
    return 0;
}
