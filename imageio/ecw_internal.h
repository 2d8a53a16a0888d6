// The ECW module's compression steps and SDK callbacks (ecw.cpp).
#pragma once

#include "ecw.h"
#include "ncs_sdk.h"

// The module's record behind a compression client's pClientData.
struct EcwClientData {
    unsigned lastPercent = 0;   // the last percentage shown in the progress dialog
};

// Has the SDK allocate a client into *client and fills it for compressing
// an image of info's size in nBands bands (1 grey, 3 red, green, blue) to
// path at the target ratio. 1 when the SDK gives no client, or when the
// path does not fit the client (*client is then NULL).
int SetupOutput(const char *path, int nBands, const IPIImageInfo *info, float ratio,
                NCSEcwCompressClient **client, EcwClientData *clientData);
// Opens, runs and closes the compression. 0, or 1 when a step fails.
int DoTheCompression(NCSEcwCompressClient *client);

// The SDK's callbacks while NCSEcwCompress runs.
int ReadCallback(NCSEcwCompressClient *client, uint32_t nextLine, float **inputLines);
void StatusCallback(NCSEcwCompressClient *client, uint32_t currentLine);
int CancelCallback(NCSEcwCompressClient *client);

// Writes the client's fields to the standard output, one "name value" line
// each. Returns 0.
int printClientData(const NCSEcwCompressClient *client);

namespace imageio {
// The answer of the latest progress update of a compression (1 = Cancel).
extern int ecwCancelFlag;
// Puts the module's settings and state back to their initial values.
void ResetEcwState();
}  // namespace imageio
