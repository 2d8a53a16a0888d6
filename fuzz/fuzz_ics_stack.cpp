// The ICS stack reader: a header and its data read into a stack of images of
// the image-object library, through the stack call that picks the reader by
// the file's extension. The same bytes also stand as the header's .ids data
// file, for version 1 headers.
#include <cstdint>

#include "ImageIO.h"
#include "fuzz_support.h"
#include "ipi_loader.h"

namespace {

// As many images as a caller of the stack reader typically asks for.
constexpr int kMaxImages = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool loaderSet = [] {
        ipiLoaderSetLibraryFile(KALMIO_VISION_LIBRARY_FILE);
        return true;
    }();
    (void)loaderSet;
    fuzz::QuietEngine();
    fuzz::WriteInput(data, size, ".ids");
    const char *path = fuzz::WriteInput(data, size, ".ics");

    IPIImageRef images[kMaxImages] = {};
    int nDims = 0, dims[8] = {};
    TWN_OpenImageStackNoPrompt(images, kMaxImages, &nDims, dims, path);
    for (IPIImageRef image : images) {
        if (image != 0) {
            IPI_Dispose(image);
        }
    }
    TWN_DestroyICSHistory();
    return 0;
}
