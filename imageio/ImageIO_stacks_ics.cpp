// Image-file library: stacks of images written to and read from ICS files,
// one image per x-y plane.
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ImageIO.h"
#include "ImageIO_internal.h"
#include "ImageIO_stacks.h"
#include "memavail.h"
#include "userint.h"
#include "utility.h"

using namespace imageio;

namespace {

const char kWriteTooManyDims[] =
    "The maximum number of image dimensions has been exeeded.\nThe data will be truncated.";
const char kWriteOpen[] = "TWN_saveImageStackToICSFile\nThere was an error opening the ICS file.";
const char kWriteInput[] = "TWN_saveImageStackToICSFile\nError reading the input image.";
const char kWriteMemory[] = "TWN_saveImageStackToICSFile\nMemory allocation error.";
const char kWriteNotSupported[] =
    "TWN_saveImageStackToICSFile\nImage format not supported by ICS.\nHint: Convert colour "
    "images to a stack of three images.";
const char kWriteFailed[] =
    "TWN_saveImageStackToICSFile\nThere was an error writing the ICS file.\nNot enough space on "
    "disk?";
const char kReadOpen[] = "Error opening file.";
const char kReadMemory[] = "TWN_readImageStackFromICSFile\nMemory allocation error.";
const char kReadTooLarge[] = "TWN_readImageStackFromICSFile\n";
const char kReadData[] = "TWN_readImageStackFromICSFile\nError reading image data.";
const char kReadNotSupported[] =
    "TWN_readImageStackFromICSFile\nImage format not supported by NI IMAQ Vision.";
const char kReadClose[] = "TWN_readImageStackFromICSFile\nError closing ICS file.";

struct FreeOnExit {
    void *p = nullptr;
    ~FreeOnExit() { std::free(p); }
};

int ClampInt(size_t v)
{
    return v > size_t(INT_MAX) ? INT_MAX : int(v);
}

void ShowTooLarge(const size_t dims[])
{
    const std::string format = std::string(kReadTooLarge) + kExtremelyLargeStack;
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), ClampInt(dims[0]), ClampInt(dims[1]),
                  ClampInt(dims[2]));
    ShowError(text);
}

}  // namespace

int TWN_saveImageStackToICSFile(const char *path, IPIImageRef *images, int nDims, int dims[],
                                int level)
{
    if (nDims > ICS_MAX_READ_DIMS) {
        MessagePopup(kWarningTitle, kWriteTooManyDims);
    }
    // Beyond 8 dimensions only the first 8 are written: the images of the
    // first index of the others.
    const int written = nDims < ICS_MAX_READ_DIMS ? nDims : ICS_MAX_READ_DIMS;
    long long count = 1;
    for (int k = 2; dims && k < written; ++k) {
        count = dims[k] < 1 ? 0 : (count > INT_MAX ? count : count * dims[k]);
    }
    if (!path || !images || !dims || nDims < 2 || count < 1 || count > INT_MAX) {
        return -11;
    }
    const int nImages = int(count);

    StagedFile staged(IcsFileName(path).c_str(), ".ics");
    IcsFile file;  // never closed on a failure: closing writes the file
    if (!staged.Path() || file.Open(staged.Path(), "w2") != IcsErr_Ok) {
        ShowError(kWriteOpen);
        return -12;
    }
    IPIImageInfo first{};
    // The layout has to describe the images' own pixels.
    if (IPI_GetImageInfo(images[0], &first) != 0 || dims[0] != first.width ||
        dims[1] != first.height) {
        ShowError(kWriteInput);
        return -13;
    }
    int cviType = 0, icsType = 0;
    if (DataTypeIPI2CVI(first.pixelType, &cviType) != 0 ||
        DataTypeCVI2ICS(cviType, &icsType) != 0) {
        ShowError(kWriteNotSupported);
        return -15;
    }
    const uint64_t planeBytes = BlockBytes(uint64_t(first.width), uint64_t(first.height),
                                           uint64_t(first.bytesPerPixel));
    const uint64_t total = BlockBytes(planeBytes, uint64_t(nImages));
    FreeOnExit buffer;
    buffer.p = total > 0 ? std::malloc(size_t(total)) : nullptr;
    if (!buffer.p) {
        if (planeBytes > 0) {
            ShowError(kWriteMemory);
        }
        return -14;
    }

    {
        WaitCursor cursor;
        ProgressDialog dialog("Saving ICS Image");
        for (int i = 0; i < nImages; ++i) {
            IPIImageInfo info{};
            // Every image must be the first one's size and type, or its
            // pixels would not fit its plane.
            if (IPI_GetImageInfo(images[i], &info) != 0 || info.width != first.width ||
                info.height != first.height || info.pixelType != first.pixelType ||
                IPI_ImageToArray(images[i], kWholeImage, cviType,
                                 static_cast<char *>(buffer.p) + size_t(planeBytes) * size_t(i),
                                 nullptr, nullptr) != 0) {
                dialog.Close();
                ShowError(kWriteInput);
                return -13;
            }
            if (dialog.Cancelled(int(100.0 * i / nImages))) {
                return -16;
            }
        }
    }

    size_t sizes[ICS_MAX_READ_DIMS];
    for (int k = 0; k < written; ++k) {
        sizes[k] = size_t(dims[k]);
    }
    if (!DescribeFile(file.get(), Ics_DataType(icsType), written, sizes, level) ||
        IcsSetData(file.get(), buffer.p, size_t(total)) != IcsErr_Ok ||
        file.Close() != IcsErr_Ok || !staged.Commit()) {
        ShowError(kWriteFailed);
        return -17;
    }
    return 0;
}

int TWN_readImageStackFromICSFile(const char *path, IPIImageRef *images, int max, int *nDims,
                                  int dims[8])
{
    IcsFile file;
    if (!path || file.Open(path, "r") != IcsErr_Ok) {
        ShowError(kReadOpen);
        return -11;
    }
    Ics_DataType type = Ics_unknown;
    int n = 0;
    size_t sizes[ICS_MAXDIM];
    for (size_t &d : sizes) {
        d = 1;
    }
    // Files of more than 8 dimensions cannot be described to the caller.
    if (IcsGetLayout(file.get(), &type, &n, sizes) != IcsErr_Ok || n < 1 ||
        n > ICS_MAX_READ_DIMS) {
        ShowError(kReadOpen);
        return -11;
    }
    for (int k = n; k < ICS_MAXDIM; ++k) {
        sizes[k] = 1;
    }
    // Sizes are settled before anything is allocated: each dimension within
    // the readers' limit, the plane count an int, and the data exactly the
    // planes the header describes.
    for (int k = 0; k < ICS_MAX_READ_DIMS; ++k) {
        if (sizes[k] > size_t(ICS_MAX_DIMENSION)) {
            ShowTooLarge(sizes);
            return -13;
        }
    }
    // An element libics does not know (12 or 24 bits, 16-bit reals) has no
    // size: such a type is refused as the other readers refuse it, before
    // the sizes are looked at.
    if (IcsGetImelSize(file.get()) == 0) {
        ShowError(kReadNotSupported);
        return -15;
    }
    uint64_t planes = 1;
    for (int k = 2; k < ICS_MAX_READ_DIMS; ++k) {
        planes = planes > uint64_t(INT_MAX) ? planes : planes * sizes[k];
    }
    const size_t dataBytes = DataBytesOfSizes(type, n, sizes);
    const uint64_t planeBytes = BlockBytes(sizes[0], sizes[1], IcsGetImelSize(file.get()));
    if (planes > uint64_t(INT_MAX) || planeBytes == 0 ||
        BlockBytes(planeBytes, planes) != uint64_t(dataBytes)) {
        ShowTooLarge(sizes);
        return -13;
    }
    if (!DataFileHolds(file.get(), dataBytes)) {
        ShowError(kReadData);
        return -14;
    }
    const int nImages = max < int(planes) ? (max > 0 ? max : 0) : int(planes);
    if (nImages > 0 && !images) {
        return -16;
    }

    // Only the planes that become images are kept; the rest of the data is
    // read through, so that a damaged end is still noticed. The kept planes
    // are held twice, in the buffer and in the images made from it: both
    // must fit in the memory available before either is taken.
    FreeOnExit buffer;
    const uint64_t keptBytes = planeBytes * uint64_t(nImages);
    buffer.p = sysmem::FitsBlocks(keptBytes, 2) ? std::malloc(size_t(keptBytes > 0 ? keptBytes : 1))
                                                : nullptr;
    if (!buffer.p) {
        ShowError(kReadMemory);
        return -12;
    }
    IcsData data(file.get());
    if ((keptBytes > 0 && !data.Read(buffer.p, size_t(keptBytes))) ||
        (dataBytes > keptBytes && !data.Skip(size_t(dataBytes - keptBytes)))) {
        ShowError(kReadData);
        return -14;
    }

    HistoryLine *lines = nullptr;
    int lineCount = 0;
    if (!ReadIcsHistory(file.get(), &lines, &lineCount)) {
        ShowError(kReadMemory);
        return -12;
    }
    InstallHistoryTable(lines, lineCount);

    int cviType = 0, ipiType = 0;
    if (DataTypeICS2CVI(type, &cviType) != 0 || DataTypeCVI2IPI(cviType, &ipiType) != 0) {
        ShowError(kReadNotSupported);
        return -15;
    }
    if (SetUpStack(images, nImages, ipiType) != 0) {
        return -16;
    }
    {
        WaitCursor cursor;
        ProgressDialog dialog("Loading ICS file");
        for (int i = 0; i < nImages; ++i) {
            IPI_Cast(images[i], images[i], ipiType);
            IPI_ArrayToImage(images[i], cviType,
                             static_cast<char *>(buffer.p) + size_t(planeBytes) * size_t(i),
                             int(sizes[0]), int(sizes[1]));
            if (dialog.Cancelled(int(100.0 * i / nImages))) {
                return -17;
            }
        }
    }
    if (nDims) {
        *nDims = n;
        for (int k = 0; k < ICS_MAX_READ_DIMS; ++k) {
            dims[k] = int(sizes[k]);
        }
    }
    if (file.Close() != IcsErr_Ok) {
        ShowError(kReadClose);
        return -18;
    }
    return 0;
}
