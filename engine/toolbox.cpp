// Toolbox: bounded string copy, rounding and disk space.
#include "toolbox.h"
#include "userint.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sys/statvfs.h>

// Stops at the source's terminator or after maxChars bytes. Example: maxChars 3 with "hello" gives
// "hel", with dest[3] set to zero. A null source gives an empty string; a null dest does nothing.
// memmove tolerates overlapping buffers.
void StringCopyMax(char *dest, const char *source, size_t maxChars)
{
    if (!dest) {
        return;
    }
    size_t n = source ? strnlen(source, maxChars) : 0;
    if (n) {
        std::memmove(dest, source, n);
    }
    dest[n] = '\0';
}

int RoundRealToNearestInteger(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    // Example: 2.5 gives 3, -2.5 gives -3, and 3e9 is clamped to INT_MAX.
    double r = std::round(value);   // halves away from zero
    if (r >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (r <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(r);
}

int GetDiskSpace(const char *directory, unsigned *totalBytesLow, unsigned *totalBytesHigh,
                 unsigned *freeBytesLow, unsigned *freeBytesHigh)
{
    if (!directory) {
        return UIE_InvalidArgument;
    }
    struct statvfs fs {};
    // An empty directory string means the current directory.
    if (statvfs(directory[0] ? directory : ".", &fs) != 0) {
        return UIE_FileError;
    }
    // Counts that would not fit in 64 bits are given as the largest count.
    auto bytes = [](uint64_t blocks, uint64_t blockSize) -> uint64_t {
        // A block size of 0 yields 0 bytes.
        if (blockSize != 0 && blocks > UINT64_MAX / blockSize) {
            return UINT64_MAX;
        }
        return blocks * blockSize;
    };
    uint64_t total = bytes(fs.f_blocks, fs.f_frsize);
    // f_bavail counts the blocks available to unprivileged users, which can be fewer than all free
    // blocks.
    uint64_t free = bytes(fs.f_bavail, fs.f_frsize);
    // Example: 5 GiB, 0x140000000, splits into low 0x40000000 and high 1.
    if (totalBytesLow) *totalBytesLow = static_cast<unsigned>(total & 0xFFFFFFFFu);
    if (totalBytesHigh) *totalBytesHigh = static_cast<unsigned>(total >> 32);
    if (freeBytesLow) *freeBytesLow = static_cast<unsigned>(free & 0xFFFFFFFFu);
    if (freeBytesHigh) *freeBytesHigh = static_cast<unsigned>(free >> 32);
    return 0;
}
