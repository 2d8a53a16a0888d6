// Test stand-in for the SDK's compression library: "compresses" by storing
// the bands the read callback gives, rounded to bytes, in the test file of
// testsdk.h.
#include <cmath>
#include <cstdlib>
#include <new>

#include "testsdk.h"

namespace {

// There is one record for the whole library. TestSdkCompressControl hands out its address, so a
// test's resets and reads see the very counters that the calls below change.
testsdk::CompressControl control;

// What the library keeps in pTask between open and close.
struct Task {
    FILE *file = nullptr;
};

// Rounds a band value to a byte. Negatives and NaN fail v > 0 and give 0, and values from 255 up
// give 255. 12.5 gives 13, since lround rounds halves away from zero.
uint8_t ToByte(float v)
{
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(std::lround(v));
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) testsdk::CompressControl *TestSdkCompressControl()
{
    return &control;
}

__attribute__((visibility("default"))) NCSEcwCompressClient *NCSEcwCompressAllocClient()
{
    if (control.failAlloc) return nullptr;
    auto *client = static_cast<NCSEcwCompressClient *>(calloc(1, sizeof(NCSEcwCompressClient)));
    if (client) ++control.liveClients;
    return client;
}

__attribute__((visibility("default"))) NCSError NCSEcwCompressOpen(NCSEcwCompressClient *client,
                                                                   int calculateSizesOnly)
{
    if (!client) return 1;
    // The client is copied before any failure check, so a test sees what was passed even when the
    // open is refused. A sizes-only open is refused too.
    control.lastClient = *client;
    if (control.failOpen || calculateSizesOnly) return 2;
    if (client->nInOutSizeX == 0 || client->nInOutSizeY == 0 ||
        (client->nInputBands != 1 && client->nInputBands != 3) || !client->pReadCallback) {
        return 3;
    }
    auto *task = new (std::nothrow) Task;
    if (!task) return 4;
    task->file = fopen(client->szOutputFilename, "wb");
    if (!task->file) {
        delete task;
        return 5;
    }
    // Pattern 0 marks a pixel file, so whatever NCSEcwCompress appends after this 24-byte header
    // is read back as pixels.
    testsdk::Header h{client->nInOutSizeX, client->nInOutSizeY, client->nInputBands, 0};
    std::string header = testsdk::HeaderBytes(h);
    fwrite(header.data(), 1, header.size(), task->file);
    client->pTask = task;
    ++control.openCompressions;
    return NCS_SUCCESS;
}

__attribute__((visibility("default"))) NCSError NCSEcwCompress(NCSEcwCompressClient *client)
{
    ++control.compressCalls;
    if (!client || !client->pTask) return 1;
    auto *task = static_cast<Task *>(client->pTask);
    const uint32_t w = client->nInOutSizeX, bands = client->nInputBands;
    // Each band line starts at -1, which ToByte turns into 0, so any value the read callback
    // leaves unwritten is stored as 0.
    std::vector<std::vector<float>> lines(bands, std::vector<float>(w, -1.0f));
    std::vector<float *> pointers(bands);
    for (uint32_t b = 0; b < bands; ++b) pointers[b] = lines[b].data();
    std::vector<uint8_t> bytes(w);
    for (uint32_t y = 0; y < client->nInOutSizeY; ++y) {
        if (!client->pReadCallback(client, y, pointers.data())) return 6;
        for (uint32_t b = 0; b < bands; ++b) {
            for (uint32_t x = 0; x < w; ++x) bytes[x] = ToByte(lines[b][x]);
            fwrite(bytes.data(), 1, w, task->file);
        }
        if (client->pStatusCallback) {
            control.statusLines.push_back(y);
            client->pStatusCallback(client, y);
        }
        if (client->pCancelCallback && client->pCancelCallback(client)) {
            control.cancelledAtLine = static_cast<int>(y);
            return 7;
        }
    }
    if (control.extraLine && !client->pReadCallback(client, client->nInOutSizeY, pointers.data())) {
        return 6;
    }
    if (fflush(task->file) != 0) return 8;
    // ftell counts the header too, so a 10 x 10 one-band image gives a compression ratio of 100 /
    // 124, about 0.81.
    const double in = double(w) * client->nInOutSizeY * bands;
    client->nOutputSize = static_cast<uint64_t>(ftell(task->file));
    client->fActualCompression = static_cast<float>(in / double(client->nOutputSize));
    client->fCompressionSeconds = control.seconds;
    client->fCompressionMBSec = in / 1e6 / control.seconds;
    return NCS_SUCCESS;
}

__attribute__((visibility("default"))) NCSError NCSEcwCompressClose(NCSEcwCompressClient *client)
{
    if (!client || !client->pTask) return 1;
    auto *task = static_cast<Task *>(client->pTask);
    int closed = fclose(task->file);
    delete task;
    // pTask is cleared, so a second close returns 1 and does not lower openCompressions again.
    client->pTask = nullptr;
    --control.openCompressions;
    return closed == 0 ? NCS_SUCCESS : 9;
}

__attribute__((visibility("default"))) NCSError NCSEcwCompressFreeClient(
    NCSEcwCompressClient *client)
{
    if (!client) return 1;
    free(client);
    --control.liveClients;
    return NCS_SUCCESS;
}

}  // extern "C"
