#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testhooks.h"

namespace fuzz {
namespace {

std::string folder;

// The readers compare what they allocate with the memory available; the
// harnesses lower that figure, so that a small input announcing a large
// picture is refused as on a machine of that size instead of filling the
// memory of the machine that runs the fuzzer.
[[maybe_unused]] const bool kMemoryLowered = [] { return setenv("KALMIO_MEMAVAILABLE", "256M", 0) == 0; }();

void RemoveFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

const char *WriteInput(const uint8_t *data, size_t size, const char *extension)
{
    if (folder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kalmio-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        folder = pattern;
        std::atexit(RemoveFolder);
    }
    static std::string path;
    path = folder + "/input" + extension;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return path.c_str();
}

void QuietEngine()
{
    static bool started = false;
    if (!started) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        enginetest::Init();
        started = true;
    }
    enginetest::Reset();
}

}  // namespace fuzz
