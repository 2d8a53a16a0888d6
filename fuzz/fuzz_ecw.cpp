// ECW files through the ECW SDK's reading library, here the tests'
// stand-in for it built beside the harness: the file's size and bands and
// the scaled-down read into one image.
#include "fuzz_stack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::OpenAsStack(data, size, ".ecw", 1);
    return 0;
}
