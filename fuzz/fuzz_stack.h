// Support for the image-stack harnesses: a file opened as a stack of
// image-object images through the open-by-extension function, as File >
// Open Image does, and every image it made disposed of, so that leaks are
// the reader's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ImageIO.h"
#include "fuzz_support.h"
#include "ipi_loader.h"

namespace fuzz {

// Opens the file at path as a stack of at most max images. The images are
// those of the image-object library this build made (its path is given by
// the build), opened in place of the usual search.
inline void OpenPathAsStack(const char *path, int max)
{
    static const bool libraryChosen = (ipiLoaderSetLibraryFile(KALMIO_VISION_LIBRARY_FILE), true);
    (void)libraryChosen;
    QuietEngine();
    static std::vector<IPIImageRef> images;
    images.assign(size_t(max), 0);
    int nDims = 0, dims[8] = {};
    int colourTable[256] = {}, colourCount = 0;
    TWN_OpenImageStackWithColourTableNoPrompt(images.data(), max, &nDims, dims, colourTable,
                                              &colourCount, path);
    for (IPIImageRef image : images) {
        if (image != 0) {
            IPI_Dispose(image);
        }
    }
}

// Opens the input, written as "input<extension>", as a stack of at most max
// images.
inline void OpenAsStack(const uint8_t *data, size_t size, const char *extension, int max)
{
    OpenPathAsStack(WriteInput(data, size, extension), max);
}

}  // namespace fuzz
