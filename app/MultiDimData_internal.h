// Internal to the data-set module: the C type of an element type code, and
// which machine-code build of the display mapping's loops runs.
#pragma once

#include <cstdint>
#include <type_traits>

#include "userint.h"

// Calls body with std::type_identity<T> for the C type of an element type
// code; false for a code that is not an element type.
template <typename Body>
bool WithElementType(int type, Body &&body)
{
    switch (type) {
    case VAL_CHAR: body(std::type_identity<int8_t>{}); return true;
    case VAL_INTEGER: body(std::type_identity<int32_t>{}); return true;
    case VAL_SHORT_INTEGER: body(std::type_identity<int16_t>{}); return true;
    case VAL_FLOAT: body(std::type_identity<float>{}); return true;
    case VAL_DOUBLE: body(std::type_identity<double>{}); return true;
    case VAL_UNSIGNED_SHORT_INTEGER: body(std::type_identity<uint16_t>{}); return true;
    case VAL_UNSIGNED_INTEGER: body(std::type_identity<uint32_t>{}); return true;
    case VAL_UNSIGNED_CHAR: body(std::type_identity<uint8_t>{}); return true;
    default: return false;
    }
}

// The display mapping's loops are built for several vector widths; every
// build gives the same bytes, and tests run each one the processor has.
namespace display_mapping {

enum class Kernel { Portable, Avx2, Avx512 };

// The fastest build this processor runs (the one in use unless changed).
Kernel BestKernel();
// Makes the mapping use `kernel` from now on (it must be one the processor
// runs: Portable always, the others up to BestKernel). Returns the previous.
Kernel UseKernel(Kernel kernel);

}  // namespace display_mapping

// The arithmetic loops are built for the baseline instruction set and for
// AVX2; both give the same results, and tests run each one the processor
// has.
namespace arithmetic_kernel {

// Uses the AVX2 build from now on when on is true and the processor has
// AVX2, else the baseline one. Returns whether AVX2 was in use.
bool UseVectorExtensions(bool on);

}  // namespace arithmetic_kernel
