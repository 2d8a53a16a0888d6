// What memory the machine can still give, so that a reader refuses a data
// set, a stack or an image that cannot fit before allocating it.
//
// Linux lets a large allocation succeed and kills the program later, while
// the pages are being filled, taking every open window with it; comparing
// with what is available first lets the reader answer with its own
// out-of-memory message instead. A reader compares everything it holds at
// once (its result, its work buffers and those the libraries it calls keep
// beside them) in one check, before taking any of it.
//
// The figure is the kernel's MemAvailable (/proc/meminfo), lowered to the
// smallest room left under a memory limit of the program's control group
// or of any group above it (found through /proc/self/cgroup): under cgroup
// version 2 (/sys/fs/cgroup) memory.max and memory.high less memory.current,
// under version 1 (/sys/fs/cgroup/memory) memory.limit_in_bytes less
// memory.usage_in_bytes. A group's usage counts the page cache of every
// file read so far; the inactive part of it, which the kernel gives back
// before it runs short (inactive_file, total_inactive_file under version
// 1), is left out. Where none of this can be read, everything is taken to
// fit.
//
// Reading the figure costs some tens of microseconds, far more than taking
// a small picture. Fits therefore reads it afresh only when a request does
// not fit in what is left of a small allowance: after each reading, at most
// 16 MiB (never more than the figure then was) are handed out over the next
// second without reading it again, each request taken from that allowance;
// memory given back in between is not added to it. Small blocks taken one
// by one are so checked again for each 16 MiB they add up to, and a larger
// request, or any after a second, reads the figure again. A slack of 16 MiB
// is not what exhausts a machine; a reader that takes many blocks still
// checks their sum first, once.
//
// For tests, the environment variable KALMIO_MEMAVAILABLE sets the figure
// instead; it can only lower what the machine has. It is a whole number of
// bytes, with or without spaces around it and an optional unit after it,
// upper or lower case: B, or K, M, G, T alone or followed by B or iB (all
// powers of 1024: "512M", "1 GiB", "2gb"). A value that cannot be read (a
// fraction, an exponent as in "1e9", hexadecimal, a number past 64 bits,
// another unit) is ignored, and said so once on standard error; an empty
// value is as if the variable were not set.
#pragma once

#include <cstdint>
#include <string>

namespace sysmem {

// Bytes that can still be allocated without the program being killed,
// read afresh.
uint64_t AvailableBytes();

// Whether a block of bytes fits in what is available now (see above: small
// blocks are taken from an allowance of the last reading).
bool Fits(uint64_t bytes);

// Whether count blocks of size bytes each fit (false when the product
// overflows).
bool FitsBlocks(uint64_t count, uint64_t size);

// Where the figure is read from; the tests lay out trees of their own.
struct Sources {
    std::string meminfo = "/proc/meminfo";
    std::string selfCgroup = "/proc/self/cgroup";
    std::string cgroup2 = "/sys/fs/cgroup";
    std::string cgroup1Memory = "/sys/fs/cgroup/memory";
};

// The machine's figure from those files, KALMIO_MEMAVAILABLE aside;
// UINT64_MAX where nothing can be read.
uint64_t MachineBytes(const Sources &sources);

}  // namespace sysmem
