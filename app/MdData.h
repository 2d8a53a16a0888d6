// One multi-dimensional data set: its element type, its array block and
// the position shown along each dimension.
#pragma once

#include <cstdint>

// Elements lie contiguous at the start of `data` in file order, x fastest;
// the plane at indexes i2..i7 is dims[0] x dims[1] elements long and starts
// at element (i2 + dims[2] * (i3 + dims[3] * (...))) * dims[0] * dims[1].
// Records are copied by value; a copy shares the block of the original.
typedef struct {
    int32_t dataType;   // element type code (0 char, 1 int, 2 short, 3 float, 4 double,
                        // 6 unsigned short, 7 unsigned int, 8 unsigned char)
    void *data;         // the array block: elements first, then the pointer tables; freed by the owner
    int32_t nDims;      // number of dimensions, 1..8 (2..8 for anything displayed)
    int32_t dims[8];    // sizes in file order (dims[0] = x = image width); entries past nDims are 1
    int32_t indexes[8]; // current position along each dimension (entries 0 and 1 stay 0)
    int32_t nBytes;     // element size x number of elements (tables not counted)
    void *daa;          // top pointer of the array, indexed slowest dimension first
} MdData;
