// The ICS stack reader: a header and its data read into a stack of images of
// the image-object library, through the stack call that picks the reader by
// the file's extension. The same bytes also stand as the header's .ids data
// file, for version 1 headers.
#include <cstdint>

#include "ImageIO.h"
#include "fuzz_stack.h"

namespace {

// As many images as a caller of the stack reader typically asks for.
constexpr int kMaxImages = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteInput(data, size, ".ids");
    fuzz::OpenAsStack(data, size, ".ics", kMaxImages);
    TWN_DestroyICSHistory();
    return 0;
}
