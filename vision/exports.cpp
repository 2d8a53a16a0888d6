// The exported entry points: each takes the library's lock, runs the call
// and records a failure for IPI_GetLastError. No C++ exception leaves the
// library: one that reaches an entry point (std::bad_alloc or any other)
// makes the call answer IPI_ERR_NO_MEMORY.
#include <mutex>
#include <new>

#include "calls.h"

namespace {
std::mutex callLock;

// Runs a call; an exception becomes the memory error.
template <class F>
vision::Status Guarded(F &&call) noexcept
{
    try {
        return call();
    } catch (...) {
        return IPI_ERR_NO_MEMORY;
    }
}
}  // namespace

namespace vision {

Status GetLastError(const char *function)
{
    return LastError(function);
}

}  // namespace vision

#define VISION_EXPORT_CALL(name, params, args)                                   \
    extern "C" IPI_API int IPI_##name params                                     \
    {                                                                            \
        return Guarded([&] {                                                     \
            std::lock_guard<std::mutex> guard(callLock);                         \
            const vision::Status status = Guarded([&] { return vision::name args; }); \
            Guarded([&] {                                                        \
                vision::RecordError("IPI_" #name, status);                       \
                return 0;                                                        \
            });                                                                  \
            return status;                                                       \
        });                                                                      \
    }
IPI_INT_CALLS(VISION_EXPORT_CALL)
#undef VISION_EXPORT_CALL

extern "C" IPI_API const IPIStructElem *IPI_Get_MO_STD3X3Ptr(void)
{
    return vision::Standard3x3();
}
