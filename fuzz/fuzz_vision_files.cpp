// Image files of the image-object library (BMP, TIFF, AIPD) through its C
// interface: what the file holds, then a read into an image of the type
// that suits it, as the program's reader of these files chooses it. The
// library is opened from the build folder, so that the harness runs its
// instrumented code.
#include "fuzz_support.h"
#include "ipi.h"
#include "ipi_loader.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ipiLoaderSetLibraryFile(KALMIO_VISION_LIBRARY_FILE);
    // Opened now, so that the fuzzer counts its code from the first input.
    IPI_InitSys();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The library tells the formats apart by their first bytes.
    const char *path = fuzz::WriteInput(data, size, ".img");
    IPIFileInfo info{};
    if (IPI_GetFileInfo(path, &info) != 0) return 0;
    const int type = info.kind == IPI_KIND_COLOUR    ? IPI_PIXEL_RGB32
                     : info.kind == IPI_KIND_COMPLEX ? IPI_PIXEL_COMPLEX
                     : info.bitsPerPixel == 16       ? IPI_PIXEL_I16
                     : info.bitsPerPixel == 32       ? IPI_PIXEL_SGL
                                                     : IPI_PIXEL_U8;
    IPIImageRef image = 0;
    // A border, so that rows are reached through a stride wider than the
    // picture.
    if (IPI_Create(&image, type, 2) != 0) return 0;
    int table[256];
    int count = 0;
    IPI_ReadFile(image, path, 1, table, &count);
    IPI_Dispose(image);
    return 0;
}
