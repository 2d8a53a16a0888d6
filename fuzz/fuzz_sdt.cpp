// SDT files: the info text and the counts of the first data set.
#include <cstdlib>

#include "fuzz_support.h"
#include "sdt_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = fuzz::WriteInput(data, size, ".sdt");
    char *text = nullptr;
    if (ReadSdtInfo(path, &text) == 0) {
        std::free(text);
    }
    SdtDataInfo info{};
    void *top = nullptr;
    if (ReadSdtData(path, &info, &top) == 0) {
        std::free(info.data);
    }
    return 0;
}
