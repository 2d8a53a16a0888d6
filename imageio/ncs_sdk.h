// The ECW SDK as the ECW module uses it: the calls of the SDK's two
// libraries and the records they exchange.
//
// The SDK is not linked into the program. Its libraries, "libNCSEcw.so"
// (file views, for reading) and "libNCSEcwC.so" (compression), are loaded
// by name at the first call that needs them: from the program's own folder
// first, then through the dynamic linker's usual search. The functions
// below are the program's own entry points with the SDK's names, in the
// namespace ncs; each forwards to the library's C function of that name.
// When a library or one of its functions cannot be had, the call returns
// NCS_SDK_UNAVAILABLE (NULL for NCSEcwCompressAllocClient) and does nothing.
#pragma once

#include <cstdint>

extern "C" {

// Results of the SDK calls: 0 for success, anything else is a failure.
typedef int NCSError;
enum { NCS_SUCCESS = 0 };

// Compression formats and hints.
enum { NCS_COMPRESS_GREYSCALE = 1, NCS_COMPRESS_RGB = 4 };
enum { NCS_COMPRESS_HINT_BEST = 2 };

enum { NCS_MAX_PATH = 4096, NCS_MAX_NAME = 16 };

// An open file view (the SDK's own).
typedef struct NCSFileView NCSFileView;

// What a file view tells of its file. The view owns the record.
typedef struct NCSFileViewFileInfo {
    uint32_t nSizeX;   // width in pixels
    uint32_t nSizeY;   // height in pixels
    uint16_t nBands;   // number of bands
} NCSFileViewFileInfo;

typedef struct NCSEcwCompressClient NCSEcwCompressClient;

// Called for each input line: fills one line of nInOutSizeX floats per band.
// FALSE stops the compression with a failure.
typedef int (*NCSReadCallback)(NCSEcwCompressClient *client, uint32_t nextLine,
                               float **inputLines);
// Called with the line being compressed.
typedef void (*NCSStatusCallback)(NCSEcwCompressClient *client, uint32_t currentLine);
// Called while compressing; TRUE stops the compression.
typedef int (*NCSCancelCallback)(NCSEcwCompressClient *client);

// The compression client: allocated by the SDK, filled by the caller before
// NCSEcwCompressOpen; the SDK fills the results after NCSEcwCompress.
struct NCSEcwCompressClient {
    char szInputFilename[NCS_MAX_PATH];
    char szOutputFilename[NCS_MAX_PATH];
    float fTargetCompression;
    int eCompressFormat;
    int eCompressHint;
    uint32_t nBlockSizeX;
    uint32_t nBlockSizeY;
    uint32_t nInOutSizeX;
    uint32_t nInOutSizeY;
    uint32_t nInputBands;
    uint32_t nOutputBands;
    uint64_t nInputSize;
    double fCellIncrementX;
    double fCellIncrementY;
    double fOriginX;
    double fOriginY;
    int eCellSizeUnits;
    char szDatum[NCS_MAX_NAME];
    char szProjection[NCS_MAX_NAME];
    NCSReadCallback pReadCallback;
    NCSStatusCallback pStatusCallback;
    NCSCancelCallback pCancelCallback;
    void *pClientData;
    void *pTask;   // the SDK's own
    // results
    float fActualCompression;
    double fCompressionSeconds;
    double fCompressionMBSec;
    uint64_t nOutputSize;
};

}  // extern "C"

namespace ncs {

// Returned by every call when the SDK cannot be had.
enum { NCS_SDK_UNAVAILABLE = -1 };

// libNCSEcw.so
NCSError NCScbmOpenFileView(const char *path, NCSFileView **view, void *refreshCallback);
NCSError NCScbmGetViewFileInfo(NCSFileView *view, NCSFileViewFileInfo **info);
// Sets the bands, the file rectangle (corners included) and the size the
// rectangle is resampled to.
NCSError NCScbmSetFileView(NCSFileView *view, uint32_t nBands, uint32_t *bandList,
                           uint32_t topLeftX, uint32_t topLeftY, uint32_t bottomRightX,
                           uint32_t bottomRightY, uint32_t width, uint32_t height);
// The next line of the view, one byte per pixel in each band's buffer.
NCSError NCScbmReadViewLineBIL(NCSFileView *view, uint8_t **lines);
// The next line of the view as 4-byte pixels blue, green, red, alpha.
NCSError NCScbmReadViewLineBGRA(NCSFileView *view, uint32_t *line);
NCSError NCScbmCloseFileViewEx(NCSFileView *view, int freeCachedFile);

// libNCSEcwC.so
NCSEcwCompressClient *NCSEcwCompressAllocClient();
NCSError NCSEcwCompressOpen(NCSEcwCompressClient *client, int calculateSizesOnly);
NCSError NCSEcwCompress(NCSEcwCompressClient *client);
NCSError NCSEcwCompressClose(NCSEcwCompressClient *client);
NCSError NCSEcwCompressFreeClient(NCSEcwCompressClient *client);

}  // namespace ncs
