// JPEG files as one-image stacks: grey and colour images and their planes.
#include "fuzz_stack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::OpenAsStack(data, size, ".jpg", 1);
    return 0;
}
