// AVI movies as image stacks: every frame into an image of its own.
extern "C" {
#include <libavutil/log.h>
}

#include "fuzz_stack.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // FFmpeg's complaints about damaged input would be most of the run time
    // (the movie module sets their level at each open).
    av_log_set_callback([](void *, int, const char *, va_list) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // As many images as a caller that takes every frame allows.
    fuzz::OpenAsStack(data, size, ".avi", 65535);
    return 0;
}
