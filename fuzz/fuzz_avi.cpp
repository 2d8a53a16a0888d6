// AVI movies: opening for reading, every frame (at most the first 500)
// forward, then the last and the first again through the widening reader,
// and closing.
#include <algorithm>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "avi.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // FFmpeg's complaints about damaged input would be most of the run time.
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *path = fuzz::WriteInput(data, size, ".avi");
    int rowBytes = 0, height = 0, frames = 0, rate = 0, depth = 0;
    int colours[256] = {};
    if (AVI_Init(AVI_MODE_READ, path, &rowBytes, &height, &frames, &rate, &depth, colours) != 0) {
        return 0;
    }
    // What a caller allocates for the frames the movie reports.
    const size_t frameBytes = size_t(rowBytes) * size_t(height);
    std::vector<unsigned char> frame(frameBytes / 3 * 4 + 4);
    for (int i = 0; i < std::min(frames, 500); ++i) {
        AVI_ReadData(frame.data(), i);
    }
    if (frames > 0) {
        AVI_Read(frame.data(), frames - 1);
        AVI_Read(frame.data(), 0);
    }
    AVI_Close();
    return 0;
}
