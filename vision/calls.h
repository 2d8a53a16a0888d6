// The library's implementations of the calls, one per IPI_ call with the
// same parameters (exports.cpp wraps each in its exported entry point).
#pragma once

#include "internal.h"
#include "ipi_calls.h"

namespace vision {

#define VISION_DECLARE_CALL(name, params, args) Status name params;
IPI_INT_CALLS(VISION_DECLARE_CALL)
#undef VISION_DECLARE_CALL

}  // namespace vision
