// What memory the machine can still give, so that a reader refuses a data
// set, a stack or an image that cannot fit before allocating it.
//
// Linux lets a large allocation succeed and kills the program later, while
// the pages are being filled, taking every open window with it; comparing
// with what is available first lets the reader answer with its own
// out-of-memory message instead.
//
// The figure is the kernel's MemAvailable (/proc/meminfo), lowered to the
// room left under the memory limit of the program's control group when it
// has one. Where neither can be read, everything is taken to fit.
//
// For tests, the environment variable KALMIO_MEMAVAILABLE (a number of
// bytes, or of KiB, MiB or GiB with the suffix K, M or G) sets the figure
// instead; it can only be lowered below what the machine has.
#pragma once

#include <cstdint>

namespace sysmem {

// Bytes that can still be allocated without the program being killed.
uint64_t AvailableBytes();

// Whether a block of bytes fits in what is available now.
bool Fits(uint64_t bytes);

// Whether count blocks of size bytes each fit (false when the product
// overflows).
bool FitsBlocks(uint64_t count, uint64_t size);

}  // namespace sysmem
