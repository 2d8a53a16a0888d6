// Image-file library: one image to and from a JPEG file, and one image from
// the files the image-object library reads itself (BMP, TIFF, AIPD).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ImageIO.h"
#include "ImageIO_internal.h"
#include "ImageIO_stacks.h"
#include "jpg.h"
#include "memavail.h"
#include "userint.h"
#include "utility.h"

using namespace imageio;

namespace {

const char kSaveMemory[] = "TWN_saveImageStackToICSFile\nMemory allocation error.";
const char kMemory[] = "Memory allocation error.";
const char kSaveNotSupported[] = "TWN_saveImageToJPEGFile\nImage format not supported by JPEG.";
const char kReadImage[] = "Error %d reading image file.";
const char kNotSupported[] = "Not a supported JPEG file.";

// Blocks and the three colour planes (as arrays and as U8 images) of one
// call, released whatever way it leaves.
struct Planes {
    // Freed with std::free on exit, whether it was allocated by the save or handed back by the
    // JPEG reader.
    unsigned char *buffer = nullptr;
    unsigned char *plane[3] = {};
    IPIImageRef image[3] = {};
    ~Planes()
    {
        std::free(buffer);
        for (int k = 0; k < 3; ++k) {
            std::free(plane[k]);
            if (image[k] != 0) {
                IPI_Dispose(image[k]);
            }
        }
    }
    // Takes one block of the given size for each of the three planes. It fails on zero bytes or on
    // the first failed allocation; any planes already taken are released by the destructor.
    bool TakePlanes(uint64_t bytes)
    {
        for (unsigned char *&p : plane) {
            p = bytes > 0 ? static_cast<unsigned char *>(std::malloc(size_t(bytes))) : nullptr;
            if (!p) {
                return false;
            }
        }
        return true;
    }
    // The U8 images made here are disposed by the destructor, which disposes only handles that are
    // nonzero.
    void CreateImages()
    {
        for (IPIImageRef &image : image) {
            IPI_Create(&image, IPI_PIXEL_U8, 0);
        }
    }
};

}  // namespace

int TWN_SetJPEGCompression(int quality)
{
    // Clamps to 0..100: 150 becomes 100 and -5 becomes 0.
    defaultJPEGCompression = quality < 0 ? 0 : (quality > 100 ? 100 : quality);
    return 0;
}

int TWN_saveImageToJPEGFile(IPIImageRef image, const char *path, int quality)
{
    if (!path) {
        return 1;   // no file to open
    }
    ProgressDialog dialog("Saving JPEG Image");
    IPIImageInfo info{};
    const bool known = IPI_GetImageInfo(image, &info) == 0;
    const uint64_t pixels = BlockBytes(uint64_t(info.width), uint64_t(info.height));
    Planes work;
    // Float pixels would reach the JPEG module as 32-bit colour pixels, and
    // complex ones it cannot take at all.
    if (!known || info.pixelType == IPI_PIXEL_SGL || info.pixelType == IPI_PIXEL_COMPLEX) {
        dialog.Close();
        ShowError(kSaveNotSupported);
        return -39;
    }
    // The buffer holds the whole image at its own pixel size. For example, a 640 x 480 image at 4
    // bytes a pixel needs 1,228,800 bytes.
    const uint64_t bytes = BlockBytes(pixels, uint64_t(info.bytesPerPixel));
    // An image with no pixels gets no buffer and is reported as a memory error.
    work.buffer = bytes > 0 ? static_cast<unsigned char *>(std::malloc(size_t(bytes))) : nullptr;
    if (!work.buffer) {
        dialog.Close();
        ShowError(kSaveMemory);
        // The code tells a colour image (-32) from any other (-31).
        return info.pixelType == IPI_PIXEL_RGB32 ? -32 : -31;
    }
    // Grey and 16-bit images go straight into the buffer in their array type.
    if (info.pixelType != IPI_PIXEL_RGB32) {
        int cviType = 0;
        DataTypeIPI2CVI(info.pixelType, &cviType);
        IPI_ImageToArray(image, kWholeImage, cviType, work.buffer, nullptr, nullptr);
    } else {
        // A colour image is split into three U8 planes and then interleaved back into the buffer
        // at 4 bytes a pixel.
        if (!work.TakePlanes(pixels)) {
            dialog.Close();
            ShowError(kMemory);
            return -34;
        }
        work.CreateImages();
        IPI_ExtractColorPlanes(image, work.image[0], work.image[1], work.image[2], 0);
        // Each cancel point returns its own code. The Planes destructor releases whatever has been
        // taken so far.
        if (dialog.Cancelled(30)) {
            return -35;
        }
        for (int k = 0; k < 3; ++k) {
            IPI_ImageToArray(work.image[k], kWholeImage, IPI_ARRAY_UNSIGNED_CHAR, work.plane[k],
                             nullptr, nullptr);
        }
        if (dialog.Cancelled(40)) {
            return -36;
        }
        Copy3U8toRGB(work.plane[0], work.plane[1], work.plane[2], work.buffer, int(pixels), 4);
        if (dialog.Cancelled(50)) {
            return -38;
        }
    }
    // The row stride and the bit depth both come from the pixel size. At 4 bytes a pixel and a
    // width of 640, that gives 2560 bytes a row and 32 bits.
    const int result = SaveJpegFile(work.buffer, info.bytesPerPixel * info.width,
                                    8 * info.bytesPerPixel, info.width, info.height, path,
                                    quality);
    // The last progress step cannot change the result: the save's own code is returned.
    dialog.Cancelled(100);
    return result;
}

int TWN_readImageFromJPEGFile(const char *path, IPIImageRef *images, int *nDims, int dims[2])
{
    ProgressDialog dialog("Reading JPEG Image");
    char name[MAX_PATHNAME_LEN];
    // The path is copied into a fixed buffer, cut to MAX_PATHNAME_LEN - 1 characters. A null path
    // becomes an empty name.
    std::snprintf(name, sizeof name, "%s", path ? path : "");
    Planes work;
    int rowBytes = 0, bits = 0, width = 0, height = 0;
    const int read = Jpg_ReadBitmapFromFile(nullptr, &work.buffer, &rowBytes, &bits, &width,
                                            &height, name);
    if (read != 0) {
        dialog.Close();
        ShowErrorCode(kReadImage, read);
        // Reader errors are moved down by 50, so error 3 returns -47.
        return read - 50;
    }
    // A cancel at this point is acted on only later, after the memory check, in whichever branch
    // sets up the stack.
    const bool cancelled = dialog.Cancelled(30);
    const uint64_t pixels = BlockBytes(uint64_t(width), uint64_t(height));
    // Beside the decoded rows: a grey image, or a colour image of 4 bytes a
    // pixel with its three planes, both as buffers and as images. They must
    // fit in the memory available before any is made.
    if ((bits == 8 && !sysmem::Fits(pixels)) || (bits == 24 && !sysmem::FitsBlocks(pixels, 10))) {
        dialog.Close();
        ShowError(kMemory);
        return bits == 8 ? -52 : -54;
    }
    // An 8-bit file is grey, and its decoded rows are copied straight into a U8 image.
    if (bits == 8) {
        if (!images || SetUpStack(images, 1, IPI_PIXEL_U8) != 0 || cancelled) {
            return -52;
        }
        IPI_ArrayToImage(images[0], IPI_ARRAY_UNSIGNED_CHAR, work.buffer, width, height);
    } else if (bits == 24) {
        if (!images || SetUpStack(images, 1, IPI_PIXEL_RGB32) != 0 || cancelled) {
            return -53;
        }
        if (!work.TakePlanes(pixels)) {
            dialog.Close();
            ShowError(kMemory);
            return -54;
        }
        work.CreateImages();
        CopyRGBto3U8(work.buffer, work.plane[0], work.plane[1], work.plane[2], int(pixels), 3);
        if (dialog.Cancelled(40)) {
            return -57;
        }
        for (int k = 0; k < 3; ++k) {
            IPI_ArrayToImage(work.image[k], IPI_ARRAY_UNSIGNED_CHAR, work.plane[k], width, height);
        }
        // A cancel at 50 is not acted on; the check at 60 is.
        dialog.Cancelled(50);
        IPI_ReplaceColorPlanes(images[0], images[0], work.image[0], work.image[1], work.image[2],
                               0);
        if (dialog.Cancelled(60)) {
            return -58;
        }
    } else {
        dialog.Close();
        ShowError(kNotSupported);
        return -59;
    }
    // A cancel here shares its code with the unsupported-format case.
    if (dialog.Cancelled(70)) {
        return -59;
    }
    // Sizes are returned only when the caller passes nDims.
    if (nDims) {
        *nDims = 2;
        dims[0] = width;
        dims[1] = height;
    }
    dialog.Cancelled(100);
    return 0;
}

int readStandardImageIntoStack(const char *path, IPIImageRef *images, int *nDims, int dims[2],
                               int *colourTable, int *colourCount)
{
    IPIFileInfo file{};
    const int described = IPI_GetFileInfo(path, &file);
    if (described != 0) {
        ShowErrorCode(kReadImage, described);
        return described;
    }
    int type = 0;
    int readPalette = 0;
    switch (file.kind) {
    case IPI_KIND_COLOUR:
        // A 16-bit colour file in AIPD or TIFF is read as 16-bit integers; any other colour file
        // is read as RGB32.
        type = file.bitsPerPixel == 16 &&
                       (file.fileType == IPI_FILE_AIPD || file.fileType == IPI_FILE_TIFF)
                   ? IPI_PIXEL_I16
                   : IPI_PIXEL_RGB32;
        break;
    case IPI_KIND_COMPLEX:
        type = IPI_PIXEL_COMPLEX;
        break;
    case IPI_KIND_SCALAR:
        switch (file.bitsPerPixel) {
        case 32:
            type = IPI_PIXEL_SGL;
            break;
        case 24:
            type = IPI_PIXEL_RGB32;
            break;
        case 16:
            type = IPI_PIXEL_I16;
            break;
        case 8:
        case 1:
            type = IPI_PIXEL_U8;
            // A palette is read for 8-bit and 1-bit files, except AIPD files.
            readPalette = file.fileType != IPI_FILE_AIPD;
            break;
        default:
            // An unknown bit depth returns -62, and an unknown kind returns -63.
            return -62;
        }
        break;
    default:
        return -63;
    }
    // When the image cannot be created, the read goes to no image and fails
    // with the library's code.
    IPIImageRef local = 0;
    // Without a caller's array, the image is read into a local handle and disposed afterwards, so
    // only the result code reaches the caller.
    IPIImageRef *target = images ? images : &local;
    *target = 0;
    SetUpStack(target, 1, type);
    const int read = IPI_ReadFile(*target, path, readPalette, colourTable, colourCount);
    // Sizes come from the file info and are set even when the read fails.
    if (nDims) {
        *nDims = 2;
        dims[0] = file.width;
        dims[1] = file.height;
    }
    if (read == 0 && file.bitsPerPixel == 1) {
        // A 1-bit image goes through a threshold, but only after a successful read.
        IPI_Threshold(*target, *target, 255.0f, 255.0f, 1.0f, 1);
    }
    if (local != 0) {
        IPI_Dispose(local);
    }
    if (read != 0) {
        ShowErrorCode(kReadImage, read);
        return read;
    }
    return 0;
}
