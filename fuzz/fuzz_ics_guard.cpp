// The check that guards libics against ICS headers that would crash it: each
// input the check lets through is read by libics alone in a child process
// (ics_guard_reader), its header and then its data (the input itself, after
// the header or as the .ids file of a version 1 header). A child that dies by
// a signal or fails means the check let through a header that crashes libics:
// the harness aborts on that input. Refused inputs are not run.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ImageIO_internal.h"
#include "fuzz_support.h"

extern char **environ;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteInput(data, size, ".ids");
    const char *path = fuzz::WriteInput(data, size, ".ics");
    if (!imageio::IcsHeaderSafeForLibics(path)) {
        return 0;
    }
    // Spawned, not forked: a copy of this instrumented process is slow to make.
    char reader[] = KALMIO_ICS_GUARD_READER;
    char *argv[] = {reader, const_cast<char *>(path), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, reader, nullptr, nullptr, argv, environ);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", reader, std::strerror(spawned));
        std::abort();
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "libics failed (%s %d) on a header the check let through\n",
                     WIFSIGNALED(status) ? "signal" : "exit status",
                     WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
        std::abort();
    }
    return 0;
}
