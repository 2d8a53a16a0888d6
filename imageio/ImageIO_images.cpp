// Image-object helpers of the image-file library: creating a stack of images
// and the free-space test before an image is saved.
#include <cstdio>

#include "ImageIO_internal.h"
#include "userint.h"

using namespace imageio;

int SetUpStack(IPIImageRef *images, int n, int pixelType)
{
    for (int i = 0; i < n; ++i) {
        // The result decides, not only the reference: a library that could
        // not be loaded may leave the reference as it was.
        images[i] = 0;
        const int status = IPI_Create(&images[i], pixelType, 0);
        if (status < 0 || images[i] == 0) {
            images[i] = 0;
            char message[64];
            std::snprintf(message, sizeof message, "Error %d in setting up image stack.",
                          IPI_GetLastError("IPI_Create"));
            MessagePopup(kErrorTitle, message);
            return -1;
        }
    }
    return 0;
}

int TWN_okSpaceOnDisk(IPIImageInfo info, const char *path)
{
    return OkSpaceOnDiskForImage(info.width, info.height, info.bytesPerPixel, path);
}
