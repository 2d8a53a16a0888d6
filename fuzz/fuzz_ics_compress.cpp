// Compress data (.ids.Z) behind a valid version 1 ICS header, through the
// data reader (as stored and converted to another type) and the stack
// reader (keeping fewer planes than the file has, and all of them). The
// first byte of the input picks the element type, the byte order and the
// number of planes; the rest is the .ids.Z file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ImageIO.h"
#include "fuzz_support.h"
#include "ipi_loader.h"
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

std::string Header(const Element &e, bool reversed, int planes)
{
    std::string order;
    for (int i = 0; i < e.bits / 8; ++i) {
        order += '\t' + std::to_string(reversed ? e.bits / 8 - i : i + 1);
    }
    return "\t\nics_version\t1.0\nfilename\tinput\nlayout\tparameters\t4\n"
           "layout\torder\tbits\tx\ty\tz\nlayout\tsizes\t" +
           std::to_string(e.bits) + "\t" + std::to_string(kWidth) + "\t" +
           std::to_string(kHeight) + "\t" + std::to_string(planes) +
           "\nrepresentation\tformat\t" + e.format + "\nrepresentation\tsign\t" + e.sign +
           "\nrepresentation\tcompression\tcompress\nrepresentation\tbyte_order" + order +
           "\nend\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool loaderSet = [] {
        ipiLoaderSetLibraryFile(KALMIO_VISION_LIBRARY_FILE);
        return true;
    }();
    (void)loaderSet;
    if (size < 1) {
        return 0;
    }
    fuzz::QuietEngine();
    const Element &element = kElements[data[0] % 4];
    const bool reversed = (data[0] >> 2) & 1;
    const int planes = 1 + (data[0] >> 3) % kMaxPlanes;
    fuzz::WriteInput(data + 1, size - 1, ".ids");
    const std::string header = Header(element, reversed, planes);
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
        IPIImageRef images[kMaxPlanes] = {};
        TWN_OpenImageStackNoPrompt(images, kept, &nDims, dims, path);
        for (IPIImageRef image : images) {
            if (image != 0) {
                IPI_Dispose(image);
            }
        }
    }
    TWN_DestroyICSHistory();
    return 0;
}
