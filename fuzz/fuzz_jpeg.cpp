// JPEG files: the pixels and the bitmap made of them.
#include <cstdlib>

#include "fuzz_support.h"
#include "jpg.h"
#include "userint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::QuietEngine();
    char *path = const_cast<char *>(fuzz::WriteInput(data, size, ".jpg"));
    int bitmap = 0, rowBytes = 0, bits = 0, width = 0, height = 0;
    unsigned char *pixels = nullptr;
    const int failed = Jpg_ReadBitmapFromFile(&bitmap, &pixels, &rowBytes, &bits, &width, &height, path);
    if (!failed) {
        DiscardBitmap(bitmap);
    }
    // On a failure to make the bitmap the block is ours as well; on other
    // failures it was never written.
    std::free(pixels);
    return 0;
}
