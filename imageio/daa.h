// N-dimensional arrays in one block.
//
// A DaaArray is a single allocation: the elements, contiguous and row-major
// (the last dimension varies fastest), followed by tables of pointers through
// which any element is reached by chained indexing, a[i0][i1]...[in-1].
// `das` gives the size of the block, `daa` lays the tables out in a block the
// caller has allocated (malloc of the `das` size) and returns the top
// pointer. One free() of the block releases the whole array.
//
// Layout, with w = sizeof(void*):
//   e x P[n-1] element bytes | padding up to an address that is a multiple
//   of w | level 0 (P[0] entries) ... level n-2 (P[n-2] entries) | slack
// where P[k] = d[0] x ... x d[k]; size = e x P[n-1] + w x (P[0] + ... +
// P[n-2]) + w. The tables hold absolute addresses: a block that is copied or
// moved must be laid out again with `daa` (without fill) at its new address.
//
// Both functions return their failure through *error (and a result of -1 or
// NULL); on success *error is not written. Note that 0 is a failure code:
// only the result tells success from failure.
#pragma once

enum {
    DAA_MAX_DIMS = 10,
    DAA_ERR_NDIMS = 0,        // number of dimensions below 1 or above 10
    DAA_ERR_ELEMENT_SIZE = 1, // element size below 1
    DAA_ERR_DIMENSION = 2,    // a dimension below 1
    DAA_ERR_TOO_LARGE = 3,    // the block would be larger than INT_MAX bytes
};

// Bytes the block needs, or -1 with *error set. Checks, in this order: the
// number of dimensions, the element size, each dimension from the first, and
// finally the size of the whole block (computed in 64 bits; a block that does
// not fit an int is refused with DAA_ERR_TOO_LARGE).
int das(int elementSize, int nDims, const int dims[], int *error);

// Lays the array out in `block` (which holds at least `das` bytes) and returns
// the top pointer, or NULL with *error set as `das` sets it (the block is then
// left untouched). lowerBounds holds nDims entries: the first index along each
// dimension (every caller in the program passes zeros). When fill is not NULL,
// its elementSize bytes are first copied into every element.
void *daa(int elementSize, int nDims, const int dims[], const int lowerBounds[], int *error,
          void *block, const void *fill);
