// Bio-Rad PIC files: the planes as a stack of images, as many as a caller
// asking for up to 4096 gets.
#include <vector>

#include "ImageIO.h"
#include "fuzz_support.h"
#include "ipi_loader.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The image-object library built beside the harness.
    ipiLoaderSetLibraryFile(KALMIO_VISION_LIBRARY_FILE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::QuietEngine();
    const char *path = fuzz::WriteInput(data, size, ".pic");
    std::vector<IPIImageRef> images(4096, 0);
    int nDims = 0, dims[3] = {};
    TWN_readImageStackFromBioradPICFile(path, images.data(), int(images.size()), &nDims, dims);
    // Images made are the caller's whatever the result.
    for (IPIImageRef image : images) {
        if (image != 0) {
            IPI_Dispose(image);
        }
    }
    return 0;
}
