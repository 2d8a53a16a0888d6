// Resource files: the parser the panel loader and the resource generator
// share.
#include <string>

#include "internal/uirparse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uir::File contents;
    std::string error;
    uir::Parse(std::string(reinterpret_cast<const char *>(data), size), "fuzz.uir", contents, error);
    return 0;
}
