// N-dimensional arrays in one block (see daa.h for the layout).
#include "daa.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {

constexpr long long kEntry = static_cast<long long>(sizeof(void *));

struct Shape {
    long long count[DAA_MAX_DIMS];  // P[k] = d[0] x ... x d[k]
    long long tableEntries;         // P[0] + ... + P[n-2]
    long long bytes;                // size of the whole block
};

// Validates the request and computes its counts in 64 bits. Returns -1 when
// the request is sound, else the error code.
int MeasureShape(int elementSize, int nDims, const int dims[], Shape &shape)
{
    if (nDims < 1 || nDims > DAA_MAX_DIMS) {
        return DAA_ERR_NDIMS;
    }
    if (elementSize < 1) {
        return DAA_ERR_ELEMENT_SIZE;
    }
    for (int k = 0; k < nDims; ++k) {
        if (dims[k] < 1) {
            return DAA_ERR_DIMENSION;
        }
    }
    long long product = 1;
    long long tables = 0;
    for (int k = 0; k < nDims; ++k) {
        product *= dims[k];  // both factors <= INT_MAX: no 64-bit overflow
        if (product > INT_MAX) {
            return DAA_ERR_TOO_LARGE;
        }
        shape.count[k] = product;
        if (k < nDims - 1) {
            tables += product;
        }
    }
    const long long bytes = elementSize * product + kEntry * tables + kEntry;
    if (bytes > INT_MAX) {
        return DAA_ERR_TOO_LARGE;
    }
    shape.tableEntries = tables;
    shape.bytes = bytes;
    return -1;
}

// Copies the element value into every element, doubling the filled run.
void FillElements(unsigned char *elements, long long count, int elementSize, const void *fill)
{
    const long long total = count * elementSize;
    std::memcpy(elements, fill, static_cast<size_t>(elementSize));
    long long done = elementSize;
    while (done < total) {
        const long long chunk = done < total - done ? done : total - done;
        std::memcpy(elements + done, elements, static_cast<size_t>(chunk));
        done += chunk;
    }
}

// Entries start, start + step, start + 2 step, ... as pointers. A table can
// hold as many entries as the array has elements, so it is filled as a
// running sum the compiler turns into vector stores (four entries a store
// where the processor has AVX2).
[[gnu::always_inline]] inline void FillRunBody(void **entries, long long count,
                                               std::uintptr_t start, std::uintptr_t step)
{
    std::uintptr_t address = start;
    for (long long j = 0; j < count; ++j) {
        entries[j] = reinterpret_cast<void *>(address);
        address += step;
    }
}

void FillRunPortable(void **entries, long long count, std::uintptr_t start, std::uintptr_t step)
{
    FillRunBody(entries, count, start, step);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void FillRunAvx2(void **entries, long long count, std::uintptr_t start,
                                         std::uintptr_t step)
{
    FillRunBody(entries, count, start, step);
}
#endif

void FillRun(void **entries, long long count, std::uintptr_t start, std::uintptr_t step)
{
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        FillRunAvx2(entries, count, start, step);
        return;
    }
#endif
    FillRunPortable(entries, count, start, step);
}

}  // namespace

int das(int elementSize, int nDims, const int dims[], int *error)
{
    Shape shape;
    const int code = MeasureShape(elementSize, nDims, dims, shape);
    if (code >= 0) {
        *error = code;
        return -1;
    }
    return static_cast<int>(shape.bytes);
}

void *daa(int elementSize, int nDims, const int dims[], const int lowerBounds[], int *error,
          void *block, const void *fill)
{
    Shape shape;
    const int code = MeasureShape(elementSize, nDims, dims, shape);
    if (code >= 0) {
        *error = code;
        return nullptr;
    }
    auto *elements = static_cast<unsigned char *>(block);
    const long long e = elementSize;
    if (fill != nullptr) {
        FillElements(elements, shape.count[nDims - 1], elementSize, fill);
    }

    // Addresses are computed as integers: with lower bounds above zero the
    // entries point before the rows they stand for, which pointer arithmetic
    // may not express.
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(block);
    if (nDims == 1) {
        return reinterpret_cast<void *>(base - static_cast<std::uintptr_t>(lowerBounds[0] * e));
    }
    std::uintptr_t tableStart = base + static_cast<std::uintptr_t>(e * shape.count[nDims - 1]);
    tableStart = (tableStart + kEntry - 1) / kEntry * kEntry;

    // Level k starts at entry P[0] + ... + P[k-1] of the table area; entry j
    // of level k points at row j of level k+1 (d[k+1] entries each) or, for
    // the last level, at element row j (d[n-1] elements each).
    std::uintptr_t levelStart = tableStart;
    for (int k = 0; k + 1 < nDims; ++k) {
        auto *entries = reinterpret_cast<void **>(levelStart);
        const std::uintptr_t nextStart =
            levelStart + static_cast<std::uintptr_t>(kEntry * shape.count[k]);
        const long long rowLength = dims[k + 1];
        const bool toElements = (k + 1 == nDims - 1);
        const long long unit = toElements ? e : kEntry;
        const std::uintptr_t target = toElements ? base : nextStart;
        const std::uintptr_t back = static_cast<std::uintptr_t>(lowerBounds[k + 1] * unit);
        FillRun(entries, shape.count[k], target - back,
                static_cast<std::uintptr_t>(rowLength * unit));
        levelStart = nextStart;
    }
    return reinterpret_cast<void *>(tableStart -
                                    static_cast<std::uintptr_t>(lowerBounds[0] * kEntry));
}
