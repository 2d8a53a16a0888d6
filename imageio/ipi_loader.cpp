// The program's side of the image-object library: one trampoline per IPI_
// call, each forwarding to the entry point of the library opened by name at
// the first call.
#include "ipi_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <map>
#include <mutex>
#include <string>

#include "ipi_calls.h"

const char *const kVisionLibraryName = "libkalmio_vision.so";

namespace {

std::mutex loaderLock;
bool libraryTried = false;
void *library = nullptr;
std::string libraryFile;  // test hook; empty: the usual places

// Failures of the loader itself, by call name, for IPI_GetLastError.
std::map<std::string, int> loaderErrors;
int lastLoaderError = 0;
// Whether the latest failure of any call was the loader's own (else the
// library recorded it).
std::atomic<bool> lastFailureInLoader{false};

void *OpenLibrary()
{
    if (libraryTried) return library;
    libraryTried = true;
    const int flags = RTLD_NOW | RTLD_LOCAL;
    if (!libraryFile.empty()) {
        library = dlopen(libraryFile.c_str(), flags);
        return library;
    }
    // Beside the program first, then the library search path.
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string path(exe, static_cast<size_t>(n));
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            path.resize(slash + 1);
            path += kVisionLibraryName;
            library = dlopen(path.c_str(), flags);
        }
    }
    if (!library) library = dlopen(kVisionLibraryName, flags);
    return library;
}

// The address of one entry point, looked up once; on failure the loader's
// code (-1103 or -1104) in *error.
struct Entry {
    const char *name;
    bool resolved = false;
    void *address = nullptr;
    int error = 0;

    explicit Entry(const char *n) : name(n) {}

    void *get(int *failure)
    {
        std::lock_guard<std::mutex> guard(loaderLock);
        if (!resolved) {
            resolved = true;
            void *lib = OpenLibrary();
            if (!lib)
                error = IPI_ERR_LIBRARY_MISSING;
            else if (!(address = dlsym(lib, name)))
                error = IPI_ERR_ENTRY_MISSING;
        }
        if (error) {
            loaderErrors[name] = error;
            lastLoaderError = error;
            lastFailureInLoader = true;
        }
        *failure = error;
        return address;
    }
};

template <class Fn>
Fn *Resolve(Entry &entry, int *failure)
{
    return reinterpret_cast<Fn *>(entry.get(failure));
}

// The result of a forwarded call; a failure is now the latest one, which the
// library has recorded.
int Forwarded(int status)
{
    if (status < 0) lastFailureInLoader.store(false, std::memory_order_relaxed);
    return status;
}

}  // namespace

void ipiLoaderSetLibraryFile(const char *path)
{
    std::lock_guard<std::mutex> guard(loaderLock);
    libraryFile = path ? path : "";
}

// ----- trampolines ------------------------------------------------------------

#define IPI_TRAMPOLINE(name, params, args)                                   \
    extern "C" int IPI_##name params                                         \
    {                                                                        \
        static Entry entry("IPI_" #name);                                    \
        int failure = 0;                                                     \
        auto *fn = Resolve<int params>(entry, &failure);                     \
        return fn ? Forwarded(fn args) : failure;                            \
    }

// IPI_Create and IPI_GetLastError have trampolines of their own.
IPI_PLAIN_CALLS(IPI_TRAMPOLINE)

extern "C" int IPI_Create(IPIImageRef *image, int pixelType, int border)
{
    static Entry entry("IPI_Create");
    int failure = 0;
    auto *fn = Resolve<int(IPIImageRef *, int, int)>(entry, &failure);
    if (fn) return Forwarded(fn(image, pixelType, border));
    if (image) *image = 0;
    return failure;
}

extern "C" int IPI_GetLastError(const char *function)
{
    {
        // A call that the loader could not forward failed with the loader's
        // code, which the library never saw.
        std::lock_guard<std::mutex> guard(loaderLock);
        if (function && *function) {
            auto it = loaderErrors.find(function);
            if (it != loaderErrors.end()) return it->second;
        } else if (lastFailureInLoader) {
            return lastLoaderError;
        }
    }
    static Entry entry("IPI_GetLastError");
    int failure = 0;
    auto *fn = Resolve<int(const char *)>(entry, &failure);
    if (fn) return fn(function);
    std::lock_guard<std::mutex> guard(loaderLock);
    return lastLoaderError ? lastLoaderError : failure;
}

extern "C" const IPIStructElem *IPI_Get_MO_STD3X3Ptr(void)
{
    static Entry entry("IPI_Get_MO_STD3X3Ptr");
    int failure = 0;
    auto *fn = Resolve<const IPIStructElem *(void)>(entry, &failure);
    return fn ? fn() : nullptr;
}
