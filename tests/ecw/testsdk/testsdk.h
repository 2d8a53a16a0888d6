// A stand-in for the ECW SDK, built only for the tests: the same calls as
// the program's interface (imageio/ncs_sdk.h), over a trivial file of its
// own instead of ECW:
//
//   "TSDKECW1"  8 bytes
//   width, height, bands, pattern   4 little-endian 32-bit words each
//   pixels (only when pattern is 0): for each line, for each band, width bytes
//
// A pattern file holds no pixels: pixel (x, y) of band b is
// PatternValue(x, y, b), so that large files cost nothing to make.
//
// Each library exports a control record through which the tests make its
// calls fail and see what they were given.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ncs_sdk.h"

namespace testsdk {

constexpr char kMagic[9] = "TSDKECW1";
constexpr size_t kHeaderBytes = 24;

inline uint8_t PatternValue(uint32_t x, uint32_t y, uint32_t band)
{
    return static_cast<uint8_t>(x * 7 + y * 13 + band * 85);
}

// The source pixel of output pixel o when n source pixels from `first` are
// resampled to `out` pixels (nearest neighbour).
inline uint32_t SourceIndex(uint32_t first, uint32_t n, uint32_t out, uint32_t o)
{
    return first + static_cast<uint32_t>(static_cast<uint64_t>(o) * n / out);
}

struct Header {
    uint32_t width = 0, height = 0, bands = 0, pattern = 0;
};

inline void PutWord(std::string &bytes, uint32_t v)
{
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline std::string HeaderBytes(const Header &h)
{
    std::string bytes(kMagic, 8);
    PutWord(bytes, h.width);
    PutWord(bytes, h.height);
    PutWord(bytes, h.bands);
    PutWord(bytes, h.pattern);
    return bytes;
}

inline bool ParseHeader(const unsigned char *p, size_t n, Header &h)
{
    if (n < kHeaderBytes || std::string(reinterpret_cast<const char *>(p), 8) != kMagic) {
        return false;
    }
    auto word = [p](size_t at) {
        return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 |
               uint32_t(p[at + 3]) << 24;
    };
    h.width = word(8);
    h.height = word(12);
    h.bands = word(16);
    h.pattern = word(20);
    return true;
}

// ----- control of the reading library (libNCSEcw.so) ------------------------
struct ReadControl {
    int failOpen = 0;           // NCScbmOpenFileView fails
    int failSetView = 0;        // NCScbmSetFileView fails
    int failLine = -1;          // the read of this line (0-based) fails ...
    int failStatus = 7;         // ... with this status
    int openViews = 0;          // views opened and not yet closed
    // The last NCScbmSetFileView call.
    uint32_t setBands = 0;
    std::vector<uint32_t> setBandList;
    uint32_t setRect[4] = {0, 0, 0, 0};
    uint32_t setWidth = 0, setHeight = 0;
    int bilReads = 0, bgraReads = 0;
};

// ----- control of the compression library (libNCSEcwC.so) ------------------
struct CompressControl {
    int failAlloc = 0;          // NCSEcwCompressAllocClient gives NULL
    int failOpen = 0;           // NCSEcwCompressOpen fails
    int liveClients = 0;        // clients allocated and not yet freed
    int openCompressions = 0;   // opened and not yet closed
    int compressCalls = 0;
    int extraLine = 0;          // NCSEcwCompress asks for one line past the last
    double seconds = 0.25;      // reported as fCompressionSeconds
    NCSEcwCompressClient lastClient{};   // the client as NCSEcwCompressOpen saw it
    int cancelledAtLine = -1;   // the line after which the cancel callback said TRUE
    std::vector<uint32_t> statusLines;   // lines given to the status callback
};

}  // namespace testsdk

extern "C" {
testsdk::ReadControl *TestSdkReadControl();
testsdk::CompressControl *TestSdkCompressControl();
}
