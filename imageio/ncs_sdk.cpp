// Loader of the ECW SDK: each library is looked for once per process, at
// the first call that needs it, beside the program and then through the
// dynamic linker's search; each function is looked up once.
#include "ncs_sdk.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace ncs {
namespace {

// One library of the SDK: its file name, a flag that makes the search run only once, and the
// handle it found, which stays null when both searches fail.
struct Library {
    const char *fileName;
    // A failed search is not retried, so a library installed while the program runs is not seen
    // until it restarts.
    std::once_flag once;
    void *handle = nullptr;
};

// The file-view calls use readLibrary and the compression calls use compressLibrary; each is
// loaded only when one of its calls is first made.
Library readLibrary{"libNCSEcw.so", {}, nullptr};
Library compressLibrary{"libNCSEcwC.so", {}, nullptr};

// Returns the folder of the running program with its trailing slash, from the /proc/self/exe link:
// "/opt/app/bin/viewer" gives "/opt/app/bin/". It is empty when the link cannot be read, fills the
// whole 4096-byte buffer or holds no slash.
std::string ProgramFolder()
{
    std::string buffer(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink adds no terminating null, and a cut-short path comes back as the full buffer size,
    // so a count equal to the size is refused.
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
    buffer.resize(static_cast<size_t>(n));
    size_t slash = buffer.rfind('/');
    return slash == std::string::npos ? std::string() : buffer.substr(0, slash + 1);
}

void *Open(Library &library)
{
    std::call_once(library.once, [&library] {
        std::string folder = ProgramFolder();
        if (!folder.empty()) {
            // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather
            // than at a later call.
            library.handle = dlopen((folder + library.fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
        }
        // The bare name goes through the dynamic linker's search, which is also the only search
        // when the program folder is unknown.
        if (!library.handle) library.handle = dlopen(library.fileName, RTLD_NOW | RTLD_LOCAL);
    });
    // call_once makes the lambda's write visible to every caller that returns from it, so the
    // handle is read here without a lock.
    return library.handle;
}

// The library's function `name` as a pointer of type F, or nullptr.
template <typename F>
F Lookup(Library &library, const char *name)
{
    void *handle = Open(library);
    // The result is null when the library cannot be opened or lacks the name; the cast relies on F
    // matching the exported function.
    return handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
}

}  // namespace

// One forwarding function per SDK call; the pointer is looked up at the
// first call (a static local, so the lookup happens once).
#define NCS_FORWARD(library, name, failure, params, args)                                 \
    auto name params                                                                      \
    {                                                                                     \
        using Signature = decltype(&::ncs::name);                                         \
        static const Signature function = Lookup<Signature>(library, #name);             \
        if (!function) return failure;                                                    \
        return function args;                                                             \
    }

// Each forwarder's pointer type is taken from the header's declaration by decltype. A missing
// library or symbol gives the failure value on every later call, because the static pointer is
// never looked up again.
NCS_FORWARD(readLibrary, NCScbmOpenFileView, NCS_SDK_UNAVAILABLE,
            (const char *path, NCSFileView **view, void *refreshCallback)->NCSError,
            (path, view, refreshCallback))
NCS_FORWARD(readLibrary, NCScbmGetViewFileInfo, NCS_SDK_UNAVAILABLE,
            (NCSFileView *view, NCSFileViewFileInfo **info)->NCSError, (view, info))
NCS_FORWARD(readLibrary, NCScbmSetFileView, NCS_SDK_UNAVAILABLE,
            (NCSFileView *view, uint32_t nBands, uint32_t *bandList, uint32_t topLeftX,
             uint32_t topLeftY, uint32_t bottomRightX, uint32_t bottomRightY, uint32_t width,
             uint32_t height)
                ->NCSError,
            (view, nBands, bandList, topLeftX, topLeftY, bottomRightX, bottomRightY, width,
             height))
NCS_FORWARD(readLibrary, NCScbmReadViewLineBIL, NCS_SDK_UNAVAILABLE,
            (NCSFileView *view, uint8_t **lines)->NCSError, (view, lines))
NCS_FORWARD(readLibrary, NCScbmReadViewLineBGRA, NCS_SDK_UNAVAILABLE,
            (NCSFileView *view, uint32_t *line)->NCSError, (view, line))
NCS_FORWARD(readLibrary, NCScbmCloseFileViewEx, NCS_SDK_UNAVAILABLE,
            (NCSFileView *view, int freeCachedFile)->NCSError, (view, freeCachedFile))

NCS_FORWARD(compressLibrary, NCSEcwCompressAllocClient, nullptr, ()->NCSEcwCompressClient *, ())
NCS_FORWARD(compressLibrary, NCSEcwCompressOpen, NCS_SDK_UNAVAILABLE,
            (NCSEcwCompressClient *client, int calculateSizesOnly)->NCSError,
            (client, calculateSizesOnly))
NCS_FORWARD(compressLibrary, NCSEcwCompress, NCS_SDK_UNAVAILABLE,
            (NCSEcwCompressClient *client)->NCSError, (client))
NCS_FORWARD(compressLibrary, NCSEcwCompressClose, NCS_SDK_UNAVAILABLE,
            (NCSEcwCompressClient *client)->NCSError, (client))
NCS_FORWARD(compressLibrary, NCSEcwCompressFreeClient, NCS_SDK_UNAVAILABLE,
            (NCSEcwCompressClient *client)->NCSError, (client))

#undef NCS_FORWARD

}  // namespace ncs
