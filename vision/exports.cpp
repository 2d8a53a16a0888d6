// The exported entry points: each takes the library's lock, runs the call
// and records a failure for IPI_GetLastError.
#include <mutex>

#include "calls.h"

namespace {
std::mutex callLock;
}

namespace vision {

Status GetLastError(const char *function)
{
    return LastError(function);
}

}  // namespace vision

#define VISION_EXPORT_CALL(name, params, args)                 \
    extern "C" IPI_API int IPI_##name params                   \
    {                                                          \
        std::lock_guard<std::mutex> guard(callLock);           \
        const vision::Status status = vision::name args;       \
        vision::RecordError("IPI_" #name, status);             \
        return status;                                         \
    }
IPI_INT_CALLS(VISION_EXPORT_CALL)
#undef VISION_EXPORT_CALL

extern "C" IPI_API const IPIStructElem *IPI_Get_MO_STD3X3Ptr(void)
{
    return vision::Standard3x3();
}
