// Bio-Rad PIC files: the header record and the notes.
#include <memory>

#include "ImageIO.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::QuietEngine();
    const char *path = fuzz::WriteInput(data, size, ".pic");
    auto info = std::make_unique<BioradPICInfo>();
    TWN_readInfoFromBioradPICFile(path, info.get());
    return 0;
}
