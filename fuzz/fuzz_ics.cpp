// ICS files: the layout, the data (as stored and converted to another
// element type, and through the open call that reorders by the labels) and
// the history. The input is the header file; the same bytes also stand as
// its .ids data file, for version 1 headers.
#include <cstdio>
#include <cstdlib>

#include "ImageIO.h"
#include "fuzz_support.h"
#include "userint.h"
#include "utility.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::QuietEngine();
    fuzz::WriteInput(data, size, ".ids");
    const char *path = fuzz::WriteInput(data, size, ".ics");

    int nDims = 0, dims[8] = {}, type = VAL_UNSIGNED_CHAR, bytes = 0;
    const bool described = TWN_getICSFileInfo(path, &nDims, dims, &type, &bytes) == 0;

    void *top = nullptr, *block = nullptr;
    char chosen[MAX_PATHNAME_LEN];
    std::snprintf(chosen, sizeof chosen, "%s", path);
    if (TWN_openIcsStackIntoDaa(chosen, 0, &top, &bytes, type, 0, &nDims, dims, "x y z t", &block,
                                nullptr) == 0) {
        std::free(block);
    }
    // Conversion to another element type, for data of at most 1 MB.
    if (described && bytes <= (1 << 20)) {
        const int other = type == VAL_DOUBLE ? VAL_SHORT_INTEGER : VAL_DOUBLE;
        if (TWN_readDaaFromICSFile(path, &top, &block, nullptr, dims, other, &bytes) == 0) {
            std::free(block);
        }
    }

    char *text = nullptr;
    if (TWN_ReadHistoryFromICSFile(path, &text) == 0) {
        std::free(text);
    }
    TWN_LoadICSHistory(path);
    TWN_DestroyICSHistory();
    return 0;
}
