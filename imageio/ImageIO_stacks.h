// Image-file library: helpers shared by the image-stack readers and writers.
// Not for use outside imageio/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ImageIO.h"
#include "ImageIO_internal.h"

namespace imageio {

// The whole image, as the stack functions copy it out.
constexpr IPIRect kWholeImage = {0, 0, IPI_FULL, IPI_FULL};

// Largest block a stack function asks for; larger sizes are refused as a
// failed allocation, without asking.
constexpr uint64_t kLargestBlock = uint64_t(1) << 40;

// a x b x c, or 0 when the product exceeds kLargestBlock.
uint64_t BlockBytes(uint64_t a, uint64_t b, uint64_t c = 1);

// The wait cursor, on while the object lives.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// A "Error" message popup; the text may hold one %d for code.
void ShowError(const char *text);
void ShowErrorCode(const char *format, int code);

// The message of a read refused for its sizes (no prefix; the ICS reader
// adds its own).
extern const char kExtremelyLargeStack[];

// The colour table written for a stack without one: entry i = i x 0x010101.
void GreyColourTable(int table[256]);

// The file's remembered pattern after an open or save of this path.
extern char lastImageFileSpec[256];
extern int defaultJPEGCompression;

// Resets the stack settings above (for tests).
void ResetStackSettings();

}  // namespace imageio
