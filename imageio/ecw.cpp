// ECW files through the ECW SDK: reading into image-object images at a
// reduced size, and compressing grey and colour images.
#include "ecw.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ImageIO_internal.h"
#include "ecw_internal.h"
#include "memavail.h"
#include "toolbox.h"
#include "userint.h"

using namespace ncs;

namespace imageio {

int defaultECWCompression = 20;
int defaultECWImageSize = 800;
int ecwCancelFlag = 0;

}  // namespace imageio

namespace {

constexpr int kTrue = 1;
constexpr int kFalse = 0;

// The file view of the read in progress (one read at a time).
NCSFileView *pNCSFileView = nullptr;

// The band images of the compression in progress: grey, or red, green, blue.
IPIImageRef bandImages[3] = {0, 0, 0};
int nBandImages = 0;

// The compression's progress dialog (-1: none).
int progressDialog = -1;

void CloseFileView()
{
    if (pNCSFileView) {
        NCScbmCloseFileViewEx(pNCSFileView, kTrue);
        pNCSFileView = nullptr;
    }
}

void DisposeBandImages()
{
    for (IPIImageRef &band : bandImages) {
        if (band) IPI_Dispose(band);
        band = 0;
    }
    nBandImages = 0;
}

// n new U8 images with no border as the band images; false when one cannot
// be made (those made are disposed of by DisposeBandImages).
bool CreateBandImages(int n)
{
    nBandImages = n;
    for (int b = 0; b < n; ++b) {
        if (IPI_Create(&bandImages[b], IPI_PIXEL_U8, 0) != 0 || bandImages[b] == 0) return false;
    }
    return true;
}

// The band images of an image: its red, green and blue planes for RGB, else
// one grey copy, scaled and cast to U8 when the image has another type (the
// caller's image stays as it is). The number of bands, or 0 on failure.
int MakeBands(IPIImageRef image, const IPIImageInfo &info)
{
    if (info.pixelType == IPI_PIXEL_RGB32) {
        if (!CreateBandImages(3) ||
            IPI_ExtractColorPlanes(image, bandImages[0], bandImages[1], bandImages[2], 0) != 0) {
            return 0;
        }
        return 3;
    }
    if (!CreateBandImages(1) || IPI_Copy(image, bandImages[0]) != 0) return 0;
    if (info.pixelType != IPI_PIXEL_U8) {
        NormaliseImage(bandImages[0], bandImages[0]);
        if (IPI_Cast(bandImages[0], bandImages[0], IPI_PIXEL_U8) != 0) return 0;
    }
    return 1;
}

void FreeClient(NCSEcwCompressClient *&client)
{
    if (client) {
        NCSEcwCompressFreeClient(client);
        client = nullptr;
    }
}

// Output size of a file of W x H pixels fitted into width x height limits:
// never enlarged, aspect kept, at least one pixel each way.
void FitOutputSize(uint64_t W, uint64_t H, int &width, int &height)
{
    const uint64_t widthLimit = std::min<uint64_t>(W, static_cast<uint64_t>(std::max(width, 0)));
    const uint64_t heightLimit =
        std::min<uint64_t>(H, static_cast<uint64_t>(std::max(height, 0)));
    uint64_t w = widthLimit;
    uint64_t h = H * w / W;
    if (h > heightLimit) {
        h = heightLimit;
        w = W * h / H;
    }
    width = static_cast<int>(std::max<uint64_t>(w, 1));
    height = static_cast<int>(std::max<uint64_t>(h, 1));
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings

int TWN_SetECWTargetCompression(int ratio)
{
    imageio::defaultECWCompression = std::max(ratio, 1);
    return 0;
}

int TWN_SetECWMaxImageSize(int size)
{
    imageio::defaultECWImageSize = std::max(size, 0);
    return 0;
}

void imageio::ResetEcwState()
{
    defaultECWCompression = 20;
    defaultECWImageSize = 800;
    ecwCancelFlag = 0;
    CloseFileView();
    DisposeBandImages();
}

// ---------------------------------------------------------------------------
// Reading

int TWN_readImageFromECWFile(const char *path, IPIImageRef *images, int *nDims, int *dims)
{
    int width = imageio::defaultECWImageSize;
    int height = imageio::defaultECWImageSize;
    int fileWidth = 0, fileHeight = 0;
    const int result = LoadEcwFile(images, path, &width, &height, &fileWidth, &fileHeight);
    if (result != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Error %d reading image file.", result);
        MessagePopup("Error", text);
        return result - 40;
    }
    if (nDims) {
        *nDims = 2;
        if (dims) {
            dims[0] = fileWidth;
            dims[1] = fileHeight;
        }
    }
    return 0;
}

int LoadEcwFile(IPIImageRef *images, const char *path, int *width, int *height, int *fileWidth,
                int *fileHeight)
{
    if (!path || !width || !height || pNCSFileView) return 1;
    if (NCScbmOpenFileView(path, &pNCSFileView, nullptr) != NCS_SUCCESS || !pNCSFileView) {
        pNCSFileView = nullptr;
        return 1;
    }
    NCSFileViewFileInfo *info = nullptr;
    if (NCScbmGetViewFileInfo(pNCSFileView, &info) != NCS_SUCCESS || !info ||
        info->nSizeX == 0 || info->nSizeY == 0 || info->nSizeX > INT32_MAX ||
        info->nSizeY > INT32_MAX) {
        CloseFileView();
        return 1;
    }
    const uint32_t W = info->nSizeX, H = info->nSizeY;
    const int nBands = info->nBands;
    FitOutputSize(W, H, *width, *height);
    if (ReadECWfile(images, nBands, 0, 0, static_cast<int>(W - 1), static_cast<int>(H - 1),
                    *width, *height) != 0) {
        return 1;
    }
    if (fileWidth) *fileWidth = static_cast<int>(W);
    if (fileHeight) *fileHeight = static_cast<int>(H);
    return 0;
}

int ReadECWfile(IPIImageRef *images, int nBands, int topLeftX, int topLeftY, int bottomRightX,
                int bottomRightY, int outputWidth, int outputHeight)
{
    if (!pNCSFileView) return 1;
    // Only one band (grey) and three or four (colour) have a line layout.
    if (!images || (nBands != 1 && nBands != 3 && nBands != 4) || outputWidth < 1 ||
        outputHeight < 1 || topLeftX < 0 || topLeftY < 0 || bottomRightX < topLeftX ||
        bottomRightY < topLeftY) {
        CloseFileView();
        return 1;
    }
    auto *bandList = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) * nBands));
    if (!bandList) {
        MessagePopup("", "Error - unable to allocate band list");
        CloseFileView();
        return 1;
    }
    for (int b = 0; b < nBands; ++b) bandList[b] = static_cast<uint32_t>(b);
    const NCSError set = NCScbmSetFileView(
        pNCSFileView, static_cast<uint32_t>(nBands), bandList, static_cast<uint32_t>(topLeftX),
        static_cast<uint32_t>(topLeftY), static_cast<uint32_t>(bottomRightX),
        static_cast<uint32_t>(bottomRightY), static_cast<uint32_t>(outputWidth),
        static_cast<uint32_t>(outputHeight));
    std::free(bandList);
    if (set != NCS_SUCCESS) {
        CloseFileView();
        return 1;
    }

    const size_t bytesPerPixel = nBands == 1 ? 1 : 4;
    const size_t lineBytes = static_cast<size_t>(outputWidth) * bytesPerPixel;
    // The image (with the border of a grey one) and the line buffer must fit
    // in the memory available before either is taken.
    const int border = nBands == 1 ? 2 : 0;
    const uint64_t imagePixels =
        (uint64_t(outputWidth) + 2 * border) * (uint64_t(outputHeight) + 2 * border);
    const bool fits = sysmem::FitsBlocks(imagePixels + uint64_t(outputWidth), bytesPerPixel);
    // One line buffer; band b's part of it starts at b x outputWidth.
    auto *line = fits ? static_cast<uint8_t *>(std::malloc(lineBytes)) : nullptr;
    auto **lines = static_cast<uint8_t **>(std::malloc(sizeof(uint8_t *) * nBands));
    auto release = [&] {
        std::free(line);
        std::free(lines);
        CloseFileView();
    };
    if (!line || !lines) {
        MessagePopup("", "Memory allocation error for output buffers");
        release();
        return 1;
    }
    for (int b = 0; b < nBands; ++b) lines[b] = line + static_cast<size_t>(b) * outputWidth;

    IPIImageInfo info{};
    if (IPI_Create(&images[0], nBands == 1 ? IPI_PIXEL_U8 : IPI_PIXEL_RGB32, border) != 0 ||
        IPI_SetImageSize(images[0], outputWidth, outputHeight) != 0 ||
        IPI_GetImageInfo(images[0], &info) != 0 || !info.firstPixel) {
        release();
        return 1;
    }
    auto *pixels = static_cast<uint8_t *>(info.firstPixel);
    const size_t rowBytes = static_cast<size_t>(info.pixelsPerLine) * bytesPerPixel;
    for (int y = 0; y < outputHeight; ++y) {
        const NCSError status = nBands == 1
                                    ? NCScbmReadViewLineBIL(pNCSFileView, lines)
                                    : NCScbmReadViewLineBGRA(pNCSFileView,
                                                             reinterpret_cast<uint32_t *>(line));
        if (status != NCS_SUCCESS) {
            char text[96];
            std::snprintf(text, sizeof text, "Error reading line %d of the ECW file.\nStatus %d",
                          y, static_cast<int>(status));
            MessagePopup("", text);
            release();
            return 1;
        }
        // The image's colour pixels are blue, green, red, spare: the line's own layout.
        std::memcpy(pixels + static_cast<size_t>(y) * rowBytes, line, lineBytes);
    }
    release();
    return 0;
}

// ---------------------------------------------------------------------------
// Compression

int TWN_saveImageToECSFile(const char *path, IPIImageRef image, double *actualRatio,
                           double *seconds)
{
    const float ratio = static_cast<float>(imageio::defaultECWCompression);
    return ECW_CompressImage(image, path, ratio, actualRatio, seconds) == 0 ? 0 : -1;
}

int ECW_CompressImage(IPIImageRef image, const char *path, float targetRatio,
                      double *actualRatio, double *seconds)
{
    // A Cancel of an earlier compression must not stop this one.
    imageio::ecwCancelFlag = 0;
    IPI_InitSys();
    IPIImageInfo info{};
    if (!path || IPI_GetImageInfo(image, &info) != 0) return 1;
    // The SDK writes the file in a private folder beside the destination
    // (it opens files by name: see StagedFile), put in its place only
    // when the compression succeeded: a failed or cancelled one leaves any
    // old file as it was. A refused destination fails before any work.
    imageio::StagedFile staged(path, nullptr, true);
    if (!staged.Path()) return 1;

    NCSEcwCompressClient *client = nullptr;
    EcwClientData clientData;
    int result = 1;
    const int nBands = MakeBands(image, info);
    if (nBands != 0 &&
        SetupOutput(staged.Path(), nBands, &info, targetRatio, &client, &clientData) == 0) {
        progressDialog =
            CreateProgressDialog("Saving ECW File.", "Percent Complete", 1, 2, "__Cancel");
        result = DoTheCompression(client);
        if (progressDialog >= 0) DiscardProgressDialog(progressDialog);
        progressDialog = -1;
        if (result == 0 && !staged.Commit()) result = 1;
        if (result == 0) {
            if (actualRatio) *actualRatio = static_cast<double>(client->fActualCompression);
            if (seconds) *seconds = client->fCompressionSeconds;
        }
    }
    FreeClient(client);
    DisposeBandImages();
    return result;
}

void NormaliseImage(IPIImageRef source, IPIImageRef destination)
{
    IPIQuantifyReport report{};
    if (IPI_Quantify(source, 0, &report) != 0) return;
    // An image with no positive value has nothing to scale to 255 (and a
    // maximum of 0 would divide by 0): it is copied as it is.
    if (!(report.max > 0.0f)) {
        if (source != destination) IPI_Copy(source, destination);
        return;
    }
    IPI_Divide(source, 0, static_cast<float>(report.max / 255.0), destination);
}

int SetupOutput(const char *path, int nBands, const IPIImageInfo *info, float ratio,
                NCSEcwCompressClient **client, EcwClientData *clientData)
{
    *client = NCSEcwCompressAllocClient();
    NCSEcwCompressClient *c = *client;
    if (!c) return 1;
    // A path cut to fit would name another file.
    if (std::strlen(path) >= sizeof c->szOutputFilename) {
        FreeClient(*client);
        return 1;
    }
    std::strcpy(c->szOutputFilename, path);
    c->fTargetCompression = ratio;
    c->nInOutSizeX = static_cast<uint32_t>(std::max(info->width, 0));
    c->nInOutSizeY = static_cast<uint32_t>(std::max(info->height, 0));
    c->nInputBands = static_cast<uint32_t>(nBands);
    c->eCompressFormat = nBands == 1 ? NCS_COMPRESS_GREYSCALE : NCS_COMPRESS_RGB;
    c->eCompressHint = NCS_COMPRESS_HINT_BEST;
    c->nBlockSizeX = 1024;
    c->nBlockSizeY = 512;
    c->pReadCallback = ReadCallback;
    c->pStatusCallback = StatusCallback;
    c->pCancelCallback = CancelCallback;
    clientData->lastPercent = 0;
    c->pClientData = clientData;
    return 0;
}

int DoTheCompression(NCSEcwCompressClient *client)
{
    if (NCSEcwCompressOpen(client, kFalse) != NCS_SUCCESS) return 1;
    const NCSError compressed = NCSEcwCompress(client);
    const NCSError closed = NCSEcwCompressClose(client);
    return compressed == NCS_SUCCESS && closed == NCS_SUCCESS ? 0 : 1;
}

int ReadCallback(NCSEcwCompressClient *client, uint32_t nextLine, float **inputLines)
{
    const uint32_t width = client->nInOutSizeX;
    auto *row = static_cast<uint8_t *>(std::malloc(std::max<size_t>(width, 1)));
    if (!row) {
        MessagePopup("Error", "Error HERE!!!");
        return kFalse;
    }
    int ok = kTrue;
    for (int b = 0; b < nBandImages && ok; ++b) {
        int count = 0;
        if (nextLine > INT32_MAX ||
            IPI_GetRowCol(bandImages[b], 0, static_cast<int>(nextLine), IPI_ARRAY_UNSIGNED_CHAR,
                          row, &count) != 0 ||
            static_cast<uint32_t>(count) != width) {
            ok = kFalse;   // a line the band images do not have
            break;
        }
        for (uint32_t x = 0; x < width; ++x) inputLines[b][x] = static_cast<float>(row[x]);
    }
    std::free(row);
    return ok;
}

void StatusCallback(NCSEcwCompressClient *client, uint32_t currentLine)
{
    auto *data = static_cast<EcwClientData *>(client->pClientData);
    // A one-line image is done with its first line.
    const uint64_t lastLine = client->nInOutSizeY > 1 ? client->nInOutSizeY - 1 : 0;
    const unsigned percent =
        lastLine == 0 ? 100u : static_cast<unsigned>(uint64_t(currentLine) * 100 / lastLine);
    if (percent != data->lastPercent) {
        imageio::ecwCancelFlag = progressDialog >= 0
                                     ? UpdateProgressDialog(progressDialog,
                                                            static_cast<int>(percent), 1)
                                     : 0;
        data->lastPercent = percent;
    }
}

int CancelCallback(NCSEcwCompressClient *)
{
    return imageio::ecwCancelFlag == 1 ? kTrue : kFalse;
}

// ---------------------------------------------------------------------------
// Diagnostics

void ReportError(const char *format, ...)
{
    char text[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    MessagePopup("Error", text);
}

int printClientData(const NCSEcwCompressClient *c)
{
    if (!c) return 0;
    auto pointer = [](auto p) { return reinterpret_cast<const void *>(p); };
    std::printf("szInputFilename %.*s\n", static_cast<int>(sizeof c->szInputFilename),
                c->szInputFilename);
    std::printf("szOutputFilename %.*s\n", static_cast<int>(sizeof c->szOutputFilename),
                c->szOutputFilename);
    std::printf("fTargetCompression %f\n", c->fTargetCompression);
    std::printf("eCompressFormat %d\n", c->eCompressFormat);
    std::printf("eCompressHint %d\n", c->eCompressHint);
    std::printf("nBlockSizeX %u\n", c->nBlockSizeX);
    std::printf("nBlockSizeY %u\n", c->nBlockSizeY);
    std::printf("nInOutSizeX %u\n", c->nInOutSizeX);
    std::printf("nInOutSizeY %u\n", c->nInOutSizeY);
    std::printf("nInputBands %u\n", c->nInputBands);
    std::printf("nOutputBands %u\n", c->nOutputBands);
    std::printf("nInputSize %llu\n", static_cast<unsigned long long>(c->nInputSize));
    std::printf("fCellIncrementX %f\n", c->fCellIncrementX);
    std::printf("fCellIncrementY %f\n", c->fCellIncrementY);
    std::printf("fOriginX %f\n", c->fOriginX);
    std::printf("fOriginY %f\n", c->fOriginY);
    std::printf("eCellSizeUnits %d\n", c->eCellSizeUnits);
    std::printf("szDatum %.*s\n", static_cast<int>(sizeof c->szDatum), c->szDatum);
    std::printf("szProjection %.*s\n", static_cast<int>(sizeof c->szProjection),
                c->szProjection);
    std::printf("*pReadCallback %p\n", pointer(c->pReadCallback));
    std::printf("*pStatusCallback %p\n", pointer(c->pStatusCallback));
    std::printf("*pCancelCallback %p\n", pointer(c->pCancelCallback));
    std::printf("*pClientData %p\n", c->pClientData);
    std::printf("pTask %p\n", c->pTask);
    std::printf("fActualCompression %f\n", c->fActualCompression);
    std::printf("fCompressionSeconds %f\n", c->fCompressionSeconds);
    std::printf("fCompressionMBSec %f\n", c->fCompressionMBSec);
    std::printf("nOutputSize %llu\n", static_cast<unsigned long long>(c->nOutputSize));
    std::fflush(stdout);
    return 0;
}
